#include "screens/common/Accessibility.h"

#include "screens/common/DbControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>

namespace {

// Where a control stands in its window.
QRect placeIn(QWidget *window, QWidget *control) {
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// A compound control (a date edit: an edit and a button) hands its focus to a part of it;
// the Tab order moves it as one piece.
bool isCompound(const QWidget *w) {
    // A page control hands its focus to its tabs, but the controls of its pages are not parts
    // of it.
    if (qobject_cast<const QTabWidget *>(w)) return false;
    return w->focusProxy() && w->isAncestorOf(w->focusProxy()) && (w->focusPolicy() & Qt::TabFocus);
}

bool takesTabFocus(QWidget *window, QWidget *w) {
    if (w->window() != window || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window))
        return false;
    if (w->focusProxy() && !isCompound(w)) return false; // its proxy stands for it
    for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (isCompound(p)) return false; // a part of a compound control
    return true;
}

bool isTextControl(QWidget *w) {
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) ||
           qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w) ||
           qobject_cast<QAbstractSpinBox *>(w);
}

// The control a label names: its buddy, or what the buddy hands its focus to.
QWidget *namedBy(const QLabel *label) {
    QWidget *buddy = label->buddy();
    while (buddy && buddy->focusProxy())
        buddy = buddy->focusProxy();
    return buddy;
}

// The label standing right above the control (its bottom at most a row's height above the
// control's top, the two overlapping across) or on its left in the same row.
QLabel *labelBeside(QWidget *window, QWidget *control, const QList<QLabel *> &labels) {
    const QRect place = placeIn(window, control);
    QLabel *best = nullptr;
    int bestDistance = 0;
    for (QLabel *label : labels) {
        if (!label->isVisibleTo(window) || spokenCaption(label->text()).isEmpty()) continue;
        const QRect l = placeIn(window, label);
        int distance = -1;
        if (l.bottom() <= place.top() + 2 && place.top() - l.bottom() <= 30 &&
            l.right() >= place.left() && l.left() <= place.right())
            distance = place.top() - l.bottom() + std::abs(l.left() - place.left()) / 4;
        else if (l.right() <= place.left() + 2 && place.left() - l.right() <= 40 &&
                 std::abs(l.center().y() - place.center().y()) <= place.height() / 2)
            distance = place.left() - l.right();
        if (distance >= 0 && (!best || distance < bestDistance)) {
            best = label;
            bestDistance = distance;
        }
    }
    return best;
}

// A drop-down list: its name is its accessible name, its value the item shown; its children
// are the popup list (and the edit of an editable one); its action opens or closes the list.
class DropDownInterface : public QAccessibleWidget {
public:
    explicit DropDownInterface(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text t) const override {
        const QString value = box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text()
                                                                       : box()->currentText();
        if (t == QAccessible::Value) return value;
        const QString text = QAccessibleWidget::text(t);
        return t == QAccessible::Name && text.isEmpty() ? value : text;
    }

    int childCount() const override { return box()->isEditable() && box()->lineEdit() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && childCount() == 2)
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child && child->object() && child->object() == this->child(i)->object()) return i;
        return -1;
    }

    QStringList actionNames() const override {
        return {showMenuAction(), pressAction(), setFocusAction()};
    }

    void doAction(const QString &action) override {
        if (action == showMenuAction() || action == pressAction()) {
            if (box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *clientInterface(const QString &className, QObject *object) {
    // Asked with the object's own class first: Qt's interface stays for Qt's own classes.
    auto *box = qobject_cast<QComboBox *>(object);
    if (!box || className.startsWith(u'Q') ||
        className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return new DropDownInterface(box);
}

} // namespace

void installAccessibleInterfaces() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(clientInterface);
}

// A letter or digit of any script, or an underscore: a caption holding one has a word to say.
static bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

QString spokenCaption(const QString &caption) {
    // Written out rather than with regular expressions: every screen names its controls as
    // it is shown, and compiling the expressions cost the login window's first frame.
    // The mnemonic marks: "&" goes, "&&" is a literal "&".
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) {
            text.append(caption[i]);
        } else if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
            text.append(QLatin1Char('&'));
            ++i;
        }
    }
    // The bar and star a caption ends with ("Cadastrar  |  *"), and a leading ">" of a
    // command ("> Gerar").
    qsizetype end = text.size();
    auto skipBlanks = [&text, &end] {
        while (end > 0 && text[end - 1].isSpace()) --end;
    };
    skipBlanks();
    if (end > 0 && text[end - 1] == QLatin1Char('*')) --end;
    skipBlanks();
    if (end > 0 && text[end - 1] == QLatin1Char('|')) text.truncate(end - 1);
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace()) ++start;
    if (start < text.size() && text[start] == QLatin1Char('>')) {
        ++start;
        while (start < text.size() && text[start].isSpace()) ++start;
        text.remove(0, start);
    }
    text = text.simplified();
    if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.trimmed();
}

