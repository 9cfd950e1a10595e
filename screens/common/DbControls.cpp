#include "screens/common/DbControls.h"

#include "data/sql/Dataset.h"
#include "screens/Ufdm.h"
#include "screens/common/Handlers.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QToolButton>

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
    if (ds && row == ds->recNo()) {
        QScopedValueRollback sameRow(m_sameRow, true);
        emit changed();
    }
}

// DbEdit -------------------------------------------------------------------------------------

namespace {

bool isTextField(const FieldDef *def) {
    return def && (def->type == FieldType::String || def->type == FieldType::Text);
}

// True, after a warning naming the field, when a text field being edited would refuse
// `result` (too long, or holding a character the table cannot store): a paste or a drop that
// would give it is refused whole rather than cut.
bool refusedByField(const FieldLink *link, const QString &result) {
    const FieldDef *def = link->fieldDef();
    if (!isTextField(def) || !link->isEditing()) return false;
    try {
        Dataset::checkValue(*def, result);
        return false;
    } catch (const DbError &e) {
        Messages::warning(QStringLiteral("AVISO"), e.message());
        return true;
    }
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
        m_pending = false;
        bool written = false;
        runHandler([&] {
            m_link->write(text());
            written = true;
        });
        if (!written) showField(); // refused: show what the field still holds
    } else {
        m_pending = true; // numbers and dates are read when the edit is left
    }
}

bool DbEdit::refusesInsert(const QString &inserted, int position, bool replaceSelection) {
    QString result = text();
    if (replaceSelection && hasSelectedText())
        result.replace(selectionStart(), selectionLength(), inserted);
    else
        result.insert(position, inserted);
    // What the edit would show: letters turned to capitals, say.
    if (const QValidator *v = validator()) {
        int cursor = 0;
        v->validate(result, cursor);
    }
    return refusedByField(m_link, result);
}

void DbEdit::keyPressEvent(QKeyEvent *event) {
    // Ctrl+V, Shift+Insert and the platform's other paste keys.
    if (event->matches(QKeySequence::Paste) && !isReadOnly() &&
        refusesInsert(QGuiApplication::clipboard()->text(), cursorPosition(), true)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DbEdit::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : menu->actions()) {
        // The menu's Paste calls paste(); Qt connects it by name or by pointer.
        const bool isPaste = disconnect(action, &QAction::triggered, this, &QLineEdit::paste) ||
                             disconnect(action, SIGNAL(triggered()), this, SLOT(paste()));
        if (!isPaste) continue;
        connect(action, &QAction::triggered, this, [this] {
            if (!refusesInsert(QGuiApplication::clipboard()->text(), cursorPosition(), true))
                paste();
        });
    }
    menu->popup(event->globalPos());
}

