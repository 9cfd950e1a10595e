/*
 * Tests the log of the visitas program: what it records, how it rotates, who may read it and where
 * it lives. Most tests create a LogInFolder, which installs the log on a temporary path, then send
 * messages through Qt's logging or a Connection and read the files back. The message handler is
 * one for the whole process, so the order of installing and removing counts: the log passes on to
 * the handler it found what it does not or cannot write, and gives the messages back to it when
 * uninstalled.
 */
#include "app/Log.h"
#include "data/sql/Connection.h"
#include "data/sql/Errors.h"
#include "tests/support/HoldingProxy.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The tests rely on the two prefixes: messages under visitas. are written to the log, those of the
// other category are passed on.
Q_LOGGING_CATEGORY(lcLogTest, "visitas.teste")
Q_LOGGING_CATEGORY(lcOther, "outro.modulo")

namespace {

// The log written into a folder of the test's own for as long as it lives.
class LogInFolder {
public:
    // m_dir is declared before m_path and so exists when the path is built from it. The folders
    // estado and visitas are not created here: that is left to the log.
    explicit LogInFolder(qint64 maxBytes = Log::DefaultMaxBytes,
                         int keptFiles = Log::DefaultKeptFiles)
        : m_path(m_dir.filePath(QStringLiteral("estado/visitas/visitas.log"))) {
        Log::install(m_path, maxBytes, keptFiles);
    }
    // Runs before the members are destroyed, so the log is uninstalled before m_dir deletes the
    // folder under it.
    ~LogInFolder() { Log::uninstall(); }
    // One object stands for one installed log. A copy would uninstall it a second time when
    // destroyed.
    LogInFolder(const LogInFolder &) = delete;
    LogInFolder &operator=(const LogInFolder &) = delete;

