/*
 * Builds the password reset form and runs it on one user. FormShow copies the name and CPF of the
 * current row of tbusuarios into two labels, and btncadastrarClick later takes the CPF from its
 * label, so the labels are the form's record of whom it is working on. The new password passes the
 * shared check of the two edits, then a confirmation, before UserAdmin sends it over the
 * connection; the form closes after a success or on Cancelar.
 */
#include "screens/users/URedefinirSenha.h"

#include "data/sql/Dataset.h"
#include "data/tables/UserAdmin.h"
#include "screens/Ufdm.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"
#include "screens/users/UCadastroUsuario.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The mode label is turned off because this form has a single purpose and no Cadastro or Alteracao
// mode to show.
RecordForm::Frame resetFrame() {
    RecordForm::Frame f;
    f.clientSize = QSize(785, 390);
    f.fillsWorkArea = false;
    f.title = QStringLiteral("REDEFINIR SENHA     ");
    f.modeLabel = false;
    return f;
}

} // namespace

TFRedefinir_Senha::TFRedefinir_Senha(Tfdm &dm, QWidget *parent)
    : RecordForm(dm, parent, resetFrame()) {
    setObjectName(QStringLiteral("FRedefinir_Senha"));

    grupodados = whiteGroup(this, QStringLiteral("grupodados"), 250);
    auto *grid = new QGridLayout(grupodados);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);

    // The user: a small caption above each large label.
    const QFont captionFont = narrowFont(9, false);
    const QFont valueFont = narrowFont(16, true);
    lbcapusuario = namedLabel(grupodados, QStringLiteral("lbcapusuario"), QStringLiteral("USUÁRIO"),
                              captionFont);
    // The texts given to lbusuario and lbcpf here are placeholders: FormShow replaces both with
    // the user's data.
    lbusuario =
        namedLabel(grupodados, QStringLiteral("lbusuario"), QStringLiteral("USUARIO"), valueFont);
    lbcapcpf =
        namedLabel(grupodados, QStringLiteral("lbcapcpf"), QStringLiteral("CPF"), captionFont);
    lbcpf = namedLabel(grupodados, QStringLiteral("lbcpf"), QStringLiteral("CPF"), valueFont);

    const QFont captionBold = narrowFont(10, true);
    lbsenha = namedLabel(grupodados, QStringLiteral("lbsenha"), QStringLiteral("SENHA INICIAL "),
                         captionBold);
    edsenha =
        initialPasswordEdit(grupodados, QStringLiteral("edsenha"), QStringLiteral("SENHA INICIAL"));
    lbsenha->setBuddy(edsenha);
    lbconfirmarsenha = namedLabel(grupodados, QStringLiteral("lbconfirmarsenha"),
                                  QStringLiteral("CONFIRMAR SENHA "), captionBold);
    edconfirmarsenha = initialPasswordEdit(grupodados, QStringLiteral("edconfirmarsenha"),
                                           QStringLiteral("CONFIRMAR SENHA"));
    lbconfirmarsenha->setBuddy(edconfirmarsenha);

    // Rows 0 to 3 hold the user, each label spanning both columns; rows 4 and 5 set each password
    // caption above its edit, side by side. The empty row 6 takes the spare height, which keeps
    // the rest together at the top.
    const Qt::Alignment above = Qt::AlignLeft | Qt::AlignBottom;
    grid->addWidget(lbcapusuario, 0, 0, 1, 2, above);
    grid->addWidget(lbusuario, 1, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(lbcapcpf, 2, 0, 1, 2, above);
    grid->addWidget(lbcpf, 3, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(lbsenha, 4, 0, above);
    grid->addWidget(lbconfirmarsenha, 4, 1, above);
    grid->addWidget(edsenha, 5, 0, Qt::AlignLeft);
    grid->addWidget(edconfirmarsenha, 5, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);
    grid->setRowMinimumHeight(4, 36);
    grid->setRowMinimumHeight(5, 30);
    body()->addWidget(grupodados);

    btncadastrar =
        addButton(QStringLiteral("btncadastrar"), QStringLiteral(" Cadastrar  |  *"), 223);
    BitBtn3 = addButton(QStringLiteral("BitBtn3"), QStringLiteral(" Cancelar  |  *"), 227);

    connect(btncadastrar, &QPushButton::clicked, this,
            handler(this, &TFRedefinir_Senha::btncadastrarClick));
    connect(BitBtn3, &QPushButton::clicked, this, handler(this, &TFRedefinir_Senha::BitBtn3Click));
}

// The row is read when the form is shown, not in the constructor, so the labels carry the user who
// is current at that moment.
void TFRedefinir_Senha::FormShow() {
    const Dataset &usuarios = fdm->tbusuarios;
    lbusuario->setText(usuarios.text(UserAdmin::NameField));
    lbcpf->setText(usuarios.text(UserAdmin::CpfField));
    edsenha->setFocus();
}

void TFRedefinir_Senha::btncadastrarClick() {
    // The check returns nothing to test: when the passwords are empty or differ it does not come
    // back here, so the question and the reset below are not reached.
    checkInitialPassword(edsenha, edconfirmarsenha);
    if (!Messages::question(QStringLiteral("AVISO"),
                            QStringLiteral("Redefinir Senha.\r\rRedefinir a Senha do Usuário ?")))
        return;
    // Uses the CPF on the label and not the dataset's current row, so the password goes to the
    // user the administrator has just read on the form.
    UserAdmin::resetPassword(fdm->conexao, lbcpf->text(), edsenha->text());
    Messages::information(QStringLiteral("AVISO"),
                          QStringLiteral("Senha redefinida.\r\rNo próximo acesso o usuário "
                                         "escolherá a sua própria senha."));
    // Reached only when resetPassword has returned. If it throws, the form stays open with what
    // was typed still in the edits.
    close();
}

void TFRedefinir_Senha::BitBtn3Click() {
    close();
}
