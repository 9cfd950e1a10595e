// The visit list: access rules, searches, the date filter and the cancellation refusal,
// driven offscreen against a real database.
#include "screens/Screens.h"
#include "screens/access/UPrincipal.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DbControls.h"
#include "screens/visits/UCadastroVisita.h"
#include "screens/visits/UCancelarVisita.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/visits/VisitFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace visits;

namespace {

// Returns the entries in the order the drop-down shows them, so a comparison checks the sorting as
// well as the content. Index 0 is expected to be TODAS.
QStringList dropDownItems(const TFConsulta_Visita &s) {
    QStringList items;
    for (int i = 0; i < s.cbentidade->count(); ++i)
        items << s.cbentidade->itemText(i);
    return items;
}

// The control that has the focus; a date edit for its typing part.
QWidget *focused(const QWidget &screen) {
    // focusWidget() of the screen gives the child that holds the focus inside this window even
    // when the window itself is not active, which QApplication::focusWidget() would not do.
    QWidget *w = screen.focusWidget();
    // The typing part is a child of the DbDateEdit and takes the focus in its place. Returning the
    // parent lets callers compare with s.mdinicial or read its objectName.
    if (w && qobject_cast<DbDateEdit *>(w->parentWidget())) return w->parentWidget();
    return w;
}

// findText gives -1 for a text that is not in the list, and setCurrentIndex(-1) then leaves
// nothing chosen. A misspelled item therefore shows up later as the warning that asks for an
// entity.
void chooseEntity(TFConsulta_Visita &s, const QString &item) {
    s.cbentidade->setCurrentIndex(s.cbentidade->findText(item));
}

// Loads a list as a user does: "active" is the list the screen opens with, "cancelled" the
// second box, "name" the search for "alfa", "date TODAS" and "date entity" the date search from
// 1 to 31 March for every entity or for the last one of the drop-down.
void perform(TFConsulta_Visita &s, const QString &operation) {
    // An operation that matches no branch does nothing, which is how "active" keeps the list
    // loaded on opening. A misspelled word in a data row would therefore check the opening list
    // without any failure here.
    if (operation == QLatin1String("cancelled")) {
        s.cheqcancelada->click();
        // The two status boxes exclude each other: ticking the cancelled one has to untick the
        // active one.
        QVERIFY(!s.cheqativo->isChecked());
    } else if (operation == QLatin1String("name")) {
        QTest::keyClicks(s.edlocalizar, QStringLiteral("alfa"));
        // The rows of a typed search arrive after the keys have been handled, so the list must not
        // be read before this wait returns.
        s.waitForSearch();
    } else if (operation.startsWith(QLatin1String("date"))) {
        // The last entry is ALFA for both users who search by entity. An administrator has TODAS,
        // BETA, ALFA and gets index 2; an analyst has TODAS, ALFA and gets index 1.
        s.cbentidade->setCurrentIndex(
            operation.endsWith(QLatin1String("TODAS")) ? 0 : s.cbentidade->count() - 1);
        typeDate(s.mdinicial, QStringLiteral("01032025"));
        typeDate(s.mdfinal, QStringLiteral("31032025"));
        s.btngerar->click();
        // The button is enabled once the date search has gone through. Without this check a search
        // stopped by a warning would leave the opening list in place, and its rows would be
        // compared as if they were the result.
        QVERIFY(s.btncancelar->isEnabled());
    }
}

// A CPF that would change any statement it were written into, between single or double
// quotes: the condition would hold for every row.
const QString QuotingCpf = QStringLiteral("'or 1#\"or 1#");

} // namespace

// Each test builds its own DataFixture, logs a user in and only then creates the screen, because
// the rows and the drop-down depend on who is logged in. The fixture is declared before the
// screen, so it is destroyed after it. Slots ending in _data supply the rows for the test of the
// same name.
class TestVisitasLista : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test and before every data row, so no row starts with the
    // user that the previous one logged in.
    void init() { currentUser().clear(); }
    void menuItemOpensTheList();
    void accessTable_data();
    void accessTable();
    void theUsersCpfOnlyPicksHisRows_data();
    void theUsersCpfOnlyPicksHisRows();
    void openingAndFixedTexts();
    void theActiveListHoldsTheNewest900();
    void searchByNameAndBackToTheActiveList();
    void fastTypingEndsWithTheRowsOfTheLastText();
    void searchInTheVisitsTexts_data();
    void searchInTheVisitsTexts();
    void dateSearchWarningsInOrder_data();
    void dateSearchWarningsInOrder();
    void dateFilterLocksAndUnlocks();
    void rangeCheckOnLeavingTheFinalDate_data();
    void rangeCheckOnLeavingTheFinalDate();
    void cancellingACancelledVisitIsRefused();
    void actionsOnAnEmptyListDoNothing();
    void aLateSearchNeverChangesTheVisitBeingCancelled();
    void rowsArrivingUnderThePopupMenuWaitUntilItCloses();
};

