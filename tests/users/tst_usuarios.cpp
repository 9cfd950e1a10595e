// The administrators' users screen, driven offscreen against a real server in the accounts
// mode: the data module is connected as an administrator's own account, and every change is
// checked on the accounts the server keeps.
#include "data/sql/Connection.h"
#include "data/sql/Dataset.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/UserAdmin.h"
#include "data/tables/Users.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/access/UPrincipal.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DatasetModel.h"
#include "screens/common/Edits.h"
#include "screens/users/UCadastroUsuario.h"
#include "screens/users/UConsultaUsuario.h"
#include "screens/users/URedefinirSenha.h"
#include "tests/support/Gui.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// The server's answers this screen meets.
constexpr unsigned Connected = 0;
// The server's error numbers as DbError::code() gives them; connectAs passes them on for
// comparison.
constexpr unsigned AccessDenied = 1045;
constexpr unsigned MustChangePassword = 1820;
constexpr unsigned NoExecuteRight = 1370;
constexpr unsigned AccountLocked = 4151;

// Thirteen characters, so it passes the minimum of eight wherever a test needs a valid password.
const QString Senha = QStringLiteral("senha inicial");

// An administrator logged in through the login service, as his own account.
struct AdminFixture {
    // The rules go in first, because the account takes its role from them. logIn then makes the
    // account again, so from here on the administrator's password is FixturePassword and no longer
    // Senha.
    AdminFixture() {
        fx.db.installAccessRules();
        adminCpf = fx.db.addUser(QStringLiteral("ADMINISTRADOR DO SISTEMA"),
                                 QStringLiteral("ADMINISTRADOR"), Senha);
        fx.logIn(adminCpf);
    }
    // Runs before fx is destroyed, so nobody is logged in by the time the data module goes.
    ~AdminFixture() { currentUser().clear(); }
    TestDatabase &db() { return fx.db; }

    DataFixture fx;
    QString adminCpf;
};

// Connects as the user's own account and runs a statement: 0 when both work, otherwise the
// server's error number. `role` receives the session's role.
unsigned connectAs(TestDatabase &db, const QString &cpf, const QString &password,
                   QString *role = nullptr) {
    // A connection of its own for each call, closed on return, so the result shows the account as
    // it is now and not as an older session knew it.
    Connection c;
    c.setParams(db.userParams(cpf, password));
    try {
        c.connect();
        // The statement is needed as well as the connection: an expired password can open a
        // session that then refuses ordinary statements, and that refusal is what gives
        // MustChangePassword.
        const QVariant r = c.query(QStringLiteral("select current_role()")).rows.front().value(0);
        if (role) *role = r.toString();
        return Connected;
    } catch (const DbError &e) {
        // `role` is left untouched on this path, so callers read it only after comparing the
        // result with Connected.
        return e.code();
    }
}

// The user chooses his own password on the session his expired one opens, as the login does.
void chooseOwnPassword(TestDatabase &db, const QString &cpf, const QString &expired,
                       const QString &chosen) {
    // There is no catch here: a wrong expired password throws DbError out of the calling test.
    Connection c;
    c.setParams(db.userParams(cpf, expired));
    c.connect();
    // userParams is used just for its folding, so the new password is stored in the form that
    // later logins send.
    const QString folded = db.userParams(cpf, chosen).password;
    c.execute(QStringLiteral("set password = password(%1)").arg(c.quoted(folded)));
}

// Roles are named after the database, so tests sharing a server do not mix: "t_4711_0_x" has
// "t_4711_0_x_administrador". Every word other than ADMINISTRADOR gives the analyst's role.
QString roleOf(TestDatabase &db, const QString &accessWord) {
    return db.name() + (accessWord == QStringLiteral("ADMINISTRADOR")
                            ? QStringLiteral("_administrador")
                            : QStringLiteral("_analista"));
}

// Name, access type and status, read through the database administrator's connection, so they show
// what is stored and not what the screen holds. An unknown CPF gives an empty list, which fails a
// comparison instead of reading a row that is not there.
QStringList storedRow(TestDatabase &db, const QString &cpf) {
    const ResultSet r = db.query(QStringLiteral("select usua_var_nomeusuario, "
                                                "usua_var_tipoacesso, usua_var_situacao from "
                                                "usuario where usua_chr_cpf = ?"),
                                 {cpf});
    if (r.rows.empty()) return {};
    return {r.rows.front().value(0).toString(), r.rows.front().value(1).toString(),
            r.rows.front().value(2).toString()};
}

// Counts active and inactive users alike.
int userCount(TestDatabase &db) {
    return db.scalar(QStringLiteral("select count(*) from usuario")).toInt();
}

