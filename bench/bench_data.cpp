// Times the data layer on a large visit table: the 900-row active list, a search that returns
// most of the table, and an in-memory sort. Runs against the server named by VISITAS_TEST_HOST,
// _PORT, _USER and _PASSWORD (as the test command sets them), in a database of its own:
//   build/bench/bench_data [visits]
#include "screens/Ufdm.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {

// The vector is taken by value, so sorting leaves the caller's samples in their order. It must
// hold at least one value. With 7 samples the result is index 3, the true middle; with an even
// count it is the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each run gets its own timer, so adding a sample to the vector is not timed. The median keeps one
// slow run, such as the first with cold caches, from shifting the result. At least one run is
// needed.
template <class F> double timeMs(F &&f, int runs = 7) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0, which leaves the table empty.
    const int visits = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;
    QTextStream out(stdout);

    DataFixture fx{DataFixture::Session::DatabaseAdministrator};
    // Fill the table in batches of multi-row inserts.
    const int batch = 1000;
    // Ids run from 1 to visits inclusive, and the last batch may be short: with 2500 visits the
    // third one starts at 2001 and stops before 2501.
    for (int start = 1; start <= visits; start += batch) {
        QStringList rows;
        QVariantList params;
        for (int id = start; id < std::min(start + batch, visits + 1); ++id) {
            // The eight marks, the values appended below and the column list of the insert must
            // agree in number and order.
            rows << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)");
            // One visit in 50 is cancelled, so the active list reaches its 900 rows from 918
            // visits up (918 less 18).
            const bool cancelled = id % 50 == 0;
            // Entities repeat every 120 ids and dates every 1000 days. Visit 121 gets entity 2,
            // 121 days after the first of January 2024, and a name that starts with 00002 and ends
            // in 1.
            params << id << (id % 120 + 1) << QDate(2024, 1, 1).addDays(id % 1000)
                   << QStringLiteral("%1 PREFEITURA MUNICIPAL DE ENTIDADE %2")
                          .arg(id % 120 + 1, 5, 10, QLatin1Char('0'))
                          .arg(id % 120)
                   << (cancelled ? QStringLiteral("CANCELADA") : QStringLiteral("ATIVA"))
                   << QStringLiteral("INSTALACAO E TREINAMENTO DO SISTEMA DE CONTABILIDADE, "
                                     "CONFERENCIA DE BALANCETES E ORIENTACAO A EQUIPE")
                   << QStringLiteral("SOLICITANTE %1").arg(id % 300)
                   << QStringLiteral("QUARTA-FEIRA");
        }
        fx.db.exec(QStringLiteral("insert into visita (visi_int_id, enti_int_id, "
                                  "visi_dte_datavisita, visi_var_nomeentidade, visi_var_status, "
                                  "visi_txt_tarefasrealizadas, visi_var_assinatura, "
                                  "visi_var_diasemana) values ") +
                       rows.join(QLatin1Char(',')),
                   params);
    }
    // Refreshes the table's statistics after the bulk insert, so that the server plans the timed
    // queries from the table as it now stands.
    fx.db.exec(QStringLiteral("analyze table visita"));

    Dataset &ds = fx.dm->tbvisita;
    // The double quotes mark strings only while the server's sql_mode leaves out ANSI_QUOTES.
    const QString active = QStringLiteral(
        " select \"1\" as marcar, visita.* from visita where visita.visi_var_status = \"ATIVA\" "
        "order by visita.visi_dte_datavisita desc limit 900");
    const double list = timeMs([&] { ds.load(active); });
    const QString search = QStringLiteral(
        "select '1' as marcar, visita.* from visita where visi_var_nomeentidade like ? "
        "order by visi_dte_datavisita desc");
    int found = 0;
    const double searchMs = timeMs(
        [&] {
            // The leading wildcard rules out an index range on the name. All names filled in above
            // contain the word, so cancelled visits come back too.
            ds.load(search, {QStringLiteral("%PREFEITURA%")});
            found = ds.recordCount();
        },
        3);
    // Sorts the rows the search left in the dataset, so it must follow it. Going to another field
    // and back makes both calls change the order; halving gives the mean of the two sorts.
    const double sort = timeMs(
                            [&] {
                                ds.setIndexFieldNames(QStringLiteral("visi_var_assinatura"));
                                ds.setIndexFieldNames(QStringLiteral("visi_int_id"));
                            },
                            3) /
                        2;
    out << "visits in table:        " << visits << "\n"
        << "900-row active list:    " << list << " ms\n"
        << "search, " << found << " rows: " << searchMs << " ms\n"
        << "in-memory sort of them: " << sort << " ms\n";
    return 0;
}