void TestVisitasLista::menuItemOpensTheList() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ANALISTA"));
    TF_Principal main(*fdm);
    QString seen;
    // The callback has to be registered before the menu item is triggered, since it runs while
    // trigger() is still busy. It only records what it sees: a failing QCOMPARE inside the lambda
    // would leave the lambda and not the test.
    whenShown<TFConsulta_Visita>([&](TFConsulta_Visita *list) {
        seen = QStringLiteral("%1|%2|%3")
                   .arg(list == FConsulta_Visita.data())
                   .arg(list->cheqativo->isChecked())
                   .arg(heldVisits().size());
        list->BitBtn3->click();
    });
    main.ContratosLoteamento1->trigger();
    // The three parts say that the global pointer is the list on show, that the active box is
    // ticked, and that two visits are held, the analyst's active ones, 6 and 1.
    QCOMPARE(seen, QStringLiteral("1|1|2"));
}

// Expected ids are in list order, so each row checks the sorting too. The analyst's own CPF
// narrows the active list, the cancelled list and the date search with TODAS. The search by name
// and the date search for one entity give him the same rows as the administrator.
void TestVisitasLista::accessTable_data() {
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<int>>("visits");
    QTest::addColumn<QStringList>("dropDown");

    const QString adm = QStringLiteral("ADMINISTRADOR");
    const QString ana = QStringLiteral("ANALISTA");
    const QString other = QStringLiteral("GERENTE");
    const QString todas = QStringLiteral("TODAS");
    const QString alfa = QStringLiteral("00001 PREFEITURA DE ALFA");
    const QString beta = QStringLiteral("00002 CAMARA DE BETA");
    const QStringList admList{todas, beta, alfa}; // by description
    // The drop-down follows the analyst of the entity, while the lists follow the analyst of the
    // visit. That is why ANALISTA is offered ALFA alone and still has visit 6, a visit to BETA, in
    // his active list.
    const QStringList anaList{todas, alfa};

    // Operations: the active and cancelled lists, the search by name, the date search
    // (1 to 31 March) with TODAS and with the entity ALFA.
    QTest::newRow("admin active") << adm << "active" << QList<int>{5, 6, 2, 1} << admList;
    QTest::newRow("analyst active") << ana << "active" << QList<int>{6, 1} << anaList;
    QTest::newRow("admin cancelled") << adm << "cancelled" << QList<int>{3, 4} << admList;
    QTest::newRow("analyst cancelled") << ana << "cancelled" << QList<int>{4} << anaList;
    QTest::newRow("admin name") << adm << "name" << QList<int>{5, 3, 1} << admList;
    QTest::newRow("analyst name") << ana << "name" << QList<int>{5, 3, 1} << anaList;
    // With TODAS the date search keeps to active visits: visit 3 is cancelled and lies in the same
    // month, but it is missing here and appears in the search for its entity two rows below.
    QTest::newRow("admin date TODAS") << adm << "date TODAS" << QList<int>{6, 2, 1} << admList;
    QTest::newRow("analyst date TODAS") << ana << "date TODAS" << QList<int>{6, 1} << anaList;
    QTest::newRow("admin date entity") << adm << "date entity" << QList<int>{3, 1} << admList;
    QTest::newRow("analyst date entity") << ana << "date entity" << QList<int>{3, 1} << anaList;
    // An unknown access word runs none of the access queries: the list keeps its rows.
    QTest::newRow("other active") << other << "active" << QList<int>{} << QStringList{todas};
    // The search by name has no access condition, so even a user with an unknown access word gets
    // every ALFA visit.
    QTest::newRow("other name") << other << "name" << QList<int>{5, 3, 1} << QStringList{todas};
    QTest::newRow("other date") << other << "date TODAS" << QList<int>{} << QStringList{todas};
}

