/*
 * Shows the visits in a grid and starts the actions on them: register, change, view, cancel, print
 * and the monthly statement. The lists by status and by date load directly through loadVisits,
 * while the searches by name or text run in the background and deliver their rows later. m_shown
 * remembers which kind of list is on screen, so reloadList can repeat it when the signed sheet
 * filter changes. The grid, the forms and the reports share fdm->tbvisita, so late rows wait in
 * m_held while a menu or form is open, and an action on a visit first calls dropLateSearch.
 */
#include "screens/visits/UConsultaVisita.h"

#include "data/sql/Dataset.h"
#include "data/sql/Errors.h"
#include "data/sql/RowStore.h"
#include "data/tables/CurrentUser.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/BackgroundSearch.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DateRangeFilter.h"
#include "screens/common/DbControls.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"
#include "screens/reports/VisitReports.h"
#include "screens/visits/MonthlyStatementDialog.h"
#include "screens/visits/UCadastroVisita.h"
#include "screens/visits/UCancelarVisita.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <utility>

namespace {

// The search box's titles: by the entities' names, or in the visits' texts.
const QString NameSearchTitle = QStringLiteral("LOCALIZAR POR ENTIDADE   ");
const QString TextSearchTitle = QStringLiteral("LOCALIZAR NOS TEXTOS DAS VISITAS   ");

// Takes the data module as a parameter because the base class needs the frame before the screen's
// own members exist. The two status words have to match the values stored in visi_var_status;
// CancelarVisita1Click compares with the same "CANCELADA".
ListScreen::Frame visitFrame(Tfdm &dm) {
    ListScreen::Frame f;
    f.source = &dm.dsvisita;
    f.searchTitle = NameSearchTitle;
    f.firstBoxName = QStringLiteral("cheqativo");
    f.firstBoxCaption = QStringLiteral(" ATIVAS");
    f.secondBoxName = QStringLiteral("cheqcancelada");
    f.secondBoxCaption = QStringLiteral(" CANCELADAS   ");
    f.tabCaption = QStringLiteral("   VISITAS TÉCNICAS      ");
    f.gridName = QStringLiteral("gridvisita");
    f.statusField = QStringLiteral("visi_var_status");
    f.greenWord = QStringLiteral("ATIVA");
    f.redWord = QStringLiteral("CANCELADA");
    return f;
}

} // namespace

