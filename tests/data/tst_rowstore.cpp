#include "data/sql/RowStore.h"

#include <QTest>
#include <string>

// The row store's reading and editing across its chunk and block boundaries: what a list of a
// few rows and one of hundreds of thousands keep must read back the same.
class TestRowStore : public QObject {
    Q_OBJECT
private slots:
    void valuesReadBackAcrossChunks_data();
    void valuesReadBackAcrossChunks();
    void rowsAppendedAfterTheReadAndErased();
    void permuteReordersEveryColumn();
    void longTextsTakeBlocksOfTheirOwn();
    void repeatedTextsAreKeptOnce();
};

namespace {

using Kind = RowStore::Kind;

// Row r's text: its length varies with r, so that values end anywhere in a block.
std::string textOf(int r) {
    return std::to_string(r) + std::string(size_t(r % 97), char('a' + r % 26));
}

// Three columns, as a result fills them: a number (null every 7th row), a real and a text
// (null every 5th row, empty every 11th).
void fill(RowStore &rows, int count) {
    rows.reset({Kind::Number, Kind::Real, Kind::Text});
    for (int r = 0; r < count; ++r) {
        if (r % 7 == 3)
            rows.pushNull(0);
        else
            rows.pushNumber(0, qint64(r) * 1000003);
        rows.pushReal(1, r / 4.0);
        if (r % 5 == 2) {
            rows.pushNull(2);
        } else if (r % 11 == 4) {
            rows.pushText(2, "", 0);
        } else {
            const std::string t = textOf(r);
            rows.pushText(2, t.data(), t.size());
        }
        rows.endRow();
    }
    rows.finish();
}

bool rowAsFilled(const RowStore &rows, int at, int r) {
    const bool number = r % 7 == 3
                            ? rows.isNull(at, 0)
                            : !rows.isNull(at, 0) && rows.number(at, 0) == qint64(r) * 1000003;
    const bool real = rows.real(at, 1) == r / 4.0;
    bool text;
    if (r % 5 == 2)
        text = rows.isNull(at, 2);
    else if (r % 11 == 4)
        text = !rows.isNull(at, 2) && rows.text(at, 2).empty();
    else
        text = !rows.isNull(at, 2) && rows.text(at, 2) == textOf(r);
    return number && real && text;
}

} // namespace

void TestRowStore::valuesReadBackAcrossChunks_data() {
    QTest::addColumn<int>("count");
    // Chunks hold 256, 512, 1024... values; blocks of text hold 1 MiB.
    for (int count : {0, 1, 255, 256, 257, 767, 768, 769, 100000})
        QTest::addRow("%d rows", count) << count;
}

void TestRowStore::valuesReadBackAcrossChunks() {
    QFETCH(int, count);
    RowStore rows;
    fill(rows, count);
    QCOMPARE(rows.rowCount(), count);
    for (int r = 0; r < count; ++r)
        if (!rowAsFilled(rows, r, r)) QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(r)));
}

void TestRowStore::rowsAppendedAfterTheReadAndErased() {
    // finish() gives back the spare room of the last chunk: appending must take it again.
    for (int count : {0, 256, 300, 768, 1000}) {
        RowStore rows;
        fill(rows, count);
        for (int extra = 0; extra < 600; ++extra) {
            rows.appendNullRow();
            const int at = rows.rowCount() - 1;
            QVERIFY(rows.isNull(at, 0) && rows.isNull(at, 2));
            rows.setNumber(at, 0, -extra);
            rows.setReal(at, 1, extra);
            rows.setText(at, 2, std::to_string(extra));
        }
        QCOMPARE(rows.rowCount(), count + 600);
        for (int r = 0; r < count; ++r)
            QVERIFY2(rowAsFilled(rows, r, r), qPrintable(QStringLiteral("row %1").arg(r)));
        for (int extra = 0; extra < 600; ++extra) {
            const int at = count + extra;
            QCOMPARE(rows.number(at, 0), qint64(-extra));
            QCOMPARE(rows.real(at, 1), double(extra));
            QCOMPARE(rows.text(at, 2), std::to_string(extra));
        }
        // Erasing a row moves the later ones up by one.
        rows.eraseRow(count);
        QCOMPARE(rows.rowCount(), count + 599);
        QCOMPARE(rows.number(count, 0), qint64(-1));
        QCOMPARE(rows.text(rows.rowCount() - 1, 2), std::string("599"));
        rows.setNull(count, 2);
        QVERIFY(rows.isNull(count, 2));
    }
}

void TestRowStore::permuteReordersEveryColumn() {
    const int count = 5000;
    RowStore rows;
    fill(rows, count);
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = (i * 7919) % count; // 7919 is prime to 5000: every row once
    rows.permute(order);
    for (int i = 0; i < count; ++i)
        QVERIFY2(rowAsFilled(rows, i, order[size_t(i)]),
                 qPrintable(QStringLiteral("row %1").arg(i)));
}

void TestRowStore::longTextsTakeBlocksOfTheirOwn() {
    // Values longer than a block, between short ones, and a value that fills a block exactly.
    const std::vector<size_t> lengths{10, (1u << 20) + 5, 3, 1u << 20, 7, 3u << 20, 1, 500000};
    RowStore rows;
    rows.reset({Kind::Text});
    for (size_t i = 0; i < lengths.size(); ++i) {
        const std::string t(lengths[i], char('A' + i));
        rows.pushText(0, t.data(), t.size());
        rows.endRow();
    }
    rows.finish();
    for (size_t i = 0; i < lengths.size(); ++i)
        QCOMPARE(rows.text(int(i), 0), std::string(lengths[i], char('A' + i)));
}

void TestRowStore::repeatedTextsAreKeptOnce() {
    // A column of twelve contracts' texts, repeated row after row (and, among them, texts that
    // differ only in their last byte); a column whose every text is new; a column of short
    // texts, stored as they come.
    const auto contract = [](int r) {
        std::string t(300, 'c');
        t.back() = char('a' + r % 12);
        return t;
    };
    const auto service = [](int r) { return "atendimento " + std::string(90, 's') + textOf(r); };
    const int count = 5000;
    RowStore rows;
    rows.reset({Kind::Text, Kind::Text, Kind::Text});
    size_t serviceBytes = 0;
    for (int r = 0; r < count; ++r) {
        const std::string c = contract(r), s = service(r);
        rows.pushText(0, c.data(), c.size());
        rows.pushText(1, s.data(), s.size());
        rows.pushText(2, "ATIVA", 5);
        serviceBytes += s.size();
        rows.endRow();
    }
    rows.finish();
    for (int r = 0; r < count; ++r) {
        QCOMPARE(rows.text(r, 0), contract(r));
        QCOMPARE(rows.text(r, 1), service(r));
        QCOMPARE(rows.text(r, 2), std::string_view("ATIVA"));
    }
    // The contracts take their twelve texts' bytes; the services and the short texts, all.
    const size_t expected = 12 * 300 + serviceBytes + size_t(count) * 5;
    QVERIFY2(rows.textBytes() >= expected && rows.textBytes() < expected + 4096,
             qPrintable(QString::number(rows.textBytes())));

    // A row's text changed later leaves the rows that shared its bytes as they were.
    rows.setText(0, 0, "outro contrato");
    QCOMPARE(rows.text(0, 0), std::string_view("outro contrato"));
    QCOMPARE(rows.text(12, 0), contract(12));
}

QTEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
