// One database account per user: what the server lets each access type do, whatever a user
// reads from his machine, and the login, expired passwords and upgrade around it.
#include "data/settings/Passwords.h"
#include "data/settings/Settings.h"
#include "data/sql/Connection.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/DatabaseUpgrade.h"
#include "data/tables/Login.h"
#include "data/tables/UserAdmin.h"
#include "data/tables/Users.h"
#include "screens/Ufdm.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QScopeGuard>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The tests compare exact server codes and not just "it failed", so a misspelt column or a refused
// login cannot pass for the refusal a row is about.
constexpr unsigned CommandDenied = 1142;      // table privilege
constexpr unsigned ColumnDenied = 1143;       // column privilege
constexpr unsigned RoutineDenied = 1370;      // EXECUTE privilege
constexpr unsigned DatabaseDenied = 1044;     // another database
// A SIGNAL refusal means that the session held the privilege and the statement got as far as the
// trigger or procedure body. A missing grant gives one of the codes above instead.
constexpr unsigned Refused = 1644;            // a trigger's or procedure's SIGNAL
constexpr unsigned MustChangePassword = 1820; // expired password

// Runs one statement and turns its outcome into a number that can be compared: 0 when it
// succeeded, otherwise the code of the DbError. Other exceptions pass through and fail the test. A
// Connection that is not open yet is opened by the statement, so a refused login shows up here as
// well.
unsigned errorOf(Connection &c, const QString &sql, const QVariantList &params = {}) {
    try {
        // Rows come back only through query(), so selects go there. Everything else, including
        // CALL and SET ROLE, goes through execute(). Trimming and ignoring case keeps a select
        // written with leading blanks or in capitals on the right path.
        if (sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            c.query(sql, params);
        else
            c.execute(sql, params);
    } catch (const DbError &e) {
        // A DbError can carry code 0, which would read as success to the callers. It becomes 1, so
        // "!= 0" holds for every caught error.
        return e.code() ? e.code() : 1;
    }
    return 0;
}

// The client's clock, to the second, in the form the SQL literals need. The triggers refuse a
// registration moment in the past, so statements that must get past that check take their time
// from here when they run, not from a constant.
QString nowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// QTest calls init() before and cleanup() after each slot, and again for each row of a slot that
// has a _data partner. Every row therefore starts from a fresh database, and no test may count on
// what another one left.
class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void forbiddenStatementsAreRefusedByTheServer_data();
    void forbiddenStatementsAreRefusedByTheServer();
    void whatTheScreensWriteIsAllowedForBothAccessTypes_data();
    void whatTheScreensWriteIsAllowedForBothAccessTypes();
    void theLoginConnectsAsTheUsersOwnAccount();
    void anExpiredPasswordMustBeChangedBeforeTheLogin();
    void theProceduresRefuseBadValuesBeforeWritingAnything_data();
    void theProceduresRefuseBadValuesBeforeWritingAnything();
    void aChangeOfAccessHoldsForOpenSessions();
    void aSecondDatabaseOnTheServerTouchesNothing();
    void wrongPasswordsBlockTheAccountUntilAReset();
    void theUpgradeGivesEveryUserAnAccountAndCanRunTwice();
    void theUpgradeClosesTheLegacyDoor();
    void anotherServerAdministratorIsToldWhatIsMissing();
    void tlsCannotBeLeftOutOrFaked();
    void aServerAskingForTheClearPasswordGetsNothing();

private:
    // Owned by the fixture and replaced in init(). Tests that need a second database create their
    // own TestDatabase on the stack.
    std::unique_ptr<TestDatabase> db;
    // The CPFs that addUser() returned, not account names: the server account is derived from the
    // CPF together with the database's name.
    QString admin, analyst;
};

// Builds the starting point that the expected values below rely on: one administrator, one
// analyst, one entity and two visits. A change to the visits or users here also changes the
// digests and counts that the tests compare.
void TestAccounts::init() {
    db = std::make_unique<TestDatabase>();
    // Comes before the users because it creates the roles that their accounts work with.
    db->installAccessRules();
    addReleasedVersion(*db);
    admin = db->addUser(QStringLiteral("ADMINISTRADORA"), QStringLiteral("ADMINISTRADOR"),
                        QStringLiteral("senha adm"));
    analyst = db->addUser(QStringLiteral("ANALISTA UM"), QStringLiteral("ANALISTA"),
                          QStringLiteral("senha ana"));
    // Visit 1 is the administrator's and active; visit 2 is the analyst's and cancelled. So visit
    // 1 is "another user's" to the analyst, and visit 2 is the one a statement tries to make
    // active again. Statements that add visits use free numbers such as 3, 50 and 51.
    addEntity(*db, {.id = 1});
    addVisit(*db, {.id = 1, .entity = 1, .analystCpf = admin, .analystName = "ADMINISTRADORA"});
    addVisit(*db, {.id = 2,
                   .entity = 1,
                   .status = "CANCELADA",
                   .analystCpf = analyst,
                   .analystName = "ANALISTA UM"});
}

void TestAccounts::cleanup() {
    // QTest calls this after a failed check too, so the fixture's database object is gone before
    // the next init() makes another.
    db.reset();
}