// cheqativo, cheqcancelada and gridvisita are this screen's names for widgets that the base class
// has already built, not new widgets.
TFConsulta_Visita::TFConsulta_Visita(Tfdm &dm, QWidget *parent)
    : ListScreen(dm, parent, visitFrame(dm)), cheqativo(firstBox), cheqcancelada(secondBox),
      gridvisita(grid) {
    setObjectName(QStringLiteral("FConsulta_Visita"));

    connect(BitBtn1, &QPushButton::clicked, this, handler(this, &TFConsulta_Visita::Cadastrar));
    connect(BitBtn2, &QPushButton::clicked, this, handler(this, &TFConsulta_Visita::Alterar));
    connect(BitBtn4, &QPushButton::clicked, this, handler(this, &TFConsulta_Visita::Imprimir));

    // The search by the words of the visits' texts, beside the search box.
    auto *searchLayout = qobject_cast<QBoxLayout *>(grupolocalizar->layout());
    // The search box leaves the base class's layout and comes back inside a row that also holds
    // the two check boxes. This needs grupolocalizar to have a box layout, as the cast gives null
    // for another kind.
    searchLayout->removeWidget(edlocalizar);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(12);
    edlocalizar->setFixedWidth(600);
    searchRow->addWidget(edlocalizar);
    cheqtextos = new QCheckBox(QStringLiteral(" NOS TEXTOS DAS VISITAS"), grupolocalizar);
    cheqtextos->setObjectName(QStringLiteral("cheqtextos"));
    cheqtextos->setFont(narrowFont(11, true));
    cheqtextos->setToolTip(QStringLiteral("Procura as palavras digitadas na descrição da "
                                          "entidade, nos serviços e no objeto do contrato das "
                                          "visitas."));
    searchRow->addWidget(cheqtextos);
    cheqsemfolha = new QCheckBox(QStringLiteral(" SEM FOLHA ASSINADA"), grupolocalizar);
    cheqsemfolha->setObjectName(QStringLiteral("cheqsemfolha"));
    cheqsemfolha->setFont(narrowFont(11, true));
    cheqsemfolha->setToolTip(QStringLiteral("Mostra somente as visitas que ainda não têm a folha "
                                            "assinada entre os seus anexos."));
    searchRow->addWidget(cheqsemfolha);
    searchRow->addStretch(1);
    searchLayout->addLayout(searchRow);
    // The list on screen stays of the same kind: reloadList repeats its query, which reads the new
    // state of the box through sheets().
    connect(cheqsemfolha, &QCheckBox::toggled, this,
            [this] { runHandler([this] { reloadList(); }); });
    connect(cheqtextos, &QCheckBox::toggled, this, [this] {
        runHandler([this] {
            // The title changes at once, but the search is repeated only when there is text, since
            // with an empty box the choice between names and texts has no effect on the list.
            lblocalizar->setText(cheqtextos->isChecked() ? TextSearchTitle : NameSearchTitle);
            if (!edlocalizar->text().isEmpty()) searchAction();
        });
    });

    // Date search: entity, range and the two buttons, under the search by name.
    grupodata = new DateRangeFilter(this, QStringLiteral("grupodata"));
    lbentidade = grupodata->lbentidade;
    cbentidade = grupodata->cbentidade;
    lbdatainicial = grupodata->lbdatainicial;
    mdinicial = grupodata->mdinicial;
    lbdatafinal = grupodata->lbdatafinal;
    mdfinal = grupodata->mdfinal;
    btngerar = grupodata->btngerar;
    btncancelar = grupodata->addButton(QStringLiteral("btncancelar"), QStringLiteral("> Cancelar"));
    // There is nothing to cancel until btngerarClick has locked the filter.
    btncancelar->setEnabled(false);
    btnextrato =
        grupodata->addButton(QStringLiteral("btnextrato"), QStringLiteral("> EXTRATO MENSAL"));
    btnextrato->setToolTip(QStringLiteral("Gera o extrato do mês de uma entidade, com as folhas "
                                          "assinadas das visitas, em um arquivo PDF."));
    addGroup(grupodata);

    connect(btngerar, &QPushButton::clicked, this,
            handler(this, &TFConsulta_Visita::btngerarClick));
    connect(btncancelar, &QPushButton::clicked, this,
            handler(this, &TFConsulta_Visita::btncancelarClick));
    connect(btnextrato, &QPushButton::clicked, this,
            handler(this, &TFConsulta_Visita::ExtratoMensal));

    // The grid's columns after the marker.
    gridvisita->addColumn(QStringLiteral("visi_int_id"), QStringLiteral("Nº VISITA"), 80,
                          Qt::AlignCenter);
    gridvisita->addColumn(QStringLiteral("enti_var_numentidade"), QStringLiteral("Nº ENTIDADE"),
                          100, Qt::AlignCenter);
    gridvisita->addColumn(QStringLiteral("visi_dte_datavisita"), QStringLiteral("DATA"), 120,
                          Qt::AlignCenter);
    gridvisita->addColumn(QStringLiteral("visi_var_diasemana"), QStringLiteral("SEMANA"), 130,
                          Qt::AlignCenter);
    gridvisita->addColumn(QStringLiteral("visi_var_local"), QStringLiteral("DESCRIÇÃO ENTIDADE"),
                          420, Qt::AlignLeft);
    gridvisita->addColumn(QStringLiteral("visi_var_nometecnico"), QStringLiteral("ANALISTA"), 300,
                          Qt::AlignLeft);
    gridvisita->addColumn(QStringLiteral("visi_var_assinatura"), QStringLiteral("SOLICITANTE "),
                          300, Qt::AlignLeft);
    // The field's name comes from VisitQueries, which also builds the list's queries, so the
    // column and the queries share one definition.
    gridvisita->addColumn(VisitQueries::SignedSheetField, QStringLiteral("FOLHA ASSINADA"), 130,
                          Qt::AlignCenter);

    Imprimir1 = popupMenu()->addAction(QStringLiteral("Imprimir "));
    Imprimir1->setObjectName(QStringLiteral("Imprimir1"));
    CancelarVisita1 = popupMenu()->addAction(QStringLiteral("Cancelar  |  Visita  "));
    CancelarVisita1->setObjectName(QStringLiteral("CancelarVisita1"));
    // Rows that arrived while the menu was open wait until it has closed.
    connect(popupMenu(), &QMenu::aboutToHide, this, [this] {
        // aboutToHide comes while the menu is still the active popup, so a direct call would find
        // inUse() false and leave the rows held. The queued call runs after the menu has gone.
        QMetaObject::invokeMethod(this, &TFConsulta_Visita::installHeldRows, Qt::QueuedConnection);
    });
    connect(Imprimir1, &QAction::triggered, this, handler(this, &TFConsulta_Visita::Imprimir01));
    connect(CancelarVisita1, &QAction::triggered, this,
            handler(this, &TFConsulta_Visita::CancelarVisita1Click));
}

