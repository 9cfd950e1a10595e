// Faults of the data layer and of the login that a careful user or a database administrator
// meets: a server that stops answering, a server configured otherwise, a login that must not
// open without its checks, passwords on the wire, numbering under load.
#include "data/settings/Passwords.h"
#include "data/settings/Settings.h"
#include "data/sql/Errors.h"
#include "data/sql/Query.h"
#include "data/tables/Numbering.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/access/UAlterarSenha.h"
#include "screens/access/UPrincipal.h"
#include "screens/entities/UConsultaEntidade.h"
#include "tests/support/Gui.h"
#include "tests/support/Modal.h"
#include "tests/support/Rows.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <signal.h>
#include <thread>

// Runs the data layer and the login screens against a live MySQL server, brings about a fault and
// checks what the client then says, stores or sends. Two guards change the server itself, by
// freezing its process or altering its global sql_mode, and undo this in their destructors. The
// login tests fill version and user rows through a DataFixture, show a TF_Acesso and drive it with
// typeLogin and acessarOpensTheMainWindow, while a ScriptedResponder collects the messages. With
// --numbering the same program runs numberingWorker instead, so that one test can start real
// competing clients.
Q_DECLARE_METATYPE(TlsMode)

namespace {

// The pid of the test server, from its folder.
pid_t serverPid() {
    // VISITAS_TEST_SERVER_DIR has to be set by whoever starts the tests. Unset, the path becomes
    // /mysqld.pid, and when that cannot be opened qFatal ends the whole program, not just one
    // test.
    QFile file(qEnvironmentVariable("VISITAS_TEST_SERVER_DIR") + QStringLiteral("/mysqld.pid"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the test server's pid file");
    return pid_t(file.readAll().trimmed().toLongLong());
}

// Stops the test server (SIGSTOP) while it lives; a watchdog resumes it after a while so
// that a client without a time-out fails its test instead of hanging it.
class StoppedServer {
public:
    // SIGSTOP freezes the process but leaves its sockets open, so a client meets silence rather
    // than a closed connection. Only a time-out of its own can end its wait.
    StoppedServer() : m_pid(serverPid()) {
        ::kill(m_pid, SIGSTOP);
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_mutex);
            // wait_for returns false only when 40 seconds pass with m_resumed still false. That is
            // well above the 2-second time-out the test sets, so the watchdog acts only when the
            // client failed to give up.
            if (!m_done.wait_for(lock, std::chrono::seconds(40), [this] { return m_resumed; }))
                ::kill(m_pid, SIGCONT);
        });
    }
    ~StoppedServer() { resume(); }
    void resume() {
        // After the join the thread is no longer joinable, so a second call returns here. The
        // tests rely on this: they call resume() themselves and the destructor calls it again.
        if (!m_watchdog.joinable()) return;
        ::kill(m_pid, SIGCONT);
        {
            // The flag changes under the lock the watchdog holds while it tests it. Otherwise the
            // notification could fall between its test and its sleep, and the join below would
            // last until the 40 seconds are over.
            std::lock_guard lock(m_mutex);
            m_resumed = true;
        }
        m_done.notify_all();
        m_watchdog.join();
    }

private:
    pid_t m_pid;
    // Started in the constructor's body, when the members declared below it already exist, since
    // the thread uses them. For the same reason it must be joined before the members are
    // destroyed.
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_done;
    // Guarded by m_mutex.
    bool m_resumed = false;
};

// The server-wide sql_mode for the life of the guard, as a differently configured server
// would have it; restored afterwards. Only new sessions see it.
class GlobalSqlMode {
public:
    // The old mode is read before the new one is set. Construct the guard before the connections
    // under test: a session copies the global mode when it starts and does not follow later
    // changes.
    explicit GlobalSqlMode(const QString &mode) {
        m_admin.setParams(TestDatabase::serverParams());
        m_saved = m_admin.query(QStringLiteral("select @@global.sql_mode")).rows[0][0].toString();
        m_admin.execute(QStringLiteral("set global sql_mode = ?"), {mode});
    }
    // A destructor must not let an exception out, as that would end the program, so a failed
    // restore is swallowed. The server then keeps the changed mode for the tests that follow.
    ~GlobalSqlMode() {
        try {
            m_admin.execute(QStringLiteral("set global sql_mode = ?"), {m_saved});
        } catch (const DbError &) {
        }
    }

private:
    Connection m_admin;
    QString m_saved;
};

const QString Cpf = QStringLiteral("111.111.111-11");

// The released version row; "6.0" is this client's own.
void addVersion(TestDatabase &db, const QString &version = QStringLiteral("6.0")) {
    db.exec(QStringLiteral("insert into versao values ('2025-04-08', ?)"), {version});
}

void addCurrentVersion(TestDatabase &db) {
    addVersion(db);
}

QString storedPassword(TestDatabase &db, const QString &cpf = Cpf) {
    return db
        .scalar(QStringLiteral("select usua_var_senha from usuario where usua_chr_cpf = ?"), {cpf})
        .toString();
}

