#include "screens/common/DbControls.h"

#include "data/Dataset.h"
#include "data/Ufdm.h"
#include "screens/common/Handlers.h"

#include <QScopedValueRollback>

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
    if (text == m_link->text()) return;
    runHandler([&] { m_link->write(text); });
}
