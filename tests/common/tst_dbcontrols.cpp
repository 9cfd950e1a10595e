/*
 * Types and picks in the bound controls and checks both ends each time: what the control shows and
 * what the dataset's row holds. The controls are bound to data sources of the shared module, and
 * the row must be in edit or insert before they can write to it. The last two tests use a small
 * record form, for its mode label and for its way of saving: confirm, fill, number, post, close.
 * Message boxes are answered by a scripted responder, whose answer has to be set before the save
 * that asks.
 */
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Visits.h"
#include "screens/Ufdm.h"
#include "screens/common/DbControls.h"
#include "screens/common/RecordForm.h"
#include "tests/support/Rows.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Two entities listed by place, and one visit to the second, loaded and being edited.
void editOneVisit(DataFixture &fx) {
    // The two orders disagree on purpose: by id entity 1 comes first, by place entity 2 does (A
    // before B). A lookup box that listed by id or by name would therefore show the wrong first
    // item. The visit points to entity 2.
    addEntity(fx.db, {.id = 1,
                      .name = QStringLiteral("00001 PREFEITURA DE ARAXA"),
                      .local = QStringLiteral("B")});
    addEntity(
        fx.db,
        {.id = 2, .name = QStringLiteral("00002 CAMARA DE UBERABA"), .local = QStringLiteral("A")});
    addVisit(fx.db, {.id = 1, .entity = 2, .date = QDate(2025, 3, 4)});
    fx.dm->tbentidade.load(QStringLiteral("select '1' as marcar, entidade.* from entidade "
                                          "order by enti_var_local"));
    fx.dm->tbvisita.load(QStringLiteral("select '1' as marcar, visita.* from visita"));
    // Leaves the visit in edit, so controls bound afterwards can be typed in at once.
    fx.dm->tbvisita.edit();
}

// A form over tbvisita that saves through the shared save road.
class VisitTestForm : public RecordForm {
public:
    VisitTestForm() : RecordForm(*fdm, nullptr, {QSize(400, 300), false, QStringLiteral("TESTE")}) {
        save = addButton(QStringLiteral("save"), QStringLiteral("Salvar"), 100);
    }
    // Lets a test run saveRecord with its own Save, without going through the button.
    void saveWith(const Save &s) { saveRecord(s); }
    QPushButton *save;
};

} // namespace

class TestDbControls : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each test, and around each row of a data-driven one.
    // The responder is a member, so the pointer handed over here stays valid until cleanup takes
    // it back.
    void init() { Messages::setResponder(&m_boxes); }
    void cleanup() {
        Messages::setResponder(nullptr);
        // Forgets the boxes seen, since the save test counts them from zero.
        m_boxes.clear();
    }

    void dateEditShowsTypesAndPicksDates();
    void partlyTypedDateIsNeverWrittenAndNamesItsField_data();
    void partlyTypedDateIsNeverWrittenAndNamesItsField();
    void lookupBoxListsTheListDatasetAndWritesTheKey();
    void dropDownAndMaskedEditWriteTheirField();
    void formModeComesFromTheLabelsExactWord_data();
    void formModeComesFromTheLabelsExactWord();
    void saveRoadStopsOnNoAndNumbersOnYes();

private:
    ScriptedResponder m_boxes;
};

