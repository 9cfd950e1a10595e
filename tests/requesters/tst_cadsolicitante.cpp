// The requester form, opened from the requester list as a user opens it, against a real
// database.
#include "data/sql/Dataset.h"
#include "data/tables/Accents.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/DbControls.h"
#include "screens/requesters/UCadastroSolicitante.h"
#include "screens/requesters/UConsultaSolicitante.h"
#include "tests/support/Gui.h"
#include "tests/support/Modal.h"
#include "tests/support/Rows.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The common tail of both duplicate refusals. The tests put "CPF nº: ..." or "Solicitante: ..." in
// front and compare the whole text, so the leading blank and each \r count.
const QString Duplicado = QStringLiteral(" \r\rJá possui Cadastro.\r\rNessa Entidade.");

// Two active entities whose descriptions sort against their keys, and an inactive one. The
// requesters of entity 2 carry its number without the zeros, as older rows do.
void addOffice(TestDatabase &db) {
    EntityRow alfa;
    alfa.id = 1;
    alfa.name = QStringLiteral("00001 PREFEITURA DE ALFA");
    alfa.local = QStringLiteral("B ALFA");
    addEntity(db, alfa);
    EntityRow beta;
    beta.id = 2;
    beta.name = QStringLiteral("00002 CÂMARA DE BETA");
    beta.local = QStringLiteral("A BETA");
    addEntity(db, beta);
    EntityRow gama;
    gama.id = 3;
    gama.name = QStringLiteral("00003 FUNDO DE GAMA");
    gama.status = QStringLiteral("INATIVA");
    addEntity(db, gama);

    // The entity number is passed apart from the entity key, so that a row can hold "2" where
    // another holds "00001".
    auto requester = [&](int id, int entity, const QString &name, const QVariant &cpf,
                         const QString &status, const QString &number) {
        RequesterRow r;
        r.id = id;
        r.entity = entity;
        r.name = name;
        r.cpf = cpf;
        r.status = status;
        r.entityNumber = number;
        addRequester(db, r);
    };
    requester(5, 1, QStringLiteral("JOAO DA SILVA"), QStringLiteral("111.222.333-44"),
              QStringLiteral("ATIVO"), QStringLiteral("00001"));
    requester(7, 1, QStringLiteral("PEDRO ANTUNES"), QStringLiteral("555.666.777-88"),
              QStringLiteral("INATIVO"), QStringLiteral("00001"));
    // A CPF left after four digits, with the blanks of its mask. Typing 1234 in the form gives the
    // same text, which the duplicate check is then tested on.
    requester(8, 1, QStringLiteral("ANA LIMA"), QStringLiteral("123.4  .   -  "),
              QStringLiteral("ATIVO"), QStringLiteral("00001"));
    // Key 9 is the highest, so the next requester saved must get 10. This row has no CPF, so only
    // its name can make it a duplicate.
    requester(9, 2, QStringLiteral("MARIA SOUZA"), QVariant(), QStringLiteral("ATIVO"),
              QStringLiteral("2"));
}

// Chooses an entity in the drop-down as a user does, by its name.
void chooseEntity(TFCad_Solicitante *f, const QString &name) {
    f->lokup_entidade->setFocus();
    // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but its
    // caller runs on with no entity chosen.
    QVERIFY2(f->lokup_entidade->choose(name), qPrintable(name));
}

// Starts from position 0, wherever the focus left the cursor, so that the digits fill the mask
// from its first place: 98765432100 becomes 987.654.321-00.
void typeCpf(TFCad_Solicitante *f, const QString &digits) {
    f->edcpf->setFocus();
    f->edcpf->setCursorPosition(0);
    QTest::keyClicks(f->edcpf, digits);
}

// Selects the old text first, so that the typed name replaces it instead of being added to it.
void typeName(TFCad_Solicitante *f, const QString &name) {
    f->edsolicitante->setFocus();
    f->edsolicitante->selectAll();
    typeText(f->edsolicitante, name);
}

