#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

class QWidget;

// The keyboard and screen-reader side of every screen, worked out from what the screen shows
// rather than written per screen, so that a control added to a screen falls into place.

// Chains the Tab order of a window's visible controls as they stand on the screen: row by row
// from top to bottom (controls whose middles lie within a row's height share it), left to right
// within a row, button bars included; a compound control (a date edit) moves as one. `first`,
// when given, is a control or a group of controls put at the front (in their own order) for a
// screen whose design starts elsewhere; the rest follows from the top.
// Returns the controls in their new order.
QList<QWidget *> orderTabsByPosition(QWidget *window, QWidget *first = nullptr);
// That order, as the window's controls stand now, without chaining them.
QList<QWidget *> tabOrderOf(QWidget *window, QWidget *first = nullptr);

// Gives every control of a window that has no accessible name the name a screen reader says:
// - an edit, combo box or memo: the text of the label whose buddy it is, or else of the label
//   standing right above it or to its left;
// - a date edit: its own name on the edit, and "Calendário (NAME)" on its calendar button;
// - a button or check box: its caption without the decoration (" Cadastrar  |  *" is
//   "Cadastrar", "> Gerar" is "Gerar"), or its hint when the caption has no word ("-").
void nameControls(QWidget *window);

// A caption as a screen reader should say it: no decoration, no mnemonic, single blanks.
QString spokenCaption(const QString &caption);

// A drop-down list that screen readers hear by its name (its label's) with the item chosen as
// its value, on every system. Qt's own interface names a plain QComboBox by its current text
// on Linux ("TODAS"); the client's drop-down lists, this class and the data-aware ones, get the
// interface of installAccessibleInterfaces instead.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

// Installs, once, the interfaces screen readers get for the client's own drop-down lists.
void installAccessibleInterfaces();