// Types text key by key, also letters beyond ASCII ("ß", "Ç") that keyClicks cannot type.
void typeCharacters(QWidget *widget, const QString &text) {
    // Sends one click per UTF-16 unit with the text attached and no key code. Each letter the
    // tests use, the ligature "ﬁ" included, is a single unit; a character made of two units would
    // arrive as two events.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Needs an active window, hence showActive() before it, because setFocus() takes effect only
// there. The CPF goes in as bare digits from position 0, "111.111.111-11" as 11111111111. The
// password field is cleared first, so that repeated logins on the same screen do not add up.
void typeLogin(TF_Acesso &login, const QString &password) {
    login.edcpf->setFocus();
    login.edcpf->setCursorPosition(0);
    QTest::keyClicks(login.edcpf, QString(Cpf).remove('.').remove('-'));
    login.edsenha->setFocus();
    login.edsenha->clear();
    typeCharacters(login.edsenha, password);
}

// Presses " Acessar  |  *" and tells whether the main window came up (it is closed again).
bool acessarOpensTheMainWindow(TF_Acesso &login) {
    return showsModal<TF_Principal>([&] { login.btnacessar->click(); });
}

// One client numbering requesters: `count` new records, each numbered and posted as the
// requester form does. Prints the number of failed saves.
int numberingWorker(const QString &database, int count) {
    ConnectionParams params = TestDatabase::serverParams();
    params.database = database;
    // The settings path lies in a folder of the temporary directory meant not to exist, so that no
    // real Conexao.ini decides where the worker connects. The parameters are set by hand on the
    // next line.
    Tfdm dm(nullptr, QDir::temp().filePath(QStringLiteral("visitas-none/Conexao.ini")));
    dm.conexao.setParams(params);
    // The global points at a local object, so it is set back to null before the function returns.
    fdm = &dm;
    // The condition 1 = 0 loads no rows but still brings the columns, which is all that append()
    // and setValue() need. marcar is a computed column of this select, not one of the table.
    dm.tbresponsavel.load(
        QStringLiteral("select '1' as marcar, responsavel.* from responsavel where 1 = 0"));
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        Dataset &ds = dm.tbresponsavel;
        ds.append();
        ds.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
        ds.setValue(QStringLiteral("enti_int_id"), 1);
        ds.setValue(QStringLiteral("resp_var_responsavel"), QStringLiteral("CARGA %1").arg(i));
        ds.setValue(QStringLiteral("resp_var_status"), QStringLiteral("ATIVO"));
        try {
            // The number is fetched first and the record posted after it. Between the two steps
            // the other client may take the same number; the test demands that the save copes with
            // this, since one failure is enough to fail it.
            Gerar_Codigo(TabelaCodigo::Responsavel, ds);
            Postar_ComCodigo(TabelaCodigo::Responsavel, ds);
        } catch (const AppError &e) {
            // The refused record is cancelled so that the next append() starts from a dataset with
            // no pending edit. The reason goes to stderr, because the parent process compares the
            // whole of stdout.
            ++failures;
            ds.cancel();
            QTextStream(stderr) << e.message() << Qt::endl;
        }
    }
    QTextStream(stdout) << "failures=" << failures << Qt::endl;
    fdm = nullptr;
    // Zero even when saves failed: the exit code only says that the worker ran to its end, and the
    // count on stdout tells the rest.
    return 0;
}

} // namespace

// Qt Test runs the private slots one after another in this order, with init() before each test and
// each data row; a slot ending in _data supplies the rows for the slot of the same name. Several
// tests change the server for everyone (sql_mode, general log, a stopped process), so nothing else
// should use that server meanwhile.
class TestSafety : public QObject {
    Q_OBJECT
private slots:
    void init();

    void stoppedServerTimesOutAndConnectsAgain();
    void killedSessionKeepsTheServersMessage();
    void sessionModeIsTheSameOnAnyServer();
    void versionCheckFailsClosed_data();
    void versionCheckFailsClosed();
    void legacyPasswordNeverSentAndUpgraded();
    void connectionSettings_data();
    void connectionSettings();
    void accountsModeRefusesUncheckedTls();
    void connectionIsEncrypted();
    void requiredTlsRefusesAnUnknownServer();
    void refusedAccessRecordStopsTheLogin();
    void passwordsSetOnTheScreenLogIn_data();
    void passwordsSetOnTheScreenLogIn();
    void downloadNeedsOnlyTheDownloadHost();
    void twoClientsNumberingInParallel();
};

// The window pointers refer to screens on the previous test's stack, which are gone by now. The
// URL opener may still hold a reference to a local list of that test, so it is replaced by one
// that does nothing, which also keeps a browser from opening.
void TestSafety::init() {
    F_Acesso = nullptr;
    F_Principal = nullptr;
    FAlterar_Senha = nullptr;
    TF_Acesso::urlOpener = [](const QUrl &) {};
}

