// One database account per user: what the server lets each access type do, whatever a user
// reads from his machine, and the login, expired passwords and upgrade around it.
#include "data/Connection.h"
#include "data/CurrentUser.h"
#include "data/DatabaseUpgrade.h"
#include "data/Errors.h"
#include "data/Login.h"
#include "data/Passwords.h"
#include "data/Settings.h"
#include "data/Ufdm.h"
#include "data/Users.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr unsigned CommandDenied = 1142;      // table privilege
constexpr unsigned ColumnDenied = 1143;       // column privilege
constexpr unsigned RoutineDenied = 1370;      // EXECUTE privilege
constexpr unsigned DatabaseDenied = 1044;     // another database
constexpr unsigned Refused = 1644;            // a trigger's or procedure's SIGNAL
constexpr unsigned MustChangePassword = 1820; // expired password

unsigned errorOf(Connection &c, const QString &sql, const QVariantList &params = {}) {
    try {
        if (sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            c.query(sql, params);
        else
            c.execute(sql, params);
    } catch (const DbError &e) {
        return e.code() ? e.code() : 1;
    }
    return 0;
}

QString nowText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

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
    void theUpgradeGivesEveryUserAnAccountAndCanRunTwice();
    void tlsCannotBeLeftOutOrFaked();
    void aServerAskingForTheClearPasswordGetsNothing();

private:
    std::unique_ptr<TestDatabase> db;
    QString admin, analyst;
};

void TestAccounts::init() {
    db = std::make_unique<TestDatabase>();
    db->installAccessRules();
    addReleasedVersion(*db);
    admin = db->addUser(QStringLiteral("ADMINISTRADORA"), QStringLiteral("ADMINISTRADOR"),
                        QStringLiteral("senha adm"));
    analyst = db->addUser(QStringLiteral("ANALISTA UM"), QStringLiteral("ANALISTA"),
                          QStringLiteral("senha ana"));
    addEntity(*db, {.id = 1});
    addVisit(*db, {.id = 1, .entity = 1, .analystCpf = admin, .analystName = "ADMINISTRADORA"});
}

void TestAccounts::cleanup() {
    db.reset();
}

void TestAccounts::forbiddenStatementsAreRefusedByTheServer_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<unsigned>("error");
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
    };
    for (const auto &[name, sql, error, administratorToo] : rows)
        QTest::newRow(name) << sql << error << administratorToo;
}

void TestAccounts::forbiddenStatementsAreRefusedByTheServer() {
    QFETCH(QString, sql);
    QFETCH(unsigned, error);
    QFETCH(bool, administratorToo);
    struct Session {
        QString cpf, password, other;
    };
    QList<Session> sessions = {{analyst, QStringLiteral("senha ana"), admin}};
    if (administratorToo) sessions << Session{admin, QStringLiteral("senha adm"), analyst};
    for (const Session &s : sessions) {
        Connection c;
        c.setParams(db->userParams(s.cpf, s.password));
        QString statement = sql;
        statement.replace(QLatin1String("%1"), s.cpf)
            .replace(QLatin1String("%2"), s.other)
            .replace(QLatin1String("%3"), nowText());
        QCOMPARE(errorOf(c, statement), error);
    }
    // Nothing changed behind the refusals.
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from visita")).toInt(), 1);
    QCOMPARE(db->scalar(QStringLiteral("select concat(visi_chr_cpftecnico, visi_var_status) "
                                       "from visita"))
                 .toString(),
             admin + QStringLiteral("ATIVA"));
    QCOMPARE(db->scalar(QStringLiteral("select count(*) from usuario where usua_var_tipoacesso = "
                                       "'ADMINISTRADOR'"))
                 .toInt(),
             1);
}

void TestAccounts::whatTheScreensWriteIsAllowedForBothAccessTypes_data() {
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("accessWord");
    QTest::newRow("analyst") << QString() << QStringLiteral("senha ana") << "ANALISTA";
    QTest::newRow("administrator") << QString() << QStringLiteral("senha adm") << "ADMINISTRADOR";
}