void DbEdit::dropEvent(QDropEvent *event) {
    // Moving text within the edit changes nothing of its length; anything else adds the text.
    const bool moveWithin = event->source() == this && event->dropAction() == Qt::MoveAction;
    if (!isReadOnly() && !moveWithin && event->mimeData()->hasText() &&
        refusesInsert(event->mimeData()->text(), cursorPositionAt(event->position().toPoint()),
                      false)) {
        QDragLeaveEvent leave;
        QLineEdit::dragLeaveEvent(&leave); // hides the drop cursor
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

void DbEdit::mouseReleaseEvent(QMouseEvent *event) {
    // The middle button pastes the selection where the system has one (X11).
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly() &&
        refusesInsert(clipboard->text(QClipboard::Selection),
                      cursorPositionAt(event->position().toPoint()), false)) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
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
    bool written = false;
    runHandler([&] {
        m_link->write(text);
        written = true;
    });
    if (!written) showField(); // refused: show what the field still holds
}

void DbMemo::insertFromMimeData(const QMimeData *source) {
    if (source && source->hasText() && !isReadOnly()) {
        // The text as it would be stored: the memo breaks lines at CR LF, CR and LF alike,
        // and the stored text keeps its own line breaks.
        QString inserted = source->text();
        inserted.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QTextCursor cursor = textCursor();
        QString result = toPlainText();
        result.replace(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                       inserted);
        if (m_crlf) result.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        if (refusedByField(m_link, result)) return;
    }
    QPlainTextEdit::insertFromMimeData(source);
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

// DbDateEdit ---------------------------------------------------------------------------------

const QString DbDateEdit::Empty = QStringLiteral("  /  /    ");

namespace {

const QString DateFormat = QStringLiteral("dd/MM/yyyy");

} // namespace

DbDateEdit *DbDateEdit::searchEntry(QWidget *parent, const QString &name, const QString &caption) {
    auto *e = new DbDateEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(caption);
    e->setFixedWidth(130);
    return e;
}

DbDateEdit::DbDateEdit(QWidget *parent)
    : QWidget(parent), m_link(new FieldLink(this)),
      m_edit(new MaskEdit(this, QStringLiteral("99/99/9999"))), m_button(new QToolButton(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_button->setObjectName(QStringLiteral("calendar"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("Calendário"));
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);

    connect(m_link, &FieldLink::changed, this, &DbDateEdit::showField);
    connect(m_edit, &QLineEdit::textEdited, this, &DbDateEdit::typed);
    connect(m_button, &QToolButton::clicked, this, &DbDateEdit::showCalendar);
    m_edit->installEventFilter(this);
    showField();
}

bool DbDateEdit::eventFilter(QObject *watched, QEvent *event) {
    // The calendar opens from the keyboard as a combo box's list does: Alt+Down or F4.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Down && modifiers == Qt::AltModifier) ||
            (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier)) {
            showCalendar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DbDateEdit::bind(DataSource *source, const QString &field) {
    m_link->bind(source, field);
}

QLineEdit *DbDateEdit::lineEdit() const {
    return m_edit;
}

QString DbDateEdit::text() const {
    return m_edit->text();
}

QDate DbDateEdit::date() const {
    const QString shown = text();
    if (shown == Empty) return {};
    const QDate date = QDate::fromString(shown, DateFormat);
    if (!date.isValid()) {
        const QString name = accessibleName().trimmed();
        throw ConversionError(
            QStringLiteral("%1: \"%2\" não é uma data válida. Digite dia, mês e ano com "
                           "quatro algarismos (dd/mm/aaaa) ou escolha no calendário.")
                .arg(name.isEmpty() ? QStringLiteral("DATA") : name, shown));
    }
    return date;
}

void DbDateEdit::setDate(const QDate &date) {
    if (date.isValid())
        m_edit->setText(date.toString(DateFormat));
    else
        m_edit->clear();
}

void DbDateEdit::showField() {
    if (m_link->dataSource() == nullptr) return; // unbound: a plain date entry
    const bool editing = m_link->isEditing();
    m_edit->setReadOnly(!editing);
    m_button->setEnabled(editing);
    const QString stored = m_link->text();
    // While the record is being edited and its date is still the one last shown or written
    // here, what is on the screen stays: a date still being typed was never written, and
    // neither another column written nor a list reloaded (an entity chosen, say) may wipe it.
    if (editing && stored == m_stored) return;
    m_stored = stored;
    if (stored.isEmpty()) {
        if (!isBlank()) m_edit->clear();
    } else if (text() != stored) {
        m_edit->setText(stored);
    }
}

void DbDateEdit::typed() {
    // Only a whole, valid date (or a blanked edit) reaches the record; a partly typed date
    // stays on the screen until it is completed, and reading it reports it.
    if (m_link->dataSource() != nullptr) {
        const QString shown = text();
        if (shown == Empty) {
            m_link->write(QString());
            m_stored.clear();
        } else {
            const QDate date = QDate::fromString(shown, DateFormat);
            if (date.isValid()) {
                m_link->write(shown);
                m_stored = m_link->text();
            }
        }
    }
    emit dateChanged();
}

void DbDateEdit::showCalendar() {
    if (m_edit->isReadOnly() || !isEnabled()) return;
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("calendario"));
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DbDateEdit::picked);
        connect(m_calendar, &QCalendarWidget::activated, this, &DbDateEdit::picked);
    }
    const QDate shown = QDate::fromString(text(), DateFormat);
    m_calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus();
}

void DbDateEdit::picked(const QDate &date) {
    if (m_calendar) m_calendar->hide();
    setDate(date);
    m_edit->setFocus();
    runHandler([this] { typed(); });
}

// DbLookupComboBox ---------------------------------------------------------------------------

DbLookupComboBox::DbLookupComboBox(QWidget *parent)
    : QComboBox(parent), m_link(new FieldLink(this)) {
    setEditable(false);
    connect(m_link, &FieldLink::changed, this, &DbLookupComboBox::showField);
    connect(this, &QComboBox::activated, this, &DbLookupComboBox::activatedRow);
}

void DbLookupComboBox::bind(DataSource *source, const QString &lookupField) {
    if (m_list) disconnect(m_list, nullptr, this, nullptr);
    m_link->bind(source, lookupField);
    const FieldDef *def = m_link->fieldDef();
    m_list = def && def->isLookup ? def->lookupDataset : nullptr;
    if (m_list) {
        connect(m_list, &Dataset::reset, this, &DbLookupComboBox::listChanged);
        connect(m_list, &Dataset::rowChanged, this, &DbLookupComboBox::listChanged);
        connect(m_list, &Dataset::rowsInserted, this, &DbLookupComboBox::listChanged);
        connect(m_list, &Dataset::rowRemoved, this, &DbLookupComboBox::listChanged);
    }
    listChanged();
}

void DbLookupComboBox::listChanged() {
    QScopedValueRollback guard(m_filling, true);
    clear();
    const FieldDef *def = m_link->fieldDef();
    if (m_list && def && m_list->isOpen()) {
        const int shown = m_list->fieldIndex(def->resultField);
        const int key = m_list->fieldIndex(def->matchField);
        for (int row = 0; row < m_list->recordCount(); ++row)
            addItem(m_list->displayTextAt(row, shown), m_list->valueAt(row, key));
    }
    showField();
}

void DbLookupComboBox::showField() {
    QScopedValueRollback guard(m_filling, true);
    const FieldDef *def = m_link->fieldDef();
    int index = -1;
    if (m_list && def && m_link->hasRow()) {
        const QVariant key = m_link->dataset()->value(def->keyField);
        index = m_list->findRow(def->matchField, key);
        if (index >= count()) index = -1;
    }
    setCurrentIndex(index);
}

void DbLookupComboBox::activatedRow(int index) {
    if (m_filling) return;
    runHandler([&] {
        const FieldDef *def = m_link->fieldDef();
        if (!def || !m_list || !m_link->isEditing() || index < 0) {
            showField();
            return;
        }
        m_link->dataset()->setValue(def->keyField, itemData(index));
        m_list->setRecNo(index);
        emit chosen();
    });
}

bool DbLookupComboBox::choose(const QString &itemText) {
    const int index = findText(itemText);
    if (index < 0) return false;
    setCurrentIndex(index);
    emit activated(index);
    return true;
}

// DbComboBox ---------------------------------------------------------------------------------

DbComboBox::DbComboBox(QWidget *parent) : QComboBox(parent), m_link(new FieldLink(this)) {
    setEditable(false);
    connect(m_link, &FieldLink::changed, this, &DbComboBox::showField);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_link->dataSource()) return;
        runHandler([&] {
            if (!m_link->isEditing()) {
                showField();
                return;
            }
            m_link->write(itemText(index));
        });
    });
}

