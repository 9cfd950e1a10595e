#include "screens/common/Screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A screen with an edit, a check box, a memo and a button, in that tab order.
class Sample : public Screen {
public:
    explicit Sample(bool enterAsTab) : Screen(nullptr, {QSize(300, 200), false, enterAsTab}) {
        auto *layout = new QVBoxLayout(this);
        for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(check),
                           static_cast<QWidget *>(memo), static_cast<QWidget *>(button)})
            layout->addWidget(w);
        connect(button, &QPushButton::clicked, this, [this] { ++pressed; });
    }
    void FormShow() override { ++shows; }

    QLineEdit *edit = new QLineEdit(this);
    QCheckBox *check = new QCheckBox(QStringLiteral("x"), this);
    QPlainTextEdit *memo = new QPlainTextEdit(this);
    QPushButton *button = new QPushButton(QStringLiteral(" Cadastrar  |  *"), this);
    int pressed = 0;
    int shows = 0;
};

} // namespace

class TestScreen : public QObject {
    Q_OBJECT
private slots:
    void windowConventions();
    void enterMovesLikeTab();
    void standardDialogsSpeakPortuguese();
};

void TestScreen::windowConventions() {
    Sample s(true);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QCOMPARE(s.windowTitle(), QStringLiteral(".:: SISTEMA ::. "));
    QVERIFY(!(s.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(s.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(s.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(s.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(s.shows, 1);
    QTest::keyClick(&s, Qt::Key_Escape);
    QVERIFY(s.isVisible()); // only its own buttons close a screen
}

void TestScreen::enterMovesLikeTab() {
    Sample s(true);
    s.show();
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    s.edit->setFocus();
    QTest::keyClick(s.edit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), s.check);
    QTest::keyClick(s.check, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), s.memo);
    QTest::keyClicks(s.memo, QStringLiteral("a"));
    QTest::keyClick(s.memo, Qt::Key_Return); // a new line in a memo
    QCOMPARE(s.memo->toPlainText(), QStringLiteral("a\n"));
    s.button->setFocus();
    QTest::keyClick(s.button, Qt::Key_Return); // a button is pressed
    QCOMPARE(s.pressed, 1);

    Sample plain(false); // the main window: Enter is just Enter
    plain.show();
    QApplication::setActiveWindow(&plain);
    QVERIFY(QTest::qWaitForWindowActive(&plain));
    plain.edit->setFocus();
    QTest::keyClick(plain.edit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), plain.edit);
}

void TestScreen::standardDialogsSpeakPortuguese() {
    loadTranslations(*qApp);
    QMessageBox box(QMessageBox::Question, QStringLiteral("AVISO"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Sim"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Não"));
    QCOMPARE(QLocale().toString(QDate(2025, 4, 8), QLocale::ShortFormat),
             QStringLiteral("08/04/2025"));
}

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
