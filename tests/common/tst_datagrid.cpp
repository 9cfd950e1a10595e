// The record grid, its model and the data-aware controls, over the shared entity dataset.
#include "data/sql/Dataset.h"
#include "screens/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DatasetModel.h"
#include "screens/common/DbControls.h"
#include "screens/common/Edits.h"
#include "tests/support/Gui.h"
#include "tests/support/TestDatabase.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// The literal '1' gives each row a marcar column that the table need not have, and the tests show
// it as a check box. The order by enti_int_id lets the tests count on places: records are numbered
// from 0, so record 2 is entity 3.
const QString Todas = QStringLiteral("select '1' as marcar, entidade.* from entidade "
                                     "order by entidade.enti_int_id");

// Derives most columns from the id: id 2 gives the number 00002 (padded to five digits), CIDADE 2
// and LOCAL 2. A contract left out is bound as an invalid QVariant, which the memo test later
// reads back as null.
void addEntity(TestDatabase &db, int id, const QString &name, const QString &status,
               const QVariant &contract = QVariant()) {
    db.exec(
        QStringLiteral("insert into entidade (enti_int_id, enti_var_numentidade, "
                       "enti_var_nomeentidade, usua_var_cidadeentidade, enti_var_local, "
                       "enti_var_status, enti_txt_objetocontrato) values (?, ?, ?, ?, ?, ?, ?)"),
        {id, QStringLiteral("%1").arg(id, 5, 10, QLatin1Char('0')), name,
         QStringLiteral("CIDADE %1").arg(id), QStringLiteral("LOCAL %1").arg(id), status,
         contract});
}

// The three rows differ on purpose: entity 1 has a contract of two lines parted by CR LF, entity 2
// has none, entity 3 has one line. The statuses alternate between the two marker words.
void addEntities(TestDatabase &db) {
    addEntity(db, 1, QStringLiteral("00001 PREFEITURA DE ALFA"), QStringLiteral("ATIVA"),
              QStringLiteral("linha um\r\nlinha dois"));
    addEntity(db, 2, QStringLiteral("00002 CAMARA DE BETA"), QStringLiteral("INATIVA"));
    addEntity(db, 3, QStringLiteral("00003 FUNDO DE GAMA"), QStringLiteral("ATIVA"),
              QStringLiteral("uma linha"));
}

// Dereferences fdm, so the tests construct their DataFixture before calling this. With a parent
// the grid is deleted by it; with nullptr the caller must delete it. The tests address the columns
// by the order added here: 0 marcar, 1 enti_int_id, 2 enti_var_nomeentidade.
DataGrid *entityGrid(QWidget *parent) {
    auto *grid = new DataGrid(parent);
    grid->setDataSource(&fdm->dsentidade);
    grid->setMarkerRule(QStringLiteral("enti_var_status"), QStringLiteral("ATIVA"),
                        QStringLiteral("INATIVA"));
    grid->addColumn(QStringLiteral("marcar"), QStringLiteral("*"), 30, Qt::AlignCenter);
    grid->addColumn(QStringLiteral("enti_int_id"), QStringLiteral("ID"), 60, Qt::AlignRight);
    grid->addColumn(QStringLiteral("enti_var_nomeentidade"), QStringLiteral("ENTIDADE"), 300,
                    Qt::AlignLeft);
    return grid;
}

} // namespace

// Qt Test calls the private slots one by one; a slot ending in _data only supplies the rows for
// the slot of the same name. Tests that touch records build their own DataFixture, so an edit or a
// moved current record does not reach the next test.
class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void markerColorByExactWord_data();
    void markerColorByExactWord();
    void modelFollowsTheDataset();
    void currentRowFollowsBothWays();
    void cellsShowTextAlignmentAndCheckBoxes();
    void rightClickMakesTheRowCurrent();
    void ctrlDeleteIsDiscarded_data();
    void ctrlDeleteIsDiscarded();
    void upperCaseValidator();
    void memoShowsAndWritesTheField();
    void editShowsAndWritesTheField();
};

// Only the two exact words have a colour. The near misses rule out a comparison that ignores case,
// trims blanks or falls back to a default colour.
void TestDataGrid::markerColorByExactWord_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("colour"); // "" for none
    QTest::newRow("green word") << "ATIVA"
                                << "#008000";
    QTest::newRow("red word") << "INATIVA"
                              << "#ff0000";
    QTest::newRow("lower case") << "ativa"
                                << "";
    QTest::newRow("trailing blank") << "ATIVA "
                                    << "";
    QTest::newRow("other word") << "SUSPENSA"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

