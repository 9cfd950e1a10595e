#pragma once

#include "screens/common/ListScreen.h"

class Tfdm;
class QAction;
class QPushButton;

// The users' list, for administrators: finds users by name, switches between active and
// inactive ones, registers a user, changes one, deactivates or reactivates one and gives one
// a new initial password. Every change is made by the server's procedures, which refuse any
// session but an administrator's.
class TFConsulta_Usuario : public ListScreen {
    Q_OBJECT
public:
    explicit TFConsulta_Usuario(Tfdm &dm, QWidget *parent = nullptr);

    QCheckBox *cheqativo;
    QCheckBox *cheqinativo;
    DataGrid *gridusuario;
    QAction *InativarUsuario1; // "Ativar  |  Inativar "
    QAction *Alterar1;         // "Alterar "
    QAction *RedefinirSenha1;  // "Redefinir Senha "
    // The same two acts on the button bar.
    QPushButton *btnsituacao;       // " Inativar/Ativar  |  *"
    QPushButton *btnredefinirsenha; // " Redefinir Senha  |  *"

    void Carrega_UsuarioAtivo();
    void Carrega_UsuarioInativo();
    void Localizar_Usuario();
    void Cadastrar();
    void Alterar();

    void InativarUsuario1Click();
    void RedefinirSenha1Click();

protected:
    void firstListAction() override { Carrega_UsuarioAtivo(); }
    void secondListAction() override { Carrega_UsuarioInativo(); }
    void searchAction() override { Localizar_Usuario(); }
    void doubleClickAction() override { Alterar(); }
};