void TestAccounts::whatTheScreensWriteIsAllowedForBothAccessTypes() {
    QFETCH(QString, password);
    QFETCH(QString, accessWord);
    const QString cpf = accessWord == QLatin1String("ANALISTA") ? analyst : admin;
    const QString name = db->scalar(QStringLiteral("select usua_var_nomeusuario from usuario "
                                                   "where usua_chr_cpf = ?"),
                                    {cpf})
                             .toString();
    Connection c;
    c.setParams(db->userParams(cpf, password));
    QCOMPARE(Users::accessWordOfSession(c), accessWord);
    const QString now = nowText();
    const QStringList allowed = {
        QStringLiteral("insert into visita (visi_int_id, enti_int_id, visi_chr_cpftecnico, "
                       "visi_var_nometecnico, visi_dte_cadastradodia, visi_var_status) values "
                       "(2, 1, '%1', '%2', '%3', 'ATIVA')"),
        QStringLiteral("update visita set visi_txt_tarefasrealizadas = 'x', visi_dte_alteradodia "
                       "= '%3' where visi_int_id = 2"),
        // Saving another user's visit signs it with the one who saves it, as the form does.
        QStringLiteral("update visita set visi_chr_cpftecnico = '%1', visi_var_nometecnico = "
                       "'%2', visi_dte_alteradodia = '%3' where visi_int_id = 1"),
        QStringLiteral("update visita set visi_var_status = 'CANCELADA', visi_var_canceladopor = "
                       "'%2', visi_dte_canceladodia = '%3' where visi_int_id = 2"),
        QStringLiteral("update entidade set enti_txt_objetocontrato = 'CONTRATO' where "
                       "enti_int_id = 1"),
        QStringLiteral("insert into responsavel (resp_int_id, enti_int_id, resp_var_responsavel, "
                       "resp_dte_cadastradodia) values (1, 1, 'JOSE', '%3')"),
        QStringLiteral("update responsavel set resp_var_vinculo = 'CONTADOR', "
                       "resp_dte_alteradodia = '%3' where resp_int_id = 1"),
        QStringLiteral("call registrar_acesso('6.0')"),
    };
    for (QString sql : allowed) {
        sql.replace(QLatin1String("%1"), cpf)
            .replace(QLatin1String("%2"), name)
            .replace(QLatin1String("%3"), now);
        QVERIFY2(errorOf(c, sql) == 0, qPrintable(sql));
    }
    for (const char *table : {"visita", "entidade", "responsavel", "versao"})
        QCOMPARE(errorOf(c, QStringLiteral("select * from %1").arg(QLatin1String(table))), 0u);
    QCOMPARE(db->scalar(QStringLiteral("select usua_var_usandoversao from usuario where "
                                       "usua_chr_cpf = ?"),
                        {cpf})
                 .toString(),
             QStringLiteral("6.0"));
}