    const QString &path() const { return m_path; }
    // The file and the rotated ones after it (path.1, path.2, ...), as far as they go.
    QStringList files() const {
        // The result runs from the newest file to the oldest. Counting stops at the first missing
        // number, so a file after a gap is not listed.
        QStringList found;
        if (QFile::exists(m_path)) found << m_path;
        for (int n = 1; QFile::exists(m_path + QLatin1Char('.') + QString::number(n)); ++n)
            found << m_path + QLatin1Char('.') + QString::number(n);
        return found;
    }
    // Every line of every file, the oldest file first.
    QStringList lines() const {
        QStringList all;
        const QStringList paths = files();
        // files() has the newest first, so going through it backwards gives the lines in the order
        // they were written.
        for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
            QFile file(*it);
            if (!file.open(QIODevice::ReadOnly)) continue;
            all << QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        return all;
    }
    // Joined again from lines(), so blank lines and the final newline are missing. That is enough
    // for searching, but not for measuring sizes.
    QByteArray bytes() const { return lines().join(QLatin1Char('\n')).toUtf8(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// A message handler of the test's own, standing for whatever handled the messages before the
// log was installed.
QStringList g_passedOn;
// Qt takes a plain function as handler, which cannot carry data of its own, so the messages go to
// a global list. Each test that uses it clears the list first.
void keepPassedOn(QtMsgType, const QMessageLogContext &context, const QString &message) {
    g_passedOn << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

// What is done with the connection in each case of the connection events.
enum class Scenario { Connect, WrongPassword, Unreachable, LostWhileIdle, StatementLost, Refused };

} // namespace

// Lets Qt Test store a Scenario in a data column. It has to stand outside the unnamed namespace,
// because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Scenario)

class TestLog : public QObject {
    Q_OBJECT
private slots:
    void connectionEventsReachTheLogWithoutPasswords_data();
    void connectionEventsReachTheLogWithoutPasswords();
    void aFullLogIsRotated_data();
    void aFullLogIsRotated();
    void theLogIsTheUsersAlone();
    void otherMessagesGoWhereTheyWentBefore();
    void aLogThatCannotBeWrittenLosesNoMessage();
    void theLogLivesInTheStateFolder_data();
    void theLogLivesInTheStateFolder();
};

void TestLog::connectionEventsReachTheLogWithoutPasswords_data() {
    // {server}: the test server ("host:port"); {proxy}: a relay in front of it; {user} and
    // {database}: the test's account and database.
    QTest::addColumn<Scenario>("scenario");
    // These are pieces of text looked for anywhere in the log, not whole lines. They break off
    // where a value changes from run to run, such as a session number.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("connected")
        << Scenario::Connect
        << QStringList{QStringLiteral("INFORMAÇÃO visitas.connection: Conectando a {server} como "
                                      "{user}, banco {database}, TLS com o certificado do "
                                      "servidor conferido."),
                       QStringLiteral("INFORMAÇÃO visitas.connection: Conectado a {server} "
                                      "(sessão "),
                       QStringLiteral(", TLS ")};
    QTest::newRow("wrong password")
        << Scenario::WrongPassword
        << QStringList{QStringLiteral("Conectando a {server} como {user}, banco {database}"),
                       QStringLiteral("AVISO visitas.connection: Sem conexão (erro 1045): O "
                                      "servidor do banco de dados recusou o acesso do usuário "
                                      "{user}: o usuário ou a senha configurados não conferem.")};
    // Port 1 matches the one the test sets for this case.
    QTest::newRow("unreachable server")
        << Scenario::Unreachable
        << QStringList{QStringLiteral("Conectando a 127.0.0.1:1 como {user}"),
                       QStringLiteral("AVISO visitas.connection: Sem conexão (erro 2002): Não foi "
                                      "possível conectar ao servidor do banco de dados em "
                                      "127.0.0.1, porta 1.")};
    QTest::newRow("a session ended by the server while idle")
        << Scenario::LostWhileIdle
        << QStringList{QStringLiteral("AVISO visitas.connection: A conexão com {server} não pôde "
                                      "mais ser usada (erro "),
                       QStringLiteral("o comando, ainda não executado, vai por uma nova conexão."),
                       QStringLiteral("Conectado a {server} (sessão ")};
    // The 1 in "1 segundos" is the timeoutSeconds that the test sets for this case, so the two
    // must change together.
    QTest::newRow("a statement lost and stopped")
        << Scenario::StatementLost
        << QStringList{QStringLiteral("AVISO visitas.connection: Conexão perdida com {proxy} "
                                      "(erro "),
                       QStringLiteral("O servidor do banco de dados não respondeu em 1 segundos. "
                                      "Comando perdido (sessão "),
                       QStringLiteral("): interrompido no servidor, o que fez ou deixou de fazer "
                                      "é definitivo; não foi repetido.")};
    QTest::newRow("a statement refused")
        << Scenario::Refused
        << QStringList{QStringLiteral("AVISO visitas.connection: Comando recusado pelo servidor "
                                      "(erro 1146): Table '{database}.nao_existe' doesn't exist")};
}

// Each event of a connection is a time-stamped line of the log; no password the connection
// used, right or wrong, is ever written.
void TestLog::connectionEventsReachTheLogWithoutPasswords() {
    QFETCH(Scenario, scenario);
    QFETCH(QStringList, expected);
    TestDatabase db;
    // Created in each case, but the connection goes through it only in StatementLost, where the
    // port is replaced by the proxy's.
    HoldingProxy proxy(qPrintable(db.params().host), quint16(db.params().port));
    const QString server = ServerAddress{db.params().host, db.params().port}.text();
    const QString relay = ServerAddress{db.params().host, proxy.port()}.text();
    // A distinctive text, so that finding it in the log could only mean that the password was
    // written there.
    const QString wrongPassword = QStringLiteral("senha-errada-%1").arg(db.name());
    // An empty password would be found in whatever text is searched, and the check at the end
    // would mean nothing.
    QVERIFY(!db.params().password.isEmpty());

    // Installed after the test database is set up, so that work stays out of the log, and declared
    // before the connection, so the connection is destroyed while the log is still installed.
    LogInFolder log;
    Connection connection;
    ConnectionParams params = db.params();
    switch (scenario) {
    case Scenario::Connect:
        connection.setParams(params);
        // No connect() comes first: the query itself opens the connection, and the expected lines
        // must appear all the same.
        QCOMPARE(connection.query(QStringLiteral("select 1")).rows.size(), size_t(1));
        break;
    case Scenario::WrongPassword:
        params.password = wrongPassword;
        connection.setParams(params);
        QVERIFY_THROWS_EXCEPTION(DbError, connection.connect());
        break;
    case Scenario::Unreachable:
        params.port = 1; // nothing listens there
        connection.setParams(params);
        QVERIFY_THROWS_EXCEPTION(DbError, connection.connect());
        break;
    // The session is ended from outside while no statement runs, so the next query has certainly
    // not been executed and may be sent again.
    case Scenario::LostWhileIdle: {
        connection.setParams(params);
        connection.connect();
        // A second connection is needed to end the first one's session. Its own lines reach the
        // same log and must have the same form.
        Connection admin;
        admin.setParams(TestDatabase::serverParams());
        admin.execute(QStringLiteral("kill connection %1").arg(connection.threadId()));
        // The query must succeed as if nothing had happened. The lost session shows only in the
        // log.
        QCOMPARE(connection.query(QStringLiteral("select 1")).rows.size(), size_t(1));
        break;
    }
    case Scenario::StatementLost:
        // Through the relay, which keeps the statement's answer back.
        params.port = proxy.port();
        params.timeoutSeconds = 1;
        connection.setParams(params);
        connection.connect();
        // Set after connect(), so that the answers needed for logging in still pass. The answer to
        // the query is then held back beyond the limit of one second, and the statement counts as
        // lost rather than being repeated.
        proxy.holdAnswersAfter(1);
        QVERIFY_THROWS_EXCEPTION(StatementLost,
                                 connection.query(QStringLiteral("select count(*) from visita")));
        break;
    case Scenario::Refused:
        connection.setParams(params);
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 connection.query(QStringLiteral("select * from nao_existe")));
        break;
    }
    connection.disconnect();

    const QStringList lines = log.lines();
    QVERIFY(!lines.isEmpty());
    // Each line must start with a date and time to the millisecond with its zone, then a number in
    // brackets, the level and the category. Other levels or categories fail the match, so a stray
    // message from elsewhere is noticed too.
    static const QRegularExpression lineForm(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) "
                       "\\[\\d+\\] (INFORMAÇÃO|AVISO) visitas\\.connection: \\S"));
    for (const QString &line : lines)
        QVERIFY2(lineForm.match(line).hasMatch(), qPrintable(line));
    const QString text = lines.join(QLatin1Char('\n'));
    // Taken by value, because the placeholders are replaced in the copy. {proxy} differs from
    // {server} in the port alone.
    for (QString fragment : std::as_const(expected)) {
        fragment.replace(QLatin1String("{server}"), server)
            .replace(QLatin1String("{proxy}"), relay)
            .replace(QLatin1String("{user}"), params.user)
            .replace(QLatin1String("{database}"), db.name());
        QVERIFY2(text.contains(fragment), qPrintable(fragment + QStringLiteral("\n---\n") + text));
    }
    // Both passwords are looked for in each case, whichever one the connection used.
    for (const QString &password : {db.params().password, wrongPassword})
        QVERIFY2(!log.bytes().contains(password.toUtf8()), qPrintable(text));
}

// With lines of roughly 85 bytes, a file of 2000 holds a little over twenty. So 200 messages fill
// about nine files where four may stay, and 80 fill about four where two or one may stay. The last
// row stays far below its limit and must not rotate at all.
void TestLog::aFullLogIsRotated_data() {
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("keptFiles");
    QTest::addColumn<int>("messages");
    QTest::newRow("three older files kept") << qint64(2000) << 3 << 200;
    QTest::newRow("one older file kept") << qint64(2000) << 1 << 80;
    QTest::newRow("no older file kept") << qint64(2000) << 0 << 80;
    QTest::newRow("fewer messages than a file holds") << qint64(100000) << 3 << 30;
}

// A file that a line would take past the limit moves to visitas.log.1, the older ones one
// place on, and the oldest kept goes: the files hold the newest messages, in order, none twice,
// and none is larger than the limit.
void TestLog::aFullLogIsRotated() {
    QFETCH(qint64, maxBytes);
    QFETCH(int, keptFiles);
    QFETCH(int, messages);
    LogInFolder log(maxBytes, keptFiles);
    // Each message carries its number, by which it is recognised when the files are read. The
    // total in it is the same throughout.
    const auto message = [messages](int n) {
        return QStringLiteral("mensagem %1 de %2").arg(n).arg(messages);
    };
    // Without noquote() Qt would put quotation marks around the text, and the pattern below, which
    // wants the message to end the line, would not match.
    for (int n = 1; n <= messages; ++n)
        qCInfo(lcLogTest).noquote() << message(n);

    // The messages each file holds, the file first, then visitas.log.1, ...
    static const QRegularExpression numbered(QStringLiteral("mensagem (\\d+) de \\d+$"));
    QList<QList<int>> found;
    // Measured from the log itself, since the lengths of the process number and the time zone
    // depend on the machine. It stays -1 if no line is found, which the check after the loop
    // catches.
    qsizetype prefixBytes = -1; // time, process, level and category before each message
    for (const QString &path : log.files()) {
        // A file may be exactly as large as the limit, but not a byte larger.
        QVERIFY2(QFileInfo(path).size() <= maxBytes, qPrintable(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<int> numbers;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            const QRegularExpressionMatch m = numbered.match(QString::fromUtf8(line));
            QVERIFY2(m.hasMatch(), line.constData());
            numbers << m.captured(1).toInt();
            // Counted in UTF-8 bytes, as the file size is: the Ç and the à of the level take two
            // bytes each.
            prefixBytes = line.size() - message(numbers.last()).toUtf8().size();
        }
        found << numbers;
    }
    QVERIFY(prefixBytes > 0);

    // What the files must hold: the same lines written by the rule, one after another.
    QList<QList<int>> expected{{}};
    // The size of the file being filled, which is the first list. The older files follow it, in
    // the same order as files() gives them.
    qint64 size = 0;
    for (int n = 1; n <= messages; ++n) {
        // The 1 is for the newline, which splitting the file removed from the lines measured
        // above.
        const qint64 line = prefixBytes + message(n).toUtf8().size() + 1;
        // With a limit of 2000, 1950 bytes in the file and a line of 86, the sum is 2036, so the
        // line starts a new file. An empty file takes its line whatever the length, or there would
        // be an empty file in the list.
        if (size > 0 && size + line > maxBytes) {
            expected.prepend({});
            // The current file counts as well, hence the 1. With no older file kept, the list
            // grows to two and drops the full one at once, leaving just the new file.
            if (expected.size() > keptFiles + 1) expected.removeLast();
            size = 0;
        }
        expected.first() << n;
        size += line;
    }
    // One comparison covers lost, repeated and misplaced messages as well as the number of files.
    QCOMPARE(found, expected);
    // With three older files kept, for example, there must be no visitas.log.4. Asked for
    // directly, because files() would not see it behind a gap.
    QVERIFY(!QFile::exists(log.path() + QLatin1Char('.') + QString::number(keptFiles + 1)));
}

// Neither the group nor others may have any right on the log file or on the folder it is in.
void TestLog::theLogIsTheUsersAlone() {
    LogInFolder log;
    qCWarning(lcLogTest) << "aviso";
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // For a missing file Qt reports no permissions at all, and the next check would pass. The
    // owner's right to read shows that the file is there.
    QVERIFY(QFile::permissions(log.path()) & QFile::ReadOwner);
    QCOMPARE((QFile::permissions(log.path()) & others).toInt(), 0);
    QCOMPARE((QFile::permissions(QFileInfo(log.path()).absolutePath()) & others).toInt(), 0);
}

void TestLog::otherMessagesGoWhereTheyWentBefore() {
    g_passedOn.clear();
    // Installed before the log, so that this is the handler the log finds and passes messages on
    // to.
    const QtMessageHandler before = qInstallMessageHandler(keepPassedOn);
    {
        // The inner block ends the log's life at a known point, so that the message after it meets
        // the handler without the log.
        LogInFolder log;
        qCInfo(lcOther) << "de outro módulo";
        qCInfo(lcLogTest) << "do programa";
        // One of the two messages came through: the program's own message must be in the file and
        // not be handed on as well.
        QCOMPARE(g_passedOn.size(), 1);
        QVERIFY2(g_passedOn.constFirst().startsWith(QLatin1String("outro.modulo: ")),
                 qPrintable(g_passedOn.constFirst()));
        const QString text = QString::fromUtf8(log.bytes());
        QVERIFY(text.contains(QLatin1String("do programa")));
        QVERIFY(!text.contains(QLatin1String("de outro módulo")));
    }
    // Uninstalled, the log gives the messages back to the handler it found.
    qCInfo(lcLogTest) << "depois";
    // The same category that went to the file a moment ago now reaches the earlier handler.
    QCOMPARE(g_passedOn.size(), 2);
    qInstallMessageHandler(before);
}

// A log that cannot be written (its folder's place taken by a file) passes its messages on to
// the handler it found, rather than losing them.
void TestLog::aLogThatCannotBeWrittenLosesNoMessage() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("estado")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    g_passedOn.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepPassedOn);
    // The log is installed directly here, because LogInFolder picks its own folder and leaves no
    // chance to put a file in the way.
    Log::install(dir.filePath(QStringLiteral("estado/visitas/visitas.log")));
    qCWarning(lcLogTest) << "sem lugar para o registro";
    // Both handlers are taken off before the checks: a failing check leaves the function at once,
    // and the handlers would stay in place for the next test.
    Log::uninstall();
    qInstallMessageHandler(before);
    // Exactly one: the message is neither lost nor passed on twice.
    QCOMPARE(g_passedOn.size(), 1);
    QVERIFY(g_passedOn.constFirst().contains(QLatin1String("sem lugar para o registro")));
}

