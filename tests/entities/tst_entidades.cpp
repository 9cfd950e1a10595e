// The entity list and the entity form, driven offscreen against a real database.
#include "data/sql/Dataset.h"
#include "data/tables/Accents.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DatasetModel.h"
#include "screens/common/DbControls.h"
#include "screens/entities/UCadastroEntidade.h"
#include "screens/entities/UConsultaEntidade.h"
#include "tests/support/Gui.h"
#include "tests/support/LoadCounter.h"
#include "tests/support/Modal.h"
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

// Drives the entity list, and the entity form opened from it, with simulated clicks and keys, then
// looks at the grid, the shared dataset and the table. Each test builds its own DataFixture,
// usually adds the same six entities, logs in and only then creates the list screen. The list and
// the form work on the same dataset, fdm->tbentidade, so tests use it to choose the current
// entity, to count loads and to see whether an edit is open. Expected lists are written as entity
// ids in display order, which the helpers turn into names.
const QString Nome = QStringLiteral("enti_var_nomeentidade");
const QString Contrato = QStringLiteral("enti_txt_objetocontrato");

// The ids have to run from 1 without gaps in the order of the table below, since names() and
// rowOf() find an entity at position id - 1.
struct Entity {
    int id;
    const char *name;
    const char *local;
    const char *status;
};

// Names and descriptions sort differently, so the order shows which one a list used.
const Entity Entities[] = {
    {1, "00001 PREFEITURA DE ALFA", "ZETA", "ATIVA"},
    {2, "00002 CAMARA DE BETA", "BETA", "ATIVA"},
    {3, "00003 FUNDO DE GAMA", "MEIO", "INATIVA"},
    {4, "00004 INSTITUTO DE DELTA", "ALFA", "INATIVA"},
    {5, "00005 CONSORCIO DE OMEGA", "CENTRO", "SUSPENSA"},
    {6, "00006 SAMAE DE ALFAMA", "AREIA", "ativa"},
};

// Fills in the columns the struct leaves out from the id: entity 6 gets number "00006", city
// "CIDADE 6" and a two-line contract. The contract has accents and a line break, which the form
// tests depend on.
void addEntities(TestDatabase &db) {
    for (const Entity &e : Entities)
        db.exec(QStringLiteral("insert into entidade (enti_int_id, enti_var_numentidade, "
                               "enti_var_nomeentidade, usua_var_cidadeentidade, enti_var_local, "
                               "enti_var_status, enti_txt_objetocontrato) "
                               "values (?, ?, ?, ?, ?, ?, ?)"),
                {e.id, QStringLiteral("%1").arg(e.id, 5, 10, QLatin1Char('0')),
                 QString::fromUtf8(e.name), QStringLiteral("CIDADE %1").arg(e.id),
                 QString::fromUtf8(e.local), QString::fromUtf8(e.status),
                 QStringLiteral("CONTRATO Nº %1\nLOCAÇÃO DE SISTEMAS").arg(e.id)});
}

// The names the grid shows, top to bottom.
QStringList shownNames(TFConsulta_Entidade &s) {
    // Reads the grid's own model row by row, so the result is in display order. The column is
    // looked up by field and is a model index, which stays the same when the user drags a column
    // elsewhere.
    QStringList names;
    const QAbstractItemModel *m = s.gridentidade->model();
    const int column = s.gridentidade->datasetModel()->columnOfField(Nome);
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->index(r, column).data().toString();
    return names;
}

// Keeps the order of the ids given, so names({6, 2, 1}) expects entity 6 on the first row. Ids
// must lie between 1 and 6.
QStringList names(std::initializer_list<int> ids) {
    QStringList list;
    for (int id : ids)
        list << QString::fromUtf8(Entities[id - 1].name);
    return list;
}

// Gives -1 when the entity is not in the list as currently loaded.
int rowOf(TFConsulta_Entidade &s, int id) {
    return shownNames(s).indexOf(QString::fromUtf8(Entities[id - 1].name));
}