void TestVisitasLista::accessTable() {
    QFETCH(QString, access);
    QFETCH(QString, operation);
    QFETCH(QList<int>, visits);
    QFETCH(QStringList, dropDown);
    DataFixture fx;
    addOffice(fx.db);
    logIn(access);
    ScriptedResponder answers;
    TFConsulta_Visita s(*fdm);
    s.show();
    QCOMPARE(dropDownItems(s), dropDown);
    // Nothing is chosen on opening, not even TODAS, so the date search makes the user pick an
    // entry first.
    QCOMPARE(s.cbentidade->currentIndex(), -1);

    perform(s, operation);
    // A failed QVERIFY inside perform() returns from perform() alone. Without this line the test
    // would go on and report a second, misleading failure about the rows.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(heldVisits(), visits);
    // The responder records the messages the screen raises, so zero means that none of these
    // operations warned or asked anything.
    QCOMPARE(answers.seen().size(), 0);
}

// Visits 7 and 8 are a day apart in March, one active and one cancelled. The date search with
// TODAS therefore leaves 8 out because of its status and not because of its date.
void TestVisitasLista::theUsersCpfOnlyPicksHisRows_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<int>>("visits");
    QTest::newRow("active") << "active" << QList<int>{7};
    QTest::newRow("cancelled") << "cancelled" << QList<int>{8};
    QTest::newRow("date TODAS") << "date TODAS" << QList<int>{7};
}

// The lists of an analyst pick his rows by his CPF, whatever it holds: a CPF with quotes is
// compared as it is, never read as part of the statement.
void TestVisitasLista::theUsersCpfOnlyPicksHisRows() {
    QFETCH(QString, operation);
    QFETCH(QList<int>, visits);
    DataFixture fx;
    addOffice(fx.db);
    const QString delta = QStringLiteral("00004 AUTARQUIA DE DELTA");
    // The entity needs the same CPF as the visits: its analyst decides whether it appears in the
    // drop-down, the visit's analyst whether the row appears in the lists.
    addEntity(fx.db, {.id = 4, .name = delta, .analystCpf = QuotingCpf});
    addVisit(fx.db, {.id = 7,
                     .entity = 4,
                     .date = QDate(2025, 3, 20),
                     .analystCpf = QuotingCpf,
                     .analystName = QStringLiteral("DORA")});
    addVisit(fx.db, {.id = 8,
                     .entity = 4,
                     .date = QDate(2025, 3, 21),
                     .status = QStringLiteral("CANCELADA"),
                     .analystCpf = QuotingCpf,
                     .analystName = QStringLiteral("DORA")});
    // No account can carry such a CPF: a row of an older database, in the legacy shared mode.
    addUser(
        fx.db,
        {.cpf = QuotingCpf, .name = QStringLiteral("DORA"), .access = QStringLiteral("ANALISTA")});
    fx.logInShared(QuotingCpf);
    ScriptedResponder answers;
    TFConsulta_Visita s(*fdm);
    s.show();
    QCOMPARE(dropDownItems(s), (QStringList{QStringLiteral("TODAS"), delta}));
    perform(s, operation);
    if (QTest::currentTestFailed()) return;
    // Pasted between single quotes, the CPF would close the string at once, add "or 1" and turn
    // the rest of the line into a comment. The condition would then hold for the visits of
    // addOffice as well, and their ids would appear beside 7 or 8.
    QCOMPARE(heldVisits(), visits);
    QCOMPARE(answers.seen().size(), 0);
}

void TestVisitasLista::openingAndFixedTexts() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Visita s(*fdm);
    QCOMPARE(s.objectName(), QStringLiteral("FConsulta_Visita"));
    // The words of a label as the user reads them; the blanks that pad it are layout.
    QCOMPARE(s.lblocalizar->text().simplified(), QStringLiteral("LOCALIZAR POR ENTIDADE"));
    QCOMPARE(s.cheqativo->text().simplified(), QStringLiteral("ATIVAS"));
    QCOMPARE(s.cheqcancelada->text().simplified(), QStringLiteral("CANCELADAS"));
    QCOMPARE(s.pagelista->tabText(0).simplified(), QStringLiteral("VISITAS TÉCNICAS"));
    QCOMPARE(s.btngerar->text(), QStringLiteral("> Gerar"));
    QCOMPARE(s.btncancelar->text(), QStringLiteral("> Cancelar"));
    QVERIFY(!s.btncancelar->isEnabled());
    QCOMPARE(s.Imprimir1->text(), QStringLiteral("Imprimir "));
    QCOMPARE(s.CancelarVisita1->text(), QStringLiteral("Cancelar  |  Visita  "));
    // The box is still unticked here because the opening list is loaded when the screen is shown,
    // not when it is constructed. The checks above need no rows and can run before show().
    QVERIFY(!s.cheqativo->isChecked());
    s.show();
    QVERIFY(s.cheqativo->isChecked());
    QVERIFY(!s.cheqcancelada->isChecked());
    QCOMPARE(s.focusWidget(), s.edlocalizar);
    // Every active visit, newest first; every entity in the drop-down, by description.
    QCOMPARE(heldVisits(), (QList<int>{5, 6, 2, 1}));
    QCOMPARE(dropDownItems(s),
             (QStringList{QStringLiteral("TODAS"), QStringLiteral("00002 CAMARA DE BETA"),
                          QStringLiteral("00001 PREFEITURA DE ALFA")}));
    // After opening, the current record is the first row of the list, and its id is displayed
    // padded with zeros to five digits.
    QCOMPARE(fdm->tbvisita.displayText(QStringLiteral("visi_int_id")), QStringLiteral("00005"));
}

