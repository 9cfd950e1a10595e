// Every screen works from the keyboard: Tab walks each list and form round, reaching every
// control it holds (every button, every grid, the history grids included) and leaving each
// grid, and Shift+Tab walks the same way back; the arrow keys on the main menu pass over its
// decoration; the panel's controls and charts have names, and the charts their numbers.
#include "screens/access/UPrincipal.h"
#include "screens/common/DataGrid.h"
#include "screens/common/HistoryTab.h"
#include "screens/common/ListScreen.h"
#include "screens/entities/UCadastroEntidade.h"
#include "screens/entities/UConsultaEntidade.h"
#include "screens/requesters/UCadastroSolicitante.h"
#include "screens/requesters/UConsultaSolicitante.h"
#include "screens/visits/UCadastroVisita.h"
#include "screens/visits/UCancelarVisita.h"
#include "screens/visits/UConsultaVisita.h"
#include "screens/visits/UPainelVisitas.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/visits/VisitFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <memory>

using namespace visits;

namespace {

// How a screen of the table is opened: the datasets made ready, the screen made and shown.
using Opener = std::function<std::unique_ptr<QWidget>()>;

void loadTables() {
    fdm->tbentidade.load(QStringLiteral("select \"1\" as marcar, entidade.* from entidade"));
    fdm->tbresponsavel.load(
        QStringLiteral("select \"1\" as marcar, responsavel.* from responsavel"));
    fdm->tbvisita.load(
        QStringLiteral("select \"1\" as marcar, visita.* from visita order by visi_int_id"));
}

template <class T> Opener list() {
    return [] { return std::unique_ptr<QWidget>(new T(*fdm)); };
}

// A form over the first row of its dataset, new (appended) or changed (in edit).
template <class T> Opener form(Dataset *(*dataset)(), FormMode mode) {
    return [dataset, mode] {
        loadTables();
        Dataset &ds = *dataset();
        if (mode == FormMode::Cadastro) {
            ds.append();
        } else {
            ds.first();
            ds.edit();
        }
        auto *f = new T(*fdm);
        f->setMode(mode);
        return std::unique_ptr<QWidget>(f);
    };
}

Dataset *visits() {
    return &fdm->tbvisita;
}
Dataset *requesters() {
    return &fdm->tbresponsavel;
}
Dataset *entities() {
    return &fdm->tbentidade;
}

Opener openerNamed(const QString &screen) {
    if (screen == QLatin1String("entity list")) return list<TFConsulta_Entidade>();
    if (screen == QLatin1String("requester list")) return list<TFConsulta_Solicitante>();
    if (screen == QLatin1String("visit list")) return list<TFConsulta_Visita>();
    if (screen == QLatin1String("panel")) return list<TFPainel_Visitas>();
    if (screen == QLatin1String("new visit")) return form<TFCad_Visita>(visits, FormMode::Cadastro);
    if (screen == QLatin1String("visit change"))
        return form<TFCad_Visita>(visits, FormMode::Alteracao);
    if (screen == QLatin1String("visit cancellation")) {
        return [] {
            loadTables();
            return std::unique_ptr<QWidget>(new TFCancelar_Visita(*fdm));
        };
    }
    if (screen == QLatin1String("new requester"))
        return form<TFCad_Solicitante>(requesters, FormMode::Cadastro);
    if (screen == QLatin1String("requester change"))
        return form<TFCad_Solicitante>(requesters, FormMode::Alteracao);
    return form<TFCad_Entidade>(entities, FormMode::Alteracao);
}

// The name of a control as the tests know it: a date edit's inner edit goes by the date edit.
QString controlName(const QWidget *w) {
    if (!w) return QStringLiteral("(none)");
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const DbDateEdit *>(p)) return p->objectName();
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The controls of a window that Tab should reach: shown, enabled, taking the focus by Tab and
// not handing it to another (a date edit to its edit, a drop-down list's edit to the list).
QList<QWidget *> tabStops(QWidget *window) {
    QList<QWidget *> stops;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            stops << w;
    return stops;
}

QWidget *pressAndRead(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    return QApplication::focusWidget();
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void init() { currentUser().clear(); }
    void tabWalksEveryScreenRound_data();
    void tabWalksEveryScreenRound();
    void menuArrowsPassOverTheDecoration();
    void panelControlsAndChartsHaveNames();
};

void TestKeyboard::tabWalksEveryScreenRound_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("grid"); // a grid the walk must enter and leave; empty for none
    QTest::newRow("entity list") << "entity list"
                                 << "gridentidade";
    QTest::newRow("requester list") << "requester list"
                                    << "gridsolicitante";
    QTest::newRow("visit list") << "visit list"
                                << "gridvisita";
    QTest::newRow("panel") << "panel"
                           << "";
    QTest::newRow("new visit") << "new visit"
                               << "";
    QTest::newRow("visit change, with its history") << "visit change"
                                                    << "gridhistorico";
    QTest::newRow("visit cancellation") << "visit cancellation"
                                        << "";
    QTest::newRow("new requester") << "new requester"
                                   << "";
    QTest::newRow("requester change, with its history") << "requester change"
                                                        << "gridhistorico";
    QTest::newRow("entity, its history page") << "entity"
                                              << "gridhistorico";
}

