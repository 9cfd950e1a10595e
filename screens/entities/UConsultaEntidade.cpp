#include "screens/entities/UConsultaEntidade.h"

#include "data/Dataset.h"
#include "data/Helpers.h"
#include "data/Ufdm.h"
#include "screens/Screens.h"
#include "screens/common/DataGrid.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"
#include "screens/entities/UCadastroEntidade.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

const QString TFConsulta_Entidade::SqlAtivas = QStringLiteral(
    " select \"1\" as marcar, entidade.* from entidade where entidade.enti_var_status = "
    "\"ATIVA\" order by entidade.enti_var_local");
const QString TFConsulta_Entidade::SqlInativas = QStringLiteral(
    " select \"1\" as marcar, entidade.* from entidade where entidade.enti_var_status = "
    "\"INATIVA\" order by entidade.enti_var_local");

namespace {

ListScreen::Frame entityFrame() {
    ListScreen::Frame f;
    f.source = &fdm->dsentidade;
    f.searchTitle = QStringLiteral("LOCALIZAR ENTIDADE    ");
    f.firstBoxName = QStringLiteral("cheqativa");
    f.firstBoxCaption = QStringLiteral(" ATIVAS");
    f.secondBoxName = QStringLiteral("cheqinativa");
    f.secondBoxCaption = QStringLiteral(" INATIVAS   ");
    f.tabCaption = QStringLiteral("   ENTIDADES      ");
    f.gridName = QStringLiteral("gridentidade");
    f.statusField = QStringLiteral("enti_var_status");
    f.greenWord = QStringLiteral("ATIVA");
    f.redWord = QStringLiteral("INATIVA");
    return f;
}

} // namespace

TFConsulta_Entidade::TFConsulta_Entidade(QWidget *parent)
    : ListScreen(parent, entityFrame()), cheqativa(firstBox), cheqinativa(secondBox),
      gridentidade(grid) {
    setObjectName(QStringLiteral("FConsulta_Entidade"));

    // No screen adds entities, and the list is not printed.
    BitBtn1->setEnabled(false);
    BitBtn4->setEnabled(false);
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
    loadList(SqlAtivas);
    tickBox(cheqativa);
}

void TFConsulta_Entidade::Carrega_EntidadeInativa() {
    loadList(SqlInativas);
    tickBox(cheqinativa);
}

void TFConsulta_Entidade::Localizar_Entidade() {
    loadList(QStringLiteral("select '1' as marcar, entidade.* from entidade"
                            " where entidade.enti_var_nomeentidade like ?"
                            " order by entidade.enti_var_local"),
             {likeContains(edlocalizar->text())});
}

void TFConsulta_Entidade::Alterar() {
    // On an empty list the edit stops the action before the form is shown.
    openScreen(FCad_Entidade, this, [](TFCad_Entidade *form) {
        fdm->tbentidade.edit();
        form->setMode(FormMode::Alteracao);
    });
}

void TFConsulta_Entidade::InativarSolicitante1Click() {
    Dataset &entidades = fdm->tbentidade;
    if (!entidades.isOpen() || entidades.isEmpty()) return;
    const QString status = entidades.text(QStringLiteral("enti_var_status"));
    QString question;
    QString newStatus;
    if (status == QLatin1String("ATIVA")) {
        question = QStringLiteral("Deseja Inativar Entidade ?");
        newStatus = QStringLiteral("INATIVA");
    } else if (status == QLatin1String("INATIVA")) {
        question = QStringLiteral("Deseja Ativar Entidade ?");
        newStatus = QStringLiteral("ATIVA");
    } else {
        return;
    }
    const QString text = QStringLiteral("Entidade") + QStringLiteral("\r\r") +
                         entidades.text(QStringLiteral("enti_var_nomeentidade")) +
                         QStringLiteral("\r\r") + question;
    if (!Messages::question(QStringLiteral("AVISO"), text)) return;
    entidades.edit();
    entidades.setValue(QStringLiteral("enti_var_status"), newStatus);
    entidades.post();
    Carrega_EntidadeAtiva();
}
