/*
 * Drives input widgets with simulated keys and clicks and compares the text they end up holding.
 * The CPF cases expect the full mask back, with a space for each digit not typed yet. The
 * letter-case check runs on plain line edits changed by the two setup functions.
 */
#include "screens/common/Edits.h"

#include <QTest>

class TestEdits : public QObject {
    Q_OBJECT
private slots:
    void cpfEditTextKeepsBlankPositions_data();
    void cpfEditTextKeepsBlankPositions();
    void clickInTheEmptyPartStartsTypingAtTheFirstBlank();
    void letterCase();
};

void TestEdits::cpfEditTextKeepsBlankPositions_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("untouched") << ""
                               << "   .   .   -  ";
    QTest::newRow("partly typed") << "1234"
                                  << "123.4  .   -  ";
    QTest::newRow("whole") << "12345678901"
                           << "123.456.789-01";
    // The refused letters use up no position, so 3 lands right after 12.
    QTest::newRow("letters refused") << "12ab3"
                                     << "123.   .   -  ";
}

void TestEdits::cpfEditTextKeepsBlankPositions() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    CpfEdit edit(nullptr);
    edit.show();
    edit.setFocus();
    // Typing starts at the first blank whatever taking the focus did to the cursor.
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), text);
}

void TestEdits::clickInTheEmptyPartStartsTypingAtTheFirstBlank() {
    CpfEdit edit(nullptr);
    edit.resize(300, 30);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(280, 15));
    QTest::keyClicks(&edit, QStringLiteral("111"));
    QCOMPARE(edit.text(), QStringLiteral("111.   .   -  "));
    // With 111 in place the first blank is position 4, past the dot, so 22 must open the second
    // group.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(280, 15));
    QTest::keyClicks(&edit, QStringLiteral("22"));
    QCOMPARE(edit.text(), QStringLiteral("111.22 .   -  "));
}

void TestEdits::letterCase() {
    QLineEdit upper, lower;
    setUpperCase(&upper);
    setLowerCase(&lower);
    QTest::keyClicks(&upper, QStringLiteral("sao Jose"));
    QTest::keyClicks(&lower, QStringLiteral("SeNhA"));
    QCOMPARE(upper.text(), QStringLiteral("SAO JOSE"));
    QCOMPARE(lower.text(), QStringLiteral("senha"));
}

QTEST_MAIN(TestEdits)
#include "tst_edits.moc"
