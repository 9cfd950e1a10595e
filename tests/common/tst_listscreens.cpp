// The rules that the three record lists share, checked once over all of them against a real
// database.
#include "data/CurrentUser.h"
#include "data/Ufdm.h"
#include "screens/common/ListScreen.h"
#include "screens/entities/UConsultaEntidade.h"
#include "screens/requesters/UConsultaSolicitante.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/LoadCounter.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QDate>
#include <QTest>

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

} // namespace

class TestListScreens : public QObject {
    Q_OBJECT
private slots:
    void aListIsLoadedOncePerTick_data();
    void aListIsLoadedOncePerTick();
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

QTEST_MAIN(TestListScreens)
#include "tst_listscreens.moc"
