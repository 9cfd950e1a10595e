/*
 * Checks, against a running database server, how a connection is made, refused, interrupted, lost
 * and made again, and how its settings are written and read back. The server tests build a
 * DataFixture first: fx.dm holds the connection and datasets being tested, while fx.db works
 * beside them to prepare rows, end sessions or read what was stored. An expected failure arrives
 * as a DbError, whose code and Portuguese message are compared with the wanted ones. New
 * parameters take effect at the next open or statement, so a test calls setParams before the
 * action it watches. The settings tests use no fixture but an ini file in a temporary folder, and
 * two of them run the program itself as a child process.
 */
#include "data/settings/Settings.h"
#include "data/sql/Errors.h"
#include "screens/Ufdm.h"
#include "tests/support/TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// An account of the test's own that may read the test database's visits and users and change
// only the password column of usuario; dropped at the end.
class RestrictedAccount {
public:
    // The name has at most 32 characters, "r_" and up to 30 from the end of the database name, so
    // it follows from the test database and two databases with different endings get different
    // accounts.
    explicit RestrictedAccount(TestDatabase &db) : m_db(db) {
        m_name = QStringLiteral("r_%1").arg(db.name().right(30));
        // The server identifies an account by user and host together, so the grants and the final
        // drop have to repeat this same host.
        db.exec(QStringLiteral("create user '%1'@'%2' identified by 'restrita-teste'")
                    .arg(m_name, TestDatabase::serverParams().host));
        db.exec(QStringLiteral("grant select on `%1`.visita to '%2'@'%3'")
                    .arg(db.name(), m_name, TestDatabase::serverParams().host));
        // The update right covers one column only. That makes the server refuse a change of
        // another column by naming the column (1143), where a table without any update right is
        // refused as a whole (1142).
        db.exec(QStringLiteral("grant select, update (usua_var_senha) on `%1`.usuario to "
                               "'%2'@'%3'")
                    .arg(db.name(), m_name, TestDatabase::serverParams().host));
    }
    // Needs the database object still alive. The tests declare the account after the fixture, so
    // it is destroyed first.
    ~RestrictedAccount() {
        m_db.exec(
            QStringLiteral("drop user '%1'@'%2'").arg(m_name, TestDatabase::serverParams().host));
    }
    const QString &name() const { return m_name; }
    // Starts from the test database's own parameters and replaces just the user and password, so
    // host, port, database and the rest stay the same and a refusal can come only from the
    // account's rights.
    ConnectionParams params() const {
        ConnectionParams p = m_db.params();
        p.user = m_name;
        p.password = QStringLiteral("restrita-teste");
        return p;
    }

private:
    // Held by reference, not owned: it must outlive this object, whose destructor still uses it.
    TestDatabase &m_db;
    QString m_name;
};

// The error that running `action` ends with; a default one (code 0, no message) if none.
DbError failureOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const DbError &e) {
        return e;
    }
    // A test that compares code and message therefore fails when the action unexpectedly succeeds.
    // Where the expected code is itself 0, as for the missing CA file, the message is what tells
    // the two cases apart.
    return DbError(QString());
}

