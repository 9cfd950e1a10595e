#include "data/tables/Visits.h"

#include "data/sql/Dataset.h"
#include "data/sql/Errors.h"
#include "data/tables/Accents.h"

#include <iterator>

namespace Visits {

namespace {

const QString Tarefas = QStringLiteral("visi_txt_tarefasrealizadas");

// A column of the row that one of the visit's lookup fields points at.
QVariant chosenColumn(const Dataset &visit, const QString &lookupField, const QString &column) {
    const FieldDef &lookup = visit.field(lookupField);
    const Dataset *list = lookup.lookupDataset;
    const QVariant key = visit.value(lookup.keyField);
    if (!list || key.isNull() || !list->isOpen()) return {};
    const int row = list->findRow(lookup.matchField, key);
    if (row < 0) return {};
    return list->valueAt(row, list->fieldIndex(column));
}

// The columns of every save, registration or change. Whoever saves a visit last is its
// analyst: the lists narrow an analyst's visits and the server checks the author by
// visi_chr_cpftecnico and the name as the user's row holds it. The weekday word and the
// contract text are copies, so that the lists and the visit sheet show them without reading
// the entity again and the sheet keeps the contract the visit was made under. The services are
// kept without accents, as the reports print them.
void fillEverySave(Dataset &visit, const CurrentUser &user) {
    visit.setValue(QStringLiteral("visi_var_nometecnico"), user.name);
    visit.setValue(QStringLiteral("visi_chr_cpftecnico"), user.cpf);
    visit.setValue(QStringLiteral("visi_var_diasemana"),
                   Nome_DiaSemana(visit.value(QStringLiteral("visi_dte_datavisita")).toDate()));
    visit.setValue(QStringLiteral("visi_txt_objetocontrato"),
                   entityColumn(visit, QStringLiteral("enti_txt_objetocontrato")));
    visit.setValue(Tarefas, Retira_Acentos(visit.text(Tarefas)));
}

} // namespace

QVariant entityColumn(const Dataset &visit, const QString &column) {
    return chosenColumn(visit, QStringLiteral("lokup_entidade"), column);
}

QVariant requesterColumn(const Dataset &visit, const QString &column) {
    return chosenColumn(visit, QStringLiteral("lokup_responsavel"), column);
}

void fillRegistration(Dataset &visit, const CurrentUser &user, const QDateTime &now) {
    fillEverySave(visit, user);
    visit.setValue(QStringLiteral("visi_dte_cadastradodia"), now);
    visit.setValue(StatusField, Ativa);
    visit.setValue(QStringLiteral("visi_chr_cpfanalista"), user.cpf);
    // The requester's name as the form shows it; empty while none is chosen.
    visit.setValue(QStringLiteral("visi_var_assinatura"),
                   visit.text(QStringLiteral("lokup_responsavel")));
}

void fillChange(Dataset &visit, const CurrentUser &user, const QDateTime &now) {
    fillEverySave(visit, user);
    visit.setValue(QStringLiteral("visi_dte_alteradodia"), now);
}

void fillCancellation(Dataset &visit, const CurrentUser &user, const QDateTime &now) {
    const QString reason = QStringLiteral("visi_var_motivocancelamento");
    visit.setValue(StatusField, Cancelada);
    visit.setValue(reason, visit.text(reason).toUpper());
    visit.setValue(QStringLiteral("visi_dte_canceladodia"), now);
    visit.setValue(QStringLiteral("visi_var_canceladopor"), user.name);
}

} // namespace Visits

namespace {

const char *const DiasSemana[] = {"DOMINGO",      "SEGUNDA-FEIRA", "TERCA-FEIRA", "QUARTA-FEIRA",
                                  "QUINTA-FEIRA", "SEXTA-FEIRA",   "SABADO"};
static_assert(std::size(DiasSemana) == 7);

} // namespace

QString Nome_DiaSemana(const QDate &date) {
    // Qt numbers Monday 1 to Sunday 7; the table starts on Sunday.
    if (!date.isValid()) throw ConversionError(QStringLiteral("Data inválida."));
    const int day = date.dayOfWeek() % 7; // Sunday 0, Monday 1, ... Saturday 6
    return QString::fromLatin1(DiasSemana[day]);
}
