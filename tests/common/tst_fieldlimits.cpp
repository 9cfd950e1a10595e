// Data-aware edits and memos stop taking text at what their column holds: typing stops
// there, and a paste that would not fit is refused whole with a warning.
#include "screens/Ufdm.h"
#include "screens/common/DbControls.h"
#include "tests/support/Rows.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTextCursor>

// Each data row builds its own DataFixture with one visit and sets the field itself, so no row
// depends on what another one wrote.
class TestFieldLimits : public QObject {
    Q_OBJECT
private slots:
    void memoStopsAtTheBytesOfALongText_data();
    void memoStopsAtTheBytesOfALongText();
    void pasteThatWouldNotFitIsRefusedWhole_data();
    void pasteThatWouldNotFitIsRefusedWhole();
};

// The limit is 65535 bytes of UTF-8, not characters. The starting letters take one byte each, so
// 65530 of them leave room for five more bytes.
void TestFieldLimits::memoStopsAtTheBytesOfALongText_data() {
    QTest::addColumn<int>("startBytes"); // plain letters already in the field
    QTest::addColumn<QString>("typed");  // inserted at the end, as typing does
    QTest::addColumn<QString>("kept");   // the part of it that stays
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("fits") << 65530 << QStringLiteral("abcde") << QStringLiteral("abcde");
    QTest::newRow("letters beyond")
        << 65530 << QStringLiteral("abcdefgh") << QStringLiteral("abcde");
    // Each accented letter takes 2 bytes: ÁÉ brings the text to 65534, and Í would need 65536. The
    // last byte stays unused, since half a letter cannot be kept.
    QTest::newRow("accents beyond")
        << 65530 << QString::fromUtf8("ÁÉÍÓÚ") << QString::fromUtf8("ÁÉ");
    // An emoji takes 4 bytes and is two QChars in a QString. The first ends at 65534 and the
    // second would reach 65538, so it must go as a whole, with no lone surrogate left.
    QTest::newRow("emoji beyond") << 65530 << (emoji + emoji) << emoji;
    QTest::newRow("at the limit") << 65535 << QStringLiteral("x") << QString();
}

void TestFieldLimits::memoStopsAtTheBytesOfALongText() {
    QFETCH(int, startBytes);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    DataFixture fx;
    addVisit(fx.db, VisitRow{});
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    Dataset &ds = fx.dm->tbvisita;
    ds.load(QStringLiteral("select '1' as marcar, visita.* from visita"));
    DbMemo memo;
    memo.bind(&fx.dm->dsvisita, QStringLiteral("visi_txt_tarefasrealizadas"));
    // The field is filled through the dataset, which stays in edit until the post below.
    ds.edit();
    const QString start(startBytes, QLatin1Char('a'));
    ds.setValue(QStringLiteral("visi_txt_tarefasrealizadas"), start);
    // Confirms that the bound memo already shows the starting text; otherwise the insertion would
    // be measured against the wrong length.
    QCOMPARE(memo.toPlainText(), start);
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(typed); // as typing does; a paste is refused whole instead
    QCOMPARE(memo.toPlainText(), start + kept);
    QCOMPARE(ds.text(QStringLiteral("visi_txt_tarefasrealizadas")), start + kept);
    ds.post(); // what the memo took fits the column
    // Reads the stored row with a query of its own, because the dataset's text would not show what
    // the database really kept.
    QCOMPARE(
        fx.db.scalar(QStringLiteral("select visi_txt_tarefasrealizadas from visita")).toString(),
        start + kept);
}

void TestFieldLimits::pasteThatWouldNotFitIsRefusedWhole_data() {
    QTest::addColumn<QString>("control"); // "edit" (DbEdit) or "memo" (DbMemo)
    QTest::addColumn<QString>("field");   // of tbvisita
    QTest::addColumn<int>("start");       // letters already in the field
    QTest::addColumn<bool>("replaceAll"); // everything selected before pasting
    QTest::addColumn<QString>("pasted");
    // Qt::Key_V with Ctrl, Qt::Key_Insert with Shift, or 0: the context menu's Paste.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("warning");                                  // empty: pasted
    const QString reason = QStringLiteral("visi_var_motivocancelamento");  // 220 characters
    const QString services = QStringLiteral("visi_txt_tarefasrealizadas"); // 65535 bytes
    // The length quoted is that of the text the paste would have produced, 200 + 21 = 221, not
    // that of the pasted piece.
    const QString reasonTooLong =
        QStringLiteral("O texto do campo 'MOTIVO CANCELAMENTO' é longo demais: o campo guarda "
                       "no máximo 220 caracteres e o texto tem 221.");
    for (int key : {int(Qt::Key_V), int(Qt::Key_Insert)}) {
        const char *keys = key == Qt::Key_V ? "Ctrl+V" : "Shift+Insert";
        QTest::addRow("edit, %s, one beyond", keys)
            << "edit" << reason << 200 << false << QString(21, QLatin1Char('X')) << key
            << reasonTooLong;
        QTest::addRow("edit, %s, to the limit", keys)
            << "edit" << reason << 200 << false << QString(20, QLatin1Char('X')) << key
            << QString();
    }
    QTest::newRow("edit, context menu, one beyond")
        << "edit" << reason << 200 << false << QString(21, QLatin1Char('X')) << 0 << reasonTooLong;
    QTest::newRow("edit, context menu, to the limit")
        << "edit" << reason << 200 << false << QString(20, QLatin1Char('X')) << 0 << QString();
    // The selected 200 letters give way, so the result is exactly 220 long and fits, although 200
    // + 220 would not.
    QTest::newRow("edit, replacing the selection")
        << "edit" << reason << 200 << true << QString(220, QLatin1Char('X')) << int(Qt::Key_V)
        << QString();
    // Even with everything selected the result would be 221 long. The refusal must also leave the
    // 10 selected letters in place.
    QTest::newRow("edit, replacing the selection, one beyond")
        << "edit" << reason << 10 << true << QString(221, QLatin1Char('X')) << int(Qt::Key_V)
        << reasonTooLong;
    // The result would have only 13 characters, so the length is not the reason for this refusal.
    // QString carries its own length, so the NUL does not end the text.
    QTest::newRow("edit, a NUL")
        << "edit" << reason << 10 << false << QStringLiteral("A") + QChar(0) + QStringLiteral("B")
        << int(Qt::Key_V)
        << QStringLiteral("O texto do campo 'MOTIVO CANCELAMENTO' contém um caractere nulo, que "
                          "não pode ser gravado.");
    // Four plain letters and a two-byte é add 6 bytes to 65530, one more than fits, though they
    // are only five characters.
    QTest::newRow("memo, one byte beyond")
        << "memo" << services << 65530 << false << QString::fromUtf8("abcdé") << int(Qt::Key_V)
        << QStringLiteral("O texto do campo 'SERVIÇOS ADICIONAIS' é longo demais: o campo "
                          "guarda no máximo 65535 bytes e o texto tem 65536 (letras acentuadas "
                          "ocupam 2 bytes e emojis 4).");
    QTest::newRow("memo, to the limit") << "memo" << services << 65530 << false
                                        << QStringLiteral("abcde") << int(Qt::Key_V) << QString();
}

