#include "screens/visits/UPainelVisitas.h"

#include "data/settings/FirmSettings.h"
#include "data/settings/Settings.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/VisitQueries.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/Accessibility.h"
#include "screens/common/DateRangeFilter.h"
#include "screens/common/DbControls.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"
#include "screens/visits/PanelCharts.h"
#include "screens/visits/PanelHeading.h"
#include "screens/visits/UConsultaVisita.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A blue and an orange that readers who confuse red and green still tell apart, the orange
// lighter and hatched so that a black-and-white print keeps them apart too. The entities' and
// the analysts' bars count active visits: the active blue.
const QColor ActiveColour(0x00, 0x72, 0xb2);
const QColor CancelledColour(0xe6, 0x9f, 0x00);
// The firm's name, as the reports print it above its CNPJ and address.
const QString FirmName = QStringLiteral("ZENTARO SISTEMAS E SERVIÇOS CONTÁBEIS LTDA");
const QString Title = QStringLiteral("PAINEL DE VISITAS");
const QString ActiveVisits = QStringLiteral("VISITAS ATIVAS");
// The tab-separated numbers of a chart, which Ctrl+C copies.
const char *const ChartTableProperty = "visitasChartTable";

QWidget *chartView(QWidget *parent, const QString &name, const QString &title) {
    return PanelCharts::module().newView(parent, name, title, narrowFont(12, true), narrowFont(10));
}

QString monthCaption(const QDate &first) {
    static const char *const names[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                        "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
    return QStringLiteral("%1/%2")
        .arg(QLatin1String(names[first.month() - 1]))
        .arg(first.year() % 100, 2, 10, QLatin1Char('0'));
}

// The count axis of a chart whose largest bar is `top`: from 0 past it, a tenth or more to
// spare for the value written beyond the bar, its ticks on whole numbers (1, 2 or 5 times a
// power of ten apart), so that no label is a rounded fraction.
void setCountAxis(PanelCharts::Chart &chart, int top) {
    const int needed = top + std::max(1, (top + 9) / 10);
    int step = 1;
    for (int scale = 1; step * 5 < needed; scale *= 10) {
        for (const int m : {1, 2, 5}) {
            step = m * scale;
            if (step * 5 >= needed) break;
        }
    }
    chart.axisTop = (needed + step - 1) / step * step;
    chart.axisStep = step;
    chart.labelsFont = narrowFont(9);
}

// A count's full name: the entity's or the analyst's.
QString fullName(const Panel::Count &c) {
    return c.name.isEmpty() ? c.key : c.name;
}

// A count's name on its bar: an entity as the visit list names it, its number and its
// description; an analyst (or an entity without a description) by the full name. The chart
// cuts it only when even that does not fit.
QString barName(const Panel::Count &c) {
    if (c.description.trimmed().isEmpty()) return fullName(c);
    return c.key.isEmpty() ? c.description : c.key + u' ' + c.description;
}

// Horizontal bars of counts, the largest on top, each with its full name as its hint.
PanelCharts::Chart countBars(const std::vector<Panel::Count> &counts, const QString &what) {
    PanelCharts::Chart chart;
    chart.kind = PanelCharts::Chart::Kind::Bars;
    chart.categoryTitle = what;
    chart.valueTitle = ActiveVisits;
    PanelCharts::Bars bars{ActiveVisits, ActiveColour, {}};
    int top = 0;
    for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
        bars.values << it->visits;
        chart.categories << barName(*it);
        chart.hints << fullName(*it);
        top = std::max(top, it->visits);
    }
    chart.sets.push_back(std::move(bars));
    setCountAxis(chart, top);
    return chart;
}

// The numbers behind a chart, for those who do not see it: a title per column and a row per
// bar, the full names included.
struct ChartNumbers {
    QStringList titles;
    QList<QStringList> rows;

    // One row in words: "MAR/25: ATIVAS 3, CANCELADAS 1".
    QString said(const QStringList &row) const {
        QStringList values;
        for (qsizetype c = 1; c < row.size(); ++c)
            values << titles[c] + u' ' + row[c];
        return row[0] + QStringLiteral(": ") + values.join(QStringLiteral(", "));
    }

