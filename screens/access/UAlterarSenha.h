#pragma once

#include "screens/common/Screen.h"

class DataGrid;
class QLabel;
class QLineEdit;
class QPushButton;

// The change of the logged-in user's own password.
class TFAlterar_Senha : public Screen {
    Q_OBJECT
public:
    explicit TFAlterar_Senha(QWidget *parent = nullptr);

    QLabel *sLabelTitulo;
    QLabel *sLabelNovaSenha;
    QLineEdit *ednovasenha;
    QLabel *sLabelConfirmar;
    QLineEdit *edconfirmarsenha;
    // The loaded user row; it lies beyond the right edge at the design size.
    DataGrid *gridvisita;
    QPushButton *btncadastrar;
    QPushButton *BitBtn3;

    void Carrega_Usuario();

    void edconfirmarsenhaExit();
    void btncadastrarClick();
    void BitBtn3Click();

protected:
    void FormShow() override;

private:
    // Refuses two texts that differ: warns, empties both and asks for the new one again.
    void Confere_Senhas();
};