void TestVisitasLista::theActiveListHoldsTheNewest900() {
    DataFixture fx;
    addUser(fx.db);
    addEntity(fx.db, {.id = 1});
    // 901 active visits, one a day, and a cancelled one newer than all of them.
    const QDate first(2022, 1, 1);
    // Ids rise with the dates, from 2 January 2022 for visit 1 to 20 June 2024 for visit 901, so
    // the id alone tells which visits are the newest.
    for (int id = 1; id <= 901; ++id)
        addVisit(fx.db, {.id = id, .date = first.addDays(id)});
    addVisit(fx.db, {.id = 902, .date = first.addDays(902), .status = QStringLiteral("CANCELADA")});
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Visita s(*fdm);
    s.show();
    const QList<int> held = heldVisits();
    // The limit has to count active visits only. If it were applied before the status filter, the
    // cancelled visit 902 would use up one place and the list would hold 899 rows, ending at visit
    // 3.
    QCOMPARE(held.size(), 900);
    QCOMPARE(held.constFirst(), 901);
    QCOMPARE(held.constLast(), 2); // the oldest is left out
}

void TestVisitasLista::searchByNameAndBackToTheActiveList() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ANALISTA"));
    TFConsulta_Visita s(*fdm);
    s.show();
    // Starting from the cancelled list makes the return visible: at the end the ticks must have
    // moved from one box to the other.
    s.cheqcancelada->click();
    QCOMPARE(heldVisits(), (QList<int>{4}));
    QTest::keyClicks(s.edlocalizar, QStringLiteral("be"));
    s.waitForSearch();
    // The typed text is put in capitals, wrapped in percent signs and bound as a parameter. It is
    // the only one, so no analyst CPF takes part in this search.
    QCOMPARE(fdm->tbvisita.params(), QVariantList{QStringLiteral("%BE%")});
    // Every analyst's visits of the entity, active and cancelled; the boxes stay.
    QCOMPARE(heldVisits(), (QList<int>{6, 2, 4}));
    QVERIFY(s.cheqcancelada->isChecked());
    // Erasing the last letter brings the active list back with " ATIVAS" ticked.
    QTest::keyClick(s.edlocalizar, Qt::Key_Backspace);
    QTest::keyClick(s.edlocalizar, Qt::Key_Backspace);
    // No waitForSearch() here: the second backspace empties the field, and an empty field loads
    // the active list before the key event returns.
    QCOMPARE(heldVisits(), (QList<int>{6, 1}));
    QVERIFY(s.cheqativo->isChecked());
    QVERIFY(!s.cheqcancelada->isChecked());
}

// The search "NOS TEXTOS": every word typed, whole or as the start of a word, in the entity's
// description, the services or the contract's object; the best match first (visit 5 holds the
// words most often), then the newest; an analyst (222.222.222-22) only finds his own visits.
void TestVisitasLista::searchInTheVisitsTexts_data() {
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("found"); // in the grid's order
    // Visit 5 leads by its repeated words although it is the oldest. The others hold each word
    // once and go by date: 12, 11 and 10 March. Visit 2 matches across columns, with "Treinamento"
    // in the contract and "folha" in the services.
    QTest::newRow("two words, across columns, the best first")
        << "ADMINISTRADOR"
        << "treinamento folha" << QList<int>{5, 2, 3, 1};
    QTest::newRow("an analyst: his own visits") << "ANALISTA"
                                                << "treinamento folha" << QList<int>{3};
    // "modu" is the start of "módulo", which visits 1 and 2 carry in their services; visit 2 comes
    // first as the newer one.
    QTest::newRow("the start of a word, accents and case ignored") << "ADMINISTRADOR"
                                                                   << "modu" << QList<int>{2, 1};
    QTest::newRow("the entity's description") << "ADMINISTRADOR"
                                              << "camara" << QList<int>{4};
    // "Backup" stands in visit 4 alone and "folha" only in the others, so requiring both words
    // leaves nothing.
    QTest::newRow("no visit holds every word") << "ADMINISTRADOR"
                                               << "backup folha" << QList<int>{};
    // Words of two letters and of one start no text search. The rows are the active list by date,
    // which is why visit 5 comes last here and first in the ranked search.
    QTest::newRow("words too short: the active list") << "ADMINISTRADOR"
                                                      << "de a" << QList<int>{2, 3, 1, 4, 5};
}