// Goes through two silences of the server: first with a dataset edit waiting to be posted, then
// with a plain statement. After each one the client must work again on a new session without being
// told to reconnect.
void TestSafety::stoppedServerTimesOutAndConnectsAgain() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addEntity(fx.db, {});
    ConnectionParams params = fx.db.params();
    // The expected message names this number of seconds, so the two must change together.
    params.timeoutSeconds = 2;
    fx.dm->conexao.setParams(params);
    Dataset &ds = fx.dm->tbentidade;
    ds.open();
    const unsigned long first = fx.dm->conexao.threadId();

    {
        StoppedServer stopped;
        // A change posted while the server does not answer: given up with a clear message.
        ds.edit();
        ds.setValue(QStringLiteral("enti_var_local"), QStringLiteral("X"));
        try {
            // Without a working time-out this call would return normally once the watchdog resumes
            // the server, and the test would then reach QFAIL instead of hanging.
            ds.post();
            stopped.resume();
            QFAIL("the post waited for the server instead of giving up");
        } catch (const DbError &e) {
            stopped.resume();
            QVERIFY2(e.message().startsWith(QStringLiteral(
                         "O servidor do banco de dados não respondeu em 2 segundos.")),
                     qPrintable(e.message()));
        }
        // A connection given up must count as closed. A late answer to the abandoned statement
        // could otherwise be taken for the answer to the next one.
        QVERIFY(!fx.dm->conexao.isConnected());
    }
    // The edit stays pending; the next action connects again and works.
    QVERIFY(ds.isEditing());
    ds.cancel();
    ds.close();
    ds.open();
    // A different thread id proves a new session, since the server gives each connection its own.
    QVERIFY(fx.dm->conexao.threadId() != first);
    QCOMPARE(ds.recordCount(), 1);

    // A statement given up is not run again behind the user's back: at most once.
    {
        StoppedServer stopped;
        try {
            // The frozen server may still find this statement in its socket buffer and run it once
            // resumed, so one added "+" is as acceptable as none. Two would mean that the client
            // sent it again: "A" may become "A" or "A+", not "A++".
            fx.dm->conexao.execute(QStringLiteral("update entidade set enti_var_local = "
                                                  "concat(enti_var_local, '+')"));
            stopped.resume();
            QFAIL("the statement waited for the server instead of giving up");
        } catch (const DbError &) {
            stopped.resume();
        }
    }
    // Makes the client reconnect before the value is read, so that a statement repeated on
    // reconnecting would show up in the check.
    fx.dm->tbentidade.close();
    fx.dm->tbentidade.open();
    const QString local =
        fx.db.scalar(QStringLiteral("select enti_var_local from entidade")).toString();
    QVERIFY2(!local.endsWith(QLatin1String("++")), qPrintable(local));
}

// The session is ended from a second thread, because the connection under test is blocked inside
// its own query at that moment.
void TestSafety::killedSessionKeepsTheServersMessage() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    fx.dm->tbversao.open();
    const unsigned long id = fx.dm->conexao.threadId();
    std::thread killer([&] {
        Connection admin;
        admin.setParams(TestDatabase::serverParams());
        // Wait until the statement below is running, then end its session.
        for (int i = 0; i < 200; ++i) {
            // Looks up to 200 times, 20 ms apart, so for a little over 4 seconds, and then kills
            // the session in any case. The sleep of 20 seconds below outlasts this, so the kill
            // still lands while the statement runs.
            const ResultSet r = admin.query(
                QStringLiteral("select count(*) from information_schema.processlist where id = "
                               "? and info like 'select sleep%'"),
                {qulonglong(id)});
            if (r.rows[0][0].toInt() > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        admin.execute(QStringLiteral("kill connection %1").arg(id));
    });
    QString message;
    try {
        fx.dm->conexao.query(QStringLiteral("select sleep(20)"));
    } catch (const DbError &e) {
        message = e.message();
    }
    // Join before any check: a failed QVERIFY2 returns from the function, and destroying a
    // std::thread that was not joined ends the program.
    killer.join();
    // The cause the library saw when the server ended the session, not what the closed
    // statement says afterwards.
    QVERIFY2(message.startsWith(
                 QStringLiteral("A conexão com o servidor do banco de dados foi perdida (")),
             qPrintable(message));
    // The wording depends on which layer notices the end first, the client library, the TLS layer
    // or the server's own notice, so any of the three will do.
    QVERIFY2(message.contains(QLatin1String("Lost connection")) ||
                 message.contains(QLatin1String("unexpected eof")) ||
                 message.contains(QLatin1String("killed")),
             qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("closed statement")), qPrintable(message));
    // The next action works on a new session.
    fx.dm->tbversao.close();
    fx.dm->tbversao.open();
    QVERIFY(fx.dm->conexao.threadId() != id);
}

