/*
 * Lists the files attached to a visit and lets the user add, view, copy, mark and delete them.
 * load() must come first: it sets the connection, the visit and whether changes are accepted, and
 * reload() then fills m_attachments, from which showRows() builds the grid. Row n of the grid is
 * element n of that list, and current() relies on this to turn the selected row into an
 * attachment. Methods that change something on the server read the list again and emit changed().
 * File contents travel through Attachments, with a FileProgress window that can stop them.
 */
#include "screens/visits/AttachmentsPage.h"

#include "data/settings/Settings.h"
#include "data/sql/Connection.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"
#include "screens/visits/AttachmentViewer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

const QString AttachmentsPage::TabCaption = QStringLiteral("  ANEXOS     ");

namespace {

const QString FilesFilter =
    QStringLiteral("PDF e imagens JPEG ou PNG (*.pdf *.PDF *.jpg *.JPG *.jpeg *.JPEG *.png *.PNG)");

// The folder the user last attached from or saved a copy to, kept beside his settings
// (estado.ini) from one run of the client to the next.
QSettings lastPlace() {
    // QSettings cannot be copied, so it is built directly in the caller's expression. That
    // temporary ends with the caller's statement, and its destructor writes any pending change to
    // the file.
    return QSettings(
        QFileInfo(SettingsFile::userPath()).dir().filePath(QStringLiteral("estado.ini")),
        QSettings::IniFormat);
}

// The remembered folder may have been deleted or sat on a drive now absent, so it is used only if
// it still exists; then comes the documents folder, and at last the home folder.
QString lastFolder() {
    const QString folder = lastPlace().value(QStringLiteral("Anexos/Pasta")).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Takes the path of a file and stores its folder: /home/ana/folha.pdf is kept as /home/ana.
void rememberFolder(const QString &path) {
    lastPlace().setValue(QStringLiteral("Anexos/Pasta"), QFileInfo(path).absolutePath());
}

// A progress window for a file on its way to or from the server, shown when it takes a
// while; its "Cancelar" stops it.
struct FileProgress {
    // The window waits 400 ms before it appears, so short transfers do not flash it. With auto
    // close and auto reset off, reaching 100 changes nothing; the window goes when this object
    // goes out of scope.
    FileProgress(QWidget *parent, const QString &text)
        : dialog(text, QStringLiteral("Cancelar"), 0, 100, parent) {
        dialog.setObjectName(QStringLiteral("ProgressoAnexo"));
        dialog.setWindowTitle(QStringLiteral(".:: SISTEMA ::. "));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(400);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
    }
    // The returned function keeps a pointer to this object, which must therefore outlive the
    // transfer.
    Attachments::Progress callback() {
        return [this](qint64 done, qint64 total) {
            // 5 MB done of 20 MB gives 25. The product is computed in 64 bits before the cast to
            // int, and a total of zero counts as complete, which avoids a division by zero.
            dialog.setValue(total > 0 ? int(done * 100 / total) : 100);
            // The transfer runs in the thread of the interface, so events must be handled here for
            // the window to be painted and a click on Cancelar to be noticed. A false result asks
            // the transfer to stop.
            QApplication::processEvents();
            return !dialog.wasCanceled();
        };
    }
    QProgressDialog dialog;
};

// The item has no owner until the caller passes it to setItem, which hands it to the table.
QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

AttachmentsPage::AttachmentsPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabanexos"));
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    lbanexos = new QLabel(this);
    lbanexos->setObjectName(QStringLiteral("lbanexos"));
    lbanexos->setFont(narrowFont(10, false));
    lbanexos->setVisible(false);
    layout->addWidget(lbanexos);
    gridanexos = new QTableWidget(0, 6, this);
    gridanexos->setObjectName(QStringLiteral("gridanexos"));
    gridanexos->setAccessibleName(QStringLiteral("ANEXOS"));
    gridanexos->setHorizontalHeaderLabels(
        {QStringLiteral("FOLHA ASSINADA"), QStringLiteral("ARQUIVO"), QStringLiteral("TIPO"),
         QStringLiteral("TAMANHO"), QStringLiteral("ANEXADO POR"), QStringLiteral("DATA / HORA")});
    gridanexos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridanexos->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridanexos->setSelectionMode(QAbstractItemView::SingleSelection);
    gridanexos->setTabKeyNavigation(false);
    gridanexos->setFont(narrowFont(10, false));
    gridanexos->horizontalHeader()->setFont(narrowFont(10, true));
    gridanexos->verticalHeader()->setVisible(false);
    gridanexos->verticalHeader()->setDefaultSectionSize(22);
    QHeaderView *header = gridanexos->horizontalHeader();
    // Column 1, the file name, takes the width left over by the others, which fit their contents.
    for (int c = 0; c < 6; ++c)
        header->setSectionResizeMode(c,
                                     c == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    layout->addWidget(gridanexos, 1);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(6);
    // Each call also adds its button to the bar, so the order of the calls below is the order on
    // screen. Auto default is off so that Enter in a surrounding dialog does not press one of
    // them.
    const auto button = [&](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(narrowFont(10, true));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    btnanexar = button("btnanexar", QStringLiteral(" Anexar  |  * "),
                       QStringLiteral("Anexa à visita um PDF, JPEG ou PNG de até 20 MB (os "
                                      "arquivos também podem ser arrastados para esta página)."));
    btnvisualizar = button("btnvisualizar", QStringLiteral(" Visualizar  |  * "),
                           QStringLiteral("Mostra o arquivo escolhido."));
    btnsalvarcopia = button("btnsalvarcopia", QStringLiteral(" Salvar Cópia  |  * "),
                            QStringLiteral("Grava uma cópia do arquivo escolhido."));
    btnfolhaassinada =
        button("btnfolhaassinada", QStringLiteral(" Folha Assinada  |  * "),
               QStringLiteral("Marca o arquivo escolhido como a folha assinada da visita, ou "
                              "desmarca-o."));
    btnexcluir = button("btnexcluir", QStringLiteral(" Excluir  |  * "),
                        QStringLiteral("Exclui o arquivo escolhido (somente administradores)."));
    bar->addStretch(1);
    layout->addLayout(bar);

    connect(btnanexar, &QPushButton::clicked, this, handler(this, &AttachmentsPage::Anexar));
    connect(btnvisualizar, &QPushButton::clicked, this,
            handler(this, &AttachmentsPage::Visualizar));
    connect(btnsalvarcopia, &QPushButton::clicked, this,
            handler(this, &AttachmentsPage::SalvarCopia));
    connect(btnfolhaassinada, &QPushButton::clicked, this,
            handler(this, &AttachmentsPage::FolhaAssinada));
    connect(btnexcluir, &QPushButton::clicked, this, handler(this, &AttachmentsPage::Excluir));
    // The signal's row and column are not used: Visualizar works on the grid's current row, like
    // the button.
    connect(gridanexos, &QTableWidget::cellDoubleClicked, this,
            [this] { runHandler([this] { Visualizar(); }); });
    // Whether the buttons are enabled depends on the chosen row, so they are worked out again each
    // time the current cell moves.
    connect(gridanexos, &QTableWidget::currentCellChanged, this, [this] { updateButtons(); });
    updateButtons();
}

// May be called again for another visit. Only the address of the connection is kept, so it must
// live as long as the page uses it. With acceptChanges false the page still lists, shows and
// copies files, but takes no drops and changes nothing.
void AttachmentsPage::load(Connection &connection, const QVariant &visit, bool acceptChanges) {
    m_connection = &connection;
    m_visit = visit;
    m_acceptChanges = acceptChanges;
    setAcceptDrops(acceptChanges);
    btnexcluir->setVisible(currentUser().isAdministrator());
    reload();
}

void AttachmentsPage::reload() {
    // Emptied before the query, so that a failure or a null visit leaves an empty page and not the
    // files of the visit shown before.
    m_attachments.clear();
    lbanexos->setVisible(false);
    if (m_connection && !m_visit.isNull()) {
        try {
            m_attachments = Attachments::list(*m_connection, m_visit);
        } catch (const SessionEnded &) {
            // The end of the session concerns more than this page, so it is passed on to the
            // caller and not reduced to a text on the label.
            throw;
        } catch (const DbError &e) {
            // The form works without its attachments: say why they are missing.
            lbanexos->setText(QStringLiteral("Anexos indisponíveis: ") + e.message());
            lbanexos->setVisible(true);
        }
    }
    showRows();
}

void AttachmentsPage::showRows() {
    // Read before the row count changes, because removing rows can move the current one.
    const int keep = gridanexos->currentRow();
    gridanexos->setRowCount(int(m_attachments.size()));
    int row = 0;
    for (const Attachments::Attachment &a : m_attachments) {
        const QString who = a.userName.isEmpty() ? a.cpf : a.userName;
        gridanexos->setItem(
            row, 0, cell(a.signedSheet ? QStringLiteral("SIM") : QString(), Qt::AlignCenter));
        gridanexos->setItem(row, 1, cell(a.name));
        gridanexos->setItem(row, 2, cell(Attachments::typeCaption(a.type), Qt::AlignCenter));
        gridanexos->setItem(row, 3, cell(Attachments::sizeText(a.size), Qt::AlignRight));
        gridanexos->setItem(row, 4, cell(who));
        gridanexos->item(row, 4)->setToolTip(a.cpf);
        gridanexos->setItem(
            row, 5, cell(a.when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), Qt::AlignCenter));
        gridanexos->item(row, 1)->setToolTip(QStringLiteral("SHA-256 ") + a.sha256);
        ++row;
    }
    // Keeps the user's place after a reload. If the last of five files, row 4, was deleted, four
    // remain and the choice falls on row 3; with no row chosen before, -1 becomes 0. An empty list
    // is kept out, since the upper limit would then be below the lower one.
    if (!m_attachments.empty())
        gridanexos->setCurrentCell(std::clamp(keep, 0, int(m_attachments.size()) - 1), 1);
    if (m_attachments.empty() && !lbanexos->isVisible()) {
        lbanexos->setText(m_acceptChanges
                              ? QStringLiteral("Nenhum arquivo anexado: use \"Anexar\" ou arraste "
                                               "os arquivos para esta página.")
                              : QStringLiteral("Nenhum arquivo anexado."));
        lbanexos->setVisible(true);
    }
    // Called explicitly because the current cell may not have moved although the list behind it
    // has changed, and then the grid sends no signal.
    updateButtons();
}

// Viewing and copying need only a chosen row; marking and deleting also need a page that accepts
// changes. Attaching needs no row, but does need a connection.
void AttachmentsPage::updateButtons() {
    const Attachments::Attachment *chosen = current();
    btnanexar->setEnabled(m_acceptChanges && m_connection);
    btnvisualizar->setEnabled(chosen);
    btnsalvarcopia->setEnabled(chosen);
    btnfolhaassinada->setEnabled(m_acceptChanges && chosen);
    btnexcluir->setEnabled(m_acceptChanges && chosen);
}

const Attachments::Attachment *AttachmentsPage::current() const {
    const int row = gridanexos->currentRow();
    // The grid has no current row when it is empty, and between the clearing of m_attachments and
    // showRows() it still holds rows the list no longer has. The pointer returned lasts only until
    // the next reload.
    if (row < 0 || row >= int(m_attachments.size())) return nullptr;
    return &m_attachments[size_t(row)];
}

// Answers from the list as last loaded, without asking the server.
bool AttachmentsPage::hasSignedSheet() const {
    return std::any_of(m_attachments.begin(), m_attachments.end(),
                       [](const Attachments::Attachment &a) { return a.signedSheet; });
}

// Shared by the file dialog and by drag and drop. The right to change is tested here, so neither
// caller has to do it. Files are sent one at a time, each with its own progress window.
void AttachmentsPage::attachFiles(const QStringList &paths) {
    if (!m_acceptChanges || !m_connection || paths.isEmpty()) return;
    bool attached = false;
    for (const QString &path : paths) {
        try {
            FileProgress progress(this,
                                  QStringLiteral("Anexando %1...").arg(QFileInfo(path).fileName()));
            Attachments::attach(*m_connection, m_visit.toInt(), path, currentUser(),
                                progress.callback());
            attached = true;
        } catch (const Abort &) {
            break; // stopped by the user: nothing of this file was kept
        } catch (const SessionEnded &) {
            throw;
        } catch (const AppError &e) {
            // This file is refused, with its reason; the others go on.
            Messages::warning(QStringLiteral("AVISO"), e.message());
        }
    }
    // Files attached before a refusal or a stop remain. With three files, the second refused and
    // the third stopped, the first still counts: the list is read once and changed() sent once. If
    // none went through, nothing has to be refreshed.
    if (!attached) return;
    reload();
    // reload() has kept the earlier choice; this moves it to the last row of the new list.
    if (!m_attachments.empty()) gridanexos->setCurrentCell(int(m_attachments.size()) - 1, 1);
    emit changed();
}

void AttachmentsPage::Anexar() {
    QFileDialog dialog(this, QStringLiteral("Anexar"), lastFolder());
    dialog.setObjectName(QStringLiteral("Anexar"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({FilesFilter});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QStringList paths = dialog.selectedFiles();
    // Remembered before the files are sent, so the folder is kept even when they are refused.
    rememberFolder(paths.constFirst());
    attachFiles(paths);
}

void AttachmentsPage::Visualizar() {
    const Attachments::Attachment *chosen = current();
    if (!chosen) return;
    // A copy, because current() points into m_attachments, and events handled during the transfer
    // or a later reload could leave that pointer without its object.
    const Attachments::Attachment attachment = *chosen;
    QByteArray content;
    {
        // The inner block closes the buffer and removes the progress window before the viewer
        // opens. If the read throws, the viewer is not created.
        QBuffer buffer(&content);
        buffer.open(QIODevice::WriteOnly);
        FileProgress progress(this, QStringLiteral("Lendo %1...").arg(attachment.name));
        Attachments::read(*m_connection, attachment, buffer, progress.callback());
    }
    // The viewer may throw AppError from its constructor for damaged content; that leaves this
    // method too. Otherwise exec() holds here until the window is closed.
    AttachmentViewer viewer(this, attachment.name, attachment.type, content);
    viewer.exec();
}

void AttachmentsPage::SalvarCopia() {
    const Attachments::Attachment *chosen = current();
    if (!chosen) return;
    const Attachments::Attachment attachment = *chosen;
    QFileDialog dialog(this, QStringLiteral("Salvar cópia"), lastFolder());
    dialog.setObjectName(QStringLiteral("SalvarCopia"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(attachment.name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    // QSaveFile writes to a temporary file and puts it in the place of the target only on
    // commit(). If the read below throws, the file object is destroyed uncommitted, and a file
    // already at that path keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("Não foi possível gravar %1: %2.")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    {
        FileProgress progress(this, QStringLiteral("Gravando %1...").arg(attachment.name));
        // Read and written part by part; a copy that does not check out is never left behind.
        Attachments::read(*m_connection, attachment, file, progress.callback());
    }
    // Write errors met along the way also surface here, so success is reported and the folder
    // remembered only after this test.
    if (!file.commit())
        throw AppError(QStringLiteral("Não foi possível gravar %1: %2.")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    rememberFolder(path);
    Messages::information(
        QStringLiteral("AVISO"),
        QStringLiteral("Cópia do anexo gravada em:\r%1").arg(QDir::toNativeSeparators(path)));
}

// Works as a switch on the chosen file. Taking the mark off is confirmed first, and so is moving
// it from another file; marking the first signed sheet of a visit is done without a question.
void AttachmentsPage::FolhaAssinada() {
    const Attachments::Attachment *chosen = current();
    if (!chosen || !m_acceptChanges) return;
    const Attachments::Attachment attachment = *chosen;
    if (attachment.signedSheet) {
        if (!Messages::question(QStringLiteral("AVISO"),
                                QStringLiteral("Folha Assinada.\r\rDesmarcar %1 como a folha "
                                               "assinada desta visita ?")
                                    .arg(attachment.name)))
            return;
        Attachments::markSignedSheet(*m_connection, attachment, false);
    } else {
        const auto other =
            std::find_if(m_attachments.begin(), m_attachments.end(),
                         [](const Attachments::Attachment &a) { return a.signedSheet; });
        // The search result is tested before the question is built, since the question uses the
        // name of the file that now has the mark.
        if (other != m_attachments.end() &&
            !Messages::question(QStringLiteral("AVISO"),
                                QStringLiteral("Folha Assinada.\r\r%1 passa a ser a folha "
                                               "assinada desta visita, no lugar de %2 ?")
                                    .arg(attachment.name, other->name)))
            return;
        Attachments::markSignedSheet(*m_connection, attachment, true);
    }
    // The marks shown come from the list read again, not from a change made to the local copy.
    reload();
    emit changed();
}

// After the deletion reload() keeps the same row number, so the choice falls on the file that
// followed, or on the new last one.
void AttachmentsPage::Excluir() {
    const Attachments::Attachment *chosen = current();
    if (!chosen || !m_acceptChanges) return;
    const Attachments::Attachment attachment = *chosen;
    if (!Messages::question(QStringLiteral("AVISO"),
                            QStringLiteral("Exclusão.\r\rExcluir o anexo %1 desta visita ?\r\rO "
                                           "histórico da visita guarda o nome e o SHA-256 do "
                                           "arquivo excluído.")
                                .arg(attachment.name)))
        return;
    Attachments::remove(*m_connection, attachment);
    reload();
    emit changed();
}

// One local file among the dragged items is enough to accept the drag; dropEvent leaves out the
// rest. Without this acceptance Qt would not deliver the drop.
void AttachmentsPage::dragEnterEvent(QDragEnterEvent *event) {
    if (!m_acceptChanges || !event->mimeData()->hasUrls()) return;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void AttachmentsPage::dropEvent(QDropEvent *event) {
    QStringList paths;
    // Dropping a local PDF together with a web link attaches only the PDF; with links alone the
    // event is left unaccepted.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // Qt calls this method directly and not through a connected handler, so the work is wrapped in
    // runHandler here, as it is for the double click.
    runHandler([&] { attachFiles(paths); });
}