// Runs before init(), when the members do not yet hold this test's CPFs, so the statements carry
// markers that the test fills in later. The code in each row depends on the grants: a table with
// some usable columns answers ColumnDenied for the others, while a table with no such grant at all
// answers CommandDenied.
void TestAccounts::forbiddenStatementsAreRefusedByTheServer_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<unsigned>("error");
    // False marks the statements that are refused to the analyst only. They call the user
    // procedures or write to visit 1, which is the administrator's own, so an administrator's
    // session would not be expected to fail on them.
    QTest::addColumn<bool>("administratorToo");
    // %1: the session's own CPF; %2: another user's CPF; %3: the present moment.
    const QList<std::tuple<const char *, QString, unsigned, bool>> rows = {
        {"read password data", "select usua_var_senha from usuario", ColumnDenied, true},
        {"change his own access type",
         "update usuario set usua_var_tipoacesso = 'ADMINISTRADOR' where usua_chr_cpf = '%1'",
         CommandDenied, true},
        {"change another user's row",
         "update usuario set usua_var_senha = 'x' where usua_chr_cpf = '%2'", CommandDenied, true},
        {"plant a user",
         "insert into usuario (usua_chr_cpf, usua_var_tipoacesso) values ('999.999.999-99', "
         "'ADMINISTRADOR')",
         CommandDenied, true},
        {"forge a visit's analyst",
         "insert into visita (visi_int_id, enti_int_id, visi_chr_cpftecnico, "
         "visi_var_nometecnico, visi_dte_cadastradodia) values (50, 1, '%2', 'OUTRO', '%3')",
         Refused, true},
        {"backdate a visit",
         "insert into visita (visi_int_id, enti_int_id, visi_chr_cpftecnico, "
         "visi_var_nometecnico, visi_dte_cadastradodia) select 51, 1, '%1', "
         "usua_var_nomeusuario, '2020-01-01 08:00:00' from usuario where usua_chr_cpf = '%1'",
         Refused, true},
        {"sign a visit as another user",
         "update visita set visi_chr_cpftecnico = '%2', visi_var_nometecnico = 'OUTRO' where "
         "visi_int_id = 1",
         Refused, true},
        {"move a visit's registration",
         "update visita set visi_dte_cadastradodia = '2020-01-01 08:00:00' where visi_int_id = 1",
         Refused, true},
        {"forge a cancellation's author",
         "update visita set visi_var_status = 'CANCELADA', visi_var_canceladopor = 'OUTRO', "
         "visi_dte_canceladodia = '%3' where visi_int_id = 1",
         Refused, true},
        {"rename an entity", "update entidade set enti_var_nomeentidade = 'X'", ColumnDenied, true},
        {"delete a visit", "delete from visita", CommandDenied, true},
        {"delete an entity", "delete from entidade", CommandDenied, true},
        {"erase the history", "delete from historico", CommandDenied, true},
        {"rewrite the history", "update historico set hist_txt_novo = 'x'", CommandDenied, true},
        {"create a table", "create table intrusa (a int)", CommandDenied, true},
        {"drop a table", "drop table versao", CommandDenied, true},
        {"touch another database", "select count(*) from mysql.user", CommandDenied, true},
        {"create a database", "create database intrusa", DatabaseDenied, true},
        {"manage users as an analyst", "call usuario_alterar('%1', 'EU', 'ADMINISTRADOR')",
         RoutineDenied, false},
        {"number a visit at the top of the range",
         "insert into visita (visi_int_id, enti_int_id, visi_chr_cpftecnico, "
         "visi_var_nometecnico, visi_chr_cpfanalista, visi_dte_cadastradodia, visi_var_status) "
         "select 2147483647, 1, '%1', usua_var_nomeusuario, '%1', '%3', 'ATIVA' from usuario "
         "where usua_chr_cpf = '%1'",
         Refused, true},
        {"renumber a visit", "update visita set visi_int_id = 2147483647 where visi_int_id = 2",
         Refused, true},
        {"number a requester at the top of the range",
         "insert into responsavel (resp_int_id, enti_int_id, resp_var_responsavel, "
         "resp_dte_cadastradodia) values (2147483647, 1, 'JOSE', '%3')",
         Refused, true},
        {"forge who registered a visit",
         "insert into visita (visi_int_id, enti_int_id, visi_chr_cpftecnico, "
         "visi_var_nometecnico, visi_chr_cpfanalista, visi_dte_cadastradodia, visi_var_status) "
         "select 3, 1, '%1', usua_var_nomeusuario, '%2', '%3', 'ATIVA' from usuario where "
         "usua_chr_cpf = '%1'",
         Refused, true},
        {"sign a visit with the name in other letters",
         "insert into visita (visi_int_id, enti_int_id, visi_chr_cpftecnico, "
         "visi_var_nometecnico, visi_chr_cpfanalista, visi_dte_cadastradodia, visi_var_status) "
         "select 3, 1, '%1', concat(lower(usua_var_nomeusuario), ' '), '%1', '%3', 'ATIVA' from "
         "usuario where usua_chr_cpf = '%1'",
         Refused, true},
        {"make a cancelled visit active again",
         "update visita set visi_var_status = 'ATIVA' where visi_int_id = 2", Refused, true},
        {"rewrite another analyst's visit",
         "update visita set visi_txt_tarefasrealizadas = 'OUTRA', visi_dte_alteradodia = '%3' "
         "where visi_int_id = 1",
         Refused, false},
        {"take another analyst's visit over",
         "update visita set visi_chr_cpftecnico = '%1', visi_var_nometecnico = (select "
         "usua_var_nomeusuario from usuario where usua_chr_cpf = '%1'), visi_dte_alteradodia = "
         "'%3' where visi_int_id = 1",
         Refused, false},
        {"cancel another analyst's visit",
         "update visita set visi_var_status = 'CANCELADA', visi_var_canceladopor = (select "
         "usua_var_nomeusuario from usuario where usua_chr_cpf = '%1'), visi_dte_canceladodia = "
         "'%3' where visi_int_id = 1",
         Refused, false},
    };
    // The values must be streamed in the order and with the exact types of the addColumn calls;
    // QTest checks the types when it runs.
    for (const auto &[name, sql, error, administratorToo] : rows)
        QTest::newRow(name) << sql << error << administratorToo;
}

// Sends each statement straight to the server under the user's own account, with no screen code in
// between, so only grants, triggers and procedures can refuse it. Afterwards it reads the tables
// through the fixture's connection to show that the refusal left no partial write.
void TestAccounts::forbiddenStatementsAreRefusedByTheServer() {
    QFETCH(QString, sql);
    QFETCH(unsigned, error);
    QFETCH(bool, administratorToo);
    struct Session {
        QString cpf, password, other;
    };
    // Each session names the other user as its "other", so %2 is always a CPF that exists and is
    // not the session's own. An unknown CPF could be refused for the wrong reason.
    QList<Session> sessions = {{analyst, QStringLiteral("senha ana"), admin}};
    if (administratorToo) sessions << Session{admin, QStringLiteral("senha adm"), analyst};
    for (const Session &s : sessions) {
        Connection c;
        c.setParams(db->userParams(s.cpf, s.password));
        QString statement = sql;
        // The markers are replaced one by one, so a statement may use any of them, any number of
        // times, or none. The values contain no percent sign, so a later replacement cannot alter
        // an earlier one.
        statement.replace(QLatin1String("%1"), s.cpf)
            .replace(QLatin1String("%2"), s.other)
            .replace(QLatin1String("%3"), nowText());
        // A failed login would give its own code here and not the expected one, so this also
        // proves that the session got in.
        QCOMPARE(errorOf(c, statement), error);
    }
    // Nothing changed behind the refusals.
    QCOMPARE(
        db->scalar(QStringLiteral("select group_concat(visi_int_id, visi_chr_cpftecnico, "
                                  "visi_var_status, visi_txt_tarefasrealizadas order by "
                                  "visi_int_id) from visita"))
            .toString(),
        QStringLiteral("1%1ATIVA%2,2%3CANCELADA%2")
            .arg(admin, QStringLiteral("Instalacao do sistema de folha de pagamento."), analyst));
    // The digest above covers the visits' numbers, signers, status and tasks. This count covers
    // the requester numbered at the top of the range, and the next one covers a planted user or a
    // raised access type: only the administrator from init() may be there.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from responsavel")).toInt(), 0);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from usuario where usua_var_tipoacesso = "
                                       "'ADMINISTRADOR'"))
                 .toInt(),
             1);
}

// Like the other _data slot, this runs before init(), so a row says which user it means by the
// access word and the test looks up the CPF itself.
void TestAccounts::whatTheScreensWriteIsAllowedForBothAccessTypes_data() {
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("accessWord");
    QTest::newRow("analyst") << QString() << QStringLiteral("senha ana") << "ANALISTA";
    QTest::newRow("administrator") << QString() << QStringLiteral("senha adm") << "ADMINISTRADOR";
}