void TestSafety::sessionModeIsTheSameOnAnyServer() {
    // A lax server: values cut without a word, "..." a name, backslash not an escape.
    GlobalSqlMode lax(QStringLiteral("ANSI_QUOTES,NO_BACKSLASH_ESCAPES"));
    // The guard stands above the fixture on purpose. The fixture's sessions start under the lax
    // mode, and on leaving they are gone before the mode is put back.
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addEntity(fx.db, {.id = 1,
                      .name = QStringLiteral("00001 - CAMARA C:\\DADOS"),
                      .number = QStringLiteral("00001"),
                      .local = QStringLiteral("LOCAL 1"),
                      .contract = {}});
    addEntity(fx.db, {.id = 2,
                      .name = QStringLiteral("00002 - PREFEITURA"),
                      .number = QStringLiteral("00002"),
                      .local = QStringLiteral("LOCAL 2"),
                      .status = QStringLiteral("INATIVA"),
                      .contract = {}});

    const QString mode =
        fx.dm->conexao.query(QStringLiteral("select @@session.sql_mode")).rows[0][0].toString();
    QVERIFY2(mode.contains(QLatin1String("STRICT_ALL_TABLES")), qPrintable(mode));
    QVERIFY2(!mode.contains(QLatin1String("ANSI_QUOTES")), qPrintable(mode));
    QVERIFY2(!mode.contains(QLatin1String("NO_BACKSLASH_ESCAPES")), qPrintable(mode));

    // Both entity lists load.
    TFConsulta_Entidade list(*fdm);
    // With one active and one inactive entity each list must hold exactly one row. The id 2
    // checked at the end shows that the second list is not merely the first one left in place.
    list.Carrega_EntidadeAtiva();
    QCOMPARE(fx.dm->tbentidade.recordCount(), 1);
    list.Carrega_EntidadeInativa();
    QCOMPARE(fx.dm->tbentidade.recordCount(), 1);
    QCOMPARE(fx.dm->tbentidade.value(QStringLiteral("enti_int_id")).toInt(), 2);

    // A backslash in a contains-search matches a backslash.
    fx.qrgeral.load(QStringLiteral("select enti_int_id from entidade where "
                                   "enti_var_nomeentidade like ?"),
                    {likeContains(QStringLiteral("C:\\DADOS"))});
    // In a LIKE pattern the backslash is itself the escape character. Passed on as it is, C:\DADOS
    // would look for "C:DADOS" and find nothing, so likeContains() has to escape it.
    QCOMPARE(fx.qrgeral.recordCount(), 1);

    // A text longer than its column is refused in Portuguese, not cut.
    const QString longText(70000, QLatin1Char('a'));
    // 70000 letters exceed the 65535 bytes that a MySQL TEXT column holds. If the column were
    // given a larger type, the text would have to grow with it for this case to fail as expected.
    try {
        fx.dm->conexao.execute(QStringLiteral("update entidade set enti_txt_objetocontrato = ? "
                                              "where enti_int_id = 1"),
                               {longText});
        QFAIL("a text longer than its column was accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QStringLiteral("O texto do campo enti_txt_objetocontrato é maior "
                                             "do que o banco de dados aceita. Nada foi "
                                             "gravado."));
    }
    // The entity was added without a contract text, so null here means that not even a shortened
    // text was stored.
    QVERIFY(fx.db
                .scalar(QStringLiteral("select enti_txt_objetocontrato from entidade where "
                                       "enti_int_id = 1"))
                .isNull());

    // Made again after a lost session, the connection keeps the mode.
    fx.db.exec(QStringLiteral("kill connection %1").arg(fx.dm->conexao.threadId()));
    // The session was idle when it was killed, and this one query must reconnect by itself. The
    // mode belongs to the session and the server's global mode is still the lax one, so the client
    // has to set it again on every connect.
    QVERIFY(fx.dm->conexao.query(QStringLiteral("select @@session.sql_mode"))
                .rows[0][0]
                .toString()
                .contains(QLatin1String("STRICT_ALL_TABLES")));
}

void TestSafety::versionCheckFailsClosed_data() {
    QTest::addColumn<QString>("released");
    QTest::addColumn<bool>("upToDate");
    QTest::newRow("this version") << "6.0" << true;
    QTest::newRow("a newer version") << "6.1" << false;
}