// A header takes its mouse events on its viewport, so the click goes there, 8 pixels inside the
// section's left edge and at half height. The position follows scrolling and moved columns.
void clickTitle(DataGrid *grid, const QString &field) {
    QHeaderView *header = grid->horizontalHeader();
    const int section = grid->datasetModel()->columnOfField(field);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 8, header->height() / 2));
}

// Samples two pixels in from the cell's top left corner, to meet the fill and not the text. A cell
// that is partly out of view ends the run with qFatal, as QVERIFY cannot be used in a function
// that returns a value.
QColor pixel(const QImage &image, const QRect &cell) {
    if (!image.rect().contains(cell)) qFatal("cell out of view");
    return image.pixelColor(cell.left() + 2, cell.top() + 2);
}

} // namespace

class TestEntidades : public QObject {
    Q_OBJECT
private slots:
    void openingShowsTheActiveEntitiesByDescription();
    void frameAndColumns();
    void searchByPartOfTheName_data();
    void searchByPartOfTheName();
    void searchRunsAtEveryKeystroke();
    void statusBoxesRule();
    void markerCellColours();
    void sortStaysForLaterLoads();
    void enterInTheGridMovesTheFocus();
    void emptyListOpensNothing();
    void doubleClickOpensTheForm();
    void contractSavedWithoutAccents_data();
    void contractSavedWithoutAccents();
    void answeringNoThenCancelKeepsTheStoredText();
};

void TestEntidades::openingShowsTheActiveEntitiesByDescription() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Entidade s(*fdm);
    s.show();
    QVERIFY(s.cheqativa->isChecked());
    // Opening ticks only the active box, so the inactive entities 3 and 4 and the suspended 5 are
    // left out. The descriptions AREIA, BETA and ZETA give the order 6, 2, 1.
    QVERIFY(!s.cheqinativa->isChecked());
    QCOMPARE(s.focusWidget(), s.edlocalizar);
    // "ativa" is listed too: the server compares without regard to case.
    QCOMPARE(shownNames(s), names({6, 2, 1}));
    // Every row has its "*" box ticked and the entity's other columns read with it.
    const DatasetModel *model = s.gridentidade->datasetModel();
    const int marker = model->columnOfField(QStringLiteral("marcar"));
    QStringList cities;
    for (int r = 0; r < model->rowCount(); ++r) {
        QVERIFY(model->isChecked(model->index(r, marker)));
        cities << model->textAt(r, QStringLiteral("usua_var_cidadeentidade"));
    }
    QCOMPARE(cities, (QStringList{QStringLiteral("CIDADE 6"), QStringLiteral("CIDADE 2"),
                                  QStringLiteral("CIDADE 1")}));
    QCOMPARE(s.gridentidade->currentIndex().row(), 0);
}