void TestVisitasLista::searchInTheVisitsTexts() {
    QFETCH(QString, access);
    QFETCH(QString, typed);
    QFETCH(QList<int>, found);
    DataFixture fx;
    addUser(fx.db, {.cpf = Admin, .name = QStringLiteral("CARLOS")});
    addUser(
        fx.db,
        {.cpf = Analyst, .name = QStringLiteral("OUTRA"), .access = QStringLiteral("ANALISTA")});
    addEntity(fx.db, {.id = 1});
    addEntity(fx.db, {.id = 2});
    const QString other = Analyst; // the analyst logIn names
    addVisit(fx.db, {.id = 1,
                     .date = QDate(2025, 3, 10),
                     .services = QStringLiteral("Treinamento do módulo de folha de pagamento.")});
    addVisit(fx.db, {.id = 2,
                     .date = QDate(2025, 3, 12),
                     .services = QStringLiteral("Instalação do módulo da folha."),
                     .contract = QStringLiteral("Treinamento anual dos usuários.")});
    addVisit(fx.db, {.id = 3,
                     .date = QDate(2025, 3, 11),
                     .analystCpf = other,
                     .analystName = QStringLiteral("OUTRA"),
                     .services = QStringLiteral("Treinamento da folha.")});
    addVisit(fx.db, {.id = 4,
                     .entity = 2,
                     .date = QDate(2025, 3, 9),
                     .local = QStringLiteral("CAMARA MUNICIPAL"),
                     .services = QStringLiteral("Backup do servidor.")});
    addVisit(fx.db, {.id = 5,
                     .date = QDate(2025, 3, 1),
                     .services = QStringLiteral("Treinamento, treinamento e mais treinamento: "
                                                "folha, folha e folha de pagamento.")});
    logIn(access);
    TFConsulta_Visita s(*fdm);
    s.show();
    // The box is ticked before typing because it switches what the search field looks through; the
    // label checked next shows that the switch took place.
    s.cheqtextos->click();
    QCOMPARE(s.lblocalizar->text(), QStringLiteral("LOCALIZAR NOS TEXTOS DAS VISITAS   "));
    QTest::keyClicks(s.edlocalizar, typed);
    s.waitForSearch();
    QCOMPARE(heldVisits(), found);
}

void TestVisitasLista::fastTypingEndsWithTheRowsOfTheLastText() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Visita s(*fdm);
    s.show();
    // Every key is typed without waiting: the searches of the earlier texts are dropped or
    // superseded, and the list ends with the rows of the last one.
    QTest::keyClicks(s.edlocalizar, QStringLiteral("be"));
    // The field passes through "b", "be", "b", empty, "a", "al" and "alf". The empty text in the
    // middle also loads the active list, so the last search has to replace that list as well as
    // the earlier results.
    QTest::keyClick(s.edlocalizar, Qt::Key_Backspace);
    QTest::keyClick(s.edlocalizar, Qt::Key_Backspace);
    QTest::keyClicks(s.edlocalizar, QStringLiteral("alf"));
    s.waitForSearch();
    QCOMPARE(fdm->tbvisita.params(), QVariantList{QStringLiteral("%ALF%")});
    QCOMPARE(heldVisits(), (QList<int>{5, 3, 1}));
    // An empty text after a search loads the active list at once; the search still running
    // never replaces it.
    QTest::keyClicks(s.edlocalizar, QStringLiteral("be"));
    s.edlocalizar->clear();
    s.waitForSearch();
    // One more round of the event loop gives a late result of "be" the chance to arrive. Without
    // it the check below could pass before the stale rows had been delivered.
    QCoreApplication::processEvents();
    // Every active visit, newest first, and not the rows of "be" (6, 2 and 4).
    QCOMPARE(heldVisits(), (QList<int>{5, 6, 2, 1}));
    QVERIFY(s.cheqativo->isChecked());
}