// Runs `statement` (with %1 for the session id) from a session of its own, once `session`
// is running a statement that begins with `running`.
std::thread interruptWhenRunning(unsigned long session, const QString &running,
                                 const QString &statement) {
    // Captures by value, because the thread goes on after this function has returned and its
    // parameters are gone. The caller has to join the returned thread.
    return std::thread([=] {
        Connection admin;
        admin.setParams(TestDatabase::serverParams());
        for (int i = 0; i < 3000; ++i) { // up to 30 s on a busy machine
            // An idle session has a null info and so is not counted. `running` serves as a LIKE
            // pattern: a % or _ in it would match as a wildcard.
            const ResultSet r = admin.query(
                QStringLiteral("select count(*) from information_schema.processlist where id = "
                               "? and info like concat(?, '%')"),
                {qulonglong(session), running});
            if (r.rows[0][0].toInt() > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Also reached when the wait runs out without a match. For session 42, "kill query %1" is
        // sent as "kill query 42".
        admin.execute(statement.arg(session));
    });
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data fills the
// table whose rows the slot of the same name then runs through, one call per row. Each server test
// builds its own fixture, but they share one server, so a test that changes a global setting has
// to put it back.
class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void unreachableServerFailsThenConnectsOnALaterOpen();
    void connectingFailuresNameTheirCause_data();
    void connectingFailuresNameTheirCause();
    void privilegeRefusalsNameTheCommand_data();
    void privilegeRefusalsNameTheCommand();
    void interruptedStatementIsExplained_data();
    void interruptedStatementIsExplained();
    void largeValuesTravelWhileToldOfWaits();
    void oversizedPacketIsRefusedAndTheNextStatementRuns();
    void sessionKilledByTheServerIsMadeAgain();
    void theLoserOfADeadlockIsToldInTheUsersWords();
    void serverRestartIsSurvived();
    void sessionTimedOutWhileIdleIsMadeAgain();
    void settingsRoundTripWithSealedPassword();
    void tamperedOrForeignPasswordGivesAClearError();
    void writeSettingsCommandSealsThePassword();
    void writeSettingsCommandInTheAccountsModeKeepsNoSecret();
};

// Opens three times on one connection object, with a closed port, a wrong password and then the
// right parameters, to show that a failed attempt leaves nothing behind that stops a later one.
void TestConnection::unreachableServerFailsThenConnectsOnALaterOpen() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    ConnectionParams wrong = fx.db.params();
    wrong.port = 1; // nothing listens there
    fx.dm->conexao.setParams(wrong);
    try {
        fx.dm->tbversao.load(QStringLiteral(" select versao.* from versao"));
        // QFAIL records the failure and returns from the test; it does not pass through the catch
        // below.
        QFAIL("connected to nothing");
    } catch (const DbError &e) {
        // The full stop belongs to the check: "porta 1." cannot match a message about a port such
        // as 13306.
        QVERIFY2(e.message().contains(QLatin1String("porta 1.")), qPrintable(e.message()));
    }
    QVERIFY(!fx.dm->tbversao.isOpen());
    QVERIFY(!fx.dm->conexao.isConnected());

    ConnectionParams refused = fx.db.params();
    refused.password = QStringLiteral("errada");
    fx.dm->conexao.setParams(refused);
    try {
        fx.dm->tbversao.open();
        QFAIL("wrong password accepted");
    } catch (const DbError &e) {
        // 1045 is the server's own refusal, so this attempt did reach it, unlike the one before.
        // The u suffix is needed because QCOMPARE wants both sides of the same type.
        QCOMPARE(e.code(), 1045u);
    }

    fx.dm->conexao.setParams(fx.db.params());
    fx.dm->tbversao.open();
    QVERIFY(fx.dm->tbversao.isOpen());
}

void TestConnection::connectingFailuresNameTheirCause_data() {
    // What changes in the test database's settings; {host}, {port}, {user} and {database} in
    // the message stand for the settings' values.
    QTest::addColumn<QString>("host");
    // In the rows, 0 here and an empty string in the text columns mean that the test database's
    // own value is kept.
    QTest::addColumn<unsigned>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("tlsCa");
    QTest::addColumn<bool>("restricted"); // the restricted account, on the mysql database
    QTest::addColumn<unsigned>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password")
        << "" << 0u << "errada"
        << "" << false << 1045u
        << "O servidor do banco de dados recusou o acesso do usuário {user}: o usuário ou a senha "
           "configurados não conferem.";
    // Codes from 2000 up come from the client library, here and in the next row: no server has
    // answered. The 1000s are the server's.
    QTest::newRow("closed port")
        << "" << 1u << ""
        << "" << false << 2002u
        << "Não foi possível conectar ao servidor do banco de dados em "
           "{host}, porta {port}. Verifique se o servidor está no ar e se o "
           "endereço e a porta configurados estão corretos.";
    // Names under .invalid are reserved and never resolve, so this row does not depend on the
    // network it runs in.
    QTest::newRow("unknown host") << "nao-existe.invalid" << 0u << ""
                                  << "" << false << 2005u
                                  << "O endereço do servidor do banco de dados, {host}, não foi "
                                     "encontrado. Verifique o nome configurado e a rede.";
    // Expects code 0 because neither the server nor the client library numbers this error; the
    // message alone identifies it.
    QTest::newRow("missing CA file") << "" << 0u << ""
                                     << "nao-existe/ca.pem" << false << 0u
                                     << "O arquivo de certificado da autoridade certificadora "
                                        "(TlsCa) nao-existe/ca.pem não existe ou não pode ser "
                                        "lido.";
    QTest::newRow("database the account may not use")
        << "" << 0u << ""
        << "" << true << 1044u
        << "O usuário {user} não tem permissão de acesso ao banco de dados {database}.";
}

void TestConnection::connectingFailuresNameTheirCause() {
    QFETCH(QString, host);
    QFETCH(unsigned, port);
    QFETCH(QString, password);
    QFETCH(QString, tlsCa);
    QFETCH(bool, restricted);
    QFETCH(unsigned, code);
    QFETCH(QString, message);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    RestrictedAccount account(fx.db);
    // The account is chosen first and the row's values are laid over it, so each row departs from
    // working parameters only in what it names.
    ConnectionParams params = restricted ? account.params() : fx.db.params();
    if (restricted) params.database = QStringLiteral("mysql");
    if (!host.isEmpty()) params.host = host;
    if (port) params.port = port;
    if (!password.isEmpty()) params.password = password;
    if (!tlsCa.isEmpty()) params.tlsCa = tlsCa;
    fx.dm->conexao.setParams(params);

    // The connection is made by this open, so the failure shows here and not in setParams.
    const DbError e = failureOf([&] { fx.dm->tbversao.open(); });
    // The placeholders are filled from the parameters after the row's changes: the closed port row
    // expects "porta 1", not the fixture's port. The copy is needed because replace() changes the
    // string it is called on.
    QCOMPARE(e.message(), QString(message)
                              .replace(QLatin1String("{host}"), params.host)
                              .replace(QLatin1String("{port}"), QString::number(params.port))
                              .replace(QLatin1String("{user}"), params.user)
                              .replace(QLatin1String("{database}"), params.database));
    QCOMPARE(e.code(), code);
    QVERIFY(!fx.dm->conexao.isConnected());
}

void TestConnection::privilegeRefusalsNameTheCommand_data() {
    // %1 in the message is the restricted account, %2 the test database.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<unsigned>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("update of a table") << "update visita set visi_var_status = 'ATIVA'" << 1142u
                                       << "O usuário %1 não tem permissão para o comando UPDATE "
                                          "na tabela visita do banco de dados. Nada foi feito.";
    QTest::newRow("reading a table") << "select * from entidade" << 1142u
                                     << "O usuário %1 não tem permissão para o comando SELECT na "
                                        "tabela entidade do banco de dados. Nada foi feito.";
    // The account may update another column of this same table, which is why the refusal names the
    // column.
    QTest::newRow("update of a column")
        << "update usuario set usua_var_nomeusuario = 'X'" << 1143u
        << "O usuário %1 não tem permissão para o comando UPDATE na coluna usua_var_nomeusuario "
           "da tabela usuario do banco de dados. Nada foi feito.";
    // The server names two privileges here, either of which would do, and the next row has just
    // one: together they cover the plural and the singular wording.
    QTest::newRow("server setting") << "set global max_connections = 500" << 1227u
                                    << "Esta operação exige um dos privilégios SUPER, CONNECTION "
                                       "ADMIN no servidor do banco de dados, que este usuário não "
                                       "tem. Nada foi feito.";
    QTest::newRow("server privilege") << "show binlog events" << 1227u
                                      << "Esta operação exige o privilégio BINLOG MONITOR no "
                                         "servidor do banco de dados, que este usuário não tem. "
                                         "Nada foi feito.";
    QTest::newRow("another database") << "show tables from mysql" << 1044u
                                      << "O usuário %1 não tem permissão de acesso ao banco de "
                                         "dados mysql.";
}

void TestConnection::privilegeRefusalsNameTheCommand() {
    QFETCH(QString, sql);
    QFETCH(unsigned, code);
    QFETCH(QString, message);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    RestrictedAccount account(fx.db);
    fx.dm->conexao.setParams(account.params());
    // Allowed by the account's column grant. It opens the session and proves the account works, so
    // the error that follows comes from the refused statement and not from connecting.
    fx.dm->conexao.execute(QStringLiteral("update usuario set usua_var_senha = 'x'"));

    const DbError e = failureOf([&] { fx.dm->conexao.query(sql); });
    // Both values go in with one arg() call, so a % inside a name is not taken for a placeholder.
    // Messages without placeholders come out unchanged.
    QCOMPARE(e.message(), message.arg(account.name(), fx.db.name()));
    QCOMPARE(e.code(), code);
    // A refusal leaves the session as it was.
    QVERIFY(fx.dm->conexao.isConnected());
}

void TestConnection::interruptedStatementIsExplained_data() {
    // The statement run, and what another session does meanwhile (%1: its session id).
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<unsigned>("code");
    QTest::addColumn<QString>("message");
    // Each with the blocking calls, and with the non-blocking ones the connection uses while
    // someone is told of its waits (the windows' busy sign).
    QTest::addColumn<bool>("told");
    // Two situations in two modes give four rows; the suffix keeps their names apart.
    for (const bool told : {false, true}) {
        const char *const how = told ? ", told while waiting" : "";
        // Kill query ends the statement but keeps the session, hence 1317 and a message that does
        // not speak of a lost connection.
        QTest::addRow("statement killed%s", how)
            << "select sleep(5)"
            << "kill query %1" << 1317u
            << "A operação foi interrompida no servidor do banco de dados antes de terminar e "
               "não foi concluída."
            << told;
        // The statement ends its own session, so no second session is needed and `meanwhile` stays
        // empty.
        QTest::addRow("session killed%s", how)
            << "kill connection connection_id()"
            << "" << 1927u
            << "A conexão com o servidor do banco de dados foi perdida (a sessão foi encerrada "
               "no servidor). A operação foi interrompida no servidor e não foi repetida."
            << told;
    }
}

void TestConnection::interruptedStatementIsExplained() {
    QFETCH(QString, sql);
    QFETCH(QString, meanwhile);
    QFETCH(unsigned, code);
    QFETCH(QString, message);
    QFETCH(bool, told);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    // Only the address of this variable matters: it is the key under which the listener is
    // registered and later removed. Its value is not used.
    int listener = 0;
    if (told) fx.dm->conexao.setWaitListener(&listener, [](const QString &) {});
    // Makes the session exist before its id is read; the other thread needs that id to find and
    // interrupt it.
    fx.dm->tbversao.open();
    const unsigned long session = fx.dm->conexao.threadId();
    std::thread other;
    // The whole statement serves as the prefix to look for. Its five seconds of sleep leave room
    // for many polls, 10 ms apart, to see it running.
    if (!meanwhile.isEmpty()) other = interruptWhenRunning(session, sql, meanwhile);
    const DbError e = failureOf([&] { fx.dm->conexao.query(sql); });
    // Must come before the comparisons: a failed QCOMPARE returns at once, and destroying a thread
    // that is still joinable ends the whole program.
    if (other.joinable()) other.join();
    QCOMPARE(e.message(), message);
    QCOMPARE(e.code(), code);

    // The next action works, on the same session or a new one.
    fx.dm->tbversao.close();
    fx.dm->tbversao.open();
    QVERIFY(fx.dm->tbversao.isOpen());
    fx.dm->conexao.removeWaitListener(&listener);
}

void TestConnection::largeValuesTravelWhileToldOfWaits() {
    // Sent and read in many pieces of the encrypted connection, each waited for in the
    // non-blocking form.
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    int listener = 0;
    fx.dm->conexao.setWaitListener(&listener, [](const QString &) {});
    // 6 × 1024 × 1024 = 6,291,456 characters, all ASCII, so the byte count the server returns
    // equals big.size().
    const QString big(6 * 1024 * 1024, QLatin1Char('v'));
    // The length shows that nothing was cut off, and the hash, computed by the server and again
    // here, that no byte changed on the way.
    const ResultSet sent =
        fx.dm->conexao.query(QStringLiteral("select length(?), sha2(?, 256)"), {big, big});
    QCOMPARE(sent.rows.at(0).at(0).toLongLong(), qlonglong(big.size()));
    QCOMPARE(sent.rows.at(0).at(1).toString(),
             QString::fromLatin1(
                 QCryptographicHash::hash(big.toLatin1(), QCryptographicHash::Sha256).toHex()));
    // The other direction: a short statement with a large answer.
    const ResultSet read =
        fx.dm->conexao.query(QStringLiteral("select repeat('v', ?)"), {qlonglong(big.size())});
    QCOMPARE(read.rows.at(0).at(0).toString(), big);
    // A streamed result: its first row waited for, the others read as they come.
    Dataset &rows = fx.dm->tbversao;
    rows.close();
    // seq_1_to_20000 is a virtual table of MariaDB's sequence engine that yields the numbers 1 to
    // 20000 without any stored rows. With 200 characters each, about 4 MB are read.
    rows.load(QStringLiteral("select seq, repeat('x', 200) as texto from seq_1_to_20000"));
    QCOMPARE(rows.recordCount(), 20000);
    QCOMPARE(rows.value(QStringLiteral("texto")).toString(), QString(200, QLatin1Char('x')));
    fx.dm->conexao.removeWaitListener(&listener);
}

void TestConnection::oversizedPacketIsRefusedAndTheNextStatementRuns() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    // Read before the change, as the setting is global and outlives this test's sessions.
    const QVariant before = fx.db.scalar(QStringLiteral("select @@global.max_allowed_packet"));
    // The session takes the server's limit when it connects.
    fx.db.exec(QStringLiteral("set global max_allowed_packet = 16384"));
    // 100,000 characters against a limit of 16,384 bytes, about six times too much.
    const DbError e = failureOf([&] {
        fx.dm->conexao.query(QStringLiteral("select length(?)"),
                             {QString(100000, QLatin1Char('x'))});
    });
    // Restored before anything is compared, since a failed check would leave the test and keep the
    // small limit for the tests after it. failureOf has already caught the DbError, so this line
    // is reached after a refusal too.
    fx.db.exec(QStringLiteral("set global max_allowed_packet = %1").arg(before.toLongLong()));
    // Over the network the server's refusal (1153) is often lost when it closes the session
    // while the packet is still being sent: the library then reports the session gone.
    // A session found lost is made again at once, to stop on the server what it had sent.
    if (e.code() == 1153 || e.code() == 2020) {
        // 1153 is the server's refusal and 2020 the client library's name for a packet that is too
        // large; both must give the user the same words.
        QCOMPARE(e.message(),
                 QStringLiteral("Os dados enviados são maiores do que o servidor do banco de "
                                "dados aceita de uma vez. A operação não foi feita; a conexão "
                                "será feita de novo na próxima ação."));
        QVERIFY(!fx.dm->conexao.isConnected());
    } else {
        // Only the beginning is compared, and isConnected() is not checked, because in this case
        // the connection may already have been made again.
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("A conexão com o servidor do banco de dados foi perdida")),
                 qPrintable(e.message()));
    }

    // The next statement runs, on a new session.
    const ResultSet r =
        fx.dm->conexao.query(QStringLiteral("select length(?)"), {QStringLiteral("abc")});
    QCOMPARE(r.rows.at(0).at(0).toInt(), 3);
}

