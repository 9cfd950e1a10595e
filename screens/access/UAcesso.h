#pragma once

#include "data/tables/Login.h"
#include "screens/common/Edits.h"
#include "screens/common/Screen.h"

#include <QLineEdit>
#include <QUrl>
#include <functional>

class Tfdm;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class BusySign;

// The login screen and the application's main form: closing it ends the program.
class TF_Acesso : public Screen {
    Q_OBJECT
public:
    // beforeFirstText, when given, runs once the controls that need no font are made and
    // before the first that does: the program's start waits there for the system's font
    // configuration, loading on another thread meanwhile.
    explicit TF_Acesso(Tfdm &dm, QWidget *parent = nullptr,
                       const std::function<void()> &beforeFirstText = {});

    QMenuBar *menu = nullptr; // made with the show-time steps
    QMenu *menusistema;
    QAction *DadosSistema1;

    QLabel *sLabel10;
    QLabel *sLabel8;
    QLabel *sLabelCpf;
    CpfEdit *edcpf;
    QLabel *sLabelSenha;
    QLineEdit *edsenha;
    QPushButton *btnacessar;
    QPushButton *btnfechar;
    QLabel *sLabel9;

    QLabel *lbavisoversao;
    QFrame *Panel7;
    QLabel *lbavisoversao2;
    QFrame *Panel6;
    QPushButton *btndownload;

    QLabel *sLabelVersaoSistema;
    QLabel *lbversaoatual;
    QLabel *sLabelEmpresa;
    // What the client waits for on the database, while it waits (BusySign).
    QLabel *lbaguarde;

    // The busy sign of the program's connection: the login lives as long as the program.
    BusySign *busySign() const { return m_busySign; }

    // The client's own release date and version, never shown.
    QLabel *lbdataatualizacao;
    QLabel *lbversao;

    void Verifica_Versao();
    void Campo_Vazio();
    void Acessar();

    void btnacessarClick();
    void btnfecharClick();
    void btndownloadClick();
    void edcpfExit();
    void sLabelClick();

    // How the installer's address is handed to the desktop (the default browser); tests
    // put their own in its place.
    static std::function<void(const QUrl &)> urlOpener;

    // The show-time steps (version check, focus, version shown) wait for the first frame.
    bool showStepsPending() const { return m_showStepsPending; }

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the login checks and writes; it keeps whether the version check has run and found
    // this client up to date.
    Login m_login;
    BusySign *m_busySign;
    bool m_showStepsPending = false;
    void showSteps();
    void makeMenuBar();
};
