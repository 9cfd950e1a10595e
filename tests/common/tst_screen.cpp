#include "screens/common/Screen.h"

#include "screens/common/Accessibility.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A screen with an edit, a check box, a memo and a button, in that tab order.
class Sample : public Screen {
public:
    explicit Sample(bool enterAsTab)
        : Screen(nullptr, nullptr, {QSize(300, 200), false, enterAsTab}) {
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
    void oneLookWhateverTheDesktop();
    void spokenNames();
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

namespace {

// A dark desktop palette as a platform theme hands it over: the whole palette and the
// palettes it gives classes of widgets of its own.
QPalette darkDesktop() {
    QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
    dark.setColor(QPalette::WindowText, QColor(238, 238, 236));
    dark.setColor(QPalette::Text, QColor(238, 238, 236));
    dark.setColor(QPalette::ButtonText, QColor(238, 238, 236));
    dark.setColor(QPalette::Base, QColor(45, 45, 45));
    dark.setColor(QPalette::Highlight, QColor(21, 83, 158));
    return dark;
}

// What a screen shows once the theme is applied over a desktop with this style and palette.
QImage screenUnder(const QString &style, const QPalette &desktop, bool themed) {
    qApp->setStyleSheet(QString());
    qApp->setStyle(QStyleFactory::create(style));
    QApplication::setPalette(desktop);
    for (const char *className : {"QLabel", "QAbstractButton", "QAbstractItemView", "QLineEdit"})
        QApplication::setPalette(desktop, className);
    if (themed) applyTheme(*qApp);
    Sample s(true);
    auto *label = new QLabel(QStringLiteral("CPF"), &s);
    auto *grid = new QTableWidget(2, 2, &s);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("ENTIDADE")));
    s.layout()->addWidget(label);
    s.layout()->addWidget(grid);
    s.edit->setText(QStringLiteral("111.111.111-11"));
    s.show();
    if (!QTest::qWaitForWindowExposed(&s)) return {};
    return s.grab().toImage();
}

} // namespace

// The screens keep their one look whatever the desktop's style and palette: a dark theme, a
// light one, another style, all give the same picture.
void TestScreen::oneLookWhateverTheDesktop() {
    // The palette is whole: no role of any group is left to the desktop.
    const QPalette fixed = fixedPalette();
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            QVERIFY2(fixed.isBrushSet(QPalette::ColorGroup(group), QPalette::ColorRole(role)),
                     qPrintable(QStringLiteral("group %1, role %2").arg(group).arg(role)));

    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    const QPalette light = windows->standardPalette();
    const QImage reference = screenUnder(QStringLiteral("Fusion"), light, true);
    QVERIFY(!reference.isNull());
    // Without the theme a dark desktop does show through: the comparison can tell.
    QVERIFY(screenUnder(QStringLiteral("Fusion"), darkDesktop(), false) != reference);

    struct Desktop {
        const char *name;
        QString style;
        QPalette palette;
    };
    const Desktop desktops[] = {
        {"dark palette", QStringLiteral("Fusion"), darkDesktop()},
        {"another style", QStringLiteral("Windows"), light},
        {"another style, dark", QStringLiteral("Windows"), darkDesktop()},
    };
    for (const Desktop &desktop : desktops) {
        const QImage shown = screenUnder(desktop.style, desktop.palette, true);
        QVERIFY2(shown == reference, desktop.name);
    }
}

void TestScreen::spokenNames() {
    const struct {
        const char *caption;
        const char *spoken;
    } cases[] = {
        {" Cadastrar  |  *", "Cadastrar"},
        {" Acessar  |  *  ", "Acessar"},
        {" ACESSO  |  LOGIN    ", "ACESSO | LOGIN"},
        {"A || ", "A |"},
        {"Nota *", "Nota *"},
        {"> Gerar", "Gerar"},
        {"  >  Listar   tudo |", "Listar tudo"},
        {"a > b", "a > b"},
        {"&Salvar", "Salvar"},
        {"P && D", "P & D"},
        {"a&&&b&", "a&b"},
        {"CPF:", "CPF"},
        {"DATA  INÍCIO:  ", "DATA INÍCIO"},
        {"-", "-"},
        {"", ""},
    };
    for (const auto &c : cases)
        QCOMPARE(spokenCaption(QString::fromUtf8(c.caption)), QString::fromUtf8(c.spoken));

    // A button whose caption has no word is named by its hint; a letter of any script is a
    // word.
    Sample s(true);
    auto *minus = new QPushButton(QStringLiteral("-"), &s);
    minus->setToolTip(QStringLiteral("Excluir  |  *"));
    auto *accented = new QPushButton(QStringLiteral("É  |  *"), &s);
    accented->setToolTip(QStringLiteral("Outra coisa"));
    s.layout()->addWidget(minus);
    s.layout()->addWidget(accented);
    nameControls(&s);
    QCOMPARE(minus->accessibleName(), QStringLiteral("Excluir"));
    QCOMPARE(accented->accessibleName(), QStringLiteral("É"));
}

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
