#pragma once

#include <QFont>
#include <QLineEdit>
#include <QValidator>

// The screens' face: Arial Narrow, or its metric twin Liberation Sans Narrow.
QFont narrowFont(int points, bool bold = false, bool italic = false);

class QLabel;
// A caption with the name the screen gives it, in the given face.
QLabel *namedLabel(QWidget *parent, const QString &name, const QString &text, const QFont &font);

// Turns every letter typed into an edit into a capital (or a small letter), as it is typed.
class LetterCaseValidator : public QValidator {
public:
    enum class Case { Upper, Lower };
    LetterCaseValidator(Case letterCase, QObject *parent)
        : QValidator(parent), m_case(letterCase) {}
    State validate(QString &input, int &pos) const override;

private:
    Case m_case;
};

void setUpperCase(QLineEdit *edit);
void setLowerCase(QLineEdit *edit);

// Makes a password edit show every character as "*", under any theme.
void showPasswordAsStars(QLineEdit *edit);

// An edit with an input mask whose blank positions show as "_" and read as blanks: its text
// keeps the mask's literals and blanks, so that an untouched CPF edit reads "   .   .   -  "
// and a partly typed value keeps its length (QLineEdit::text() drops them). A click in the
// empty part of the edit puts the cursor on the first blank position, so that typing starts
// there. The mask is Qt's (digits "9", literals as they are).
class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    MaskEdit(QWidget *parent, const QString &mask);
    void setMask(const QString &mask);
    QString text() const;
    // The text of the untouched edit: the mask's literals with blanks in every position.
    QString emptyText() const;
    bool isBlank() const { return text() == emptyText(); }
    // The mask with "_" for the blanks, from a field's edit mask ("999.999.999-99;1;").
    static QString fromFieldMask(const QString &fieldMask);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void keepCursorInTypedPart();
    QString m_empty;
};

// The CPF edit: eleven digit positions in the pattern 999.999.999-99.
class CpfEdit : public MaskEdit {
    Q_OBJECT
public:
    explicit CpfEdit(QWidget *parent);

    static const QString Empty; // "   .   .   -  "
};