// Keys go in at the cursor, so it is moved to the start to enter the digits from the first
// position.
void typeCpf(TFCad_Usuario *f, const QString &digits) {
    f->edcpf->setFocus();
    f->edcpf->setCursorPosition(0);
    QTest::keyClicks(f->edcpf, digits);
}

// The old text is selected so that typing replaces it; the change form opens with a name, and the
// reset form is filled several times.
void typeInto(QLineEdit *edit, const QString &text) {
    edit->setFocus();
    edit->selectAll();
    typeText(edit, text);
}

// A word the box does not offer gives index -1, which clears the choice.
void chooseAccess(QComboBox *box, const QString &word) {
    box->setFocus();
    box->setCurrentIndex(box->findText(word));
}

// Fills the new user's form; an empty value leaves its control untouched.
void fillNewUser(TFCad_Usuario *f, const QString &cpfDigits, const QString &name,
                 const QString &access, const QString &password, const QString &confirmation) {
    // Only an empty string skips a control: a name of three blanks is typed, which the "blank
    // name" case relies on.
    if (!cpfDigits.isEmpty()) typeCpf(f, cpfDigits);
    if (!name.isEmpty()) typeInto(f->ednome, name);
    if (!access.isEmpty()) chooseAccess(f->cbtipoacesso, access);
    if (!password.isEmpty()) typeInto(f->edsenha, password);
    if (!confirmation.isEmpty()) typeInto(f->edconfirmarsenha, confirmation);
}

// A click on the user's row of the grid: the list's current user.
void selectUser(TFConsulta_Usuario &s, const QString &cpf) {
    // The row is looked up by the CPF the grid shows, so sorting and filtering do not matter, but
    // the user must be in the list now on display.
    const QAbstractItemModel *m = s.gridusuario->model();
    const int column = s.gridusuario->datasetModel()->columnOfField(UserAdmin::CpfField);
    int row = -1;
    for (int r = 0; r < m->rowCount() && row < 0; ++r)
        if (m->index(r, column).data().toString() == cpf) row = r;
    // A failed check returns from this helper alone; the calling test runs on, already marked as
    // failed.
    QVERIFY2(row >= 0, qPrintable(cpf));
    // Item views take mouse events on their viewport, so the click is sent there and not to the
    // grid itself.
    QTest::mouseClick(s.gridusuario->viewport(), Qt::LeftButton, {},
                      s.gridusuario->cellRect(row, UserAdmin::NameField).center());
    // The screen's actions work on the dataset's current row, so the click must have moved that
    // too.
    QCOMPARE(fdm->tbusuarios.text(UserAdmin::CpfField), cpf);
}

// A CPF for a user that the test registers through the screen: his account is dropped with
// the database.
QString registeredCpf(TestDatabase &db) {
    // Tracked before the screen makes the account, so it is dropped even if the test stops
    // halfway. If it is never made, the drop finds nothing and does no harm.
    const QString cpf = TestDatabase::uniqueCpf();
    db.trackAccount(cpf);
    return cpf;
}

QString digitsOf(const QString &cpf) {
    return Users::cpfDigits(cpf);
}

} // namespace

// Qt Test runs initTestCase once and then the other slots in order, a slot with a _data function
// once for each of its rows. Every test builds its own fixture, so no user, account or login is
// carried from one to the next. Most tests drive the screens and then check the outcome on the row
// and on the account; analystSessionIsRefused calls UserAdmin directly.
class TestUsuarios : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void listShowsUsersByStatus();
    void addedUserMustChooseHisPassword_data();
    void addedUserMustChooseHisPassword();
    void newUserFormChecks_data();
    void newUserFormChecks();
    void serverRefusalIsShownAndTheFormStays();
    void changeMovesTheRole_data();
    void changeMovesTheRole();
    void deactivateLocksAndReactivateUnlocks();
    void noAnswerOrOwnAccountChangesNothing();
    void emptyListOpensNothing();
    void resetExpiresTheNewPassword();
    void analystSessionIsRefused_data();
    void analystSessionIsRefused();
    void menuItemOnlyForAdministrators_data();
    void menuItemOnlyForAdministrators();
};

// Theme and translations belong to the application, so setting them once serves all the tests.
void TestUsuarios::initTestCase() {
    applyTheme(*qApp);
    loadTranslations(*qApp);
}

