// The requester list, driven offscreen against a real database.
#include "data/sql/Dataset.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/access/UPrincipal.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DatasetModel.h"
#include "screens/requesters/UConsultaSolicitante.h"
#include "tests/support/Modal.h"
#include "tests/support/Rows.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

const QString Nome = QStringLiteral("resp_var_responsavel");

struct Requester {
    int id;
    int entity;
    const char *name;
    const char *status;
};

// Keys and entity keys run in different orders, so the order shows which one a list used.
const Requester Requesters[] = {
    {1, 4, "CARLA SOUZA", "ATIVO"},     {2, 1, "BRUNO LIMA", "ATIVO"},
    {3, 2, "ANA MARIA", "INATIVO"},     {4, 3, "DANIEL COSTA", "INATIVO"},
    {5, 5, "EVA MARIA", "ATIVO"},       {6, 6, "FABIO MARIANO", "ativo"},
    {7, 7, "GILSON PRADO", "SUSPENSO"},
};

void addRequesters(TestDatabase &db) {
    for (const Requester &r : Requesters) {
        RequesterRow row;
        row.id = r.id;
        row.entity = r.entity;
        row.name = QString::fromUtf8(r.name);
        row.status = QString::fromUtf8(r.status);
        addRequester(db, row);
    }
}

QStringList names(std::initializer_list<int> ids) {
    QStringList list;
    for (int id : ids)
        list << QString::fromUtf8(Requesters[id - 1].name);
    return list;
}

// The names the grid shows, top to bottom.
QStringList shownNames(TFConsulta_Solicitante &s) {
    QStringList list;
    const DatasetModel *m = s.gridsolicitante->datasetModel();
    for (int r = 0; r < m->rowCount(); ++r)
        list << m->textAt(r, Nome);
    return list;
}

// The server hands rows over in the order of the index it reads, and its index on (status,
// entity) would give the entity order to a list that never asked for it. Without that index
// it reads them in key order, so that the order a list shows is the one it asks for.
void dropStatusIndex(TestDatabase &db) {
    db.exec(QStringLiteral("alter table responsavel drop index responsavel_status_entidade"));
}

// Whether every row the grid shows has its check box ticked.
bool everyRowTicked(TFConsulta_Solicitante &s) {
    const DatasetModel *m = s.gridsolicitante->datasetModel();
    for (int r = 0; r < m->rowCount(); ++r)
        if (!m->isChecked(m->index(r, 0))) return false;
    return m->rowCount() > 0;
}

} // namespace

class TestSolicitantes : public QObject {
    Q_OBJECT
private slots:
    void openingShowsTheActiveRequestersByEntity();
    void frameAndColumns();
    void firstListIsLimitedOthersAreNot();
    void statusBoxesLoadTheirLists();
    void search_data();
    void search();
    void searchRunsAtEveryKeystroke();
    void markerWords();
    void doubleClickAndEmptyListOpenNothing();
    void mainWindowMenuOpensTheList();
};

void TestSolicitantes::openingShowsTheActiveRequestersByEntity() {
    DataFixture fx;
    addRequesters(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    dropStatusIndex(fx.db);
    TFConsulta_Solicitante s(*fdm);
    s.show();
    QVERIFY(s.cheqativo->isChecked());
    QVERIFY(!s.cheqinativo->isChecked());
    QCOMPARE(s.focusWidget(), s.edlocalizar);
    // "ativo" is listed too: the server compares without regard to case. By entity, not by
    // key, every row ticked (the limit of 700 rows: firstListIsLimitedOthersAreNot).
    QCOMPARE(shownNames(s), names({2, 1, 5, 6}));
    QVERIFY(everyRowTicked(s));
    QCOMPARE(s.gridsolicitante->currentIndex().row(), 0);

    // The search box is first in tab order, before the button bar.
    QCOMPARE(s.edlocalizar->nextInFocusChain(), s.BitBtn1);
}

void TestSolicitantes::frameAndColumns() {
    DataFixture fx;
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Solicitante s(*fdm);
    QCOMPARE(s.objectName(), QStringLiteral("FConsulta_Solicitante"));
    QCOMPARE(s.windowTitle(), QStringLiteral(".:: SISTEMA ::. "));
    const QPushButton *buttons[] = {s.BitBtn1, s.BitBtn2, s.BitBtn4, s.BitBtn3};
    const char *captions[] = {" Cadastrar  |  *", " Alterar  |  *", " Imprimir  |  *",
                              " Fechar  |  *"};
    const bool enabled[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(buttons[i]->text(), QString::fromUtf8(captions[i]));
        QCOMPARE(buttons[i]->isEnabled(), enabled[i]);
    }
    // The words of a label as the user reads them; the blanks that pad it are layout.
    QCOMPARE(s.lblocalizar->text().simplified(), QStringLiteral("LOCALIZAR SOLICITANTE"));
    QCOMPARE(s.cheqativo->objectName(), QStringLiteral("cheqativo"));
    QCOMPARE(s.cheqativo->text().simplified(), QStringLiteral("ATIVOS"));
    QCOMPARE(s.cheqinativo->objectName(), QStringLiteral("cheqinativo"));
    QCOMPARE(s.cheqinativo->text().simplified(), QStringLiteral("INATIVOS"));
    QCOMPARE(s.pagelista->tabText(0).simplified(), QStringLiteral("SOLICITANTES"));
    QCOMPARE(s.findChild<DataGrid *>(QStringLiteral("gridsolicitante")), s.gridsolicitante);
    const QList<QAction *> items = s.gridsolicitante->popupMenu()->actions();
    QCOMPARE(items.size(), 1);
    // The status switch of the item: tst_listscreens, over both lists that have it.
    QCOMPARE(items[0]->objectName(), QStringLiteral("InativarSolicitante1"));
    QCOMPARE(items[0]->text(), QStringLiteral("Ativar  |  Inativar "));

    struct Column {
        const char *field, *title;
        int width;
        Qt::Alignment align;
    };
    const int defaultWidth = s.gridsolicitante->horizontalHeader()->defaultSectionSize();
    const Column columns[] = {{"marcar", "*", 30, Qt::AlignCenter},
                              {"resp_chr_cpf", "CPF", 120, Qt::AlignCenter},
                              {"resp_var_responsavel", "SOLICITANTE", 350, Qt::AlignLeft},
                              {"resp_var_nomeentidade", "ENTIDADE", 350, Qt::AlignLeft},
                              {"resp_var_status", "STATUS", defaultWidth, Qt::AlignCenter}};
    const DatasetModel *model = s.gridsolicitante->datasetModel();
    QCOMPARE(model->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(model->fieldAt(c), QString::fromUtf8(columns[c].field));
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString().simplified(),
                 QString::fromUtf8(columns[c].title));
        QCOMPARE(s.gridsolicitante->horizontalHeader()->sectionSize(c), columns[c].width);
        QCOMPARE(model->column(c).alignment, columns[c].align);
    }
    QVERIFY(model->isCheckBoxColumn(0));
}

