/*
 * Checks that whatever a screen's handler throws ends inside the handler, with the expected box
 * shown, and that the message functions deliver their kind, caption and text. Rows carry a piece
 * of code as a Step, which the test runs through a real button click or calls directly. A
 * ScriptedResponder declared at the start of each test records the boxes in seen() and supplies
 * answers to questions, so it must exist before the code that shows them runs.
 */
#include "screens/common/Handlers.h"
#include "tests/support/ScriptedResponder.h"

#include <QPushButton>
#include <QTest>

#include <functional>

using Step = std::function<void()>; // a piece of a handler
// QTest columns and QFETCH hold their values as QVariant, which needs both types known to the
// meta-type system.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(MessageKind)

namespace {

// A button whose click runs a handler of a screen: a step that may fail, then the post.
class Form : public QObject {
public:
    // Empty means that nothing fails; calling an empty std::function would throw, hence the test
    // before the call.
    Step failure;
    QStringList steps;

    void btnsalvarClick() {
        steps << QStringLiteral("check");
        // A throw here skips "post", so steps shows how far the handler got: one entry after a
        // failure, two after a full run.
        if (failure) failure();
        steps << QStringLiteral("post");
    }
};

} // namespace

class TestHandlers : public QObject {
    Q_OBJECT
private slots:
    void aFailureEndsTheHandlerAndTheScreenGoesOn_data();
    void aFailureEndsTheHandlerAndTheScreenGoesOn();
    void theBoxesReachTheInstalledResponder_data();
    void theBoxesReachTheInstalledResponder();
    void aQuestionReturnsTheAnswerGiven();
};

void TestHandlers::aFailureEndsTheHandlerAndTheScreenGoesOn_data() {
    QTest::addColumn<Step>("failure");
    QTest::addColumn<QList<int>>("kinds"); // the boxes shown, in order
    QTest::addColumn<QString>("text");     // the last box's text

    const QString lost = QStringLiteral("Can't connect to server on '10.0.0.1'");
    // The text is captured by value because the step runs in the test function, after this one has
    // returned and its locals are gone.
    QTest::newRow("database error") << Step([lost] { throw DbError(lost, 2002); })
                                    << QList<int>{int(MessageKind::Error)} << lost;
    QTest::newRow("conversion error")
        << Step([] { throw ConversionError(QStringLiteral("'31/02/2025' is not a valid date")); })
        << QList<int>{int(MessageKind::Error)}
        << QStringLiteral("'31/02/2025' is not a valid date");
    QTest::newRow("other exception")
        << Step([] { throw std::runtime_error("out of memory"); })
        << QList<int>{int(MessageKind::Error)} << QStringLiteral("out of memory");
    // The one box expected is the warning itself: the stop that follows it must not add an error
    // box.
    QTest::newRow("validation stop")
        << Step([] { warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Preencher a Senha.")); })
        << QList<int>{int(MessageKind::Warning)} << QStringLiteral("Preencher a Senha.");
    QTest::newRow("no failure") << Step() << QList<int>{} << QString();
}

void TestHandlers::aFailureEndsTheHandlerAndTheScreenGoesOn() {
    QFETCH(Step, failure);
    QFETCH(QList<int>, kinds);
    QFETCH(QString, text);

    ScriptedResponder boxes;
    Form form;
    form.failure = failure;
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, &form, handler(&form, &Form::btnsalvarClick));
    // A later receiver of the same click still runs: nothing escapes the handler.
    int laterReceivers = 0;
    // Direct connections run in the order they were made, so this counter is reached only after
    // the handler has returned.
    QObject::connect(&button, &QPushButton::clicked, &form, [&] { ++laterReceivers; });

    button.click();
    QList<int> shown;
    for (const MessageRecord &box : boxes.seen())
        shown << int(box.kind);
    QCOMPARE(shown, kinds);
    // The comparison above leaves the test on a mismatch, so a non-empty kinds guarantees a last
    // box to read.
    if (!kinds.isEmpty()) QCOMPARE(boxes.seen().constLast().text, text);
    const QStringList ran = failure ? QStringList{QStringLiteral("check")}
                                    : QStringList{QStringLiteral("check"), QStringLiteral("post")};
    QCOMPARE(form.steps, ran);
    QCOMPARE(laterReceivers, 1);

    // The screen goes on: the next click runs the handler again.
    form.failure = nullptr;
    form.steps.clear();
    button.click();
    QCOMPARE(form.steps, (QStringList{QStringLiteral("check"), QStringLiteral("post")}));
    // seen() still holds the first click's boxes, so an unchanged count means the second click
    // showed none.
    QCOMPARE(boxes.seen().size(), kinds.size());
}

void TestHandlers::theBoxesReachTheInstalledResponder_data() {
    QTest::addColumn<Step>("show");
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("caption");

    QTest::newRow("warning") << Step([] {
        Messages::warning(QStringLiteral("AVISO"), QStringLiteral("Texto\r\rda caixa."));
    }) << MessageKind::Warning
                             << QStringLiteral("AVISO");
    QTest::newRow("question") << Step([] {
        Messages::question(QStringLiteral("ATENCAO"), QStringLiteral("Texto\r\rda caixa."));
    }) << MessageKind::Question
                              << QStringLiteral("ATENCAO");
    // Messages::error is given no caption, so the row expects the one it supplies itself.
    QTest::newRow("error") << Step([] { Messages::error(QStringLiteral("Texto\r\rda caixa.")); })
                           << MessageKind::Error << QStringLiteral("Erro");
    QTest::newRow("information") << Step([] {
        Messages::information(QStringLiteral("INFORMAÇÃO"), QStringLiteral("Texto\r\rda caixa."));
    }) << MessageKind::Information
                                 << QStringLiteral("INFORMAÇÃO");
}

void TestHandlers::theBoxesReachTheInstalledResponder() {
    QFETCH(Step, show);
    QFETCH(MessageKind, kind);
    QFETCH(QString, caption);

    ScriptedResponder boxes;
    show();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].kind, kind);
    QCOMPARE(boxes.seen()[0].caption, caption);
    // The text reaches the box as written, carriage returns included.
    QCOMPARE(boxes.seen()[0].text, QStringLiteral("Texto\r\rda caixa."));
}

void TestHandlers::aQuestionReturnsTheAnswerGiven() {
    ScriptedResponder boxes;
    boxes.answer(true);
    boxes.answer(false);
    // Both questions are identical, so the different results can come only from the scripted
    // answers, used in the order given.
    QCOMPARE(Messages::question(QStringLiteral("AVISO"), QStringLiteral("Gravar ?")), true);
    QCOMPARE(Messages::question(QStringLiteral("AVISO"), QStringLiteral("Gravar ?")), false);
}

QTEST_MAIN(TestHandlers)
#include "tst_handlers.moc"
