/*
 * Shows a report one page at a time, and saves it as PDF or prints it. PageView draws the page and
 * zoom that the window holds, and its first finished paint makes pagePainted start a timer that
 * lays out the remaining pages in slices. Saving and printing run through withProgress, which
 * stops that timer while the job uses the same paginator and starts it again if pages remain.
 * updatePageControls brings the label and buttons in line with the paginator after each of these
 * steps.
 */
#include "screens/reports/PreviewWindow.h"

#include "reports/ReportPainter.h"
#include "screens/common/Handlers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

// One page of the report on white paper, at the window's zoom.
class PageView : public QWidget {
public:
    PageView(PreviewWindow *window, QWidget *parent) : QWidget(parent), m_window(window) {
        setObjectName(QStringLiteral("pagina"));
        // Qt no longer clears the background under this attribute, so paintEvent has to fill the
        // whole exposed area itself before it draws or returns.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Has to run after each change of zoom, as setZoom does, because the scroll area takes its
    // range from this fixed size. A page 800 wide at zoom 1.5 becomes a widget 1200 wide.
    void refit() {
        const QSizeF page = m_window->paginator().definition().pageSize * m_window->zoom();
        setFixedSize(page.toSize());
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        report::Paginator &paginator = m_window->paginator();
        // Without a page the sheet stays white and pagePainted is not called, so the background
        // layout does not start from such a paint.
        if (!paginator.hasPage(m_window->currentPage())) return;
        // The same factor sizes the widget in refit, so paintPage can work in the page's own units
        // and still fill the sheet.
        painter.scale(m_window->zoom(), m_window->zoom());
        report::paintPage(painter, paginator.page(m_window->currentPage()));
        m_window->pagePainted();
    }

private:
    PreviewWindow *m_window;
};

const QString PreviewWindow::PdfFilter = QStringLiteral("Documento PDF (*.pdf)");

namespace {

struct ZoomChoice {
    const char *text;
    double zoom;
};
const ZoomChoice ZoomChoices[] = {{"50%", 0.5},   {"75%", 0.75}, {"100%", 1.0},
                                  {"125%", 1.25}, {"150%", 1.5}, {"200%", 2.0}};

QPushButton *button(QWidget *parent, const char *name, const QString &caption,
                    const QString &tip = {}) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    // Push buttons in a QDialog are auto-default, so without this Enter pressed in another control
    // could press one of them.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

// There is no data module here, so fdm is null in this window. The two flags stretch it to the
// work area and leave Enter without its Tab behaviour.
PreviewWindow::PreviewWindow(QWidget *parent, report::ReportDefinition definition)
    : Screen(nullptr, parent, {QSize(1008, 662), true, false}),
      m_paginator(std::make_unique<report::Paginator>(std::move(definition))) {
    setObjectName(QStringLiteral("PreviewWindow"));
    auto *bar = new QHBoxLayout;
    btnprimeira =
        button(this, "btnprimeira", QStringLiteral("|<"), QStringLiteral("Primeira página"));
    btnanterior =
        button(this, "btnanterior", QStringLiteral("<"), QStringLiteral("Página anterior"));
    lbpagina = new QLabel(this);
    lbpagina->setObjectName(QStringLiteral("lbpagina"));
    lbpagina->setMinimumWidth(140);
    lbpagina->setAlignment(Qt::AlignCenter);
    btnproxima = button(this, "btnproxima", QStringLiteral(">"), QStringLiteral("Próxima página"));
    btnultima = button(this, "btnultima", QStringLiteral(">|"), QStringLiteral("Última página"));
    cbzoom = new QComboBox(this);
    cbzoom->setObjectName(QStringLiteral("cbzoom"));
    for (const ZoomChoice &choice : ZoomChoices)
        cbzoom->addItem(QString::fromLatin1(choice.text), choice.zoom);
    // Zero is a marker and not a factor: the handler of activated sees it and works the zoom out
    // from the window's width.
    cbzoom->addItem(QStringLiteral("Largura da página"), 0.0);
    cbzoom->setToolTip(QStringLiteral("Zoom"));
    btnimprimir = button(this, "btnimprimir", QStringLiteral(" Imprimir  |  *"));
    btnsalvar = button(this, "btnsalvar", QStringLiteral(" Salvar  |  *"));
    btnfechar = button(this, "btnfechar", QStringLiteral(" Fechar  |  *"));
    bar->addWidget(btnprimeira);
    bar->addWidget(btnanterior);
    bar->addWidget(lbpagina);
    bar->addWidget(btnproxima);
    bar->addWidget(btnultima);
    bar->addSpacing(16);
    bar->addWidget(cbzoom);
    bar->addStretch();
    bar->addWidget(btnimprimir);
    bar->addWidget(btnsalvar);
    bar->addWidget(btnfechar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("areapagina"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    pagina = new PageView(this, m_scroll);
    m_scroll->setWidget(pagina);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(btnprimeira, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(btnanterior, &QPushButton::clicked, this, [this] { showPage(m_current - 1); });
    connect(btnproxima, &QPushButton::clicked, this, [this] { showPage(m_current + 1); });
    // Uses pageCount and not pagesLaidOut, which during the background layout may still name an
    // earlier page than the last.
    connect(btnultima, &QPushButton::clicked, this,
            [this] { runHandler([this] { showPage(m_paginator->pageCount() - 1); }); });
    // The activated signal comes only from the user's choice, so the setCurrentIndex in setZoom
    // does not call this again.
    connect(cbzoom, &QComboBox::activated, this, [this](int index) {
        double zoom = cbzoom->itemData(index).toDouble();
        // Leaves 24 pixels free beside the page. With a viewport 1024 wide and a page 800 wide the
        // zoom is 1000 / 800 = 1.25, and setZoom then shows the choice as 125%.
        if (zoom <= 0) // the page's width fills the window
            zoom =
                (m_scroll->viewport()->width() - 24) / m_paginator->definition().pageSize.width();
        setZoom(zoom);
    });
    connect(btnimprimir, &QPushButton::clicked, this,
            handler(this, &PreviewWindow::btnimprimirClick));
    connect(btnsalvar, &QPushButton::clicked, this, handler(this, &PreviewWindow::btnsalvarClick));
    connect(btnfechar, &QPushButton::clicked, this, &QDialog::accept);

    // Once the first page is on the screen, the rest of the report is laid out in small steps
    // while the window waits for input.
    m_background = new QTimer(this);
    m_background->setInterval(0);
    connect(m_background, &QTimer::timeout, this, &PreviewWindow::layoutMore);

    cbzoom->setCurrentIndex(2); // 100%
    // Gives the page its size and sets the label and buttons, so they are right before the window
    // is first shown.
    setZoom(1.0);
}

// Defined here because std::unique_ptr needs the complete Paginator type to delete it.
PreviewWindow::~PreviewWindow() = default;

// The index counts from 0. One outside the report is ignored, so the previous and next buttons can
// pass m_current - 1 or + 1 unchecked. The page is drawn by the later paint, which reads
// m_current.
void PreviewWindow::showPage(int index) {
    if (index < 0 || !m_paginator->hasPage(index)) return;
    m_current = index;
    updatePageControls();
    pagina->update();
    // A page left scrolled down would otherwise open its successor at the same place and not at
    // its top.
    m_scroll->ensureVisible(0, 0);
}

void PreviewWindow::setZoom(double zoom) {
    // The fitted width can give extreme values: a viewport 124 wide and a page 800 wide make
    // 0.125, which is raised to 0.25.
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    // Selects the listed choice equal to the zoom. The page-width entry holds 0 and cannot match,
    // so a fitted zoom between two choices leaves the list as the user set it.
    for (int i = 0; i < cbzoom->count(); ++i)
        if (qFuzzyCompare(cbzoom->itemData(i).toDouble(), m_zoom)) cbzoom->setCurrentIndex(i);
    static_cast<PageView *>(pagina)->refit();
    updatePageControls();
}

void PreviewWindow::pagePainted() {
    if (m_backgroundStarted) return;
    // Set even when a save or print is running, because withProgress reads this flag at its end to
    // decide whether the timer may start.
    m_backgroundStarted = true;
    if (!m_paginator->complete()) {
        if (!m_progress) m_background->start(); // else once the save or the print is over
        return;
    }
    // The first page was the whole report: its total and the navigation follow from here,
    // once this paint is over.
    QMetaObject::invokeMethod(this, &PreviewWindow::updatePageControls, Qt::QueuedConnection);
}

// Lays out pages for about 15 ms per tick and then returns to the event loop. The clock is read
// only between pages, so one slow page can overrun the slice.
void PreviewWindow::layoutMore() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15 && m_paginator->layoutNextPage()) {
    }
    // A zero-interval timer would go on firing with nothing left to do.
    if (m_paginator->complete()) m_background->stop();
    updatePageControls();
}

// While layout goes on the total is unknown and the next page stays on offer. On the third page
// with three laid out the label reads "Página 3"; once the report proves complete it reads "Página
// 3 de 3" and both forward buttons go off.
void PreviewWindow::updatePageControls() {
    const int laidOut = m_paginator->pagesLaidOut();
    const bool complete = m_paginator->complete();
    lbpagina->setText(complete ? QStringLiteral("Página %1 de %2").arg(m_current + 1).arg(laidOut)
                               : QStringLiteral("Página %1").arg(m_current + 1));
    btnprimeira->setEnabled(m_current > 0);
    btnanterior->setEnabled(m_current > 0);
    const bool more = m_current + 1 < laidOut || !complete;
    btnproxima->setEnabled(more);
    btnultima->setEnabled(more);
}

bool PreviewWindow::savePdf(const QString &path) {
    return withProgress(QStringLiteral("Salvando %1").arg(QFileInfo(path).fileName()),
                        [&](const report::Progress &progress) {
                            return report::writePdf(*m_paginator, path, progress);
                        });
}

// Runs the job in this thread and returns its result. The job has to call the progress function
// regularly, since that is where windows get their events, and to stop when it answers false,
// which means the user cancelled.
bool PreviewWindow::withProgress(const QString &what,
                                 const std::function<bool(const report::Progress &)> &job) {
    QProgressDialog dialog(what, QStringLiteral("Cancelar"), 0, 0, this);
    dialog.setObjectName(QStringLiteral("Progresso"));
    dialog.setWindowTitle(Caption);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(400); // a one-page sheet is done before it would show
    // Otherwise the dialog would reset and hide itself on reaching its maximum, even though the
    // job may still have work to do.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    m_progress = &dialog;
    // A page of a long listing is written in well under a millisecond: the windows are given
    // their events every few milliseconds and the progress is shown a few times a second, so
    // that they keep painting and answering without making the job wait for them.
    QElapsedTimer sinceEvents, sinceShown;
    // A total of 0 means not known yet: the label then leaves it out and the bar only shows
    // activity. The first call and the last page pass both time limits; with pages of 1 ms, about
    // one in 100 updates the label and one in 10 handles events.
    const report::Progress progress = [&](int done, int total) {
        const bool last = total > 0 && done >= total;
        if (!sinceShown.isValid() || sinceShown.elapsed() >= 100 || last) {
            dialog.setMaximum(total);
            dialog.setLabelText(total > 0 ? QStringLiteral("%1: página %2 de %3").arg(what).arg(done).arg(total)
                                          : QStringLiteral("%1: página %2").arg(what).arg(done));
            dialog.setValue(total > 0 ? std::min(done, total) : 0);
            sinceShown.start();
        }
        if (!sinceEvents.isValid() || sinceEvents.elapsed() >= 10 || last) {
            // Until the progress window shows, the preview keeps painting but takes no input.
            if (!dialog.isVisible())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            else
                QCoreApplication::processEvents();
            sinceEvents.start();
        }
        return !dialog.wasCanceled();
    };
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The job lays the pages out on its own, one at a time: the preview's layout of the rest of
    // the report waits meanwhile rather than take turns with it and keep pages for the screen.
    m_background->stop();
    // Has to run on both ways out. It clears the pointer before the local dialog dies and restarts
    // the layout only if a page was painted and others remain. An override cursor not restored
    // would stay on the whole application.
    const auto done = [&] {
        m_progress = nullptr;
        if (m_backgroundStarted && !m_paginator->complete()) m_background->start();
        QApplication::restoreOverrideCursor();
    };
    bool finished = false;
    try {
        finished = job(progress);
    } catch (...) {
        done();
        // Passed on so that the caller, such as the handler wrapper around the buttons, still
        // learns of the error.
        throw;
    }
    done();
    return finished;
}

// A title of " Entidades " gives Entidades.pdf and a blank one Relatório.pdf, in the documents
// folder or, if that does not exist, in the home folder.
QString PreviewWindow::suggestedPdfPath(const QString &reportName) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder =
        !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    const QString name = reportName.trimmed();
    return QDir(folder).filePath((name.isEmpty() ? QStringLiteral("Relatório") : name) +
                                 QStringLiteral(".pdf"));
}

void PreviewWindow::btnsalvarClick() {
    const QFileInfo suggested(suggestedPdfPath(m_paginator->definition().title));
    QFileDialog dialog(this, QStringLiteral("Salvar como"), suggested.absolutePath());
    dialog.setObjectName(QStringLiteral("SalvarComo"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({PdfFilter});
    // Added when the typed name has no suffix: "lista" is saved as lista.pdf.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(suggested.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    savePdf(dialog.selectedFiles().first());
    // Writing may have laid out the remaining pages, so the total may be known now.
    updatePageControls();
}

void PreviewWindow::btnimprimirClick() {
    QPrinter printer(QPrinter::HighResolution);
    // Puts the origin at the corner of the paper and not of the printable area, so the printer's
    // margins do not shift the page.
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("SISTEMA"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(m_paginator->definition().landscape ? QPageLayout::Landscape
                                                                   : QPageLayout::Portrait);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("Imprimir"));
    dialog.setMinMax(1, m_paginator->pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted) return;
    // Both stay 0 unless the user narrows the printing down.
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        // The window counts pages from 0 and the printer from 1: m_current 2 prints page 3 to 3.
        from = to = m_current + 1;
    }
    withProgress(QStringLiteral("Imprimindo"), [&](const report::Progress &progress) {
        if (report::printReport(*m_paginator, printer, from, to, progress)) return true;
        printer.abort(); // stopped: what was painted is not sent
        return false;
    });
    updatePageControls();
}