// Adds no entities: captions, columns and buttons have to be right on an empty list as well.
void TestEntidades::frameAndColumns() {
    DataFixture fx;
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Entidade s(*fdm);
    QCOMPARE(s.windowTitle(), QStringLiteral(".:: SISTEMA ::. "));
    QCOMPARE(s.BitBtn1->text(), QStringLiteral(" Cadastrar  |  *"));
    // For this login only registering and printing are disabled. enterInTheGridMovesTheFocus
    // depends on it, since the focus skips the disabled button.
    QVERIFY(!s.BitBtn1->isEnabled());
    QCOMPARE(s.BitBtn2->text(), QStringLiteral(" Alterar  |  *"));
    QVERIFY(s.BitBtn2->isEnabled());
    QCOMPARE(s.BitBtn4->text(), QStringLiteral(" Imprimir  |  *"));
    QVERIFY(!s.BitBtn4->isEnabled());
    QCOMPARE(s.BitBtn3->text(), QStringLiteral(" Fechar  |  *"));
    QCOMPARE(s.btnminimizar->text(), QStringLiteral("-"));
    QCOMPARE(s.btnminimizar->toolTip(), QStringLiteral("Minimizar"));
    // The words of a label as the user reads them; the blanks that pad it are layout.
    QCOMPARE(s.lblocalizar->text().simplified(), QStringLiteral("LOCALIZAR ENTIDADE"));
    QCOMPARE(s.cheqativa->text().simplified(), QStringLiteral("ATIVAS"));
    QCOMPARE(s.cheqinativa->text().simplified(), QStringLiteral("INATIVAS"));
    QCOMPARE(s.pagelista->tabText(0).simplified(), QStringLiteral("ENTIDADES"));
    QCOMPARE(s.findChild<DataGrid *>(QStringLiteral("gridentidade")), s.gridentidade);
    const QList<QAction *> items = s.gridentidade->popupMenu()->actions();
    QCOMPARE(items.size(), 2);
    // The status switch of the first item: tst_listscreens, over both lists that have it.
    QCOMPARE(items[0]->objectName(), QStringLiteral("InativarSolicitante1"));
    QCOMPARE(items[0]->text(), QStringLiteral("Ativar  |  Inativar "));
    QCOMPARE(items[1]->objectName(), QStringLiteral("Alterar1"));
    QCOMPARE(items[1]->text(), QStringLiteral("Alterar "));

    struct Column {
        const char *field, *title;
        int width;
        Qt::Alignment align;
    };
    const Column columns[] = {{"marcar", "*", 30, Qt::AlignCenter},
                              {"enti_var_numentidade", "Nº ENT.", 80, Qt::AlignCenter},
                              {"enti_var_nomeentidade", "ENTIDADE", 380, Qt::AlignLeft},
                              {"usua_var_cidadeentidade", "CIDADE", 270, Qt::AlignLeft},
                              {"enti_var_status", "STATUS", 120, Qt::AlignCenter}};
    const DatasetModel *model = s.gridentidade->datasetModel();
    // Comes before the loop, which would otherwise ask the model for columns it does not have.
    QCOMPARE(model->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(model->fieldAt(c), QString::fromUtf8(columns[c].field));
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(),
                 QString::fromUtf8(columns[c].title));
        QCOMPARE(s.gridentidade->horizontalHeader()->sectionSize(c), columns[c].width);
        QCOMPARE(model->column(c).alignment, columns[c].align);
    }
    QVERIFY(model->isCheckBoxColumn(0));

    // "-" minimises, " Fechar  |  *" closes.
    s.show();
    // The window has to be on screen before it can be minimised, and the new state may arrive
    // through the event loop, hence the QTRY_VERIFY, which keeps polling until it holds or times
    // out.
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    s.btnminimizar->click();
    QTRY_VERIFY(s.windowState() & Qt::WindowMinimized);
    s.BitBtn3->click();
    QVERIFY(!s.isVisible());
}

void TestEntidades::searchByPartOfTheName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected"); // in description order
    // Status plays no part in a search: the suspended entity 5 comes too. By description the six
    // run ALFA, AREIA, BETA, CENTRO, MEIO, ZETA, which is ids 4, 6, 2, 5, 3, 1.
    QTest::newRow("active and inactive") << "de" << names({4, 6, 2, 5, 3, 1});
    QTest::newRow("middle of a name") << "alfa" << names({6, 1});
    // The typed percent sign works as the SQL wildcard: a C with an A somewhere after it, as in
    // CAMARA and CONSORCIO DE OMEGA.
    QTest::newRow("percent wildcard") << "c%a" << names({2, 5});
    // An underscore stands for exactly one character, so this finds DELTA.
    QTest::newRow("underscore wildcard") << "d_lta" << names({4});
    QTest::newRow("nothing found") << "xyz" << QStringList();
}

void TestEntidades::searchByPartOfTheName() {
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Entidade s(*fdm);
    s.show();
    typeText(s.edlocalizar, typed);
    // Typed letters turn to capitals in the box itself, which is why the data can be in lower
    // case.
    QCOMPARE(s.edlocalizar->text(), typed.toUpper());
    QCOMPARE(shownNames(s), expected);
    // The boxes keep their ticks.
    QVERIFY(s.cheqativa->isChecked());
    QVERIFY(!s.cheqinativa->isChecked());
    // Erasing the text lists every entity.
    s.edlocalizar->selectAll();
    // One key removes the whole selected text. The list then holds all six entities although the
    // active box is still ticked: the boxes take effect when clicked, not during a search.
    QTest::keyClick(s.edlocalizar, Qt::Key_Backspace);
    QCOMPARE(shownNames(s), names({4, 6, 2, 5, 3, 1}));
    QVERIFY(s.cheqativa->isChecked());
}

