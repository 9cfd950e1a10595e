// The visit form and the cancellation screen, driven offscreen against a real database:
// a new visit from the list to the table, a change, the view, and the cancellation.
#include "data/sql/Errors.h"
#include "screens/Screens.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DbControls.h"
#include "screens/reports/PreviewWindow.h"
#include "screens/visits/UCadastroVisita.h"
#include "screens/visits/UCancelarVisita.h"
#include "screens/visits/UConsultaVisita.h"
#include "tests/support/Gui.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/visits/VisitFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace visits;

namespace {

// Drives the visit screens as a user would, with clicks and keystrokes, then checks both the
// stored row and the shared dataset `fdm->tbvisita`. Each test builds its own DataFixture, logs
// in, opens the lists and only then creates a screen. Work on a modal screen is registered before
// the click that opens it, because that click returns only once the screen is closed.
// ScriptedResponder takes the place of message boxes: answers are queued before the click that
// asks, and the messages are read back from seen(). storedVisit() reads the row from the database,
// independently of what the dataset holds.
const QString LongName = QStringLiteral("ANA ") + QString(196, QLatin1Char('S')); // 200 letters

// Requesters of ALFA (one inactive) and of BETA, named so that their order shows.
void addRequesters(TestDatabase &db) {
    // Ids and names are ordered differently: by name the four come out as ids 1, 4, 3, 2, so a
    // list left in id order fails the comparisons.
    addRequester(db, {.id = 1, .entity = 1, .name = LongName, .bond = QStringLiteral("PREFEITA")});
    addRequester(
        db,
        {.id = 2, .entity = 1, .name = QStringLiteral("ZECA"), .bond = QStringLiteral("CONTADOR")});
    // An inactive requester of the same entity: must be missing from the form's choice for ALFA,
    // yet present in the full requester list.
    addRequester(
        db,
        {.id = 3, .entity = 1, .name = QStringLiteral("BIA"), .status = QStringLiteral("INATIVO")});
    // Belongs to entity 2, so this name turning up among ALFA's requesters would show that the
    // entity is not being applied to the list.
    addRequester(db, {.id = 4, .entity = 2, .name = QStringLiteral("BETO")});
}

// The lists the main window opens when it is shown.
void openMainWindowLists() {
    // The tests create the screens without a main window, so they open these two datasets
    // themselves, after the login and before the first screen.
    fdm->tbentidade.open();
    fdm->tbresponsavel.open();
}

// Keeps the order of the box, so comparing the result checks the sorting as well as the contents.
QStringList items(const QComboBox *box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// Returns the row as column name to value, which lets a test compare single columns or two whole
// snapshots. An unknown id gives an empty map, and looking up a column in that yields an invalid
// value that converts to 0 or an empty string.
QVariantMap storedVisit(TestDatabase &db, int id) {
    const ResultSet r =
        db.query(QStringLiteral("select * from visita where visi_int_id = ?"), {id});
    QVariantMap row;
    // Without this return, rows[0] below would reach into an empty result.
    if (r.rows.empty()) return row;
    for (size_t c = 0; c < r.columns.size(); ++c)
        row.insert(r.columns[c].name, r.rows[0][int(c)]);
    return row;
}

// Runs checks on a modal screen once it is shown; a screen that a failed check left open is
// closed, so that the test ends instead of waiting.
template <class T> void onShown(std::function<void(T *)> body) {
    // The handler runs after onShown() has returned, so body is captured by copy. What body itself
    // captures by reference are locals of the test, which stay alive because the test is still
    // inside the click that opened the screen.
    whenShown<T>([body](T *screen) {
        screen->activateWindow();
        // Focus checks and simulated keys depend on the window being active, so this waits for the
        // activation before body starts.
        QVERIFY(QTest::qWaitForWindowActive(screen));
        body(screen);
        // A failed QVERIFY or QCOMPARE inside body returns from body alone, so this line is still
        // reached and ends the modal screen. For the same reason, a test that must know body ran
        // to its end sets a flag there.
        if (screen->isVisible()) screen->reject();
    });
}

// A form opened directly on a prepared record, as the list opens it.
struct OpenForm {
    // Uses show() and not a modal run, so the test goes on at once and works the form directly,
    // without onShown(). The visit dataset has to be loaded beforehand, since the record is
    // appended to it or edited in it here.
    explicit OpenForm(FormMode mode) {
        if (mode == FormMode::Cadastro)
            fdm->tbvisita.append();
        else
            fdm->tbvisita.edit();
        form.setMode(mode);
        form.show();
    }
    // Being a member, the form is constructed before the constructor body runs; the dataset
    // therefore enters insert or edit state with the form already existing, and before setMode()
    // and show().
    TFCad_Visita form{*fdm};
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests share no fixture object; what they have in common are globals such
// as fdm and the current user.
class TestVisitasCadastro : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test and each data row, so a login from the previous one
    // does not carry over.
    void init() { currentUser().clear(); }
    void newVisitFromTheListToTheTable_data();
    void newVisitFromTheListToTheTable();
    void checksAndConfirmationStopTheSave_data();
    void checksAndConfirmationStopTheSave();
    void partlyTypedDateIsReportedAndKept_data();
    void partlyTypedDateIsReportedAndKept();
    void updateBox();
    void changeKeepsTheRegistrationColumns();
    void changeOfAVisitCancelledMeanwhileIsRefused();
    void viewIsReadOnlyAndShowsTheCancellation();
    void cancellation_data();
    void cancellation();
};

// Both kinds of login must end in the same stored visit, with BRUNA and the Analyst number as
// technician; the expectations in the test do not branch on the row.
void TestVisitasCadastro::newVisitFromTheListToTheTable_data() {
    QTest::addColumn<bool>("ownAccount");
    QTest::newRow("legacy shared account") << false;
    // The server's rules then check who records the visit, and when.
    QTest::newRow("the analyst's own account") << true;
}

// Goes the whole way: opens the form from the list, fills it in, confirms, declines printing, then
// checks the messages, the stored row and the state the datasets are left in.
void TestVisitasCadastro::newVisitFromTheListToTheTable() {
    QFETCH(bool, ownAccount);
    DataFixture fx;
    addOffice(fx.db);
    addRequesters(fx.db);
    if (ownAccount)
        logIn(QStringLiteral("ANALISTA"));
    else
        fx.logInShared(Analyst);
    openMainWindowLists();
    ScriptedResponder answers;
    TFConsulta_Visita list(*fdm);
    FConsulta_Visita = &list;
    list.show();
    // The starting point for the later check: this login holds visits 6 and 1, and the saved one
    // must be added behind them.
    QCOMPARE(heldVisits(), (QList<int>{6, 1}));
    if (ownAccount) {
        // A visit numbered at the top of the range, by hand: refused, and the numbering goes
        // on from the highest number.
        bool refused = false;
        // The flag stays false if the insert goes through, so the test fails unless an exception
        // arrives. 2147483647 is the largest 32-bit signed integer; had the row stayed, the next
        // visit could not be number 7 as expected further down.
        try {
            fdm->conexao.execute(
                QStringLiteral("insert into visita (visi_int_id, enti_int_id, "
                               "visi_chr_cpftecnico, visi_var_nometecnico, "
                               "visi_chr_cpfanalista, visi_dte_cadastradodia, visi_var_status) "
                               "values (2147483647, 1, ?, 'BRUNA', ?, now(), 'ATIVA')"),
                {Analyst, Analyst});
        } catch (const DbError &e) {
            // Matching part of the text makes sure the refusal is the numbering rule and not some
            // other constraint on the row.
            refused = e.message().contains(QStringLiteral("deve ser o seguinte ao maior"));
        }
        QVERIFY(refused);
    }

    QStringList requesterLists;
    // Registered ahead of the click on BitBtn1 below; the body runs while that click is still in
    // progress.
    onShown<TFCad_Visita>([&](TFCad_Visita *f) {
        QCOMPARE(f->lbsituacao->text(), QStringLiteral("CADASTRO"));
        QCOMPARE(f->focusWidget(), f->tpdata->lineEdit());
        // The empty date still shows its mask: blanks for the digits with the two slashes in
        // place.
        QCOMPARE(f->tpdata->text(), QStringLiteral("  /  /    "));
        // isVisibleTo() asks whether the page would show when the form does, so the answer does
        // not depend on the form's own state on screen. In the view test the same page has to be
        // visible.
        QVERIFY(!f->Page03->isVisibleTo(f));
        // The view test expects the reverse: print and close enabled, save and cancel disabled.
        QVERIFY(!f->btnimprimir->isEnabled() && !f->btnfechar->isEnabled());
        // The active entities, by description.
        QCOMPARE(items(f->lokup_entidade),
                 (QStringList{QStringLiteral("00002 CAMARA DE BETA"),
                              QStringLiteral("00001 PREFEITURA DE ALFA")}));
        // Only the digits are typed, as the mask supplies the slashes: 05032025 becomes
        // 05/03/2025, a Wednesday, hence QUARTA-FEIRA once Tab has left the field.
        typeDate(f->tpdata, QStringLiteral("05032025"));
        QTest::keyClick(f->tpdata->lineEdit(), Qt::Key_Tab);
        QCOMPARE(fdm->tbvisita.text(QStringLiteral("visi_var_diasemana")),
                 QStringLiteral("QUARTA-FEIRA"));
        QVERIFY(f->lokup_entidade->choose(QStringLiteral("00001 PREFEITURA DE ALFA")));
        // Taken before and after choosing a requester, because the choice must not narrow the list
        // to the chosen name.
        requesterLists << items(f->lokup_responsavel).join(QLatin1Char('|'));
        QVERIFY(f->lokup_responsavel->choose(LongName));
        requesterLists << items(f->lokup_responsavel).join(QLatin1Char('|'));
        f->memotarefas->setFocus();
        typeText(f->memotarefas, QStringLiteral("Manutenção e instalação"));
        // Queued before the click, since both questions are asked while it runs. They are used in
        // order: Yes to registering, No to printing.
        answers.answer(true);  // register
        answers.answer(false); // no print
        f->btncadastrar->click();
    });
    // Returns when the form has closed, so everything below sees the finished save.
    list.BitBtn1->click();

    // The active requesters of the entity, by name, before and after the requester's choice.
    const QString alfaRequesters = LongName + QStringLiteral("|ZECA");
    QCOMPARE(requesterLists, (QStringList{alfaRequesters, alfaRequesters}));
    // Exactly two messages: an error or a warning during the save would change the count.
    QCOMPARE(answers.seen().size(), 2);
    QCOMPARE(answers.seen()[0].text,
             QStringLiteral("Cadastramento.\r\rCadastrar essa Visita Técnica ?"));
    QCOMPARE(answers.seen()[1].text,
             QStringLiteral("Impressão.\r\rDeseja Imprimir essa Visita Técnica ?"));

    // The fixture starts with six visits, so the new one must be number 7.
    const QVariantMap v = storedVisit(fx.db, 7);
    // Checked first because an empty map would turn the comparisons below into misleading
    // mismatches against 0 and empty strings.
    QVERIFY(!v.isEmpty());
    QCOMPARE(v.value("visi_dte_datavisita").toDate(), QDate(2025, 3, 5));
    QCOMPARE(v.value("visi_var_diasemana").toString(), QStringLiteral("QUARTA-FEIRA"));
    QCOMPARE(v.value("enti_int_id").toInt(), 1);
    QCOMPARE(v.value("enti_var_numentidade").toString(), QStringLiteral("00001"));
    // Two forms of the entity name are stored: this column has number and description as in the
    // choice list, while visi_var_local has the shorter PREFEITURA ALFA.
    QCOMPARE(v.value("visi_var_nomeentidade").toString(),
             QStringLiteral("00001 PREFEITURA DE ALFA"));
    QCOMPARE(v.value("visi_var_local").toString(), QStringLiteral("PREFEITURA ALFA"));
    QCOMPARE(v.value("resp_int_id").toInt(), 1);
    // All 200 letters must arrive, so any shortening on the way from the box to the table would
    // fail here.
    QCOMPARE(v.value("visi_var_assinatura").toString(), LongName);
    QCOMPARE(v.value("visi_var_vinculosolicitante").toString(), QStringLiteral("PREFEITA"));
    // The accents typed into the services are gone in the stored text, whereas the contract text
    // checked below keeps its own (LOCAÇÃO).
    QCOMPARE(v.value("visi_txt_tarefasrealizadas").toString(),
             QStringLiteral("Manutencao e instalacao"));
    QCOMPARE(v.value("visi_var_nometecnico").toString(), QStringLiteral("BRUNA"));
    QCOMPARE(v.value("visi_chr_cpftecnico").toString(), Analyst);
    QCOMPARE(v.value("visi_chr_cpfanalista").toString(), Analyst);
    QCOMPARE(v.value("visi_var_status").toString(), QStringLiteral("ATIVA"));
    // The time is set during the save, so it can't be compared exactly; a difference of under 120
    // seconds in either direction passes.
    QVERIFY(
        qAbs(v.value("visi_dte_cadastradodia").toDateTime().secsTo(QDateTime::currentDateTime())) <
        120);
    // A registration leaves the change date null; the change test expects it to be filled.
    QVERIFY(v.value("visi_dte_alteradodia").isNull());
    QCOMPARE(v.value("visi_txt_objetocontrato").toString(),
             QStringLiteral("CONTRATO 1/2025 LOCAÇÃO"));
    QVERIFY(v.value("visi_dte_canceladodia").isNull());

    // The list shows the dataset as the form left it, and every requester is listed again.
    QCOMPARE(heldVisits(), (QList<int>{6, 1, 7}));
    QCOMPARE(fdm->tbvisita.value(QStringLiteral("visi_int_id")).toInt(), 7);
    QVERIFY(!fdm->tbvisita.isEditing());
    // Of every entity and status, by name (the inactive BIA and BETA's BETO included), each
    // ticked for the requester list's "*" column.
    QCOMPARE(fdm->tbresponsavel.recordCount(), 4);
    QStringList heldRequesters;
    const Dataset &requesters = fdm->tbresponsavel;
    QVERIFY(requesters.hasField(QStringLiteral("marcar")));
    // Walks the records in dataset order, so the comparison after the loop covers the order too.
    for (int r = 0; r < requesters.recordCount(); ++r) {
        heldRequesters << requesters.displayTextAt(
            r, requesters.fieldIndex(QStringLiteral("resp_var_responsavel")));
        QCOMPARE(requesters.displayTextAt(r, requesters.fieldIndex(QStringLiteral("marcar"))),
                 QStringLiteral("1"));
    }
    QCOMPARE(heldRequesters, (QStringList{LongName, QStringLiteral("BETO"), QStringLiteral("BIA"),
                                          QStringLiteral("ZECA")}));
}

// An empty focus means that the focus is not checked. The kind travels as an int and is compared
// with the message's kind converted the same way.
void TestVisitasCadastro::checksAndConfirmationStopTheSave_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("entity");
    QTest::addColumn<QString>("services");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message"); // the whole text, or a part of an error's
    QTest::addColumn<QString>("focus");
    const int warning = int(MessageKind::Warning);
    // Each of the three warning rows leaves out one field and fills the other two, so the warning
    // can only come from the missing one.
    QTest::newRow("no date") << "" << true << "x" << warning << "Escolher uma Data."
                             << "tpdata";
    QTest::newRow("no entity") << "05032025" << false << "x" << warning << "Escolher uma Entidade."
                               << "lokup_entidade";
    QTest::newRow("no services") << "05032025" << true << "" << warning
                                 << "Preencher Serviços Adicionais."
                                 << "memotarefas";
    QTest::newRow("partly typed date") << "0503" << true << "x" << int(MessageKind::Error) << "DATA"
                                       << "";
    // Everything is filled in, so the save gets as far as its question; No must then stop it just
    // as a failed check does.
    QTest::newRow("no to the question") << "05032025" << true << "x" << int(MessageKind::Question)
                                        << "Cadastramento.\r\rCadastrar essa Visita Técnica ?"
                                        << "";
}

// Fills the form according to the row, clicks save once, and checks that a single message came,
// that nothing was written and that cancelling restores the list.
void TestVisitasCadastro::checksAndConfirmationStopTheSave() {
    QFETCH(QString, date);
    QFETCH(bool, entity);
    QFETCH(QString, services);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    openMainWindowLists();
    // No list screen is opened in this test, so the dataset is loaded here, before OpenForm
    // appends a record to it.
    fdm->tbvisita.load(VisitQueries::SqlAtivas);
    ScriptedResponder answers; // answers No
    OpenForm open(FormMode::Cadastro);
    TFCad_Visita &f = open.form;
    if (entity) QVERIFY(f.lokup_entidade->choose(QStringLiteral("00002 CAMARA DE BETA")));
    if (!services.isEmpty()) QTest::keyClicks(f.memotarefas, services);
    if (!date.isEmpty()) typeDate(f.tpdata, date);
    // Filling in the fields can raise messages of its own, for example for the partly typed date;
    // dropping them leaves just what the save reports.
    answers.clear();
    f.btncadastrar->click();

    // One message means that the save stopped at the first obstacle: a failed check is not
    // followed by the question.
    QCOMPARE(answers.seen().size(), 1);
    QVERIFY2(int(answers.seen()[0].kind) == kind, qPrintable(answers.seen()[0].text));
    if (kind == int(MessageKind::Error)) {
        QVERIFY2(answers.seen()[0].text.contains(message), qPrintable(answers.seen()[0].text));
    } else {
        QCOMPARE(answers.seen()[0].caption, QStringLiteral("AVISO"));
        QCOMPARE(answers.seen()[0].text, message);
    }
    if (!focus.isEmpty()) {
        QWidget *focused = f.focusWidget();
        QVERIFY(focused);
        // The focus may be in an inner widget, such as the line edit inside tpdata, so the
        // parent's name counts as well.
        const bool inside =
            focused->objectName() == focus ||
            (focused->parentWidget() && focused->parentWidget()->objectName() == focus);
        QVERIFY2(inside, qPrintable(focused->objectName()));
    }
    // Nothing written: the record is pending and the form open.
    QCOMPARE(fdm->tbvisita.state(), Dataset::State::Insert);
    QVERIFY(f.isVisible());
    QCOMPARE(fx.db.scalar(QStringLiteral("select count(*) from visita")).toInt(), 6);
    // Cancelling must drop the pending record: the administrator's list is back to 5, 6, 2, 1,
    // with no seventh row.
    f.btncancelar->click();
    QVERIFY(!f.isVisible());
    QCOMPARE(heldVisits(), (QList<int>{5, 6, 2, 1}));
}

// The flags pick what happens before the date is typed and what makes the form take it: leaving
// the field with Tab, or choosing an entity while the date is still incomplete.
void TestVisitasCadastro::partlyTypedDateIsReportedAndKept_data() {
    QTest::addColumn<bool>("afterWarning"); // Tab after the empty-date warning of a save
    QTest::addColumn<bool>("entityAfter");  // an entity chosen after the date was typed
    QTest::newRow("tab after the empty-date warning") << true << false;
    QTest::newRow("entity chosen after the date") << false << true;
    QTest::newRow("entity chosen after the warning") << true << true;
}

// The typed text and the record are checked separately: the edit must keep the incomplete date
// while the field in the dataset stays null.
void TestVisitasCadastro::partlyTypedDateIsReportedAndKept() {
    QFETCH(bool, afterWarning);
    QFETCH(bool, entityAfter);
    DataFixture fx;
    addOffice(fx.db);
    addRequesters(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    openMainWindowLists();
    fdm->tbvisita.load(VisitQueries::SqlAtivas);
    OpenForm open(FormMode::Cadastro);
    TFCad_Visita &f = open.form;
    // QApplication::focusWidget(), used below, reports a widget only while the application's
    // window is active.
    showActive(f);
    if (!entityAfter) QVERIFY(f.lokup_entidade->choose(QStringLiteral("00001 PREFEITURA DE ALFA")));
    f.memotarefas->setFocus();
    QTest::keyClicks(f.memotarefas, QStringLiteral("x"));
    if (afterWarning) {
        // The warning in a real box, which the user closes; he then types into the form once
        // it has the input again, in the date edit that the check focused.
        QString warned;
        // No ScriptedResponder exists yet at this point, so the warning opens as a real message
        // box. The handler is set before the click because the box holds the click until it is
        // accepted.
        whenShown<QMessageBox>([&](QMessageBox *box) {
            warned = box->text();
            box->accept();
        });
        f.btncadastrar->click();
        QCOMPARE(warned, QStringLiteral("Escolher uma Data."));
        // The form gets its activation back through events after the box has closed, so this polls
        // instead of checking once.
        QTRY_VERIFY(f.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), f.tpdata->lineEdit());
    }
    // Created only now, so the empty-date warning is not among the messages counted at the end.
    ScriptedResponder answers;
    // Day and month are complete and the four places of the year stay blank: 0503 shows as 05/03/
    // and four blanks.
    typeDate(f.tpdata, QStringLiteral("0503"));
    const QString typed = QStringLiteral("05/03/    ");
    QCOMPARE(f.tpdata->text(), typed);
    if (entityAfter) {
        QVERIFY(f.lokup_entidade->choose(QStringLiteral("00001 PREFEITURA DE ALFA")));
        // The entity is taken and its requesters listed all the same.
        QCOMPARE(fdm->tbvisita.text(QStringLiteral("visi_var_nomeentidade")),
                 QStringLiteral("00001 PREFEITURA DE ALFA"));
        QCOMPARE(items(f.lokup_responsavel), (QStringList{LongName, QStringLiteral("ZECA")}));
    } else {
        QTest::keyClick(f.tpdata->lineEdit(), Qt::Key_Tab);
    }

    // The date conversion message, naming the field; what was typed stays to be completed.
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Error);
    QVERIFY2(answers.seen()[0].text.startsWith(QStringLiteral("DATA: \"05/03/    \"")),
             qPrintable(answers.seen()[0].text));
    QCOMPARE(f.tpdata->text(), typed);
    QVERIFY(fdm->tbvisita.isNull(QStringLiteral("visi_dte_datavisita")));
    QCOMPARE(fdm->tbvisita.state(), Dataset::State::Insert);
    f.btncancelar->click();
}