void TestUsuarios::listShowsUsersByStatus() {
    AdminFixture a;
    ScriptedResponder answers;
    // The last two arguments are expired and active: an inactive user whose password has not
    // expired.
    const QString inactive = a.db().addUser(QStringLiteral("BEATRIZ INATIVA"),
                                            QStringLiteral("ANALISTA"), Senha, false, false);
    const QString active =
        a.db().addUser(QStringLiteral("ABEL ANALISTA"), QStringLiteral("ANALISTA"), Senha);
    // The fixture must come first, because it is what sets fdm.
    TFConsulta_Usuario s(*fdm);
    s.show();
    // Opening the list must raise no message; if it does, the failure prints the first one.
    QVERIFY2(answers.seen().isEmpty(), qPrintable(answers.seen().value(0).text));
    QVERIFY(s.cheqativo->isChecked());
    QCOMPARE(s.lblocalizar->text(), QStringLiteral("LOCALIZAR USUÁRIO    "));
    QCOMPARE(s.pagelista->tabText(0), QStringLiteral("   USUÁRIOS      "));
    QVERIFY(s.BitBtn1->isEnabled());
    QVERIFY(!s.BitBtn4->isEnabled());
    const QList<QAction *> items = s.gridusuario->popupMenu()->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0]->text(), QStringLiteral("Ativar  |  Inativar "));
    QCOMPARE(items[1]->text(), QStringLiteral("Alterar "));
    QCOMPARE(items[2]->text(), QStringLiteral("Redefinir Senha "));

    // Walks the dataset behind the grid and leaves it past its last row, so a current user has to
    // be selected again afterwards.
    auto shown = [&] {
        QStringList cpfs;
        for (fdm->tbusuarios.first(); !fdm->tbusuarios.eof(); fdm->tbusuarios.next())
            cpfs << fdm->tbusuarios.text(UserAdmin::CpfField);
        return cpfs;
    };
    // By name: the analyst before the administrator.
    QCOMPARE(shown(), (QStringList{active, a.adminCpf}));
    // The list follows the status box: with the inactive one chosen, the two active users
    // disappear.
    s.cheqinativo->click();
    QCOMPARE(shown(), QStringList{inactive});
    // The search finds either status, by name.
    typeText(s.edlocalizar, QStringLiteral("A"));
    QCOMPARE(shown(), (QStringList{active, a.adminCpf, inactive}));
    s.edlocalizar->clear();
    // "LISTA" stands in the middle of ABEL ANALISTA and in neither of the other names, so this
    // shows that the search looks inside a name and not just at its start.
    typeText(s.edlocalizar, QStringLiteral("LISTA"));
    QCOMPARE(shown(), QStringList{active});
    // The password column is never read.
    QVERIFY(!fdm->tbusuarios.hasField(QStringLiteral("usua_var_senha")));
}

// Both access types are added, since each has to end up with its own role.
void TestUsuarios::addedUserMustChooseHisPassword_data() {
    QTest::addColumn<QString>("access");
    QTest::newRow("analyst") << QStringLiteral("ANALISTA");
    QTest::newRow("administrator") << QStringLiteral("ADMINISTRADOR");
}

void TestUsuarios::addedUserMustChooseHisPassword() {
    QFETCH(QString, access);
    AdminFixture a;
    ScriptedResponder answers;
    // One yes for the one expected question. A second question would get the default answer, no.
    answers.answer(true);
    const QString cpf = registeredCpf(a.db());
    TFConsulta_Usuario s(*fdm);
    s.show();
    bool filled = false;
    // Set up before the click below, because that click does not return until the form is closed.
    whenShown<TFCad_Usuario>([&](TFCad_Usuario *f) {
        QCOMPARE(f->mode(), FormMode::Cadastro);
        QCOMPARE(f->lbtitulo->text().simplified(), QStringLiteral("CADASTRO DE USUÁRIO"));
        QCOMPARE(f->btncadastrar->text(), QStringLiteral(" Cadastrar  |  *"));
        QCOMPARE(f->edcpf->text(), CpfEdit::Empty);
        QVERIFY(f->edsenha->isVisible());
        QCOMPARE(f->edsenha->echoMode(), QLineEdit::Password);
        // The login types capitals: the initial password is folded the same way.
        fillNewUser(f, digitsOf(cpf), QStringLiteral("carlos novo"), access,
                    QStringLiteral("Inicial1"), QStringLiteral("Inicial1"));
        // Set after the checks: a check that fails leaves the callback early, and the flag still
        // being false then fails the test outside as well.
        filled = true;
        f->btncadastrar->click();
    });
    s.BitBtn1->click();
    QVERIFY(filled);
    // The question and the final notice, and nothing else.
    QCOMPARE(answers.seen().size(), 2);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Question);
    QCOMPARE(answers.seen()[0].text, QStringLiteral("Cadastramento.\r\rCadastrar Usuário ?"));
    QCOMPARE(answers.seen()[1].text, QStringLiteral("Usuário cadastrado.\r\rNo primeiro acesso "
                                                    "ele escolherá a sua própria senha."));

    QCOMPARE(storedRow(a.db(), cpf),
             (QStringList{QStringLiteral("CARLOS NOVO"), access, QStringLiteral("ATIVO")}));
    // The list shows him, on his row.
    QCOMPARE(fdm->tbusuarios.text(UserAdmin::CpfField), cpf);

    // His password works, as typed at the login, but has expired.
    QCOMPARE(connectAs(a.db(), cpf, QStringLiteral("INICIAL1")), MustChangePassword);
    QCOMPARE(connectAs(a.db(), cpf, QStringLiteral("outra")), AccessDenied);
    // Once he has chosen his own password the account opens normally, and only then can its role
    // be read.
    chooseOwnPassword(a.db(), cpf, QStringLiteral("INICIAL1"), QStringLiteral("minha senha"));
    QString role;
    QCOMPARE(connectAs(a.db(), cpf, QStringLiteral("minha senha"), &role), Connected);
    QCOMPARE(role, roleOf(a.db(), access));
}

