/*
 * Builds the list of users and routes its buttons, popup menu and double click to a small set of
 * methods. Each load hands a query built by UserAdmin to loadList, and the screen then works on
 * the shared dataset tbusuarios: acts on an existing user first check that it is open and has a
 * row, then take the current one. Registering, changing and resetting a password are left to other
 * forms opened from here, while switching a user between active and inactive is done in place and
 * followed by a reload on the same CPF.
 */
#include "screens/users/UConsultaUsuario.h"

#include "data/sql/Dataset.h"
#include "data/tables/UserAdmin.h"
#include "screens/Screens.h"
#include "screens/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/Handlers.h"
#include "screens/common/Messages.h"
#include "screens/users/UCadastroUsuario.h"
#include "screens/users/URedefinirSenha.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// The green and red words are the same UserAdmin constants that InativarUsuario1Click compares the
// status with, so the colours of the grid and the direction of the switch rest on one pair of
// values.
ListScreen::Frame userFrame(Tfdm &dm) {
    ListScreen::Frame f;
    f.source = &dm.dsusuarios;
    f.searchTitle = QStringLiteral("LOCALIZAR USUÁRIO    ");
    f.firstBoxName = QStringLiteral("cheqativo");
    f.firstBoxCaption = QStringLiteral(" ATIVOS");
    f.secondBoxName = QStringLiteral("cheqinativo");
    f.secondBoxCaption = QStringLiteral(" INATIVOS   ");
    f.tabCaption = QStringLiteral("   USUÁRIOS      ");
    f.gridName = QStringLiteral("gridusuario");
    f.statusField = UserAdmin::StatusField;
    f.greenWord = UserAdmin::Ativo;
    f.redWord = UserAdmin::Inativo;
    return f;
}

// Whether the list has a user to act on.
bool hasCurrentUser(const Dataset &users) {
    // The open check comes first, so that a dataset not yet loaded is not asked whether it is
    // empty.
    return users.isOpen() && !users.isEmpty();
}

} // namespace

// cheqativo, cheqinativo and gridusuario are only other names for widgets that the ListScreen base
// has already made. They can be set in the initializer list because the base is constructed before
// the members.
TFConsulta_Usuario::TFConsulta_Usuario(Tfdm &dm, QWidget *parent)
    : ListScreen(dm, parent, userFrame(dm)), cheqativo(firstBox), cheqinativo(secondBox),
      gridusuario(grid) {
    setObjectName(QStringLiteral("FConsulta_Usuario"));

    // The list is not printed; deactivating and resetting a password have buttons of their own.
    BitBtn4->setEnabled(false);
    BitBtn4->setVisible(false);
    btnsituacao =
        addBarButton(QStringLiteral("btnsituacao"), QStringLiteral(" Inativar/Ativar  |  *"), 199);
    btnredefinirsenha = addBarButton(QStringLiteral("btnredefinirsenha"),
                                     QStringLiteral(" Redefinir Senha  |  *"), 199);
    connect(btnsituacao, &QPushButton::clicked, this,
            handler(this, &TFConsulta_Usuario::InativarUsuario1Click));
    connect(btnredefinirsenha, &QPushButton::clicked, this,
            handler(this, &TFConsulta_Usuario::RedefinirSenha1Click));
    connect(BitBtn1, &QPushButton::clicked, this, handler(this, &TFConsulta_Usuario::Cadastrar));
    connect(BitBtn2, &QPushButton::clicked, this, handler(this, &TFConsulta_Usuario::Alterar));

    gridusuario->addColumn(UserAdmin::CpfField, QStringLiteral("CPF"), 120, Qt::AlignCenter);
    gridusuario->addColumn(UserAdmin::NameField, QStringLiteral("USUÁRIO"), 300, Qt::AlignLeft);
    gridusuario->addColumn(UserAdmin::AccessField, QStringLiteral("ACESSO"), 130, Qt::AlignCenter);
    gridusuario->addColumn(UserAdmin::StatusField, QStringLiteral("STATUS"), 90, Qt::AlignCenter);
    gridusuario->addColumn(UserAdmin::LastAccessField, QStringLiteral("ÚLTIMO ACESSO"), 140,
                           Qt::AlignCenter);

    // The menu entries lead to the same methods as the bar buttons, so the checks for a current
    // user belong in those methods and not in either way of reaching them.
    InativarUsuario1 = popupMenu()->addAction(QStringLiteral("Ativar  |  Inativar "));
    InativarUsuario1->setObjectName(QStringLiteral("InativarUsuario1"));
    Alterar1 = popupMenu()->addAction(QStringLiteral("Alterar "));
    Alterar1->setObjectName(QStringLiteral("Alterar1"));
    RedefinirSenha1 = popupMenu()->addAction(QStringLiteral("Redefinir Senha "));
    RedefinirSenha1->setObjectName(QStringLiteral("RedefinirSenha1"));
    connect(InativarUsuario1, &QAction::triggered, this,
            handler(this, &TFConsulta_Usuario::InativarUsuario1Click));
    connect(Alterar1, &QAction::triggered, this, handler(this, &TFConsulta_Usuario::Alterar));
    connect(RedefinirSenha1, &QAction::triggered, this,
            handler(this, &TFConsulta_Usuario::RedefinirSenha1Click));
}