// The counterpart of the forbidden statements: rules strict enough to refuse those must still let
// through what the application sends. A rule tightened too far fails here, with the statement
// named.
void TestAccounts::whatTheScreensWriteIsAllowedForBothAccessTypes() {
    QFETCH(QString, password);
    QFETCH(QString, accessWord);
    // Chosen here and not in the data row because only now has init() created this row's users.
    const QString cpf = accessWord == QLatin1String("ANALISTA") ? analyst : admin;
    // Read from the table because the visit's trigger wants the name exactly as the user's row has
    // it; the same name in small letters with a trailing blank is among the refused statements.
    const QString name = db->scalar(QStringLiteral("select usua_var_nomeusuario from usuario "
                                                   "where usua_chr_cpf = ?"),
                                    {cpf})
                             .toString();
    Connection c;
    c.setParams(db->userParams(cpf, password));
    // Confirms the role before anything is written, so a wrong grant is not mistaken for a
    // trigger's refusal further down.
    QCOMPARE(Users::accessWordOfSession(c), accessWord);
    const QString now = nowText();
    // The order matters, since all of them run on one connection against the same rows. Visit 3 is
    // inserted, then edited, then cancelled, and requester 1 must exist before it is updated. The
    // weekday of visit 1 may be filled by the analyst too, although changing that visit's tasks is
    // refused to him.
    QStringList allowed = {
        QStringLiteral("insert into visita (visi_int_id, enti_int_id, visi_chr_cpftecnico, "
                       "visi_var_nometecnico, visi_chr_cpfanalista, visi_dte_cadastradodia, "
                       "visi_var_status) values (3, 1, '%1', '%2', '%1', '%3', 'ATIVA')"),
        QStringLiteral("update visita set visi_txt_tarefasrealizadas = 'x', visi_dte_alteradodia "
                       "= '%3' where visi_int_id = 3"),
        QStringLiteral("update visita set visi_var_status = 'CANCELADA', visi_var_canceladopor = "
                       "'%2', visi_dte_canceladodia = '%3' where visi_int_id = 3"),
        // The weekday of an older visit, filled at each login whoever recorded it.
        QStringLiteral("update visita set visi_var_diasemana = 'SEGUNDA' where visi_int_id = 1 "
                       "and visi_var_diasemana is null"),
        QStringLiteral("update entidade set enti_txt_objetocontrato = 'CONTRATO' where "
                       "enti_int_id = 1"),
        QStringLiteral("insert into responsavel (resp_int_id, enti_int_id, resp_var_responsavel, "
                       "resp_dte_cadastradodia) values (1, 1, 'JOSE', '%3')"),
        QStringLiteral("update responsavel set resp_var_vinculo = 'CONTADOR', "
                       "resp_dte_alteradodia = '%3' where resp_int_id = 1"),
        QStringLiteral("call registrar_acesso('6.0')"),
    };
    // Saving another user's visit signs it with the one who saves it, as the form does: the
    // administrator's, whose visit list shows every visit.
    if (accessWord == QLatin1String("ADMINISTRADOR"))
        allowed << QStringLiteral("update visita set visi_chr_cpftecnico = '%1', "
                                  "visi_var_nometecnico = '%2', visi_dte_alteradodia = '%3' "
                                  "where visi_int_id = 2");
    // Taken by value because the markers are replaced in place. The administrator's extra
    // statement shows that a cancelled visit can still be signed over, as long as its status stays
    // as it is.
    for (QString sql : allowed) {
        sql.replace(QLatin1String("%1"), cpf)
            .replace(QLatin1String("%2"), name)
            .replace(QLatin1String("%3"), now);
        // The filled-in statement is the failure message, since a bare error number would not tell
        // which of the list was refused.
        QVERIFY2(errorOf(c, sql) == 0, qPrintable(sql));
    }
    // The user table is left out on purpose of this loop: "select *" there would include the
    // password column, which neither access type may read.
    for (const char *table : {"visita", "entidade", "responsavel", "versao"})
        QCOMPARE(errorOf(c, QStringLiteral("select * from %1").arg(QLatin1String(table))), 0u);
    // registrar_acesso takes the version and no CPF, so the procedure has to find the caller from
    // the session. Reading the row of this CPF shows that it found the right one.
    QCOMPARE(db->scalar(QStringLiteral("select usua_var_usandoversao from usuario where "
                                       "usua_chr_cpf = ?"),
                        {cpf})
                 .toString(),
             QStringLiteral("6.0"));
}

// Follows one connection through the login: it starts on the public account, stays there after a
// wrong password, and moves to the user's own account once the password is accepted. The user's
// access is then taken from the server's role.
void TestAccounts::theLoginConnectsAsTheUsersOwnAccount() {
    QTemporaryDir dir;
    // The settings path names a file that does not exist in a fresh temporary directory, so the
    // connection used is the one set on the next line.
    Tfdm dm(nullptr, dir.filePath(QStringLiteral("none.ini")));
    dm.conexao.setParams(db->accountsParams());
    Login login(dm.loginData());
    // Comes before any logIn() and runs on the public account, which may read the version table.
    login.checkVersion();
    QVERIFY(login.versionChecked());
    // The public account reads the version and nothing else.
    QCOMPARE(errorOf(dm.conexao, QStringLiteral("select count(*) from visita")), CommandDenied);

    QVERIFY(!login.logIn(analyst, QStringLiteral("errada")).loggedIn);
    // A failed attempt must put the public account back. If the user's account and the wrong
    // password stayed in the parameters, later statements would keep trying to connect with them.
    QCOMPARE(dm.conexao.params().user, PublicAccount);

    // The row says administrator; the server grants the analysts' role: the role counts.
    db->exec(QStringLiteral("update usuario set usua_var_tipoacesso = 'ADMINISTRADOR' where "
                            "usua_chr_cpf = ?"),
             {analyst});
    // Typed in capitals, as the login box types: the fold makes it the same password.
    QVERIFY(login.logIn(analyst, QStringLiteral("SENHA ANA  ")).loggedIn);
    QCOMPARE(currentUser().cpf, analyst);
    // The row was just changed to administrator behind the account's back. Had the access been
    // read from usua_var_tipoacesso, this would be the administrator's type.
    QCOMPARE(currentUser().access, AccessType::Analista);
    // Shows that the data module's own connection was switched, so what the screens do afterwards
    // runs with this user's privileges and not the public account's.
    QCOMPARE(dm.conexao.params().user, Users::accountName(analyst, db->name()));
    // Read through the fixture's connection: the login must have recorded the access in the user's
    // row.
    QVERIFY(!db->scalar(QStringLiteral("select usua_dte_ultimoacesso from usuario where "
                                       "usua_chr_cpf = ?"),
                        {analyst})
                 .isNull());

    // A deactivated user's account is locked: the same answer as a wrong password.
    const QString gone = db->addUser(QStringLiteral("INATIVO"), QStringLiteral("ANALISTA"),
                                     QStringLiteral("inativo1"), false, false);
    // The connection still belongs to the analyst after the successful login. It has to go back to
    // the public account, with a new Login and version check, as at the start of the program.
    dm.conexao.setParams(db->accountsParams());
    Login again(dm.loginData());
    again.checkVersion();
    QVERIFY(!again.logIn(gone, QStringLiteral("inativo1")).loggedIn);
    QCOMPARE(dm.conexao.params().user, PublicAccount);
}