// The box is offered with the default login and hidden when the login is made with NAO. Ticking it
// replaces the whole services text, so Troca de senha is lost and not added to.
void TestVisitasCadastro::updateBox() {
    DataFixture fx;
    addOffice(fx.db);
    logIn(QStringLiteral("ADMINISTRADOR"));
    openMainWindowLists();
    fdm->tbvisita.load(VisitQueries::SqlAtivas);
    {
        // The inner block destroys the first form before the second login, so the next form is
        // built under the new user's settings.
        OpenForm open(FormMode::Cadastro);
        TFCad_Visita &f = open.form;
        QVERIFY(f.cheqatualizacao->isVisibleTo(&f));
        QCOMPARE(f.cheqatualizacao->text(), QStringLiteral(" REALIZADO ATUALIZAÇÃO TRAXO e WEB "));
        QTest::keyClicks(f.memotarefas, QStringLiteral("Troca de senha"));
        f.cheqatualizacao->click();
        QCOMPARE(f.memotarefas->toPlainText(), QStringLiteral("Atualizado Sistema TRAXO e WEB."));
        f.cheqatualizacao->click(); // unticking brings nothing back
        QCOMPARE(f.memotarefas->toPlainText(), QStringLiteral("Atualizado Sistema TRAXO e WEB."));
        f.btncancelar->click();
    }
    logIn(QStringLiteral("ADMINISTRADOR"), QStringLiteral("NAO"));
    OpenForm open(FormMode::Cadastro);
    QVERIFY(!open.form.cheqatualizacao->isVisibleTo(&open.form));
    open.form.btncancelar->click();
}