// Needs no database, because markerColor takes the status as an argument. Whether there is a
// colour at all is compared first, so a missing colour fails instead of skipping the second check.
// QColor::name gives lower-case #rrggbb, hence the spelling in the table.
void TestDataGrid::markerColorByExactWord() {
    QFETCH(QString, status);
    QFETCH(QString, colour);
    DataGrid grid;
    grid.setMarkerRule(QStringLiteral("enti_var_status"), QStringLiteral("ATIVA"),
                       QStringLiteral("INATIVA"));
    const std::optional<QColor> c = grid.markerColor(status);
    QCOMPARE(c.has_value(), !colour.isEmpty());
    if (c) QCOMPARE(c->name(), colour);
}

// The grid is attached while the dataset is still closed, so the row count can be followed through
// each change: 0, 3 after the load, 4 during the append, 3 after the cancel and 0 after the close.
void TestDataGrid::modelFollowsTheDataset() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    DataGrid grid;
    grid.setDataSource(&fdm->dsentidade);
    grid.addColumn(QStringLiteral("enti_var_nomeentidade"), QStringLiteral("ENTIDADE"), 300,
                   Qt::AlignLeft);
    DatasetModel *model = grid.datasetModel();
    Dataset &ds = fdm->tbentidade;

    QCOMPARE(model->rowCount(), 0);
    ds.load(Todas);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("00002 CAMARA DE BETA"));

    // Created after the load, so it counts only what follows. Moving, entering edit and setting
    // one value must together give a single dataChanged, whose first argument is the changed
    // index: row 2, entity 3.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    ds.setRecNo(2);
    ds.edit();
    ds.setValue(QStringLiteral("enti_var_nomeentidade"), QStringLiteral("NOVO NOME"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 2);
    QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("NOVO NOME"));
    // The model must read the restored value from the dataset; a copy kept since setValue would
    // still show NOVO NOME.
    ds.cancel();
    QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("00003 FUNDO DE GAMA"));

    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    // The new row goes after the last one, at row 3, and becomes current. Cancelling must report
    // it as one removed row: a model reset would also bring the count back to 3, but the removed
    // spy would stay empty.
    ds.append();
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(grid.currentIndex().row(), 3);
    ds.cancel();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(model->rowCount(), 3);

    // The names begin with their numbers, so sorting by name keeps ALFA first. The sort indicator
    // has to find the section showing the index field, here section 0, the only one.
    ds.setIndexFieldNames(QStringLiteral("enti_var_nomeentidade"));
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("00001 PREFEITURA DE ALFA"));
    QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), 0);

    // Closing takes the rows away but not the column, which was defined by addColumn and not by
    // the loaded query.
    ds.close();
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->columnCount(), 1);
}

// Goes from dataset to grid with setRecNo, then from grid to dataset with a click. The window is
// shown and exposed first because the clicks and the grabbed image depend on a laid-out grid.
void TestDataGrid::currentRowFollowsBothWays() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    QWidget window;
    DataGrid *grid = entityGrid(&window);
    window.resize(500, 300);
    grid->resize(500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Dataset &ds = fdm->tbentidade;
    ds.load(Todas);
    QCOMPARE(grid->currentIndex().row(), 0);

    ds.setRecNo(2);
    QCOMPARE(grid->currentIndex().row(), 2);
    // One selected row means the selection moved with the current record and row 0 did not stay
    // selected.
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(grid->datasetModel()->headerData(2, Qt::Vertical, DatasetModel::CurrentRowRole),
             QVariant(true));

    // The rectangle is in viewport coordinates, so the click is sent to the viewport and not to
    // the grid. Row 1 is entity 2, which the two checks below read from the dataset.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->cellRect(1, QStringLiteral("enti_var_nomeentidade")).center());
    QCOMPARE(ds.recNo(), 1);
    QCOMPARE(ds.text(QStringLiteral("enti_int_id")), QStringLiteral("2"));
    QCOMPARE(grid->datasetModel()->headerData(1, Qt::Vertical, DatasetModel::CurrentRowRole),
             QVariant(true));
    // The row left behind must lose its mark too, or two rows would claim to be current.
    QCOMPARE(grid->datasetModel()->headerData(2, Qt::Vertical, DatasetModel::CurrentRowRole),
             QVariant(false));
    // The record indicator marks that row, and only it.
    const QImage indicator = grid->verticalHeader()->viewport()->grab().toImage();
    // Counts dark pixels in the band of one row, taking rows as 24 pixels high from the top: row 1
    // covers y 24 to 47. Lightness runs from 0 to 255, so below 80 leaves out light backgrounds
    // and grid lines.
    auto darkPixels = [&](int row) {
        int dark = 0;
        for (int y = row * 24; y < row * 24 + 24; ++y)
            for (int x = 0; x < indicator.width(); ++x)
                if (indicator.pixelColor(x, y).lightness() < 80) ++dark;
        return dark;
    };
    // The marked row needs only a few dark pixels, so the exact shape of the mark is free; its
    // neighbours must have none.
    QVERIFY(darkPixels(1) > 5);
    QCOMPARE(darkPixels(0), 0);
    QCOMPARE(darkPixels(2), 0);

    // A title click asks for a sort; the current record stays current.
    QSignalSpy titles(grid, &DataGrid::titleClicked);
    QHeaderView *header = grid->horizontalHeader();
    // Section 2 is the name column. Ten pixels in from its left edge keeps the click off the
    // border, where a press would start a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 10, header->height() / 2));
    QCOMPARE(titles.size(), 1);
    // The signal carries the field name, not the title ENTIDADE or the section number, so it still
    // means the same column if sections are moved.
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("enti_var_nomeentidade"));
}