// From the screen's first Tab stop, Tab comes round to it again, having reached every
// control of the screen once (a grid, too, is left by the next Tab); Shift+Tab walks the same
// round backwards.
void TestKeyboard::tabWalksEveryScreenRound() {
    QFETCH(QString, screen);
    QFETCH(QString, grid);
    DataFixture fx;
    addOffice(fx.db);
    addRequester(fx.db, {.id = 1, .entity = 1});
    addRequester(fx.db, {.id = 2, .entity = 2});
    // A history of a few rows for each record the forms open.
    fx.db.exec(QStringLiteral("update visita set visi_var_local = 'PREFEITURA NOVA' where "
                              "visi_int_id = 1"));
    fx.db.exec(QStringLiteral("update responsavel set resp_var_vinculo = 'EFETIVO'"));
    fx.db.exec(QStringLiteral("update entidade set enti_var_local = 'PREFEITURA CENTRAL' where "
                              "enti_int_id = 1"));
    logIn(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers; // a check run on leaving a field answers here, never blocks
    const std::unique_ptr<QWidget> s = openerNamed(screen)();
    s->show();
    QApplication::setActiveWindow(s.get());
    QVERIFY(QTest::qWaitForWindowActive(s.get()));
    if (auto *entity = qobject_cast<TFCad_Entidade *>(s.get())) {
        // Its history is the second page beside the contract: Right on the pages' tabs.
        QTabBar *pages = entity->Page02->tabBar();
        QVERIFY(pages->focusPolicy() & Qt::TabFocus);
        pages->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pages, Qt::Key_Right);
        QCOMPARE(entity->Page02->currentWidget(), static_cast<QWidget *>(entity->historico));
    }
    if (!grid.isEmpty()) {
        auto *g = s->findChild<QAbstractItemView *>(grid);
        QVERIFY2(g && g->isVisible(), qPrintable(grid));
        QVERIFY2(g->model()->rowCount() > 1, "a grid of several rows to walk through");
    }

    // Forward, from the first stop the screen's opening focus leads to.
    QWidget *start = pressAndRead(Qt::Key_Tab);
    QVERIFY(start);
    QList<QWidget *> round{start};
    QStringList names{controlName(start)};
    const QList<QWidget *> stops = tabStops(s.get());
    for (qsizetype i = 0; i <= 2 * stops.size(); ++i) {
        QWidget *w = pressAndRead(Qt::Key_Tab);
        if (w == start) break;
        round << w;
        names << controlName(w);
    }
    QVERIFY2(round.size() <= stops.size(),
             qPrintable(QStringLiteral("Tab never came back: ") + names.join(u' ')));
    QVERIFY2(QApplication::focusWidget() == start,
             qPrintable(QStringLiteral("Tab never came back: ") + names.join(u' ')));
    for (QWidget *stop : stops)
        QVERIFY2(round.contains(stop), qPrintable(QStringLiteral("%1 not reached by Tab: %2")
                                                      .arg(controlName(stop), names.join(u' '))));
    QCOMPARE(round.size(), stops.size()); // each once
    if (!grid.isEmpty()) QVERIFY(round.contains(s->findChild<QWidget *>(grid)));

    // Backwards, the same round from the end.
    QStringList back;
    for (qsizetype i = 0; i < round.size(); ++i)
        back.prepend(controlName(pressAndRead(Qt::Key_Backtab)));
    QCOMPARE(back, names);
}

