/*
 * Builds and runs the form that registers a technical visit, changes it or merely shows it. The
 * controls are bound to the current record of the data module's tbvisita, so typing goes to that
 * dataset and saving hands it to the base class's saveRecord with checks and steps chosen by mode.
 * FormShow loads the lists and, for a stored visit, its history and attachments. The requester
 * list tbresponsavel is shared with the rest of the program: choosing an entity narrows it here,
 * and done() fills it again on the way out.
 */
#include "screens/visits/UCadastroVisita.h"

#include "data/sql/Dataset.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Entities.h"
#include "data/tables/Numbering.h"
#include "data/tables/Requesters.h"
#include "data/tables/VisitQueries.h"
#include "data/tables/Visits.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/DbControls.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/HistoryTab.h"
#include "screens/common/Messages.h"
#include "screens/reports/VisitReports.h"
#include "screens/visits/AttachmentsPage.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Field behind the services text, named once because both the memo's binding and the update box
// write to it.
const QString Tarefas = QStringLiteral("visi_txt_tarefasrealizadas");
const QString AtualizacaoTexto = QStringLiteral("Atualizado Sistema TRAXO e WEB.");

RecordForm::Frame visitFrame() {
    RecordForm::Frame f;
    f.clientSize = QSize(884, 662);
    f.fillsWorkArea = true;
    f.title = QStringLiteral("CADASTRO DE VISITA TÉCNICA     ");
    f.titleHeight = 67;
    return f;
}

// A page control with one tab, whose page gets a vertical layout.
QTabWidget *page(QWidget *parent, const QString &name, const QString &caption,
                 QVBoxLayout *&layout) {
    auto *tabs = new QTabWidget(parent);
    tabs->setObjectName(name);
    tabs->tabBar()->setFont(narrowFont(11, true));
    // Keeps the keyboard on the fields: with a single tab there is nothing to switch to.
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    auto *sheet = new QWidget(tabs);
    // The "_tab" name is what the style sheet of the cancellation page selects by; renaming it
    // here would lose the black background.
    sheet->setObjectName(name + QStringLiteral("_tab"));
    layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(2);
    tabs->addTab(sheet, caption);
    return tabs;
}

// A change is written only while the visit is still active (the status guards every change):
// when another user cancelled it meanwhile, say who and when.
void refuseChangeOfCancelledVisit(Dataset &visits) {
    // The stored row is asked again because the dataset still holds the status read when the form
    // was opened. The columns are used by position: status, who cancelled, when.
    const VisitQuery query =
        VisitQueries::cancellationOf(visits.value(QStringLiteral("visi_int_id")));
    const ResultSet found = visits.connection()->query(query.sql, query.params);
    // A visit that is gone or not cancelled returns quietly, leaving the caller to deal with the
    // unwritten change in its own way.
    if (found.rows.empty() || found.rows[0][0].toString() != Visits::Cancelada) return;
    const QString who = found.rows[0][1].toString();
    // Without a valid time the message names just the user; with one it adds, for example, " em
    // 05/03/2025 às 14:30".
    const QDateTime when = found.rows[0][2].toDateTime();
    const QString moment = when.isValid() ? QStringLiteral(" em %1 às %2")
                                                .arg(when.toString(QStringLiteral("dd/MM/yyyy")),
                                                     when.toString(QStringLiteral("HH:mm")))
                                          : QString();
    throw AppError(QStringLiteral("Esta visita foi CANCELADA por %1%2, depois que você começou a "
                                  "alterá-la.\r\rA alteração não foi gravada.")
                       .arg(who.isEmpty() ? QStringLiteral("outro usuário") : who, moment));
}

QLabel *caption(QWidget *parent, const QString &name, const QString &text) {
    return namedLabel(parent, name, text, narrowFont(11, true));
}

} // namespace