// Follows one field through each way of changing it: blanking, typing and picking. It then checks
// the keys that open the calendar and the state once editing ends.
void TestDbControls::dateEditShowsTypesAndPicksDates() {
    DataFixture fx;
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    editOneVisit(fx);
    DbDateEdit edit;
    edit.bind(&fx.dm->dsvisita, QStringLiteral("visi_dte_datavisita"));
    QCOMPARE(edit.text(), QStringLiteral("04/03/2025"));

    // Blanked: the field becomes null and the edit reads the empty mask.
    edit.lineEdit()->selectAll();
    QTest::keyClick(edit.lineEdit(), Qt::Key_Delete);
    QCOMPARE(edit.text(), DbDateEdit::Empty);
    QVERIFY(edit.isBlank());
    QVERIFY(fx.dm->tbvisita.isNull(QStringLiteral("visi_dte_datavisita")));
    // A blank edit gives an invalid date without an error; only a partly typed one throws, as the
    // next test shows.
    QCOMPARE(edit.date(), QDate());

    // Typed day, month and year.
    edit.lineEdit()->setCursorPosition(0);
    // The digits fill the mask from the left and skip its separators, so 31122024 reads
    // 31/12/2024. The field has the date as soon as the last digit is in, without leaving the
    // edit.
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("31122024"));
    QCOMPARE(fx.dm->tbvisita.value(QStringLiteral("visi_dte_datavisita")).toDate(),
             QDate(2024, 12, 31));

    // Picked in the calendar.
    edit.showCalendar();
    QVERIFY(edit.calendar());
    // The calendar opens on the date just typed, not on the one first loaded.
    QCOMPARE(edit.calendar()->selectedDate(), QDate(2024, 12, 31));
    QCOMPARE(edit.calendar()->locale().language(), QLocale::Portuguese);
    // Stands for a click on a day; it has to change both the text and the field.
    emit edit.calendar()->clicked(QDate(2025, 1, 15));
    QCOMPARE(edit.text(), QStringLiteral("15/01/2025"));
    QCOMPARE(fx.dm->tbvisita.value(QStringLiteral("visi_dte_datavisita")).toDate(),
             QDate(2025, 1, 15));

    // From the keyboard, as a combo box's list: Alt+Down or F4 in the edit.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> openingKeys[] = {
        {Qt::Key_Down, Qt::AltModifier}, {Qt::Key_F4, Qt::NoModifier}};
    // Hiding the calendar at the start of each turn makes the visible check prove that this key
    // opened it, and not the one before.
    for (const auto &[key, modifiers] : openingKeys) {
        edit.calendar()->hide();
        QTest::keyClick(edit.lineEdit(), key, modifiers);
        QVERIFY(edit.calendar()->isVisible());
        QCOMPARE(edit.calendar()->selectedDate(), QDate(2025, 1, 15));
    }
    edit.calendar()->hide();
    QTest::keyClick(edit.lineEdit(), Qt::Key_Down); // Down alone moves nothing
    QVERIFY(!edit.calendar()->isVisible());

    // Not editing: read-only, the calendar stays shut.
    fx.dm->tbvisita.cancel();
    // Cancelling ends the edit state, and the control has to follow without being bound again.
    QVERIFY(edit.lineEdit()->isReadOnly());
    QVERIFY(!edit.calendarButton()->isEnabled());
}

// The first two stop before the mask is full: 121224 reads 12/12/24, with two digits of the year
// missing. The third fills it, but February has no day 31, so a full mask alone is not enough.
void TestDbControls::partlyTypedDateIsNeverWrittenAndNamesItsField_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("day only") << "12";
    QTest::newRow("two-digit year") << "121224";
    QTest::newRow("no such day") << "31022025";
}

void TestDbControls::partlyTypedDateIsNeverWrittenAndNamesItsField() {
    QFETCH(QString, typed);
    DataFixture fx;
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    editOneVisit(fx);
    DbDateEdit edit;
    edit.setAccessibleName(QStringLiteral("DATA"));
    edit.bind(&fx.dm->dsvisita, QStringLiteral("visi_dte_datavisita"));
    edit.lineEdit()->selectAll();
    // Blanking first makes the field null. If it is still null after the typing, nothing was
    // written; the loaded 4 March would otherwise hide that.
    QTest::keyClick(edit.lineEdit(), Qt::Key_Delete);
    edit.lineEdit()->setCursorPosition(0);
    QTest::keyClicks(edit.lineEdit(), typed);
    QVERIFY(!edit.isBlank());
    QVERIFY(fx.dm->tbvisita.isNull(QStringLiteral("visi_dte_datavisita")));
    // Writing another column of the row keeps what is being typed on the screen.
    const QString shown = edit.text();
    // The field is null, so a refresh from it would replace the typed digits with the empty mask.
    fx.dm->tbvisita.setValue(QStringLiteral("visi_var_local"), QStringLiteral("OUTRO"));
    QCOMPARE(edit.text(), shown);
    // So does reloading a list the row looks values up in.
    fx.dm->tbentidade.load(fx.dm->tbentidade.sql());
    QCOMPARE(edit.text(), shown);
    // Reading the date must throw; otherwise QFAIL ends the test. The message begins with the
    // accessible name set above, which tells the user which date to complete.
    try {
        edit.date();
        QFAIL("a partly typed date was read");
    } catch (const ConversionError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("DATA: ")), qPrintable(e.message()));
    }
    // The failed read leaves the row in edit, so the typing can go on.
    QCOMPARE(fx.dm->tbvisita.state(), Dataset::State::Edit);
}