// Each row spoils one field and keeps the others valid, so the warning can come from that field
// alone. An empty value means that the control is not touched.
void TestUsuarios::newUserFormChecks_data() {
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("warning");
    const QString ok = QStringLiteral("12345678901");
    const QString name = QStringLiteral("NOME");
    const QString analista = QStringLiteral("ANALISTA");
    const QString aviso = QStringLiteral("AVISO");
    QTest::newRow("no CPF") << QString() << name << analista << Senha << Senha << aviso
                            << QStringLiteral("Preencher CPF do Usuário.");
    // Six digits of eleven are treated like no CPF at all.
    QTest::newRow("part of a CPF") << QStringLiteral("123456") << name << analista << Senha << Senha
                                   << aviso << QStringLiteral("Preencher CPF do Usuário.");
    QTest::newRow("no name") << ok << QString() << analista << Senha << Senha << aviso
                             << QStringLiteral("Preencher Nome do Usuário.");
    QTest::newRow("blank name") << ok << QStringLiteral("   ") << analista << Senha << Senha
                                << aviso << QStringLiteral("Preencher Nome do Usuário.");
    QTest::newRow("no access type") << ok << name << QString() << Senha << Senha << aviso
                                    << QStringLiteral("Escolher o Tipo de Acesso.");
    QTest::newRow("no password") << ok << name << analista << QString() << Senha << aviso
                                 << QStringLiteral("Preencher Senha Inicial.");
    QTest::newRow("no confirmation") << ok << name << analista << Senha << QString() << aviso
                                     << QStringLiteral("Preencher Confirmação da Senha.");
    // The two texts differ in length, so folding capitals cannot make them equal.
    QTest::newRow("different") << ok << name << analista << Senha << QStringLiteral("senhA")
                               << QStringLiteral("A T E N Ç Ã O")
                               << QStringLiteral("SENHAS NÃO CONFEREM.");
}

void TestUsuarios::newUserFormChecks() {
    QFETCH(QString, cpf);
    QFETCH(QString, name);
    QFETCH(QString, access);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, caption);
    QFETCH(QString, warning);
    AdminFixture a;
    ScriptedResponder answers;
    // With yes as the default, a form that let the bad value through would have its question
    // confirmed and the user added, and the checks on messages and user count would both fail.
    answers.setDefaultAnswer(true);
    const int before = userCount(a.db());
    TFConsulta_Usuario s(*fdm);
    s.show();
    bool stayed = false;
    whenShown<TFCad_Usuario>([&](TFCad_Usuario *f) {
        fillNewUser(f, cpf, name, access, password, confirmation);
        f->btncadastrar->click();
        // Read before the form is closed by the next line, which is also what lets the click that
        // opened it return.
        stayed = f->isVisible();
        f->BitBtn3->click();
    });
    s.BitBtn1->click();
    QVERIFY(stayed);
    // One message in all: the warning came without the question to register being asked.
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
    QCOMPARE(answers.seen()[0].caption, caption);
    QCOMPARE(answers.seen()[0].text, warning);
    QCOMPARE(userCount(a.db()), before);
}

