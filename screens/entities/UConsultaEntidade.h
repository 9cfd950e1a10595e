#pragma once

#include "screens/common/ListScreen.h"

class Tfdm;
class QAction;

// The entity list: finds entities by name, switches between active and inactive ones,
// activates or inactivates an entity and opens the entity form on it.
class TFConsulta_Entidade : public ListScreen {
    Q_OBJECT
public:
    explicit TFConsulta_Entidade(Tfdm &dm, QWidget *parent = nullptr);

    QCheckBox *cheqativa;
    QCheckBox *cheqinativa;
    DataGrid *gridentidade;
    QAction *InativarSolicitante1; // "Ativar  |  Inativar "
    QAction *Alterar1;             // "Alterar "

    void Carrega_EntidadeAtiva();
    void Carrega_EntidadeInativa();
    void Localizar_Entidade();
    void Alterar();

    void InativarSolicitante1Click();

protected:
    void firstListAction() override { Carrega_EntidadeAtiva(); }
    void secondListAction() override { Carrega_EntidadeInativa(); }
    void searchAction() override { Localizar_Entidade(); }
    void doubleClickAction() override { Alterar(); }
};
