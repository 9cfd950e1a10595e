#include "screens/common/ListScreen.h"

#include "data/sql/Dataset.h"
#include "screens/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DbControls.h"
#include "screens/common/Edits.h"
#include "screens/common/GridExport.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QFrame *colourBlock(QWidget *parent, const QString &name, const QColor &colour, QSize size) {
    auto *block = new QFrame(parent);
    block->setObjectName(name);
    block->setFixedSize(size);
    block->setAutoFillBackground(true);
    QPalette pal = block->palette();
    pal.setColor(QPalette::Window, colour);
    block->setPalette(pal);
    return block;
}

QGroupBox *group(QWidget *parent, const QString &name, int height) {
    auto *box = new QGroupBox(parent);
    box->setObjectName(name);
    box->setFixedHeight(height);
    return box;
}

} // namespace

ListScreen::ListScreen(Tfdm &dm, QWidget *parent, const Frame &frame)
    : Screen(&dm, parent, {QSize(884, 662), true, true}) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(4);

    // Button bar.
    grupobotoes = group(this, QStringLiteral("grupobotoes"), 47);
    auto *buttons = new QHBoxLayout(grupobotoes);
    m_buttons = buttons;
    buttons->setContentsMargins(6, 6, 6, 6);
    auto button = [&](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, grupobotoes);
        b->setObjectName(name);
        b->setFont(narrowFont(11, true));
        b->setFixedWidth(199);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral(" Cadastrar  |  *"));
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral(" Alterar  |  *"));
    BitBtn4 = button(QStringLiteral("BitBtn4"), QStringLiteral(" Imprimir  |  *"));
    btnexportar = button(QStringLiteral("btnexportar"), QStringLiteral(" Exportar  |  *"));
    btnexportar->setFixedWidth(140);
    btnexportar->setToolTip(
        QStringLiteral("Salvar as linhas da lista em planilha (.xlsx ou .csv)"));
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral(" Fechar  |  *"));
    btnminimizar = new QPushButton(QStringLiteral("-"), grupobotoes);
    btnminimizar->setObjectName(QStringLiteral("btnminimizar"));
    btnminimizar->setFont(narrowFont(11, true));
    btnminimizar->setFixedWidth(22);
    btnminimizar->setToolTip(QStringLiteral("Minimizar"));
    btnminimizar->setAutoDefault(false);
    btnminimizar->setStyleSheet(QStringLiteral("padding: 0px;")); // room for its caption
    buttons->addWidget(btnminimizar);
    buttons->addStretch();
    m_layout->addWidget(grupobotoes);

    // Search group.
    grupolocalizar = group(this, QStringLiteral("grupolocalizar"), 77);
    auto *search = new QVBoxLayout(grupolocalizar);
    search->setContentsMargins(8, 6, 8, 8);
    lblocalizar = new QLabel(frame.searchTitle, grupolocalizar);
    lblocalizar->setObjectName(QStringLiteral("lblocalizar"));
    lblocalizar->setFont(narrowFont(11, true));
    edlocalizar = new QLineEdit(grupolocalizar);
    edlocalizar->setObjectName(QStringLiteral("edlocalizar"));
    edlocalizar->setFixedWidth(824);
    edlocalizar->setFont(narrowFont(12, false));
    setUpperCase(edlocalizar);
    lblocalizar->setBuddy(edlocalizar);
    search->addWidget(lblocalizar);
    search->addWidget(edlocalizar);
    m_layout->addWidget(grupolocalizar);

    // Status group: the legend of the marker colours and the two boxes.
    grupostatus = group(this, QStringLiteral("grupostatus"), 50);
    auto *status = new QHBoxLayout(grupostatus);
    status->setContentsMargins(8, 4, 8, 4);
    status->setSpacing(8);
    const QColor desktop(58, 110, 165);
    auto separator = [&](const QString &name) {
        status->addWidget(colourBlock(grupostatus, name, desktop, QSize(3, 30)));
    };
    auto box = [&](const QString &name, const QString &caption) {
        auto *b = new QCheckBox(caption, grupostatus);
        b->setObjectName(name);
        b->setFont(narrowFont(11, true));
        return b;
    };
    separator(QStringLiteral("barra1"));
    corverde =
        colourBlock(grupostatus, QStringLiteral("corverde"), DataGrid::MarkerGreen, QSize(24, 15));
    status->addWidget(corverde);
    firstBox = box(frame.firstBoxName, frame.firstBoxCaption);
    status->addWidget(firstBox);
    separator(QStringLiteral("barra2"));
    corvermelha =
        colourBlock(grupostatus, QStringLiteral("corvermelha"), DataGrid::MarkerRed, QSize(24, 15));
    status->addWidget(corvermelha);
    secondBox = box(frame.secondBoxName, frame.secondBoxCaption);
    status->addWidget(secondBox);
    separator(QStringLiteral("barra3"));
    status->addStretch();
    m_layout->addWidget(grupostatus);

    // The single tab with the grid.
    pagelista = new QTabWidget(this);
    pagelista->setObjectName(QStringLiteral("pagelista"));
    pagelista->setFocusPolicy(Qt::NoFocus);
    tablista = new QWidget(pagelista);
    tablista->setObjectName(QStringLiteral("tablista"));
    auto *tabLayout = new QVBoxLayout(tablista);
    tabLayout->setContentsMargins(2, 2, 2, 2);
    grid = new DataGrid(tablista);
    grid->setObjectName(frame.gridName);
    grid->setAccessibleName(frame.tabCaption.trimmed());
    grid->setDataSource(frame.source);
    grid->setMarkerRule(frame.statusField, frame.greenWord, frame.redWord);
    grid->addColumn(QStringLiteral("marcar"), QStringLiteral("*"), 30, Qt::AlignCenter);
    tabLayout->addWidget(grid);
    pagelista->addTab(tablista, frame.tabCaption);
    pagelista->tabBar()->setFont(narrowFont(11, true));
    pagelista->tabBar()->setFocusPolicy(Qt::NoFocus);
    m_layout->addWidget(pagelista, 1);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    grid->setPopupMenu(m_popup);

    // The rules every list shares.
    m_exportName = frame.tabCaption.trimmed();
    connect(btnexportar, &QPushButton::clicked, this, handler(this, &ListScreen::exportList));
    connect(BitBtn3, &QPushButton::clicked, this, [this] { close(); });
    connect(btnminimizar, &QPushButton::clicked, this, [] { minimizeApplication(); });
    connect(firstBox, &QCheckBox::toggled, this,
            [this](bool checked) { runHandler([&] { boxToggled(firstBox, checked); }); });
    connect(secondBox, &QCheckBox::toggled, this,
            [this](bool checked) { runHandler([&] { boxToggled(secondBox, checked); }); });
    connect(edlocalizar, &QLineEdit::textChanged, this, handler(this, &ListScreen::searchAction));
    connect(grid, &DataGrid::titleClicked, this,
            [this](const QString &field) { runHandler([&] { gridTitleClick(field); }); });
    connect(grid, &DataGrid::gridDoubleClicked, this,
            handler(this, &ListScreen::doubleClickAction));
    // Tab order: the screen from top to bottom, from the button bar to the grid (Screen).
}