TFConsulta_Visita::~TFConsulta_Visita() = default;

// The drop-down is filled first because the preset's entity is looked up in it. The preset search
// comes last, after whatever the base class does on showing, so its rows are the ones that remain.
void TFConsulta_Visita::FormShow() {
    Carrega_Entidade();
    ListScreen::FormShow();
    // The exchange empties m_preset, so a preset serves one showing and the next one opens without
    // it.
    if (const std::optional<DateSearch> preset = std::exchange(m_preset, std::nullopt)) {
        const int item = cbentidade->findText(preset->entityItem);
        // An entity that is not in the list gives -1 and falls back to item 0, which
        // Carrega_Entidade fills with VisitQueries::Todas.
        cbentidade->setCurrentIndex(item >= 0 ? item : 0);
        mdinicial->setDate(preset->from);
        mdfinal->setDate(preset->to);
        btngerarClick();
    }
}

// Only stores the search; FormShow runs it. Call this before the screen is shown, otherwise the
// preset waits for the next showing.
void TFConsulta_Visita::presetDateSearch(const QString &entityItem, const QDate &from,
                                         const QDate &to) {
    m_preset = DateSearch{entityItem, from, to};
}

// Without a query it returns false and changes nothing: the rows on screen stay and a running
// search goes on.
bool TFConsulta_Visita::loadVisits(const std::optional<VisitQuery> &query) {
    if (!query) return false;
    // A search still running must not replace the rows loaded now.
    dropLateSearch();
    loadList(query->sql, query->params);
    return true;
}

VisitQueries::Sheets TFConsulta_Visita::sheets() const {
    return cheqsemfolha->isChecked() ? VisitQueries::Sheets::WithoutSigned
                                     : VisitQueries::Sheets::Any;
}

// A search is repeated from the text now in the box, so if the box has been emptied since, the
// active visits are loaded. A date search is repeated from m_dates, the values it was made with,
// and not from the edits.
void TFConsulta_Visita::reloadList() {
    switch (m_shown) {
    case Shown::Active:
        Carrega_VisitasAtivas();
        break;
    case Shown::Cancelled:
        Carrega_VisitasCanceladas();
        break;
    case Shown::Search:
        searchAction();
        break;
    case Shown::Dates:
        loadVisits(VisitQueries::dateSearch(currentUser(), m_dates.entityItem, m_dates.from,
                                            m_dates.to, sheets()));
        break;
    }
}

// True when no popup is open and no modal window other than this one is active. With a modal form
// open over the list, top is that form and the answer is false; if this screen is itself the modal
// window, it is true.
bool TFConsulta_Visita::inUse() const {
    if (QApplication::activePopupWidget()) return false;
    const QWidget *top = QApplication::activeModalWidget();
    return !top || top == window();
}

// Covers both stages of a late search: one still running is superseded, and rows that arrived but
// wait in m_held are thrown away. Without this, they could replace the rows of fdm->tbvisita under
// an action that is working on its current record.
void TFConsulta_Visita::dropLateSearch() {
    if (m_search) m_search->supersede();
    m_held.reset();
}

