#pragma once

#include "screens/common/Screen.h"

#include <QPointer>
#include <QWidget>

class TF_Acesso;
class TF_Principal;
class TFAlterar_Senha;
class TFConsulta_Entidade;
class TFCad_Entidade;
class TFConsulta_Solicitante;
class TFCad_Solicitante;
class TFCad_Visita;
class TFConsulta_Visita;
class TFCancelar_Visita;
class TFConsulta_Usuario;
class TFCad_Usuario;
class TFRedefinir_Senha;
class TFPainel_Visitas;

// The application-wide references: each designates the newest instance of its screen.
extern QPointer<TF_Acesso> F_Acesso;
extern QPointer<TF_Principal> F_Principal;
extern QPointer<TFAlterar_Senha> FAlterar_Senha;
extern QPointer<TFConsulta_Entidade> FConsulta_Entidade;
extern QPointer<TFCad_Entidade> FCad_Entidade;
extern QPointer<TFConsulta_Solicitante> FConsulta_Solicitante;
extern QPointer<TFCad_Solicitante> FCad_Solicitante;
extern QPointer<TFCad_Visita> FCad_Visita;
extern QPointer<TFConsulta_Visita> FConsulta_Visita;
extern QPointer<TFCancelar_Visita> FCancelar_Visita;
extern QPointer<TFConsulta_Usuario> FConsulta_Usuario;
extern QPointer<TFCad_Usuario> FCad_Usuario;
extern QPointer<TFRedefinir_Senha> FRedefinir_Senha;
extern QPointer<TFPainel_Visitas> FPainel_Visitas;

// Opens a screen the one way every screen is opened: create a new instance, store it in its
// reference, let the opener prepare the shared dataset and write the mode word, then show it
// modally. The new screen works on the opener's data module. Returns when the screen has
// closed; the closed screen is then discarded.
template <class T, class Prepare>
void openScreen(QPointer<T> &reference, Screen *opener, Prepare &&prepare) {
    Q_ASSERT(opener->dataModule());
    auto *screen = new T(*opener->dataModule(), opener);
    const QPointer<T> previous = reference;
    reference = screen;
    try {
        prepare(screen);
    } catch (...) {
        // Not shown: the opening never happened.
        reference = previous;
        delete screen;
        throw;
    }
    screen->exec();
    screen->deleteLater();
}

template <class T> void openScreen(QPointer<T> &reference, Screen *opener) {
    openScreen(reference, opener, [](T *) {});
}