void TestVisitasLista::dateSearchWarningsInOrder_data() {
    QTest::addColumn<bool>("entity");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("final");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    const int warning = int(MessageKind::Warning);
    // The checks run in a fixed order: entity, start date, final date. All three are missing in
    // this row, and only the warning about the first one may appear.
    QTest::newRow("nothing chosen") << false << ""
                                    << "" << warning << "Escolher TODAS ou uma Entidade."
                                    << "cbentidade";
    QTest::newRow("dates without entity")
        << false << "01032025"
        << "31032025" << warning << "Escolher TODAS ou uma Entidade."
        << "cbentidade";
    QTest::newRow("no start") << true << ""
                              << "31032025" << warning << "Escolha Data Inicial."
                              << "mdinicial";
    QTest::newRow("no final") << true << "01032025"
                              << "" << warning << "Escolha Data Final."
                              << "mdfinal";
    // An incomplete date raises an error instead of a warning. The test then looks for the message
    // as a part of the text and does not check the focus, so that column stays empty.
    QTest::newRow("partly typed start") << true << "0103"
                                        << "31032025" << int(MessageKind::Error) << "DATA INICIO"
                                        << "";
}

void TestVisitasLista::dateSearchWarningsInOrder() {
    QFETCH(bool, entity);
    QFETCH(QString, start);
    QFETCH(QString, final);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    TFConsulta_Visita s(*fdm);
    s.show();
    if (entity) s.cbentidade->setCurrentIndex(0);
    if (!start.isEmpty()) typeDate(s.mdinicial, start);
    if (!final.isEmpty()) typeDate(s.mdfinal, final);
    // Drops whatever was recorded while the dates were typed, so the count below covers the click
    // alone.
    answers.clear();
    s.btngerar->click();
    // Exactly one message: the first failed check ends the search, and the later ones must not add
    // their own.
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(int(answers.seen()[0].kind), kind);
    if (kind == int(MessageKind::Warning)) {
        QCOMPARE(answers.seen()[0].caption, QStringLiteral("AVISO"));
        QCOMPARE(answers.seen()[0].text, message);
        QCOMPARE(focused(s)->objectName(), focus);
    } else {
        QVERIFY2(answers.seen()[0].text.contains(message), qPrintable(answers.seen()[0].text));
    }
    // The search stopped: the active list and the open filter are as they were.
    QCOMPARE(heldVisits(), (QList<int>{5, 6, 2, 1}));
    QVERIFY(s.btngerar->isEnabled());
    QVERIFY(!s.btncancelar->isEnabled());
}

void TestVisitasLista::dateFilterLocksAndUnlocks() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    TFConsulta_Visita s(*fdm);
    s.show();
    chooseEntity(s, QStringLiteral("00002 CAMARA DE BETA"));
    typeDate(s.mdinicial, QStringLiteral("01022025"));
    typeDate(s.mdfinal, QStringLiteral("31032025"));
    s.btngerar->click();
    // Cancelled visits too, while " ATIVAS" stays ticked.
    QCOMPARE(heldVisits(), (QList<int>{6, 2, 4}));
    QVERIFY(s.cheqativo->isChecked());
    // Both dates are bound in ISO form, start before final, followed by the entity's id as the
    // number 2, taken from the entry "00002 CAMARA DE BETA".
    QCOMPARE(fdm->tbvisita.params(),
             (QVariantList{QStringLiteral("2025-02-01"), QStringLiteral("2025-03-31"), 2}));
    for (QWidget *w : {static_cast<QWidget *>(s.btngerar), static_cast<QWidget *>(s.cbentidade),
                       static_cast<QWidget *>(s.mdinicial), static_cast<QWidget *>(s.mdfinal)})
        QVERIFY(!w->isEnabled());
    QVERIFY(s.btncancelar->isEnabled());
    // While locked the status boxes still replace the list.
    s.cheqcancelada->click();
    // The status box ignores the locked filter: visit 3 belongs to ALFA although BETA is still the
    // chosen entity.
    QCOMPARE(heldVisits(), (QList<int>{3, 4}));
    QVERIFY(!s.btngerar->isEnabled());

    // This button drops the date filter and has nothing to do with cancelling a visit: it unlocks
    // the fields, empties them and brings the active list back.
    s.btncancelar->click();
    QVERIFY(!s.btncancelar->isEnabled());
    QVERIFY(s.btngerar->isEnabled() && s.cbentidade->isEnabled() && s.mdinicial->isEnabled() &&
            s.mdfinal->isEnabled());
    QCOMPARE(s.cbentidade->currentIndex(), -1);
    QCOMPARE(s.focusWidget(), s.cbentidade);
    QCOMPARE(heldVisits(), (QList<int>{5, 6, 2, 1}));
    QVERIFY(s.cheqativo->isChecked() && !s.cheqcancelada->isChecked());
    // Both dates emptied: the next search asks for the start date again.
    s.cbentidade->setCurrentIndex(0);
    // An entity is chosen again first, since without one the search would stop at the entity
    // warning and never reach the dates. The single message counted below also shows that the
    // earlier steps raised none.
    s.btngerar->click();
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].text, QStringLiteral("Escolha Data Inicial."));
}