void TestUsuarios::serverRefusalIsShownAndTheFormStays() {
    AdminFixture a;
    ScriptedResponder answers;
    answers.setDefaultAnswer(true);
    // This user's CPF is used again below, with another name and access type, so that any
    // overwriting would show in his row.
    const QString taken =
        a.db().addUser(QStringLiteral("JA EXISTE"), QStringLiteral("ANALISTA"), Senha);
    TFConsulta_Usuario s(*fdm);
    s.show();
    bool stayed = false;
    whenShown<TFCad_Usuario>([&](TFCad_Usuario *f) {
        fillNewUser(f, digitsOf(taken), QStringLiteral("OUTRO NOME"),
                    QStringLiteral("ADMINISTRADOR"), Senha, Senha);
        f->btncadastrar->click();
        stayed = f->isVisible();
        f->BitBtn3->click();
    });
    s.BitBtn1->click();
    QVERIFY(stayed);
    // The form's own checks pass and the question is answered yes, so the refusal comes second, as
    // an error from the server.
    QCOMPARE(answers.seen().size(), 2);
    QCOMPARE(answers.seen()[1].kind, MessageKind::Error);
    QVERIFY2(answers.seen()[1].text.contains(QStringLiteral("Já existe um usuário com este CPF.")),
             qPrintable(answers.seen()[1].text));
    // His row and his password are as they were.
    QCOMPARE(storedRow(a.db(), taken),
             (QStringList{QStringLiteral("JA EXISTE"), QStringLiteral("ANALISTA"),
                          QStringLiteral("ATIVO")}));
    // The form was given the same password he already had. Setting it again would have left it
    // expired, so Connected shows that his account was not touched.
    QCOMPARE(connectAs(a.db(), taken, Senha), Connected);
}

// The third row keeps the access type, to show that a change of name alone leaves the role in
// place.
void TestUsuarios::changeMovesTheRole_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("analyst to administrator")
        << QStringLiteral("ANALISTA") << QStringLiteral("ADMINISTRADOR");
    QTest::newRow("administrator to analyst")
        << QStringLiteral("ADMINISTRADOR") << QStringLiteral("ANALISTA");
    QTest::newRow("name only") << QStringLiteral("ANALISTA") << QStringLiteral("ANALISTA");
}

void TestUsuarios::changeMovesTheRole() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    AdminFixture a;
    ScriptedResponder answers;
    answers.answer(true);
    const QString cpf = a.db().addUser(QStringLiteral("DORA ANTIGA"), from, Senha);
    TFConsulta_Usuario s(*fdm);
    s.show();
    // The menu item changes the current user, so he is selected before it is triggered.
    selectUser(s, cpf);
    bool shown = false;
    whenShown<TFCad_Usuario>([&](TFCad_Usuario *f) {
        shown = true;
        QCOMPARE(f->mode(), FormMode::Alteracao);
        QCOMPARE(f->lbtitulo->text().simplified(), QStringLiteral("ALTERAÇÃO DE USUÁRIO"));
        QCOMPARE(f->btncadastrar->text(), QStringLiteral(" Alterar  |  *"));
        // The CPF is shown but cannot be edited: the server account is named after it.
        QCOMPARE(f->edcpf->text(), cpf);
        QVERIFY(f->edcpf->isReadOnly());
        QCOMPARE(f->ednome->text(), QStringLiteral("DORA ANTIGA"));
        QCOMPARE(f->cbtipoacesso->currentText(), from);
        // This form does not handle the password, which is why Senha still opens the account
        // below.
        QVERIFY(!f->edsenha->isVisible());
        typeInto(f->ednome, QStringLiteral("dora nova"));
        chooseAccess(f->cbtipoacesso, to);
        f->btncadastrar->click();
    });
    s.Alterar1->trigger();
    QVERIFY(shown);
    QCOMPARE(answers.seen().size(), 2);
    QCOMPARE(answers.seen()[0].text,
             QStringLiteral("Alteração.\r\rCadastrar Alteração feita no Usuário ?"));
    QCOMPARE(answers.seen()[1].text, QStringLiteral("Usuário alterado."));
    QCOMPARE(storedRow(a.db(), cpf),
             (QStringList{QStringLiteral("DORA NOVA"), to, QStringLiteral("ATIVO")}));
    // The list already shows the new name, stored in capitals although it was typed in small
    // letters.
    QCOMPARE(fdm->tbusuarios.text(UserAdmin::NameField), QStringLiteral("DORA NOVA"));
    // A new session of his has the role of the new access type, and no other.
    QString role;
    QCOMPARE(connectAs(a.db(), cpf, Senha, &role), Connected);
    QCOMPARE(role, roleOf(a.db(), to));
    // No connect() is needed, as the first statement opens the session. connectAs has just shown
    // that this login works, so the exception below comes from the role and not from the password.
    Connection own;
    own.setParams(a.db().userParams(cpf, Senha));
    // The role opposite to the new one; after a move this is the role he had before.
    const QString other =
        roleOf(a.db(), to == QStringLiteral("ANALISTA") ? QStringLiteral("ADMINISTRADOR")
                                                        : QStringLiteral("ANALISTA"));
    QVERIFY_THROWS_EXCEPTION(DbError, own.execute(QStringLiteral("set role `%1`").arg(other)));
}