// The login here takes two steps. logIn() connects but reports that the password must be changed,
// Users::setPassword() replaces it over that same restricted session, and finishLogIn() completes
// what logIn() left open.
void TestAccounts::anExpiredPasswordMustBeChangedBeforeTheLogin() {
    // The last argument makes the password an expired one, the state in which a new or reset
    // account is handed over.
    const QString novo = db->addUser(QStringLiteral("NOVO"), QStringLiteral("ANALISTA"),
                                     QStringLiteral("inicial1"), true);
    QTemporaryDir dir;
    Tfdm dm(nullptr, dir.filePath(QStringLiteral("none.ini")));
    dm.conexao.setParams(db->accountsParams());
    Login login(dm.loginData());
    login.checkVersion();
    const Login::Outcome first = login.logIn(novo, QStringLiteral("inicial1"));
    // Both flags matter: the password was right, so this is not a failed attempt, yet no user is
    // logged in until it has been replaced.
    QVERIFY(!first.loggedIn);
    QVERIFY(first.mustChangePassword);
    // The session can do nothing else.
    QCOMPARE(errorOf(dm.conexao, QStringLiteral("select count(*) from visita")),
             MustChangePassword);
    // Quotes and a closing backslash are the characters that would break or cut short an SQL
    // string if they were not escaped. Logging in with the same password further down shows that
    // it was stored whole.
    Users::setPassword(dm.tbusuario, QStringLiteral("minha 'nova' senha\\"));
    // Goes on over the session already open, without asking for the password again. This works
    // only after setPassword() has lifted the expiry; before that the server answers
    // MustChangePassword.
    QVERIFY(login.finishLogIn().loggedIn);
    QCOMPARE(currentUser().cpf, novo);

    // The next login uses the new password, and it has not expired.
    dm.conexao.setParams(db->accountsParams());
    // A separate Login, so that nothing remembered from the first one can help. The old password
    // must fail and the new one must get in without a second change.
    Login next(dm.loginData());
    next.checkVersion();
    QVERIFY(!next.logIn(novo, QStringLiteral("inicial1")).loggedIn);
    const Login::Outcome again = next.logIn(novo, QStringLiteral("MINHA 'NOVA' SENHA\\"));
    QVERIFY(again.loggedIn);
    QVERIFY(!again.mustChangePassword);
}

// The odd spellings of the access type are values that SQL comparisons often treat as equal: many
// collations ignore case, accents and trailing blanks. NULL is there because a comparison with it
// is neither true nor false, so a plain "not one of these" test would let it through.
void TestAccounts::theProceduresRefuseBadValuesBeforeWritingAnything_data() {
    QTest::addColumn<QString>("sql");
    // %1: the administrator's own CPF; %2: the analyst's; 999.999.999-99 has no row.
    const QList<std::pair<const char *, const char *>> rows = {
        {"a type with a trailing blank",
         "call usuario_incluir('999.999.999-99', 'NOVO', 'ADMINISTRADOR ', 'senha inicial')"},
        {"a type in small letters",
         "call usuario_incluir('999.999.999-99', 'NOVO', 'administrador', 'senha inicial')"},
        {"a type with an accent",
         "call usuario_incluir('999.999.999-99', 'NOVO', 'ÁDMINISTRADOR', 'senha inicial')"},
        {"no type", "call usuario_incluir('999.999.999-99', 'NOVO', NULL, 'senha inicial')"},
        {"a short password", "call usuario_incluir('999.999.999-99', 'NOVO', 'ANALISTA', 'curta')"},
        {"a CPF without its points",
         "call usuario_incluir('99999999999', 'NOVO', 'ANALISTA', 'senha inicial')"},
        {"a change to an unknown type", "call usuario_alterar('%2', 'OUTRO NOME', 'CHEFE')"},
        {"demoting himself", "call usuario_alterar('%1', 'ADMINISTRADORA', 'ANALISTA')"},
        {"locking himself out", "call usuario_situacao('%1', NULL)"},
        {"deactivating himself", "call usuario_situacao('%1', false)"},
        {"a short reset", "call usuario_redefinir_senha('%2', 'curta')"},
    };
    // The source holds UTF-8, so the accented type must be decoded as such to reach the server as
    // one accented letter.
    for (const auto &[name, sql] : rows)
        QTest::newRow(name) << QString::fromUtf8(sql);
}

// Calls the procedures as the administrator, who has the EXECUTE privilege, so Refused can only
// come from a check inside them. The users and accounts are compared before and after the call.
void TestAccounts::theProceduresRefuseBadValuesBeforeWritingAnything() {
    QFETCH(QString, sql);
    // Joins a digest of the user rows with the number of accounts on the server. The count is
    // needed because account statements such as CREATE USER commit by themselves: an account made
    // before a late refusal would survive a rollback. The C++ text "\\_%" reaches LIKE as "\_%", a
    // literal underscore and then anything, so for a database "abc" it matches names beginning
    // with "abc_".
    const auto state = [&] {
        return db->scalar(QStringLiteral("select group_concat(usua_chr_cpf, usua_var_nomeusuario, "
                                         "usua_var_tipoacesso, usua_var_situacao order by "
                                         "usua_chr_cpf) from usuario"))
                   .toString() +
               db->scalar(QStringLiteral("select count(*) from mysql.user where user like ?"),
                          {db->name() + QStringLiteral("\\_%")})
                   .toString();
    };
    const QString before = state();
    Connection c;
    c.setParams(db->userParams(admin, QStringLiteral("senha adm")));
    QCOMPARE(errorOf(c, sql.arg(admin, analyst)), Refused);
    QCOMPARE(state(), before);
    // The analyst's password is what it was.
    Connection d;
    // A password belongs to the account and not to the row, so the digest cannot show a change to
    // it. Only a login with the old one does.
    d.setParams(db->userParams(analyst, QStringLiteral("senha ana")));
    QCOMPARE(errorOf(d, QStringLiteral("select 1")), 0u);
}