// Creates and wires the controls without loading anything; lists and record-dependent visibility
// wait for FormShow. The data module must outlive the form, since the controls are bound to its
// dsvisita.
TFCad_Visita::TFCad_Visita(Tfdm &dm, QWidget *parent) : RecordForm(dm, parent, visitFrame()) {
    setObjectName(QStringLiteral("FCad_Visita"));

    // Information: date, entity, requester and the update box.
    QVBoxLayout *info = nullptr;
    Page01 =
        page(this, QStringLiteral("Page01"), QStringLiteral("  INFORMAÇÕES             "), info);
    Page01->setFixedHeight(225);
    QWidget *infoSheet = Page01->widget(0);
    lbdata = caption(infoSheet, QStringLiteral("lbdata"), QStringLiteral("DATA"));
    tpdata = new DbDateEdit(infoSheet);
    tpdata->setObjectName(QStringLiteral("tpdata"));
    tpdata->setAccessibleName(QStringLiteral("DATA"));
    tpdata->setFixedWidth(150);
    tpdata->bind(&fdm->dsvisita, QStringLiteral("visi_dte_datavisita"));
    lbentidade = caption(infoSheet, QStringLiteral("lbentidade"), QStringLiteral("ENTIDADE "));
    lokup_entidade = new DbLookupComboBox(infoSheet);
    lokup_entidade->setObjectName(QStringLiteral("lokup_entidade"));
    lokup_entidade->setAccessibleName(QStringLiteral("ENTIDADE"));
    lokup_entidade->setFont(narrowFont(11, false));
    lokup_entidade->setFixedWidth(620);
    lokup_entidade->bind(&fdm->dsvisita, QStringLiteral("lokup_entidade"));
    lbsolicitante =
        caption(infoSheet, QStringLiteral("lbsolicitante"), QStringLiteral("SOLICITANTE "));
    lokup_responsavel = new DbLookupComboBox(infoSheet);
    lokup_responsavel->setObjectName(QStringLiteral("lokup_responsavel"));
    lokup_responsavel->setAccessibleName(QStringLiteral("SOLICITANTE"));
    lokup_responsavel->setFont(narrowFont(11, false));
    lokup_responsavel->setFixedWidth(620);
    lokup_responsavel->bind(&fdm->dsvisita, QStringLiteral("lokup_responsavel"));
    cheqatualizacao =
        new QCheckBox(QStringLiteral(" REALIZADO ATUALIZAÇÃO TRAXO e WEB "), infoSheet);
    cheqatualizacao->setObjectName(QStringLiteral("cheqatualizacao"));
    cheqatualizacao->setFont(narrowFont(11, true));
    lbdata->setBuddy(tpdata->lineEdit());
    lbentidade->setBuddy(lokup_entidade);
    lbsolicitante->setBuddy(lokup_responsavel);
    info->addWidget(lbdata);
    info->addWidget(tpdata);
    info->addSpacing(4);
    info->addWidget(lbentidade);
    info->addWidget(lokup_entidade);
    info->addSpacing(4);
    info->addWidget(lbsolicitante);
    info->addWidget(lokup_responsavel);
    info->addSpacing(6);
    info->addWidget(cheqatualizacao);
    info->addStretch();
    body()->addWidget(Page01);

    // Services carried out.
    QVBoxLayout *services = nullptr;
    Page02 = page(this, QStringLiteral("Page02"), QStringLiteral("  SERVIÇOS ADICIONAIS     "),
                  services);
    memotarefas = new DbMemo(Page02->widget(0));
    memotarefas->setObjectName(QStringLiteral("memotarefas"));
    memotarefas->setAccessibleName(QStringLiteral("SERVIÇOS ADICIONAIS"));
    memotarefas->setFont(narrowFont(12, false));
    memotarefas->bind(&fdm->dsvisita, Tarefas);
    services->addWidget(memotarefas);
    // The stretch of 1 gives this page the height the fixed pages leave over, halved with the
    // history page once that one is visible.
    body()->addWidget(Page02, 1);

    // The cancellation area, on black.
    QVBoxLayout *cancelled = nullptr;
    Page03 = page(this, QStringLiteral("Page03"),
                  QStringLiteral("  DATA  |  MOTIVO CANCELAMENTO               "), cancelled);
    Page03->setFixedHeight(97);
    QWidget *cancelSheet = Page03->widget(0);
    // The background rule is tied to the sheet's own name so that the edits on it keep their
    // normal colours, while the label rule reaches the captions inside it.
    cancelSheet->setStyleSheet(
        QStringLiteral("QWidget#Page03_tab { background: black; } QLabel { color: white; }"));
    cancelSheet->setAttribute(Qt::WA_StyledBackground, true);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *dateColumn = new QVBoxLayout;
    lbdatacancelamento =
        caption(cancelSheet, QStringLiteral("lbdatacancelamento"), QStringLiteral("DATA"));
    tpdatacancelamento = new DbDateEdit(cancelSheet);
    tpdatacancelamento->setObjectName(QStringLiteral("tpdatacancelamento"));
    tpdatacancelamento->setAccessibleName(QStringLiteral("DATA"));
    tpdatacancelamento->setFixedWidth(150);
    tpdatacancelamento->bind(&fdm->dsvisita, QStringLiteral("visi_dte_datavisita"));
    dateColumn->addWidget(lbdatacancelamento);
    dateColumn->addWidget(tpdatacancelamento);
    auto *reasonColumn = new QVBoxLayout;
    lbmotivocancelamento = caption(cancelSheet, QStringLiteral("lbmotivocancelamento"),
                                   QStringLiteral("MOTIVO CANCELAMENTO"));
    edmotivocancelamento = new DbEdit(cancelSheet);
    edmotivocancelamento->setObjectName(QStringLiteral("edmotivocancelamento"));
    edmotivocancelamento->setFont(narrowFont(12, false));
    edmotivocancelamento->bind(&fdm->dsvisita, QStringLiteral("visi_var_motivocancelamento"));
    setUpperCase(edmotivocancelamento);
    reasonColumn->addWidget(lbmotivocancelamento);
    reasonColumn->addWidget(edmotivocancelamento);
    row->addLayout(dateColumn);
    row->addLayout(reasonColumn, 1);
    cancelled->addLayout(row);
    cancelled->addStretch();
    // Stays hidden until FormShow finds the visit cancelled.
    Page03->setVisible(false);
    body()->addWidget(Page03);

    PageHistorico = historyPageControl(this, historico);
    // The visit's files, beside its history: both are the visit's as it is stored.
    anexos = new AttachmentsPage(PageHistorico);
    PageHistorico->addTab(anexos, AttachmentsPage::TabCaption);
    connect(anexos, &AttachmentsPage::changed, this,
            [this] { runHandler([this] { attachmentsChanged(); }); });
    // The history grows with the form, sharing the room with the services' text.
    PageHistorico->setMinimumHeight(170);
    // A visit being registered has no stored history or files yet, so this is shown by FormShow
    // for existing ones alone.
    PageHistorico->setVisible(false);
    body()->addWidget(PageHistorico, 1);

    btncadastrar =
        addButton(QStringLiteral("btncadastrar"), QStringLiteral(" Cadastrar  |  * "), 199);
    btncancelar = addButton(QStringLiteral("btncancelar"), QStringLiteral(" Cancelar  |  * "), 199);
    btnimprimir = addButton(QStringLiteral("btnimprimir"), QStringLiteral(" Imprimir  |  * "), 199);
    btnfechar = addButton(QStringLiteral("btnfechar"), QStringLiteral(" Fechar  |  * "), 199);
    // A dialog has a single default button: the last one marked.
    btnfechar->setDefault(true);
    // Printing and closing belong to viewing: these two buttons start disabled and setViewOnly
    // swaps them with "Cadastrar" and "Cancelar".
    btnimprimir->setEnabled(false);
    btnfechar->setEnabled(false);

    // Both boxes share one handler, which refreshes the copied entity and requester columns
    // whichever of them was used.
    connect(lokup_entidade, &DbLookupComboBox::chosen, this,
            handler(this, &TFCad_Visita::lokup_entidadeClick));
    connect(lokup_responsavel, &DbLookupComboBox::chosen, this,
            handler(this, &TFCad_Visita::lokup_entidadeClick));
    onExit(tpdata->lineEdit(), this, &TFCad_Visita::tpdataExit);
    // clicked, unlike toggled, fires on the user's action and not when code changes the box, so
    // the services text is replaced only on request.
    connect(cheqatualizacao, &QCheckBox::clicked, this,
            [this](bool checked) { runHandler([&] { cheqatualizacaoClick(checked); }); });
    connect(btncadastrar, &QPushButton::clicked, this, handler(this, &TFCad_Visita::Cadastrar));
    connect(btncancelar, &QPushButton::clicked, this, handler(this, &TFCad_Visita::Cancelar));
    connect(btnimprimir, &QPushButton::clicked, this,
            handler(this, &TFCad_Visita::btnimprimirClick));
    connect(btnfechar, &QPushButton::clicked, this, handler(this, &TFCad_Visita::btnfecharClick));

    setFirstInTabOrder(tpdata);
}