void TestUsuarios::deactivateLocksAndReactivateUnlocks() {
    AdminFixture a;
    ScriptedResponder answers;
    answers.setDefaultAnswer(true);
    const QString cpf =
        a.db().addUser(QStringLiteral("EVA ANALISTA"), QStringLiteral("ANALISTA"), Senha);
    TFConsulta_Usuario s(*fdm);
    s.show();

    // From the grid's menu, then from the button bar.
    struct Step {
        QCheckBox *list;
        std::function<void()> act;
        const char *question;
        const char *done;
        const char *status;
        unsigned connect;
    };
    // The order matters: the second step starts from the inactive user that the first one leaves.
    const Step steps[] = {
        {s.cheqativo, [&] { s.InativarUsuario1->trigger(); },
         "Usuário\r\rEVA ANALISTA\r\rDeseja Inativar Usuário ?",
         "Usuário inativado.\r\rAs sessões abertas dele foram encerradas.", "INATIVO",
         AccountLocked},
        {s.cheqinativo, [&] { s.btnsituacao->click(); },
         "Usuário\r\rEVA ANALISTA\r\rDeseja Ativar Usuário ?", "Usuário ativado.", "ATIVO",
         Connected},
    };
    for (const Step &step : steps) {
        // Forgets the messages of the previous step but keeps the default answer, yes.
        answers.clear();
        // Clicked only when it is not yet chosen, since a click on a checked box could turn it
        // off.
        if (!step.list->isChecked()) step.list->click();
        selectUser(s, cpf);
        step.act();
        QCOMPARE(answers.seen().size(), 2);
        QCOMPARE(answers.seen()[0].text, QString::fromUtf8(step.question));
        QCOMPARE(answers.seen()[1].text, QString::fromUtf8(step.done));
        QCOMPARE(storedRow(a.db(), cpf).value(2), QString::fromUtf8(step.status));
        // Senha is right in both steps, so the outcome depends on the lock alone: AccountLocked
        // after the first, Connected after the second.
        QCOMPARE(connectAs(a.db(), cpf, Senha), step.connect);
        // The list was read again: he left it.
        QVERIFY(!fdm->tbusuarios.locate(UserAdmin::CpfField, cpf));
    }
}

void TestUsuarios::noAnswerOrOwnAccountChangesNothing() {
    AdminFixture a;
    ScriptedResponder answers;
    const QString cpf =
        a.db().addUser(QStringLiteral("FABIO ANALISTA"), QStringLiteral("ANALISTA"), Senha);
    TFConsulta_Usuario s(*fdm);
    s.show();

    // No to the question.
    answers.answer(false);
    selectUser(s, cpf);
    s.InativarUsuario1->trigger();
    QCOMPARE(storedRow(a.db(), cpf).value(2), QStringLiteral("ATIVO"));
    QCOMPARE(connectAs(a.db(), cpf, Senha), Connected);

    // The administrator's own account: the server refuses, the standard error box says why.
    answers.clear();
    answers.answer(true);
    selectUser(s, a.adminCpf);
    s.InativarUsuario1->trigger();
    // The question is still asked for his own account; the refusal follows when the change is
    // sent.
    QCOMPARE(answers.seen().size(), 2);
    QCOMPARE(answers.seen()[1].kind, MessageKind::Error);
    QVERIFY2(answers.seen()[1].text.contains(
                 QStringLiteral("Um usuário não pode desativar a si mesmo.")),
             qPrintable(answers.seen()[1].text));
    QCOMPARE(storedRow(a.db(), a.adminCpf).value(2), QStringLiteral("ATIVO"));
    QVERIFY(s.isVisible());
}

