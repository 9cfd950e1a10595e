#pragma once

#include "screens/common/Screen.h"

class Tfdm;
class DataGrid;
class QLabel;
class QLineEdit;
class QPushButton;

// The change of the logged-in user's own password.
class TFAlterar_Senha : public Screen {
    Q_OBJECT
public:
    explicit TFAlterar_Senha(Tfdm &dm, QWidget *parent = nullptr);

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

    // Opened by the login when the user's password has expired: he is not logged in yet,
    // and must choose a new password before anything else.
    void setExpiredPassword(bool expired) { m_expired = expired; }
    // Whether the new password was saved.
    bool passwordChanged() const { return m_changed; }

    void edconfirmarsenhaExit();
    void btncadastrarClick();
    void BitBtn3Click();

protected:
    void FormShow() override;

private:
    bool m_expired = false;
    bool m_changed = false;
    // Refuses two texts that differ: warns, empties both and asks for the new one again.
    void Confere_Senhas();
};
