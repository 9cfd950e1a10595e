#include "data/Errors.h"
#include "data/Settings.h"
#include "data/Ufdm.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void unreachableServerFailsThenConnectsOnALaterOpen();
    void sessionKilledByTheServerIsMadeAgain();
    void serverRestartIsSurvived();
    void sessionTimedOutWhileIdleIsMadeAgain();
    void settingsRoundTripWithSealedPassword();
    void tamperedOrForeignPasswordGivesAClearError();
    void writeSettingsCommandSealsThePassword();
};

void TestConnection::unreachableServerFailsThenConnectsOnALaterOpen() {
    DataFixture fx;
    ConnectionParams wrong = fx.db.params();
    wrong.port = 1; // nothing listens there
    fx.dm->conexao.setParams(wrong);
    try {
        fx.dm->tbversao.load(QStringLiteral(" select versao.* from versao"));
        QFAIL("connected to nothing");
    } catch (const DbError &e) {
        QVERIFY(e.message().contains(QLatin1String("connect"), Qt::CaseInsensitive));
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
        QCOMPARE(e.code(), 1045u);
    }

    fx.dm->conexao.setParams(fx.db.params());
    fx.dm->tbversao.open();
    QVERIFY(fx.dm->tbversao.isOpen());
}

void TestConnection::sessionKilledByTheServerIsMadeAgain() {
    DataFixture fx;
    fx.db.exec(
        QStringLiteral("insert into entidade (enti_int_id, enti_var_status) values (1, 'ATIVA')"));
    Dataset &ds = fx.dm->tbentidade;
    ds.open();
    const unsigned long first = fx.dm->conexao.threadId();
    fx.db.exec(QStringLiteral("kill connection %1").arg(first));

    // A pending change is posted on the new session, with nothing lost.
    ds.edit();
    ds.setValue(QStringLiteral("enti_var_status"), QStringLiteral("INATIVA"));
    ds.post();
    QVERIFY(fx.dm->conexao.threadId() != first);
    QCOMPARE(fx.db.scalar(QStringLiteral("select enti_var_status from entidade")).toString(),
             QStringLiteral("INATIVA"));

    fx.db.exec(QStringLiteral("kill connection %1").arg(fx.dm->conexao.threadId()));
    ds.close();
    ds.open();
    QCOMPARE(ds.recordCount(), 1);
}

void TestConnection::serverRestartIsSurvived() {
    DataFixture fx;
    fx.dm->tbvisita.open();
    TestDatabase::restartServer();
    fx.dm->tbvisita.close();
    fx.dm->tbvisita.open();
    QVERIFY(fx.dm->tbvisita.isOpen());
}

void TestConnection::sessionTimedOutWhileIdleIsMadeAgain() {
    DataFixture fx;
    fx.dm->conexao.execute(QStringLiteral("set session wait_timeout = 1"));
    const unsigned long first = fx.dm->conexao.threadId();
    QTest::qSleep(2500); // idle past the server's time-out: it ends the session
    fx.dm->tbversao.load(QStringLiteral(" select versao.* from versao"));
    QVERIFY(fx.dm->tbversao.isOpen());
    QVERIFY(fx.dm->conexao.threadId() != first);
}

void TestConnection::settingsRoundTripWithSealedPassword() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    ConnectionParams p;
    p.host = QStringLiteral("servidor.local");
    p.user = QStringLiteral("analista");
    p.database = QStringLiteral("visitas");
    p.port = 3317;
    p.password = QStringLiteral("s3nh@ çom acento");
    SettingsFile out(path);
    out.setConnectionParams(p);
    out.save();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("Hostname=servidor.local"));
    QVERIFY(!text.contains("s3nh"));
    QVERIFY(!text.contains(p.password.toUtf8()));
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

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
    p.password = QStringLiteral("segredo");
    out.setConnectionParams(p);
    out.save();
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
        QVERIFY(!dm.conexao.params().settingsError.isEmpty());
        try {
            dm.tbversao.open();
            QFAIL("connected with an unreadable password");
        } catch (const DbError &e) {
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
                QStringLiteral("demo"), QStringLiteral("--settings"), path});
    QVERIFY(proc.waitForStarted());
    proc.write("pw-from-stdin\n");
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
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
