#pragma once

#include "screens/common/Messages.h"

#include <QList>

// Records every box and answers questions from a script (then with the default answer).
// Installed in place of the real boxes for its lifetime.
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
