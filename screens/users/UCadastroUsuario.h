#pragma once

#include "screens/common/RecordForm.h"

class Tfdm;
class CpfEdit;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The user form, for administrators: registers a new user (CPF, name, access type and an
// initial password typed twice) or changes the name and access type of the user on the
// current row of tbusuarios. The server's procedures write the row and the user's account;
// the list is read again on the user afterwards.
class TFCad_Usuario : public RecordForm {
    Q_OBJECT
public:
    explicit TFCad_Usuario(Tfdm &dm, QWidget *parent = nullptr);

    QGroupBox *grupodados;
    QLabel *lbcpf;
    CpfEdit *edcpf;
    QLabel *lbtipoacesso;
    QComboBox *cbtipoacesso;
    QLabel *lbnome;
    QLineEdit *ednome;
    QLabel *lbsenha;
    QLineEdit *edsenha;
    QLabel *lbconfirmarsenha;
    QLineEdit *edconfirmarsenha;
    QPushButton *btncadastrar;
    QPushButton *BitBtn3;

    void Campo_Vazio();
    void Cadastrar();
    void btncadastrarClick();
    void BitBtn3Click();

protected:
    void FormShow() override;
};

// An initial password typed twice: warns and stops when either is empty or they differ.
void checkInitialPassword(QLineEdit *password, QLineEdit *confirmation);
// A password edit of the users' forms: stars, as many characters as the server keeps.
QLineEdit *initialPasswordEdit(QWidget *parent, const QString &name, const QString &accessible);
