#include "data/tables/History.h"

#include "data/sql/Connection.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

namespace History {

namespace {

using Captions = QHash<QString, QString>;

const QHash<QString, Captions> &captions() {
    static const QHash<QString, Captions> all{
        {QStringLiteral("visita"),
         {{QStringLiteral("visi_int_id"), QStringLiteral("Nº VISITA")},
          {QStringLiteral("enti_int_id"), QStringLiteral("ENTIDADE (CÓDIGO)")},
          {QStringLiteral("visi_dte_datavisita"), QStringLiteral("DATA")},
          {QStringLiteral("visi_txt_tarefasrealizadas"), QStringLiteral("SERVIÇOS ADICIONAIS")},
          {QStringLiteral("visi_var_assinatura"), QStringLiteral("SOLICITANTE")},
          {QStringLiteral("enti_var_numentidade"), QStringLiteral("Nº ENTIDADE")},
          {QStringLiteral("visi_var_nomeentidade"), QStringLiteral("ENTIDADE")},
          {QStringLiteral("visi_var_local"), QStringLiteral("DESCRIÇÃO ENTIDADE")},
          {QStringLiteral("visi_var_nometecnico"), QStringLiteral("ANALISTA")},
          {QStringLiteral("visi_chr_cpftecnico"), QStringLiteral("CPF ANALISTA")},
          {QStringLiteral("visi_dte_cadastradodia"), QStringLiteral("CADASTRADA EM")},
          {QStringLiteral("visi_dte_alteradodia"), QStringLiteral("ALTERADA EM")},
          {QStringLiteral("visi_chr_cpfanalista"), QStringLiteral("CPF CADASTRO")},
          {QStringLiteral("visi_var_status"), QStringLiteral("STATUS")},
          {QStringLiteral("visi_var_motivocancelamento"), QStringLiteral("MOTIVO CANCELAMENTO")},
          {QStringLiteral("visi_dte_canceladodia"), QStringLiteral("CANCELADA EM")},
          {QStringLiteral("visi_var_canceladopor"), QStringLiteral("CANCELADA POR")},
          {QStringLiteral("resp_int_id"), QStringLiteral("SOLICITANTE (CÓDIGO)")},
          {QStringLiteral("visi_var_vinculosolicitante"), QStringLiteral("VÍNCULO")},
          {QStringLiteral("visi_var_diasemana"), QStringLiteral("SEMANA")},
          {QStringLiteral("visi_txt_objetocontrato"), QStringLiteral("OBJETO CONTRATO")}}},
        {QStringLiteral("responsavel"),
         {{QStringLiteral("resp_int_id"), QStringLiteral("CÓDIGO")},
          {QStringLiteral("enti_int_id"), QStringLiteral("ENTIDADE (CÓDIGO)")},
          {QStringLiteral("resp_var_responsavel"), QStringLiteral("SOLICITANTE")},
          {QStringLiteral("resp_chr_cpf"), QStringLiteral("CPF")},
          {QStringLiteral("resp_var_vinculo"), QStringLiteral("VÍNCULO")},
          {QStringLiteral("resp_var_status"), QStringLiteral("STATUS")},
          {QStringLiteral("resp_var_nomeentidade"), QStringLiteral("ENTIDADE")},
          {QStringLiteral("resp_var_numentidade"), QStringLiteral("Nº ENTIDADE")},
          {QStringLiteral("resp_dte_cadastradodia"), QStringLiteral("CADASTRADO EM")},
          {QStringLiteral("resp_dte_alteradodia"), QStringLiteral("ALTERADO EM")}}},
        {QStringLiteral("entidade"),
         {{QStringLiteral("enti_int_id"), QStringLiteral("CÓDIGO")},
          {QStringLiteral("enti_var_numentidade"), QStringLiteral("NÚMERO")},
          {QStringLiteral("enti_var_nomeentidade"), QStringLiteral("ENTIDADE")},
          {QStringLiteral("usua_var_cidadeentidade"), QStringLiteral("CIDADE")},
          {QStringLiteral("enti_var_local"), QStringLiteral("LOCAL")},
          {QStringLiteral("enti_var_status"), QStringLiteral("STATUS")},
          {QStringLiteral("enti_var_analista"), QStringLiteral("ANALISTA")},
          {QStringLiteral("enti_chr_cpfanalista"), QStringLiteral("CPF ANALISTA")},
          {QStringLiteral("enti_txt_objetocontrato"), QStringLiteral("OBJETO CONTRATO")}}},
    };
    return all;
}

QString dateTimeText(const QDateTime &when) {
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

} // namespace

Query of(const QString &table, const QVariant &key) {
    return {QStringLiteral("select hist_dte_registro, hist_var_usuario, hist_var_conta, "
                           "hist_var_modo, hist_var_coluna, hist_txt_anterior, hist_txt_novo "
                           "from historico where hist_var_tabela = ? and hist_int_registro = ? "
                           "order by hist_int_id desc"),
            {table, key}};
}

QString caption(const QString &table, const QString &column) {
    return captions().value(table).value(column, column);
}

QString shown(const QString &column, const QString &value) {
    if (!column.contains(QLatin1String("_dte_")) || value.isEmpty()) return value;
    if (value.size() == 10) {
        const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
        return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : value;
    }
    const QDateTime at = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return at.isValid() ? dateTimeText(at) : value;
}

std::vector<Change> read(Connection &connection, const QString &table, const QVariant &key) {
    const Query query = of(table, key);
    const ResultSet result = connection.query(query.sql, query.params);
    std::vector<Change> changes;
    changes.reserve(result.rows.size());
    for (const QVector<QVariant> &row : result.rows) {
        Change c;
        c.when = dateTimeText(row.value(0).toDateTime());
        c.who = row.value(1).toString();
        if (c.who.isEmpty()) c.who = row.value(2).toString();
        c.sharedAccount = row.value(3).toString() == QLatin1String("COMPARTILHADA");
        const QString column = row.value(4).toString();
        c.field = caption(table, column);
        c.before = shown(column, row.value(5).toString());
        c.after = shown(column, row.value(6).toString());
        changes.push_back(std::move(c));
    }
    return changes;
}

} // namespace History
