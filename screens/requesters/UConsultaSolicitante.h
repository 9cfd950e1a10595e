#pragma once

#include "screens/common/ListScreen.h"

class Tfdm;
class QAction;

// The requester list: finds requesters by name, switches between active and inactive ones,
// activates or inactivates a requester and opens the requester form to register a new one
// or change the selected one.
class TFConsulta_Solicitante : public ListScreen {
    Q_OBJECT
public:
    explicit TFConsulta_Solicitante(Tfdm &dm, QWidget *parent = nullptr);

    QCheckBox *cheqativo;
    QCheckBox *cheqinativo;
    DataGrid *gridsolicitante;
    QAction *InativarSolicitante1; // "Ativar  |  Inativar "

    void Carrega_SolicitanteAtivos();
    void Carrega_SolicitanteInativo();
    void Localizar_Solicitante();
    void Cadastrar();
    void Alterar();

    void InativarSolicitante1Click();

protected:
    void firstListAction() override { Carrega_SolicitanteAtivos(); }
    void secondListAction() override { Carrega_SolicitanteInativo(); }
    void searchAction() override { Localizar_Solicitante(); }
    // A double click on a row opens nothing on this list.
};
