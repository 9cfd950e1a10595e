// The rules that the three record lists share, checked once over all of them against a real
// database; the status switch of the popup menu over the two lists that have it (entities and
// requesters).
#include "data/tables/CurrentUser.h"
#include "screens/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DatasetModel.h"
#include "screens/common/DbControls.h"
#include "screens/common/ListScreen.h"
#include "screens/entities/UConsultaEntidade.h"
#include "screens/requesters/UConsultaSolicitante.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/LoadCounter.h"
#include "tests/support/Rows.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// One list screen: how it is made and how its own code loads its first list.
struct ListCase {
    std::function<std::unique_ptr<ListScreen>()> create;
    std::function<void(ListScreen &)> loadFirstList;
};

template <class T> ListCase listCase(void (T::*firstListLoad)()) {
    return {[] { return std::make_unique<T>(*fdm); },
            [firstListLoad](ListScreen &s) { (static_cast<T &>(s).*firstListLoad)(); }};
}

ListCase caseNamed(const QString &screen) {
    if (screen == QLatin1String("entities"))
        return listCase(&TFConsulta_Entidade::Carrega_EntidadeAtiva);
    if (screen == QLatin1String("requesters"))
        return listCase(&TFConsulta_Solicitante::Carrega_SolicitanteAtivos);
    return listCase(&TFConsulta_Visita::Carrega_VisitasAtivas);
}

// Rows of both statuses in every table that a list shows.
void addRowsOfBothStatuses(TestDatabase &db) {
    addUser(db);
    addEntity(db, {.id = 1});
    addEntity(db, {.id = 2, .status = QStringLiteral("INATIVA")});
    addRequester(db, {.id = 1});
    addRequester(db, {.id = 2, .status = QStringLiteral("INATIVO")});
    addVisit(db, {.id = 1, .date = QDate(2025, 3, 10)});
    addVisit(db, {.id = 2, .date = QDate(2025, 3, 11), .status = QStringLiteral("CANCELADA")});
}

// The name of a control as the tests know it: a date edit's inner edit goes by the date edit.
QString controlName(const QWidget *w) {
    if (!w) return QStringLiteral("(none)");
    if (qobject_cast<const DbDateEdit *>(w->parentWidget())) return w->parentWidget()->objectName();
    return w->objectName();
}

void openAsAdministrator(TestDatabase &db) {
    addRowsOfBothStatuses(db);
    DataFixture::current().logIn(QStringLiteral("111.111.111-11"));
}

struct SwitchRow {
    int id;
    int entity; // the requester's entity
    const char *name;
    const char *local; // the entity's description
    const char *status;
};

// Names and descriptions sort differently, so the order shows which one a list used; one
// entity of another word, one of the active word in small letters.
const SwitchRow SwitchEntities[] = {
    {1, 0, "00001 PREFEITURA DE ALFA", "ZETA", "ATIVA"},
    {2, 0, "00002 CAMARA DE BETA", "BETA", "ATIVA"},
    {3, 0, "00003 FUNDO DE GAMA", "MEIO", "INATIVA"},
    {4, 0, "00004 INSTITUTO DE DELTA", "ALFA", "INATIVA"},
    {5, 0, "00005 CONSORCIO DE OMEGA", "CENTRO", "SUSPENSA"},
    {6, 0, "00006 SAMAE DE ALFAMA", "AREIA", "ativa"},
};

// Keys and entity keys run in different orders, so the order shows which one a list used.
const SwitchRow SwitchRequesters[] = {
    {1, 4, "CARLA SOUZA", "", "ATIVO"},     {2, 1, "BRUNO LIMA", "", "ATIVO"},
    {3, 2, "ANA MARIA", "", "INATIVO"},     {4, 3, "DANIEL COSTA", "", "INATIVO"},
    {5, 5, "EVA MARIA", "", "ATIVO"},       {6, 6, "FABIO MARIANO", "", "ativo"},
    {7, 7, "GILSON PRADO", "", "SUSPENSO"},
};

template <size_t N>
QStringList namesOf(const SwitchRow (&rows)[N], std::initializer_list<int> ids) {
    QStringList list;
    for (int id : ids)
        list << QString::fromUtf8(rows[id - 1].name);
    return list;
}

