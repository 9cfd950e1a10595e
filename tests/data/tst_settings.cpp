/*
 * Exercises how the connection settings are found, parsed and refused, from the ini text on disk
 * up to the parameters that the data module's connection holds. Most cases write a Conexao.ini
 * into a temporary folder, build a Tfdm over it and compare its connection parameters, or the
 * message kept in their settingsError; the others call the path, key and permission helpers
 * directly. Accepted and refused cases run through the same test body, told apart by an expected
 * error that is empty or not. The cases share one user configuration folder, set through the
 * environment before any of them runs, and the key file kept inside it.
 */
#include "data/settings/Secrets.h"
#include "data/settings/Settings.h"
#include "data/sql/Errors.h"
#include "screens/Ufdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Reading Conexao.ini: where the client looks for it and what it refuses. A fault in the
// settings is kept by the data module and reported, with its cause and file, by the first
// database action instead of a connection attempt; none of these cases needs a server.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once for each
    // row that one adds, so the two names must change together.
    void connectionSettings_data();
    void connectionSettings();
    void serverList_data();
    void serverList();
    void noFileNamesEveryPlaceLookedIn();
    void searchOrder_data();
    void searchOrder();
    void keyOfEachFile();
    void folderThatTakesSettings();
    void keyFileOpenToOthers_data();
    void keyFileOpenToOthers();
    void unreadableSharedFileNamesItsGroup();

private:
    // Lives as long as the test object, so the folder that the environment points to outlasts
    // every case and is removed at the end.
    QTemporaryDir m_config; // the user's configuration folder of this test
};