// Must be called before FormShow, which reads m_viewOnly to tell the attachments page whether
// changes are accepted. The history and attachments pages are left enabled, so files can still be
// viewed and copied.
void TFCad_Visita::setViewOnly() {
    m_viewOnly = true;
    Page01->setEnabled(false);
    Page02->setEnabled(false);
    Page03->setEnabled(false);
    btncadastrar->setEnabled(false);
    btncancelar->setEnabled(false);
    btnimprimir->setEnabled(true);
    btnfechar->setEnabled(true);
}

// Expects the mode to be set and tbvisita to stand on the visit to show: the status, the history
// and the attachments are all taken from that record.
void TFCad_Visita::FormShow() {
    Carrega_Entidade();
    if (mode() == FormMode::Cadastro) tpdata->lineEdit()->setFocus();
    if (mode() == FormMode::Alteracao) grupocabecalho->setFocus();
    if (fdm->tbvisita.text(Visits::StatusField) == Visits::Cancelada) Page03->setVisible(true);
    // The box is hidden rather than disabled for users who do not carry out system updates.
    if (!currentUser().updatesSystem()) cheqatualizacao->setVisible(false);
    if (mode() == FormMode::Alteracao) {
        historico->load(fdm->conexao, QStringLiteral("visita"),
                        fdm->tbvisita.value(QStringLiteral("visi_int_id")));
        anexos->load(fdm->conexao, fdm->tbvisita.value(QStringLiteral("visi_int_id")), !m_viewOnly);
        PageHistorico->setVisible(true);
    }
}