QStringList entities(std::initializer_list<int> ids) {
    return namesOf(SwitchEntities, ids);
}

QStringList requesters(std::initializer_list<int> ids) {
    return namesOf(SwitchRequesters, ids);
}

// A list whose records switch between their two status words through the grid's popup item
// "Ativar  |  Inativar ".
struct SwitchCase {
    std::function<std::unique_ptr<ListScreen>()> create;
    std::function<QAction *(ListScreen &)> switchItem;
    std::function<void(TestDatabase &)> addRecords;
    QString table;
    QString nameField; // a column of the table and of the grid
    QString statusField;
};

SwitchCase switchCaseNamed(const QString &screen) {
    if (screen == QLatin1String("entities"))
        return {[] { return std::make_unique<TFConsulta_Entidade>(*fdm); },
                [](ListScreen &s) {
                    return static_cast<TFConsulta_Entidade &>(s).InativarSolicitante1;
                },
                [](TestDatabase &db) {
                    for (const SwitchRow &e : SwitchEntities)
                        addEntity(db, {.id = e.id,
                                       .name = QString::fromUtf8(e.name),
                                       .local = QString::fromUtf8(e.local),
                                       .status = QString::fromUtf8(e.status)});
                },
                QStringLiteral("entidade"),
                QStringLiteral("enti_var_nomeentidade"),
                QStringLiteral("enti_var_status")};
    return {
        [] { return std::make_unique<TFConsulta_Solicitante>(*fdm); },
        [](ListScreen &s) { return static_cast<TFConsulta_Solicitante &>(s).InativarSolicitante1; },
        [](TestDatabase &db) {
            for (const SwitchRow &r : SwitchRequesters)
                addRequester(db, {.id = r.id,
                                  .entity = r.entity,
                                  .name = QString::fromUtf8(r.name),
                                  .status = QString::fromUtf8(r.status)});
        },
        QStringLiteral("responsavel"),
        QStringLiteral("resp_var_responsavel"),
        QStringLiteral("resp_var_status")};
}

// The names the grid shows, top to bottom.
QStringList shownNames(const ListScreen &s, const QString &nameField) {
    QStringList names;
    const DatasetModel *m = s.grid->datasetModel();
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->textAt(r, nameField);
    return names;
}

QString storedStatus(TestDatabase &db, const SwitchCase &c, const QString &name) {
    return db
        .scalar(QStringLiteral("select %1 from %2 where %3 = ?")
                    .arg(c.statusField, c.table, c.nameField),
                {name})
        .toString();
}

void rightClickRow(DataGrid *grid, int row, const QString &field) {
    QWidget *viewport = grid->viewport();
    const QPoint at = grid->cellRect(row, field).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
}

} // namespace

class TestListScreens : public QObject {
    Q_OBJECT
private slots:
    void aListIsLoadedOncePerTick_data();
    void aListIsLoadedOncePerTick();
    void tabFollowsTheScreen_data();
    void tabFollowsTheScreen();
    void screenReadersHearNamesAndStatus_data();
    void screenReadersHearNamesAndStatus();
    void statusSwitch_data();
    void statusSwitch();
    void statusSwitchLeavesOtherWordsAlone_data();
    void statusSwitchLeavesOtherWordsAlone();
};

void TestListScreens::aListIsLoadedOncePerTick_data() {
    QTest::addColumn<QString>("screen");
    QTest::newRow("entity list") << QStringLiteral("entities");
    QTest::newRow("requester list") << QStringLiteral("requesters");
    QTest::newRow("visit list") << QStringLiteral("visits");
}