// The first version check fails because the server is down when the screen opens. That failure
// must not count as a passed check: the login has to repeat it and may go on only after a good
// answer.
void TestSafety::versionCheckFailsClosed() {
    QFETCH(QString, released);
    QFETCH(bool, upToDate);
    DataFixture fx;
    addVersion(fx.db, released);
    addUser(fx.db, {.cpf = Cpf, .password = Passwords::hash(QStringLiteral("demo"))});
    fx.useSharedAccount();
    const ConnectionParams shared = fx.dm->conexao.params();
    ConnectionParams down = shared;
    // Normally nothing listens on port 1, so the connection is refused at once instead of running
    // into a time-out.
    down.port = 1; // the server is down when the login screen opens
    fx.dm->conexao.setParams(down);

    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    // The failed check on opening shows one message and leaves the screen usable, so typing can go
    // on.
    QCOMPARE(answers.seen().size(), 1);
    typeLogin(login, QStringLiteral("demo"));

    // Still down: the login is refused with the error.
    answers.clear();
    QVERIFY(!acessarOpensTheMainWindow(login));
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Error);

    // The server answers: the check runs first, and only an up-to-date client logs in.
    answers.clear();
    fx.dm->conexao.setParams(shared);
    QCOMPARE(acessarOpensTheMainWindow(login), upToDate);
    QVERIFY(answers.seen().isEmpty());
    // An outdated client ends with the login button disabled, the download button visible and the
    // version label still at its initial text "VERSAO". With 6.0 released, the label shows 6.0
    // instead.
    QCOMPARE(login.btnacessar->isEnabled(), upToDate);
    QCOMPARE(login.btndownload->isVisible(), !upToDate);
    QCOMPARE(login.lbversaoatual->text(), upToDate ? released : QStringLiteral("VERSAO"));
    if (!upToDate) {
        // And it stays refused.
        QVERIFY(!acessarOpensTheMainWindow(login));
    }
}

// The server's general log serves as the witness: it records the statements the server receives,
// so a password sent for comparison would be found there.
void TestSafety::legacyPasswordNeverSentAndUpgraded() {
    DataFixture fx;
    addCurrentVersion(fx.db);
    // A password kept in clear, as the user administration once stored them.
    addUser(fx.db, {.cpf = Cpf, .password = QStringLiteral("Çeu Azul  ")});
    fx.useSharedAccount();
    Connection admin;
    admin.setParams(TestDatabase::serverParams());
    // The log settings apply to the whole server, so both are remembered before they are changed.
    const QString savedLog =
        admin.query(QStringLiteral("select @@global.general_log")).rows[0][0].toString();
    const QString savedOutput =
        admin.query(QStringLiteral("select @@global.log_output")).rows[0][0].toString();
    admin.execute(QStringLiteral("truncate table mysql.general_log"));
    admin.execute(QStringLiteral("set global log_output = 'TABLE'"));
    admin.execute(QStringLiteral("set global general_log = 1"));
    fx.dm->conexao.disconnect(); // the log covers sessions from now on

    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    // Wrong first: a refused attempt does not change the row either.
    typeLogin(login, QStringLiteral("SEGREDO-ERRADO"));
    QVERIFY(!acessarOpensTheMainWindow(login));
    QCOMPARE(storedPassword(fx.db), QStringLiteral("Çeu Azul  "));
    answers.clear();
    // Compared as the database compared it: letter case, accents and trailing blanks aside.
    typeLogin(login, QStringLiteral("ceu azul"));
    // Kept in a variable rather than checked at once. A failed QVERIFY would return here and leave
    // the server logging.
    const bool opened = acessarOpensTheMainWindow(login);

    admin.execute(QStringLiteral("set global general_log = %1").arg(savedLog));
    admin.execute(QStringLiteral("set global log_output = '%1'").arg(savedOutput));
    QVERIFY(opened);
    QVERIFY(answers.seen().isEmpty());

    // The typed passwords never reached the server.
    const ResultSet log = admin.query(
        QStringLiteral("select convert(argument using utf8mb4) from mysql.general_log"));
    // An empty log would pass the loop below without proving anything.
    QVERIFY(!log.rows.empty());
    for (const auto &row : log.rows) {
        const QString statement = row[0].toString();
        QVERIFY2(!statement.contains(QLatin1String("ERRADO"), Qt::CaseInsensitive),
                 qPrintable(statement));
        // The search ignores letter case but not accents. It finds the typed "ceu azul", while the
        // stored "Çeu Azul", which may rightly appear in the log, does not match because of its Ç.
        QVERIFY2(!statement.contains(QLatin1String("CEU AZUL"), Qt::CaseInsensitive),
                 qPrintable(statement));
    }
    admin.execute(QStringLiteral("truncate table mysql.general_log"));

    // Replaced by its hash at this first good login; the same password still logs in.
    const QString now = storedPassword(fx.db);
    QVERIFY(Passwords::isHash(now));
    QVERIFY(Passwords::verify(now, QStringLiteral("CEU AZUL")));
    typeLogin(login, QStringLiteral("Céu azul"));
    QVERIFY(acessarOpensTheMainWindow(login));
    // Once the row holds a hash, a further good login leaves it as it is.
    QCOMPARE(storedPassword(fx.db), now);
}

