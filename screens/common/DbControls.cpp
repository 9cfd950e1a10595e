#include "screens/common/DbControls.h"

#include "data/Dataset.h"
#include "data/Ufdm.h"
#include "screens/common/Handlers.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QTextCursor>

// FieldLink ----------------------------------------------------------------------------------

void FieldLink::bind(DataSource *source, const QString &field) {
    if (Dataset *old = dataset()) disconnect(old, nullptr, this, nullptr);
    m_source = source;
    m_field = field;
    if (Dataset *ds = dataset()) {
        connect(ds, &Dataset::reset, this, &FieldLink::changed);
        connect(ds, &Dataset::currentChanged, this, &FieldLink::changed);
        connect(ds, &Dataset::stateChanged, this, &FieldLink::changed);
        connect(ds, &Dataset::lookupsChanged, this, &FieldLink::changed);
        connect(ds, &Dataset::rowChanged, this, &FieldLink::datasetRowChanged);
    }
    emit changed();
}

Dataset *FieldLink::dataset() const {
    return m_source ? m_source->dataset() : nullptr;
}

const FieldDef *FieldLink::fieldDef() const {
    const Dataset *ds = dataset();
    const int index = ds ? ds->fieldIndex(m_field) : -1;
    return index < 0 ? nullptr : &ds->fields().at(index);
}

bool FieldLink::hasRow() const {
    const Dataset *ds = dataset();
    return ds && ds->isOpen() && ds->recNo() >= 0 && ds->hasField(m_field);
}

bool FieldLink::isEditing() const {
    return hasRow() && dataset()->isEditing();
}

QString FieldLink::text() const {
    return hasRow() ? dataset()->text(m_field) : QString();
}

void FieldLink::write(const QString &text) {
    if (!isEditing()) return;
    QScopedValueRollback guard(m_writing, true);
    dataset()->setText(m_field, text);
}

void FieldLink::datasetRowChanged(int row) {
    if (m_writing) return; // our own write: the control already shows it
    const Dataset *ds = dataset();
    if (ds && row == ds->recNo()) emit changed();
}

// DbEdit -------------------------------------------------------------------------------------

namespace {

bool isTextField(const FieldDef *def) {
    return def && (def->type == FieldType::String || def->type == FieldType::Text);
}

} // namespace

DbEdit::DbEdit(QWidget *parent) : QLineEdit(parent), m_link(new FieldLink(this)) {
    connect(m_link, &FieldLink::changed, this, &DbEdit::showField);
    connect(this, &QLineEdit::textEdited, this, &DbEdit::typed);
    connect(this, &QLineEdit::editingFinished, this,
            [this] { runHandler([this] { updateRecord(); }); });
    showField();
}

void DbEdit::bind(DataSource *source, const QString &field) {
    m_link->bind(source, field);
}

void DbEdit::showField() {
    m_pending = false;
    const FieldDef *def = m_link->fieldDef();
    setMaxLength(isTextField(def) && def->size > 0 ? def->size : 32767);
    setReadOnly(!m_link->isEditing());
    const QString shown = m_link->text();
    if (text() != shown) setText(shown);
}

void DbEdit::typed() {
    if (isTextField(m_link->fieldDef())) {
        m_link->write(text());
        m_pending = false;
    } else {
        m_pending = true; // numbers and dates are read when the edit is left
    }
}

void DbEdit::updateRecord() {
    if (!m_pending) return;
    m_pending = false;
    m_link->write(text());
    showField();
}

// DbMemo -------------------------------------------------------------------------------------

DbMemo::DbMemo(QWidget *parent) : QPlainTextEdit(parent), m_link(new FieldLink(this)) {
    setTabChangesFocus(true);
    connect(m_link, &FieldLink::changed, this, &DbMemo::showField);
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::typed);
    showField();
}

void DbMemo::bind(DataSource *source, const QString &field) {
    m_link->bind(source, field);
}

void DbMemo::showField() {
    setReadOnly(!m_link->isEditing());
    QString stored = m_link->text();
    m_crlf = stored.contains(QLatin1String("\r\n"));
    stored.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (toPlainText() == stored) return;
    QScopedValueRollback guard(m_showing, true);
    setPlainText(stored);
}

void DbMemo::typed() {
    if (m_showing || !m_link->isEditing()) return;
    QString text = toPlainText();
    if (m_crlf) text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (cutToLimit(text)) return; // the cut changes the text again, which writes it
    if (text == m_link->text()) return;
    runHandler([&] { m_link->write(text); });
}

// When the text as it would be stored is longer than the field holds, removes the excess
// from the characters just before the cursor (the end of what was typed or pasted) and
// returns true.
bool DbMemo::cutToLimit(const QString &stored) {
    const FieldDef *def = m_link->fieldDef();
    if (!def) return false;
    const bool inBytes = def->maxBytes > 0;
    const qsizetype limit = inBytes ? def->maxBytes : def->size;
    if (limit <= 0 || !isTextField(def)) return false;
    const qsizetype used = inBytes ? stored.toUtf8().size() : stored.toUcs4().size();
    if (used <= limit) return false;
    qsizetype excess = used - limit;
    const QString shown = toPlainText();
    QTextCursor cursor = textCursor();
    qsizetype end = cursor.position() > 0 ? cursor.position() : shown.size();
    qsizetype begin = end;
    while (excess > 0 && begin > 0) {
        qsizetype units = 1;
        if (begin >= 2 && shown[begin - 1].isLowSurrogate() && shown[begin - 2].isHighSurrogate())
            units = 2;
        const QChar c = shown[begin - units];
        qsizetype cost = 1;
        if (inBytes)
            cost = units == 2               ? 4
                   : c == QLatin1Char('\n') ? (m_crlf ? 2 : 1)
                   : c.unicode() < 0x80     ? 1
                   : c.unicode() < 0x800    ? 2
                                            : 3;
        else if (c == QLatin1Char('\n') && m_crlf)
            cost = 2; // stored as CR LF
        excess -= cost;
        begin -= units;
    }
    cursor.setPosition(int(begin));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setTextCursor(cursor);
    QApplication::beep();
    return true;
}