void TestSolicitantes::firstListIsLimitedOthersAreNot() {
    DataFixture fx;
    // 705 active requesters: 400 of entity 1, 300 of entity 2, 5 of entity 3; 702 inactive
    // ones of entity 9. One statement each, from the server's number sequence.
    fx.db.exec(QStringLiteral(
        "insert into responsavel (resp_int_id, enti_int_id, resp_var_responsavel, "
        "resp_var_status) select seq, case when seq <= 400 then 1 when seq <= 700 then 2 "
        "else 3 end, concat('SOLICITANTE ', seq), 'ATIVO' from seq_1_to_705"));
    fx.db.exec(QStringLiteral(
        "insert into responsavel (resp_int_id, enti_int_id, resp_var_responsavel, "
        "resp_var_status) select 1000 + seq, 9, concat('SOLICITANTE ', 1000 + seq), 'INATIVO' "
        "from seq_1_to_702"));
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Solicitante s(*fdm);
    s.show();
    Dataset &ds = fdm->tbresponsavel;
    QCOMPARE(ds.recordCount(), 700);
    QCOMPARE(s.gridsolicitante->model()->rowCount(), 700);
    // The 700 of the lowest entity keys: none of entity 3.
    for (int row = 0; row < ds.recordCount(); ++row)
        QVERIFY(ds.valueAt(row, ds.fieldIndex(QStringLiteral("enti_int_id"))).toInt() <= 2);

    s.cheqinativo->click();
    QCOMPARE(ds.recordCount(), 702);
    QTest::keyClicks(s.edlocalizar, QStringLiteral("SOLIC"));
    QCOMPARE(ds.recordCount(), 1407);
    // Entity 3's requesters are found through the search box.
    s.edlocalizar->setText(QStringLiteral("SOLICITANTE 703"));
    QCOMPARE(shownNames(s), QStringList{QStringLiteral("SOLICITANTE 703")});
}

void TestSolicitantes::statusBoxesLoadTheirLists() {
    DataFixture fx;
    addRequesters(fx.db);
    // One more inactive requester, whose key is the highest and whose entity the lowest.
    addRequester(fx.db, {.id = 8,
                         .entity = 1,
                         .name = QStringLiteral("HELENA ROCHA"),
                         .status = QStringLiteral("INATIVO")});
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    dropStatusIndex(fx.db);
    TFConsulta_Solicitante s(*fdm);
    s.show();

    QTest::mouseClick(s.cheqinativo, Qt::LeftButton);
    QVERIFY(s.cheqinativo->isChecked());
    QVERIFY(!s.cheqativo->isChecked());
    // The inactive ones only, by entity, not by key; every row ticked.
    QCOMPARE(shownNames(s), QStringList{QStringLiteral("HELENA ROCHA")} + names({3, 4}));
    QVERIFY(everyRowTicked(s));

    QTest::mouseClick(s.cheqativo, Qt::LeftButton);
    QVERIFY(s.cheqativo->isChecked());
    QVERIFY(!s.cheqinativo->isChecked());
    QCOMPARE(shownNames(s), names({2, 1, 5, 6}));

    // Clearing the ticked box loads nothing: the list stays, both boxes clear.
    QTest::mouseClick(s.cheqativo, Qt::LeftButton);
    QVERIFY(!s.cheqativo->isChecked());
    QVERIFY(!s.cheqinativo->isChecked());
    QCOMPARE(shownNames(s), names({2, 1, 5, 6}));
}

