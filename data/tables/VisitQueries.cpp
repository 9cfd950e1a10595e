/*
 * Builds the SQL text and the bound values of the visit queries; nothing is run here. The list
 * queries are glued from shared fragments in a fixed order: the select, which ends in "where",
 * then conditions, then the order and sometimes the limit. Queries that depend on the user are
 * built in two variants, and accessRule() picks one or gives none. Values are bound by position,
 * so each list of values must follow the order of the "?" marks in the finished text.
 */
#include "data/tables/VisitQueries.h"

#include "data/sql/Query.h"
#include "data/tables/Accents.h"
#include "data/tables/Entities.h"
#include "data/tables/Visits.h"

#include <QRegularExpression>

namespace VisitQueries {

namespace {

// A visit has its signed sheet when one of its attachments is marked so: one look into the
// attachments' index by visit, whatever their size.
const QString HasSignedSheet =
    QStringLiteral("exists (select 1 from visita_anexo where visita_anexo.visi_int_id = "
                   "visita.visi_int_id and visita_anexo.anex_bol_folhaassinada = 1)");
// Ends in "where ", so the first condition appended must come without a leading "and"; the
// optional conditions below bring their own.
const QString Select = QStringLiteral(" select \"1\" as marcar, visita.*, case when ") +
                       HasSignedSheet +
                       QStringLiteral(" then 'SIM' else 'NÃO' end as folhaassinada from visita "
                                      "where ");
const QString WithoutSignedSheet = QStringLiteral(" and not ") + HasSignedSheet;

// Adds no "?" mark, so it can be inserted into a query without touching its list of values.
QString sheetCondition(Sheets sheets) {
    return sheets == Sheets::WithoutSigned ? WithoutSignedSheet : QString();
}

const QString Order = QStringLiteral(" order by visita.visi_dte_datavisita desc");
// The same number as ListLimit in the header, written a second time: a change must be made in both
// places.
const QString Limit = QStringLiteral(" limit 900");
// Holds one "?" mark: a query that appends this must bind the user's CPF at the matching position,
// and must place it before the order.
const QString ByAnalyst = QStringLiteral(" and visita.visi_chr_cpftecnico = ?");

// The status word is put into the SQL text itself, not bound, so it must be a fixed word of the
// program; the two callers pass ATIVA and CANCELADA.
std::optional<VisitQuery> statusList(const CurrentUser &user, const QString &status,
                                     Sheets sheets) {
    const QString where =
        QStringLiteral("visita.visi_var_status = \"%1\"").arg(status) + sheetCondition(sheets);
    return accessRule(user, {Select + where + Order + Limit, {}},
                      {Select + where + ByAnalyst + Order + Limit, {user.cpf}});
}

// The form in which the dates are bound: 5 March 2024 becomes "2024-03-05". An invalid date gives
// an empty string.
QString isoDate(const QDate &date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// These constants are initialised from top to bottom, so one built from others must stay below
// them in this file.
const QString OwnWorkCondition = ByAnalyst;

std::optional<VisitQuery> accessRule(const CurrentUser &user, const VisitQuery &everybody,
                                     const VisitQuery &ownWork) {
    switch (user.access) {
    case AccessType::Administrador:
        return everybody;
    case AccessType::Analista:
        return ownWork;
    // An unknown access word leaves the switch and gets no query, so forgetting a case refuses
    // access instead of granting it.
    case AccessType::Other:
        break;
    }
    return std::nullopt;
}

const QString SqlAtivas =
    Select + QStringLiteral("visita.visi_var_status = \"ATIVA\"") + Order + Limit;
const QString SqlCanceladas =
    Select + QStringLiteral("visita.visi_var_status = \"CANCELADA\"") + Order + Limit;
const QString SqlEntidades =
    QStringLiteral(" select entidade.enti_var_nomeentidade as entidade from entidade where "
                   "entidade.enti_var_status = \"ATIVA\" order by entidade.enti_var_local asc");

// The analyst's variant has its own condition, because ByAnalyst names a column of visita and this
// query reads only entidade.
std::optional<VisitQuery> entityDropDown(const CurrentUser &user) {
    return accessRule(user, {SqlEntidades, {}},
                      {QStringLiteral(" select entidade.enti_var_nomeentidade as entidade from "
                                      "entidade where entidade.enti_var_status = \"ATIVA\" and "
                                      "entidade.enti_chr_cpfanalista = ? order by "
                                      "entidade.enti_var_local asc"),
                       {user.cpf}});
}

std::optional<VisitQuery> activeList(const CurrentUser &user, Sheets sheets) {
    return statusList(user, QStringLiteral("ATIVA"), sheets);
}

std::optional<VisitQuery> cancelledList(const CurrentUser &user, Sheets sheets) {
    return statusList(user, QStringLiteral("CANCELADA"), sheets);
}

QStringList searchWords(const QString &text) {
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]{3,}"));
    QStringList words;
    // Accents and case go before the matching, so that spellings differing only in these become
    // one word and removeDuplicates() drops the repeats. "José, jose 12" gives just JOSE: the 12
    // is too short.
    for (const QRegularExpressionMatch &m : word.globalMatch(Retira_Acentos(text).toUpper()))
        words << m.captured();
    words.removeDuplicates();
    return words;
}

std::optional<VisitQuery> textSearch(const CurrentUser &user, const QString &text, Sheets sheets) {
    const QStringList words = searchWords(text);
    if (words.isEmpty()) return std::nullopt;
    // Boolean mode: every word required (+), each also the start of a longer one (*). The
    // words hold letters and digits only, none of the mode's operators.
    QStringList terms;
    // The words SAO and JOSE become "+SAO* +JOSE*", bound as one value.
    for (const QString &w : words)
        terms << QLatin1Char('+') + w + QLatin1Char('*');
    const QString against = terms.join(QLatin1Char(' '));
    const QString match =
        QStringLiteral("match(visita.visi_var_local, visita.visi_txt_tarefasrealizadas, "
                       "visita.visi_txt_objetocontrato) against (? in boolean mode)");
    const QString where = match + sheetCondition(sheets);
    // The match expression stands in the condition and again here, as the relevance to sort by.
    // Its "?" therefore occurs twice, and the analyst's CPF is bound between the two. The visit
    // number settles ties, which keeps the cut at the limit stable.
    const QString ranked = QStringLiteral(" order by ") + match +
                           QStringLiteral(" desc, visita.visi_dte_datavisita desc, "
                                          "visita.visi_int_id desc") +
                           Limit;
    return accessRule(user, {Select + where + ranked, {against, against}},
                      {Select + where + ByAnalyst + ranked, {against, user.cpf, against}});
}

// Takes no user and applies neither the access rule nor the row limit.
VisitQuery nameSearch(const QString &text, Sheets sheets) {
    return {Select + QStringLiteral("visita.visi_var_nomeentidade like ?") +
                sheetCondition(sheets) + Order,
            {likeContains(text)}};
}

std::optional<VisitQuery> dateSearch(const CurrentUser &user, const QString &entityItem,
                                     const QDate &from, const QDate &to, Sheets sheets) {
    const QString range =
        QStringLiteral("visita.visi_dte_datavisita between ? and ?") + sheetCondition(sheets);
    const QVariantList bounds{isoDate(from), isoDate(to)};
    // Only this branch filters by status and narrows an analyst to his own visits.
    if (entityItem == Todas) {
        const QString active = range + QStringLiteral(" and visita.visi_var_status = \"ATIVA\"");
        return accessRule(user, {Select + active + Order, bounds},
                          {Select + active + ByAnalyst + Order, bounds + QVariantList{user.cpf}});
    }
    // One entity: the same query for both access types, every visit of the entity.
    const VisitQuery entity{Select + range +
                                QStringLiteral(" and visita.enti_var_numentidade = ?") + Order,
                            bounds + QVariantList{Entities::entityNumber(entityItem)}};
    // Passing the same query twice is not idle: accessRule() still refuses an unknown access word.
    return accessRule(user, entity, entity);
}

// The conditions on the attachment belong to the join, not to the where: there they would drop the
// visits without a sheet, which must appear with null sheet columns.
std::optional<VisitQuery> monthlyStatement(const CurrentUser &user, const QString &entityItem,
                                           const QDate &from, const QDate &to) {
    // A file still being sent (no SHA-256 yet) is no sheet; a visit has one marked at most.
    const QString select = QStringLiteral(
        "select visita.visi_int_id, visita.visi_dte_datavisita, visita.visi_var_diasemana, "
        "visita.visi_var_nometecnico, visita.visi_var_assinatura, "
        "visita.visi_txt_tarefasrealizadas, a.anex_int_id, a.anex_var_nome, a.anex_var_tipo, "
        "a.anex_int_tamanho, a.anex_chr_sha256 from visita left join visita_anexo a on "
        "a.visi_int_id = visita.visi_int_id and a.anex_bol_folhaassinada = 1 and "
        "a.anex_chr_sha256 is not null where visita.enti_var_numentidade = ? and "
        "visita.visi_dte_datavisita between ? and ? and visita.visi_var_status = \"ATIVA\"");
    const QString order =
        QStringLiteral(" order by visita.visi_dte_datavisita, visita.visi_int_id");
    // The entity comes first here, unlike in dateSearch(), because its mark precedes the dates.
    // The analyst's CPF goes last, as ByAnalyst is appended after them.
    const QVariantList params{Entities::entityNumber(entityItem), isoDate(from), isoDate(to)};
    return accessRule(user, {select + order, params},
                      {select + ByAnalyst + order, params + QVariantList{user.cpf}});
}

VisitQuery cancellationOf(const QVariant &visitNumber) {
    return {QStringLiteral("select visi_var_status, visi_var_canceladopor, visi_dte_canceladodia "
                           "from visita where visi_int_id = ?"),
            {visitNumber}};
}

} // namespace VisitQueries

namespace VisitQueries {

const QString SqlSemDiaSemana =
    QStringLiteral(" select * from visita where visita.visi_var_diasemana is null");

VisitQuery weekdayBackfill() {
    QVariantList words; // Sunday first, as the server numbers the days of the week
    // The words come from Nome_DiaSemana(), so the backfill stores the same ones as a normal save.
    // Both dayofweek() and elt() count from 1: a Wednesday is 4 and takes the fourth word,
    // QUARTA-FEIRA, made here with day = 3.
    for (int day = 0; day < 7; ++day)
        words << Nome_DiaSemana(QDate(2023, 1, 1).addDays(day)); // 1 January 2023: a Sunday
    return {
        QStringLiteral("update visita set visi_var_diasemana = elt(dayofweek(visi_dte_datavisita), "
                       "?, ?, ?, ?, ?, ?, ?) where visi_var_diasemana is null and "
                       "dayofweek(visi_dte_datavisita) is not null"),
        words};
}

} // namespace VisitQueries
