/*
 * Registers itself with Messages while it lives, and keeps each message in order.
 */
#include "tests/support/ScriptedResponder.h"

ScriptedResponder::ScriptedResponder() {
    Messages::setResponder(this);
}

ScriptedResponder::~ScriptedResponder() {
    Messages::setResponder(nullptr);
}

bool ScriptedResponder::respond(const MessageRecord &message) {
    m_seen.append(message);
    // Other kinds use up no scripted answer.
    if (message.kind != MessageKind::Question) return true;
    return m_answers.isEmpty() ? m_default : m_answers.takeFirst();
}