// The members stand in the order of the columns that stored() selects, since it fills them by
// position. A new column has to go to the same place in both.
struct Stored {
    QVariant id, entity, name, cpf, bond, status, entityName, entityNumber, registered, changed;
};

// Reads one row straight from the table, past the form's dataset. A key that is not there gives a
// Stored of null values, so isNull() on a field proves nothing by itself; the tests also compare a
// value that must be present.
Stored stored(TestDatabase &db, int id) {
    const ResultSet r = db.query(
        QStringLiteral("select resp_int_id, enti_int_id, resp_var_responsavel, resp_chr_cpf, "
                       "resp_var_vinculo, resp_var_status, resp_var_nomeentidade, "
                       "resp_var_numentidade, resp_dte_cadastradodia, resp_dte_alteradodia "
                       "from responsavel where resp_int_id = ?"),
        {id});
    if (r.rows.empty()) return {};
    const auto &v = r.rows.front();
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
}

// Counts requesters of every entity and status: 4 after addOffice(), 5 once a test has saved a new
// one.
int count(TestDatabase &db) {
    return db.scalar(QStringLiteral("select count(*) from responsavel")).toInt();
}

// Allows five seconds either way between the stored time and the one the test took: 12:00:05
// against 12:00:00 passes, 12:00:06 does not. An invalid time, such as one read from a null
// column, is never near.
bool near(const QDateTime &a, const QDateTime &b) {
    return a.isValid() && b.isValid() && qAbs(a.secsTo(b)) <= 5;
}

} // namespace

// Each test fills a fresh fixture, logs in, shows the requester list and registers a callback with
// whenShown() before it clicks the list's button. The callback works the form while it is open and
// has to end with the form closed, by saving or through BitBtn3. What it sees goes into local
// variables, most of which are compared after the click has returned, along with the rows in the
// database and the state of the shared dataset fdm->tbresponsavel.
class TestCadSolicitante : public QObject {
    Q_OBJECT
private slots:
    void formShowsActiveEntitiesAndFocusesThem();
    void registerNewRequester();
    void firstNumberOfAnEmptyTable();
    // Qt Test does not run a slot ending in _data as a test: it calls it first and then runs the
    // slot of the same name once for each row it added.
    void duplicates_data();
    void duplicates();
    void leavingTheCpf_data();
    void leavingTheCpf();
    void requiredFields_data();
    void requiredFields();
    void noKeepsTheFormOpenAndCancelDropsTheRecord();
    void changeKeepsTheCopies();
};