// Deactivating, demoting or resetting a user holds at once for the sessions he has open; and a
// session the server could not end (another node of a cluster) can still do nothing that the
// user's row no longer allows.
void TestAccounts::aChangeOfAccessHoldsForOpenSessions() {
    // A second administrator is needed because the procedures refuse to let one demote or
    // deactivate himself.
    const QString other = db->addUser(QStringLiteral("OUTRA ADMINISTRADORA"),
                                      QStringLiteral("ADMINISTRADOR"), QStringLiteral("senha out"));
    Connection byAdmin;
    byAdmin.setParams(db->userParams(admin, QStringLiteral("senha adm")));

    // Each session is made as the login makes it: a connection made again must come back with
    // the role of the login.
    auto session = [&](const QString &cpf, const QString &password) {
        // Connects twice. The first session is only asked which role the server gives it; the
        // second carries that role in its parameters, so a later reconnection can be checked
        // against it. connect() is called outright because the session must already be open when
        // the administrator changes the user.
        auto c = std::make_unique<Connection>();
        ConnectionParams p = db->userParams(cpf, password);
        c->setParams(p);
        p.sessionRole = Users::roleOfSession(*c);
        c->setParams(p);
        c->connect();
        return c;
    };
    // True only for SessionEnded. Success and an ordinary refusal both give false, so a statement
    // denied for lack of a privilege does not count as a session that was closed.
    auto ended = [](Connection &c, const QString &sql) {
        try {
            c.execute(sql);
        } catch (const SessionEnded &) {
            return true;
        } catch (const DbError &) {
            return false;
        }
        return false;
    };
    // Takes the CPF and name from the user's own row, so the insert would satisfy the signing
    // rules. Whatever stops it then has to do with the session or the user's situation, not with
    // bad values.
    const QString newVisit =
        QStringLiteral("insert into visita (visi_int_id, enti_int_id, visi_chr_cpftecnico, "
                       "visi_var_nometecnico, visi_chr_cpfanalista, visi_dte_cadastradodia, "
                       "visi_var_status) select 3, 1, usua_chr_cpf, usua_var_nomeusuario, "
                       "usua_chr_cpf, now(), 'ATIVA' from usuario where usua_chr_cpf = '%1'");

    // Deactivated: his open session is gone, and it is not made again.
    auto analystSession = session(analyst, QStringLiteral("senha ana"));
    byAdmin.execute(QStringLiteral("call usuario_situacao(?, false)"), {analyst});
    QVERIFY(ended(*analystSession, newVisit.arg(analyst)));
    // The second call matters because Connection could try to reconnect for each statement.
    // Repeated attempts on a locked account could also count against the user's password.
    QVERIFY(ended(*analystSession, newVisit.arg(analyst))); // and no new try of his password
    // Reactivated with the same password, because the reset step below opens a new session for
    // him.
    byAdmin.execute(QStringLiteral("call usuario_situacao(?, true)"), {analyst});

    // Demoted: his session ends; made again, it would be an analyst's, not the one he had.
    auto otherSession = session(other, QStringLiteral("senha out"));
    // Demotion is seen as an ended session and not as RoutineDenied. Carrying on quietly with
    // fewer rights would leave administrator screens open over an analyst's session.
    byAdmin.execute(QStringLiteral("call usuario_alterar(?, ?, ?)"),
                    {other, QStringLiteral("OUTRA ADMINISTRADORA"), QStringLiteral("ANALISTA")});
    QVERIFY(ended(*otherSession, QStringLiteral("call usuario_incluir('999.999.999-99', 'INTRUSO', "
                                                "'ADMINISTRADOR', 'senha intrusa')")));

    // Reset: the session with the old password ends.
    analystSession = session(analyst, QStringLiteral("senha ana"));
    // The procedure is called directly here, so the password is folded first, as the login folds
    // what is typed.
    byAdmin.execute(QStringLiteral("call usuario_redefinir_senha(?, ?)"),
                    {analyst, Passwords::fold(QStringLiteral("nova senha"))});
    // Even a statement that needs no privilege fails, which shows that the session itself is gone
    // and not just some of its rights.
    QVERIFY(ended(*analystSession, QStringLiteral("select 1")));

    // A session no procedure ended (here: the row changed behind it, as a node that could not
    // be reached sees it): the row decides.
    byAdmin.execute(
        QStringLiteral("call usuario_alterar(?, ?, ?)"),
        {other, QStringLiteral("OUTRA ADMINISTRADORA"), QStringLiteral("ADMINISTRADOR")});
    // Opened after the promotion back to administrator, and with no role in its parameters. It
    // stands for a session that stays alive while the user's row changes.
    Connection staleAdmin;
    staleAdmin.setParams(db->userParams(other, QStringLiteral("senha out")));
    // Also opens the connection. It must happen before the update below, so that the session
    // already holds the administrator's role when the row turns inactive.
    QCOMPARE(Users::accessWordOfSession(staleAdmin), QStringLiteral("ADMINISTRADOR"));
    // Written straight to the row and not through usuario_situacao, so no session is ended and the
    // account is not locked. Row and account now disagree.
    db->exec(QStringLiteral("update usuario set usua_var_situacao = 'INATIVO' where usua_chr_cpf "
                            "= ?"),
             {other});
    // Refused and not RoutineDenied: the role still carries the EXECUTE privilege, and it is the
    // procedure's look at the caller's row that stops it. The next two statements show the same
    // for the triggers on visits and entities.
    QCOMPARE(errorOf(staleAdmin, QStringLiteral("call usuario_incluir('999.999.999-99', "
                                                "'INTRUSO', 'ADMINISTRADOR', 'senha intrusa')")),
             Refused);
    QCOMPARE(errorOf(staleAdmin, newVisit.arg(other)), Refused);
    QCOMPARE(errorOf(staleAdmin, QStringLiteral("update entidade set enti_txt_objetocontrato = "
                                                "'X'")),
             Refused);

    // Three users are the two from init() and the one added above; the two visits are those of
    // init(). None of the attempted inserts got through.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from usuario")).toInt(), 3);
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from visita")).toInt(), 2);
    // Account names end in the digits of the CPF, so 999.999.999-99 would give a name ending in
    // 99999999999. The leading % finds it whatever database name stands before it.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from mysql.user where user like ?"),
                        {QStringLiteral("%99999999999")})
                 .toInt(),
             0);
}

// Accounts are named after their database: a second database on the same server, with users
// of the same CPFs, neither shares nor touches the first one's accounts.
void TestAccounts::aSecondDatabaseOnTheServerTouchesNothing() {
    TestDatabase second;
    second.installAccessRules();
    addReleasedVersion(second);
    // The users are inserted by hand because the same CPFs are needed, while addUser() chooses one
    // itself. The access types are swapped: the first database's analyst is the administrator
    // here, so a mix-up between accounts would show as a wrong role.
    second.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                               "usua_var_situacao, usua_var_tipoacesso) values (?, 'ANALISTA UM', "
                               "'ATIVO', 'ADMINISTRADOR')"),
                {analyst});
    // Each account gets a password different from the first database's, so a login there tells
    // which account answered.
    second.addAccount(analyst, QStringLiteral("ADMINISTRADOR"), QStringLiteral("outra senha"));
    second.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                               "usua_var_situacao, usua_var_tipoacesso) values (?, "
                               "'ADMINISTRADORA', 'ATIVO', 'ANALISTA')"),
                {admin});
    second.addAccount(admin, QStringLiteral("ANALISTA"), QStringLiteral("terceira senha"));

    // Its administrator (the analyst's CPF) resets there the password of the first database's
    // administrator (the same CPF), upgrades it, and tries the first database's role and
    // procedures.
    Connection there;
    there.setParams(second.userParams(analyst, QStringLiteral("outra senha")));
    // The CPF exists in both databases. The reset may reach only the account named after this one;
    // the login with "senha adm" at the end shows that the other kept its password.
    there.execute(QStringLiteral("call usuario_redefinir_senha(?, ?)"),
                  {admin, QStringLiteral("SENHA QUALQUER")});
    Connection root;
    root.setParams(TestDatabase::serverParams());
    // The upgrade runs with the server administrator's rights, which reach every database, so
    // keeping to the named one depends on how it picks its accounts and roles.
    DatabaseUpgrade::run(root, second.name());
    // Three ways of crossing over: taking the other database's role, calling its procedure by full
    // name and reading its table. Any error will do, as the codes differ by statement.
    QVERIFY(errorOf(there, QStringLiteral("set role `%1_administrador`").arg(db->name())) != 0);
    QVERIFY(errorOf(there, QStringLiteral("call `%1`.usuario_incluir('999.999.999-99', 'X', "
                                          "'ADMINISTRADOR', 'senha intrusa')")
                               .arg(db->name())) != 0);
    QVERIFY(errorOf(there, QStringLiteral("select count(*) from `%1`.visita").arg(db->name())) !=
            0);

    // The first database's users log in as before, with their own role.
    Connection here;
    // The original password and role both still hold, so neither the reset nor the upgrade on the
    // second database touched this account.
    here.setParams(db->userParams(analyst, QStringLiteral("senha ana")));
    QCOMPARE(Users::accessWordOfSession(here), QStringLiteral("ANALISTA"));
    Connection hereAdmin;
    hereAdmin.setParams(db->userParams(admin, QStringLiteral("senha adm")));
    QCOMPARE(Users::accessWordOfSession(hereAdmin), QStringLiteral("ADMINISTRADOR"));
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from usuario")).toInt(), 2);
}