void TestListScreens::aListIsLoadedOncePerTick() {
    QFETCH(QString, screen);
    DataFixture fx;
    addRowsOfBothStatuses(fx.db);
    fx.logIn(QStringLiteral("111.111.111-11"));
    const ListCase list = caseNamed(screen);
    const std::unique_ptr<ListScreen> s = list.create();
    LoadCounter counter(*s->dataset());

    // Opening loads the first list once and ticks its box.
    s->show();
    QCOMPARE(counter.loads, 1);
    QVERIFY(s->firstBox->isChecked());
    QVERIFY(!s->secondBox->isChecked());

    // Ticking the second box loads the second list once.
    QTest::mouseClick(s->secondBox, Qt::LeftButton);
    QCOMPARE(counter.loads, 2);
    QVERIFY(s->secondBox->isChecked());
    QVERIFY(!s->firstBox->isChecked());

    // The first list's action ticks its own box without loading the list a second time.
    list.loadFirstList(*s);
    QCOMPARE(counter.loads, 3);
    QVERIFY(s->firstBox->isChecked());
    QVERIFY(!s->secondBox->isChecked());

    // Ticking a box from code loads like a click; clearing the ticked box loads nothing.
    s->secondBox->setChecked(true);
    QCOMPARE(counter.loads, 4);
    QTest::mouseClick(s->secondBox, Qt::LeftButton);
    QCOMPARE(counter.loads, 4);
    QVERIFY(!s->firstBox->isChecked());
    QVERIFY(!s->secondBox->isChecked());
}

void TestListScreens::tabFollowsTheScreen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("order"); // from the focus the screen opens with, one Tab each
    const QStringList buttons = {"BitBtn1",     "BitBtn2", "BitBtn4",
                                 "btnexportar", "BitBtn3", "btnminimizar"};
    QTest::newRow("entity list") << QStringLiteral("entities")
                                 << buttons + QStringList{"edlocalizar", "cheqativa", "cheqinativa",
                                                          "gridentidade"};
    // The requester list's search group comes first, before the button bar.
    QTest::newRow("requester list")
        << QStringLiteral("requesters")
        << QStringList{"edlocalizar"} + buttons +
               QStringList{"cheqativo", "cheqinativo", "gridsolicitante"};
    QTest::newRow("visit list") << QStringLiteral("visits")
                                << buttons +
                                       QStringList{"edlocalizar",   "cheqtextos", "cheqsemfolha",
                                                   "cbentidade",    "mdinicial",  "mdfinal",
                                                   "btngerar",      "btnextrato", "cheqativo",
                                                   "cheqcancelada", "gridvisita"};
}

// Tab walks each list from the top of the screen to the bottom, the button bar included, and
// comes round again; Shift+Tab walks it back. Disabled buttons are passed over.
void TestListScreens::tabFollowsTheScreen() {
    QFETCH(QString, screen);
    QFETCH(QStringList, order);
    DataFixture fx;
    openAsAdministrator(fx.db);
    const std::unique_ptr<ListScreen> s = caseNamed(screen).create();
    s->show();
    QApplication::setActiveWindow(s.get());
    QVERIFY(QTest::qWaitForWindowActive(s.get()));
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("edlocalizar"));
    QStringList enabled;
    for (const QString &name : order) {
        auto *w = s->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        if (w->isEnabled()) enabled << name;
    }
    // Forward from the search box, all the way round.
    const qsizetype start = enabled.indexOf(QStringLiteral("edlocalizar"));
    QStringList visited;
    for (qsizetype i = 0; i < enabled.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << controlName(QApplication::focusWidget());
    }
    QStringList expected = enabled.mid(start + 1) + enabled.mid(0, start + 1);
    QCOMPARE(visited, expected);
    // And back.
    visited.clear();
    for (qsizetype i = 0; i < enabled.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        visited << controlName(QApplication::focusWidget());
    }
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(visited, expected.mid(1) + expected.mid(0, 1));
}

void TestListScreens::screenReadersHearNamesAndStatus_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("greenWord");
    QTest::addColumn<QString>("redWord");
    QTest::newRow("entity list") << QStringLiteral("entities") << QStringLiteral("ATIVA")
                                 << QStringLiteral("INATIVA");
    QTest::newRow("requester list")
        << QStringLiteral("requesters") << QStringLiteral("ATIVO") << QStringLiteral("INATIVO");
    QTest::newRow("visit list") << QStringLiteral("visits") << QStringLiteral("ATIVA")
                                << QStringLiteral("CANCELADA");
}