void TestFieldLimits::pasteThatWouldNotFitIsRefusedWhole() {
    QFETCH(QString, control);
    QFETCH(QString, field);
    QFETCH(int, start);
    QFETCH(bool, replaceAll);
    QFETCH(QString, pasted);
    QFETCH(int, key);
    QFETCH(QString, warning);
    DataFixture fx;
    addVisit(fx.db, VisitRow{});
    fx.logInAs(QStringLiteral("ADMINISTRADOR"));
    Dataset &ds = fx.dm->tbvisita;
    ds.load(QStringLiteral("select '1' as marcar, visita.* from visita"));
    const QString before(start, QLatin1Char('a'));
    ds.edit();
    ds.setValue(field, before);

    // Owns the control created below. Being declared after the fixture, it is destroyed first, so
    // the control goes before the data source it is bound to.
    QWidget window;
    DbEdit *edit = nullptr;
    DbMemo *memo = nullptr;
    QWidget *target = nullptr;
    // Exactly one of edit and memo is set from here on; the later steps choose their calls by
    // testing edit, while target serves whatever works on any widget.
    if (control == QLatin1String("edit")) {
        target = edit = new DbEdit(&window);
        edit->bind(&fx.dm->dsvisita, field);
    } else {
        target = memo = new DbMemo(&window);
        memo->bind(&fx.dm->dsvisita, field);
    }
    window.show();
    target->setFocus();
    auto shown = [&] { return edit ? edit->text() : memo->toPlainText(); };
    QCOMPARE(shown(), before);
    // The cursor has to be at the end, or everything selected, because the expected text is either
    // the old text followed by the pasted one or the pasted one alone.
    if (edit)
        replaceAll ? edit->selectAll() : edit->end(false);
    else
        replaceAll ? memo->selectAll() : memo->moveCursor(QTextCursor::End);

    // In place before the paste, so that a warning raised by it is found in seen().
    ScriptedResponder answers;
    QApplication::clipboard()->setText(pasted);
    if (key != 0) {
        QTest::keyClick(target, Qt::Key(key),
                        key == Qt::Key_V ? Qt::ControlModifier : Qt::ShiftModifier);
    } else {
        const QPoint at(4, 4);
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
        // The event is delivered before sendEvent returns, and the menu must still be open at that
        // point for the next line to find it.
        QApplication::sendEvent(target, &menuEvent);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *paste = nullptr;
        // Matching the beginning is enough, since a shortcut may follow the name. It relies on
        // Qt's untranslated menu texts.
        for (QAction *action : menu->actions())
            if (action->text().startsWith(QLatin1String("&Paste"))) paste = action;
        QVERIFY(paste);
        paste->trigger();
        // Triggering the action from code does not close the popup, so it is closed here.
        menu->close();
    }

    // A refused paste changes nothing: 200 letters plus 21 pasted must still read as the 200, not
    // as the 220 that would fit.
    const QString after = warning.isEmpty() ? (replaceAll ? pasted : before + pasted) : before;
    QCOMPARE(shown(), after);
    // The control and the field behind it must agree, whether the paste was taken or refused.
    QCOMPARE(ds.text(field), after);
    if (warning.isEmpty()) {
        QCOMPARE(answers.seen().size(), 0);
        return;
    }
    // One paste gives one warning, even if the control checks the text at more than one point.
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].kind, MessageKind::Warning);
    QCOMPARE(answers.seen()[0].caption, QStringLiteral("AVISO"));
    QCOMPARE(answers.seen()[0].text, warning);
}

QTEST_MAIN(TestFieldLimits)
#include "tst_fieldlimits.moc"
