#pragma once

#include <QList>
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

// Records every box and answers questions from a script (then with the default answer).
class ScriptedResponder : public MessageResponder {
public:
    ScriptedResponder();
    ~ScriptedResponder() override;
    bool respond(const MessageRecord &message) override;

    void answer(bool yes) { m_answers.append(yes); }
    void setDefaultAnswer(bool yes) { m_default = yes; }
    const QList<MessageRecord> &seen() const { return m_seen; }
    void clear() {
        m_seen.clear();
        m_answers.clear();
    }

private:
    QList<MessageRecord> m_seen;
    QList<bool> m_answers;
    bool m_default = false;
};