// Tried when rows arrive, when the menu closes and when the window becomes active again. The first
// call that finds the list in use installs the rows; later ones find m_held empty and do nothing.
void TFConsulta_Visita::installHeldRows() {
    if (!m_held || !inUse()) return;
    // The rows are taken out of m_held before loading, so another call made during the load cannot
    // install them a second time.
    HeldRows held = std::move(*m_held);
    m_held.reset();
    runHandler([&] { fdm->tbvisita.loadPrepared(held.sql, held.params, std::move(held.rows)); });
}

void TFConsulta_Visita::changeEvent(QEvent *event) {
    ListScreen::changeEvent(event);
    // Closing a form over the list makes this window active again, which is the moment to retry
    // rows held back meanwhile. The call is queued so that it runs after this event has been
    // handled.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QMetaObject::invokeMethod(this, &TFConsulta_Visita::installHeldRows, Qt::QueuedConnection);
}

// Item 0 is always VisitQueries::Todas, which FormShow uses as its fallback. Without a query it is
// the only item. The drop-down is left with nothing selected.
void TFConsulta_Visita::Carrega_Entidade() {
    cbentidade->clear();
    cbentidade->addItem(VisitQueries::Todas);
    if (const auto query = VisitQueries::entityDropDown(currentUser())) {
        // A dataset of its own on the shared connection, so reading the names does not disturb the
        // rows of tbvisita.
        Dataset nomes(&fdm->conexao, QStringLiteral("qrgeral2"));
        nomes.load(query->sql, query->params);
        for (nomes.first(); !nomes.eof(); nomes.next())
            cbentidade->addItem(nomes.text(QStringLiteral("entidade")));
    }
    cbentidade->setCurrentIndex(-1);
}

void TFConsulta_Visita::Carrega_VisitasAtivas() {
    m_shown = Shown::Active;
    loadVisits(VisitQueries::activeList(currentUser(), sheets()));
    // This list is also reached from an emptied search box and from btncancelarClick, not just
    // from its own check box, so the tick is set here.
    tickBox(cheqativo);
}

void TFConsulta_Visita::Carrega_VisitasCanceladas() {
    m_shown = Shown::Cancelled;
    loadVisits(VisitQueries::cancelledList(currentUser(), sheets()));
}

void TFConsulta_Visita::searchAction() {
    if (edlocalizar->text().isEmpty())
        Carrega_VisitasAtivas();
    else if (cheqtextos->isChecked())
        Localizar_Textos();
    else
        Localizar_Entidade();
}

// Returns before the result is there: the previous rows stay on the grid until the search
// delivers.
void TFConsulta_Visita::Localizar_Entidade() {
    m_shown = Shown::Search;
    postSearch(VisitQueries::nameSearch(edlocalizar->text(), sheets()));
}

// When the words are too short, Carrega_VisitasAtivas sets m_shown again, to Active, so a later
// reloadList repeats the list that is really shown.
void TFConsulta_Visita::Localizar_Textos() {
    m_shown = Shown::Search;
    const std::optional<VisitQuery> query =
        VisitQueries::textSearch(currentUser(), edlocalizar->text(), sheets());
    // Only words too short to be searched: the list as with an empty box.
    if (!query)
        Carrega_VisitasAtivas();
    else
        postSearch(*query);
}

// The search object is created on first use and then kept. It gets the connection's parameters,
// not the connection the screen works with. Arriving rows go through m_held even when they can be
// installed at once, so there is a single path into tbvisita; a newer result replaces one still
// held.
void TFConsulta_Visita::postSearch(const VisitQuery &query) {
    if (!m_search) {
        m_search = new BackgroundSearch(
            fdm->conexao.params(),
            [this](const QString &sql, const QVariantList &params, Dataset::PreparedRows &&rows) {
                m_held = HeldRows{sql, params, std::move(rows)};
                installHeldRows();
            },
            [](const QString &message) { Messages::error(message); }, this);
    }
    m_search->post(query.sql, query.params, fdm->tbvisita.declaredFields());
}

// False before the first search. It does not look at m_held, so false does not mean that the rows
// are already on the grid.
bool TFConsulta_Visita::searchPending() const {
    return m_search && m_search->busy();
}