// Left and Right on the open menus go from one menu to the next, passing over the bar's
// decoration, which stays on the bar as it was.
void TestKeyboard::menuArrowsPassOverTheDecoration() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TF_Principal main(*fdm);
    main.show();
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QMenuBar *bar = main.MainMenu1;
    const QList<QAction *> menus{main.Entidade1->menuAction(), main.Associado1->menuAction(),
                                 main.Usurio1->menuAction(), main.Sair1->menuAction()};
    bar->setActiveAction(menus.first());
    QStringList visited;
    for (qsizetype i = 1; i < menus.size(); ++i) {
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
        visited << (bar->activeAction() ? bar->activeAction()->objectName() : QString());
    }
    QCOMPARE(visited, (QStringList{"Associado1", "Usurio1", "Sair1"}));
    for (qsizetype i = menus.size() - 2; i >= 0; --i) {
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Left);
        QCOMPARE(bar->activeAction(), menus[i]);
    }
    QApplication::activePopupWidget()->close();
    for (QAction *decoration : {main.N1, main.N5, main.N10, main.N6, main.N3, main.N9}) {
        QVERIFY(decoration->isVisible());
        QVERIFY(!bar->actionGeometry(decoration).isEmpty()); // still shown
        QVERIFY(!decoration->isEnabled());
    }
}

// Through the accessibility interface: every control of the panel is named (the entity's
// drop-down list by its label, not by the item chosen), and each chart by its title, with its
// numbers as its description; Ctrl+C on a chart copies them.
void TestKeyboard::panelControlsAndChartsHaveNames() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    TFPainel_Visitas p(*fdm);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.mdinicial->setDate(QDate(2025, 2, 1));
    p.mdfinal->setDate(QDate(2025, 4, 30));
    p.btngerar->click();
    auto text = [](QObject *object, QAccessible::Text t) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
        return face ? face->text(t) : QStringLiteral("(no interface)");
    };
    QCOMPARE(p.cbentidade->currentText(), QStringLiteral("TODAS"));
    QCOMPARE(text(p.cbentidade, QAccessible::Name), QStringLiteral("ENTIDADE"));
    QCOMPARE(text(p.cbentidade, QAccessible::Value), QStringLiteral("TODAS"));
    for (QWidget *w : tabStops(&p))
        QVERIFY2(!text(w, QAccessible::Name).trimmed().isEmpty(), qPrintable(controlName(w)));

    struct ChartCase {
        QWidget *view;
        QString name;
        QString description;
        QString copied;
    };
    const ChartCase charts[] = {
        {p.graficomeses, "VISITAS POR MÊS",
         "FEV/25: ATIVAS 0, CANCELADAS 1; MAR/25: ATIVAS 3, CANCELADAS 1; "
         "ABR/25: ATIVAS 1, CANCELADAS 0.",
         "MÊS\tATIVAS\tCANCELADAS\nFEV/25\t0\t1\nMAR/25\t3\t1\nABR/25\t1\t0\n"},
        {p.graficoentidades, "AS DEZ ENTIDADES COM MAIS VISITAS",
         "00001 PREFEITURA DE ALFA: VISITAS 2; 00002 CAMARA DE BETA: VISITAS 2.",
         "ENTIDADE\tVISITAS\n00001 PREFEITURA DE ALFA\t2\n00002 CAMARA DE BETA\t2\n"},
        {p.graficoanalistas, "VISITAS POR ANALISTA", "", ""},
    };
    for (const ChartCase &c : charts) {
        QCOMPARE(text(c.view, QAccessible::Name), c.name);
        if (!c.description.isEmpty())
            QCOMPARE(text(c.view, QAccessible::Description), c.description);
        // The description follows the figures on screen.
        QVERIFY(text(c.view, QAccessible::Description).contains(u':'));
        c.view->setFocus();
        QApplication::clipboard()->clear();
        QTest::keyClick(c.view, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QApplication::clipboard()->text();
        if (!c.copied.isEmpty()) QCOMPARE(copied, c.copied);
        QVERIFY(copied.count(u'\n') >= 2);
    }
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
