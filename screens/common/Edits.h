#pragma once

#include <QFont>
#include <QLineEdit>
#include <QValidator>

// The screens' face: Arial Narrow, or its metric twin Liberation Sans Narrow.
QFont narrowFont(int points, bool bold = false, bool italic = false);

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

// The CPF edit: eleven digit positions in the pattern 999.999.999-99, blanks shown as "_".
// Its text keeps the blank positions as blanks, so that an untouched edit reads
// "   .   .   -  " and a partly typed CPF keeps its length (QLineEdit::text() drops them).
// A click in the empty part of the edit puts the cursor on the first blank position, so
// that typing starts there.
class CpfEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CpfEdit(QWidget *parent);
    QString text() const;

    static const QString Empty; // "   .   .   -  "

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void keepCursorInTypedPart();
};
