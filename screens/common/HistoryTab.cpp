#include "screens/common/HistoryTab.h"

#include "data/sql/Errors.h"
#include "data/tables/History.h"
#include "screens/common/Edits.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

const QString HistoryPage::TabCaption = QStringLiteral("  HISTÓRICO     ");

HistoryPage::HistoryPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabhistorico"));
    QWidget *page = this;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    lbhistorico = new QLabel(page);
    lbhistorico->setObjectName(QStringLiteral("lbhistorico"));
    lbhistorico->setFont(narrowFont(10, false));
    lbhistorico->setVisible(false);
    layout->addWidget(lbhistorico);
    gridhistorico = new QTableWidget(0, 5, page);
    gridhistorico->setObjectName(QStringLiteral("gridhistorico"));
    gridhistorico->setAccessibleName(QStringLiteral("HISTÓRICO"));
    gridhistorico->setHorizontalHeaderLabels({QStringLiteral("DATA / HORA"),
                                              QStringLiteral("USUÁRIO"), QStringLiteral("CAMPO"),
                                              QStringLiteral("ANTES"), QStringLiteral("DEPOIS")});
    gridhistorico->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridhistorico->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab and Shift+Tab leave the grid for the next control, as in the lists' grids; the
    // arrows move between its rows. Qt's own Tab walk of the cells would never leave it.
    gridhistorico->setTabKeyNavigation(false);
    gridhistorico->setFont(narrowFont(10, false));
    gridhistorico->horizontalHeader()->setFont(narrowFont(10, true));
    gridhistorico->verticalHeader()->setVisible(false);
    gridhistorico->verticalHeader()->setDefaultSectionSize(22);
    gridhistorico->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every cell shown whole: the moment, the author and the field as wide as they are, the
    // values before and after sharing the rest, a value of several lines on as many lines.
    gridhistorico->setWordWrap(true);
    QHeaderView *header = gridhistorico->horizontalHeader();
    for (int c = 0; c < 3; ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    layout->addWidget(gridhistorico, 1);
}

QTabWidget *historyPageControl(QWidget *parent, HistoryPage *&page) {
    auto *tabs = new QTabWidget(parent);
    tabs->setObjectName(QStringLiteral("PageHistorico"));
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->tabBar()->setFont(narrowFont(11, true));
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    page = new HistoryPage(tabs);
    tabs->addTab(page, HistoryPage::TabCaption);
    return tabs;
}

void HistoryPage::load(Connection &connection, const QString &table, const QVariant &key) {
    gridhistorico->setRowCount(0);
    lbhistorico->setVisible(false);
    if (key.isNull()) return;
    std::vector<History::Change> changes;
    try {
        changes = History::read(connection, table, key);
    } catch (const DbError &e) {
        // The form works without its history: say why it is missing.
        lbhistorico->setText(QStringLiteral("Histórico indisponível: ") + e.message());
        lbhistorico->setVisible(true);
        return;
    }
    gridhistorico->setRowCount(int(changes.size()));
    int row = 0;
    for (const History::Change &c : changes) {
        const QString cells[] = {c.when, c.who, c.field, c.before, c.after};
        // The hint holds the value whole, where only its changed lines are shown.
        const QString hints[] = {c.when, c.who, c.field, c.wholeBefore, c.wholeAfter};
        for (int col = 0; col < 5; ++col) {
            auto *item = new QTableWidgetItem(cells[col]);
            item->setToolTip(hints[col]);
            gridhistorico->setItem(row, col, item);
        }
        ++row;
    }
}
