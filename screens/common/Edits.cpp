#include "screens/common/Edits.h"

#include <QLabel>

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

QLabel *namedLabel(QWidget *parent, const QString &name, const QString &text, const QFont &font) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(font);
    return l;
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

CpfEdit::CpfEdit(QWidget *parent) : MaskEdit(parent, QStringLiteral("999.999.999-99")) {}

MaskEdit::MaskEdit(QWidget *parent, const QString &mask) : QLineEdit(parent) {
    setMask(mask);
}

void MaskEdit::setMask(const QString &mask) {
    setInputMask(mask + QStringLiteral(";_"));
    setMaxLength(int(mask.size()));
    m_empty = mask;
    for (QChar &c : m_empty)
        if (c == QLatin1Char('9') || c == QLatin1Char('0')) c = QLatin1Char(' ');
}

QString MaskEdit::fromFieldMask(const QString &fieldMask) {
    return fieldMask.section(QLatin1Char(';'), 0, 0);
}

QString MaskEdit::emptyText() const {
    return m_empty;
}

QString MaskEdit::text() const {
    // The masks admit only digits, so every "_" on display is a blank position.
    return displayText().replace(QLatin1Char('_'), QLatin1Char(' '));
}

void MaskEdit::keepCursorInTypedPart() {
    // On the first blank position after the last digit typed (the first position when none
    // is); a full value keeps the cursor where the click put it.
    const QString shown = displayText();
    int lastDigit = -1;
    for (int i = 0; i < shown.size(); ++i)
        if (shown.at(i).isDigit()) lastDigit = i;
    const int blank = int(shown.indexOf(QLatin1Char('_'), lastDigit + 1));
    if (blank >= 0 && cursorPosition() > blank && !hasSelectedText()) setCursorPosition(blank);
}

void MaskEdit::mouseReleaseEvent(QMouseEvent *event) {
    QLineEdit::mouseReleaseEvent(event);
    keepCursorInTypedPart();
}

void MaskEdit::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    keepCursorInTypedPart();
}