// Changes a stored visit from the list and checks three groups of columns: those that must stay,
// those that follow the new input, and those that record who changed it.
void TestVisitasCadastro::changeKeepsTheRegistrationColumns() {
    DataFixture fx;
    addOffice(fx.db);
    addRequesters(fx.db);
    // Gives the visit requester 2 with bond CONTADOR, so that choosing requester 1 later changes
    // both key and bond visibly while the signature should remain ZECA.
    fx.db.exec(QStringLiteral("update visita set resp_int_id = 2, visi_var_assinatura = 'ZECA', "
                              "visi_var_vinculosolicitante = 'CONTADOR' where visi_int_id = 1"));
    // Taken after the preparation above, so it is the state the change starts from.
    const QVariantMap before = storedVisit(fx.db, 1);
    logIn(QStringLiteral("ADMINISTRADOR"));
    openMainWindowLists();
    ScriptedResponder answers;
    TFConsulta_Visita list(*fdm);
    list.show();
    // Makes visit 1 the current record, which is the one the change button opens.
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 1));

    onShown<TFCad_Visita>([&](TFCad_Visita *f) {
        QCOMPARE(f->lbsituacao->text(), QStringLiteral("ALTERACAO"));
        QCOMPARE(f->focusWidget(), f->grupocabecalho);
        QCOMPARE(f->lokup_entidade->text(), QStringLiteral("00001 PREFEITURA DE ALFA"));
        QCOMPARE(f->tpdata->text(), QStringLiteral("10/03/2025"));
        // 14/03/2025 is a Friday, so the weekday has to follow the date to SEXTA-FEIRA.
        typeDate(f->tpdata, QStringLiteral("14032025"));
        // Another requester: the stored requester name stays, key and bond change.
        QCOMPARE(f->lokup_responsavel->text(), QStringLiteral("ZECA"));
        QVERIFY(f->lokup_responsavel->choose(LongName));
        // Selects the old text so that typing replaces it.
        f->memotarefas->selectAll();
        typeText(f->memotarefas, QStringLiteral("Configuração do módulo"));
        answers.answer(true);
        f->btncadastrar->click();
    });
    list.BitBtn2->click();

    QCOMPARE(answers.seen().size(), 1); // no offer to print after a change
    QCOMPARE(answers.seen()[0].text,
             QStringLiteral("Alteração.\r\rCadastrar Alteração nessa Visita Técnica ?"));
    const QVariantMap v = storedVisit(fx.db, 1);
    for (const char *kept : {"visi_int_id", "visi_var_status", "visi_chr_cpfanalista",
                             "visi_var_assinatura", "visi_dte_cadastradodia"})
        QCOMPARE(v.value(kept), before.value(kept));
    QCOMPARE(v.value("visi_var_assinatura").toString(), QStringLiteral("ZECA"));
    QCOMPARE(v.value("resp_int_id").toInt(), 1);
    QCOMPARE(v.value("visi_var_vinculosolicitante").toString(), QStringLiteral("PREFEITA"));
    QCOMPARE(v.value("visi_dte_datavisita").toDate(), QDate(2025, 3, 14));
    QCOMPARE(v.value("visi_var_diasemana").toString(), QStringLiteral("SEXTA-FEIRA"));
    // The technician becomes the user who makes the change, while visi_chr_cpfanalista is among
    // the columns kept above.
    QCOMPARE(v.value("visi_var_nometecnico").toString(), QStringLiteral("CARLOS"));
    QCOMPARE(v.value("visi_chr_cpftecnico").toString(), Admin);
    QVERIFY(!v.value("visi_dte_alteradodia").isNull());
    QCOMPARE(v.value("visi_txt_objetocontrato").toString(),
             QStringLiteral("CONTRATO 1/2025 LOCAÇÃO"));
    QCOMPARE(v.value("visi_txt_tarefasrealizadas").toString(),
             QStringLiteral("Configuracao do modulo"));
}