void TestLog::theLogLivesInTheStateFolder_data() {
    // XDG_STATE_HOME as the user's session sets it ({home}: the home folder), and where the log
    // then is.
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("state folder set") << "{home}/estado"
                                      << "{home}/estado/visitas/visitas.log";
    QTest::newRow("state folder not set") << ""
                                          << "{home}/.local/state/visitas/visitas.log";
    // The XDG rules: a relative path is ignored.
    QTest::newRow("relative state folder") << "estado"
                                           << "{home}/.local/state/visitas/visitas.log";
}

// Log::defaultPath() follows the XDG base directories, and `visitas --log-path` says the same.
void TestLog::theLogLivesInTheStateFolder() {
    // Rows write {home} for a folder that does not exist until the test runs, so both texts are
    // completed here.
    QFETCH(QString, stateHome);
    QFETCH(QString, expected);
    QTemporaryDir home;
    stateHome.replace(QLatin1String("{home}"), home.path());
    expected.replace(QLatin1String("{home}"), home.path());
    // The variables are changed for the whole test process, because defaultPath() is called in it
    // and the client started below inherits them. The old values are kept to be put back.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    // An empty text in the row means that the variable is not set at all.
    if (stateHome.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome.toLocal8Bit());
    const QString inProcess = Log::defaultPath();
    QProcess client;
    client.start(QStringLiteral(VISITAS_EXE), {QStringLiteral("--log-path")});
    // Kept rather than checked here, since a failing check would return before the environment is
    // restored.
    const bool finished = client.waitForFinished(60000);
    qputenv("HOME", savedHome);
    // qgetenv() gives an empty result for a variable that was not set, so in that case it is
    // removed again instead of being set to nothing.
    if (savedState.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", savedState);

    QCOMPARE(inProcess, expected);
    QVERIFY(finished);
    QCOMPARE(client.exitCode(), 0);
    // The client ends the path with a newline, which trimmed() takes off.
    QCOMPARE(QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed(), expected);
    // Saying where the log is writes nothing.
    QVERIFY(!QFileInfo::exists(QFileInfo(expected).absolutePath()));
}

// These tests open no window, so they run on a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