void TestVisitasLista::rangeCheckOnLeavingTheFinalDate_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("refused");
    QTest::newRow("final before start") << "10032025"
                                        << "09032025" << true;
    // An empty final date counts as earlier than any start date, so leaving the field blank is
    // refused just like 9 March after 10 March.
    QTest::newRow("final empty after a start") << "10032025"
                                               << "" << true;
    QTest::newRow("equal dates") << "10032025"
                                 << "10032025" << false;
    QTest::newRow("both empty") << ""
                                << "" << false;
    // Without a start date there is nothing to compare with, so leaving the field passes. The
    // missing start is reported later, when the search button is clicked.
    QTest::newRow("start empty") << ""
                                 << "10032025" << false;
}

void TestVisitasLista::rangeCheckOnLeavingTheFinalDate() {
    QFETCH(QString, start);
    QFETCH(QString, final);
    QFETCH(bool, refused);
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    TFConsulta_Visita s(*fdm);
    s.show();
    s.activateWindow();
    // The check runs when the final date loses the focus, and Qt delivers focus changes only
    // within an active window, so the test has to wait for the activation.
    QVERIFY(QTest::qWaitForWindowActive(&s));
    if (!start.isEmpty()) typeDate(s.mdinicial, start);
    // The field gets the focus even when no final date is typed; otherwise the rows with an empty
    // one would have no field to leave.
    s.mdfinal->setFocus();
    if (!final.isEmpty()) typeDate(s.mdfinal, final);
    QTest::keyClick(s.mdfinal->lineEdit(), Qt::Key_Tab);
    if (refused) {
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen()[0].caption, QStringLiteral("DATA INCORRETA"));
        QCOMPARE(answers.seen()[0].text, QStringLiteral("Data Final Menor que Data Inicial."));
        // A refusal empties both dates and sends the user back to the start date, so the whole
        // range is typed again. An accepted range lets Tab move on to the search button.
        QCOMPARE(focused(s), s.mdinicial);
        QVERIFY(s.mdinicial->isBlank());
        QVERIFY(s.mdfinal->isBlank());
    } else {
        QCOMPARE(answers.seen().size(), 0);
        QCOMPARE(focused(s), s.btngerar);
    }
}

void TestVisitasLista::cancellingACancelledVisitIsRefused() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    ModalGuard guard(3000);
    TFConsulta_Visita s(*fdm);
    s.show();
    s.cheqcancelada->click();
    // The action works on the current record of the shared table, so the test moves there instead
    // of selecting a row in the grid.
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 3));
    s.CancelarVisita1->trigger();
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
    QCOMPARE(answers.seen()[0].caption, QStringLiteral("AVISO"));
    QCOMPARE(answers.seen()[0].text,
             QStringLiteral("Visita nº : 00003\r\rEntidade : PREFEITURA ALFA\r\rOperacao "
                            "Invalida.\r\rVisita já CANCELADA."));
    // The refusal comes before the record is put into edit mode, so no half-open change stays
    // behind in the shared table.
    QVERIFY(!fdm->tbvisita.isEditing());
}

void TestVisitasLista::actionsOnAnEmptyListDoNothing() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    ModalGuard guard(3000);
    TFConsulta_Visita s(*fdm);
    s.show();
    QTest::keyClicks(s.edlocalizar, QStringLiteral("xyz"));
    s.waitForSearch();
    QVERIFY(fdm->tbvisita.isEmpty());
    // The menu action, the button and a double click where the first row would be are tried in
    // turn. With no current record none of them may open a form, show a message or start an edit.
    s.CancelarVisita1->trigger();
    s.BitBtn2->click();
    QTest::mouseDClick(s.gridvisita->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    QVERIFY(FCancelar_Visita.isNull());
    QVERIFY(FCad_Visita.isNull());
    QCOMPARE(answers.seen().size(), 0);
    QVERIFY(!fdm->tbvisita.isEditing());
}