void TestConnection::sessionKilledByTheServerIsMadeAgain() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    fx.db.exec(
        QStringLiteral("insert into entidade (enti_int_id, enti_var_status) values (1, 'ATIVA')"));
    Dataset &ds = fx.dm->tbentidade;
    ds.open();
    const unsigned long first = fx.dm->conexao.threadId();
    // Sent from the fixture's other session. The tested connection is not told and finds out only
    // when it next talks to the server.
    fx.db.exec(QStringLiteral("kill connection %1").arg(first));

    // A pending change is posted on the new session, with nothing lost.
    ds.edit();
    ds.setValue(QStringLiteral("enti_var_status"), QStringLiteral("INATIVA"));
    ds.post();
    // A new id proves that the post went through another session and that the kill had taken
    // effect.
    QVERIFY(fx.dm->conexao.threadId() != first);
    // Read through the fixture's connection, so it is the stored row that is checked and not the
    // dataset's copy.
    QCOMPARE(fx.db.scalar(QStringLiteral("select enti_var_status from entidade")).toString(),
             QStringLiteral("INATIVA"));

    // The same loss again, now met by a read instead of a write. The id is asked for anew because
    // the first one is no longer in use.
    fx.db.exec(QStringLiteral("kill connection %1").arg(fx.dm->conexao.threadId()));
    ds.close();
    ds.open();
    QCOMPARE(ds.recordCount(), 1);
}

