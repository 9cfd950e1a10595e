#pragma once

#include "screens/common/RecordForm.h"

class Tfdm;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The password reset, for administrators: gives the user on the current row of tbusuarios a
// new initial password, typed twice. It has expired as soon as it is set: at his next login
// the user must choose his own.
class TFRedefinir_Senha : public RecordForm {
    Q_OBJECT
public:
    explicit TFRedefinir_Senha(Tfdm &dm, QWidget *parent = nullptr);

    QGroupBox *grupodados;
    QLabel *lbcapusuario;
    QLabel *lbusuario;
    QLabel *lbcapcpf;
    QLabel *lbcpf;
    QLabel *lbsenha;
    QLineEdit *edsenha;
    QLabel *lbconfirmarsenha;
    QLineEdit *edconfirmarsenha;
    QPushButton *btncadastrar;
    QPushButton *BitBtn3;

    void btncadastrarClick();
    void BitBtn3Click();

protected:
    void FormShow() override;
};