Dataset *ListScreen::dataset() const {
    return grid->dataset();
}

void ListScreen::FormShow() {
    firstListAction();
    edlocalizar->setFocus();
}

void ListScreen::loadList(const QString &sql, const QVariantList &params) {
    dataset()->load(sql, params);
}

void ListScreen::tickBox(QCheckBox *box) {
    QScopedValueRollback guard(m_ticking, true);
    box->setChecked(true);
}

void ListScreen::switchStatus(Dataset &records, const QString &statusField,
                              const QString &activeWord, const QString &inactiveWord,
                              const QString &noun, const QString &nameField) {
    if (!records.isOpen() || records.isEmpty()) return;
    const QString status = records.text(statusField);
    QString verb;
    QString newStatus;
    if (status == activeWord) {
        verb = QStringLiteral("Inativar");
        newStatus = inactiveWord;
    } else if (status == inactiveWord) {
        verb = QStringLiteral("Ativar");
        newStatus = activeWord;
    } else {
        return;
    }
    const QString text = noun + QStringLiteral("\r\r") + records.text(nameField) +
                         QStringLiteral("\r\rDeseja %1 %2 ?").arg(verb, noun);
    if (!Messages::question(QStringLiteral("AVISO"), text)) return;
    records.edit();
    records.setValue(statusField, newStatus);
    records.post();
    firstListAction();
}

QPushButton *ListScreen::addBarButton(const QString &name, const QString &caption, int width) {
    auto *b = new QPushButton(caption, grupobotoes);
    b->setObjectName(name);
    b->setFont(BitBtn1->font());
    b->setFixedWidth(width);
    b->setAutoDefault(false);
    m_buttons->insertWidget(m_buttons->indexOf(BitBtn3), b);
    return b;
}

void ListScreen::addGroup(QWidget *group) {
    m_layout->insertWidget(m_layout->indexOf(grupolocalizar) + 1, group);
}

void ListScreen::boxToggled(QCheckBox *box, bool checked) {
    // Clearing a box loads nothing: the list keeps its rows.
    if (!checked) return;
    QCheckBox *other = box == firstBox ? secondBox : firstBox;
    other->setChecked(false);
    if (m_ticking) return; // ticked by the load action that has just loaded the list
    if (box == firstBox)
        firstListAction();
    else
        secondListAction();
}

void ListScreen::exportList() {
    GridExport::exportGrid(this, *grid, m_exportName);
}

void ListScreen::gridTitleClick(const QString &field) {
    // Sorts the rows already loaded, in memory; the order stays with the dataset.
    dataset()->setIndexFieldNames(field);
}