void TestDbControls::lookupBoxListsTheListDatasetAndWritesTheKey() {
    DataFixture fx;
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    editOneVisit(fx);
    DbLookupComboBox box;
    box.bind(&fx.dm->dsvisita, QStringLiteral("lokup_entidade"));
    // The list dataset's order (by place), and the visit's entity shown.
    QCOMPARE(box.count(), 2);
    QCOMPARE(box.itemText(0), QStringLiteral("00002 CAMARA DE UBERABA"));
    QCOMPARE(box.text(), QStringLiteral("00002 CAMARA DE UBERABA"));

    QSignalSpy chosen(&box, &DbLookupComboBox::chosen);
    // One choice does three things: it signals once, writes key 1 to the visit and moves the list
    // dataset to entity 1, so other columns of the chosen entity can be read there.
    QVERIFY(box.choose(QStringLiteral("00001 PREFEITURA DE ARAXA")));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(fx.dm->tbvisita.value(QStringLiteral("enti_int_id")).toInt(), 1);
    QCOMPARE(fx.dm->tbentidade.value(QStringLiteral("enti_int_id")).toInt(), 1);

    // A reload of the list dataset refills the box; a key it no longer holds shows nothing.
    fx.dm->tbentidade.load(
        QStringLiteral("select '1' as marcar, entidade.* from entidade where enti_int_id = 2"));
    QCOMPARE(box.count(), 1);
    QCOMPARE(box.text(), QString());
    // The box shows nothing because the reloaded list holds only entity 2, but the visit keeps key
    // 1. Refilling a list must not write to the row.
    QCOMPARE(fx.dm->tbvisita.value(QStringLiteral("enti_int_id")).toInt(), 1);
}

void TestDbControls::dropDownAndMaskedEditWriteTheirField() {
    DataFixture fx;
    addEntity(fx.db, {.id = 1});
    addRequester(fx.db, {.id = 1, .entity = 1, .bond = QStringLiteral("PREFEITO")});
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    Dataset &requesters = fx.dm->tbresponsavel;
    requesters.load(QStringLiteral("select '1' as marcar, responsavel.* from responsavel"));
    requesters.edit();

    DbComboBox bond;
    bond.bind(&fx.dm->dsresponsavel, QStringLiteral("resp_var_vinculo"));
    // The items arrive after the binding, and the box still has to show the field's value.
    bond.setItems({QStringLiteral("PREFEITO"), QStringLiteral("CONTADOR")});
    QCOMPARE(bond.text(), QStringLiteral("PREFEITO"));
    bond.setCurrentIndex(1);
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex, so the
    // test sends it itself.
    emit bond.activated(1);
    QCOMPARE(requesters.text(QStringLiteral("resp_var_vinculo")), QStringLiteral("CONTADOR"));

    DbMaskEdit cpf;
    cpf.bind(&fx.dm->dsresponsavel, QStringLiteral("resp_chr_cpf"));
    // No number was given to the requester, so the edit shows just the mask's own points and dash.
    QCOMPARE(cpf.text(), QStringLiteral("   .   .   -  "));
    cpf.setCursorPosition(0);
    QTest::keyClicks(&cpf, QStringLiteral("12345678901"));
    // Eleven digits typed, fourteen characters stored: the separators are part of the field's text
    // and reach the table with it.
    QCOMPARE(requesters.text(QStringLiteral("resp_chr_cpf")), QStringLiteral("123.456.789-01"));
    requesters.post();
    QCOMPARE(fx.db.scalar(QStringLiteral("select resp_chr_cpf from responsavel")).toString(),
             QStringLiteral("123.456.789-01"));
}

