#pragma once

#include <QDialog>
#include <QSize>

class QApplication;
class Tfdm;
class QCoreApplication;
class QPalette;

// The window every screen of the client is: caption ".:: SISTEMA ::. ", no title-bar buttons,
// centred on the desktop or stretched to its work area, Esc never closes it, and (on most
// screens) Enter moves to the next control like Tab. Its show-time steps run in FormShow,
// through the handler wrapper, each time it is shown; then Tab is made to follow the screen
// from top to bottom and its controls get the names screen readers say.
class Screen : public QDialog {
    Q_OBJECT
public:
    struct Layout {
        QSize clientSize;
        bool fillsWorkArea = false;
        bool enterAsTab = true;
        // The theme's rules for group boxes, buttons and menu bars (themeStyleSheet). A
        // screen that shows none of these at its first frame goes without, and so without
        // the style-sheet machinery, which costs every widget of it time before that frame.
        bool themeRules = true;
    };

    // dataModule: the data module the screen works on and hands to the screens it opens;
    // none for a screen that shows no data of the database (a report's preview).
    Screen(Tfdm *dataModule, QWidget *parent, const Layout &layout);

    Tfdm *dataModule() const { return fdm; }

    static const QString Caption; // ".:: SISTEMA ::. "

    // The control, or group of controls, that comes first in the Tab order; the rest follow
    // the screen from top to bottom (orderTabsByPosition). When none is given the control at
    // the top left comes first.
    void setFirstInTabOrder(QWidget *controlOrGroup) { m_firstInTabOrder = controlOrGroup; }

protected:
    // The data module of this screen: its connection and the datasets the screens share.
    Tfdm *const fdm;

    virtual void FormShow() {}
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    // The Tab order and the controls' spoken names, from the screen as it is laid out.
    void prepareKeyboardAndReaders();
    Layout m_layout;
    QWidget *m_firstInTabOrder = nullptr;
};

// Minimises the whole application: every visible window of it.
void minimizeApplication();

// The one theme of every window, and the Brazilian Portuguese texts of Qt's own dialogs.
// The theme is the Fusion style, the palette below in full and a fixed face.
QPalette fixedPalette();
void applyTheme(QApplication &app);
// What the style and palette cannot say: group-box borders, the buttons' padding and the
// menu bars' colours. Every screen takes it (Screen::Layout::themeRules), and with it the
// dialogs shown over that screen.
const QString &themeStyleSheet();
void loadTranslations(QCoreApplication &app);
