/*
 * Registers a user or changes one, with plain controls that are not bound to the dataset. For a
 * change, FormShow copies the list's current row into them; on saving, Cadastrar reads them back
 * and passes the values to UserAdmin over the connection, then has the list read again at that
 * CPF. Until then nothing typed touches tbusuarios. The two free functions for initial passwords
 * keep the edit's set-up and its rules apart from the form.
 */
#include "screens/users/UCadastroUsuario.h"

#include "data/settings/Passwords.h"
#include "data/sql/Dataset.h"
#include "data/tables/UserAdmin.h"
#include "data/tables/Users.h"
#include "screens/Ufdm.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

RecordForm::Frame userFormFrame() {
    RecordForm::Frame f;
    f.clientSize = QSize(785, 430);
    f.fillsWorkArea = false;
    f.title = QStringLiteral("CADASTRO DE USUÁRIO     ");
    return f;
}

QLabel *caption(QWidget *parent, const QString &name, const QString &text) {
    return namedLabel(parent, name, text, narrowFont(10, true));
}

} // namespace

// The edit belongs to parent, which deletes it. The caller still has to place it in a layout.
QLineEdit *initialPasswordEdit(QWidget *parent, const QString &name, const QString &accessible) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(accessible);
    e->setFixedWidth(260);
    e->setFont(narrowFont(11, false));
    e->setMaxLength(200); // the size of the procedures' password
    showPasswordAsStars(e);
    return e;
}

// Comes back normally only when the pair is acceptable, since warnAndStop ends the action. The
// order matters: once both are filled and equal, testing the length of the first covers the second
// too. After a mismatch both are cleared, because the stars hide which of them was mistyped. The
// length is that of the folded password, which need not be the number of characters typed.
void checkInitialPassword(QLineEdit *password, QLineEdit *confirmation) {
    if (password->text().isEmpty()) {
        password->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Preencher Senha Inicial."));
    }
    if (confirmation->text().isEmpty()) {
        confirmation->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Preencher Confirmação da Senha."));
    }
    if (password->text() != confirmation->text()) {
        password->clear();
        confirmation->clear();
        password->setFocus();
        warnAndStop(QStringLiteral("A T E N Ç Ã O"), QStringLiteral("SENHAS NÃO CONFEREM."));
    }
    // The server refuses a shorter one; said here before sending.
    if (Passwords::fold(password->text()).size() < Passwords::MinimumLength) {
        password->setFocus();
        warnAndStop(QStringLiteral("AVISO"), Passwords::tooShortMessage());
    }
}