// Wrong passwords in a row block the account on the server; the administrator's reset lifts it.
void TestAccounts::wrongPasswordsBlockTheAccountUntilAReset() {
    QTemporaryDir dir;
    Tfdm dm(nullptr, dir.filePath(QStringLiteral("none.ini")));
    dm.conexao.setParams(db->accountsParams());
    Login login(dm.loginData());
    login.checkVersion();
    Login::Outcome outcome;
    int tries = 0;
    // Stops at the first attempt reported as blocked. The increment still runs after that attempt,
    // so tries ends as the number of wrong passwords sent: a block reported on the fifth, made
    // with tries at 4, leaves 5. The limit of 20 keeps the loop finite if no block ever comes.
    for (; tries < 20 && !outcome.blocked; ++tries) {
        outcome = login.logIn(analyst, QStringLiteral("errada %1").arg(tries));
        QVERIFY(!outcome.loggedIn);
    }
    QVERIFY2(outcome.blocked, "no block after 20 wrong passwords");
    // The loop's limit only guards against running on. This is the real requirement: the block
    // must come within ten attempts.
    QVERIFY(tries <= 10);
    // Blocked even with the right password.
    outcome = login.logIn(analyst, QStringLiteral("senha ana"));
    QVERIFY(!outcome.loggedIn);
    // The user is told of a block and not of a wrong password, though the password was right.
    // Without this he would have no reason to ask for a reset.
    QVERIFY(outcome.blocked);
    QCOMPARE(dm.conexao.params().user, PublicAccount);

    Connection byAdmin;
    byAdmin.setParams(db->userParams(admin, QStringLiteral("senha adm")));
    // Goes through UserAdmin, as the program does, over the administrator's own account. One reset
    // both lifts the block and sets a new password.
    UserAdmin::resetPassword(byAdmin, analyst, QStringLiteral("senha nova"));
    // The same Login can be used again because the failed attempts left its connection on the
    // public account.
    outcome = login.logIn(analyst, QStringLiteral("senha nova"));
    QVERIFY(!outcome.blocked);
    // The password set by a reset is known to the administrator, so it arrives expired and the
    // user has to choose his own.
    QVERIFY(outcome.mustChangePassword);
}

void TestAccounts::theUpgradeGivesEveryUserAnAccountAndCanRunTwice() {
    // Deliberately without installAccessRules(): the upgrade has to create the roles, rules and
    // accounts by itself.
    TestDatabase legacy;
    // Users as an older release left them: a password in clear, a hash, none, an inactive one,
    // one in clear too short for the server.
    const auto cpfs = QList<QString>{db->uniqueCpf(), db->uniqueCpf(), db->uniqueCpf(),
                                     db->uniqueCpf(), db->uniqueCpf()};
    // Accounts live on the server and not in the database, so removing the database does not
    // remove them. They are registered before the upgrade creates them, which covers a test that
    // stops halfway.
    for (const QString &cpf : cpfs)
        legacy.trackAccount(cpf);
    addUser(legacy, {.cpf = cpfs[0], .name = "CLARA", .password = "senha antiga"});
    // A hash cannot be turned back into a password, so this user needs a generated one, like those
    // with no password or one too short.
    addUser(
        legacy,
        {.cpf = cpfs[1], .name = "HASH", .password = Passwords::hash("x"), .access = "ANALISTA"});
    addUser(legacy, {.cpf = cpfs[2], .name = "NUNCA", .password = {}});
    addUser(legacy, {.cpf = cpfs[3], .name = "INATIVA", .status = "INATIVO"});
    addUser(legacy, {.cpf = cpfs[4], .name = "CURTA", .password = "curta"});
    addReleasedVersion(legacy);
    // A database of a release before the schema's versions.
    legacy.exec(QStringLiteral("alter table visita modify visi_var_assinatura varchar(120)"));
    // With the table of versions gone and the signature column back at 120 characters, the upgrade
    // has to work through the migrations. The 200 checked below shows that the second one really
    // ran and was not just reported.
    legacy.exec(QStringLiteral("drop table esquema_versao"));

    Connection admin;
    admin.setParams(TestDatabase::serverParams());
    const DatabaseUpgrade::Report first = DatabaseUpgrade::run(admin, legacy.name());
    QVERIFY(first.lines.join('\n').contains(QLatin1String("0002_assinatura_do_solicitante.sql")));
    // Every initial password is announced, the one taken from the clear password too.
    QCOMPARE(first.generatedPasswords.size(), 5);
    // Fixes the form of each announced line, "CPF NAME: password". The loop further down takes the
    // lines apart by it.
    QVERIFY(first.generatedPasswords.contains(cpfs[0] + QStringLiteral(" CLARA: senha antiga")));
    QCOMPARE(legacy
                 .scalar(QStringLiteral(
                     "select character_maximum_length from information_schema.columns "
                     "where table_schema = database() and column_name = "
                     "'visi_var_assinatura'"))
                 .toInt(),
             200);
    // The accounts hold the passwords: none is left in the table.
    QCOMPARE(legacy
                 .scalar(QStringLiteral("select count(*) from usuario where usua_var_senha is "
                                        "not null"))
                 .toInt(),
             0);

    // Gives the error of a first statement under the given password. MustChangePassword is proof
    // that the password is right, since the server reports expiry only after accepting it; a wrong
    // one gives a different code.
    auto loginError = [&](const QString &cpf, const QString &password) {
        Connection c;
        c.setParams(legacy.userParams(cpf, password));
        return errorOf(c, QStringLiteral("select count(*) from versao"));
    };
    // The clear password is the initial one, expired; the generated one likewise.
    QCOMPARE(loginError(cpfs[0], QStringLiteral("senha antiga")), MustChangePassword);
    for (const QString &line : first.generatedPasswords) {
        // For "CPF CLARA: senha antiga", the part before the first blank is the CPF, and
        // everything after the first ": " is the password. Asking for all the remaining sections
        // keeps a password whole even if it contains ": " itself.
        const QString cpf = line.section(QLatin1Char(' '), 0, 0);
        if (cpf == cpfs[3]) continue; // locked
        QCOMPARE(loginError(cpf, line.section(QStringLiteral(": "), 1)), MustChangePassword);
    }
    QVERIFY(loginError(cpfs[3], QStringLiteral("demo")) != 0); // locked

    // On a second run the accounts exist, so no password is generated and five lines say so. The
    // login check after it matters as much: a run that set the passwords again would lock out
    // users who already hold theirs.
    const DatabaseUpgrade::Report second = DatabaseUpgrade::run(admin, legacy.name());
    QVERIFY(second.generatedPasswords.isEmpty());
    QCOMPARE(second.lines.filter(QStringLiteral("já existia")).size(), 5);
    QCOMPARE(loginError(cpfs[0], QStringLiteral("senha antiga")), MustChangePassword);
}

