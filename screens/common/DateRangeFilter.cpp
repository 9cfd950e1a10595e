#include "screens/common/DateRangeFilter.h"

#include "screens/common/Accessibility.h"
#include "screens/common/DbControls.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

DateRangeFilter::DateRangeFilter(QWidget *parent, const QString &name) : QGroupBox(parent) {
    setObjectName(name);
    setFixedHeight(72);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(8, 4, 8, 6);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(2);
    auto caption = [&](const QString &objectName, const QString &text, int column) {
        QLabel *l = namedLabel(this, objectName, text, narrowFont(11, true));
        m_grid->addWidget(l, 0, column);
        return l;
    };
    lbentidade = caption(QStringLiteral("lbentidade"), QStringLiteral("ENTIDADE "), 0);
    cbentidade = new DropDownList(this);
    cbentidade->setObjectName(QStringLiteral("cbentidade"));
    cbentidade->setAccessibleName(QStringLiteral("ENTIDADE"));
    cbentidade->setEditable(false);
    cbentidade->setFixedWidth(420);
    cbentidade->setFont(narrowFont(11, false));
    m_grid->addWidget(cbentidade, 1, 0);
    lbdatainicial = caption(QStringLiteral("lbdatainicial"), QStringLiteral("DATA INICIO"), 1);
    mdinicial =
        DbDateEdit::searchEntry(this, QStringLiteral("mdinicial"), QStringLiteral("DATA INICIO"));
    m_grid->addWidget(mdinicial, 1, 1);
    lbdatafinal = caption(QStringLiteral("lbdatafinal"), QStringLiteral("DATA FINAL"), 2);
    mdfinal =
        DbDateEdit::searchEntry(this, QStringLiteral("mdfinal"), QStringLiteral("DATA FINAL"));
    m_grid->addWidget(mdfinal, 1, 2);
    m_nextColumn = 3;
    btngerar = addButton(QStringLiteral("btngerar"), QStringLiteral("> Gerar"));
    lbentidade->setBuddy(cbentidade);
    lbdatainicial->setBuddy(mdinicial->lineEdit());
    lbdatafinal->setBuddy(mdfinal->lineEdit());

    onExit(mdfinal->lineEdit(), this, &DateRangeFilter::checkRange);
}

QPushButton *DateRangeFilter::addButton(const QString &name, const QString &caption) {
    auto *b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setFont(narrowFont(11, true));
    b->setFixedWidth(100);
    b->setAutoDefault(false);
    addToRow(b);
    return b;
}

void DateRangeFilter::addToRow(QWidget *control) {
    // The empty column after the last control takes the width left over.
    m_grid->setColumnStretch(m_nextColumn, 0);
    m_grid->addWidget(control, 1, m_nextColumn++);
    m_grid->setColumnStretch(m_nextColumn, 1);
}

DateRangeFilter::Search DateRangeFilter::search() const {
    if (cbentidade->currentText().isEmpty()) {
        cbentidade->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Escolher TODAS ou uma Entidade."));
    }
    if (mdinicial->isBlank()) {
        mdinicial->lineEdit()->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Escolha Data Inicial."));
    }
    if (mdfinal->isBlank()) {
        mdfinal->lineEdit()->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Escolha Data Final."));
    }
    const QDate from = mdinicial->date();
    const QDate to = mdfinal->date();
    return {cbentidade->currentText(), from, to};
}

void DateRangeFilter::checkRange() {
    // An empty date reads as the null date, earlier than any date typed.
    const QDate from = mdinicial->date();
    const QDate to = mdfinal->date();
    const bool earlier = to.isNull() ? !from.isNull() : (!from.isNull() && to < from);
    if (!earlier) return;
    Messages::warning(QStringLiteral("DATA INCORRETA"),
                      QStringLiteral("Data Final Menor que Data Inicial."));
    mdinicial->lineEdit()->setFocus();
    mdinicial->clear();
    mdfinal->clear();
}