void TestUsuarios::emptyListOpensNothing() {
    AdminFixture a;
    ScriptedResponder answers;
    // A question asked by mistake would be answered yes and could change something, besides being
    // recorded.
    answers.setDefaultAnswer(true);
    TFConsulta_Usuario s(*fdm);
    s.show();
    // A double click on a user opens his change.
    QVERIFY(showsModal<TFCad_Usuario>(
        [&] {
            selectUser(s, a.adminCpf);
            // The administrator is the only user here, so his row is number 0.
            QTest::mouseDClick(s.gridusuario->viewport(), Qt::LeftButton, {},
                               s.gridusuario->cellRect(0, UserAdmin::NameField).center());
        },
        [](TFCad_Usuario *f) {
            QCOMPARE(f->mode(), FormMode::Alteracao);
            f->BitBtn3->click();
        }));
    // No inactive user: nothing to change, switch or reset.
    s.cheqinativo->click();
    QVERIFY(fdm->tbusuarios.isEmpty());
    // Change, reset and status switch, each from its button and from its menu item.
    const std::function<void()> actions[] = {
        [&] { s.BitBtn2->click(); },           [&] { s.Alterar1->trigger(); },
        [&] { s.RedefinirSenha1->trigger(); }, [&] { s.InativarUsuario1->trigger(); },
        [&] { s.btnredefinirsenha->click(); }, [&] { s.btnsituacao->click(); }};
    // Every action runs twice, once watching for each of the two forms.
    for (const auto &action : actions) {
        QVERIFY(!showsModal<TFCad_Usuario>(action));
        QVERIFY(!showsModal<TFRedefinir_Senha>(action));
    }
    // Neither a question nor a warning: on an empty list the actions do nothing at all.
    QVERIFY(answers.seen().isEmpty());
    QCOMPARE(storedRow(a.db(), a.adminCpf).value(2), QStringLiteral("ATIVO"));
}

void TestUsuarios::resetExpiresTheNewPassword() {
    AdminFixture a;
    ScriptedResponder answers;
    answers.setDefaultAnswer(true);
    const QString cpf =
        a.db().addUser(QStringLiteral("GIL ANALISTA"), QStringLiteral("ANALISTA"), Senha);
    TFConsulta_Usuario s(*fdm);
    s.show();
    selectUser(s, cpf);

    // Two different passwords: warned, nothing changes; then the same one twice.
    bool shown = false;
    // All three attempts happen in one opening of the form, which has to stay open after the first
    // two.
    whenShown<TFRedefinir_Senha>([&](TFRedefinir_Senha *f) {
        shown = true;
        QCOMPARE(f->lbusuario->text(), QStringLiteral("GIL ANALISTA"));
        QCOMPARE(f->lbcpf->text(), cpf);
        typeInto(f->edsenha, QStringLiteral("nova senha"));
        typeInto(f->edconfirmarsenha, QStringLiteral("novo"));
        f->btncadastrar->click();
        QVERIFY(f->isVisible());
        // Checked while the form is still open: the old password works, so nothing has been sent
        // yet.
        QCOMPARE(connectAs(a.db(), cpf, Senha), Connected);
        // Shorter than the server takes: said before anything is sent.
        typeInto(f->edsenha, QStringLiteral("curta  "));
        typeInto(f->edconfirmarsenha, QStringLiteral("curta  "));
        f->btncadastrar->click();
        QVERIFY(f->isVisible());
        QCOMPARE(connectAs(a.db(), cpf, Senha), Connected);
        typeInto(f->edsenha, QStringLiteral("nova senha"));
        typeInto(f->edconfirmarsenha, QStringLiteral("nova senha"));
        f->btncadastrar->click();
    });
    s.btnredefinirsenha->click(); // the bar's button, as the menu item
    QVERIFY(shown);
    QStringList texts;
    for (const MessageRecord &m : answers.seen())
        texts << m.text;
    // The question appears once, for the third attempt, because the first two were stopped before
    // it.
    QCOMPARE(texts, (QStringList{QStringLiteral("SENHAS NÃO CONFEREM."),
                                 QStringLiteral("A senha deve ter pelo menos 8 caracteres."),
                                 QStringLiteral("Redefinir Senha.\r\rRedefinir a Senha do "
                                                "Usuário ?"),
                                 QStringLiteral("Senha redefinida.\r\rNo próximo acesso o "
                                                "usuário escolherá a sua própria senha.")}));
    // The old password is gone, and the new one is accepted in capitals but has expired, just as
    // for a newly added user.
    QCOMPARE(connectAs(a.db(), cpf, Senha), AccessDenied);
    QCOMPARE(connectAs(a.db(), cpf, QStringLiteral("NOVA SENHA")), MustChangePassword);
    chooseOwnPassword(a.db(), cpf, QStringLiteral("nova senha"), QStringLiteral("minha senha"));
    QString role;
    QCOMPARE(connectAs(a.db(), cpf, QStringLiteral("minha senha"), &role), Connected);
    // A reset leaves the role as it was.
    QCOMPARE(role, roleOf(a.db(), QStringLiteral("ANALISTA")));
}

// The number picks the call in the switch of the test below.
void TestUsuarios::analystSessionIsRefused_data() {
    QTest::addColumn<int>("call");
    QTest::newRow("add") << 0;
    QTest::newRow("change") << 1;
    QTest::newRow("deactivate") << 2;
    QTest::newRow("reset") << 3;
}

