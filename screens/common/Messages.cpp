#include "screens/common/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

class BoxResponder : public MessageResponder {
public:
    bool respond(const MessageRecord &record) override {
        QPointer<QWidget> over = QApplication::activeModalWidget();
        if (!over) over = QApplication::activeWindow();
        const bool answer = show(record, over);
        // The window the box was shown over takes the input back: a control that the check
        // behind the box focused really has the focus, so leaving it runs its exit event.
        // Not every platform hands the activation back by itself.
        if (over && over->isVisible()) over->activateWindow();
        return answer;
    }

private:
    static bool show(const MessageRecord &record, QWidget *parent) {
        // The texts break lines with carriage returns; the box breaks them on line feeds.
        MessageRecord m = record;
        m.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        switch (m.kind) {
        case MessageKind::Warning:
            QMessageBox::warning(parent, m.caption, m.text);
            return true;
        case MessageKind::Question:
            return QMessageBox::question(parent, m.caption, m.text,
                                         QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::Yes) == QMessageBox::Yes;
        case MessageKind::Error:
            QMessageBox::critical(parent, m.caption, m.text);
            return true;
        case MessageKind::Information:
            QMessageBox::information(parent, m.caption, m.text);
            return true;
        }
        return false;
    }
};

BoxResponder boxes;
MessageResponder *current = &boxes;

} // namespace

namespace Messages {

void warning(const QString &caption, const QString &text) {
    current->respond({MessageKind::Warning, caption, text});
}

bool question(const QString &caption, const QString &text) {
    return current->respond({MessageKind::Question, caption, text});
}

void error(const QString &text) {
    current->respond({MessageKind::Error, QStringLiteral("Erro"), text});
}

void information(const QString &caption, const QString &text) {
    current->respond({MessageKind::Information, caption, text});
}

void setResponder(MessageResponder *responder) {
    current = responder ? responder : &boxes;
}

} // namespace Messages