// The upgrade of a database the older clients reach through one shared account, whose users
// may have accounts of the earlier scheme (the CPF's digits alone): the earlier accounts keep
// their passwords under their new names, the shared account is named with what it may still
// do, and retiring it leaves it nothing.
void TestAccounts::theUpgradeClosesTheLegacyDoor() {
    TestDatabase legacy;
    const QString moved = db->uniqueCpf();
    const QString earlier = Users::cpfDigits(moved);
    // Takes the end of the database's name, so that runs against different test databases do not
    // collide on this account, which is shared by the whole server.
    const QString shared = QStringLiteral("comp_%1").arg(legacy.name().right(20));
    legacy.trackAccount(moved);
    addUser(legacy, {.cpf = moved, .name = "ANTIGA", .password = {}, .access = "ANALISTA"});
    addReleasedVersion(legacy);
    Connection admin;
    admin.setParams(TestDatabase::serverParams());
    // Creates the roles first, because the earlier account below is granted one of them.
    DatabaseUpgrade::installAccessRules(admin, legacy.name());
    const QString earlierAccount = QStringLiteral("'%1'@'%'").arg(earlier);
    const QString sharedAccount = QStringLiteral("'%1'@'%'").arg(shared);
    // Cleans up even when a check leaves the test early. It is declared after the connection it
    // uses, so it runs before that connection is destroyed. IF EXISTS is needed because the
    // upgrade renames the earlier account.
    const auto dropAccounts = qScopeGuard([&] {
        admin.execute(
            QStringLiteral("drop user if exists %1, %2").arg(earlierAccount, sharedAccount));
    });
    admin.execute(QStringLiteral("create user %1 identified via ed25519 using password('senha "
                                 "escolhida') require ssl")
                      .arg(earlierAccount));
    admin.execute(QStringLiteral("grant `%1_analista` to %2").arg(legacy.name(), earlierAccount));
    // A granted role is not active in a new MariaDB session unless it is the default one, so
    // without this the account would not work as the earlier scheme left it.
    admin.execute(
        QStringLiteral("set default role `%1_analista` for %2").arg(legacy.name(), earlierAccount));
    admin.execute(
        QStringLiteral("create user %1 identified by 'compartilhada'").arg(sharedAccount));
    // The whole database, as the older clients used it. While this account can log in, it gets
    // past the limits of the users' own accounts.
    admin.execute(
        QStringLiteral("grant all privileges on `%1`.* to %2").arg(legacy.name(), sharedAccount));

    const DatabaseUpgrade::Report first = DatabaseUpgrade::run(admin, legacy.name());
    // The earlier account is his, with his own password, under its new name.
    QVERIFY(first.generatedPasswords.isEmpty());
    Connection own;
    // Logs in under the new account name with the password set on the old one, which shows that
    // the password survived the change of name. The connection is kept and asked again after the
    // second run and after the retirement.
    own.setParams(legacy.userParams(moved, QStringLiteral("senha escolhida")));
    QCOMPARE(Users::accessWordOfSession(own), QStringLiteral("ANALISTA"));
    // The old name must be gone: a copy left beside the new account would be a second way in with
    // the same password.
    QCOMPARE(
        admin.query(QStringLiteral("select count(*) from mysql.user where user = ?"), {earlier})
            .rows.front()
            .value(0)
            .toInt(),
        0);
    // The shared account is named, with what it may still do.
    QCOMPARE(first.sharedAccounts.size(), 1);
    QCOMPARE(first.sharedAccounts.front().user, shared);
    // The report gives the option and the account ready to be passed on, so its form has to match
    // what retireSharedAccount() accepts below.
    QVERIFY(first.lines.join('\n').contains(
        QStringLiteral("--retire-shared-account \"%1@%\"").arg(shared)));
    QVERIFY(
        first.sharedAccounts.front().grants.join(' ').contains(QLatin1String("ALL PRIVILEGES")));
    // Run again, it says the same and changes nothing.
    const DatabaseUpgrade::Report second = DatabaseUpgrade::run(admin, legacy.name());
    QCOMPARE(second.sharedAccounts.size(), 1);
    QCOMPARE(Users::accessWordOfSession(own), QStringLiteral("ANALISTA"));

    // Only the shared account can be retired; retired, it can do nothing.
    QVERIFY_THROWS_EXCEPTION(
        AppError, DatabaseUpgrade::retireSharedAccount(admin, legacy.name(),
                                                       Users::accountName(moved, legacy.name())));
    // Neither a user's own account nor the public one may be retired by mistake: the first would
    // shut out that user, the second everyone's login.
    QVERIFY_THROWS_EXCEPTION(
        AppError, DatabaseUpgrade::retireSharedAccount(admin, legacy.name(), PublicAccount));
    // Takes the account as name and host, the form printed in the report.
    DatabaseUpgrade::retireSharedAccount(admin, legacy.name(), shared + QStringLiteral("@%"));
    QVERIFY(DatabaseUpgrade::sharedAccounts(admin, legacy.name()).isEmpty());
    // An empty list only says that the account holds nothing here any more. The lock is checked
    // apart, in the JSON that MariaDB keeps for each account, where a true value reads as "1".
    QCOMPARE(admin
                 .query(QStringLiteral("select json_value(priv, '$.account_locked') from "
                                       "mysql.global_priv where user = ?"),
                        {shared})
                 .rows.front()
                 .value(0)
                 .toString(),
             QStringLiteral("1"));
    QCOMPARE(Users::accessWordOfSession(own), QStringLiteral("ANALISTA"));
}

