#pragma once

#include "screens/common/DataSource.h"
#include "screens/common/Edits.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QValidator>

// Ties a data-aware control to one field of a data source's dataset: tells the control when
// to show the field again (the dataset was loaded, moved to another row, the row changed,
// or its state changed) and writes the control's text back into the field. A write does not
// echo back into the control that made it.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject *parent) : QObject(parent) {}

    void bind(DataSource *source, const QString &field);
    DataSource *dataSource() const { return m_source; }
    Dataset *dataset() const;
    const QString &field() const { return m_field; }
    // The field's definition, or nullptr while the dataset does not know the field.
    const FieldDef *fieldDef() const;

    // True when the dataset is open on a row that has the field.
    bool hasRow() const;
    // True while the dataset's current row is being edited or inserted.
    bool isEditing() const;
    // The field's edit text on the current row ("" when there is none).
    QString text() const;
    // Writes text into the field of the current row, which must be in edit state.
    void write(const QString &text);

signals:
    void changed(); // show the field again

public:
    // True while changed() reports other values of the same row (not a load, a move or a
    // change of state).
    bool isSameRowChange() const { return m_sameRow; }

private:
    void datasetRowChanged(int row);

    QPointer<DataSource> m_source;
    QString m_field;
    bool m_writing = false;
    bool m_sameRow = false;
};

// A single-line edit bound to a field: shows the current row's text, accepts typing only
// while the row is being edited, and writes what is typed into the field (texts at every
// change, other types when the edit is left or updateRecord is called). Its maximum length
// is the field's size: typing stops there, while a text pasted or dropped into a text field
// that would not fit (or that holds a character the table cannot store) is refused whole
// with a warning naming the field, and the edit keeps its text.
class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbEdit(QWidget *parent = nullptr);

    void bind(DataSource *source, const QString &field);
    DataSource *dataSource() const { return m_link->dataSource(); }
    QString dataField() const { return m_link->field(); }

    // Writes a pending typed value into the field now.
    void updateRecord();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showField();
    void typed();
    // True, after the warning, when inserting `inserted` at `position` (in place of the
    // selection when replacing) gives a text the field would refuse.
    bool refusesInsert(const QString &inserted, int position, bool replaceSelection);

    FieldLink *m_link;
    bool m_pending = false;
};

// A multi-line memo bound to a field, like DbEdit. Line breaks are written back the way
// the stored text had them (CR LF or LF), so untouched lines stay as they were; Tab leaves
// the memo. Typing stops at what the column holds (bytes of UTF-8 for a long text,
// characters for a sized one): what goes beyond is cut from the text just typed. A text
// pasted or dropped that would not fit is refused whole with a warning naming the field.
class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DbMemo(QWidget *parent = nullptr);

    void bind(DataSource *source, const QString &field);
    DataSource *dataSource() const { return m_link->dataSource(); }
    QString dataField() const { return m_link->field(); }

protected:
    // Every paste and drop arrives here.
    void insertFromMimeData(const QMimeData *source) override;

private:
    void showField();
    void typed();
    bool cutToLimit(const QString &stored);

    FieldLink *m_link;
    bool m_showing = false;
    bool m_crlf = false;
};

class QToolButton;

// A date typed as day/month/year, with a calendar drop-down in Brazilian Portuguese. While it
// is blank its text reads "  /  /    ". Bound to a date field it shows the current row's date
// and writes a whole, valid date (or null when blanked) into the field as soon as it is typed
// or picked; a partly typed date is never written. Unbound it is a plain date entry.
// Its accessibleName (the caption above it, "DATA") names it in messages.
class DbDateEdit : public QWidget {
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget *parent = nullptr);
    // An unbound entry of a date search (the visit list's and the panel's period): named,
    // with its caption as its accessible name, 130 wide.
    static DbDateEdit *searchEntry(QWidget *parent, const QString &name, const QString &caption);

    void bind(DataSource *source, const QString &field);
    DataSource *dataSource() const { return m_link->dataSource(); }
    QString dataField() const { return m_link->field(); }

    static const QString Empty; // "  /  /    "

    QString text() const;
    bool isBlank() const { return text() == Empty; }
    // The date shown; a null date when blank. A partly typed or impossible date throws
    // ConversionError with a message naming the control.
    QDate date() const;
    void setDate(const QDate &date);
    void clear() { setDate({}); }

    QLineEdit *lineEdit() const;
    QToolButton *calendarButton() const { return m_button; }
    // Opens the calendar drop-down on the shown date (today when blank); the button, Alt+Down
    // or F4 in the edit.
    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }

signals:
    void dateChanged(); // typed or picked by the user

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showField();
    void typed();
    void picked(const QDate &date);

    FieldLink *m_link;
    MaskEdit *m_edit;
    QToolButton *m_button;
    QString m_stored; // the field's text as last shown or written
    QPointer<QCalendarWidget> m_calendar;
};

// A lookup combo box bound to a lookup field: its list holds the rows of the field's list
// dataset, in that dataset's order, showing the field's result column. Choosing an item writes
// its key into the bound row's key field, makes the chosen row current in the list dataset and
// then emits chosen().
class DbLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget *parent = nullptr);

    void bind(DataSource *source, const QString &lookupField);
    DataSource *dataSource() const { return m_link->dataSource(); }
    QString dataField() const { return m_link->field(); }

    // The text shown: the chosen row's result column, "" when nothing is chosen.
    QString text() const { return currentIndex() < 0 ? QString() : currentText(); }
    // Chooses the item of the given text as a user would (for keyboard and tests).
    bool choose(const QString &itemText);

signals:
    void chosen();

private:
    void listChanged();
    void showField();
    void activatedRow(int index);

    FieldLink *m_link;
    QPointer<Dataset> m_list;
    bool m_filling = false;
};

// A drop-down list of fixed items bound to a text field: shows the field's value when it is
// one of the items (nothing otherwise) and writes the item chosen.
class DbComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DbComboBox(QWidget *parent = nullptr);

    void bind(DataSource *source, const QString &field);
    void setItems(const QStringList &items);
    QString text() const { return currentIndex() < 0 ? QString() : currentText(); }

private:
    void showField();

    FieldLink *m_link;
};

// A masked edit bound to a field: the field's edit mask applied ("999.999.999-99" for a CPF),
// blanks shown as "_" and read as blanks, so that an untouched CPF reads "   .   .   -  ". What
// is typed is written into the field with its literals and blanks.
class DbMaskEdit : public MaskEdit {
    Q_OBJECT
public:
    explicit DbMaskEdit(QWidget *parent = nullptr);

    void bind(DataSource *source, const QString &field);
    DataSource *dataSource() const { return m_link->dataSource(); }
    QString dataField() const { return m_link->field(); }

private:
    void showField();
    void typed();

    FieldLink *m_link;
};
