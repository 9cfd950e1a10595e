#pragma once

#include <QDate>
#include <QGroupBox>
#include <QString>

class DbDateEdit;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

// The date search of the visit list and of the visits panel, one group: the entity drop-down
// ("TODAS" or an entity), the start and end dates and "> Gerar", side by side with their
// captions above. The screen fills the drop-down and says what "> Gerar" does.
//
// One rule for an end before the start, on both screens: it is refused when the focus leaves
// the end date (an empty end after a start counts as earlier, as the null date is earlier than
// any date): "Data Final Menor que Data Inicial.", both dates emptied, the cursor on the start.
// "> Gerar" then finds the start missing.
class DateRangeFilter : public QGroupBox {
    Q_OBJECT
public:
    DateRangeFilter(QWidget *parent, const QString &name);

    QLabel *lbentidade;
    QComboBox *cbentidade;
    QLabel *lbdatainicial;
    DbDateEdit *mdinicial;
    QLabel *lbdatafinal;
    DbDateEdit *mdfinal;
    QPushButton *btngerar;

    // A button after the others, in their face (the visit list's "> Cancelar").
    QPushButton *addButton(const QString &name, const QString &caption);
    // A control of the screen's own after the buttons (the panel's totals).
    void addToRow(QWidget *control);

    struct Search {
        QString entityItem; // "TODAS" or an entity of the drop-down
        QDate from, to;     // bounds included
    };
    // The search asked for. Warns and stops (Abort), the cursor on the control, when no entity
    // is chosen or a date is empty, in that order; a partly typed date stops with a message
    // naming it.
    Search search() const;

    // The end-before-start rule (run when the focus leaves the end date).
    void checkRange();

private:
    QGridLayout *m_grid;
    int m_nextColumn = 0;
};
