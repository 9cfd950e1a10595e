// The visits panel: the grouped figures for a small office under both access types and an
// entity, the click on a month's bar that opens the visit list with its date search done,
// the charts saved as PNG and PDF, and the date filter's rule for an end before the start,
// which the panel and the visit list share.
#include "data/tables/Panel.h"
#include "data/tables/VisitQueries.h"
#include "screens/Screens.h"
#include "screens/access/UPrincipal.h"
#include "screens/common/DateRangeFilter.h"
#include "screens/visits/PanelCharts.h"
#include "screens/visits/UConsultaVisita.h"
#include "screens/visits/UPainelVisitas.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/visits/VisitFixture.h"

#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace visits;

namespace {

// "month active cancelled" per month, "name visits" per count.
QStringList monthsOf(const Panel::Figures &f) {
    QStringList out;
    for (const Panel::Month &m : f.months)
        out << QStringLiteral("%1 %2 %3")
                   .arg(m.first.toString(QStringLiteral("MM/yyyy")))
                   .arg(m.active)
                   .arg(m.cancelled);
    return out;
}

QStringList countsOf(const std::vector<Panel::Count> &counts) {
    QStringList out;
    for (const Panel::Count &c : counts)
        out << QStringLiteral("%1 %2").arg(c.name).arg(c.visits);
    return out;
}

const QDate From(2025, 2, 1);
const QDate To(2025, 4, 30);

} // namespace

class TestPainel : public QObject {
    Q_OBJECT
private slots:
    void init() { currentUser().clear(); }
    void figuresFollowTheAccessRule_data();
    void figuresFollowTheAccessRule();
    void unknownAccessCountsNothing();
    void aMissingChartsModuleIsNamedAndThePanelStaysClosed();
    void screenDrawsTheFiguresFromTheMenu();
    void clickOnAMonthOpensItsDateSearch();
    void chartsSaveAsPngAndPdf();
    void oneRuleForAnEndBeforeTheStart_data();
    void oneRuleForAnEndBeforeTheStart();
};

void TestPainel::figuresFollowTheAccessRule_data() {
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QStringList>("months");
    QTest::addColumn<QStringList>("entities");
    QTest::addColumn<QStringList>("analysts");
    QTest::newRow("administrator, every entity")
        << "ADMINISTRADOR"
        << "TODAS" << QStringList{"02/2025 0 1", "03/2025 3 1", "04/2025 1 0"}
        << QStringList{"00001 PREFEITURA DE ALFA 2", "00002 CAMARA DE BETA 2"}
        << QStringList{"BRUNA 2", "CARLOS 2"};
    QTest::newRow("administrator, one entity")
        << "ADMINISTRADOR"
        << "00001 PREFEITURA DE ALFA" << QStringList{"02/2025 0 0", "03/2025 1 1", "04/2025 1 0"}
        << QStringList{"00001 PREFEITURA DE ALFA 2"} << QStringList{"BRUNA 1", "CARLOS 1"};
    QTest::newRow("analyst: his own visits only")
        << "ANALISTA"
        << "TODAS" << QStringList{"02/2025 0 1", "03/2025 2 0", "04/2025 0 0"}
        << QStringList{"00001 PREFEITURA DE ALFA 1", "00002 CAMARA DE BETA 1"}
        << QStringList{"BRUNA 2"};
    QTest::newRow("analyst, one entity: still his own")
        << "ANALISTA"
        << "00002 CAMARA DE BETA" << QStringList{"02/2025 0 1", "03/2025 1 0", "04/2025 0 0"}
        << QStringList{"00002 CAMARA DE BETA 1"} << QStringList{"BRUNA 1"};
}

void TestPainel::figuresFollowTheAccessRule() {
    QFETCH(QString, access);
    QFETCH(QString, entity);
    QFETCH(QStringList, months);
    QFETCH(QStringList, entities);
    QFETCH(QStringList, analysts);
    DataFixture fx;
    addOffice(fx.db);
    logIn(access);
    const auto figures = Panel::read(fdm->conexao, currentUser(), {From, To, entity});
    QVERIFY(figures);
    QCOMPARE(monthsOf(*figures), months);
    QCOMPARE(countsOf(figures->entities), entities);
    QCOMPARE(countsOf(figures->analysts), analysts);
}