void TestVisitasLista::aLateSearchNeverChangesTheVisitBeingCancelled() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    // Questions asked on the way to saving the cancellation are answered with yes, so the test
    // does not stop at them.
    answers.setDefaultAnswer(true);
    TFConsulta_Visita s(*fdm);
    s.show();
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 2)); // CAMARA BETA

    // The search by name waits on a table another session holds.
    auto locker = std::make_unique<Connection>();
    locker->setParams(fx.db.params());
    // A write lock held by another session makes every read of visita wait in the server, which
    // keeps the search for "alfa" unfinished until the cancellation form is open.
    locker->execute(QStringLiteral("lock tables visita write"));
    QTest::keyClicks(s.edlocalizar, QStringLiteral("alfa"));

    QString shown, typed;
    // Registered before the trigger at the end, because everything inside has to happen while the
    // cancellation form is open.
    whenShown<TFCancelar_Visita>([&](TFCancelar_Visita *f) {
        QTest::keyClicks(f->edmotivo, QStringLiteral("CHUVA"));
        // Its rows come now, while the cancellation is open.
        locker.reset();
        // Closing the locker's connection releases its lock. The loop then waits, for about 4
        // seconds at most (200 rounds of 20 ms), until no other session is running a statement,
        // which means the search has its rows from the server.
        for (int i = 0; i < 200; ++i) {
            const qlonglong running =
                fx.db
                    .scalar(QStringLiteral("select count(*) from information_schema.processlist "
                                           "where id <> connection_id() and command in "
                                           "('Query', 'Execute')"))
                    .toLongLong();
            if (running == 0) break;
            QTest::qWait(20);
        }
        // The finished query still has to reach the screen through the event loop. This pause
        // gives its rows time to arrive before the form is read and saved.
        QTest::qWait(300);
        shown = f->lbnumerovisita->text();
        typed = f->edmotivo->text();
        f->btncadastrar->click();
    });
    s.CancelarVisita1->trigger();

    // The search for "alfa" would bring visits 5, 3 and 1 and put the table on another record. The
    // form must still show visit 2 and keep the reason already typed.
    QCOMPARE(shown, QStringLiteral("00002"));
    QCOMPARE(typed, QStringLiteral("CHUVA"));
    // Besides 1, 2 and 5, the query returns any visit that has a reason, so one written to the
    // wrong record would add or change a row. A null reason becomes an empty text, hence the blank
    // at the end of "1 ATIVA ".
    const ResultSet rows = fx.db.query(QStringLiteral(
        "select visi_int_id, visi_var_status, coalesce(visi_var_motivocancelamento, '') from "
        "visita where visi_var_motivocancelamento is not null or visi_int_id in (1, 2, 5) "
        "order by visi_int_id"));
    QStringList states;
    for (const auto &r : rows.rows)
        states
            << QStringLiteral("%1 %2 %3").arg(r[0].toInt()).arg(r[1].toString(), r[2].toString());
    QCOMPARE(states, (QStringList{QStringLiteral("1 ATIVA "), QStringLiteral("2 CANCELADA CHUVA"),
                                  QStringLiteral("5 ATIVA ")}));
}

void TestVisitasLista::rowsArrivingUnderThePopupMenuWaitUntilItCloses() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Visita s(*fdm);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    const QList<int> before = heldVisits();
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 2));

    // The menu key opens the menu on the current row.
    QWidget *viewport = s.gridvisita->viewport();
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QCoreApplication::sendEvent(viewport, &menuEvent);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClicks(s.edlocalizar, QStringLiteral("alfa"));
    // Waits until the search is over. Comparing earlier would prove nothing, since the old rows
    // would still be there simply because the new ones had not come.
    QTRY_VERIFY(!s.searchPending());
    // The row the menu was opened on is still the current one.
    QCOMPARE(heldVisits(), before);
    QCOMPARE(fdm->tbvisita.value(QStringLiteral("visi_int_id")).toInt(), 2);

    QApplication::activePopupWidget()->close();
    // The held rows may be applied by an event after the menu has closed, so the comparison is
    // repeated until it succeeds or times out.
    QTRY_COMPARE(heldVisits(), (QList<int>{5, 3, 1}));
}

// Supplies main() with a QApplication, which the widgets need. The test class has Q_OBJECT inside
// a .cpp file, so the generated moc code must be included after it.
QTEST_MAIN(TestVisitasLista)
#include "tst_visitas_lista.moc"