// Runs after the attachments page reports a change. The history is read again from the database,
// while the signed sheet mark comes from the page's own list, so that list must already be up to
// date when changed() is emitted. Setting the mark on the record as a computed value spares a new
// query of the visits.
void TFCad_Visita::attachmentsChanged() {
    const QVariant visit = fdm->tbvisita.value(QStringLiteral("visi_int_id"));
    historico->load(fdm->conexao, QStringLiteral("visita"), visit);
    fdm->tbvisita.setComputedValue(VisitQueries::SignedSheetField, anexos->hasSignedSheet()
                                                                       ? QStringLiteral("SIM")
                                                                       : QStringLiteral("NÃO"));
}

// Accepting, rejecting and closing a dialog all pass through done(), which makes it the one place
// to undo the narrowing by Carrega_Solicitante. Without it, other users of tbresponsavel would go
// on seeing the requesters of a single entity.
void TFCad_Visita::done(int result) {
    // Whatever the way out, the requester list holds every requester again.
    runHandler([this] { Carrega_TodosSolicitante(); });
    RecordForm::done(result);
}

// Fills the list behind the entity box with the active entities.
void TFCad_Visita::Carrega_Entidade() {
    fdm->tbentidade.load(Entities::activeChoice());
}

// Replaces the content of the shared requester list, so a path that calls this relies on done() to
// restore it.
void TFCad_Visita::Carrega_Solicitante() {
    // The entity number is taken from the name shown in the entity box; when it is not a
    // number (no entity chosen yet) no requester matches.
    fdm->tbresponsavel.load(Requesters::activeOfEntity(lokup_entidade->text()));
}

void TFCad_Visita::Carrega_TodosSolicitante() {
    fdm->tbresponsavel.load(Requesters::all());
}

// Copies the chosen entity's number, name and place, and the requester's link, into the visit's
// own columns. An empty box copies nothing, so what the visit already held stays. The requester
// list is narrowed last, after both copies have been made.
void TFCad_Visita::lokup_entidadeClick() {
    Dataset &visita = fdm->tbvisita;
    if (!lokup_entidade->text().isEmpty()) {
        visita.setValue(QStringLiteral("enti_var_numentidade"),
                        Visits::entityColumn(visita, QStringLiteral("enti_var_numentidade")));
        visita.setValue(QStringLiteral("visi_var_nomeentidade"),
                        Visits::entityColumn(visita, QStringLiteral("enti_var_nomeentidade")));
        visita.setValue(QStringLiteral("visi_var_local"),
                        Visits::entityColumn(visita, QStringLiteral("enti_var_local")));
    }
    if (!lokup_responsavel->text().isEmpty())
        visita.setValue(QStringLiteral("visi_var_vinculosolicitante"),
                        Visits::requesterColumn(visita, QStringLiteral("resp_var_vinculo")));
    Carrega_Solicitante();
    // A date left partly typed stays on the screen; say so now, naming it, rather than
    // only at the save.
    tpdata->date();
}

