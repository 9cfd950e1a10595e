#include "screens/common/Edits.h"

#include <QProxyStyle>
#include <QTimer>

QFont narrowFont(int points, bool bold, bool italic) {
    QFont font(QStringLiteral("Arial Narrow"));
    font.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")});
    font.setPointSize(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QValidator::State LetterCaseValidator::validate(QString &input, int &pos) const {
    // A letter may change its length ("ß" becomes "SS"): the cursor stays after what was typed.
    auto convert = [this](const QString &t) {
        return m_case == Case::Upper ? t.toUpper() : t.toLower();
    };
    const QString head = convert(input.left(pos));
    input = head + convert(input.mid(pos));
    pos = int(head.size());
    return Acceptable;
}

void setUpperCase(QLineEdit *edit) {
    edit->setValidator(new LetterCaseValidator(LetterCaseValidator::Case::Upper, edit));
}

void setLowerCase(QLineEdit *edit) {
    edit->setValidator(new LetterCaseValidator(LetterCaseValidator::Case::Lower, edit));
}

namespace {

class PasswordCharStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void showPasswordAsStars(QLineEdit *edit) {
    edit->setEchoMode(QLineEdit::Password);
    auto *stars = new PasswordCharStyle;
    stars->setParent(edit);
    edit->setStyle(stars);
}

const QString CpfEdit::Empty = QStringLiteral("   .   .   -  ");

CpfEdit::CpfEdit(QWidget *parent) : QLineEdit(parent) {
    setInputMask(QStringLiteral("999.999.999-99;_"));
    setMaxLength(14);
}

QString CpfEdit::text() const {
    // The mask admits only digits, so every "_" on display is a blank position.
    return displayText().replace(QLatin1Char('_'), QLatin1Char(' '));
}

void CpfEdit::keepCursorInTypedPart() {
    // On the first blank position after the last digit typed (the first position when none
    // is); a full CPF keeps the cursor where the click put it.
    const QString shown = displayText();
    int lastDigit = -1;
    for (int i = 0; i < shown.size(); ++i)
        if (shown.at(i).isDigit()) lastDigit = i;
    const int blank = int(shown.indexOf(QLatin1Char('_'), lastDigit + 1));
    if (blank >= 0 && cursorPosition() > blank && !hasSelectedText()) setCursorPosition(blank);
}

void CpfEdit::mouseReleaseEvent(QMouseEvent *event) {
    QLineEdit::mouseReleaseEvent(event);
    keepCursorInTypedPart();
}

void CpfEdit::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    keepCursorInTypedPart();
}