void TestEntidades::searchRunsAtEveryKeystroke() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Entidade s(*fdm);
    s.show();
    // Created after show(), so the load made on opening is not counted.
    LoadCounter counter(fdm->tbentidade);
    QTest::keyClicks(s.edlocalizar, QStringLiteral("ga"));
    QCOMPARE(counter.loads, 2);
    // The last load carries the whole text, in capitals and between percent signs. It matches
    // OMEGA and GAMA, and their descriptions CENTRO and MEIO put entity 5 first.
    QCOMPARE(fdm->tbentidade.params(), QVariantList{QStringLiteral("%GA%")});
    QCOMPARE(shownNames(s), names({5, 3}));
}

void TestEntidades::statusBoxesRule() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Entidade s(*fdm);
    s.show();

    // The boxes exclude each other: ticking one clears the other and loads its list once more. The
    // suspended entity 5 belongs to neither list.
    QTest::mouseClick(s.cheqinativa, Qt::LeftButton);
    QVERIFY(s.cheqinativa->isChecked());
    QVERIFY(!s.cheqativa->isChecked());
    QCOMPARE(shownNames(s), names({4, 3}));

    QTest::mouseClick(s.cheqativa, Qt::LeftButton);
    QVERIFY(s.cheqativa->isChecked());
    QVERIFY(!s.cheqinativa->isChecked());
    QCOMPARE(shownNames(s), names({6, 2, 1}));

    // Clearing the ticked box loads nothing: the list stays, both boxes clear.
    QTest::mouseClick(s.cheqativa, Qt::LeftButton);
    QVERIFY(!s.cheqativa->isChecked());
    QVERIFY(!s.cheqinativa->isChecked());
    QCOMPARE(shownNames(s), names({6, 2, 1}));

    // Ticking from code follows the same rule.
    s.cheqinativa->setChecked(true);
    QCOMPARE(shownNames(s), names({4, 3}));
    s.Carrega_EntidadeAtiva();
    QVERIFY(s.cheqativa->isChecked());
    QVERIFY(!s.cheqinativa->isChecked());
}

