#include "screens/entities/UCadastroEntidade.h"

#include "data/sql/Dataset.h"
#include "data/tables/Accents.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/DbControls.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/HistoryTab.h"
#include "screens/common/Messages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString Contrato = QStringLiteral("enti_txt_objetocontrato");

} // namespace

TFCad_Entidade::TFCad_Entidade(Tfdm &dm, QWidget *parent)
    : RecordForm(dm, parent, {QSize(884, 662), true, QStringLiteral("ENTIDADE     ")}) {
    setObjectName(QStringLiteral("FCad_Entidade"));
    QVBoxLayout *layout = body();

    // The entity's data: a small caption above each large label.
    grupodados = whiteGroup(this, QStringLiteral("grupodados"), 206);
    auto *data = new QVBoxLayout(grupodados);
    data->setSpacing(2);
    const QFont caption = narrowFont(9, false);
    const QFont value = narrowFont(16, true);
    lbcapnumero =
        namedLabel(grupodados, QStringLiteral("lbcapnumero"), QStringLiteral("NÚMERO"), caption);
    lbnumero = namedLabel(grupodados, QStringLiteral("lbnumero"), QStringLiteral("NUMERO"), value);
    lbcapcidade =
        namedLabel(grupodados, QStringLiteral("lbcapcidade"), QStringLiteral("CIDADE "), caption);
    lbcidade = namedLabel(grupodados, QStringLiteral("lbcidade"), QStringLiteral("CIDADE"), value);
    lbcaplocal =
        namedLabel(grupodados, QStringLiteral("lbcaplocal"), QStringLiteral("LOCAL"), caption);
    lblocal = namedLabel(grupodados, QStringLiteral("lblocal"), QStringLiteral("LOCAL"), value);
    for (QLabel *l : {lbcapnumero, lbnumero, lbcapcidade, lbcidade, lbcaplocal, lblocal})
        data->addWidget(l);
    data->addStretch();
    layout->addWidget(grupodados);

    // The contract text.
    Page02 = new QTabWidget(this);
    Page02->setObjectName(QStringLiteral("Page02"));
    Page02->setFocusPolicy(Qt::NoFocus);
    // Its tabs take the focus, so that the keyboard turns to the history page (Left, Right).
    Page02->tabBar()->setFocusPolicy(Qt::TabFocus);
    Page02->tabBar()->setFont(narrowFont(11, true));
    auto *page = new QWidget(Page02);
    page->setObjectName(QStringLiteral("tabcontrato"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    memocontrato = new DbMemo(page);
    memocontrato->setObjectName(QStringLiteral("memocontrato"));
    memocontrato->setAccessibleName(
        QStringLiteral("OBJETO CONTRATO")); // named after its tab, its only caption
    memocontrato->setFont(narrowFont(12, false));
    memocontrato->bind(&fdm->dsentidade, Contrato);
    pageLayout->addWidget(memocontrato);
    Page02->addTab(page, QStringLiteral("  OBJETO CONTRATO     "));
    historico = new HistoryPage(Page02);
    Page02->addTab(historico, HistoryPage::TabCaption);
    layout->addWidget(Page02, 1);

    // Buttons.
    btncadastrar =
        addButton(QStringLiteral("btncadastrar"), QStringLiteral(" Cadastrar  |  *"), 223);
    BitBtn3 = addButton(QStringLiteral("BitBtn3"), QStringLiteral(" Cancelar  |  *"), 227);

    // The button bar comes first in tab order, then the memo above it; " Cadastrar  |  *" is
    // the first control and has the focus.
    setFirstInTabOrder(grupobotoes);
    btncadastrar->setFocus();

    connect(btncadastrar, &QPushButton::clicked, this,
            handler(this, &TFCad_Entidade::btncadastrarClick));
    connect(BitBtn3, &QPushButton::clicked, this, handler(this, &TFCad_Entidade::BitBtn3Click));
}

void TFCad_Entidade::FormShow() {
    Dataset &entidades = fdm->tbentidade;
    lbnumero->setText(entidades.text(QStringLiteral("enti_var_numentidade")));
    lbcidade->setText(entidades.text(QStringLiteral("usua_var_cidadeentidade")));
    lblocal->setText(entidades.text(QStringLiteral("enti_var_local")));
    // The contract text is kept without accents; the removal is part of the pending edit.
    if (entidades.isEditing()) removeAccentsFromContract();
    historico->load(fdm->conexao, QStringLiteral("entidade"),
                    entidades.value(QStringLiteral("enti_int_id")));
}

void TFCad_Entidade::removeAccentsFromContract() {
    Dataset &entidades = fdm->tbentidade;
    const QString text = entidades.text(Contrato);
    const QString plain = Retira_Acentos(text);
    if (plain != text) entidades.setValue(Contrato, plain);
}

void TFCad_Entidade::btncadastrarClick() {
    // Saving works only on an entity opened for a change.
    if (mode() != FormMode::Alteracao) return;
    saveRecord({.dataset = &fdm->tbentidade,
                .confirmation = QStringLiteral("Alteração.\r\rCadastrar Alteração na Entidade ?"),
                // letters typed with accents since the form was shown
                .fill = [this] { removeAccentsFromContract(); }});
}

void TFCad_Entidade::BitBtn3Click() {
    cancelAndClose(fdm->tbentidade);
}