// The form holds the record as it was when editing began, and the database row changes behind it;
// the save has to notice this and leave the row alone.
void TestVisitasCadastro::changeOfAVisitCancelledMeanwhileIsRefused() {
    DataFixture fx;
    addOffice(fx.db);
    addRequesters(fx.db);
    const QVariantMap before = storedVisit(fx.db, 1);
    logIn(QStringLiteral("ADMINISTRADOR"));
    openMainWindowLists();
    ScriptedResponder answers;
    TFConsulta_Visita list(*fdm);
    list.show();
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 1));

    bool stayedOpen = false;
    onShown<TFCad_Visita>([&](TFCad_Visita *f) {
        f->memotarefas->selectAll();
        typeText(f->memotarefas, QStringLiteral("Outro servico"));
        // Another user cancels the visit meanwhile.
        fx.db.exec(QStringLiteral("update visita set visi_var_status = 'CANCELADA', "
                                  "visi_var_canceladopor = 'BRUNA', visi_dte_canceladodia = "
                                  "'2025-03-20 14:05:00' where visi_int_id = 1"));
        // Yes to the question: the refusal comes after the confirmation, which is why two messages
        // are expected.
        answers.answer(true);
        f->btncadastrar->click();
        // Read right after the click, because onShown() closes the form as soon as this body ends;
        // after the list's click returns it would be too late.
        stayedOpen = f->isVisible() && fdm->tbvisita.isEditing();
    });
    list.BitBtn2->click();

    QVERIFY(stayedOpen);
    QCOMPARE(answers.seen().size(), 2);
    QCOMPARE(answers.seen()[1].kind, MessageKind::Error);
    QCOMPARE(answers.seen()[1].text,
             QStringLiteral("Esta visita foi CANCELADA por BRUNA em 20/03/2025 às 14:05, depois "
                            "que você começou a alterá-la.\r\rA alteração não foi gravada."));
    // The old services text proves that nothing of the change was written, and the status that the
    // other user's cancellation survived.
    const QVariantMap v = storedVisit(fx.db, 1);
    QCOMPARE(v.value("visi_txt_tarefasrealizadas"), before.value("visi_txt_tarefasrealizadas"));
    QCOMPARE(v.value("visi_var_status").toString(), QStringLiteral("CANCELADA"));
}

