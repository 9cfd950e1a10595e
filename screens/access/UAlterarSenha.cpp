#include "screens/access/UAlterarSenha.h"

#include "data/settings/Passwords.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Users.h"
#include "screens/Ufdm.h"
#include "screens/access/Pictures.h"
#include "screens/common/DataGrid.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QWidget *area(QWidget *parent, const QString &name, int height) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedHeight(height);
    return w;
}

QLineEdit *passwordEdit(QWidget *parent, const QString &name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFont(narrowFont(13));
    showPasswordAsStars(e);
    setLowerCase(e);
    return e;
}

} // namespace

TFAlterar_Senha::TFAlterar_Senha(Tfdm &dm, QWidget *parent)
    : Screen(&dm, parent, {QSize(341, 428), false, true}) {
    setObjectName(QStringLiteral("FAlterar_Senha"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title.
    QWidget *title = area(this, QStringLiteral("Panel1"), 129);
    auto *picture = new PictureBox(PictureBox::Kind::Padlock, title);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(12, 22, 86, 84);
    sLabelTitulo = new QLabel(QStringLiteral("ALTERAR SENHA ACESSO     "), title);
    sLabelTitulo->setObjectName(QStringLiteral("sLabelTitulo"));
    sLabelTitulo->setFont(narrowFont(14, true));
    sLabelTitulo->setStyleSheet(QStringLiteral("color: #183a68;"));
    sLabelTitulo->setGeometry(108, 50, 230, 28);
    outer->addWidget(title);

    // Password fields, and the grid beyond the right edge.
    QWidget *fields = area(this, QStringLiteral("Panel2"), 176);
    sLabelNovaSenha = new QLabel(QStringLiteral("NOVA SENHA "), fields);
    sLabelNovaSenha->setObjectName(QStringLiteral("sLabelNovaSenha"));
    sLabelNovaSenha->setFont(narrowFont(11, true));
    sLabelNovaSenha->setGeometry(40, 12, 260, 20);
    ednovasenha = passwordEdit(fields, QStringLiteral("ednovasenha"));
    ednovasenha->setGeometry(40, 34, 260, 30);
    sLabelNovaSenha->setBuddy(ednovasenha);
    sLabelConfirmar = new QLabel(QStringLiteral("CONFIRMAR "), fields);
    sLabelConfirmar->setObjectName(QStringLiteral("sLabelConfirmar"));
    sLabelConfirmar->setFont(narrowFont(11, true));
    sLabelConfirmar->setGeometry(40, 84, 260, 20);
    edconfirmarsenha = passwordEdit(fields, QStringLiteral("edconfirmarsenha"));
    edconfirmarsenha->setGeometry(40, 106, 260, 30);
    sLabelConfirmar->setBuddy(edconfirmarsenha);

    gridvisita = new DataGrid(fields);
    gridvisita->setObjectName(QStringLiteral("gridvisita"));
    gridvisita->setDataSource(&fdm->dsusuario);
    gridvisita->addColumn(QStringLiteral("usua_var_nomeusuario"), QStringLiteral("USUÁRIO"), 200,
                          Qt::AlignLeft);
    gridvisita->addColumn(QStringLiteral("usua_chr_cpf"), QStringLiteral("CPF"), 0, Qt::AlignLeft);
    gridvisita->setGeometry(360, 36, 529, 104);
    gridvisita->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(fields);

    // Buttons, one above the other.
    QWidget *buttons = area(this, QStringLiteral("Panel3"), 104);
    btncadastrar = new QPushButton(QStringLiteral(" Cadastrar  |  *"), buttons);
    btncadastrar->setObjectName(QStringLiteral("btncadastrar"));
    BitBtn3 = new QPushButton(QStringLiteral(" Cancelar  |  *"), buttons);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton *b : {btncadastrar, BitBtn3}) {
        b->setFont(narrowFont(11, true));
        b->setAutoDefault(true);
    }
    btncadastrar->setDefault(true);
    btncadastrar->setGeometry(40, 8, 260, 38);
    BitBtn3->setGeometry(40, 54, 260, 38);
    outer->addWidget(buttons);
    outer->addStretch(1);

    setTabOrder(ednovasenha, edconfirmarsenha);
    setTabOrder(edconfirmarsenha, btncadastrar);
    setTabOrder(btncadastrar, BitBtn3);

    connect(btncadastrar, &QPushButton::clicked, this,
            handler(this, &TFAlterar_Senha::btncadastrarClick));
    connect(BitBtn3, &QPushButton::clicked, this, handler(this, &TFAlterar_Senha::BitBtn3Click));
    onExit(edconfirmarsenha, this, &TFAlterar_Senha::edconfirmarsenhaExit);
}

void TFAlterar_Senha::FormShow() {
    Carrega_Usuario();
}

void TFAlterar_Senha::Carrega_Usuario() {
    // An expired password lets the session do nothing but set a new one.
    if (!m_expired) Users::loadPassword(fdm->tbusuario, currentUser().cpf);
    ednovasenha->setFocus();
}

void TFAlterar_Senha::Confere_Senhas() {
    if (edconfirmarsenha->text() == ednovasenha->text()) return;
    Messages::warning(QStringLiteral("A T E N Ç Ã O"), QStringLiteral("SENHAS NÃO CONFEREM."));
    ednovasenha->clear();
    edconfirmarsenha->clear();
    ednovasenha->setFocus();
    throw Abort{};
}

void TFAlterar_Senha::edconfirmarsenhaExit() {
    Confere_Senhas();
    btncadastrar->setFocus();
}

void TFAlterar_Senha::btncadastrarClick() {
    // Trailing blanks do not count in a password (Passwords::fold): blanks alone are empty.
    if (Passwords::fold(ednovasenha->text()).isEmpty()) {
        Messages::warning(QStringLiteral("AVISO"), QStringLiteral("Preencher Nova Senha."));
        ednovasenha->setFocus();
        throw Abort{};
    }
    if (Passwords::fold(edconfirmarsenha->text()).isEmpty()) {
        Messages::warning(QStringLiteral("AVISO"),
                          QStringLiteral("Preencher Confirmação da Senha."));
        edconfirmarsenha->setFocus();
        throw Abort{};
    }
    // The server refuses a user's account a shorter password; said here before sending.
    if (fdm->conexao.params().auth == AuthMode::Accounts &&
        Passwords::fold(ednovasenha->text()).size() < Passwords::MinimumLength) {
        Messages::warning(QStringLiteral("AVISO"), Passwords::tooShortMessage());
        ednovasenha->setFocus();
        throw Abort{};
    }
    // The confirmation is checked again here: the new password may have been changed after
    // the focus left the confirmation.
    Confere_Senhas();
    if (!Messages::question(QStringLiteral("AVISO"),
                            QStringLiteral("Cadastramento.\r\rCadastrar Nova Senha ?")))
        return;

    Users::setPassword(fdm->tbusuario, ednovasenha->text());
    m_changed = true;
    close();
}

void TFAlterar_Senha::BitBtn3Click() {
    close();
}
