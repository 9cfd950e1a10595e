#pragma once

#include <QString>

// Every message box of the client goes through here, so that tests can answer them.
enum class MessageKind { Warning, Question, Error, Information };

struct MessageRecord {
    MessageKind kind;
    QString caption;
    QString text;
};

class MessageResponder {
public:
    virtual ~MessageResponder() = default;
    // Shows (or records) a box; for a question, true means Yes.
    virtual bool respond(const MessageRecord &message) = 0;
};

namespace Messages {
void warning(const QString &caption, const QString &text);
bool question(const QString &caption, const QString &text);
void error(const QString &text);
void information(const QString &caption, const QString &text);

// Installs a responder in place of the real boxes (nullptr restores them).
void setResponder(MessageResponder *responder);
} // namespace Messages