// Builds the form as a registration needs it: empty, with the CPF open for typing and the password
// edits visible. FormShow adapts it for a change.
TFCad_Usuario::TFCad_Usuario(Tfdm &dm, QWidget *parent) : RecordForm(dm, parent, userFormFrame()) {
    setObjectName(QStringLiteral("FCad_Usuario"));

    grupodados = whiteGroup(this, QStringLiteral("grupodados"), 290);
    auto *grid = new QGridLayout(grupodados);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);

    lbcpf = caption(grupodados, QStringLiteral("lbcpf"), QStringLiteral("CPF  "));
    edcpf = new CpfEdit(grupodados);
    edcpf->setObjectName(QStringLiteral("edcpf"));
    edcpf->setAccessibleName(QStringLiteral("CPF"));
    edcpf->setFixedWidth(221);
    edcpf->setFont(narrowFont(11, false));
    lbcpf->setBuddy(edcpf);

    lbtipoacesso =
        caption(grupodados, QStringLiteral("lbtipoacesso"), QStringLiteral("TIPO DE ACESSO "));
    cbtipoacesso = new QComboBox(grupodados);
    cbtipoacesso->setObjectName(QStringLiteral("cbtipoacesso"));
    cbtipoacesso->setAccessibleName(QStringLiteral("TIPO DE ACESSO"));
    cbtipoacesso->setFixedWidth(228);
    cbtipoacesso->setFont(narrowFont(11, false));
    cbtipoacesso->addItems(UserAdmin::AccessWords);
    // Adding items to an empty combo box makes Qt select the first one. Index -1 undoes this, so
    // no access type is given without a choice, and Campo_Vazio recognises the missing choice by
    // the negative index.
    cbtipoacesso->setCurrentIndex(-1);
    lbtipoacesso->setBuddy(cbtipoacesso);

    lbnome = caption(grupodados, QStringLiteral("lbnome"), QStringLiteral("NOME DO USUÁRIO "));
    ednome = new QLineEdit(grupodados);
    ednome->setObjectName(QStringLiteral("ednome"));
    ednome->setAccessibleName(QStringLiteral("NOME DO USUÁRIO"));
    ednome->setFixedWidth(563);
    ednome->setFont(narrowFont(11, false));
    ednome->setMaxLength(200);
    setUpperCase(ednome);
    lbnome->setBuddy(ednome);

    lbsenha = caption(grupodados, QStringLiteral("lbsenha"), QStringLiteral("SENHA INICIAL "));
    edsenha =
        initialPasswordEdit(grupodados, QStringLiteral("edsenha"), QStringLiteral("SENHA INICIAL"));
    lbsenha->setBuddy(edsenha);
    lbconfirmarsenha =
        caption(grupodados, QStringLiteral("lbconfirmarsenha"), QStringLiteral("CONFIRMAR SENHA "));
    edconfirmarsenha = initialPasswordEdit(grupodados, QStringLiteral("edconfirmarsenha"),
                                           QStringLiteral("CONFIRMAR SENHA"));
    lbconfirmarsenha->setBuddy(edconfirmarsenha);

    // Each caption sits just above its control.
    const Qt::Alignment above = Qt::AlignLeft | Qt::AlignBottom;
    grid->addWidget(lbcpf, 0, 0, above);
    grid->addWidget(lbtipoacesso, 0, 1, above);
    grid->addWidget(edcpf, 1, 0, Qt::AlignLeft);
    grid->addWidget(cbtipoacesso, 1, 1, Qt::AlignLeft);
    grid->addWidget(lbnome, 2, 0, 1, 2, above);
    grid->addWidget(ednome, 3, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(lbsenha, 4, 0, above);
    grid->addWidget(lbconfirmarsenha, 4, 1, above);
    grid->addWidget(edsenha, 5, 0, Qt::AlignLeft);
    grid->addWidget(edconfirmarsenha, 5, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    // The access type stays where it is when a change hides the passwords.
    grid->setColumnMinimumWidth(0, edsenha->width());
    // The empty row 6 takes the spare height and keeps the rows above together.
    grid->setRowStretch(6, 1);
    for (int row : {1, 3, 5})
        grid->setRowMinimumHeight(row, 30);
    for (int row : {2, 4})
        grid->setRowMinimumHeight(row, 36);
    body()->addWidget(grupodados);

    btncadastrar =
        addButton(QStringLiteral("btncadastrar"), QStringLiteral(" Cadastrar  |  *"), 223);
    BitBtn3 = addButton(QStringLiteral("BitBtn3"), QStringLiteral(" Cancelar  |  *"), 227);

    connect(btncadastrar, &QPushButton::clicked, this,
            handler(this, &TFCad_Usuario::btncadastrarClick));
    connect(BitBtn3, &QPushButton::clicked, this, handler(this, &TFCad_Usuario::BitBtn3Click));
}

void TFCad_Usuario::FormShow() {
    // The title and the button say what the form does.
    const bool change = mode() == FormMode::Alteracao;
    lbtitulo->setText(change ? QStringLiteral("ALTERAÇÃO DE USUÁRIO     ")
                             : QStringLiteral("CADASTRO DE USUÁRIO     "));
    btncadastrar->setText(change ? QStringLiteral(" Alterar  |  *")
                                 : QStringLiteral(" Cadastrar  |  *"));
    // A registration needs nothing further, as the constructor left the controls ready for it.
    if (!change) {
        edcpf->setFocus();
        return;
    }
    // A change: the user on the list's current row. His CPF names his account and stays; his
    // password is reset from the list.
    const Dataset &usuarios = fdm->tbusuarios;
    edcpf->setText(usuarios.text(UserAdmin::CpfField));
    edcpf->setReadOnly(true);
    edcpf->setFocusPolicy(Qt::NoFocus);
    ednome->setText(usuarios.text(UserAdmin::NameField));
    // indexOf gives -1 for a word that is not in AccessWords. The box then shows no choice, and
    // Campo_Vazio asks for one before the change can be saved.
    cbtipoacesso->setCurrentIndex(
        UserAdmin::AccessWords.indexOf(usuarios.text(UserAdmin::AccessField)));
    // The casts give the braced list a single element type, which the loop needs: labels and edits
    // are different classes.
    for (QWidget *w :
         {static_cast<QWidget *>(lbsenha), static_cast<QWidget *>(edsenha),
          static_cast<QWidget *>(lbconfirmarsenha), static_cast<QWidget *>(edconfirmarsenha)})
        w->setVisible(false);
    ednome->setFocus();
}

void TFCad_Usuario::btncadastrarClick() {
    Cadastrar();
}

// The CPF and the passwords are tested only for a registration. In a change the CPF is read-only
// and the password edits are hidden and empty, so testing them would block every save. Each test
// sets the focus first and relies on warnAndStop not to return.
void TFCad_Usuario::Campo_Vazio() {
    // Only digits count here, so separators alone are still a missing CPF.
    if (mode() == FormMode::Cadastro && Users::cpfDigits(edcpf->text()).isEmpty()) {
        edcpf->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Preencher CPF do Usuário."));
    }
    // A name of nothing but spaces counts as empty, in line with the trimmed name that Cadastrar
    // sends.
    if (ednome->text().trimmed().isEmpty()) {
        ednome->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Preencher Nome do Usuário."));
    }
    if (cbtipoacesso->currentIndex() < 0) {
        cbtipoacesso->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Escolher o Tipo de Acesso."));
    }
    if (mode() == FormMode::Cadastro) checkInitialPassword(edsenha, edconfirmarsenha);
}

// Runs in a fixed order: mode, required fields, question, saving, message, closing and reading the
// list again. Success is reported only after the call to UserAdmin has returned.
void TFCad_Usuario::Cadastrar() {
    const FormMode formMode = mode();
    if (formMode != FormMode::Cadastro && formMode != FormMode::Alteracao) return;
    Campo_Vazio();
    const QString confirmation =
        formMode == FormMode::Cadastro
            ? QStringLiteral("Cadastramento.\r\rCadastrar Usuário ?")
            : QStringLiteral("Alteração.\r\rCadastrar Alteração feita no Usuário ?");
    // A refusal leaves the form open with everything as typed.
    if (!Messages::question(QStringLiteral("AVISO"), confirmation)) return;

    // The values are copied out of the controls once; cpf is needed again after the form has
    // closed, to find the user in the list.
    const QString cpf = edcpf->text();
    const QString name = ednome->text().trimmed();
    const QString accessWord = cbtipoacesso->currentText();
    if (formMode == FormMode::Cadastro) {
        UserAdmin::add(fdm->conexao, cpf, name, accessWord, edsenha->text());
        Messages::information(QStringLiteral("AVISO"),
                              QStringLiteral("Usuário cadastrado.\r\rNo primeiro acesso ele "
                                             "escolherá a sua própria senha."));
    } else {
        // No password goes along with a change, and the CPF only says which user is meant.
        UserAdmin::change(fdm->conexao, cpf, name, accessWord);
        Messages::information(QStringLiteral("AVISO"), QStringLiteral("Usuário alterado."));
    }
    // The user is saved: the form closes whatever reading the list again does.
    close();
    // fdm is a member read after close(), so the form object must outlive its closing.
    UserAdmin::reloadAt(fdm->tbusuarios, cpf);
}

// A plain close is enough: the controls are not bound, so no record is left in edit state and the
// typed values are simply dropped.
void TFCad_Usuario::BitBtn3Click() {
    close();
}
