#pragma once

#include "screens/common/RecordForm.h"

class Tfdm;
class DbEdit;
class QGroupBox;
class QLabel;
class QPushButton;

// The cancellation of one visit: the reason typed, a confirmation, and the visit's status
// becomes "CANCELADA" with the moment and the user who cancelled it. Works on the record of
// tbvisita that the visit list put into edit state.
class TFCancelar_Visita : public RecordForm {
    Q_OBJECT
public:
    explicit TFCancelar_Visita(Tfdm &dm, QWidget *parent = nullptr);

    QGroupBox *grupodados;
    QLabel *lbnumerovisita;
    QLabel *lbnumeroentidade;
    QLabel *lbdata;
    QLabel *lbdescricaoentidade;
    QGroupBox *grupomotivo;
    QLabel *lbmotivo;
    DbEdit *edmotivo;
    QPushButton *btncadastrar;
    QPushButton *BitBtn3;

    void Cadastrar();
    void BitBtn3Click();

protected:
    void FormShow() override;
};
