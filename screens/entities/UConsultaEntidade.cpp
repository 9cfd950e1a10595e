/*
 * Sets up the shared ListScreen for entities. entityFrame describes the list to the base class,
 * and the constructor then adds the grid's columns and the popup menu. The overrides in the header
 * send the base's list, search and double-click actions to the methods here, which load lists
 * built by Entities or act on fdm->tbentidade, the dataset the entity form edits too.
 */
#include "screens/entities/UConsultaEntidade.h"

#include "data/sql/Dataset.h"
#include "data/tables/Entities.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/Handlers.h"
#include "screens/entities/UCadastroEntidade.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

ListScreen::Frame entityFrame(Tfdm &dm) {
    ListScreen::Frame f;
    f.source = &dm.dsentidade;
    f.searchTitle = QStringLiteral("LOCALIZAR ENTIDADE    ");
    f.firstBoxName = QStringLiteral("cheqativa");
    f.firstBoxCaption = QStringLiteral(" ATIVAS");
    f.secondBoxName = QStringLiteral("cheqinativa");
    f.secondBoxCaption = QStringLiteral(" INATIVAS   ");
    f.tabCaption = QStringLiteral("   ENTIDADES      ");
    f.gridName = QStringLiteral("gridentidade");
    // The same field and words go to switchStatus in InativarSolicitante1Click. Change them in
    // both places together, or the frame would describe other states than the switch writes.
    f.statusField = Entities::StatusField;
    f.greenWord = Entities::Ativa;
    f.redWord = Entities::Inativa;
    return f;
}

} // namespace

// ListScreen is built before these members, so firstBox, secondBox and grid already exist here.
// The three members are further pointers to those same controls, not controls of their own.
TFConsulta_Entidade::TFConsulta_Entidade(Tfdm &dm, QWidget *parent)
    : ListScreen(dm, parent, entityFrame(dm)), cheqativa(firstBox), cheqinativa(secondBox),
      gridentidade(grid) {
    setObjectName(QStringLiteral("FConsulta_Entidade"));

    // No screen adds entities, and the list is not printed.
    BitBtn1->setEnabled(false);
    BitBtn4->setEnabled(false);
    // This button, the menu's Alterar1 and a double click all end in Alterar.
    connect(BitBtn2, &QPushButton::clicked, this, handler(this, &TFConsulta_Entidade::Alterar));

    gridentidade->addColumn(QStringLiteral("enti_var_numentidade"), QStringLiteral("Nº ENT."), 80,
                            Qt::AlignCenter);
    gridentidade->addColumn(QStringLiteral("enti_var_nomeentidade"), QStringLiteral("ENTIDADE"),
                            380, Qt::AlignLeft);
    gridentidade->addColumn(QStringLiteral("usua_var_cidadeentidade"), QStringLiteral("CIDADE"),
                            270, Qt::AlignLeft);
    gridentidade->addColumn(QStringLiteral("enti_var_status"), QStringLiteral("STATUS"), 120,
                            Qt::AlignCenter);

    InativarSolicitante1 = popupMenu()->addAction(QStringLiteral("Ativar  |  Inativar "));
    InativarSolicitante1->setObjectName(QStringLiteral("InativarSolicitante1"));
    Alterar1 = popupMenu()->addAction(QStringLiteral("Alterar "));
    Alterar1->setObjectName(QStringLiteral("Alterar1"));
    connect(InativarSolicitante1, &QAction::triggered, this,
            handler(this, &TFConsulta_Entidade::InativarSolicitante1Click));
    connect(Alterar1, &QAction::triggered, this, handler(this, &TFConsulta_Entidade::Alterar));
}

void TFConsulta_Entidade::Carrega_EntidadeAtiva() {
    loadList(Entities::activeList());
    // Ticked only after loadList returns, so a load that throws leaves the boxes as they were.
    tickBox(cheqativa);
}

void TFConsulta_Entidade::Carrega_EntidadeInativa() {
    loadList(Entities::inactiveList());
    tickBox(cheqinativa);
}

void TFConsulta_Entidade::Localizar_Entidade() {
    loadList(Entities::nameSearch(edlocalizar->text()));
}

void TFConsulta_Entidade::Alterar() {
    // The mode matters: the form's btncadastrarClick saves only under Alteracao and returns at
    // once under another one.
    openRecordForm(FCad_Entidade, this, fdm->tbentidade, FormMode::Alteracao);
}

void TFConsulta_Entidade::InativarSolicitante1Click() {
    switchStatus(fdm->tbentidade, Entities::StatusField, Entities::Ativa, Entities::Inativa,
                 QStringLiteral("Entidade"), QStringLiteral("enti_var_nomeentidade"));
}