void TestEntidades::markerCellColours() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Entidade s(*fdm);
    s.show();
    s.resize(1100, 700); // every column in view
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    // Every name begins with its five-digit number, so "0000" finds all six, whatever their
    // status. setText starts the search just as typing does.
    s.edlocalizar->setText(QStringLiteral("0000")); // every entity
    QCOMPARE(shownNames(s).size(), 6);
    DataGrid *grid = s.gridentidade;
    fdm->tbentidade.locate(QStringLiteral("enti_int_id"), 1); // the selected row too

    // Compares the exact word, so "ativa" of entity 6 and "SUSPENSA" of entity 5 give an invalid
    // colour, meaning that no marker is expected.
    auto expectedColour = [&](int row) -> QColor {
        const QString status = grid->datasetModel()->textAt(row, QStringLiteral("enti_var_status"));
        if (status == QLatin1String("ATIVA")) return QColor(0, 128, 0);
        if (status == QLatin1String("INATIVA")) return QColor(255, 0, 0);
        return QColor();
    };
    auto isMarker = [](const QColor &c) {
        return c == QColor(0, 128, 0) || c == QColor(255, 0, 0);
    };
    const QString fields[] = {QStringLiteral("marcar"), QStringLiteral("enti_var_numentidade"),
                              Nome, QStringLiteral("usua_var_cidadeentidade"),
                              QStringLiteral("enti_var_status")};

    // Only the cell in the first place is coloured, by the exact status word.
    auto checkFirstPlace = [&](const QString &first) {
        const QImage image = grid->viewport()->grab().toImage();
        int coloured = 0;
        for (int row = 0; row < 6; ++row) {
            const QColor want = expectedColour(row);
            for (const QString &field : fields) {
                const QColor got = pixel(image, grid->cellRect(row, field));
                if (field == first && want.isValid()) {
                    QCOMPARE(got, want);
                    ++coloured;
                } else {
                    QVERIFY2(!isMarker(got), qPrintable(field + QString::number(row)));
                }
            }
        }
        // Entities 1 and 2 are green, 3 and 4 red. The count makes sure the colours were really
        // met.
        QCOMPARE(coloured, 4);
    };
    checkFirstPlace(QStringLiteral("marcar"));

    // Dragging the name to the first place moves the colouring with the place.
    QHeaderView *header = grid->horizontalHeader();
    // moveSection takes visual positions, so the name's logical index 2 is translated first.
    // markerColumn() answers with the logical index and therefore gives 2, not 0.
    header->moveSection(header->visualIndex(2), 0);
    QCOMPARE(grid->markerColumn(), 2);
    checkFirstPlace(Nome);
    // The value is written in the button-face colour: light pixels on the green cell.
    const QImage image = grid->viewport()->grab().toImage();
    const int row = rowOf(s, 2);
    const QRect cell = grid->cellRect(row, Nome);
    // The green fill has a lightness of 64, half of 128, so only pixels of the written value can
    // pass 150. Entity 2 is used because its cell is green.
    int light = 0;
    for (int x = cell.left(); x < cell.right(); ++x)
        for (int y = cell.top(); y < cell.bottom(); ++y)
            if (image.pixelColor(x, y).lightness() > 150) ++light;
    QVERIFY(light > 20);
}

void TestEntidades::sortStaysForLaterLoads() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Entidade s(*fdm);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    // Puts the dataset on a row that is neither first nor last after the sort, so that keeping the
    // entity can be told from jumping to an end.
    fdm->tbentidade.locate(QStringLiteral("enti_int_id"), 2);
    LoadCounter counter(fdm->tbentidade);

    clickTitle(s.gridentidade, Nome);
    // By name the active entities run 1, 2, 6, the reverse of the order by description, so the
    // list shows that the click took effect.
    QCOMPARE(shownNames(s), names({1, 2, 6}));
    QCOMPARE(counter.loads, 0); // no query for a sort
    // The sort moves rows but not the current entity: entity 2 is still current, now on the second
    // row, and the grid's selection agrees with the dataset.
    QCOMPARE(fdm->tbentidade.value(QStringLiteral("enti_int_id")).toInt(), 2);
    QCOMPARE(s.gridentidade->currentIndex().row(), 1);
    QHeaderView *header = s.gridentidade->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The sort left the query as it was: read again, the list brings the same active
    // entities, still in the title's order, on the same entity.
    fdm->tbentidade.refresh();
    QCOMPARE(shownNames(s), names({1, 2, 6}));
    QCOMPARE(fdm->tbentidade.value(QStringLiteral("enti_int_id")).toInt(), 2);

    // Later loads come out in the same order.
    s.cheqinativa->click();
    // By description this list would be 4, 3; the order 3, 4 shows that the new load uses the
    // clicked title.
    QCOMPARE(shownNames(s), names({3, 4}));
    s.cheqativa->click();
    QCOMPARE(shownNames(s), names({1, 2, 6}));
    // Clicking the same title again sorts the same way.
    clickTitle(s.gridentidade, Nome);
    QCOMPARE(shownNames(s), names({1, 2, 6}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Another title, another order.
    clickTitle(s.gridentidade, QStringLiteral("usua_var_cidadeentidade"));
    QCOMPARE(header->sortIndicatorSection(), 3);
    QCOMPARE(fdm->tbentidade.indexFieldNames(), QStringLiteral("usua_var_cidadeentidade"));
}

void TestEntidades::enterInTheGridMovesTheFocus() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Entidade s(*fdm);
    s.show();
    // QApplication::focusWidget() names a widget only while its window is active, so the window is
    // activated and waited for before the focus is set.
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    s.gridentidade->setFocus();
    QCOMPARE(QApplication::focusWidget(), s.gridentidade);
    QTest::keyClick(s.gridentidade, Qt::Key_Return);
    // The grid is the last control: the focus goes round to the first enabled button.
    QCOMPARE(QApplication::focusWidget(), s.BitBtn2);
    QVERIFY(s.isVisible());
}

