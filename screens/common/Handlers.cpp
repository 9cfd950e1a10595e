#include "screens/common/Handlers.h"

#include <QFocusEvent>
#include <QWidget>

namespace {

class ExitFilter : public QObject {
public:
    ExitFilter(QObject *parent, std::function<void()> action)
        : QObject(parent), m_action(std::move(action)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // A control of a closed screen loses its focus when the screen is destroyed: the
            // user did not leave it, and its neighbours may be gone already.
            const bool shown = static_cast<QWidget *>(watched)->isVisible();
            if (shown && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                runHandler(m_action);
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

void onExit(QWidget *control, std::function<void()> action) {
    control->installEventFilter(new ExitFilter(control, std::move(action)));
}

namespace {
std::function<void()> g_onSessionEnded;
bool g_sessionEnding = false;
} // namespace

void sessionEnded(const QString &message) {
    if (g_sessionEnding) return;
    g_sessionEnding = true;
    Messages::warning(QStringLiteral("AVISO"), message);
    if (g_onSessionEnded) g_onSessionEnded();
}

void onSessionEnded(std::function<void()> action) {
    g_onSessionEnded = std::move(action);
}

bool sessionEnding() {
    return g_sessionEnding;
}

void sessionEndHandled() {
    g_sessionEnding = false;
}