void TestConnection::serverRestartIsSurvived() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    // Opened before the restart so that there is a session for it to end; closing and opening
    // afterwards forces a fresh statement.
    fx.dm->tbvisita.open();
    TestDatabase::restartServer();
    fx.dm->tbvisita.close();
    fx.dm->tbvisita.open();
    QVERIFY(fx.dm->tbvisita.isOpen());
}

void TestConnection::sessionTimedOutWhileIdleIsMadeAgain() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    // Set for this session only, so the fixture's other session keeps its own limit. One second of
    // allowed idleness against 2.5 seconds of sleep leaves a margin for a slow server.
    fx.dm->conexao.execute(QStringLiteral("set session wait_timeout = 1"));
    const unsigned long first = fx.dm->conexao.threadId();
    QTest::qSleep(2500); // idle past the server's time-out: it ends the session
    fx.dm->tbversao.load(QStringLiteral(" select versao.* from versao"));
    QVERIFY(fx.dm->tbversao.isOpen());
    // Without this check the test would also pass if the server had never ended the session.
    QVERIFY(fx.dm->conexao.threadId() != first);
}

void TestConnection::settingsRoundTripWithSealedPassword() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    ConnectionParams p;
    p.auth = AuthMode::Shared;
    p.host = QStringLiteral("servidor.local");
    p.user = QStringLiteral("analista");
    p.database = QStringLiteral("visitas");
    p.port = 3317;
    // Letters outside ASCII make the round trip depend on the text encoding as well as on the
    // sealing.
    p.password = QStringLiteral("s3nh@ çom acento");
    SettingsFile out(path);
    out.setConnectionParams(p);
    out.save();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("Hostname=servidor.local"));
    // The ASCII beginning would be found in any common single-byte encoding or UTF-8, while the
    // next check covers the complete password as UTF-8.
    QVERIFY(!text.contains("s3nh"));
    QVERIFY(!text.contains(p.password.toUtf8()));
    // Keeps just the two read bits for group and others, and expects neither to be set.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Read through the data module, which takes its parameters from the file when constructed. The
    // temporary is gone after this line, and `in` keeps the copy.
    const ConnectionParams in = Tfdm(nullptr, path).conexao.params();
    QCOMPARE(in.host, p.host);
    QCOMPARE(in.user, p.user);
    QCOMPARE(in.database, p.database);
    QCOMPARE(in.port, 3317u);
    QCOMPARE(in.password, p.password);
    QVERIFY(in.settingsError.isEmpty());
}