void TestPainel::unknownAccessCountsNothing() {
    DataFixture fx;
    addOffice(fx.db);
    currentUser().assign(QStringLiteral("ZE"), Admin, QStringLiteral("GERENTE"),
                         QStringLiteral("SIM"));
    QVERIFY(!Panel::read(fdm->conexao, currentUser(), {From, To, VisitQueries::Todas}));
    QVERIFY(!Panel::monthly(currentUser(), {From, To, VisitQueries::Todas}));
}

void TestPainel::aMissingChartsModuleIsNamedAndThePanelStaysClosed() {
    // Runs before any panel of this program has loaded the module: a failed load is not kept,
    // so the tests after it load the real one.
    DataFixture fx;
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    TF_Principal main(*fdm);
    PanelCharts::setModuleFile(QStringLiteral("/nonexistent/libvisitas_charts.so"));
    main.PainelVisitas1->trigger();
    PanelCharts::setModuleFile(QStringLiteral(VISITAS_CHARTS_MODULE));
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Error);
    QCOMPARE(answers.seen()[0].text,
             QStringLiteral("Os gráficos do painel não puderam ser carregados (módulo "
                            "visitas_charts não encontrado). Reinstale o programa."));
    QVERIFY(!FPainel_Visitas);
    QVERIFY(main.isEnabled());
}

void TestPainel::screenDrawsTheFiguresFromTheMenu() {
    DataFixture fx;
    addOffice(fx.db);
    addVisit(fx.db, {.id = 9, .entity = 2, .date = QDate::currentDate()});
    logIn(QStringLiteral("ADMINISTRADOR"));
    TF_Principal main(*fdm);
    bool checked = false;
    whenShown<TFPainel_Visitas>([&](TFPainel_Visitas *p) {
        // Opens on the last twelve months, every entity.
        QCOMPARE(p->cbentidade->currentText(), QStringLiteral("TODAS"));
        QCOMPARE(p->mdfinal->date(), QDate::currentDate());
        QCOMPARE(p->mdinicial->date().day(), 1);
        QVERIFY(p->figures());
        QCOMPARE(p->figures()->months.size(), size_t(12));
        QCOMPARE(p->figures()->months.back().active, 1);
        // Another period, from the filter.
        p->mdinicial->setDate(From);
        p->mdfinal->setDate(To);
        p->btngerar->click();
        QCOMPARE(monthsOf(*p->figures()),
                 (QStringList{"02/2025 0 1", "03/2025 3 1", "04/2025 1 0"}));
        const auto bars = qobject_cast<QChartView *>(p->graficomeses)->chart()->series();
        QCOMPARE(bars.size(), 1);
        auto *stacked = qobject_cast<QStackedBarSeries *>(bars[0]);
        QVERIFY(stacked);
        QCOMPARE(stacked->barSets().size(), 2);
        QCOMPARE(stacked->barSets()[0]->label(), QStringLiteral("ATIVAS"));
        QCOMPARE(stacked->barSets()[0]->at(1), 3.0);
        QCOMPARE(stacked->barSets()[1]->at(0), 1.0);
        QCOMPARE(p->lbtotal->text(), QStringLiteral("ATIVAS: 4   |   CANCELADAS: 2"));
        checked = true;
        p->BitBtn3->click();
    });
    main.PainelVisitas1->trigger();
    QVERIFY(checked);
}

