#include "screens/common/Screen.h"

#include "screens/common/Accessibility.h"
#include "screens/common/Handlers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QToolTip>
#include <QTranslator>

const QString Screen::Caption = QStringLiteral(".:: SISTEMA ::. ");

namespace {

const char *const EnterAsTabProperty = "visitasEnterAsTab";

// Moves the focus to the control after `from` in its window's tab order.
void focusNextControl(QWidget *from) {
    QWidget *window = from->window();
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (w->window() != window || !w->isEnabled() || !w->isVisibleTo(window)) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

// Makes Enter move the focus like Tab on the screens that ask for it. On a button Enter
// presses it; in a multi-line text it starts a new line.
class EnterAsTabFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget != QApplication::focusWidget()) return false;
        QWidget *window = widget->window();
        if (!window || !window->property(EnterAsTabProperty).toBool()) return false;
        if (qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QTextEdit *>(widget))
            return false;
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (qobject_cast<QCheckBox *>(button)) return false;
            if (button->isEnabled()) button->click();
            return true;
        }
        focusNextControl(widget);
        return true;
    }
};

void installEnterAsTab() {
    static EnterAsTabFilter *filter = nullptr;
    if (!filter) {
        filter = new EnterAsTabFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

Screen::Screen(Tfdm *dataModule, QWidget *parent, const Layout &layout)
    : QDialog(parent), fdm(dataModule), m_layout(layout) {
    setWindowTitle(Caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setSizeGripEnabled(false);
    resize(layout.clientSize);
    setProperty(EnterAsTabProperty, layout.enterAsTab);
    if (layout.themeRules) setStyleSheet(themeStyleSheet());
    if (layout.enterAsTab) installEnterAsTab();
    installAccessibleInterfaces();
}

void Screen::place() {
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    if (m_layout.fillsWorkArea) {
        setGeometry(area);
    } else {
        QRect frame(QPoint(), size());
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}

void Screen::showEvent(QShowEvent *event) {
    if (!event->spontaneous()) place();
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    runHandler([this] { FormShow(); });
    prepareKeyboardAndReaders();
}

void Screen::prepareKeyboardAndReaders() {
    // What FormShow showed or hid takes its place before the places are read.
    if (layout()) layout()->activate();
    nameControls(this);
    orderTabsByPosition(this, m_firstInTabOrder);
}

bool Screen::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab follow the screen as it stands at the moment (tabOrderOf), the page
    // a page control shows included. Qt's focus chain alone is not enough: a control moved in
    // it leaves its inner parts behind (the viewport of a memo or a grid, the edit of a date
    // edit), on which Shift+Tab would land, back in the control moved.
    QList<QWidget *> order = tabOrderOf(this, m_firstInTabOrder);
    order.removeIf([](const QWidget *w) { return !w->isEnabled(); });
    const QWidget *focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; focus && i < order.size() && at < 0; ++i)
        if (order[i] == focus || order[i]->isAncestorOf(focus)) at = i;
    if (at < 0) return QDialog::focusNextPrevChild(next);
    const qsizetype count = order.size();
    order[(at + (next ? 1 : count - 1)) % count]->setFocus(next ? Qt::TabFocusReason
                                                                : Qt::BacktabFocusReason);
    return true;
}

void Screen::keyPressEvent(QKeyEvent *event) {
    // A screen closes only by its own buttons or menu items.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void minimizeApplication() {
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isWindow()) window->showMinimized();
}

QPalette fixedPalette() {
    // Every role of every group set here from fixed colours: neither the desktop's palette nor
    // the style's (Fusion's own palette turns dark under a dark desktop theme) shows through.
    const QColor window(236, 240, 245);
    const QColor button(226, 232, 240);
    const QColor text(Qt::black);
    const QColor faded(190, 190, 190);
    const QColor dark = window.darker(150);
    struct Role {
        QPalette::ColorRole role;
        QColor normal;
        QColor disabled;
    };
    const Role roles[] = {
        {QPalette::Window, window, window},
        {QPalette::WindowText, text, faded},
        {QPalette::Base, Qt::white, window},
        {QPalette::AlternateBase, QColor(246, 246, 246), QColor(246, 246, 246)},
        {QPalette::ToolTipBase, QColor(255, 255, 220), QColor(255, 255, 220)},
        {QPalette::ToolTipText, text, text},
        {QPalette::PlaceholderText, QColor(0, 0, 0, 128), QColor(0, 0, 0, 128)},
        {QPalette::Text, text, faded},
        {QPalette::Button, button, button},
        {QPalette::ButtonText, text, faded},
        {QPalette::BrightText, Qt::white, Qt::white},
        {QPalette::Light, window.lighter(150), window.lighter(150)},
        {QPalette::Midlight, window.darker(130).lighter(110), window.darker(130).lighter(110)},
        {QPalette::Dark, dark, QColor(209, 209, 209).darker(110)},
        {QPalette::Mid, window.darker(130), window.darker(130)},
        {QPalette::Shadow, dark.darker(135), dark.darker(135).lighter(150)},
        {QPalette::Highlight, QColor(38, 84, 140), QColor(145, 145, 145)},
        {QPalette::HighlightedText, Qt::white, Qt::white},
        {QPalette::Link, QColor(0, 0, 255), QColor(0, 0, 255)},
        {QPalette::LinkVisited, QColor(255, 0, 255), QColor(255, 0, 255)},
        {QPalette::NoRole, QColor(), QColor()},
    };
    QPalette palette;
    for (const Role &r : roles) {
        palette.setColor(QPalette::Active, r.role, r.normal);
        palette.setColor(QPalette::Inactive, r.role, r.normal);
        palette.setColor(QPalette::Disabled, r.role, r.disabled);
    }
    return palette;
}

void applyTheme(QApplication &app) {
    // The one look of every screen, whatever the desktop asks for (-style, QT_STYLE_OVERRIDE,
    // a platform theme's palette, fonts or colour scheme).
    app.setStyle(QStringLiteral("Fusion"));
    // Qt's own file dialogs, translated with the rest of the client, on every desktop: a
    // platform theme's dialog (GTK's) speaks the desktop's language and looks, not ours.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    // A complete palette replaces the desktop's and the per-class palettes a platform theme
    // gives labels, buttons, item views and menus.
    app.setPalette(fixedPalette());
    for (const char *className :
         {"QAbstractButton", "QPushButton", "QToolButton", "QCheckBox", "QRadioButton",
          "QLabel", "QMessageBoxLabel", "QGroupBox", "QTabBar", "QHeaderView",
          "QAbstractItemView", "QMenu", "QMenuBar", "QLineEdit", "QTextEdit",
          "QPlainTextEdit", "QTextControl", "QComboBox", "QComboMenuItem", "QCalendarWidget",
          "QTipLabel", "QToolTip"})
        QApplication::setPalette(fixedPalette(), className);
    QToolTip::setPalette(fixedPalette());
#ifndef Q_OS_WIN
    // The generic face of a desktop without a theme, not the one a theme names.
    QFont font(QStringLiteral("Sans Serif"), 9);
    font.setStyleHint(QFont::SansSerif);
    app.setFont(font);
#endif
    // The theme's rules go on each screen, not on the application: an application-wide
    // style sheet would put every widget of every window, the login included, through the
    // style-sheet machinery. One given on the command line (-stylesheet) goes too.
    app.setStyleSheet(QString());
}

const QString &themeStyleSheet() {
    static const QString rules = QStringLiteral(
        "QGroupBox { border: 1px solid #b8c2cf; border-radius: 3px; margin-top: 2px; }"
        "QPushButton { padding: 4px 10px; }"
        "QMenuBar { background: #26548c; color: white; }"
        "QMenuBar::item:selected { background: #3a6db0; }"
        "QMenuBar::item:disabled { color: white; }");
    return rules;
}

void loadTranslations(QCoreApplication &app) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *name : {"qtbase_pt_BR"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), dir))
            app.installTranslator(translator);
        else
            delete translator;
    }
}