void TestConnection::tamperedOrForeignPasswordGivesAClearError() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    SettingsFile out(path);
    ConnectionParams p;
    p.auth = AuthMode::Shared;
    p.password = QStringLiteral("segredo");
    out.setConnectionParams(p);
    out.save();
    // The sealed text as it stands in the file, the starting point for the tampered variant below.
    const QString sealed =
        SettingsFile(path).value(QStringLiteral("Conexao"), QStringLiteral("Password"));

    const QStringList broken = {
        sealed.left(sealed.size() - 4) + QStringLiteral("AAAA"), // tampered
        QStringLiteral("segredo"),                               // clear text
        QStringLiteral("sealed:v1:!!"),                          // garbage
    };
    for (const QString &value : broken) {
        SettingsFile f(path);
        f.setValue(QStringLiteral("Conexao"), QStringLiteral("Password"), value);
        f.save();
        Tfdm dm(nullptr, path);
        // An unreadable password does not make the constructor fail: the error is kept in the
        // parameters and raised when something is opened.
        QVERIFY(!dm.conexao.params().settingsError.isEmpty());
        try {
            dm.tbversao.open();
            QFAIL("connected with an unreadable password");
        } catch (const DbError &e) {
            // The stem matches any form of the word and stops before the accented letters, which a
            // Latin-1 literal in a UTF-8 source would get wrong.
            QVERIFY2(e.message().contains(QLatin1String("configura")), qPrintable(e.message()));
        }
    }
}

