/*
 * Defines the program-wide screen references, which start out null. A QPointer clears itself when
 * its object is destroyed, so a reference to a discarded screen reads as null and does not dangle.
 */
#include "screens/Screens.h"

QPointer<TF_Acesso> F_Acesso;
QPointer<TF_Principal> F_Principal;
QPointer<TFAlterar_Senha> FAlterar_Senha;
QPointer<TFConsulta_Entidade> FConsulta_Entidade;
QPointer<TFCad_Entidade> FCad_Entidade;
QPointer<TFConsulta_Solicitante> FConsulta_Solicitante;
QPointer<TFCad_Solicitante> FCad_Solicitante;
QPointer<TFCad_Visita> FCad_Visita;
QPointer<TFConsulta_Visita> FConsulta_Visita;
QPointer<TFCancelar_Visita> FCancelar_Visita;
QPointer<TFConsulta_Usuario> FConsulta_Usuario;
QPointer<TFCad_Usuario> FCad_Usuario;
QPointer<TFRedefinir_Senha> FRedefinir_Senha;
QPointer<TFPainel_Visitas> FPainel_Visitas;