void TestAccounts::theLoginConnectsAsTheUsersOwnAccount() {
    QTemporaryDir dir;
    Tfdm dm(nullptr, dir.filePath(QStringLiteral("none.ini")));
    dm.conexao.setParams(db->accountsParams());
    Login login;
    login.checkVersion(dm);
    QVERIFY(login.versionChecked());
    // The public account reads the version and nothing else.
    QCOMPARE(errorOf(dm.conexao, QStringLiteral("select count(*) from visita")), CommandDenied);

    QVERIFY(!login.logIn(dm, analyst, QStringLiteral("errada")).loggedIn);
    QCOMPARE(dm.conexao.params().user, PublicAccount);

    // The row says administrator; the server grants the analysts' role: the role counts.
    db->exec(QStringLiteral("update usuario set usua_var_tipoacesso = 'ADMINISTRADOR' where "
                            "usua_chr_cpf = ?"),
             {analyst});
    // Typed in capitals, as the login box types: the fold makes it the same password.
    QVERIFY(login.logIn(dm, analyst, QStringLiteral("SENHA ANA  ")).loggedIn);
    QCOMPARE(currentUser().cpf, analyst);
    QCOMPARE(currentUser().access, AccessType::Analista);
    QCOMPARE(dm.conexao.params().user, Users::accountName(analyst));
    QVERIFY(!db->scalar(QStringLiteral("select usua_dte_ultimoacesso from usuario where "
                                       "usua_chr_cpf = ?"),
                        {analyst})
                 .isNull());

    // A deactivated user's account is locked: the same answer as a wrong password.
    const QString gone = db->addUser(QStringLiteral("INATIVO"), QStringLiteral("ANALISTA"),
                                     QStringLiteral("x"), false, false);
    dm.conexao.setParams(db->accountsParams());
    Login again;
    again.checkVersion(dm);
    QVERIFY(!again.logIn(dm, gone, QStringLiteral("x")).loggedIn);
    QCOMPARE(dm.conexao.params().user, PublicAccount);
}

void TestAccounts::anExpiredPasswordMustBeChangedBeforeTheLogin() {
    const QString novo = db->addUser(QStringLiteral("NOVO"), QStringLiteral("ANALISTA"),
                                     QStringLiteral("inicial"), true);
    QTemporaryDir dir;
    Tfdm dm(nullptr, dir.filePath(QStringLiteral("none.ini")));
    dm.conexao.setParams(db->accountsParams());
    Login login;
    login.checkVersion(dm);
    const Login::Outcome first = login.logIn(dm, novo, QStringLiteral("inicial"));
    QVERIFY(!first.loggedIn);
    QVERIFY(first.mustChangePassword);
    // The session can do nothing else.
    QCOMPARE(errorOf(dm.conexao, QStringLiteral("select count(*) from visita")),
             MustChangePassword);
    Users::setPassword(dm.tbusuario, QStringLiteral("minha 'nova' senha\\"));
    QVERIFY(login.finishLogIn(dm).loggedIn);
    QCOMPARE(currentUser().cpf, novo);

    // The next login uses the new password, and it has not expired.
    dm.conexao.setParams(db->accountsParams());
    Login next;
    next.checkVersion(dm);
    QVERIFY(!next.logIn(dm, novo, QStringLiteral("inicial")).loggedIn);
    const Login::Outcome again = next.logIn(dm, novo, QStringLiteral("MINHA 'NOVA' SENHA\\"));
    QVERIFY(again.loggedIn);
    QVERIFY(!again.mustChangePassword);
}