namespace {

// Truncates, so the file holds exactly `content`. The QVERIFY returns from this helper alone: the
// calling test goes on to its next line, already marked as failed.
void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// What the first database action of a data module over these settings reports; empty when
// it gets past the settings (and then fails to connect, or connects).
QString firstActionError(Tfdm &dm) {
    // Any statement would do, since the settings fault has to surface before a connection exists.
    // The message is returned whole so that callers can compare it with the one kept in the
    // parameters.
    try {
        dm.tbversao.load(QStringLiteral(" select versao.* from versao"));
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Qt Test calls this before the first case and runs none of them if it fails. That matters here:
// connectionSettings() deletes the file at the default key path, which has to lie in this
// temporary folder and not in the real configuration of whoever runs the tests.
void TestSettings::initTestCase() {
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void TestSettings::connectionSettings_data() {
    // The @...@ marks stand for what is known only at run time: each row gets its own folder and a
    // fresh key, so neither paths nor sealed text can be written in the table. @NONE@ and @FOLDER@
    // replace the whole content and choose what is put at the path instead.
    QTest::addColumn<QByteArray>("content"); // @SEALED@ stands for the sealed password
    // Has an effect only in rows where a key file exists, which is made when a password is sealed.
    QTest::addColumn<QFile::Permissions>("keyPermissions");
    QTest::addColumn<QStringList>("error"); // the parts of the message; none: accepted
    // Compared only in accepted rows; the 0 in refused ones is a filler.
    QTest::addColumn<uint>("port");

    const QByteArray connection = "[Conexao]\nHostname=servidor\nUser=analista\n"
                                  "Database=visitas\nPassword=@SEALED@\n";
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QString file = QStringLiteral("@FILE@");

    QTest::newRow("no Port: 3306") << connection << ownerOnly << QStringList() << 3306u;
    QTest::newRow("empty Port: 3306") << connection + "Port=\n"
                                      << ownerOnly << QStringList() << 3306u;
    // 1 and 65535 are the two ends of the accepted range; the loop below takes the values just
    // outside it, 0 and 65536, and text that is not wholly a number.
    QTest::newRow("Port=1") << connection + "Port=1\n" << ownerOnly << QStringList() << 1u;
    QTest::newRow("Port=65535") << connection + "Port=65535\n"
                                << ownerOnly << QStringList() << 65535u;
    // Each message must quote the value as typed, so "33 06" has to come back with its space and
    // "3306x" with its letter, not cut down to the digits that could be read.
    for (const char *bad : {"0", "65536", "-1", "abc", "33 06", "3306x"})
        QTest::addRow("Port=%s", bad)
            << connection + "Port=" + bad + "\n"
            << ownerOnly
            << QStringList{QStringLiteral("Porta inválida"), file,
                           QStringLiteral("Port=%1").arg(QLatin1String(bad)),
                           QStringLiteral("1 a 65535")}
            << 0u;
    // The file exists and is well formed, but its one section is another, so the message must name
    // the missing section and not claim that the file is absent.
    QTest::newRow("no [Conexao] section")
        << QByteArray("[Download]\nHost=atualiza.example.com\n") << ownerOnly
        << QStringList{file, QStringLiteral("não tem a seção [Conexao]"),
                       QStringLiteral("--write-settings")}
        << 0u;
    QTest::newRow("empty file") << QByteArray() << ownerOnly
                                << QStringList{file, QStringLiteral("[Conexao]")} << 0u;
    QTest::newRow("the file named is missing")
        << QByteArray("@NONE@") << ownerOnly
        << QStringList{QStringLiteral("O arquivo de configurações @FILE@ não foi encontrado."),
                       QStringLiteral("--write-settings")}
        << 0u;
    QTest::newRow("a folder in the file's place")
        << QByteArray("@FOLDER@") << ownerOnly
        << QStringList{QStringLiteral("Não foi possível ler o arquivo de configurações"), file}
        << 0u;
    // An unsealed password is refused, not used as it stands. No key is made for this row, as
    // nothing in it is sealed.
    QTest::newRow("password in clear text")
        << QByteArray("[Conexao]\nHostname=servidor\nPassword=segredo\n") << ownerOnly
        << QStringList{QStringLiteral("Valor protegido inválido"),
                       QStringLiteral("--write-settings")}
        << 0u;
    // Owner read and write (0600) plus group read (0040) and other read (0004) gives the 0644 that
    // the message must show; the next row leaves out the last and gives 0640.
    QTest::newRow("key readable by everybody")
        << connection << (ownerOnly | QFile::ReadGroup | QFile::ReadOther)
        << QStringList{QStringLiteral("@KEY@"), QStringLiteral("0644"),
                       QStringLiteral("chmod 600 @KEY@")}
        << 0u;
    QTest::newRow("key readable by its group")
        << connection << (ownerOnly | QFile::ReadGroup)
        << QStringList{QStringLiteral("@KEY@"), QStringLiteral("0640"),
                       QStringLiteral("chmod 600 @KEY@")}
        << 0u;
}

void TestSettings::connectionSettings() {
    QFETCH(QByteArray, content);
    QFETCH(QFile::Permissions, keyPermissions);
    QFETCH(QStringList, error);
    QFETCH(uint, port);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    const QString keyPath = SodiumProtector::defaultKeyPath();
    // Each row starts without a key, so permissions set by an earlier row, such as 0644, cannot
    // carry over into this one.
    QFile::remove(keyPath);
    if (content == "@FOLDER@") {
        QVERIFY(QDir().mkdir(path));
    } else if (content != "@NONE@") {
        // Only the sealed text is wanted from this second settings file. It is sealed with the
        // user's own key, the same one that Conexao.ini in this folder is opened with, so the text
        // can be moved from one file to the other.
        if (content.contains("@SEALED@")) {
            SettingsFile sealer(dir.filePath(QStringLiteral("sealer.ini")));
            sealer.setSealedValue(QStringLiteral("S"), QStringLiteral("K"),
                                  QStringLiteral("s3nh@ çom acento"));
            content.replace("@SEALED@",
                            sealer.value(QStringLiteral("S"), QStringLiteral("K")).toUtf8());
        }
        writeFile(path, content);
    }
    // Comes after the sealing, which creates the key, and before the data module below reads the
    // settings; set any earlier, there would be no file to change.
    if (QFile::exists(keyPath)) QVERIFY(QFile::setPermissions(keyPath, keyPermissions));

    // The explicit path bypasses the search through the standard places, so a Conexao.ini present
    // on the machine has no influence.
    Tfdm dm(nullptr, path);
    const ConnectionParams params = dm.conexao.params();
    // An accepted row must deliver every field, and the password with its accents intact after
    // being sealed and opened again.
    if (error.isEmpty()) {
        QCOMPARE(params.settingsError, QString());
        QCOMPARE(params.host, QStringLiteral("servidor"));
        QCOMPARE(params.user, QStringLiteral("analista"));
        QCOMPARE(params.database, QStringLiteral("visitas"));
        QCOMPARE(params.password, QStringLiteral("s3nh@ çom acento"));
        QCOMPARE(params.port, port);
        return;
    }
    // Taken by value because the marks are replaced in place while the fetched list stays as it
    // is. The parts are looked for separately, so their order in the message is not checked.
    for (QString part : error) {
        part.replace(QStringLiteral("@FILE@"), path).replace(QStringLiteral("@KEY@"), keyPath);
        QVERIFY2(params.settingsError.contains(part),
                 qPrintable(QStringLiteral("«%1» not in «%2»").arg(part, params.settingsError)));
    }
    // Nothing of the settings is used: no connection is tried with a part of them.
    QCOMPARE(params.host, QString());
    // The first action must report the very text kept in the parameters, not a connection failure
    // of its own.
    QCOMPARE(firstActionError(dm), params.settingsError);
    QVERIFY(!dm.conexao.isConnected());
}

// Rows give the Hostname text and the servers expected from it, each written as "address:port".
void TestSettings::serverList_data() {
    QTest::addColumn<QByteArray>("hostname"); // as typed in the file
    QTest::addColumn<QByteArray>("port");     // the Port key; empty: none
    QTest::addColumn<QStringList>("servers"); // as tried, in order
    QTest::addColumn<QString>("error");       // a part of the message; empty: accepted

    QTest::newRow("one server") << QByteArray("db1") << QByteArray() << QStringList{"db1:3306"}
                                << QString();
    // An entry without a port takes the Port key, and its own port wins: with Port=3310, db1
    // becomes db1:3310 while db2 keeps 3307. The spaces around the commas are dropped.
    QTest::newRow("a cluster, typed by hand")
        << QByteArray("db1, db2:3307 ,10.0.0.3") << QByteArray("3310")
        << QStringList{"db1:3310", "db2:3307", "10.0.0.3:3310"} << QString();
    QTest::newRow("a cluster, between quotes")
        << QByteArray("\"127.0.0.1:3330,127.0.0.1:3331,127.0.0.1:3332\"") << QByteArray()
        << QStringList{"127.0.0.1:3330", "127.0.0.1:3331", "127.0.0.1:3332"} << QString();
    // A bare fe80::1 has several colons and is taken whole as an address, not split into host and
    // port; its text form gains brackets so that the default 3306 can follow it.
    QTest::newRow("IPv6") << QByteArray("[::1]:3307,fe80::1") << QByteArray()
                          << QStringList{"[::1]:3307", "[fe80::1]:3306"} << QString();
    QTest::newRow("empty entries skipped") << QByteArray("db1,,db2,") << QByteArray()
                                           << QStringList{"db1:3306", "db2:3306"} << QString();
    // One bad entry refuses the whole list, even after a good one as in "db1,db2:0". The others
    // are a port above 65535, a port that is not a number, a bracket left open, an empty host, and
    // text after the closing bracket that is not a port.
    for (const char *bad : {"db1,db2:0", "db1:70000", "db1:x", "[::1:3306", ":3306", "[::1]x"})
        QTest::addRow("Hostname=%s", bad)
            << QByteArray(bad) << QByteArray() << QStringList()
            << QStringLiteral("Servidor inválido na lista de servidores (Hostname)");
}

void TestSettings::serverList() {
    QFETCH(QByteArray, hostname);
    QFETCH(QByteArray, port);
    QFETCH(QStringList, servers);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    // No Password line is written, so these rows depend on no key file. The Port line is left out
    // altogether when the row gives none, which differs from an empty "Port=".
    writeFile(path, "[Conexao]\nAuth=accounts\nDatabase=visitas\nHostname=" + hostname + "\n" +
                        (port.isEmpty() ? QByteArray() : "Port=" + port + "\n"));
    Tfdm dm(nullptr, path);
    const ConnectionParams params = dm.conexao.params();
    if (!error.isEmpty()) {
        QVERIFY2(params.settingsError.contains(error), qPrintable(params.settingsError));
        QVERIFY2(params.settingsError.contains(path), qPrintable(params.settingsError));
        QCOMPARE(firstActionError(dm), params.settingsError);
        return;
    }
    QCOMPARE(params.settingsError, QString());
    QStringList parsed;
    // The parameters keep the list as a single host text; it is parsed here with the parameters'
    // port as the default, which is how the Port key reaches the entries that have none.
    for (const ServerAddress &server : parseServerList(params.host, params.port))
        parsed << server.text();
    QCOMPARE(parsed, servers);
}

void TestSettings::noFileNamesEveryPlaceLookedIn() {
    const QStringList places = SettingsFile::searchPaths();
    // The real places are searched here, so a settings file already on the machine would be found
    // and the expected error would not arise; the case is skipped then.
    for (const QString &place : places)
        if (QFileInfo::exists(place))
            QSKIP(qPrintable(place + QStringLiteral(" exists on this machine")));

    Tfdm dm;
    const QString error = dm.conexao.params().settingsError;
    QVERIFY2(error.startsWith(QStringLiteral("O arquivo de configurações Conexao.ini não foi "
                                             "encontrado.")),
             qPrintable(error));
    // Each search starts after the previous match, so a place named out of order counts as
    // missing. A match at 0 is impossible, since the message was just seen to start with fixed
    // words.
    qsizetype from = 0;
    for (const QString &place : places) { // each place, in the order they were tried
        const qsizetype at = error.indexOf(place, from);
        QVERIFY2(at > 0, qPrintable(place + QStringLiteral(" missing in: ") + error));
        from = at + place.size();
    }
    QVERIFY(error.contains(QStringLiteral("--write-settings")));
    QCOMPARE(firstActionError(dm), error);
    QVERIFY(!dm.conexao.isConnected());
}

void TestSettings::searchOrder_data() {
    // One letter for each place, in search order: "f" puts a file there, "d" a folder named
    // Conexao.ini, "-" nothing. The number in the next column is an index into the same three.
    QTest::addColumn<QString>("present"); // which of the three places hold a file
    QTest::addColumn<int>("used");        // the place used; -1: none
    QTest::newRow("none") << QStringLiteral("---") << -1;
    QTest::newRow("beside the program only") << QStringLiteral("f--") << 0;
    QTest::newRow("user's folder only") << QStringLiteral("-f-") << 1;
    QTest::newRow("system folder only") << QStringLiteral("--f") << 2;
    QTest::newRow("all three: beside the program") << QStringLiteral("fff") << 0;
    QTest::newRow("user's and system: the user's") << QStringLiteral("-ff") << 1;
    // The search stops at the folder, even though files follow it; reading it is then what fails,
    // instead of another file being used silently.
    QTest::newRow("a folder in the first place is not passed over") << QStringLiteral("dff") << 0;
}

void TestSettings::searchOrder() {
    QFETCH(QString, present);
    QFETCH(int, used);

    // The real places, in this order.
    const QStringList expected = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/Conexao.ini"),
        m_config.filePath(QStringLiteral("visitas/Conexao.ini")),
#ifdef Q_OS_WIN
        QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData")) +
            QStringLiteral("/visitas/Conexao.ini"),
#else
        QStringLiteral("/etc/visitas/Conexao.ini"),
#endif
    };
    // Checked apart from the walk below, which uses folders of its own: this proves which places
    // are searched, the walk proves how one of them is chosen.
    QCOMPARE(SettingsFile::searchPaths(), expected);

    // The same walk over three places of the test.
    QTemporaryDir dir;
    QStringList places;
    // The parent folder is made in every case, so a "-" place lacks the file alone.
    for (int i = 0; i < 3; ++i) {
        const QString folder = dir.filePath(QString::number(i));
        QVERIFY(QDir().mkpath(folder));
        places << folder + QStringLiteral("/Conexao.ini");
        if (present[i] == QLatin1Char('f')) writeFile(places[i], "[Conexao]\nHostname=h\n");
        if (present[i] == QLatin1Char('d')) QVERIFY(QDir().mkdir(places[i]));
    }
    const SettingsLookup lookup = SettingsFile::find(places);
    // The list of searched places is complete even when the first one already matched, as in
    // "fff".
    QCOMPARE(lookup.searched, places);
    QCOMPARE(lookup.path, used < 0 ? QString() : places[used]);
}

void TestSettings::keyOfEachFile() {
    // The machine-wide file has the machine-wide key, shared by its users; any other file
    // the user's own key.
    QCOMPARE(SettingsFile::keyPathFor(SettingsFile::systemPath()),
             SettingsFile::systemFolder() + QStringLiteral("/settings.key"));
    // Also confirms that the configuration folder set in initTestCase() is the one in use.
    QCOMPARE(SodiumProtector::defaultKeyPath(),
             m_config.filePath(QStringLiteral("visitas/settings.key")));
    // A path in a folder that is none of the standard places falls back to the user's key too.
    for (const QString &path : {SettingsFile::userPath(), SettingsFile::besideExecutablePath(),
                                m_config.filePath(QStringLiteral("outra/Conexao.ini"))})
        QCOMPARE(SettingsFile::keyPathFor(path), SodiumProtector::defaultKeyPath());
}

void TestSettings::folderThatTakesSettings() {
    // A build folder, or a copy of the program in a folder of its user, keeps its settings
    // beside it; an installed program does not, even for root.
    QTemporaryDir dir;
    // A new temporary folder belongs to the user running the test and is accepted; one that does
    // not exist is refused.
    QVERIFY(SettingsFile::folderTakesSettings(dir.path()));
    QVERIFY(!SettingsFile::folderTakesSettings(dir.filePath(QStringLiteral("absent"))));
#ifdef Q_OS_UNIX
    // Root could write to these, so being writable cannot be the whole condition; the tests may
    // run as root and must get the same answer.
    QVERIFY(!SettingsFile::folderTakesSettings(QStringLiteral("/usr/bin")));
    QVERIFY(!SettingsFile::folderTakesSettings(QStringLiteral("/usr/local/bin")));
    QVERIFY(!SettingsFile::folderTakesSettings(QStringLiteral("/opt")));
#endif
}

void TestSettings::keyFileOpenToOthers_data() {
    QTest::addColumn<KeyAccess>("access");
    QTest::addColumn<QFile::Permissions>("permissions");
    // Holds the command the message must suggest, without the path: 600 for a key of one user, 640
    // for a shared one.
    QTest::addColumn<QString>("fix"); // empty: the key is used

    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("user's key, 600") << KeyAccess::Owner << owner << QString();
    // Tighter than 600 is accepted as well: the rule bars access by others and does not ask for an
    // exact mode.
    QTest::newRow("user's key, 400")
        << KeyAccess::Owner << QFile::Permissions(QFile::ReadOwner) << QString();
    QTest::newRow("user's key, 640")
        << KeyAccess::Owner << (owner | QFile::ReadGroup) << QStringLiteral("chmod 600");
    QTest::newRow("user's key, 604")
        << KeyAccess::Owner << (owner | QFile::ReadOther) << QStringLiteral("chmod 600");
    // Write access for the group is refused like read access, although the group could not read
    // the key.
    QTest::newRow("user's key, 620")
        << KeyAccess::Owner << (owner | QFile::WriteGroup) << QStringLiteral("chmod 600");
    // The same 640 that is refused for a user's key is accepted here: the access kind alone
    // changes the outcome.
    QTest::newRow("shared key, 640") << KeyAccess::Group << (owner | QFile::ReadGroup) << QString();
    QTest::newRow("shared key, 644")
        << KeyAccess::Group << (owner | QFile::ReadGroup | QFile::ReadOther)
        << QStringLiteral("chmod 640");
    QTest::newRow("shared key, 606")
        << KeyAccess::Group << (owner | QFile::ReadOther | QFile::WriteOther)
        << QStringLiteral("chmod 640");
}

void TestSettings::keyFileOpenToOthers() {
#ifndef Q_OS_UNIX
    QSKIP("access to the key is kept in the file system's access lists");
#endif
    QFETCH(KeyAccess, access);
    QFETCH(QFile::Permissions, permissions);
    QFETCH(QString, fix);

    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("settings.key"));
    SodiumProtector protector(keyPath, access);
    // Sealing creates the key file, so the permissions can be examined and changed only from here
    // on.
    const QString sealed = protector.seal(QStringLiteral("segredo"));
    // Qt also reports what the current user may do, as the ReadUser and WriteUser flags; they are
    // masked out so that the comparison is about the owner, group and other bits. Both access
    // kinds start out owner-only.
    QCOMPARE(QFile::permissions(keyPath) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner); // made owner-only
    QVERIFY(QFile::setPermissions(keyPath, permissions));
    // Either outcome can be right, and `fix` decides: opening must succeed when it is empty and
    // throw when it is not. The first check in each branch catches the wrong outcome.
    try {
        const QString opened = protector.open(sealed);
        QVERIFY2(fix.isEmpty(), "a key open to others was used");
        QCOMPARE(opened, QStringLiteral("segredo"));
    } catch (const AppError &e) {
        QVERIFY2(!fix.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(keyPath), qPrintable(e.message()));
        // Looks for the command in full, for example "chmod 640" followed by a space and this
        // key's path, so that it can be copied from the message.
        QVERIFY2(e.message().contains(fix + QLatin1Char(' ') + keyPath), qPrintable(e.message()));
    }
}

// A user left out of the group that may read the machine-wide settings is told to ask an
// administrator for that group by name. Read as another user (root's tests read as "nobody";
// others keep the owner's own read right off).
void TestSettings::unreadableSharedFileNamesItsGroup() {
#ifndef Q_OS_UNIX
    QSKIP("access to the settings is kept in the file system's access lists");
#else
    QTemporaryDir dir;
    // Amounts to 0755. A temporary folder starts out open to its owner alone, and the other user
    // would then be stopped at the folder instead of at the file.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther | QFile::ExeGroup |
                                                  QFile::ReadGroup));
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Conexao]\nHostname=servidor\n");
    // Closed first, so that the content is on disk before the permissions take away the owner's
    // access.
    file.close();
    // Root is not held back by permission bits, so it gets 0640 and the child changes user. Anyone
    // else gets 0040: the system checks the owner's bits first, so the owner is refused even as a
    // member of the group that may read.
    const bool root = geteuid() == 0;
    QVERIFY(QFile::setPermissions(path, root ? (QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup)
                                             : QFile::ReadGroup));
    const QString group = QString::fromLocal8Bit(getgrgid(getegid())->gr_name);

    int pipeEnds[2];
    QVERIFY(pipe(pipeEnds) == 0);
    // The change of user cannot be undone, so it happens in a child process, which sends the
    // message back through the pipe.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // The user is changed last, because without root's rights the two group calls would fail.
        // Clearing the extra groups matters too, since one of them might still grant the read. A
        // failure exits with 2, which the parent's status check reports.
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        // Sent as it is if nothing is thrown, so the parent's check then fails with these words.
        QByteArray message = "no error";
        try {
            SettingsFile(path).connectionParams();
        } catch (const AppError &e) {
            message = e.message().toUtf8();
        }
        (void)!write(pipeEnds[1], message.constData(), size_t(message.size()));
        // _exit skips destructors and exit handlers: the child must not remove the parent's
        // temporary folder or continue the test run as a second copy.
        _exit(0);
    }
    // The read below ends only when every write end is closed; with the parent's own left open it
    // would wait for ever.
    close(pipeEnds[1]);
    QByteArray message;
    char buffer[512];
    // Read to the end before waiting for the child, which could otherwise block on a full pipe
    // while the parent waits for it. Both the end of the data (0) and an error (-1) stop the loop.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    QCOMPARE(WEXITSTATUS(status), 0);
    // Decoded once the bytes are complete, because an accented letter takes two bytes in UTF-8 and
    // may be split between two reads.
    const QString text = QString::fromUtf8(message);
    QVERIFY2(text.contains(QStringLiteral("Não foi possível ler o arquivo de configurações ") +
                           path),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Um administrador precisa incluir o seu usuário no "
                                          "grupo \"%1\"")
                               .arg(group)),
             qPrintable(text));
    // The trailing space makes the group a whole word of the command, with something still
    // following it.
    QVERIFY2(text.contains(QStringLiteral("usermod -aG %1 ").arg(group)), qPrintable(text));
#endif
}

// Creates a QCoreApplication without any windowing; applicationDirPath(), used by searchOrder(),
// needs that object to exist.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