// An empty timeout or tls means that the key is left out of the file. Values that cannot be used
// fall back to the defaults: a timeout of "0" or "x" gives 30 seconds, and an unknown TLS word
// gives Required.
void TestSafety::connectionSettings_data() {
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("tls");
    QTest::addColumn<unsigned>("seconds");
    QTest::addColumn<TlsMode>("mode");
    QTest::addColumn<QString>("auth");
    QTest::newRow("absent: required in the accounts mode") << ""
                                                           << "" << 30u << TlsMode::Required << "";
    QTest::newRow("absent: preferred in the legacy shared mode")
        << ""
        << "" << 30u << TlsMode::Preferred << "shared";
    // Off and Preferred are tried with Auth=shared only, because the accounts mode refuses both.
    QTest::newRow("off, legacy mode") << "5"
                                      << "off" << 5u << TlsMode::Off << "shared";
    QTest::newRow("preferred, legacy mode") << "60"
                                            << "Preferred" << 60u << TlsMode::Preferred << "shared";
    QTest::newRow("required") << "0"
                              << "required" << 30u << TlsMode::Required << "";
    QTest::newRow("mistyped word is the safe side") << "x"
                                                    << "requried" << 30u << TlsMode::Required << "";
}

// Each user's own password travels over the connection in the accounts mode: a file that would
// let it go in plain text, or to a server whose certificate is not checked, is refused and
// named, before anything is sent.
void TestSafety::accountsModeRefusesUncheckedTls() {
    for (const char *tls : {"off", "preferred"}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
        {
            SettingsFile file(path);
            file.setValue(QStringLiteral("Conexao"), QStringLiteral("Hostname"),
                          QStringLiteral("servidor"));
            file.setValue(QStringLiteral("Conexao"), QStringLiteral("Auth"),
                          QStringLiteral("accounts"));
            file.setValue(QStringLiteral("Conexao"), QStringLiteral("Tls"),
                          QString::fromLatin1(tls));
            file.save();
        }
        // Reading the file does not throw. The refusal travels in settingsError, with the setting
        // and the file named, and has to surface as a DbError when connect() is called.
        const ConnectionParams p = SettingsLookup{{path}, path}.connectionParams();
        QVERIFY2(p.settingsError.contains(QStringLiteral("Tls=%1 não é aceito").arg(tls)),
                 qPrintable(p.settingsError));
        QVERIFY(p.settingsError.contains(path));
        Connection c;
        c.setParams(p);
        QVERIFY_THROWS_EXCEPTION(DbError, c.connect());
    }
}

void TestSafety::connectionSettings() {
    QFETCH(QString, timeout);
    QFETCH(QString, tls);
    QFETCH(unsigned, seconds);
    QFETCH(TlsMode, mode);
    QFETCH(QString, auth);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    {
        SettingsFile file(path);
        file.setValue(QStringLiteral("Conexao"), QStringLiteral("Hostname"),
                      QStringLiteral("servidor"));
        if (!timeout.isEmpty())
            file.setValue(QStringLiteral("Conexao"), QStringLiteral("Timeout"), timeout);
        if (!tls.isEmpty()) file.setValue(QStringLiteral("Conexao"), QStringLiteral("Tls"), tls);
        if (!auth.isEmpty()) file.setValue(QStringLiteral("Conexao"), QStringLiteral("Auth"), auth);
        file.setValue(QStringLiteral("Conexao"), QStringLiteral("TlsCa"), QStringLiteral("ca.pem"));
        file.save();
    }
    const ConnectionParams p = SettingsFile(path).connectionParams();
    QCOMPARE(p.timeoutSeconds, seconds);
    QCOMPARE(p.tls, mode);
    QCOMPARE(p.tlsCa, QStringLiteral("ca.pem"));

    // Written back as read.
    SettingsFile out(dir.filePath(QStringLiteral("Outro.ini")));
    // Saved to a second file, so that the values read back can come only from what
    // setConnectionParams() wrote. An input such as "x" is compared by its effective value, 30,
    // not by its original text.
    out.setConnectionParams(p);
    out.save();
    const ConnectionParams again =
        SettingsFile(dir.filePath(QStringLiteral("Outro.ini"))).connectionParams();
    QCOMPARE(again.timeoutSeconds, seconds);
    QCOMPARE(again.tls, mode);
    QCOMPARE(again.tlsCa, p.tlsCa);
}

void TestSafety::connectionIsEncrypted() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    fx.dm->tbversao.open();
    QVERIFY(!fx.dm->conexao.tlsCipher().isEmpty());
    // Asks the server as well as the client. For an unencrypted session Ssl_cipher is empty, so
    // both ends must agree that a cipher is in use.
    const ResultSet status =
        fx.dm->conexao.query(QStringLiteral("show session status like 'Ssl_cipher'"));
    QCOMPARE(status.rows.size(), size_t(1));
    QVERIFY(!status.rows[0][1].toString().isEmpty());
    QCOMPARE(fx.db.params().tls, TlsMode::Required);
}

