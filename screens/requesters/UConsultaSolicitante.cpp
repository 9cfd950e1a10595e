/*
 * Fits the general list screen to requesters: a frame supplies the texts, the data source and the
 * status words, and the base class supplies the boxes, grid, buttons and menu. The base's list and
 * search hooks lead to the load methods, which replace the rows shown. Registering, changing and
 * switching the status work on tbresponsavel, the same dataset that the requester form edits.
 */
#include "screens/requesters/UConsultaSolicitante.h"

#include "data/sql/Dataset.h"
#include "data/tables/Requesters.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/Handlers.h"
#include "screens/requesters/UCadastroSolicitante.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// A free function, because the base class needs the frame before any member of the screen exists.
// The status field with its green and red words tells active rows from inactive ones.
ListScreen::Frame requesterFrame(Tfdm &dm) {
    ListScreen::Frame f;
    f.source = &dm.dsresponsavel;
    f.searchTitle = QStringLiteral("LOCALIZAR SOLICITANTE    ");
    f.firstBoxName = QStringLiteral("cheqativo");
    f.firstBoxCaption = QStringLiteral(" ATIVOS");
    f.secondBoxName = QStringLiteral("cheqinativo");
    f.secondBoxCaption = QStringLiteral(" INATIVOS   ");
    f.tabCaption = QStringLiteral("   SOLICITANTES      ");
    f.gridName = QStringLiteral("gridsolicitante");
    f.statusField = Requesters::StatusField;
    f.greenWord = Requesters::Ativo;
    f.redWord = Requesters::Inativo;
    return f;
}

} // namespace

// cheqativo, cheqinativo and gridsolicitante are second names for controls the base class has
// already built, not new ones.
TFConsulta_Solicitante::TFConsulta_Solicitante(Tfdm &dm, QWidget *parent)
    : ListScreen(dm, parent, requesterFrame(dm)), cheqativo(firstBox), cheqinativo(secondBox),
      gridsolicitante(grid) {
    setObjectName(QStringLiteral("FConsulta_Solicitante"));

    // The list is not printed.
    BitBtn4->setEnabled(false);
    connect(BitBtn1, &QPushButton::clicked, this,
            handler(this, &TFConsulta_Solicitante::Cadastrar));
    connect(BitBtn2, &QPushButton::clicked, this, handler(this, &TFConsulta_Solicitante::Alterar));

    gridsolicitante->addColumn(QStringLiteral("resp_chr_cpf"), QStringLiteral("CPF"), 120,
                               Qt::AlignCenter);
    gridsolicitante->addColumn(QStringLiteral("resp_var_responsavel"),
                               QStringLiteral("SOLICITANTE "), 350, Qt::AlignLeft);
    gridsolicitante->addColumn(QStringLiteral("resp_var_nomeentidade"), QStringLiteral("ENTIDADE"),
                               350, Qt::AlignLeft);
    gridsolicitante->addColumn(Requesters::StatusField, QStringLiteral("STATUS"), 0,
                               Qt::AlignCenter);

    InativarSolicitante1 = popupMenu()->addAction(QStringLiteral("Ativar  |  Inativar "));
    InativarSolicitante1->setObjectName(QStringLiteral("InativarSolicitante1"));
    connect(InativarSolicitante1, &QAction::triggered, this,
            handler(this, &TFConsulta_Solicitante::InativarSolicitante1Click));

    // The search group comes first in tab order, before the button bar; the rest follows the
    // screen.
    setFirstInTabOrder(grupolocalizar);
}

// Ticking the box here keeps it in step with the rows when the list is loaded from code and not by
// a click.
void TFConsulta_Solicitante::Carrega_SolicitanteAtivos() {
    loadList(Requesters::activeList());
    tickBox(cheqativo);
}

void TFConsulta_Solicitante::Carrega_SolicitanteInativo() {
    loadList(Requesters::inactiveList());
    tickBox(cheqinativo);
}

// Unlike the two loads above, a search leaves the boxes as they are.
void TFConsulta_Solicitante::Localizar_Solicitante() {
    loadList(Requesters::nameSearch(edlocalizar->text()));
}

// Differs from Alterar only in the mode passed on, by which the form chooses its checks and the
// values it sets.
void TFConsulta_Solicitante::Cadastrar() {
    openRecordForm(FCad_Solicitante, this, fdm->tbresponsavel, FormMode::Cadastro);
}

void TFConsulta_Solicitante::Alterar() {
    openRecordForm(FCad_Solicitante, this, fdm->tbresponsavel, FormMode::Alteracao);
}

// One menu entry serves both directions, so both status words are passed along with the field that
// holds them.
void TFConsulta_Solicitante::InativarSolicitante1Click() {
    switchStatus(fdm->tbresponsavel, Requesters::StatusField, Requesters::Ativo,
                 Requesters::Inativo, QStringLiteral("Solicitante"),
                 QStringLiteral("resp_var_responsavel"));
}