// Through the accessibility interface: every control has its label's name, the buttons their
// captions without the decoration, and the marker cell reads the record's status word.
void TestListScreens::screenReadersHearNamesAndStatus() {
    QFETCH(QString, screen);
    QFETCH(QString, greenWord);
    QFETCH(QString, redWord);
    DataFixture fx;
    openAsAdministrator(fx.db);
    const std::unique_ptr<ListScreen> s = caseNamed(screen).create();
    s->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.get()));
    auto spoken = [](QObject *object) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
        return face ? face->text(QAccessible::Name) : QStringLiteral("(no interface)");
    };
    QCOMPARE(spoken(s->BitBtn1), QStringLiteral("Cadastrar"));
    QCOMPARE(s->BitBtn1->text(), QStringLiteral(" Cadastrar  |  *")); // the caption stays
    QCOMPARE(spoken(s->BitBtn3), QStringLiteral("Fechar"));
    QCOMPARE(spoken(s->btnminimizar), QStringLiteral("Minimizar"));
    QCOMPARE(spoken(s->edlocalizar), s->lblocalizar->text().simplified());
    QCOMPARE(spoken(s->firstBox), s->firstBox->text().trimmed());
    if (screen == QLatin1String("visits")) {
        for (const char *name : {"mdinicial", "mdfinal"}) {
            auto *date = s->findChild<DbDateEdit *>(QString::fromLatin1(name));
            const QString caption = date->accessibleName();
            QVERIFY(!caption.isEmpty());
            QCOMPARE(spoken(date->lineEdit()), caption);
            QCOMPARE(spoken(date->calendarButton()),
                     QStringLiteral("Calendário (%1)").arg(caption));
        }
        QCOMPARE(spoken(s->findChild<QPushButton *>(QStringLiteral("btngerar"))),
                 QStringLiteral("Gerar"));
    }

    // The marker cell of each row says the row's status; the other cells their text.
    for (const auto &[checkBox, word] :
         {std::pair{s->firstBox, greenWord}, {s->secondBox, redWord}}) {
        checkBox->setChecked(true);
        // A reader is told of the new rows by the platform's accessibility bridge, which
        // offscreen tests do not have: start from a fresh interface of the grid.
        if (QAccessibleInterface *old = QAccessible::queryAccessibleInterface(s->grid))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(s->grid);
        QVERIFY(grid && grid->tableInterface());
        QVERIFY(grid->tableInterface()->rowCount() > 0);
        QAccessibleInterface *marker = grid->tableInterface()->cellAt(0, s->grid->markerColumn());
        QVERIFY(marker);
        QCOMPARE(marker->text(QAccessible::Name), word);
        QAccessibleInterface *other = grid->tableInterface()->cellAt(0, 1);
        QCOMPARE(other->text(QAccessible::Name), s->grid->model()->index(0, 1).data().toString());
    }
}

void TestListScreens::statusSwitch_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("search"); // "" for the second list
    QTest::addColumn<QString>("name");   // the record switched
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("listAfter");

    const QString alfa = entities({1}).constFirst();
    const QString gama = entities({3}).constFirst();
    const QString delta = entities({4}).constFirst();
    auto entityQuestion = [](const QString &name, const char *verb) {
        return QStringLiteral("Entidade\r\r%1\r\rDeseja %2 Entidade ?")
            .arg(name, QString::fromLatin1(verb));
    };
    QTest::newRow("entities: inactivate from a search")
        << "entities"
        << "prefeitura" << alfa << true << entityQuestion(alfa, "Inativar") << "INATIVA"
        << entities({6, 2});
    QTest::newRow("entities: activate from the second list")
        << "entities"
        << "" << gama << true << entityQuestion(gama, "Ativar") << "ATIVA"
        << entities({6, 2, 3, 1});
    QTest::newRow("entities: no to inactivate")
        << "entities"
        << "prefeitura" << alfa << false << entityQuestion(alfa, "Inativar") << "ATIVA"
        << entities({1});
    QTest::newRow("entities: no to activate")
        << "entities"
        << "" << delta << false << entityQuestion(delta, "Ativar") << "INATIVA" << entities({4, 3});

    const QString eva = requesters({5}).constFirst();
    const QString daniel = requesters({4}).constFirst();
    const QString ana = requesters({3}).constFirst();
    auto requesterQuestion = [](const QString &name, const char *verb) {
        return QStringLiteral("Solicitante\r\r%1\r\rDeseja %2 Solicitante ?")
            .arg(name, QString::fromLatin1(verb));
    };
    QTest::newRow("requesters: inactivate from a search")
        << "requesters"
        << "eva" << eva << true << requesterQuestion(eva, "Inativar") << "INATIVO"
        << requesters({2, 1, 6});
    QTest::newRow("requesters: activate from the second list")
        << "requesters"
        << "" << daniel << true << requesterQuestion(daniel, "Ativar") << "ATIVO"
        << requesters({2, 4, 1, 5, 6});
    QTest::newRow("requesters: no to inactivate")
        << "requesters"
        << "eva" << eva << false << requesterQuestion(eva, "Inativar") << "ATIVO"
        << requesters({5});
    QTest::newRow("requesters: no to activate")
        << "requesters"
        << "" << ana << false << requesterQuestion(ana, "Ativar") << "INATIVO"
        << requesters({3, 4});
}