void TestSafety::requiredTlsRefusesAnUnknownServer() {
    // A certificate authority of its own, which never signed the test server's certificate.
    QTemporaryDir dir;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=outra"),
                   QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), dir.filePath(QStringLiteral("ca.pem"))});
    // Needs the openssl program on the search path. When it is missing or fails, the test fails
    // here, before any connection is tried.
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);

    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    ConnectionParams other = fx.db.params();
    other.tls = TlsMode::Required;
    other.tlsCa = dir.filePath(QStringLiteral("ca.pem"));
    fx.dm->conexao.setParams(other);
    try {
        fx.dm->tbversao.open();
        QFAIL("connected to a server that the CA file does not vouch for");
    } catch (const DbError &e) {
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("Não foi possível estabelecer a conexão segura (TLS)")),
                 qPrintable(e.message()));
    }
    QVERIFY(!fx.dm->conexao.isConnected());

    // Preferred encrypts without checking the certificate; the right CA file connects too.
    other.tls = TlsMode::Preferred;
    // tlsCa still names the foreign authority, so a connection now shows that Preferred does not
    // reject the server on account of it.
    fx.dm->conexao.setParams(other);
    try {
        fx.dm->tbversao.open();
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QVERIFY(!fx.dm->conexao.tlsCipher().isEmpty());
}

// The password is right and the version current, so only the writing of the access record can
// fail. A login that cannot be recorded must not open the main window.
void TestSafety::refusedAccessRecordStopsTheLogin() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addCurrentVersion(fx.db);
    addUser(fx.db, {.cpf = Cpf, .password = Passwords::hash(QStringLiteral("demo"))});
    // An account that may read but not record the access.
    const QString account = QStringLiteral("ro_%1").arg(fx.db.name().right(20));
    // The name has at most 23 characters, "ro_" plus the last 20 of the database name, which keeps
    // it under MySQL's limit of 32 for user names.
    fx.db.exec(QStringLiteral("create user '%1'@'127.0.0.1' identified by 'somente leitura'")
                   .arg(account));
    fx.db.exec(
        QStringLiteral("grant select on `%1`.* to '%2'@'127.0.0.1'").arg(fx.db.name(), account));
    ConnectionParams readOnly = fx.db.params();
    readOnly.user = account;
    readOnly.password = QStringLiteral("somente leitura");
    fx.dm->conexao.setParams(readOnly);

    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    typeLogin(login, QStringLiteral("demo"));
    const bool opened = acessarOpensTheMainWindow(login);
    // The account belongs to the server and not to the test database, so it is dropped before the
    // checks, any of which may return early.
    fx.db.exec(QStringLiteral("drop user '%1'@'127.0.0.1'").arg(account));
    QVERIFY(!opened);
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Error);
    // MySQL names the refused command in its message. UPDATE shows that the login got past the
    // password and stopped at the record, not earlier.
    QVERIFY2(answers.seen()[0].text.contains(QLatin1String("UPDATE")),
             qPrintable(answers.seen()[0].text));
    QVERIFY(login.isVisible());
}

// The refused words lie close to the accepted ones, to show where the tolerance ends. "ß" counts
// as "ss", so "SS" logs in and a single "s" does not; blanks are ignored at the end but count at
// the start and in the middle.
void TestSafety::passwordsSetOnTheScreenLogIn_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QStringList>("logins"); // each typed at the login, all accepted
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("sharp s") << "ß" << QStringList{"ß", "ss", "SS"} << QStringList{"s"};
    QTest::newRow("word with sharp s")
        << "Straße" << QStringList{"strasse", "STRAßE"} << QStringList{"strase"};
    QTest::newRow("accents") << "Ação Órgão" << QStringList{"ACAO ORGAO", "ação órgão"}
                             << QStringList{"acaoorgao"};
    QTest::newRow("trailing blanks do not count")
        << "senha  " << QStringList{"senha", "SENHA "} << QStringList{" senha"};
    QTest::newRow("inner and leading blanks count")
        << " a b" << QStringList{" A B"} << QStringList{"ab", "a b"};
    QTest::newRow("ligature") << "ﬁm" << QStringList{"FIM", "fim"} << QStringList{"fm"};
}