// Only the two exact words select a mode. The label's initial SITUACAO, small letters or a
// trailing blank all give Other.
void TestDbControls::formModeComesFromTheLabelsExactWord_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("mode");
    QTest::newRow("new") << "CADASTRO" << int(FormMode::Cadastro);
    QTest::newRow("change") << "ALTERACAO" << int(FormMode::Alteracao);
    QTest::newRow("initial") << "SITUACAO" << int(FormMode::Other);
    QTest::newRow("small letters") << "cadastro" << int(FormMode::Other);
    QTest::newRow("trailing blank") << "ALTERACAO " << int(FormMode::Other);
}

void TestDbControls::formModeComesFromTheLabelsExactWord() {
    QFETCH(QString, word);
    QFETCH(int, mode);
    VisitTestForm form;
    QCOMPARE(form.lbsituacao->text(), QStringLiteral("SITUACAO"));
    // Asks whether the label would show if the form did, because the form itself is never shown
    // here. The label carries the mode and is not meant for the user.
    QVERIFY(!form.lbsituacao->isVisibleTo(&form));
    form.lbsituacao->setText(word);
    QCOMPARE(int(form.mode()), mode);
    // Setting a mode must put back the same word. Other is left out because several words lead to
    // it, so there is none to return to.
    if (mode != int(FormMode::Other)) {
        form.setMode(form.mode());
        QCOMPARE(form.lbsituacao->text(), word);
    }
}

// Saves the same new row twice, first refused and then confirmed, to show that a refusal changes
// nothing.
void TestDbControls::saveRoadStopsOnNoAndNumbersOnYes() {
    DataFixture fx;
    addEntity(fx.db, {.id = 1});
    // The highest number in use is 41, so the new visit is expected to get 42.
    addVisit(fx.db, {.id = 41, .entity = 1});
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    Dataset &visits = fx.dm->tbvisita;
    visits.load(QStringLiteral("select '1' as marcar, visita.* from visita"));
    visits.append();
    visits.setValue(QStringLiteral("enti_int_id"), 1);
    visits.setValue(QStringLiteral("visi_dte_datavisita"), QDate(2025, 3, 4));

    VisitTestForm form;
    form.show();
    int filled = 0;
    int after = 0;
    // The functions capture the counters and the dataset by reference, so these must outlive both
    // saves. The counters run on across the two calls.
    const RecordForm::Save save{.dataset = &visits,
                                .confirmation = QStringLiteral("Cadastramento.\r\rCadastrar ?"),
                                .numbering = TabelaCodigo::Visita,
                                .fill =
                                    [&] {
                                        ++filled;
                                        // In the logged-in user's name, as the server
                                        // requires.
                                        Visits::fillRegistration(visits, currentUser(),
                                                                 QDateTime::currentDateTime());
                                    },
                                .afterPost = [&] { ++after; }};

    m_boxes.answer(false);
    form.saveWith(save);
    QCOMPARE(m_boxes.seen().size(), 1);
    QCOMPARE(m_boxes.seen().at(0).caption, QStringLiteral("AVISO"));
    QCOMPARE(m_boxes.seen().at(0).text, QStringLiteral("Cadastramento.\r\rCadastrar ?"));
    // The refusal comes before the filling: the row is still an insert with its values, and the
    // form stays open for another try.
    QCOMPARE(filled, 0);
    QCOMPARE(visits.state(), Dataset::State::Insert);
    QVERIFY(form.isVisible());

    m_boxes.answer(true);
    form.saveWith(save);
    QCOMPARE(filled, 1);
    // One run each over both saves, so the refused one ran neither function.
    QCOMPARE(after, 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(visits.state(), Dataset::State::Browse);
    // Read from the table, not the dataset, to prove that the row was stored with its number. The
    // test never sets the status itself.
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select count(*) from visita where visi_int_id = 42 "
                                        "and visi_var_status = 'ATIVA'"))
                 .toInt(),
             1);
}

QTEST_MAIN(TestDbControls)
#include "tst_dbcontrols.moc"