// Keeps the stored weekday in step with the date. It does nothing for a blank date, and the
// isEditing test prevents a write to a record that is merely being browsed, as when focus leaves
// the field while the form closes. A partly typed date is stopped inside date(), before the
// weekday is touched.
void TFCad_Visita::tpdataExit() {
    if (tpdata->isBlank() || !fdm->tbvisita.isEditing()) return;
    fdm->tbvisita.setValue(QStringLiteral("visi_var_diasemana"), Nome_DiaSemana(tpdata->date()));
}

// Ticking replaces the whole services text with the fixed sentence instead of adding to it;
// unticking leaves the text as it is.
void TFCad_Visita::cheqatualizacaoClick(bool checked) {
    if (!checked) return;
    fdm->tbvisita.setValue(Tarefas, AtualizacaoTexto);
}

// Checks in the order of the screen and stops at the first gap, with the focus already on the
// field to fill. It has to leave by exception through warnAndStop, since reaching the end means
// the record may be saved. The cancellation reason is not among the required fields.
void TFCad_Visita::Campo_Vazio() {
    if (tpdata->isBlank()) {
        tpdata->lineEdit()->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Escolher uma Data."));
    }
    if (lokup_entidade->text().isEmpty()) {
        lokup_entidade->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Escolher uma Entidade."));
    }
    if (memotarefas->toPlainText().isEmpty()) {
        memotarefas->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Preencher Serviços Adicionais."));
    }
    // A partly typed date stops the save here, with a message naming the date, before
    // anything is asked or written.
    tpdata->date();
}

// Describes the save as a set of callbacks and leaves their running to saveRecord. They capture
// the form alone, never the local `save`, so they do not depend on this function's variables.
void TFCad_Visita::Cadastrar() {
    Save save;
    save.dataset = &fdm->tbvisita;
    save.check = [this] { Campo_Vazio(); };
    switch (mode()) {
    case FormMode::Cadastro:
        save.confirmation = QStringLiteral("Cadastramento.\r\rCadastrar essa Visita Técnica ?");
        // Set for a new visit alone; a change keeps the number the visit already has.
        save.numbering = TabelaCodigo::Visita;
        save.fill = [this] { Visits::fillRegistration(fdm->tbvisita, currentUser()); };
        // Offered after the record is posted, so the printed sheet shows the visit as registered,
        // with its number.
        save.afterPost = [this] {
            if (Messages::question(QStringLiteral("AVISO"),
                                   QStringLiteral("Impressão.\r\rDeseja Imprimir essa Visita "
                                                  "Técnica ?")))
                previewVisitSheet(this, fdm->tbvisita, fdm->settingsPath());
        };
        break;
    case FormMode::Alteracao:
        save.confirmation =
            QStringLiteral("Alteração.\r\rCadastrar Alteração nessa Visita Técnica ?");
        save.fill = [this] { Visits::fillChange(fdm->tbvisita, currentUser()); };
        // Gives the reason when the change could not be written: it throws its own message if the
        // visit was cancelled meanwhile.
        save.explainChange = [this] { refuseChangeOfCancelledVisit(fdm->tbvisita); };
        break;
    // Any other mode leaves before saveRecord, so nothing is checked, asked or written.
    case FormMode::Other:
        return;
    }
    saveRecord(save);
}

void TFCad_Visita::Cancelar() {
    cancelAndClose(fdm->tbvisita);
}

// Previews the current record of tbvisita directly, with no save beforehand; the button is enabled
// only by setViewOnly, where the fields cannot have been altered.
void TFCad_Visita::btnimprimirClick() {
    previewVisitSheet(this, fdm->tbvisita, fdm->settingsPath());
}

void TFCad_Visita::btnfecharClick() {
    // The view changes nothing: the untouched record goes back to browsing.
    if (fdm->tbvisita.state() == Dataset::State::Edit) fdm->tbvisita.cancel();
    // Closing leads to done() as well, so the requester list is restored on this way out too.
    close();
}