// Events are processed while waiting so that the result can be delivered. Other handlers can
// therefore run before this returns.
void TFConsulta_Visita::waitForSearch() {
    while (searchPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The filter is read completely before anything changes: if reading it raises an error, m_shown,
// m_dates and the lock stay as they were. m_dates keeps the values for reloadList.
void TFConsulta_Visita::btngerarClick() {
    const DateRangeFilter::Search search = grupodata->search();
    m_shown = Shown::Dates;
    m_dates = {search.entityItem, search.from, search.to};
    loadVisits(VisitQueries::dateSearch(currentUser(), search.entityItem, search.from, search.to,
                                        sheets()));
    setFilterLocked(true);
}

void TFConsulta_Visita::btncancelarClick() {
    // Unlocking comes first because a disabled drop-down cannot take the focus given to it below.
    setFilterLocked(false);
    mdinicial->clear();
    mdfinal->clear();
    cbentidade->setCurrentIndex(-1);
    cbentidade->setFocus();
    Carrega_VisitasAtivas();
}

// btncancelar is enabled exactly when the other four controls are not, so a new date search has to
// go through btncancelarClick. The monthly statement's button is left alone and works in both
// states.
void TFConsulta_Visita::setFilterLocked(bool locked) {
    btncancelar->setEnabled(locked);
    btngerar->setEnabled(!locked);
    cbentidade->setEnabled(!locked);
    mdinicial->setEnabled(!locked);
    mdfinal->setEnabled(!locked);
}

void TFConsulta_Visita::CancelarVisita1Click() {
    dropLateSearch();
    Dataset &visitas = fdm->tbvisita;
    // warnAndStop has to end the action here, since the lines after this block open the
    // cancellation screen without a further test.
    if (visitas.text(QStringLiteral("visi_var_status")) == QLatin1String("CANCELADA")) {
        warnAndStop(
            QStringLiteral("AVISO"),
            QStringLiteral("Visita nº : ") + visitas.displayText(QStringLiteral("visi_int_id")) +
                QStringLiteral("\r\rEntidade : ") + visitas.text(QStringLiteral("visi_var_local")) +
                QStringLiteral("\r\rOperacao Invalida.\r\rVisita já CANCELADA."));
    }
    // On an empty list the edit stops the action before the screen is shown.
    openScreen(FCancelar_Visita, this, [this](TFCancelar_Visita *) { fdm->tbvisita.edit(); });
}

void TFConsulta_Visita::Cadastrar() {
    dropLateSearch();
    openRecordForm(FCad_Visita, this, fdm->tbvisita, FormMode::Cadastro);
}

void TFConsulta_Visita::Alterar() {
    dropLateSearch();
    openRecordForm(FCad_Visita, this, fdm->tbvisita, FormMode::Alteracao);
}

// Uses the same form and mode as Alterar; setViewOnly is what turns it into a read-only view.
void TFConsulta_Visita::Visualizar() {
    dropLateSearch();
    openRecordForm<TFCad_Visita>(FCad_Visita, this, fdm->tbvisita, FormMode::Alteracao,
                                 [](TFCad_Visita *form) { form->setViewOnly(); });
}

// Previews the sheet of a visit from the popup menu, while Imprimir, on the button, previews the
// listing.
void TFConsulta_Visita::Imprimir01() {
    dropLateSearch();
    previewVisitSheet(this, fdm->tbvisita, fdm->settingsPath());
}

void TFConsulta_Visita::Imprimir() {
    dropLateSearch();
    previewVisitListing(this, fdm->tbvisita, fdm->settingsPath());
}

// The entities offered are those already in the drop-down, without VisitQueries::Todas, so no
// query is made here. The current text is passed on as it stands and can be empty or
// VisitQueries::Todas.
void TFConsulta_Visita::ExtratoMensal() {
    dropLateSearch();
    QStringList entities;
    for (int i = 0; i < cbentidade->count(); ++i)
        if (cbentidade->itemText(i) != VisitQueries::Todas) entities << cbentidade->itemText(i);
    QDate month = QDate::currentDate();
    try {
        // A valid start date is passed unchanged, day included: 10/03/2024 gives that very date,
        // not the first of March. An invalid one leaves today's date.
        if (mdinicial->date().isValid()) month = mdinicial->date();
    } catch (const ConversionError &) {
        // A start date half typed: the current month is offered.
    }
    saveMonthlyStatement(this, *fdm, entities, cbentidade->currentText(), month);
}
