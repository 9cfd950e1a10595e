#include "screens/requesters/UConsultaSolicitante.h"

#include "data/Dataset.h"
#include "data/Helpers.h"
#include "data/Ufdm.h"
#include "screens/Screens.h"
#include "screens/common/DataGrid.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"
#include "screens/requesters/UCadastroSolicitante.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

// The first list holds the active requesters of the entities with the lowest keys; the
// others are reached through the search box.
const QString TFConsulta_Solicitante::SqlAtivos = QStringLiteral(
    " select \"1\" as marcar, responsavel.* from responsavel where responsavel.resp_var_status "
    "= \"ATIVO\" order by responsavel.enti_int_id asc limit 700");
const QString TFConsulta_Solicitante::SqlInativos = QStringLiteral(
    " select \"1\" as marcar, responsavel.* from responsavel where responsavel.resp_var_status "
    "= \"INATIVO\" order by responsavel.enti_int_id asc");
const QString TFConsulta_Solicitante::SqlLocalizar = QStringLiteral(
    "select '1' as marcar, responsavel.* from responsavel"
    " where responsavel.resp_var_responsavel like ? order by responsavel.enti_int_id asc");

namespace {

const QString Status = QStringLiteral("resp_var_status");

ListScreen::Frame requesterFrame() {
    ListScreen::Frame f;
    f.source = &fdm->dsresponsavel;
    f.searchTitle = QStringLiteral("LOCALIZAR SOLICITANTE    ");
    f.firstBoxName = QStringLiteral("cheqativo");
    f.firstBoxCaption = QStringLiteral(" ATIVOS");
    f.secondBoxName = QStringLiteral("cheqinativo");
    f.secondBoxCaption = QStringLiteral(" INATIVOS   ");
    f.tabCaption = QStringLiteral("   SOLICITANTES      ");
    f.gridName = QStringLiteral("gridsolicitante");
    f.statusField = Status;
    f.greenWord = QStringLiteral("ATIVO");
    f.redWord = QStringLiteral("INATIVO");
    return f;
}

} // namespace

TFConsulta_Solicitante::TFConsulta_Solicitante(QWidget *parent)
    : ListScreen(parent, requesterFrame()), cheqativo(firstBox), cheqinativo(secondBox),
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
    gridsolicitante->addColumn(Status, QStringLiteral("STATUS"), 0, Qt::AlignCenter);

    InativarSolicitante1 = popupMenu()->addAction(QStringLiteral("Ativar  |  Inativar "));
    InativarSolicitante1->setObjectName(QStringLiteral("InativarSolicitante1"));
    connect(InativarSolicitante1, &QAction::triggered, this,
            handler(this, &TFConsulta_Solicitante::InativarSolicitante1Click));

    // The search group comes first in tab order, before the button bar.
    setTabOrder(edlocalizar, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn4);
    setTabOrder(BitBtn4, BitBtn3);
    setTabOrder(BitBtn3, btnminimizar);
    setTabOrder(btnminimizar, cheqativo);
    setTabOrder(cheqativo, cheqinativo);
    setTabOrder(cheqinativo, gridsolicitante);
}

void TFConsulta_Solicitante::Carrega_SolicitanteAtivos() {
    loadList(SqlAtivos);
    tickBox(cheqativo);
}

void TFConsulta_Solicitante::Carrega_SolicitanteInativo() {
    loadList(SqlInativos);
    tickBox(cheqinativo);
}

void TFConsulta_Solicitante::Localizar_Solicitante() {
    loadList(SqlLocalizar, {likeContains(edlocalizar->text())});
}

void TFConsulta_Solicitante::Cadastrar() {
    openScreen(FCad_Solicitante, this, [](TFCad_Solicitante *form) {
        fdm->tbresponsavel.append();
        form->setMode(FormMode::Cadastro);
    });
}

void TFConsulta_Solicitante::Alterar() {
    // On an empty list the edit stops the action before the form is shown.
    openScreen(FCad_Solicitante, this, [](TFCad_Solicitante *form) {
        fdm->tbresponsavel.edit();
        form->setMode(FormMode::Alteracao);
    });
}

void TFConsulta_Solicitante::InativarSolicitante1Click() {
    Dataset &solicitantes = fdm->tbresponsavel;
    if (!solicitantes.isOpen() || solicitantes.isEmpty()) return;
    const QString status = solicitantes.text(Status);
    QString question;
    QString newStatus;
    if (status == QLatin1String("ATIVO")) {
        question = QStringLiteral("Deseja Inativar Solicitante ?");
        newStatus = QStringLiteral("INATIVO");
    } else if (status == QLatin1String("INATIVO")) {
        question = QStringLiteral("Deseja Ativar Solicitante ?");
        newStatus = QStringLiteral("ATIVO");
    } else {
        return;
    }
    const QString text = QStringLiteral("Solicitante\r\r") +
                         solicitantes.text(QStringLiteral("resp_var_responsavel")) +
                         QStringLiteral("\r\r") + question;
    if (!Messages::question(QStringLiteral("AVISO"), text)) return;
    solicitantes.edit();
    solicitantes.setValue(Status, newStatus);
    solicitantes.post();
    Carrega_SolicitanteAtivos();
}
