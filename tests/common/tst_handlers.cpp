#include "screens/common/Handlers.h"

#include <QTest>

class TestHandlers : public QObject {
    Q_OBJECT
private slots:
    void errorsShowTheirMessageAndStopTheHandler();
};

void TestHandlers::errorsShowTheirMessageAndStopTheHandler() {
    ScriptedResponder boxes;
    bool after = false;

    runHandler([&] {
        throw DbError(QStringLiteral("Can't connect to server on '10.0.0.1'"), 2002);
        after = true;
    });
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].kind, MessageKind::Error);
    QCOMPARE(boxes.seen()[0].text, QStringLiteral("Can't connect to server on '10.0.0.1'"));

    // A validation stop shows its own warning and nothing else.
    boxes.clear();
    runHandler([&] {
        Messages::warning(QStringLiteral("AVISO"), QStringLiteral("Preencher a Senha."));
        throw Abort{};
        after = true;
    });
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].kind, MessageKind::Warning);
    QVERIFY(!after);

    // Questions are answered from the script, then with the default answer.
    boxes.answer(true);
    QVERIFY(Messages::question(QStringLiteral("AVISO"), QStringLiteral("?")));
    QVERIFY(!Messages::question(QStringLiteral("AVISO"), QStringLiteral("?")));
}

QTEST_GUILESS_MAIN(TestHandlers)
#include "tst_handlers.moc"