void TestAccounts::theUpgradeGivesEveryUserAnAccountAndCanRunTwice() {
    TestDatabase legacy;
    // Users as an older release left them: a password in clear, a hash, none, an inactive one.
    const auto cpfs =
        QList<QString>{db->uniqueCpf(), db->uniqueCpf(), db->uniqueCpf(), db->uniqueCpf()};
    for (const QString &cpf : cpfs)
        legacy.trackAccount(cpf);
    addUser(legacy, {.cpf = cpfs[0], .name = "CLARA", .password = "antiga"});
    addUser(
        legacy,
        {.cpf = cpfs[1], .name = "HASH", .password = Passwords::hash("x"), .access = "ANALISTA"});
    addUser(legacy, {.cpf = cpfs[2], .name = "NUNCA", .password = {}});
    addUser(legacy, {.cpf = cpfs[3], .name = "INATIVA", .status = "INATIVO"});
    addReleasedVersion(legacy);
    legacy.exec(QStringLiteral("alter table visita modify visi_var_assinatura varchar(120)"));

    Connection admin;
    admin.setParams(TestDatabase::serverParams());
    const DatabaseUpgrade::Report first = DatabaseUpgrade::run(admin, legacy.name());
    QVERIFY(first.lines.join('\n').contains(QLatin1String("ampliada para 200")));
    QCOMPARE(first.generatedPasswords.size(), 2); // the hash and the empty one
    QCOMPARE(legacy
                 .scalar(QStringLiteral(
                     "select character_maximum_length from information_schema.columns "
                     "where table_schema = database() and column_name = "
                     "'visi_var_assinatura'"))
                 .toInt(),
             200);

    auto loginError = [&](const QString &cpf, const QString &password) {
        Connection c;
        c.setParams(legacy.userParams(cpf, password));
        return errorOf(c, QStringLiteral("select count(*) from versao"));
    };
    // The clear password is the initial one, expired; the generated one likewise.
    QCOMPARE(loginError(cpfs[0], QStringLiteral("antiga")), MustChangePassword);
    const QString generated =
        first.generatedPasswords.constFirst().section(QStringLiteral(": "), 1);
    const QString generatedFor =
        first.generatedPasswords.constFirst().section(QLatin1Char(' '), 0, 0);
    QCOMPARE(loginError(generatedFor, generated), MustChangePassword);
    QVERIFY(loginError(cpfs[3], QStringLiteral("demo")) != 0); // locked

    const DatabaseUpgrade::Report second = DatabaseUpgrade::run(admin, legacy.name());
    QVERIFY(second.generatedPasswords.isEmpty());
    QCOMPARE(second.lines.filter(QStringLiteral("já existia")).size(), 4);
    QCOMPARE(loginError(cpfs[0], QStringLiteral("antiga")), MustChangePassword);
}

void TestAccounts::tlsCannotBeLeftOutOrFaked() {
    ConnectionParams plain = db->userParams(analyst, QStringLiteral("senha ana"));
    plain.tls = TlsMode::Off;
    Connection c;
    c.setParams(plain);
    QVERIFY(errorOf(c, QStringLiteral("select 1")) != 0); // the account requires TLS

    // A certificate that no authority of ours signed: refused, never downgraded.
    ConnectionParams faked = db->userParams(analyst, QStringLiteral("senha ana"));
    faked.tlsCa = QFINDTESTDATA("tst_accounts.cpp"); // no certificate at all
    Connection d;
    d.setParams(faked);
    QVERIFY(errorOf(d, QStringLiteral("select 1")) != 0);
}

// A fake server that asks for the clear-text password plugin: the client must refuse it and
// never send the password.
void TestAccounts::aServerAskingForTheClearPasswordGetsNothing() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 1) == 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);

    QByteArray received;
    std::thread server([&] {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0) return;
        QByteArray hello;
        hello += char(10);
        hello += QByteArray("5.5.5-10.11.0-falso") + '\0';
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
            received.append(buffer, n);
            const QByteArray body = QByteArray("\xfe") + "mysql_clear_password" + '\0';
            QByteArray sw;
            sw += char(body.size());
            sw += char(0);
            sw += char(0);
            sw += char(2);
            sw += body;
            ::send(peer, sw.constData(), size_t(sw.size()), 0);
            while ((n = ::recv(peer, buffer, sizeof buffer, 0)) > 0)
                received.append(buffer, n);
        }
        ::close(peer);
    });

    ConnectionParams p = db->userParams(analyst, QStringLiteral("segredo-em-claro"));
    p.host = QStringLiteral("127.0.0.1");
    p.port = ntohs(address.sin_port);
    p.tls = TlsMode::Off; // no TLS here, to show that the plugin itself is refused
    p.timeoutSeconds = 5;
    Connection c;
    c.setParams(p);
    bool connected = true;
    try {
        c.connect();
    } catch (const DbError &) {
        connected = false;
    }
    c.disconnect();
    server.join();
    ::close(listener);
    QVERIFY(!connected);
    QVERIFY2(!received.contains("SEGREDO-EM-CLARO"), received.toHex().constData());
}

QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
