/*
 * Reads the change rows of a record from historico and turns them into values ready to show.
 * read() runs the statement that of() builds, drops the columns the screens do not list, and for
 * each row left words the author, looks up the caption, rewrites dates and cuts long texts down to
 * the lines that differ. Row values are picked by position, so the select list in of() and the
 * indexes in read() must change together. Nothing is kept between calls but constant tables built
 * at first use.
 */
#include "data/tables/History.h"

#include "data/sql/Connection.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace History {

namespace {

using Captions = QHash<QString, QString>;

// Keyed by table, then by column, because the same column can have another caption in another
// table: enti_int_id is "ENTIDADE (CÓDIGO)" in visita but "CÓDIGO" in entidade. The map is built
// at the first call and handed out by reference.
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
          {QStringLiteral("visi_txt_objetocontrato"), QStringLiteral("OBJETO CONTRATO")},
          // the visit's attachments (db/history.sql)
          {QStringLiteral("anexo"), QStringLiteral("ANEXO")},
          {QStringLiteral("anexo_folhaassinada"), QStringLiteral("FOLHA ASSINADA")}}},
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

// With no AM/PM mark in the format, hh runs from 00 to 23. An invalid moment gives an empty text.
QString dateTimeText(const QDateTime &when) {
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// Checks the punctuated form only, not the check digits: "123.456.789-09" matches, the bare
// "12345678909" does not.
bool isCpf(const QString &text) {
    static const QRegularExpression cpf(QStringLiteral("^\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}$"));
    return cpf.match(text).hasMatch();
}

// Lines of a text, whatever its line ends.
QStringList linesOf(const QString &text) {
    // The pairs must be replaced first: were the lone \r replaced before them, each \r\n would
    // become two line ends, adding empty lines and shifting the line numbers shown.
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Empty parts are kept, so an empty text counts as one line and blank lines keep their place
    // in the numbering.
    return plain.split(QLatin1Char('\n'));
}

} // namespace

// The left join keeps the rows whose author has no row in usuario; the name is then null and
// author() falls back to the CPF. Descending hist_int_id puts the latest recorded row first.
Query of(const QString &table, const QVariant &key) {
    return {QStringLiteral("select h.hist_dte_registro, h.hist_var_usuario, h.hist_var_conta, "
                           "h.hist_var_modo, h.hist_var_coluna, h.hist_txt_anterior, "
                           "h.hist_txt_novo, u.usua_var_nomeusuario from historico h left join "
                           "usuario u on u.usua_chr_cpf = h.hist_var_usuario "
                           "where h.hist_var_tabela = ? and h.hist_int_registro = ? "
                           "order by h.hist_int_id desc"),
            {table, key}};
}

QString author(const QString &user, const QString &name, const QString &account,
               const QString &mode) {
    // The mode counts only when the user is in CPF form; for any other account the text is the
    // same whatever the mode.
    const bool shared = mode == QLatin1String("COMPARTILHADA");
    if (isCpf(user)) {
        // Both values go into one arg call, so a "%2" inside a name is not taken for a
        // placeholder.
        const QString who = name.isEmpty() ? user : QStringLiteral("%1 (%2)").arg(name, user);
        return shared ? who + QStringLiteral(" - PELA CONTA COMPARTILHADA") : who;
    }
    // No user of the system named: an account of the server's own (the administrator
    // loading data, a statement run by hand).
    return QStringLiteral("ADMINISTRADOR DO BANCO DE DADOS (CONTA %1)")
        .arg(account.isEmpty() ? user : account);
}

ChangedLines changedLines(const QString &before, const QString &after) {
    const QStringList was = linesOf(before);
    const QStringList now = linesOf(after);
    // A text written or emptied at once, or of one line, is shown whole.
    if (before.isEmpty() || after.isEmpty() || (was.size() <= 1 && now.size() <= 1))
        return {before, after};
    // Number of equal lines at the start, which is also the index of the first line that differs.
    qsizetype first = 0;
    while (first < was.size() && first < now.size() && was[first] == now[first])
        ++first;
    qsizetype last = 0; // lines equal at the end, after the first difference
    while (last < was.size() - first && last < now.size() - first &&
           was[was.size() - 1 - last] == now[now.size() - 1 - last])
        ++last;
    // Nothing in common: the text was replaced, and is shown whole.
    if (first == 0 && last == 0) return {before, after};
    // Each side is numbered by its own text. From "A, B, C" to "A, X, Y, C", first and last are
    // both 1: the old side shows "[linha 2] B", the new one "[linha 2] X" and "[linha 3] Y", each
    // between two "..." lines. A side with no lines of its own in the changed stretch shows just
    // the dots.
    const auto part = [&](const QStringList &lines) {
        QStringList shown;
        if (first > 0) shown << QStringLiteral("...");
        // The number is filled in before the line's text, so a "%1" within the text is left as it
        // stands.
        for (qsizetype i = first; i < lines.size() - last; ++i)
            shown << QStringLiteral("[linha %1] %2").arg(i + 1).arg(lines[i]);
        if (last > 0) shown << QStringLiteral("...");
        return shown.join(QLatin1Char('\n'));
    };
    return {part(was), part(now)};
}

bool shownOnScreens(const QString &table, const QString &column) {
    // Matched by ending, so that one test serves the visi_ and resp_ prefixes alike.
    if (column.endsWith(QLatin1String("_dte_cadastradodia")) ||
        column.endsWith(QLatin1String("_dte_alteradodia")))
        return false;
    if (table == QLatin1String("visita"))
        return column != QLatin1String("enti_int_id") && column != QLatin1String("resp_int_id");
    if (table == QLatin1String("responsavel")) return column != QLatin1String("enti_int_id");
    // In entidade, enti_int_id is therefore listed, under the caption "CÓDIGO".
    return true;
}

QString caption(const QString &table, const QString &column) {
    // An unknown table yields an empty inner map, so it too ends in the column's own name.
    return captions().value(table).value(column, column);
}

// A column counts as a date by "_dte_" in its name, and the length of the value then picks the
// format: "2024-03-05" becomes "05/03/2024", and "2024-03-05 14:07:09" becomes "05/03/2024
// 14:07:09". A value that does not parse is returned unchanged, so nothing recorded is hidden.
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
    // An upper bound, since rows of unlisted columns are skipped below.
    changes.reserve(result.rows.size());
    for (const QVector<QVariant> &row : result.rows) {
        const QString column = row.value(4).toString();
        if (!shownOnScreens(table, column)) continue;
        Change c;
        c.when = dateTimeText(row.value(0).toDateTime());
        const QString mode = row.value(3).toString();
        c.who =
            author(row.value(1).toString(), row.value(7).toString(), row.value(2).toString(), mode);
        // The same two conditions under which author() adds its shared account suffix, so the flag
        // and the words agree; change them together.
        c.sharedAccount = mode == QLatin1String("COMPARTILHADA") && isCpf(row.value(1).toString());
        c.field = caption(table, column);
        // The values are converted before they are compared, so the whole texts and the cut ones
        // carry the same date format.
        c.wholeBefore = shown(column, row.value(5).toString());
        c.wholeAfter = shown(column, row.value(6).toString());
        const ChangedLines lines = changedLines(c.wholeBefore, c.wholeAfter);
        c.before = lines.before;
        c.after = lines.after;
        changes.push_back(std::move(c));
    }
    return changes;
}

} // namespace History