QList<QWidget *> tabOrderOf(QWidget *window, QWidget *first) {
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (takesTabFocus(window, w)) controls.append(w);

    // Top to bottom first.
    std::stable_sort(controls.begin(), controls.end(), [window](QWidget *a, QWidget *b) {
        return placeIn(window, a).top() < placeIn(window, b).top();
    });
    // Then rows: a control whose middle lies within the row's first control belongs to it.
    QList<QWidget *> ordered;
    for (qsizetype start = 0; start < controls.size();) {
        const QRect head = placeIn(window, controls[start]);
        qsizetype end = start + 1;
        while (end < controls.size() && placeIn(window, controls[end]).center().y() <= head.bottom())
            ++end;
        QList<QWidget *> row = controls.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(), [window](QWidget *a, QWidget *b) {
            return placeIn(window, a).left() < placeIn(window, b).left();
        });
        ordered += row;
        start = end;
    }
    // The leading control or group (with what it holds) moves to the front as it stands.
    if (first) {
        auto leads = [first](QWidget *w) {
            return w == first || first->isAncestorOf(w) || w->isAncestorOf(first);
        };
        std::stable_partition(ordered.begin(), ordered.end(), leads);
    }
    return ordered;
}

QList<QWidget *> orderTabsByPosition(QWidget *window, QWidget *first) {
    const QList<QWidget *> ordered = tabOrderOf(window, first);
    for (qsizetype i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
    return ordered;
}

void nameControls(QWidget *window) {
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        QWidget *control = namedBy(label);
        if (control && control->accessibleName().isEmpty())
            control->setAccessibleName(spokenCaption(label->text()));
    }
    for (DbDateEdit *date : window->findChildren<DbDateEdit *>()) {
        QString name = date->accessibleName().trimmed();
        if (name.isEmpty()) name = date->lineEdit()->accessibleName();
        if (name.isEmpty()) {
            if (QLabel *label = labelBeside(window, date, labels))
                name = spokenCaption(label->text());
        }
        if (name.isEmpty()) continue;
        if (date->lineEdit()->accessibleName().isEmpty()) date->lineEdit()->setAccessibleName(name);
        if (date->calendarButton()->accessibleName().isEmpty())
            date->calendarButton()->setAccessibleName(QStringLiteral("Calendário (%1)").arg(name));
    }
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->accessibleName().isEmpty()) continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            QString name = spokenCaption(button->text());
            if (std::none_of(name.cbegin(), name.cend(), isWordCharacter))
                name = button->toolTip().isEmpty() ? name : spokenCaption(button->toolTip());
            if (!name.isEmpty() && name != button->text()) button->setAccessibleName(name);
        } else if (isTextControl(w)) {
            QWidget *control = w;
            // The line edit inside an editable combo box is named with its box.
            if (qobject_cast<QComboBox *>(w->parentWidget())) continue;
            if (QLabel *label = labelBeside(window, control, labels))
                control->setAccessibleName(spokenCaption(label->text()));
        }
    }
}