void TestEntidades::emptyListOpensNothing() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    TFConsulta_Entidade s(*fdm);
    s.show();
    // Matches no entity, which leaves the dataset open with no current record.
    typeText(s.edlocalizar, QStringLiteral("xyz"));
    QCOMPARE(fdm->tbentidade.recordCount(), 0);
    ModalGuard guard;
    // Tries the three ways into the form: button, popup item and double click. The click point
    // lies near the top of the viewport, where a first row would be.
    s.BitBtn2->click();
    s.Alterar1->trigger();
    QTest::mouseDClick(s.gridentidade->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    // No form was created, no record was appended or put into edit, and no question was asked.
    QVERIFY(FCad_Entidade.isNull());
    QCOMPARE(fdm->tbentidade.recordCount(), 0);
    QVERIFY(!fdm->tbentidade.isEditing());
    QCOMPARE(answers.seen().size(), 0);
}

void TestEntidades::doubleClickOpensTheForm() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Entidade s(*fdm);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    const int row = rowOf(s, 2);
    QString number, mode;
    bool editing = false;
    // Has to be set up before the double click, because the values it collects are read as soon as
    // the click returns. It must also close the form itself.
    whenShown<TFCad_Entidade>([&](TFCad_Entidade *f) {
        number = f->lbnumero->text();
        mode = f->lbsituacao->text();
        // The dataset is already in edit mode while the form is shown; closing with BitBtn3 has to
        // end that, as checked after the click.
        editing = fdm->tbentidade.isEditing();
        f->BitBtn3->click();
    });
    QTest::mouseDClick(s.gridentidade->viewport(), Qt::LeftButton, {},
                       s.gridentidade->cellRect(row, Nome).center());
    QCOMPARE(number, QStringLiteral("00002"));
    QCOMPARE(mode, QStringLiteral("ALTERACAO"));
    QVERIFY(editing);
    QVERIFY(!fdm->tbentidade.isEditing());

    // The popup item opens it too, on the current entity.
    whenShown<TFCad_Entidade>([&](TFCad_Entidade *f) {
        number = f->lbnumero->text();
        f->BitBtn3->click();
    });
    // The popup item works on the dataset's current record, so moving the dataset is enough to
    // choose entity 6.
    fdm->tbentidade.locate(QStringLiteral("enti_int_id"), 6);
    s.Alterar1->trigger();
    QCOMPARE(number, QStringLiteral("00006"));
}

void TestEntidades::contractSavedWithoutAccents_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // Nothing is typed, yet saving still removes the accents from the stored text. The sign in
    // "Nº" is not an accented letter and stays.
    QTest::newRow("untouched") << "CONTRATO Nº 7\nLOCAÇÃO DE SISTEMAS\nSERVIÇOS PÚBLICOS"
                               << ""
                               << "CONTRATO Nº 7\nLOCACAO DE SISTEMAS\nSERVICOS PUBLICOS";
    // The text is stored with CR LF, so the line break typed as a plain LF must also be saved as
    // CR LF.
    QTest::newRow("typed with accents, CR LF kept") << "Manutenção\r\nTreinamento"
                                                    << "\nAção É"
                                                    << "Manutencao\r\nTreinamento\r\nAcao E";
    // The empty text is stored as null, so this covers a contract that was never filled in.
    QTest::newRow("typed into an empty text") << ""
                                              << "Licitação"
                                              << "Licitacao";
}