    // What a screen reader says: "MAR/25: ATIVAS 3, CANCELADAS 1; ABR/25: ...".
    QString sentence() const {
        if (rows.isEmpty()) return QStringLiteral("Nenhuma visita no período.");
        QStringList parts;
        for (const QStringList &row : rows)
            parts << said(row);
        return parts.join(QStringLiteral("; ")) + u'.';
    }

    // What Ctrl+C copies: the titles and the rows, tab-separated, as the grids copy theirs.
    QString table() const {
        QString text = titles.join(u'\t') + u'\n';
        for (const QStringList &row : rows)
            text += row.join(u'\t') + u'\n';
        return text;
    }
};

ChartNumbers countNumbers(const std::vector<Panel::Count> &counts, const QString &what) {
    ChartNumbers numbers{{what, QStringLiteral("VISITAS")}, {}};
    for (const Panel::Count &c : counts)
        numbers.rows << QStringList{fullName(c), QString::number(c.visits)};
    return numbers;
}

// Gives a chart its numbers: as its description for screen readers and for Ctrl+C.
void describe(QWidget *view, const ChartNumbers &numbers) {
    view->setAccessibleDescription(numbers.sentence());
    view->setProperty(ChartTableProperty, numbers.table());
}

} // namespace

TFPainel_Visitas::TFPainel_Visitas(Tfdm &dm, QWidget *parent)
    : Screen(&dm, parent, {QSize(884, 662), true, true}) {
    setObjectName(QStringLiteral("FPainel_Visitas"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    // Button bar.
    auto *grupobotoes = new QGroupBox(this);
    grupobotoes->setObjectName(QStringLiteral("grupobotoes"));
    grupobotoes->setFixedHeight(47);
    auto *buttons = new QHBoxLayout(grupobotoes);
    buttons->setContentsMargins(6, 6, 6, 6);
    auto button = [&](const QString &name, const QString &caption, int width) {
        auto *b = new QPushButton(caption, grupobotoes);
        b->setObjectName(name);
        b->setFont(narrowFont(11, true));
        b->setFixedWidth(width);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnatualizar = button(QStringLiteral("btnatualizar"), QStringLiteral(" Atualizar  |  *"), 199);
    btnpng = button(QStringLiteral("btnpng"), QStringLiteral(" Salvar PNG  |  *"), 160);
    btnpdf = button(QStringLiteral("btnpdf"), QStringLiteral(" Salvar PDF  |  *"), 160);
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral(" Fechar  |  *"), 199);
    btnminimizar = button(QStringLiteral("btnminimizar"), QStringLiteral("-"), 22);
    btnminimizar->setToolTip(QStringLiteral("Minimizar"));
    btnminimizar->setStyleSheet(QStringLiteral("padding: 0px;"));
    buttons->addStretch();
    layout->addWidget(grupobotoes);

    // Filter: entity and period, as the visit list's date search, and the period's totals.
    grupofiltro = new DateRangeFilter(this, QStringLiteral("grupofiltro"));
    cbentidade = grupofiltro->cbentidade;
    mdinicial = grupofiltro->mdinicial;
    mdfinal = grupofiltro->mdfinal;
    btngerar = grupofiltro->btngerar;
    lbtotal = namedLabel(grupofiltro, QStringLiteral("lbtotal"), QString(), narrowFont(11, true));
    grupofiltro->addToRow(lbtotal);
    layout->addWidget(grupofiltro);

    // The heading, then the charts: the months across the top, the entities and the analysts
    // below.
    areagraficos = new QWidget(this);
    areagraficos->setObjectName(QStringLiteral("areagraficos"));
    areagraficos->setAutoFillBackground(true);
    QPalette white = areagraficos->palette();
    white.setColor(QPalette::Window, Qt::white);
    areagraficos->setPalette(white);
    auto *charts = new QGridLayout(areagraficos);
    charts->setContentsMargins(2, 2, 2, 2);
    charts->setSpacing(4);
    graficomeses =
        chartView(areagraficos, QStringLiteral("graficomeses"), QStringLiteral("VISITAS POR MÊS"));
    graficoentidades = chartView(areagraficos, QStringLiteral("graficoentidades"),
                                 QStringLiteral("AS DEZ ENTIDADES COM MAIS VISITAS"));
    graficoanalistas = chartView(areagraficos, QStringLiteral("graficoanalistas"),
                                 QStringLiteral("VISITAS POR ANALISTA"));
    // A chart takes the focus (Tab) so that a screen reader says its title and its numbers,
    // which Ctrl+C copies there.
    for (QWidget *view : {graficomeses, graficoentidades, graficoanalistas}) {
        view->setFocusPolicy(Qt::TabFocus);
        view->setStyleSheet(QStringLiteral("QGraphicsView { border: 2px solid transparent; }"
                                           "QGraphicsView:focus { border-color: #26548c; }"));
        view->installEventFilter(this);
    }
    graficomeses->setAccessibleName(QStringLiteral("VISITAS POR MÊS"));
    graficoentidades->setAccessibleName(QStringLiteral("AS DEZ ENTIDADES COM MAIS VISITAS"));
    graficoanalistas->setAccessibleName(QStringLiteral("VISITAS POR ANALISTA"));
    cabecalho = new PanelHeading(areagraficos);
    cabecalho->setObjectName(QStringLiteral("cabecalho"));
    charts->addWidget(cabecalho, 0, 0, 1, 2);
    charts->addWidget(graficomeses, 1, 0, 1, 2);
    charts->addWidget(graficoentidades, 2, 0);
    charts->addWidget(graficoanalistas, 2, 1);
    charts->setRowStretch(1, 1);
    charts->setRowStretch(2, 1);
    layout->addWidget(areagraficos, 1);

    connect(btnatualizar, &QPushButton::clicked, this,
            handler(this, &TFPainel_Visitas::btngerarClick));
    connect(btngerar, &QPushButton::clicked, this, handler(this, &TFPainel_Visitas::btngerarClick));
    connect(btnpng, &QPushButton::clicked, this, [this] { runHandler([&] { saveAs(false); }); });
    connect(btnpdf, &QPushButton::clicked, this, [this] { runHandler([&] { saveAs(true); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { close(); });
    connect(btnminimizar, &QPushButton::clicked, this, [] { minimizeApplication(); });

    setTabOrder(btnatualizar, btnpng);
    setTabOrder(btnpng, btnpdf);
    setTabOrder(btnpdf, BitBtn3);
    setTabOrder(BitBtn3, btnminimizar);
    setTabOrder(btnminimizar, cbentidade);
    setTabOrder(cbentidade, mdinicial->lineEdit());
    setTabOrder(mdinicial->lineEdit(), mdfinal->lineEdit());
    setTabOrder(mdfinal->lineEdit(), btngerar);
}

TFPainel_Visitas::~TFPainel_Visitas() = default;

void TFPainel_Visitas::FormShow() {
    Carrega_Entidade();
    const Panel::Filter year = Panel::lastTwelveMonths(QDate::currentDate());
    cbentidade->setCurrentIndex(0);
    mdinicial->setDate(year.from);
    mdfinal->setDate(year.to);
    btngerarClick();
    cbentidade->setFocus();
}

void TFPainel_Visitas::Carrega_Entidade() {
    // The entities the user may choose, as the visit list offers them.
    cbentidade->clear();
    cbentidade->addItem(VisitQueries::Todas);
    if (const auto query = VisitQueries::entityDropDown(currentUser())) {
        const ResultSet names = fdm->conexao.query(query->sql, query->params);
        for (const QVector<QVariant> &row : names.rows)
            cbentidade->addItem(row.value(0).toString());
    }
}

void TFPainel_Visitas::btngerarClick() {
    // An end before the start is refused when the end date is left, as on the visit list
    // (DateRangeFilter); a period whose start was typed later than its end counts nothing.
    const DateRangeFilter::Search search = grupofiltro->search();
    m_filter = {search.from, search.to, search.entityItem};
    m_figures = Panel::read(fdm->conexao, currentUser(), m_filter);
    m_countedAt = QDateTime::currentDateTime();
    draw();
}

void TFPainel_Visitas::writeHeading() {
    const QString settings =
        fdm->settingsPath().isEmpty() ? SettingsFile::find().path : fdm->settingsPath();
    const FirmSettings firm = FirmSettings::read(settings);
    const bool firmKnown =
        !(firm.cnpj + firm.address + firm.district + firm.city + firm.state).trimmed().isEmpty();
    PanelHeading::Lines lines{FirmName, firmKnown ? firm.identityLine() : QString(), Title, {}, {}};
    if (m_figures) {
        const QString date = QStringLiteral("dd/MM/yyyy");
        lines.issued = QStringLiteral("EMITIDO EM %1 ÀS %2 POR %3")
                           .arg(m_countedAt.toString(date),
                                m_countedAt.toString(QStringLiteral("HH:mm")), currentUser().name);
        lines.scope =
            QStringLiteral("PERÍODO: %1 A %2   |   ENTIDADE: %3")
                .arg(m_filter.from.toString(date), m_filter.to.toString(date), m_filter.entityItem);
    }
    cabecalho->setLines(lines);
}

void TFPainel_Visitas::draw() {
    PanelCharts::Module &charts = PanelCharts::module();
    writeHeading();
    if (!m_figures) {
        for (QWidget *view : {graficomeses, graficoentidades, graficoanalistas}) {
            charts.clear(view);
            describe(view, {});
        }
        lbtotal->clear();
        return;
    }

    PanelCharts::Chart months;
    months.kind = PanelCharts::Chart::Kind::StackedColumns;
    months.categoryTitle = QStringLiteral("MÊS");
    months.valueTitle = QStringLiteral("VISITAS");
    PanelCharts::Bars active{QStringLiteral("ATIVAS"), ActiveColour, {}};
    PanelCharts::Bars cancelled{QStringLiteral("CANCELADAS"), CancelledColour, {}, true};
    ChartNumbers monthNumbers{{QStringLiteral("MÊS"), active.name, cancelled.name}, {}};
    int top = 0, totalActive = 0, totalCancelled = 0;
    for (const Panel::Month &m : m_figures->months) {
        active.values << m.active;
        cancelled.values << m.cancelled;
        months.categories << monthCaption(m.first);
        monthNumbers.rows << QStringList{monthCaption(m.first), QString::number(m.active),
                                         QString::number(m.cancelled)};
        top = std::max(top, m.active + m.cancelled);
        totalActive += m.active;
        totalCancelled += m.cancelled;
    }
    for (const QStringList &row : monthNumbers.rows)
        months.hints << monthNumbers.said(row);
    months.sets = {std::move(active), std::move(cancelled)};
    setCountAxis(months, top);
    months.legend = true;
    charts.draw(graficomeses, months, [this](int index) { runHandler([&] { openMonth(index); }); });

    charts.draw(graficoentidades, countBars(m_figures->entities, QStringLiteral("ENTIDADE")), {});
    charts.draw(graficoanalistas, countBars(m_figures->analysts, QStringLiteral("ANALISTA")), {});
    describe(graficomeses, monthNumbers);
    describe(graficoentidades, countNumbers(m_figures->entities, QStringLiteral("ENTIDADE")));
    describe(graficoanalistas, countNumbers(m_figures->analysts, QStringLiteral("ANALISTA")));
    lbtotal->setText(
        QStringLiteral("ATIVAS: %1   |   CANCELADAS: %2").arg(totalActive).arg(totalCancelled));
}

bool TFPainel_Visitas::eventFilter(QObject *watched, QEvent *event) {
    // Ctrl+C on a chart copies its numbers, ready to paste into a spreadsheet.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        const QVariant table = watched->property(ChartTableProperty);
        if (table.isValid()) {
            QApplication::clipboard()->setText(table.toString());
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

void TFPainel_Visitas::openMonth(int monthIndex) {
    if (!m_figures || monthIndex < 0 || monthIndex >= int(m_figures->months.size())) return;
    const QDate first = m_figures->months[size_t(monthIndex)].first;
    // The month, within the period on screen.
    const QDate from = std::max(first, m_filter.from);
    const QDate to = std::min(Panel::monthEnd(first), m_filter.to);
    const QString entity = m_filter.entityItem;
    openScreen(FConsulta_Visita, this,
               [&](TFConsulta_Visita *list) { list->presetDateSearch(entity, from, to); });
}

void TFPainel_Visitas::savePng(const QString &path) {
    // Painted anew in the screen's places and pixels, not grabbed: what a chart shows is
    // whole even before the screen has repainted it.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = areagraficos->devicePixelRatioF();
    QImage image((QSizeF(areagraficos->size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    const int dotsPerMeter = qRound((screen ? screen->logicalDotsPerInchY() : 96) / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PanelHeading::paint(painter, QRectF(cabecalho->geometry()), cabecalho->lines());
    for (QWidget *view : {graficomeses, graficoentidades, graficoanalistas}) {
        // As a chart view shows it: the chart as large as the whole view, from the corner of
        // its viewport (inside the focus frame), cut at the viewport's edges.
        const QWidget *inside = static_cast<QAbstractScrollArea *>(view)->viewport();
        const QRect shown(inside->mapTo(areagraficos, QPoint()), inside->size());
        painter.save();
        painter.setClipRect(shown);
        PanelCharts::module().paint(view, painter, QRectF(shown.topLeft(), view->size()));
        painter.restore();
    }
    painter.end();
    if (!image.save(path, "PNG"))
        throw AppError(QStringLiteral("Não foi possível gravar o arquivo %1.")
                           .arg(QDir::toNativeSeparators(path)));
}

void TFPainel_Visitas::savePdf(const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(10, 8, 10, 8), QPageLayout::Millimeter);
    // The page in the screen's pixels, so that the charts' fonts measure there as they do
    // on screen, where the charts are laid out; the file is drawn in lines and text, sharp at
    // any size.
    const QScreen *screen = QGuiApplication::primaryScreen();
    writer.setResolution(screen ? qRound(screen->logicalDotsPerInchY()) : 96);
    writer.setTitle(QStringLiteral("Painel de visitas"));
    writer.setCreator(
        QStringLiteral("visitas %1").arg(QCoreApplication::applicationVersion()).trimmed());
    QPainter painter;
    if (!painter.begin(&writer))
        throw AppError(QStringLiteral("Não foi possível gravar o arquivo %1.")
                           .arg(QDir::toNativeSeparators(path)));
    painter.setRenderHint(QPainter::Antialiasing);
    // As on screen: the heading, the months across the page, the entities and the analysts
    // side by side below, the two rows of charts alike in height.
    const QRectF page(0, 0, writer.width(), writer.height());
    const qreal spacing = 8;
    PanelHeading::paint(painter, page, cabecalho->lines());
    const qreal top = PanelHeading::headingHeight() + spacing;
    const qreal row = (page.height() - top - spacing) / 2;
    const qreal half = (page.width() - spacing) / 2;
    PanelCharts::Module &charts = PanelCharts::module();
    charts.paint(graficomeses, painter, QRectF(0, top, page.width(), row));
    charts.paint(graficoentidades, painter, QRectF(0, top + row + spacing, half, row));
    charts.paint(graficoanalistas, painter, QRectF(half + spacing, top + row + spacing, half, row));
    if (!painter.end())
        throw AppError(QStringLiteral("Não foi possível gravar o arquivo %1.")
                           .arg(QDir::toNativeSeparators(path)));
}

void TFPainel_Visitas::saveAs(bool pdf) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder =
        !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    const QString suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("png");
    QFileDialog dialog(this, QStringLiteral("Salvar como"), folder);
    dialog.setObjectName(QStringLiteral("SalvarGrafico"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(
        {pdf ? QStringLiteral("Documento PDF (*.pdf)") : QStringLiteral("Imagem PNG (*.png)")});
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(QStringLiteral("Painel de visitas.") + suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().first();
    if (pdf)
        savePdf(path);
    else
        savePng(path);
}