void TestSafety::passwordsSetOnTheScreenLogIn() {
    QFETCH(QString, set);
    QFETCH(QStringList, logins);
    QFETCH(QStringList, refused);
    DataFixture fx;
    addCurrentVersion(fx.db);
    addUser(fx.db, {.cpf = Cpf, .password = Passwords::hash(QStringLiteral("demo"))});
    fx.useSharedAccount();
    ScriptedResponder answers;
    // Answers yes to the confirmation question of the change-password screen; without this the new
    // password would not be saved.
    answers.setDefaultAnswer(true);
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    typeLogin(login, QStringLiteral("demo"));

    // The change-password screen, opened from the main window, sets the new password.
    bool saved = false;
    // Both handlers are set up before the click that starts everything, because that click does
    // not return until the main window has closed. The inner one is registered just before the
    // menu action that opens its screen.
    whenShown<TF_Principal>([&](TF_Principal *main) {
        whenShown<TFAlterar_Senha>([&](TFAlterar_Senha *screen) {
            if (QTest::qWaitFor([&] { return QApplication::activeWindow() == screen; })) {
                typeCharacters(screen->ednovasenha, set);
                typeCharacters(screen->edconfirmarsenha, set);
                screen->btncadastrar->setFocus();
                screen->btncadastrar->click();
                saved = !screen->isVisible();
            }
            // A screen still visible has not saved. It is closed so that its modal loop ends, and
            // the test then fails on the saved flag instead of hanging.
            if (screen->isVisible()) screen->BitBtn3->click();
        });
        main->AlterarSenha1->trigger();
        main->close();
    });
    login.btnacessar->click();
    QVERIFY(saved);
    QCOMPARE(answers.seen().size(), 1); // the confirmation question only
    answers.clear();

    for (const QString &typed : logins) {
        typeLogin(login, typed);
        QVERIFY2(acessarOpensTheMainWindow(login), qPrintable(typed));
    }
    // Checked before the refused attempts, which may show messages of their own.
    QVERIFY(answers.seen().isEmpty());
    for (const QString &typed : refused) {
        typeLogin(login, typed);
        QVERIFY2(!acessarOpensTheMainWindow(login), qPrintable(typed));
    }
}

// Reset entries that cannot be decrypted must neither show an error nor stand in the way of the
// download, which needs nothing but the host.
void TestSafety::downloadNeedsOnlyTheDownloadHost() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Reset settings that cannot be opened (not sealed by this user), and the host.
        file.write("[Reset]\nMarker=sealed:v1:naoabre\n[ResetTable]\nCpf1=111.111.111-11\n"
                   "Password1=sealed:v1:naoabre\n[Download]\nHost=atualiza.example.com.br\n");
    }
    fx.dm = std::make_unique<Tfdm>(nullptr, path);
    fx.dm->conexao.setParams(fx.db.params());
    // The assignment above destroyed the fixture's earlier Tfdm, so the global must point at the
    // new one before any screen uses it. The file holds no server settings; those come from the
    // fixture.
    fdm = fx.dm.get();
    // 6.1 differs from this client's 6.0, which makes the login screen offer the download button
    // pressed below.
    addVersion(fx.db, QStringLiteral("6.1"));
    addUser(fx.db, {.cpf = Cpf, .password = QStringLiteral("X")});

    QList<QUrl> opened;
    TF_Acesso::urlOpener = [&](const QUrl &url) { opened.append(url); };
    ScriptedResponder answers;
    TF_Acesso login(*fdm);
    F_Acesso = &login;
    showActive(login);
    // The reset runs on leaving the CPF, and shows nothing.
    login.edcpfExit();
    QVERIFY(answers.seen().isEmpty());
    QTest::keyClick(login.btndownload, Qt::Key_Space);
    QVERIFY(answers.seen().isEmpty());
    // Exactly one address is opened, made of the host from the file and a fixed path to the
    // installer.
    QCOMPARE(opened, QList<QUrl>{QUrl(
                         QStringLiteral("http://atualiza.example.com.br/sistema/Instalador.exe"))});
}

// Uses separate processes because each client needs its own fdm, a global of which a process has
// only one. Together they post 4000 records to the same table.
void TestSafety::twoClientsNumberingInParallel() {
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    constexpr int PerClient = 2000;
    QList<QProcess *> clients;
    for (int i = 0; i < 2; ++i) {
        auto *p = new QProcess(this);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--numbering"), fx.db.name(), QString::number(PerClient)});
        clients.append(p);
    }
    // Each client gets up to 300000 ms, five minutes. Both were started before this loop, so
    // waiting for the first does not hold back the second.
    for (QProcess *p : clients) {
        QVERIFY(p->waitForFinished(300000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
        QVERIFY2(p->exitCode() == 0, qPrintable(p->readAllStandardError()));
        QVERIFY2(out == QLatin1String("failures=0"),
                 qPrintable(out + QLatin1Char('\n') + p->readAllStandardError().left(2000)));
        delete p;
    }
    // Every save kept its own number, highest plus one, none lost.
    QCOMPARE(fx.db.scalar(QStringLiteral("select count(*) from responsavel")).toInt(),
             2 * PerClient);
    // Together with the count this rules out gaps: if 4000 records have different numbers starting
    // at 1 and the highest is 4000, every number in between was used.
    QCOMPARE(fx.db.scalar(QStringLiteral("select max(resp_int_id) from responsavel")).toInt(),
             2 * PerClient);
}

int main(int argc, char **argv) {
    // A numbering client of twoClientsNumberingInParallel, run as a process of its own.
    if (argc == 4 && qstrcmp(argv[1], "--numbering") == 0) {
        // Decided before a QApplication exists: the worker shows no window and needs no display,
        // and Qt Test does not get to see arguments it would not know. The four arguments are the
        // program, the switch, the database and the count.
        QCoreApplication app(argc, argv);
        return numberingWorker(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QApplication app(argc, argv);
    TestSafety tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_safety.moc"