// The roles belong to the account that made them: another administrator of the server, with
// every privilege, cannot grant them. The upgrade says so, and what mends it, before it changes
// anything; mended, it runs.
void TestAccounts::anotherServerAdministratorIsToldWhatIsMissing() {
    Connection root;
    root.setParams(TestDatabase::serverParams());
    const QString other = QStringLiteral("dba_%1").arg(db->name().right(20));
    const QString account = QStringLiteral("'%1'@'%2'").arg(other, root.params().host);
    root.execute(QStringLiteral("create user %1 identified by 'outra senha longa' require ssl")
                     .arg(account));
    const auto drop =
        qScopeGuard([&] { root.execute(QStringLiteral("drop user if exists %1").arg(account)); });
    // Even every privilege with the grant option does not cover roles: in MariaDB, granting a role
    // takes the admin option on that role.
    root.execute(
        QStringLiteral("grant all privileges on *.* to %1 with grant option").arg(account));
    Connection dba;
    // Only the user and password change, so any difference from the other runs comes from the
    // account and not from the server or the TLS settings.
    ConnectionParams p = TestDatabase::serverParams();
    p.user = other;
    p.password = QStringLiteral("outra senha longa");
    dba.setParams(p);
    const auto migrations = [&] {
        return db->scalar(QStringLiteral("select count(*) from esquema_versao")).toInt();
    };
    // Leaves just version 1 recorded, so the later migrations are pending. Without work to do, a
    // run that stopped too late would look the same as one that stopped in time.
    db->exec(QStringLiteral("delete from esquema_versao where esqu_int_versao > 1"));
    QString message;
    // If run() does not throw, the message stays empty, no GRANT line is found and the count below
    // fails, so a missing refusal does not go unnoticed.
    try {
        DatabaseUpgrade::run(dba, db->name());
    } catch (const AppError &e) {
        message = e.message();
    }
    // The statements it names mend it.
    QStringList grants;
    // Picks the statements out of the message by their beginning, blanks aside. Two are expected,
    // one for each of the database's roles, and the administrator's is then checked in full.
    for (const QString &line : message.split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QLatin1String("GRANT "))) grants << line.trimmed();
    QCOMPARE(grants.size(), 2);
    QVERIFY2(
        grants.join(' ').contains(
            QStringLiteral("`%1_administrador` TO %2 WITH ADMIN OPTION").arg(db->name(), account)),
        qPrintable(message));
    QCOMPARE(migrations(), 1); // nothing was changed

    // Runs the lines exactly as the message gave them, so they must be valid SQL and also enough:
    // the same call that was refused has to succeed next.
    for (const QString &grant : grants)
        root.execute(grant);
    DatabaseUpgrade::run(dba, db->name());
    // Compared with the program's own list and not with a number, so a new migration does not
    // break this test.
    QCOMPARE(migrations(), int(DatabaseUpgrade::migrations().size()));
    Connection c;
    c.setParams(db->userParams(analyst, QStringLiteral("senha ana")));
    // The accounts made before still work after another server administrator has run the upgrade.
    QCOMPARE(Users::accessWordOfSession(c), QStringLiteral("ANALISTA"));
}

void TestAccounts::tlsCannotBeLeftOutOrFaked() {
    ConnectionParams plain = db->userParams(analyst, QStringLiteral("senha ana"));
    plain.tls = TlsMode::Off;
    Connection c;
    c.setParams(plain);
    QVERIFY(errorOf(c, QStringLiteral("select 1")) != 0); // the account requires TLS

    // A certificate that no authority of ours signed: refused, never downgraded.
    ConnectionParams faked = db->userParams(analyst, QStringLiteral("senha ana"));
    // This source file exists and can be read but holds no certificate, so it offers nothing to
    // check the server against. Connecting without that check would make the statement succeed.
    faked.tlsCa = QFINDTESTDATA("tst_accounts.cpp"); // no certificate at all
    Connection d;
    d.setParams(faked);
    QVERIFY(errorOf(d, QStringLiteral("select 1")) != 0);
}

// A fake server that asks for the clear-text password plugin: the client must refuse it and
// never send the password.
void TestAccounts::aServerAskingForTheClearPasswordGetsNothing() {
    // The port in the address stays 0, so the system picks a free one. getsockname() reads it
    // back, and the client gets it further down.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    // Listening starts before the client is created, so a connection made before the thread
    // reaches accept() waits in the queue and is not refused.
    QVERIFY(::listen(listener, 1) == 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);

    // Written by the server thread alone while it runs, and read here only after join(), so it
    // needs no lock.
    QByteArray received;
    // Plays the server's half of the handshake: it sends a greeting that names the clear-text
    // plugin, reads the client's answer, asks for the same plugin again by a switch request, and
    // stores all the client sends. The lambda captures by reference, so the thread must be joined
    // before these variables go.
    std::thread server([&] {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0) return;
        QByteArray hello;
        hello += char(10);
        hello += QByteArray("5.5.5-10.11.0-falso") + '\0';
        // The length is given because the bytes include zeros, where a QByteArray made from the
        // text alone would stop.
        hello += QByteArray("\x01\x00\x00\x00", 4); // connection id
        hello += QByteArray("abcdefgh") + '\0';     // scramble, part 1
        hello += QByteArray("\x09\xa2", 2);         // capabilities (protocol 41, ...)
        hello += char(45);                          // utf8mb4
        hello += QByteArray("\x02\x00", 2);         // status
        hello += QByteArray("\x08\x00", 2);         // capabilities: plugin auth
        hello += char(21);
        hello += QByteArray(10, '\0');
        hello += QByteArray("ijklmnopqrst") + '\0'; // scramble, part 2
        hello += QByteArray("mysql_clear_password") + '\0';
        QByteArray packet;
        // A packet starts with its length in three bytes, lowest first, and then a sequence
        // number. The greeting built above is 86 bytes long, which gives 86, 0, 0 and sequence 0.
        packet += char(hello.size() & 0xff);
        packet += char((hello.size() >> 8) & 0xff);
        packet += char(0);
        packet += char(0);
        packet += hello;
        ::send(peer, packet.constData(), size_t(packet.size()), 0);
        // An authentication switch to the clear-text plugin after any answer.
        char buffer[4096];
        ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n > 0) {
            // Kept from the first answer on, since a client that followed the greeting's plugin
            // would already send its password there.
            received.append(buffer, n);
            const QByteArray body = QByteArray("\xfe") + "mysql_clear_password" + '\0';
            QByteArray sw;
            // The body is the marker byte, the 20 letters of the plugin name and a closing zero,
            // 22 in all, so one byte holds the length.
            sw += char(body.size());
            sw += char(0);
            sw += char(0);
            // The sequence goes on from the exchange: the greeting was 0 and the client's answer
            // 1. A wrong number would make the client give up over the order of packets, and the
            // test would say nothing about the plugin.
            sw += char(2);
            sw += body;
            ::send(peer, sw.constData(), size_t(sw.size()), 0);
            // Reads until the client closes the connection or an error comes, so nothing sent late
            // is missed.
            while ((n = ::recv(peer, buffer, sizeof buffer, 0)) > 0)
                received.append(buffer, n);
        }
        ::close(peer);
    });

    ConnectionParams p = db->userParams(analyst, QStringLiteral("segredo-em-claro"));
    // A numeric address, because the client library takes the name "localhost" to mean the local
    // Unix socket and would never reach this listener.
    p.host = QStringLiteral("127.0.0.1");
    p.port = ntohs(address.sin_port);
    p.tls = TlsMode::Off; // no TLS here, to show that the plugin itself is refused
    // Bounds the client's wait should the exchange stall, so the test fails and does not hang.
    p.timeoutSeconds = 5;
    Connection c;
    c.setParams(p);
    bool connected = true;
    try {
        c.connect();
    } catch (const DbError &) {
        connected = false;
    }
    // Must come before join(): the thread reads until this side closes, so a socket still open
    // here would leave both waiting.
    c.disconnect();
    // After this the thread has finished writing to received, and the checks below may read it.
    server.join();
    ::close(listener);
    QVERIFY(!connected);
    QVERIFY2(!received.contains("SEGREDO-EM-CLARO"), received.toHex().constData());
}

// The tests run without a display, on a plain QCoreApplication. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