void TestSolicitantes::search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected"); // by entity key
    QTest::newRow("part of a name, any status") << "maria" << names({3, 5, 6});
    QTest::newRow("first letters") << "da" << names({4});
    QTest::newRow("underscore wildcard") << "a_a" << names({3});
    QTest::newRow("percent wildcard") << "o%m" << names({2, 6});
    QTest::newRow("nothing found") << "xyz" << QStringList();
}

void TestSolicitantes::search() {
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    DataFixture fx;
    addRequesters(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Solicitante s(*fdm);
    s.show();
    QTest::keyClicks(s.edlocalizar, typed);
    QCOMPARE(s.edlocalizar->text(), typed.toUpper());
    QCOMPARE(shownNames(s), expected);
    // The boxes keep their ticks.
    QVERIFY(s.cheqativo->isChecked());
    QVERIFY(!s.cheqinativo->isChecked());
    // Erasing the text lists every requester, whatever its status.
    s.edlocalizar->selectAll();
    QTest::keyClick(s.edlocalizar, Qt::Key_Backspace);
    QCOMPARE(shownNames(s), names({2, 3, 4, 1, 5, 6, 7}));
    QVERIFY(s.cheqativo->isChecked());
}

void TestSolicitantes::searchRunsAtEveryKeystroke() {
    DataFixture fx;
    addRequesters(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Solicitante s(*fdm);
    s.show();
    int loads = 0;
    connect(&fdm->tbresponsavel, &Dataset::reset, &s, [&] {
        if (fdm->tbresponsavel.isOpen()) ++loads;
    });
    QTest::keyClicks(s.edlocalizar, QStringLiteral("ma"));
    QCOMPARE(loads, 2);
    QCOMPARE(fdm->tbresponsavel.params(), QVariantList{QStringLiteral("%MA%")});
    QCOMPARE(shownNames(s), names({2, 3, 5, 6}));
}

void TestSolicitantes::markerWords() {
    DataFixture fx;
    addRequesters(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Solicitante s(*fdm);
    s.show();
    s.edlocalizar->setText(QStringLiteral("%")); // every requester
    const DatasetModel *model = s.gridsolicitante->datasetModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString status = model->textAt(row, QStringLiteral("resp_var_status"));
        const std::optional<QColor> colour = s.gridsolicitante->markerColorAt(row);
        if (status == QLatin1String("ATIVO"))
            QCOMPARE(colour, std::optional<QColor>(QColor(0, 128, 0)));
        else if (status == QLatin1String("INATIVO"))
            QCOMPARE(colour, std::optional<QColor>(QColor(255, 0, 0)));
        else
            QVERIFY2(!colour, qPrintable(status));
    }
}

void TestSolicitantes::doubleClickAndEmptyListOpenNothing() {
    DataFixture fx;
    addRequesters(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    TFConsulta_Solicitante s(*fdm);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    ModalGuard guard;
    QTest::mouseDClick(s.gridsolicitante->viewport(), Qt::LeftButton, {},
                       s.gridsolicitante->cellRect(0, Nome).center());
    QVERIFY(QApplication::activeModalWidget() == nullptr ||
            QApplication::activeModalWidget() == &s);
    QVERIFY(FCad_Solicitante.isNull());
    QVERIFY(!fdm->tbresponsavel.isEditing());

    // On an empty list " Alterar  |  *" and the popup item do nothing.
    QTest::keyClicks(s.edlocalizar, QStringLiteral("xyz"));
    QCOMPARE(fdm->tbresponsavel.recordCount(), 0);
    s.BitBtn2->click();
    s.InativarSolicitante1->trigger();
    QVERIFY(FCad_Solicitante.isNull());
    QCOMPARE(fdm->tbresponsavel.recordCount(), 0);
    QVERIFY(!fdm->tbresponsavel.isEditing());
    QCOMPARE(answers.seen().size(), 0);
}

void TestSolicitantes::mainWindowMenuOpensTheList() {
    DataFixture fx;
    addRequesters(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TF_Principal main(*fdm);
    QStringList shown;
    bool ticked = false;
    whenShown<TFConsulta_Solicitante>([&](TFConsulta_Solicitante *s) {
        shown = shownNames(*s);
        ticked = s->cheqativo->isChecked();
        s->BitBtn3->click();
    });
    QCOMPARE(main.SolicitanteEntidade1->text(), QStringLiteral("Solicitante "));
    main.SolicitanteEntidade1->trigger();
    QCOMPARE(shown, names({2, 1, 5, 6}));
    QVERIFY(ticked);
    QVERIFY(FConsulta_Solicitante.isNull() || !FConsulta_Solicitante->isVisible());
}

QTEST_MAIN(TestSolicitantes)
#include "tst_solicitantes.moc"