void TestConnection::writeSettingsCommandSealsThePassword() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    QProcess proc;
    proc.start(QStringLiteral(VISITAS_EXE),
               {QStringLiteral("--write-settings"), QStringLiteral("--host"),
                QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("3399"),
                QStringLiteral("--user"), QStringLiteral("visitas"), QStringLiteral("--database"),
                QStringLiteral("demo"), QStringLiteral("--auth"), QStringLiteral("shared"),
                QStringLiteral("--settings"), path});
    QVERIFY(proc.waitForStarted());
    // The password goes in by standard input, so it does not appear among the arguments. The line
    // break ends it and is not part of it, as the comparison below shows.
    proc.write("pw-from-stdin\n");
    // Signals the end of input, so a program that reads to the end does not wait for more.
    proc.closeWriteChannel();
    QVERIFY(proc.waitForFinished());
    QCOMPARE(proc.exitCode(), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("pw-from-stdin"));
    const ConnectionParams p = SettingsFile(path).connectionParams();
    QCOMPARE(p.password, QStringLiteral("pw-from-stdin"));
    QCOMPARE(p.port, 3399u);
    QCOMPARE(p.database, QStringLiteral("demo"));
    QCOMPARE(p.auth, AuthMode::Shared);
}

void TestConnection::writeSettingsCommandInTheAccountsModeKeepsNoSecret() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    // Checked TLS only: anything else is refused before a file is written.
    QProcess unchecked;
    unchecked.start(QStringLiteral(VISITAS_EXE),
                    {QStringLiteral("--write-settings"), QStringLiteral("--host"),
                     QStringLiteral("127.0.0.1"), QStringLiteral("--database"),
                     QStringLiteral("demo"), QStringLiteral("--tls"), QStringLiteral("preferred"),
                     QStringLiteral("--settings"), path});
    QVERIFY(unchecked.waitForFinished());
    QCOMPARE(unchecked.exitCode(), 2);
    QVERIFY(!QFile::exists(path));

    // A certificate named from the folder the command runs in is written with its whole path.
    QProcess proc;
    // Makes the relative "ca.pem" below refer to the temporary folder. No such file is created
    // there: the command succeeds without it.
    proc.setWorkingDirectory(dir.path());
    proc.start(QStringLiteral(VISITAS_EXE),
               {QStringLiteral("--write-settings"), QStringLiteral("--host"),
                QStringLiteral("127.0.0.1"), QStringLiteral("--database"), QStringLiteral("demo"),
                QStringLiteral("--tls-ca"), QStringLiteral("ca.pem"), QStringLiteral("--settings"),
                path});
    QVERIFY(proc.waitForStarted());
    // Input is offered although this mode wants none, to show that it does not end up in the file.
    proc.write("typed-by-mistake\n");
    proc.closeWriteChannel();
    QVERIFY(proc.waitForFinished());
    QCOMPARE(proc.exitCode(), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("Password"));
    QVERIFY(text.contains("Auth=accounts"));
    QVERIFY(text.contains("Tls=required"));
    const ConnectionParams p = SettingsFile(path).connectionParams();
    // No option for the mode, the TLS level or the user was given in this run, so these three
    // comparisons fix the command's defaults.
    QCOMPARE(p.auth, AuthMode::Accounts);
    QCOMPARE(p.tls, TlsMode::Required);
    QCOMPARE(p.user, PublicAccount);
    QCOMPARE(p.tlsCa, QDir(dir.path()).absoluteFilePath(QStringLiteral("ca.pem")));
}