void TestDataGrid::cellsShowTextAlignmentAndCheckBoxes() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    DataGrid *grid = entityGrid(nullptr);
    // The grid has no parent here, so this pointer deletes it. Being declared after fx, it is
    // destroyed first, while the fixture is still there.
    std::unique_ptr<DataGrid> owner(grid);
    fdm->tbentidade.load(Todas);
    DatasetModel *model = grid->datasetModel();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("*"));
    QCOMPARE(grid->horizontalHeader()->sectionSize(2), 300);
    // addColumn was given only the horizontal part; the vertical centring is added by the model.
    QCOMPARE(model->index(0, 1).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(model->isCheckBoxColumn(0));
    QVERIFY(!model->isCheckBoxColumn(1));
    QCOMPARE(model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The box only displays the field: without these flags the view neither toggles it nor opens
    // an editor, so a change has to come through the dataset, as the next step does.
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable));
    QVERIFY(!(model->flags(model->index(0, 2)) & Qt::ItemIsEditable));
    // "0" is the clear box.
    fdm->tbentidade.edit();
    fdm->tbentidade.setValue(QStringLiteral("marcar"), QStringLiteral("0"));
    QCOMPARE(model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    fdm->tbentidade.cancel();
    QVERIFY(grid->horizontalHeader()->sectionsMovable());
    // currentRowFollowsBothWays relies on this height when it slices the indicator image into
    // rows.
    QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 24);
    // Keeps the current row in the same colour when another window is active.
    QCOMPARE(grid->palette().color(QPalette::Inactive, QPalette::Highlight),
             grid->palette().color(QPalette::Active, QPalette::Highlight));
}

// The load leaves record 0 current, so record 2 can only come from the right click.
void TestDataGrid::rightClickMakesTheRowCurrent() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    QWidget window;
    DataGrid *grid = entityGrid(&window);
    grid->resize(500, 300);
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    grid->setPopupMenu(&menu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fdm->tbentidade.load(Todas);

    const QPoint at = grid->cellRect(2, QStringLiteral("enti_int_id")).center();
    // Takes the position twice, local to the viewport and global; the first finds the row under
    // the pointer.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    QCOMPARE(fdm->tbentidade.recNo(), 2);
    // The record has moved by the time sendEvent returns, but the menu may open later; QTRY_VERIFY
    // runs the event loop while it waits for it.
    QTRY_VERIFY(menu.isVisible());
    menu.hide();
}

// Ctrl decides: adding Shift or Alt to it changes nothing, and Shift without it is not enough.
void TestDataGrid::ctrlDeleteIsDiscarded_data() {
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("discarded");
    QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("ctrl+shift") << (Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("ctrl+alt") << (Qt::ControlModifier | Qt::AltModifier) << true;
    QTest::newRow("delete alone") << Qt::KeyboardModifiers() << false;
    QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
}

void TestDataGrid::ctrlDeleteIsDiscarded() {
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, discarded);
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    QWidget window;
    DataGrid *grid = entityGrid(&window);
    window.show();
    fdm->tbentidade.load(Todas);

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, modifiers);
    QCOMPARE(DataGrid::isDiscardedKey(press), discarded);
    // A discarded key is swallowed; any other goes through the grid's own handling, which
    // passes it on as unused.
    QApplication::sendEvent(grid, &press);
    // An event passed on as unused ends up ignored, so the accepted flag tells a swallowed key
    // from the others.
    QCOMPARE(press.isAccepted(), discarded);
    QTest::keyClick(grid, Qt::Key_Delete, modifiers);
    // Neither the discarded key nor the plain one may delete a record, so the count is the same
    // for all five rows, both in the dataset and in the table.
    QCOMPARE(fdm->tbentidade.recordCount(), 3);
    QCOMPARE(fx.db.scalar(QStringLiteral("select count(*) from entidade")).toInt(), 3);
}

