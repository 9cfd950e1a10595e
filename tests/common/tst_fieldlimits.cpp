// Data-aware memos stop taking text at what their column holds.
#include "data/Ufdm.h"
#include "screens/common/DbControls.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <QTextCursor>

class TestFieldLimits : public QObject {
    Q_OBJECT
private slots:
    void memoStopsAtTheBytesOfALongText_data();
    void memoStopsAtTheBytesOfALongText();
};

void TestFieldLimits::memoStopsAtTheBytesOfALongText_data() {
    QTest::addColumn<int>("startBytes"); // plain letters already in the field
    QTest::addColumn<QString>("typed");  // inserted at the end, as a paste
    QTest::addColumn<QString>("kept");   // the part of it that stays
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("fits") << 65530 << QStringLiteral("abcde") << QStringLiteral("abcde");
    QTest::newRow("letters beyond")
        << 65530 << QStringLiteral("abcdefgh") << QStringLiteral("abcde");
    QTest::newRow("accents beyond")
        << 65530 << QString::fromUtf8("ÁÉÍÓÚ") << QString::fromUtf8("ÁÉ");
    QTest::newRow("emoji beyond") << 65530 << (emoji + emoji) << emoji;
    QTest::newRow("at the limit") << 65535 << QStringLiteral("x") << QString();
}

void TestFieldLimits::memoStopsAtTheBytesOfALongText() {
    QFETCH(int, startBytes);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    DataFixture fx;
    addVisit(fx.db, VisitRow{});
    Dataset &ds = fx.dm->tbvisita;
    ds.load(QStringLiteral("select '1' as marcar, visita.* from visita"));
    DbMemo memo;
    memo.bind(&fx.dm->dsvisita, QStringLiteral("visi_txt_tarefasrealizadas"));
    ds.edit();
    const QString start(startBytes, QLatin1Char('a'));
    ds.setValue(QStringLiteral("visi_txt_tarefasrealizadas"), start);
    QCOMPARE(memo.toPlainText(), start);
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(typed); // as a paste or typing does
    QCOMPARE(memo.toPlainText(), start + kept);
    QCOMPARE(ds.text(QStringLiteral("visi_txt_tarefasrealizadas")), start + kept);
    ds.post(); // what the memo took fits the column
    QCOMPARE(
        fx.db.scalar(QStringLiteral("select visi_txt_tarefasrealizadas from visita")).toString(),
        start + kept);
}

QTEST_MAIN(TestFieldLimits)
#include "tst_fieldlimits.moc"
