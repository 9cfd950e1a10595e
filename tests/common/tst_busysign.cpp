// The busy sign: the connection says what it waits for, and the sign shows the busy cursor
// and, while a server is to take the connection, which one, until the action ends.
#include "data/sql/Connection.h"
#include "screens/common/BusySign.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

class TestBusySign : public QObject {
    Q_OBJECT
private slots:
    void theConnectionSaysWhatItWaitsFor();
    void theSignLastsUntilTheActionEnds();
    void aLongStatementIsNamedAndTheWindowsPainted();
};

void TestBusySign::theConnectionSaysWhatItWaitsFor() {
    const ConnectionParams params = TestDatabase::serverParams();
    Connection connection;
    connection.setParams(params);
    QStringList heard;
    int owner = 0;
    // A wait told again while the server has not answered is heard once.
    connection.setWaitListener(&owner, [&](const QString &what) {
        if (heard.isEmpty() || heard.constLast() != what || what.isEmpty()) heard << what;
    });
    connection.query(QStringLiteral("select 1"));
    connection.query(QStringLiteral("select 2"));
    const QString server = QStringLiteral("%1:%2").arg(params.host).arg(params.port);
    const QString answer = QStringLiteral("Aguardando a resposta do servidor do banco de dados...");
    QCOMPARE(
        heard,
        (QStringList{QStringLiteral("Conectando ao servidor do banco de dados %1...").arg(server),
                     QString(), answer, QString(), answer, QString()}));
    // Only the owner removes its listener.
    int other = 0;
    connection.removeWaitListener(&other);
    connection.query(QStringLiteral("select 3"));
    QCOMPARE(heard.size(), 8);
    connection.removeWaitListener(&owner);
    connection.query(QStringLiteral("select 4"));
    QCOMPARE(heard.size(), 8);
}

void TestBusySign::theSignLastsUntilTheActionEnds() {
    const ConnectionParams params = TestDatabase::serverParams();
    Connection connection;
    connection.setParams(params);
    QWidget bar;
    QLabel line(&bar);
    BusySign sign(connection);
    sign.setLine(&line);
    bar.show();

    // Seen from inside the action: while the connection is being made, and once made.
    bool busyWhileConnecting = false;
    QString shown;
    int owner = 0;
    connection.setServerListener(&owner, [&](const QString &server) {
        if (server.isEmpty()) return;
        busyWhileConnecting = QApplication::overrideCursor() &&
                              QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        shown = line.isVisible() ? line.text() : QString();
    });
    connection.query(QStringLiteral("select 1"));
    QVERIFY(busyWhileConnecting);
    QCOMPARE(shown, QStringLiteral("Conectando ao servidor do banco de dados %1:%2...")
                        .arg(params.host)
                        .arg(params.port));
    QVERIFY(sign.busy());

    // The action is over once the event loop runs again.
    QCoreApplication::processEvents();
    QVERIFY(!sign.busy());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!line.isVisible());

    // A statement of a later action on the open connection: busy, but nothing to name.
    connection.query(QStringLiteral("select 2"));
    QVERIFY(sign.busy());
    QVERIFY(!line.isVisible());
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::overrideCursor());
    connection.removeServerListener(&owner);
}

// Counts its paintings.
class Painted : public QWidget {
public:
    int paintings = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paintings; }
};

void TestBusySign::aLongStatementIsNamedAndTheWindowsPainted() {
    Connection connection;
    connection.setParams(TestDatabase::serverParams());
    Painted window;
    QLabel line(&window);
    BusySign sign(connection);
    sign.setLine(&line);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    connection.query(QStringLiteral("select 1"));
    QCoreApplication::processEvents();

    // A change of the window before the statement is painted while the server works; a timer
    // due meanwhile waits for the answer.
    const int before = window.paintings;
    window.update();
    bool timerRan = false;
    QTimer::singleShot(0, &window, [&] { timerRan = true; });
    connection.query(QStringLiteral("select sleep(1.3)"));
    QVERIFY(window.paintings > before);
    QVERIFY(!timerRan);
    QVERIFY(line.isVisible());
    QCOMPARE(line.text(),
             QStringLiteral("Aguardando a resposta do servidor do banco de dados... 1 s"));

    // The action ends: the line goes; the timer runs.
    QCoreApplication::processEvents();
    QVERIFY(!line.isVisible());
    QVERIFY(timerRan);

    // A quick statement is not named.
    connection.query(QStringLiteral("select 2"));
    QVERIFY(!line.isVisible());
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestBusySign)
#include "tst_busysign.moc"
