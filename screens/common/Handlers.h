#pragma once

#include "data/sql/Errors.h"
#include "screens/common/Messages.h"

#include <QWidget>

#include <exception>
#include <functional>
#include <utility>

// The accounts mode: the server ended the logged-in user's session. The first time, says so
// and runs the action set by onSessionEnded (the login closes every screen above it); until
// sessionEndHandled, any later report of it is silent, so that the screens closing on the way
// back to the login do not say it again.
void sessionEnded(const QString &message);
void onSessionEnded(std::function<void()> action);
bool sessionEnding();
void sessionEndHandled();

// Runs an event handler: an error of the database layer or of a conversion ends the handler
// and is shown in the error box; a validation stop (Abort) ends it silently. The screen stays
// open and the program goes on; a session the server ended goes back to the login.
template <class F> void runHandler(F &&handler) {
    try {
        std::forward<F>(handler)();
    } catch (const Abort &) {
    } catch (const SessionEnded &e) {
        sessionEnded(e.message());
    } catch (const AppError &e) {
        Messages::error(e.message());
    } catch (const std::exception &e) {
        Messages::error(QString::fromLocal8Bit(e.what()));
    }
}

// A slot that runs a member function of a screen through runHandler:
//   connect(btn, &QPushButton::clicked, this, handler(this, &TF_X::btnxClick));
template <class T> auto handler(T *object, void (T::*method)()) {
    return [object, method] { runHandler([&] { (object->*method)(); }); };
}

// Runs a member function of a screen through runHandler whenever the focus leaves `control`
// for another control: the control's exit event. The window losing the focus to a message
// box or a popup is not leaving the control.
void onExit(QWidget *control, std::function<void()> action);
template <class T> void onExit(QWidget *control, T *object, void (T::*method)()) {
    onExit(control, [object, method] { (object->*method)(); });
}

// Warns and stops the running action: the validation failures of the screens.
[[noreturn]] inline void warnAndStop(const QString &caption, const QString &text) {
    Messages::warning(caption, text);
    throw Abort{};
}