void TestPainel::clickOnAMonthOpensItsDateSearch() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFPainel_Visitas panel(*fdm);
    panel.show();
    panel.mdinicial->setDate(From);
    panel.mdfinal->setDate(To);
    panel.cbentidade->setCurrentIndex(
        panel.cbentidade->findText(QStringLiteral("00002 CAMARA DE BETA")));
    panel.btngerar->click();
    auto *stacked = qobject_cast<QStackedBarSeries *>(
        qobject_cast<QChartView *>(panel.graficomeses)->chart()->series().value(0));
    QVERIFY(stacked);
    QString seen;
    whenShown<TFConsulta_Visita>([&](TFConsulta_Visita *list) {
        seen =
            QStringLiteral("%1|%2|%3|%4|%5")
                .arg(list->cbentidade->currentText(), list->mdinicial->date().toString(Qt::ISODate),
                     list->mdfinal->date().toString(Qt::ISODate))
                .arg(list->btncancelar->isEnabled())
                .arg(QStringList([] {
                         QStringList ids;
                         for (int id : heldVisits())
                             ids << QString::number(id);
                         return ids;
                     }())
                         .join(u','));
        list->BitBtn3->click();
    });
    // The March bar (second month), cancelled part.
    emit stacked->clicked(1, stacked->barSets()[1]);
    QCOMPARE(seen, QStringLiteral("00002 CAMARA DE BETA|2025-03-01|2025-03-31|1|6,2"));
}

void TestPainel::chartsSaveAsPngAndPdf() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFPainel_Visitas panel(*fdm);
    panel.show();
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("painel.png"));
    const QString pdf = dir.filePath(QStringLiteral("painel.pdf"));
    panel.savePng(png);
    panel.savePdf(pdf);
    QFile a(png), b(pdf);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(b.open(QIODevice::ReadOnly));
    QVERIFY(a.read(4) == QByteArray("\x89PNG"));
    QVERIFY(b.read(5) == QByteArray("%PDF-"));
}

void TestPainel::oneRuleForAnEndBeforeTheStart_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("refused");
    struct Case {
        const char *name, *start, *final;
        bool refused;
    };
    // An empty end after a start reads as earlier than the start.
    const Case cases[] = {
        {"final before start", "10032025", "09032025", true},
        {"final empty after a start", "10032025", "", true},
        {"equal dates", "10032025", "10032025", false},
        {"start empty", "", "10032025", false},
    };
    for (const char *screen : {"list", "panel"})
        for (const Case &c : cases)
            QTest::addRow("%s: %s", screen, c.name)
                << QString::fromLatin1(screen) << QString::fromLatin1(c.start)
                << QString::fromLatin1(c.final) << c.refused;
}

// The visit list and the panel refuse an end before the start alike: when the focus leaves
// the end date, with the same message, both dates emptied and the cursor on the start.
void TestPainel::oneRuleForAnEndBeforeTheStart() {
    QFETCH(QString, screen);
    QFETCH(QString, start);
    QFETCH(QString, final);
    QFETCH(bool, refused);
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    std::unique_ptr<QWidget> s;
    if (screen == QLatin1String("list"))
        s = std::make_unique<TFConsulta_Visita>(*fdm);
    else
        s = std::make_unique<TFPainel_Visitas>(*fdm);
    s->show();
    s->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.get()));
    auto *filter = s->findChild<DateRangeFilter *>();
    QVERIFY(filter);
    // The panel opens on the last twelve months: start from empty dates on both screens.
    filter->mdinicial->clear();
    filter->mdfinal->clear();
    answers.clear();
    if (!start.isEmpty()) typeDate(filter->mdinicial, start);
    filter->mdfinal->lineEdit()->setFocus();
    if (!final.isEmpty()) typeDate(filter->mdfinal, final);
    QTest::keyClick(filter->mdfinal->lineEdit(), Qt::Key_Tab);
    if (refused) {
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
        QCOMPARE(answers.seen()[0].caption, QStringLiteral("DATA INCORRETA"));
        QCOMPARE(answers.seen()[0].text, QStringLiteral("Data Final Menor que Data Inicial."));
        QCOMPARE(s->focusWidget(), filter->mdinicial->lineEdit());
        QVERIFY(filter->mdinicial->isBlank());
        QVERIFY(filter->mdfinal->isBlank());
    } else {
        QCOMPARE(answers.seen().size(), 0);
        QCOMPARE(s->focusWidget(), filter->btngerar);
    }
}

QTEST_MAIN(TestPainel)
#include "tst_painel.moc"
