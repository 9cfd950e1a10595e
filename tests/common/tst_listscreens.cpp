// The rules that the three record lists share, checked once over all of them against a real
// database.
#include "data/CurrentUser.h"
#include "data/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DbControls.h"
#include "screens/common/ListScreen.h"
#include "screens/entities/UConsultaEntidade.h"
#include "screens/requesters/UConsultaSolicitante.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/LoadCounter.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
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
    return {[] { return std::make_unique<T>(); },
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
    currentUser().assign(QStringLiteral("CARLOS"), QStringLiteral("111.111.111-11"),
                         QStringLiteral("ADMINISTRADOR"), QStringLiteral("SIM"));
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
    currentUser().assign(QStringLiteral("CARLOS"), QStringLiteral("111.111.111-11"),
                         QStringLiteral("ADMINISTRADOR"), QStringLiteral("SIM"));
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
    const QStringList buttons = {"BitBtn1", "BitBtn2", "BitBtn4", "btnexportar", "BitBtn3",
                                 "btnminimizar"};
    QTest::newRow("entity list") << QStringLiteral("entities")
                                 << buttons + QStringList{"edlocalizar", "cheqativa",
                                                          "cheqinativa", "gridentidade"};
    // The requester list's search group comes first, before the button bar.
    QTest::newRow("requester list")
        << QStringLiteral("requesters")
        << QStringList{"edlocalizar"} + buttons +
               QStringList{"cheqativo", "cheqinativo", "gridsolicitante"};
    QTest::newRow("visit list") << QStringLiteral("visits")
                                << buttons + QStringList{"edlocalizar", "cbentidade",
                                                         "mdinicial", "mdfinal", "btngerar",
                                                         "cheqativo", "cheqcancelada",
                                                         "gridvisita"};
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
    QTest::newRow("requester list") << QStringLiteral("requesters") << QStringLiteral("ATIVO")
                                    << QStringLiteral("INATIVO");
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
            QCOMPARE(spoken(date->calendarButton()), QStringLiteral("Calendário (%1)").arg(caption));
        }
        QCOMPARE(spoken(s->findChild<QPushButton *>(QStringLiteral("btngerar"))),
                 QStringLiteral("Gerar"));
    }

    // The marker cell of each row says the row's status; the other cells their text.
    for (const auto &[checkBox, word] : {std::pair{s->firstBox, greenWord}, {s->secondBox, redWord}}) {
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
        QCOMPARE(other->text(QAccessible::Name),
                 s->grid->model()->index(0, 1).data().toString());
    }
}

QTEST_MAIN(TestListScreens)
#include "tst_listscreens.moc"
