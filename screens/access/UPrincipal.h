#pragma once

#include "screens/common/Screen.h"

class Tfdm;
class Connection;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;

// The main window: the logged-in user's home, shown modally over the login screen. Its status
// labels show the logged-in user (currentUser()): CPF, name, access type, update flag and the
// released version.
class TF_Principal : public Screen {
    Q_OBJECT
public:
    explicit TF_Principal(Tfdm &dm, QWidget *parent = nullptr);

    QMenuBar *MainMenu1;
    QAction *N1;
    QAction *N5;
    QMenu *Entidade1;
    QAction *ConsultaEntidade1;
    QAction *N10;
    QMenu *Associado1;
    QAction *SolicitanteEntidade1;
    QAction *N4;
    QAction *ContratosLoteamento1;
    QAction *PainelVisitas1; // "Painel  |  Visitas  ": the visits at a glance
    QAction *N6;
    QMenu *Usurio1;
    QAction *AlterarSenha1;
    QAction *Usuarios1; // administrators only
    QAction *N3;
    QMenu *Sair1;
    QAction *FecharSistema1;
    QAction *N9;
    QAction *N2;

    // Upper status bar.
    QLabel *lbversaosistema;
    QLabel *lbatualiza;
    // Lower status bar.
    QLabel *lbdata;
    QLabel *lbcpf;
    QLabel *lbtipoacesso;
    QLabel *lbnomeusuario;
    // The database server in use ("host:porta"), kept current when the connection moves to
    // another server of the list.
    QLabel *lbservidor;
    QLabel *lbaguarde; // what the client waits for on the database, while it waits

    // Shows today's date and the logged-in user in the status bars.
    void Informacoes_Usuario();
    void Preenche_DiaSemana();

    void ConsultaEntidade1Click();
    void SolicitanteEntidade1Click();
    void ContratosLoteamento1Click();
    void PainelVisitas1Click();
    void AlterarSenha1Click();
    void Usuarios1Click();
    void FecharSistema1Click();
    void N2Click();

    ~TF_Principal() override;

    // Closes the lookup datasets whenever the window closes, however it is closed.
    void done(int result) override;
    // Shows the server in use; "SEM CONEXÃO" when none.
    void showServer(const QString &server);

protected:
    void FormShow() override;

private:
    // The connection whose server the status bar follows: the window leaves it when it goes.
    Connection *m_serverSource = nullptr;
};