void TestUsuarios::analystSessionIsRefused() {
    QFETCH(int, call);
    // No login through the data module here: the calls go straight to UserAdmin on the analyst's
    // own session, so it is the server that has to refuse them and not a hidden menu item.
    DataFixture fx;
    fx.db.installAccessRules();
    const QString analyst =
        fx.db.addUser(QStringLiteral("HELIO ANALISTA"), QStringLiteral("ANALISTA"), Senha);
    const QString other =
        fx.db.addUser(QStringLiteral("IRIS ANALISTA"), QStringLiteral("ANALISTA"), Senha);
    // Just the "add" case uses this CPF. It is tracked all the same, so an account made by mistake
    // would not outlive the test.
    const QString fresh = registeredCpf(fx.db);
    Connection c;
    // The session opens with the first statement, inside the try block.
    c.setParams(fx.db.userParams(analyst, Senha));
    const int before = userCount(fx.db);
    try {
        switch (call) {
        case 0:
            UserAdmin::add(c, fresh, QStringLiteral("NOVO"), QStringLiteral("ADMINISTRADOR"),
                           Senha);
            break;
        case 1:
            UserAdmin::change(c, other, QStringLiteral("IRIS"), QStringLiteral("ADMINISTRADOR"));
            break;
        case 2:
            UserAdmin::setActive(c, other, false);
            break;
        case 3:
            // Six characters, fewer than the minimum, yet the expected error is the missing right
            // to execute, so that check has to come before any check of the length.
            UserAdmin::resetPassword(c, other, QStringLiteral("tomada"));
            break;
        }
        // Reached only if the call went through; it fails the test and returns.
        QFAIL("the server let an analyst run it");
    } catch (const DbError &e) {
        QCOMPARE(e.code(), NoExecuteRight);
    }
    // The count catches an added user. The row and the login of the other analyst catch a changed
    // name, access type, status or password.
    QCOMPARE(userCount(fx.db), before);
    QCOMPARE(storedRow(fx.db, other),
             (QStringList{QStringLiteral("IRIS ANALISTA"), QStringLiteral("ANALISTA"),
                          QStringLiteral("ATIVO")}));
    QString role;
    QCOMPARE(connectAs(fx.db, other, Senha, &role), Connected);
    QCOMPARE(role, roleOf(fx.db, QStringLiteral("ANALISTA")));
    // No account was made for the CPF.
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("select count(*) from mysql.global_priv where user = ?"),
                         {Users::accountName(fresh, fx.db.name())})
                 .toInt(),
             0);
}

// The item needs both an administrator and the accounts mode; the second and third rows each lack
// one of the two.
void TestUsuarios::menuItemOnlyForAdministrators_data() {
    QTest::addColumn<QString>("access");
    QTest::addColumn<bool>("accountsMode");
    QTest::addColumn<bool>("offered");
    QTest::newRow("administrator") << QStringLiteral("ADMINISTRADOR") << true << true;
    QTest::newRow("analyst") << QStringLiteral("ANALISTA") << true << false;
    // The legacy shared account: users are registered outside the client.
    QTest::newRow("administrator, shared account")
        << QStringLiteral("ADMINISTRADOR") << false << false;
}

void TestUsuarios::menuItemOnlyForAdministrators() {
    QFETCH(QString, access);
    QFETCH(bool, accountsMode);
    QFETCH(bool, offered);
    AdminFixture a;
    ScriptedResponder answers;
    // The fixture has already logged in its administrator in the accounts mode, so the first row
    // needs nothing more. The others log in again, on the shared account or as a new user.
    if (!accountsMode)
        a.fx.logInShared(a.adminCpf);
    else if (access != QLatin1String("ADMINISTRADOR"))
        a.fx.logInAs(access);
    TF_Principal w(*fdm);
    QVERIFY(!w.Usuarios1->isVisible()); // before anyone is shown
    // This call brings the window up to date with the current user, so it has to follow the login.
    w.Informacoes_Usuario();
    QCOMPARE(w.Usuarios1->isVisible(), offered);
    QCOMPARE(w.Usuarios1->text(), QStringLiteral("Usuários  "));
    QVERIFY(w.Usurio1->actions().contains(w.Usuarios1));
    // Even when triggered, only an administrator of the accounts mode gets the screen.
    const bool opened = showsModal<TFConsulta_Usuario>([&] { w.Usuarios1->trigger(); });
    QCOMPARE(opened, offered);
    // Where the screen is not offered, it stays closed without any message.
    QVERIFY(answers.seen().isEmpty());
}

// The class is declared in a .cpp file, so the moc output included below is needed for its slots
// to be found.
QTEST_MAIN(TestUsuarios)
#include "tst_usuarios.moc"