void TestEntidades::contractSavedWithoutAccents() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    DataFixture fx;
    addEntities(fx.db);
    fx.db.exec(QStringLiteral("update entidade set enti_txt_objetocontrato = ? where "
                              "enti_int_id = 2"),
               {stored.isEmpty() ? QVariant() : QVariant(stored)});
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    // Queued before the form opens: the question comes up inside the save click, when the test
    // cannot step in.
    answers.answer(true);
    TFConsulta_Entidade s(*fdm);
    s.show();
    fdm->tbentidade.locate(QStringLiteral("enti_int_id"), 2);

    QString shownAtStart;
    QStringList labels;
    QWidget *focused = nullptr;
    whenShown<TFCad_Entidade>([&](TFCad_Entidade *f) {
        shownAtStart = f->memocontrato->toPlainText();
        labels = {f->lbnumero->text(), f->lbcidade->text(), f->lblocal->text()};
        // Read before the memo gets the focus two lines later, since the check is about where the
        // form puts it on opening.
        focused = f->focusWidget();
        f->memocontrato->setFocus();
        // Moves to the end so that the typed text follows the stored one, as the expected values
        // assume.
        f->memocontrato->moveCursor(QTextCursor::End);
        typeText(f->memocontrato, typed);
        f->btncadastrar->click();
    });
    s.BitBtn2->click();

    QString plainAtStart = Retira_Acentos(stored);
    // The memo shows the text already without accents, and toPlainText() separates lines with LF
    // only, so the expected text is converted the same way.
    QCOMPARE(shownAtStart, plainAtStart.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(labels, (QStringList{QStringLiteral("00002"), QStringLiteral("CIDADE 2"),
                                  QStringLiteral("BETA")}));
    QCOMPARE(focused ? focused->objectName() : QString(), QStringLiteral("btncadastrar"));
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].caption, QStringLiteral("AVISO"));
    QCOMPARE(answers.seen()[0].text,
             QStringLiteral("Alteração.\r\rCadastrar Alteração na Entidade ?"));
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select enti_txt_objetocontrato from entidade where "
                                        "enti_int_id = 2"))
                 .toString(),
             expected);
    QVERIFY(FCad_Entidade.isNull() || !FCad_Entidade->isVisible());
    QVERIFY(!fdm->tbentidade.isEditing());
    // The dataset must hold the same text as the table, so that the list and the form agree
    // without another load.
    QCOMPARE(fdm->tbentidade.text(Contrato), expected);
}

void TestEntidades::answeringNoThenCancelKeepsTheStoredText() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    // Has to be the same text that addEntities writes for id 2, accents included.
    const QString stored = QStringLiteral("CONTRATO Nº 2\nLOCAÇÃO DE SISTEMAS");
    ScriptedResponder answers;
    answers.answer(false);
    TFConsulta_Entidade s(*fdm);
    s.show();
    fdm->tbentidade.locate(QStringLiteral("enti_int_id"), 2);

    bool openAfterNo = false;
    bool editingAfterNo = false;
    QWidget *focused = nullptr;
    whenShown<TFCad_Entidade>([&](TFCad_Entidade *f) {
        focused = f->focusWidget();
        // Makes a real change, so there is something for the cancel to throw away.
        typeText(f->memocontrato, QStringLiteral("Ç"));
        f->btncadastrar->click();
        // Answering no only stops the save: the form stays open and the dataset stays in edit, so
        // the user can go on. BitBtn3 then leaves without saving.
        openAfterNo = f->isVisible();
        editingAfterNo = fdm->tbentidade.isEditing();
        f->BitBtn3->click();
    });
    s.Alterar();

    QVERIFY(openAfterNo);
    QVERIFY(editingAfterNo);
    // The single question is the one from the save button; closing with BitBtn3 asks nothing.
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select enti_txt_objetocontrato from entidade where "
                                        "enti_int_id = 2"))
                 .toString(),
             stored);
    QVERIFY(!fdm->tbentidade.isEditing());
    // Cancelling also restores the dataset's own copy, not just the table.
    QCOMPARE(fdm->tbentidade.text(Contrato), stored);
    QCOMPARE(focused ? focused->objectName() : QString(), QStringLiteral("btncadastrar"));
}

QTEST_MAIN(TestEntidades)
#include "tst_entidades.moc"