// "Ativar  |  Inativar " on the record under a right click: asked first, then written, and
// the first list shown again; after a "no" the list stays as it was.
void TestListScreens::statusSwitch() {
    QFETCH(QString, screen);
    QFETCH(QString, search);
    QFETCH(QString, name);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, stored);
    QFETCH(QStringList, listAfter);
    DataFixture fx;
    const SwitchCase list = switchCaseNamed(screen);
    list.addRecords(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    const std::unique_ptr<ListScreen> s = list.create();
    s->show();
    const bool fromSearch = !search.isEmpty();
    if (fromSearch)
        QTest::keyClicks(s->edlocalizar, search);
    else
        s->secondBox->click();

    // A right click makes the row current before the menu opens.
    const int row = shownNames(*s, list.nameField).indexOf(name);
    QVERIFY(row >= 0);
    rightClickRow(s->grid, row, list.nameField);
    QCOMPARE(s->dataset()->text(list.nameField), name);
    QTRY_VERIFY(s->grid->popupMenu()->isVisible());
    s->grid->popupMenu()->hide();
    answers.answer(yes);
    list.switchItem(*s)->trigger();

    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Question);
    QCOMPARE(answers.seen()[0].caption, QStringLiteral("AVISO"));
    QCOMPARE(answers.seen()[0].text, question);
    QCOMPARE(storedStatus(fx.db, list, name), stored);
    QCOMPARE(shownNames(*s, list.nameField), listAfter);
    // After a change the first list is shown, whatever was shown before.
    QCOMPARE(s->firstBox->isChecked(), yes || fromSearch);
    QCOMPARE(s->secondBox->isChecked(), !yes && !fromSearch);
    QCOMPARE(s->edlocalizar->text(), search.toUpper());
    QVERIFY(!s->dataset()->isEditing());
}

void TestListScreens::statusSwitchLeavesOtherWordsAlone_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("search"); // finds the record of another word, and only it
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::newRow("entity list") << "entities"
                                 << "omega" << entities({5}).constFirst() << "SUSPENSA";
    QTest::newRow("requester list") << "requesters"
                                    << "gilson" << requesters({7}).constFirst() << "SUSPENSO";
}

// A record of neither word, or no record at all: nothing asked, nothing written.
void TestListScreens::statusSwitchLeavesOtherWordsAlone() {
    QFETCH(QString, screen);
    QFETCH(QString, search);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    DataFixture fx;
    const SwitchCase list = switchCaseNamed(screen);
    list.addRecords(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    const std::unique_ptr<ListScreen> s = list.create();
    s->show();
    QTest::keyClicks(s->edlocalizar, search);
    QCOMPARE(shownNames(*s, list.nameField), QStringList{name});
    list.switchItem(*s)->trigger();
    QTest::keyClicks(s->edlocalizar, QStringLiteral("xyz"));
    QCOMPARE(shownNames(*s, list.nameField), QStringList());
    list.switchItem(*s)->trigger();
    QCOMPARE(answers.seen().size(), 0);
    QCOMPARE(storedStatus(fx.db, list, name), stored);
}

QTEST_MAIN(TestListScreens)
#include "tst_listscreens.moc"