// Two sessions that each hold a row the other one wants: the server gives one of them up,
// which writes nothing and reads why in Portuguese.
void TestConnection::theLoserOfADeadlockIsToldInTheUsersWords() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    fx.db.exec(QStringLiteral("insert into entidade (enti_int_id, enti_var_status) values (1, "
                              "'ATIVA'), (2, 'ATIVA')"));
    // Two connections apart from the fixture's, each with its own session and transaction.
    Connection first, second;
    first.setParams(fx.db.params());
    second.setParams(fx.db.params());
    const QString change =
        QStringLiteral("update entidade set enti_var_local = ? where enti_int_id = ?");
    // Without explicit transactions each update would commit and release its row at once, and no
    // deadlock could form.
    first.execute(QStringLiteral("start transaction"));
    second.execute(QStringLiteral("start transaction"));
    // The first session now holds row 1 and the second row 2; below, each asks for the other's.
    first.execute(change, {QStringLiteral("PRIMEIRA"), 1});
    second.execute(change, {QStringLiteral("SEGUNDA"), 2});
    unsigned firstCode = 0, secondCode = 0;
    QString firstMessage, secondMessage;
    // Runs in its own thread because the update blocks on row 2. Its errors are caught inside,
    // since an exception leaving a thread function ends the program.
    std::thread waiting([&] {
        try {
            first.execute(change, {QStringLiteral("PRIMEIRA"), 2});
        } catch (const DbError &e) {
            firstCode = e.code();
            firstMessage = e.message();
        }
    });
    // Gives the first session time to be waiting for row 2 before the second asks for row 1 and
    // closes the circle.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    try {
        second.execute(change, {QStringLiteral("SEGUNDA"), 1});
    } catch (const DbError &e) {
        secondCode = e.code();
        secondMessage = e.message();
    }
    // The code and message written by the thread may be read only after this join.
    waiting.join();
    // The session that won still has its transaction open and its rows locked; for the loser,
    // already rolled back by the server, this changes nothing.
    first.execute(QStringLiteral("rollback"));
    second.execute(QStringLiteral("rollback"));
    // Which session loses is the server's choice, so the sum is compared: 1213 + 0 whichever it
    // is, 0 if none failed and 2426 if both did. Joining the messages works the same way.
    QCOMPARE(firstCode + secondCode, 1213u); // one of them, once
    QCOMPARE(firstMessage + secondMessage,
             QStringLiteral("Outra gravação dos mesmos dados aconteceu ao mesmo tempo, e esta "
                            "não foi feita. Tente de novo."));
}

// Runs under a QCoreApplication: nothing here shows a window, so no display is needed.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