void TestCadSolicitante::formShowsActiveEntitiesAndFocusesThem() {
    DataFixture fx;
    addOffice(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    TFConsulta_Solicitante s(*fdm);
    s.show();
    QStringList entities, bonds;
    QString title, mode, focused;
    QSize size;
    bool numberHidden = false;
    int maxName = 0;
    QString untouchedCpf;
    // Has to be registered before the click on BitBtn1, which opens the form; nothing after that
    // click could reach the form while it is open.
    whenShown<TFCad_Solicitante>([&](TFCad_Solicitante *f) {
        // Blank entries are skipped, so the comparison below covers the named entities and their
        // order only.
        for (int i = 0; i < f->lokup_entidade->count(); ++i)
            if (!f->lokup_entidade->itemText(i).isEmpty())
                entities << f->lokup_entidade->itemText(i);
        for (int i = 0; i < f->cbvinculo->count(); ++i)
            bonds << f->cbvinculo->itemText(i);
        title = f->lbtitulo->text();
        mode = f->lbsituacao->text();
        focused = f->focusWidget() ? f->focusWidget()->objectName() : QString();
        size = f->size();
        // The form itself is visible here, so a false isVisible() means that the label is hidden.
        // No entity has been chosen yet.
        numberHidden = !f->lbnumeroentidade->isVisible();
        maxName = f->edsolicitante->maxLength();
        untouchedCpf = f->edcpf->text();
        f->BitBtn3->click();
    });
    s.BitBtn1->click();
    // Active entities only, by description.
    QCOMPARE(entities, (QStringList{QStringLiteral("00002 CÂMARA DE BETA"),
                                    QStringLiteral("00001 PREFEITURA DE ALFA")}));
    QCOMPARE(bonds, TFCad_Solicitante::Vinculos);
    // The drop-down is compared with the form's own list above; the fixed size notices an entry
    // added to or lost from both at once.
    QCOMPARE(bonds.size(), 7);
    // The words of the title as the user reads them; the blanks that pad it are layout.
    QCOMPARE(title.simplified(), QStringLiteral("CADASTRO DE SOLICITANTE"));
    QCOMPARE(mode, QStringLiteral("CADASTRO"));
    QCOMPARE(focused, QStringLiteral("lokup_entidade"));
    QCOMPARE(size, QSize(785, 410));
    QVERIFY(numberHidden);
    QCOMPARE(maxName, 200);
    QCOMPARE(untouchedCpf, QStringLiteral("   .   .   -  "));
    // The shared entity dataset holds what the drop-down offered: the active entities, by
    // description.
    QStringList heldEntities;
    // Checked after the form has closed, so the entities must still be loaded in the shared
    // dataset by then.
    const Dataset &held = fdm->tbentidade;
    for (int r = 0; r < held.recordCount(); ++r)
        heldEntities << held.displayTextAt(
            r, held.fieldIndex(QStringLiteral("enti_var_nomeentidade")));
    QCOMPARE(heldEntities, entities);
    // Leaving through BitBtn3 writes nothing: the four requesters of addOffice() remain and no
    // record is left in edit.
    QCOMPARE(count(fx.db), 4);
    QVERIFY(!fdm->tbresponsavel.isEditing());
}

void TestCadSolicitante::registerNewRequester() {
    DataFixture fx;
    addOffice(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    // One yes, for the one confirmation that a save asks.
    answers.answer(true);
    TFConsulta_Solicitante s(*fdm);
    s.show();
    QString number;
    whenShown<TFCad_Solicitante>([&](TFCad_Solicitante *f) {
        chooseEntity(f, QStringLiteral("00002 CÂMARA DE BETA"));
        // Read right after the choice, since the form is gone when the click on the list returns.
        number = f->lbnumeroentidade->text();
        typeCpf(f, QStringLiteral("98765432100"));
        f->cbvinculo->setFocus();
        f->cbvinculo->setCurrentIndex(f->cbvinculo->findText(QStringLiteral("EFETIVO")));
        // Qt sends activated() only when a user picks an entry, not on setCurrentIndex(), so the
        // test sends it for whatever the form does on that signal.
        emit f->cbvinculo->activated(f->cbvinculo->currentIndex());
        typeName(f, QStringLiteral("josé conceição"));
        // The field turns the letters into capitals but keeps the accents. They are gone only in
        // the stored name, JOSE CONCEICAO, checked below.
        QCOMPARE(f->edsolicitante->text(), QStringLiteral("JOSÉ CONCEIÇÃO"));
        f->btncadastrar->click();
    });
    // Taken before the click, because the whole registration happens inside it.
    const QDateTime before = QDateTime::currentDateTime();
    s.BitBtn1->click();

    QCOMPARE(number, QStringLiteral("00002"));
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Question);
    QCOMPARE(answers.seen()[0].caption, QStringLiteral("AVISO"));
    QCOMPARE(answers.seen()[0].text,
             QStringLiteral("Cadastramento.\r\rCadastrar Solicitante para essa Entidade ?"));
    const Stored r = stored(fx.db, 10); // one above the highest, 9
    QCOMPARE(r.entity.toInt(), 2);
    QCOMPARE(r.name.toString(), QStringLiteral("JOSE CONCEICAO"));
    QCOMPARE(r.cpf.toString(), QStringLiteral("987.654.321-00"));
    QCOMPARE(r.bond.toString(), QStringLiteral("EFETIVO"));
    QCOMPARE(r.status.toString(), QStringLiteral("ATIVO"));
    // The copy of the entity's name keeps its accent, unlike the requester's own name.
    QCOMPARE(r.entityName.toString(), QStringLiteral("00002 CÂMARA DE BETA"));
    // The copied number has its zeros, "00002", though the older row of the same entity holds "2".
    QCOMPARE(r.entityNumber.toString(), QStringLiteral("00002"));
    QVERIFY(near(r.registered.toDateTime(), before));
    QVERIFY(r.changed.isNull());
    // The form is closed and the list shows the dataset as the form left it.
    QVERIFY(FCad_Solicitante.isNull() || !FCad_Solicitante->isVisible());
    QVERIFY(!fdm->tbresponsavel.isEditing());
    // The dataset stands on the new record, not on the one that was current before the form
    // opened.
    QCOMPARE(fdm->tbresponsavel.value(QStringLiteral("resp_int_id")).toInt(), 10);
}

void TestCadSolicitante::firstNumberOfAnEmptyTable() {
    DataFixture fx;
    addEntity(fx.db, EntityRow{});
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    answers.answer(true);
    TFConsulta_Solicitante s(*fdm);
    s.show();
    whenShown<TFCad_Solicitante>([&](TFCad_Solicitante *f) {
        // This name comes from the default EntityRow added above.
        chooseEntity(f, QStringLiteral("00001 ENTIDADE 1"));
        typeName(f, QStringLiteral("PRIMEIRO"));
        // A CPF begun and erased again is no CPF.
        typeCpf(f, QStringLiteral("123"));
        f->edcpf->selectAll();
        QTest::keyClick(f->edcpf, Qt::Key_Backspace);
        QCOMPARE(f->edcpf->text(), QStringLiteral("   .   .   -  "));
        f->btncadastrar->click();
    });
    s.BitBtn1->click();
    // With no highest key to count from, the first requester gets 1.
    const Stored r = stored(fx.db, 1);
    QCOMPARE(r.name.toString(), QStringLiteral("PRIMEIRO"));
    // No CPF: stored empty.
    QVERIFY(r.cpf.isNull());
    QVERIFY(r.bond.isNull());
    QCOMPARE(count(fx.db), 1);
}

// The refusal column also chooses the branch in duplicates(): an empty text means that the save
// must go through.
void TestCadSolicitante::duplicates_data() {
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("cpfDigits"); // "" for none
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // "" when saved

    const QString alfa = QStringLiteral("00001 PREFEITURA DE ALFA");
    const QString beta = QStringLiteral("00002 CÂMARA DE BETA");
    // JOAO DA SILVA of entity 1 has this CPF, and the different name does not help. The next row
    // takes the same CPF to entity 2, where it is accepted.
    QTest::newRow("same CPF, same entity")
        << alfa << "11122233344"
        << "OUTRO NOME" << QStringLiteral("CPF nº: 111.222.333-44") + Duplicado;
    QTest::newRow("same CPF, other entity") << beta << "11122233344"
                                            << "OUTRO NOME"
                                            << "";
    // MARIA SOUZA is stored with number "2" while the form shows "00002" for the entity, so a
    // plain comparison of the two texts would miss her.
    QTest::newRow("no CPF, same name, number stored without zeros")
        << beta << ""
        << "MARIA SOUZA" << QStringLiteral("Solicitante: MARIA SOUZA") + Duplicado;
    QTest::newRow("no CPF, same name, other entity") << alfa << ""
                                                     << "MARIA SOUZA"
                                                     << "";
    // The name is already taken in entity 2, but it is compared only when no CPF is typed.
    QTest::newRow("CPF typed, same name: the CPF alone counts") << beta << "99988877766"
                                                                << "MARIA SOUZA"
                                                                << "";
    // 1234 becomes "123.4  .   -  ", which is what ANA LIMA has. An unfinished CPF therefore
    // counts as a CPF, and the message shows it with its blanks.
    QTest::newRow("partly typed CPF compared with its blanks")
        << alfa << "1234"
        << "OUTRO NOME" << QStringLiteral("CPF nº: 123.4  .   -  ") + Duplicado;
    // The CPF belongs to PEDRO ANTUNES, whose status is INATIVO.
    QTest::newRow("inactive requester counts")
        << alfa << "55566677788"
        << "OUTRO NOME" << QStringLiteral("CPF nº: 555.666.777-88") + Duplicado;
    // The stored name is JOAO, without the tilde, and it still matches. The message repeats the
    // name as it was typed.
    QTest::newRow("name compared as typed, accents included")
        << alfa << ""
        << "JOÃO DA SILVA" << QStringLiteral("Solicitante: JOÃO DA SILVA") + Duplicado;
}

void TestCadSolicitante::duplicates() {
    QFETCH(QString, entity);
    QFETCH(QString, cpfDigits);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    DataFixture fx;
    addOffice(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    answers.setDefaultAnswer(true);
    TFConsulta_Solicitante s(*fdm);
    s.show();
    bool openAfterSave = false;
    QString focused;
    whenShown<TFCad_Solicitante>([&](TFCad_Solicitante *f) {
        chooseEntity(f, entity);
        typeName(f, name); // the name first, so that leaving the CPF checks nothing more
        if (!cpfDigits.isEmpty()) typeCpf(f, cpfDigits);
        // Leaving the CPF runs a duplicate check of its own, which may warn. The focus is moved
        // first and clear() then drops that warning, so that only the messages of the save are
        // counted.
        f->btncadastrar->setFocus();
        answers.clear();
        f->btncadastrar->click();
        // Tells the two outcomes apart: a save closes the form, a refusal leaves it open.
        openAfterSave = f->isVisible();
        focused = f->focusWidget() ? f->focusWidget()->objectName() : QString();
        // A refused form has to be closed here, or the click that opened it would not return.
        if (openAfterSave) f->BitBtn3->click();
    });
    s.BitBtn1->click();

    if (refusal.isEmpty()) {
        QVERIFY(!openAfterSave);
        QCOMPARE(answers.seen().size(), 1); // the confirmation only
        QCOMPARE(count(fx.db), 5);
        // The name is stored without accents, so the expected one goes through the same function.
        QCOMPARE(stored(fx.db, 10).name.toString(), Retira_Acentos(name));
    } else {
        QVERIFY(openAfterSave);
        QCOMPARE(answers.seen().size(), 1); // no confirmation after a refusal
        QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
        QCOMPARE(answers.seen()[0].caption, QStringLiteral("ATENCAO"));
        QCOMPARE(answers.seen()[0].text, refusal);
        QCOMPARE(focused, QStringLiteral("lokup_entidade"));
        QCOMPARE(count(fx.db), 4);
    }
    // Holds for both outcomes: the save posted the record, or BitBtn3 dropped it.
    QVERIFY(!fdm->tbresponsavel.isEditing());
}

void TestCadSolicitante::leavingTheCpf_data() {
    QTest::addColumn<bool>("alteracao");
    QTest::addColumn<bool>("chooseEntity");
    QTest::addColumn<bool>("warned");
    QTest::newRow("new requester, entity chosen") << false << true << true;
    QTest::newRow("new requester, no entity") << false << false << false;
    // The digits belong to another requester of the same entity, yet leaving the field in a change
    // gives no warning.
    QTest::newRow("change") << true << true << false;
}

void TestCadSolicitante::leavingTheCpf() {
    QFETCH(bool, alteracao);
    QFETCH(bool, chooseEntity);
    QFETCH(bool, warned);
    DataFixture fx;
    addOffice(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    TFConsulta_Solicitante s(*fdm);
    s.show();
    // Puts the list on ANA LIMA, the record that BitBtn2 opens for the change. The rows for a new
    // requester do not depend on it.
    fdm->tbresponsavel.locate(QStringLiteral("resp_int_id"), 8);
    QString focused;
    whenShown<TFCad_Solicitante>([&](TFCad_Solicitante *f) {
        // Qt delivers focus events only within the active window, and the check under test runs
        // when the CPF loses the focus.
        QApplication::setActiveWindow(f);
        // The fetched bool hides the helper of the same name, hence the leading ::.
        if (chooseEntity) ::chooseEntity(f, QStringLiteral("00001 PREFEITURA DE ALFA"));
        f->edcpf->setFocus();
        // In a change the field opens with 123.4 in it; it is emptied so that the new digits do
        // not mix with the old.
        f->edcpf->selectAll();
        QTest::keyClick(f->edcpf, Qt::Key_Backspace);
        f->edcpf->setCursorPosition(0);
        QTest::keyClicks(f->edcpf, QStringLiteral("11122233344"));
        QTest::keyClick(f->edcpf, Qt::Key_Tab); // leaves the CPF for the bond
        // After a warning the focus is on the entity, not on the bond where Tab would have taken
        // it.
        focused = f->focusWidget() ? f->focusWidget()->objectName() : QString();
        f->BitBtn3->click();
    });
    if (alteracao)
        s.BitBtn2->click();
    else
        s.BitBtn1->click();
    if (warned) {
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen()[0].caption, QStringLiteral("ATENCAO"));
        QCOMPARE(answers.seen()[0].text, QStringLiteral("CPF nº: 111.222.333-44") + Duplicado);
        QCOMPARE(focused, QStringLiteral("lokup_entidade"));
    } else {
        QCOMPARE(answers.seen().size(), 0);
        QCOMPARE(focused, QStringLiteral("cbvinculo"));
    }
    // The typed CPF was dropped with the form. The stored one reads back without the two blanks
    // that end it in addOffice().
    QCOMPARE(stored(fx.db, 8).cpf.toString(), QStringLiteral("123.4  .   -"));
}

// Each row leaves out one required field and names the warning and the control that must get the
// focus.
void TestCadSolicitante::requiredFields_data() {
    QTest::addColumn<bool>("alteracao");
    QTest::addColumn<bool>("chooseEntity");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no entity") << false << false << "NOME"
                               << "Escolher uma Entidade."
                               << "lokup_entidade";
    QTest::newRow("no name") << false << true << ""
                             << "Preencher Nome do Solicitante."
                             << "edsolicitante";
    // No entity is chosen here because the record being changed already has one.
    QTest::newRow("name erased in a change") << true << false << ""
                                             << "Preencher Nome do Solicitante."
                                             << "edsolicitante";
}

void TestCadSolicitante::requiredFields() {
    QFETCH(bool, alteracao);
    QFETCH(bool, chooseEntity);
    QFETCH(QString, name);
    QFETCH(QString, warning);
    QFETCH(QString, focus);
    DataFixture fx;
    addOffice(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    // A yes stands ready, so a save that got past the check would go through and show in the
    // message count and the rows below.
    answers.setDefaultAnswer(true);
    TFConsulta_Solicitante s(*fdm);
    s.show();
    fdm->tbresponsavel.locate(QStringLiteral("resp_int_id"), 5);
    bool open = false;
    QString focused;
    whenShown<TFCad_Solicitante>([&](TFCad_Solicitante *f) {
        if (chooseEntity) ::chooseEntity(f, QStringLiteral("00001 PREFEITURA DE ALFA"));
        f->edsolicitante->setFocus();
        f->edsolicitante->selectAll();
        // The name to type may be empty and then brings no keystroke, so the old one has to be
        // erased separately.
        QTest::keyClick(f->edsolicitante, Qt::Key_Backspace);
        typeText(f->edsolicitante, name);
        f->btncadastrar->click();
        open = f->isVisible();
        focused = f->focusWidget() ? f->focusWidget()->objectName() : QString();
        f->BitBtn3->click();
    });
    if (alteracao)
        s.BitBtn2->click();
    else
        s.BitBtn1->click();
    QVERIFY(open);
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
    // A missing field is announced under AVISO, a duplicate under ATENCAO.
    QCOMPARE(answers.seen()[0].caption, QStringLiteral("AVISO"));
    QCOMPARE(answers.seen()[0].text, warning);
    QCOMPARE(focused, focus);
    QCOMPARE(count(fx.db), 4);
    QCOMPARE(stored(fx.db, 5).name.toString(), QStringLiteral("JOAO DA SILVA"));
}

void TestCadSolicitante::noKeepsTheFormOpenAndCancelDropsTheRecord() {
    DataFixture fx;
    addOffice(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    // Refuses the confirmation, which is asked only after the fields and the duplicate check have
    // passed.
    answers.answer(false);
    TFConsulta_Solicitante s(*fdm);
    s.show();
    // The list opens with the active requesters only, so its count is compared with itself and not
    // with the four rows of the table.
    const int rowsBefore = fdm->tbresponsavel.recordCount();
    bool open = false, pending = false;
    whenShown<TFCad_Solicitante>([&](TFCad_Solicitante *f) {
        chooseEntity(f, QStringLiteral("00001 PREFEITURA DE ALFA"));
        typeName(f, QStringLiteral("NOVO"));
        f->btncadastrar->click();
        open = f->isVisible();
        // After a no the new record is still being inserted, so the user can correct it and save
        // again. BitBtn3 then has to drop it.
        pending = fdm->tbresponsavel.state() == Dataset::State::Insert;
        f->BitBtn3->click();
    });
    s.BitBtn1->click();
    QVERIFY(open);
    QVERIFY(pending);
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(count(fx.db), 4);
    // The dropped record must leave the dataset too, not only stay out of the table.
    QCOMPARE(fdm->tbresponsavel.recordCount(), rowsBefore);
    QVERIFY(!fdm->tbresponsavel.isEditing());
}

void TestCadSolicitante::changeKeepsTheCopies() {
    DataFixture fx;
    addOffice(fx.db);
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    ScriptedResponder answers;
    answers.answer(true);
    TFConsulta_Solicitante s(*fdm);
    s.show();
    fdm->tbresponsavel.locate(QStringLiteral("resp_int_id"), 5);
    // Read before the form opens, to compare the untouched columns with afterwards.
    const Stored before = stored(fx.db, 5);
    QString shownEntity, mode;
    whenShown<TFCad_Solicitante>([&](TFCad_Solicitante *f) {
        // Has to be read before chooseEntity() puts another entity in its place.
        shownEntity = f->lokup_entidade->text();
        mode = f->lbsituacao->text();
        chooseEntity(f, QStringLiteral("00002 CÂMARA DE BETA"));
        f->edsolicitante->setFocus();
        // Puts the cursor after the last letter with nothing selected, so that the typed text is
        // added to the name.
        f->edsolicitante->end(false);
        typeText(f->edsolicitante, QStringLiteral(" JÚNIOR"));
        f->btncadastrar->click();
    });
    const QDateTime at = QDateTime::currentDateTime();
    s.BitBtn2->click();

    QCOMPARE(shownEntity, QStringLiteral("00001 PREFEITURA DE ALFA"));
    QCOMPARE(mode, QStringLiteral("ALTERACAO"));
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].text,
             QStringLiteral("Alteração.\r\rCadastrar Alteração feita no Solicitante ?"));
    const Stored after = stored(fx.db, 5);
    // The key moves to entity 2, while the copied name and number checked below still belong to
    // entity 1.
    QCOMPARE(after.entity.toInt(), 2);
    QCOMPARE(after.name.toString(), QStringLiteral("JOAO DA SILVA JUNIOR"));
    QVERIFY(near(after.changed.toDateTime(), at));
    // The copies, the status and the registration stay as they were.
    QCOMPARE(after.entityName, before.entityName);
    QCOMPARE(after.entityNumber, before.entityNumber);
    QCOMPARE(after.status, before.status);
    QCOMPARE(after.registered, before.registered);
    QCOMPARE(after.cpf, before.cpf);
    QVERIFY(!fdm->tbresponsavel.isEditing());
}

// Supplies main() with the application object and runs the private slots in the order they are
// declared. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestCadSolicitante)
#include "tst_cadsolicitante.moc"
