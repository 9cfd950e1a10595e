#pragma once

#include "data/Ufdm.h"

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

private:
    void datasetRowChanged(int row);

    QPointer<DataSource> m_source;
    QString m_field;
    bool m_writing = false;
};

// A single-line edit bound to a field: shows the current row's text, accepts typing only
// while the row is being edited, and writes what is typed into the field (texts at every
// change, other types when the edit is left or updateRecord is called). Its maximum length
// is the field's size.
class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbEdit(QWidget *parent = nullptr);

    void bind(DataSource *source, const QString &field);
    DataSource *dataSource() const { return m_link->dataSource(); }
    QString dataField() const { return m_link->field(); }

    // Writes a pending typed value into the field now.
    void updateRecord();

private:
    void showField();
    void typed();

    FieldLink *m_link;
    bool m_pending = false;
};

// A multi-line memo bound to a field, like DbEdit. Line breaks are written back the way
// the stored text had them (CR LF or LF), so untouched lines stay as they were; Tab leaves
// the memo. Typing stops at what the column holds (bytes of UTF-8 for a long text,
// characters for a sized one): what goes beyond is cut from the text just typed or pasted.
class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DbMemo(QWidget *parent = nullptr);

    void bind(DataSource *source, const QString &field);
    DataSource *dataSource() const { return m_link->dataSource(); }
    QString dataField() const { return m_link->field(); }

private:
    void showField();
    void typed();
    bool cutToLimit(const QString &stored);

    FieldLink *m_link;
    bool m_showing = false;
    bool m_crlf = false;
};