// Opens a cancelled visit by double click, checks which parts are locked, prints twice, and
// compares the whole row with its snapshot to show that viewing writes nothing.
void TestVisitasCadastro::viewIsReadOnlyAndShowsTheCancellation() {
    DataFixture fx;
    addOffice(fx.db);
    fx.db.exec(QStringLiteral("update visita set visi_var_motivocancelamento = 'DUPLICADA' "
                              "where visi_int_id = 3"));
    const QVariantMap before = storedVisit(fx.db, 3);
    logIn(QStringLiteral("ADMINISTRADOR"));
    openMainWindowLists();
    ScriptedResponder answers;
    TFConsulta_Visita list(*fdm);
    FConsulta_Visita = &list;
    list.show();
    // Brings the cancelled visits into the list; visit 3 is not among the active ones, so locate()
    // would not find it otherwise.
    list.cheqcancelada->click();
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 3));

    // Set near the end of the body. A check failing earlier leaves it false, and so does a double
    // click that opens no form.
    bool checked = false;
    onShown<TFCad_Visita>([&](TFCad_Visita *f) {
        for (QWidget *w : std::initializer_list<QWidget *>{f->Page01, f->Page02, f->Page03,
                                                           f->btncadastrar, f->btncancelar})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(f->btnimprimir->isEnabled() && f->btnfechar->isEnabled());
        QVERIFY(f->Page03->isVisible());
        QCOMPARE(f->edmotivocancelamento->text(), QStringLiteral("DUPLICADA"));
        QCOMPARE(f->tpdatacancelamento->text(), QStringLiteral("11/03/2025"));
        // Each print opens the sheet of the visit on the form; closing it returns to the form.
        QStringList printed;
        // The second pass shows that printing works again after a preview was closed and still
        // prints the same visit.
        for (int i = 0; i < 2; ++i) {
            // Set in each pass before the click that opens the preview. It searches the bands of
            // the first page for the visit number and then closes the window.
            whenShown<PreviewWindow>([&](PreviewWindow *w) {
                for (const report::PlacedBand &band : w->paginator().page(0).bands)
                    for (const report::Element &e : band.elements)
                        if (e.name == QLatin1String("lbnumerovisita")) printed << e.text;
                w->btnfechar->click();
            });
            f->btnimprimir->click();
        }
        QCOMPARE(printed, (QStringList{QStringLiteral("00003"), QStringLiteral("00003")}));
        QVERIFY(f->isVisible());
        checked = true;
        f->btnfechar->click();
    });
    // Double click on a row.
    const QRect cell = list.gridvisita->cellRect(0, QStringLiteral("visi_var_local"));
    QTest::mouseDClick(list.gridvisita->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(checked);
    QCOMPARE(answers.seen().size(), 0);
    QCOMPARE(storedVisit(fx.db, 3), before);
    QVERIFY(!fdm->tbvisita.isEditing());
}

