#include "data/tables/Panel.h"

#include "data/sql/Connection.h"
#include "data/tables/Entities.h"
#include "data/tables/VisitQueries.h"

#include <map>

namespace Panel {

namespace {

// The visits of the period and the entity: the condition and its values.
Query where(const Filter &filter, const QString &status) {
    Query q;
    q.sql = QStringLiteral(" from visita where visita.visi_var_status ") + status +
            QStringLiteral(" and visita.visi_dte_datavisita between ? and ?");
    q.params = {filter.from.toString(QStringLiteral("yyyy-MM-dd")),
                filter.to.toString(QStringLiteral("yyyy-MM-dd"))};
    if (!filter.entityItem.isEmpty() && filter.entityItem != VisitQueries::Todas) {
        q.sql += QStringLiteral(" and visita.enti_var_numentidade = ?");
        q.params << Entities::entityNumber(filter.entityItem);
    }
    return q;
}

// The statement for everybody and for an analyst's own visits, through the visit list's rule.
std::optional<Query> grouped(const CurrentUser &user, const Filter &filter, const QString &select,
                             const QString &status, const QString &tail) {
    const Query w = where(filter, status);
    const Query everybody{select + w.sql + tail, w.params};
    const Query ownWork{select + w.sql + VisitQueries::OwnWorkCondition + tail,
                        w.params + QVariantList{user.cpf}};
    return VisitQueries::accessRule(user, everybody, ownWork);
}

const QString Active = QStringLiteral("= 'ATIVA'");

} // namespace

Filter lastTwelveMonths(const QDate &today) {
    const QDate first(today.year(), today.month(), 1);
    return {first.addMonths(-11), today, VisitQueries::Todas};
}

QDate monthEnd(const QDate &first) {
    return QDate(first.year(), first.month(), 1).addMonths(1).addDays(-1);
}

std::optional<Query> monthly(const CurrentUser &user, const Filter &filter) {
    // Both statuses, so that the server walks the (status, date) index over the period only.
    return grouped(user, filter,
                   QStringLiteral("select year(visita.visi_dte_datavisita) as ano, "
                                  "month(visita.visi_dte_datavisita) as mes, "
                                  "sum(visita.visi_var_status = 'ATIVA') as ativas, "
                                  "sum(visita.visi_var_status = 'CANCELADA') as canceladas"),
                   QStringLiteral("in ('ATIVA', 'CANCELADA')"),
                   QStringLiteral(" group by ano, mes order by ano, mes"));
}

// The counts are grouped by identifier over an index that holds every column they read (the
// status, the date, the entity or the analyst, and the visit's number), so that no visit's
// row is read while counting; the names are then read from one visit of each group, its
// newest, as the lists show it.
std::optional<Query> topEntities(const CurrentUser &user, const Filter &filter) {
    return grouped(user, filter,
                   QStringLiteral("select v.enti_var_numentidade as numero, "
                                  "v.visi_var_nomeentidade as entidade, g.visitas, "
                                  "v.visi_var_local as descricao from (select visita.enti_int_id, "
                                  "count(*) as visitas, max(visita.visi_int_id) as ultima"),
                   Active,
                   QStringLiteral(" group by visita.enti_int_id) g join visita v on "
                                  "v.visi_int_id = g.ultima order by g.visitas desc, entidade "
                                  "limit 10"));
}

std::optional<Query> perAnalyst(const CurrentUser &user, const Filter &filter) {
    return grouped(user, filter,
                   QStringLiteral("select g.cpf, v.visi_var_nometecnico as analista, g.visitas "
                                  "from (select visita.visi_chr_cpftecnico as cpf, count(*) as "
                                  "visitas, max(visita.visi_int_id) as ultima"),
                   Active,
                   QStringLiteral(" group by visita.visi_chr_cpftecnico) g join visita v on "
                                  "v.visi_int_id = g.ultima order by g.visitas desc, analista"));
}

std::optional<Figures> read(Connection &connection, const CurrentUser &user, const Filter &filter) {
    const auto months = monthly(user, filter);
    const auto entities = topEntities(user, filter);
    const auto analysts = perAnalyst(user, filter);
    if (!months || !entities || !analysts) return std::nullopt;

    Figures figures;
    std::map<QDate, Month> byMonth;
    if (filter.from.isValid() && filter.to.isValid() && filter.from <= filter.to) {
        for (QDate m(filter.from.year(), filter.from.month(), 1); m <= filter.to;
             m = m.addMonths(1))
            byMonth[m] = Month{m, 0, 0};
    }
    for (const QVector<QVariant> &row : connection.query(months->sql, months->params).rows) {
        const QDate first(row.value(0).toInt(), row.value(1).toInt(), 1);
        Month &m = byMonth[first];
        m.first = first;
        m.active = row.value(2).toInt();
        m.cancelled = row.value(3).toInt();
    }
    for (const auto &entry : byMonth)
        figures.months.push_back(entry.second);
    auto counts = [&](const Query &q, std::vector<Count> &into) {
        const ResultSet result = connection.query(q.sql, q.params);
        into.reserve(result.rows.size());
        for (const QVector<QVariant> &row : result.rows)
            into.push_back({row.value(0).toString(), row.value(1).toString(), row.value(2).toInt(),
                            row.value(3).toString()});
    };
    counts(*entities, figures.entities);
    counts(*analysts, figures.analysts);
    return figures;
}

} // namespace Panel
