/*
 * Swaps accented letters for plain ones through two parallel strings, leaving other characters as
 * they are.
 */
#include "data/tables/Accents.h"

namespace {

// Both strings must stay aligned and equally long: position 2 holds ê here and e below.
const QString ComAcento = QStringLiteral("àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ");
const QString SemAcento = QStringLiteral("aaeouaoaeioucunyAAEOUAOAEIOUCUNY");

} // namespace

QString Retira_Acentos(const QString &text) {
    QString result = text;
    for (QChar &c : result) {
        const qsizetype p = ComAcento.indexOf(c);
        if (p >= 0) c = SemAcento.at(p);
    }
    return result;
}