// The test reads the messages column as a switch: warning selects the check of the warning, and
// the other value the check of the question.
void TestVisitasCadastro::cancellation_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("status");   // stored afterwards
    QTest::addColumn<QString>("messages"); // captions and first words seen
    QTest::newRow("confirmed") << "cliente desistiu" << true << "CANCELADA"
                               << "question";
    // A single blank counts as a reason and is stored as it is; only the empty text in the last
    // row is turned down.
    QTest::newRow("blank reason accepted") << " " << true << "CANCELADA"
                                           << "question";
    QTest::newRow("declined, then given up") << "engano" << false << "ATIVA"
                                             << "question";
    // The Yes is queued but not used, since the warning comes before the question.
    QTest::newRow("empty reason") << "" << true << "ATIVA"
                                  << "warning";
}

// Runs the cancellation from the list's menu action and then checks either that just the
// cancellation columns changed or that the row is identical to before.
void TestVisitasCadastro::cancellation() {
    QFETCH(QString, reason);
    QFETCH(bool, yes);
    QFETCH(QString, status);
    QFETCH(QString, messages);
    DataFixture fx;
    addOffice(fx.db);
    const QVariantMap before = storedVisit(fx.db, 1);
    logIn(QStringLiteral("ANALISTA"));
    openMainWindowLists();
    ScriptedResponder answers;
    TFConsulta_Visita list(*fdm);
    list.show();
    QVERIFY(fdm->tbvisita.locate(QStringLiteral("visi_int_id"), 1));

    bool shown = false;
    onShown<TFCancelar_Visita>([&](TFCancelar_Visita *c) {
        shown = true;
        QCOMPARE(c->lbnumerovisita->text(), QStringLiteral("00001"));
        QCOMPARE(c->lbnumeroentidade->text(), QStringLiteral("00001"));
        QCOMPARE(c->lbdata->text(), QStringLiteral("10/03/2025"));
        QCOMPARE(c->lbdescricaoentidade->text(), QStringLiteral("PREFEITURA ALFA"));
        QCOMPARE(c->focusWidget(), c->edmotivo);
        QVERIFY(c->lbsituacao == nullptr);
        QTest::keyClicks(c->edmotivo, reason);
        // The field turns the typing into capitals at once, so the stored reason is compared in
        // capitals too.
        QCOMPARE(c->edmotivo->text(), reason.toUpper());
        answers.answer(yes);
        c->btncadastrar->click();
        // After a No or the warning the screen is still open, and BitBtn3 leaves it without
        // cancelling the visit.
        if (c->isVisible()) c->BitBtn3->click();
    });
    list.CancelarVisita1->trigger();
    QVERIFY(shown);

    QCOMPARE(answers.seen().size(), 1);
    if (messages == QLatin1String("warning")) {
        QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
        QCOMPARE(answers.seen()[0].text, QStringLiteral("Preencher um Motivo."));
    } else {
        QCOMPARE(answers.seen()[0].kind, MessageKind::Question);
        QCOMPARE(answers.seen()[0].text,
                 QStringLiteral("Visita nº: 00001\r\rEntidade: PREFEITURA ALFA\r\rData : "
                                "10/03/2025\r\rDeseja Cancelar essa Visita ?"));
    }
    const QVariantMap v = storedVisit(fx.db, 1);
    QCOMPARE(v.value("visi_var_status").toString(), status);
    QVERIFY(!fdm->tbvisita.isEditing());
    if (status == QLatin1String("CANCELADA")) {
        QCOMPARE(v.value("visi_var_motivocancelamento").toString(), reason.toUpper());
        QCOMPARE(v.value("visi_var_canceladopor").toString(), QStringLiteral("BRUNA"));
        QVERIFY(qAbs(v.value("visi_dte_canceladodia")
                         .toDateTime()
                         .secsTo(QDateTime::currentDateTime())) < 120);
        // Compares each column of the snapshot except those whose names start with the four
        // prefixes; visi_var_cancelado, for instance, covers visi_var_canceladopor.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!it.key().startsWith(QLatin1String("visi_var_status")) &&
                !it.key().startsWith(QLatin1String("visi_var_motivo")) &&
                !it.key().startsWith(QLatin1String("visi_dte_cancelado")) &&
                !it.key().startsWith(QLatin1String("visi_var_cancelado")))
                QCOMPARE(v.value(it.key()), it.value());
        // Still in the list, now with a red marker.
        QCOMPARE(heldVisits(), (QList<int>{6, 1}));
        // Rows count from 0 and the list holds 6, 1, so row 1 is the visit just cancelled.
        QCOMPARE(list.gridvisita->markerColorAt(1), std::optional<QColor>(DataGrid::MarkerRed));
    } else {
        // Compares the whole row, so a refused or declined cancellation may not touch a single
        // column.
        QCOMPARE(v, before);
    }
}

// The Q_OBJECT class is defined in this source and not in a header, so its moc file has to be
// included here, after the class.
QTEST_MAIN(TestVisitasCadastro)
#include "tst_visitas_cadastro.moc"