// The text has four letters and a blank. Correcting each letter after it was typed would signal s
// and then S, nine changes instead of five, and the first would carry the small letter.
void TestDataGrid::upperCaseValidator() {
    QLineEdit edit;
    setUpperCase(&edit);
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    typeText(&edit, QStringLiteral("são j"));
    QCOMPARE(edit.text(), QStringLiteral("SÃO J"));
    QCOMPARE(changes.size(), 5); // one change per letter, already in upper case
    QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("S"));
}

// Checks both directions between the memo and its field, including that merely showing a row
// writes nothing back.
void TestDataGrid::memoShowsAndWritesTheField() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    Dataset &ds = fdm->tbentidade;
    DbMemo memo;
    memo.bind(&fdm->dsentidade, QStringLiteral("enti_txt_objetocontrato"));
    QCOMPARE(memo.toPlainText(), QString());
    ds.load(Todas);
    // The field holds CR LF, while the memo's plain text has a single LF for each line break.
    QCOMPARE(memo.toPlainText(), QStringLiteral("linha um\nlinha dois"));
    QVERIFY(memo.isReadOnly()); // typing only while the row is edited
    ds.setRecNo(2);
    QCOMPARE(memo.toPlainText(), QStringLiteral("uma linha"));
    ds.setRecNo(0);

    ds.edit();
    QVERIFY(!memo.isReadOnly());
    // Without this the typed text would not land at the end of the second line.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, QStringLiteral(" e mais"));
    // The stored line breaks (CR LF) are kept; the cursor was not disturbed by the echo.
    QCOMPARE(ds.text(QStringLiteral("enti_txt_objetocontrato")),
             QStringLiteral("linha um\r\nlinha dois e mais"));
    // The memo counts a line break as one character: 8 + 1 + 10 + 7 = 26, while the field, with CR
    // LF, has 27.
    QCOMPARE(memo.textCursor().position(), memo.toPlainText().size());

    // A change made by code shows at once; cancelling shows the stored text again.
    ds.setValue(QStringLiteral("enti_txt_objetocontrato"), QStringLiteral("outro"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("outro"));
    ds.cancel();
    QCOMPARE(memo.toPlainText(), QStringLiteral("linha um\nlinha dois"));
    QVERIFY(memo.isReadOnly());

    // Showing a row whose text is empty does not touch the field.
    ds.setRecNo(1);
    // Editing makes the row writable, which is when a memo could store its empty text. Null and an
    // empty string are different values, so the field has to stay null.
    ds.edit();
    QVERIFY(ds.isNull(QStringLiteral("enti_txt_objetocontrato")));
    QCOMPARE(ds.value(QStringLiteral("enti_txt_objetocontrato")).isNull(), true);
    ds.cancel();
}

void TestDataGrid::editShowsAndWritesTheField() {
    DataFixture fx;
    addEntities(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    Dataset &ds = fdm->tbentidade;
    ds.load(Todas);
    DbEdit name;
    name.bind(&fdm->dsentidade, QStringLiteral("enti_var_nomeentidade"));
    DbEdit id;
    id.bind(&fdm->dsentidade, QStringLiteral("enti_int_id"));
    QCOMPARE(name.text(), QStringLiteral("00001 PREFEITURA DE ALFA"));
    // Nothing here sets a length, and a plain QLineEdit allows 32767 characters, so the limit
    // comes from the control.
    QCOMPARE(name.maxLength(), 120);
    QCOMPARE(id.text(), QStringLiteral("1"));
    QVERIFY(name.isReadOnly());

    ds.edit();
    // Puts the cursor after the last letter without selecting, so that X is added to the name and
    // does not replace it.
    name.end(false);
    QTest::keyClicks(&name, QStringLiteral("X"));
    QCOMPARE(ds.text(QStringLiteral("enti_var_nomeentidade")),
             QStringLiteral("00001 PREFEITURA DE ALFAX"));
    // A number is written when the edit is left.
    id.selectAll();
    // The selected 1 is replaced, so the edit reads 7, but the field still holds 1 until
    // updateRecord. Text differs: the X above reached its field at once.
    QTest::keyClicks(&id, QStringLiteral("7"));
    QCOMPARE(ds.value(QStringLiteral("enti_int_id")).toInt(), 1);
    // Called directly in place of moving the focus away.
    id.updateRecord();
    QCOMPARE(ds.value(QStringLiteral("enti_int_id")).toInt(), 7);
    // Both controls go back to the stored row, whether their field was written by a keystroke or
    // by updateRecord.
    ds.cancel();
    QCOMPARE(name.text(), QStringLiteral("00001 PREFEITURA DE ALFA"));
    QCOMPARE(id.text(), QStringLiteral("1"));
    ds.setRecNo(1);
    QCOMPARE(name.text(), QStringLiteral("00002 CAMARA DE BETA"));
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