void DbComboBox::bind(DataSource *source, const QString &field) {
    m_link->bind(source, field);
}

void DbComboBox::setItems(const QStringList &items) {
    clear();
    addItems(items);
    showField();
}

void DbComboBox::showField() {
    if (!m_link->dataSource()) return;
    setCurrentIndex(findText(m_link->text()));
}

// DbMaskEdit ---------------------------------------------------------------------------------

DbMaskEdit::DbMaskEdit(QWidget *parent) : MaskEdit(parent, QString()), m_link(new FieldLink(this)) {
    connect(m_link, &FieldLink::changed, this, &DbMaskEdit::showField);
    connect(this, &QLineEdit::textEdited, this, &DbMaskEdit::typed);
}

void DbMaskEdit::bind(DataSource *source, const QString &field) {
    m_link->bind(source, field);
    if (const FieldDef *def = m_link->fieldDef()) setMask(MaskEdit::fromFieldMask(def->editMask));
    showField();
}

void DbMaskEdit::showField() {
    setReadOnly(!m_link->isEditing());
    const QString stored = m_link->text();
    if (stored.isEmpty()) {
        if (!isBlank()) QLineEdit::clear();
    } else if (text() != stored) {
        setText(stored);
    }
}

void DbMaskEdit::typed() {
    runHandler([this] { m_link->write(text()); });
}