// The box is ticked only once loadList has returned; if the load throws, tickBox is not reached.
void TFConsulta_Usuario::Carrega_UsuarioAtivo() {
    loadList(UserAdmin::activeList());
    tickBox(cheqativo);
}

void TFConsulta_Usuario::Carrega_UsuarioInativo() {
    loadList(UserAdmin::inactiveList());
    tickBox(cheqinativo);
}

void TFConsulta_Usuario::Localizar_Usuario() {
    loadList(UserAdmin::nameSearch(edlocalizar->text()));
}

// Needs no current user, so it also works on an empty list. The lambda sets the mode of the form,
// which serves both registration and change.
void TFConsulta_Usuario::Cadastrar() {
    openScreen(FCad_Usuario, this, [](TFCad_Usuario *form) { form->setMode(FormMode::Cadastro); });
}

void TFConsulta_Usuario::Alterar() {
    if (!hasCurrentUser(fdm->tbusuarios)) return;
    openScreen(FCad_Usuario, this, [](TFCad_Usuario *form) { form->setMode(FormMode::Alteracao); });
}

void TFConsulta_Usuario::InativarUsuario1Click() {
    if (!hasCurrentUser(fdm->tbusuarios)) return;
    Dataset &usuarios = fdm->tbusuarios;
    const QString status = usuarios.text(UserAdmin::StatusField);
    bool activate;
    // The new state is the opposite of the one shown: Ativo gives activate = false, Inativo gives
    // true. With any other text there is no opposite to choose, so the method leaves before asking
    // or writing anything.
    if (status == UserAdmin::Ativo)
        activate = false;
    else if (status == UserAdmin::Inativo)
        activate = true;
    else
        return;
    const QString verb = activate ? QStringLiteral("Ativar") : QStringLiteral("Inativar");
    const QString text = QStringLiteral("Usuário\r\r") + usuarios.text(UserAdmin::NameField) +
                         QStringLiteral("\r\rDeseja %1 Usuário ?").arg(verb);
    if (!Messages::question(QStringLiteral("AVISO"), text)) return;
    // The CPF is kept in a local because it is needed twice: to name the user to the server, and
    // after the reload to find him again when the dataset's rows have been read anew.
    const QString cpf = usuarios.text(UserAdmin::CpfField);
    UserAdmin::setActive(fdm->conexao, cpf, activate);
    Messages::information(QStringLiteral("AVISO"),
                          activate ? QStringLiteral("Usuário ativado.")
                                   : QStringLiteral("Usuário inativado.\r\rAs sessões abertas "
                                                    "dele foram encerradas."));
    UserAdmin::reloadAt(usuarios, cpf);
}

void TFConsulta_Usuario::RedefinirSenha1Click() {
    if (!hasCurrentUser(fdm->tbusuarios)) return;
    openScreen(FRedefinir_Senha, this);
}
