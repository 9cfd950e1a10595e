// How long the record lists make a person wait: loading, sorting and showing thousands of rows.
//
// Runs against a MariaDB server given by VISITAS_TEST_HOST, VISITAS_TEST_PORT,
// VISITAS_TEST_USER and VISITAS_TEST_PASSWORD (an account that may create databases, like the
// one the test command makes), in a database of its own that it drops at the end:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_list [entities] [visits]
//
// Each step runs several times; the median and the slowest run are printed, in milliseconds.
#include "data/sql/Dataset.h"
#include "screens/Ufdm.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DatasetModel.h"
#include "screens/entities/UConsultaEntidade.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

// Shared by the measure function and main, so headings and results go through one buffer and keep
// their order.
QTextStream out(stdout);

// Runs a step `runs` times (each followed by the painting it causes) and prints its times.
void measure(const QString &what, int runs, const std::function<void()> &step) {
    // At least one run is needed, as the median and the slowest are read from this vector without
    // a check.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        step();
        QApplication::processEvents(); // the grid repaints what the step changed
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // Once sorted, the middle element is the median and the last the slowest: indexes 3 and 6 of 7
    // runs.
    std::sort(times.begin(), times.end());
    // The label is padded on the right to 52 characters and the numbers on the left to 8, which
    // lines up the columns. A label must not contain a mark such as %2, since the later arg calls
    // would fill it in.
    out << QStringLiteral("%1  median %2 ms  slowest %3 ms\n")
               .arg(what, -52)
               .arg(times[times.size() / 2], 8, 'f', 1)
               .arg(times.back(), 8, 'f', 1);
    out.flush();
}

// The rows are made on the server in one statement from MariaDB's sequence tables, so nothing is
// sent row by row. Every fifth entity is inactive: 5000 entities give 1000 inactive ones. Beyond
// 99999, lpad cuts the number to its first five digits, and numbers start to repeat.
void fillEntities(TestDatabase &db, int count) {
    db.exec(QStringLiteral(
                "insert into entidade (enti_int_id, enti_var_numentidade, enti_var_nomeentidade, "
                "usua_var_cidadeentidade, enti_var_local, enti_var_status, enti_var_analista, "
                "enti_chr_cpfanalista, enti_txt_objetocontrato) "
                "select seq, lpad(seq, 5, '0'), concat(lpad(seq, 5, '0'), ' PREFEITURA MUNICIPAL "
                "DE ', md5(seq)), concat('CIDADE ', seq mod 295), concat('LOCAL ', md5(seq * 7)), "
                "if(seq mod 5 = 0, 'INATIVA', 'ATIVA'), 'ANALISTA', '111.111.111-11', "
                "concat('CONTRATO Nº ', seq, '\\nOBJETO: LICENÇA DE USO DOS SISTEMAS') "
                "from seq_1_to_%1")
                .arg(count));
}

// Visit n belongs to entity 1 + n mod entities, so ids stay within those fillEntities made: with
// 5000 entities, visit 4999 gets entity 5000 and visit 5000 gets entity 1. Dates go back from the
// end of 2026 and start over after 3650 visits. Every ninth visit is cancelled. The second arg
// call fills all three places of %2 at once.
void fillVisits(TestDatabase &db, int count, int entities) {
    db.exec(QStringLiteral(
                "insert into visita (visi_int_id, enti_int_id, visi_dte_datavisita, "
                "visi_txt_tarefasrealizadas, visi_var_assinatura, enti_var_numentidade, "
                "visi_var_nomeentidade, visi_var_local, visi_var_nometecnico, "
                "visi_chr_cpftecnico, visi_dte_cadastradodia, visi_var_status, resp_int_id, "
                "visi_var_diasemana) "
                "select seq, 1 + seq mod %2, date_sub('2026-12-31', interval seq mod 3650 day), "
                "concat('APOIO NO FECHAMENTO DO BALANCETE ', seq), concat('SOLICITANTE ', "
                "md5(seq)), lpad(1 + seq mod %2, 5, '0'), concat(lpad(1 + seq mod %2, 5, '0'), "
                "' PREFEITURA MUNICIPAL'), concat('LOCAL ', md5(seq)), 'ANA PAULA FERREIRA', "
                "'222.222.222-22', now(), if(seq mod 9 = 0, 'CANCELADA', 'ATIVA'), seq, "
                "'SEGUNDA' from seq_1_to_%1")
                .arg(count)
                .arg(entities));
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Must be at least 1, because fillVisits takes a remainder by it.
    const int entities = args.size() > 1 ? args[1].toInt() : 5000;
    const int visits = args.size() > 2 ? args[2].toInt() : 100000;

    // Declared outside the two blocks below, so the screen, the window and the grid are destroyed
    // before the fixture and its database.
    DataFixture fx{DataFixture::Session::DatabaseAdministrator};
    QElapsedTimer clock;
    clock.start();
    fillEntities(fx.db, entities);
    fillVisits(fx.db, visits, entities);
    out << QStringLiteral("filled %1 entities and %2 visits in %3 ms\n\n")
               .arg(entities)
               .arg(visits)
               .arg(clock.elapsed());

    // The entity list as a person uses it.
    {
        out << QStringLiteral("Entity list (%1 entities, %2 active)\n")
                   .arg(entities)
                   .arg(entities - entities / 5);
        // Shown and painted once before the first measure, so that opening the window is not
        // counted in it.
        TFConsulta_Entidade screen(*fdm);
        screen.show();
        QApplication::processEvents();
        Dataset &ds = fdm->tbentidade;
        measure(QStringLiteral("first list (query, rows, grid)"), 7,
                [&] { screen.Carrega_EntidadeAtiva(); });
        measure(QStringLiteral("second list (box ticked)"), 7, [&] {
            // A check box signals only a change of state, so it has to be cleared before it can be
            // ticked again. From the second run on, the step therefore covers two changes.
            screen.cheqinativa->setChecked(false);
            screen.cheqinativa->setChecked(true);
        });
        measure(QStringLiteral("search keystroke, every entity (\"PREF\")"), 7, [&] {
            // Setting the same text twice would signal nothing, so the step switches between two
            // texts. Both occur in all the names fillEntities writes, so neither narrows the list
            // by name.
            screen.edlocalizar->setText(QStringLiteral("PREF"));
            screen.edlocalizar->setText(QStringLiteral("PRE"));
        });
        // Puts the first list back in place of the search's rows, so the sorts start from it.
        screen.Carrega_EntidadeAtiva();
        measure(QStringLiteral("sort by name (title click)"), 7, [&] {
            // A name begins with the entity's padded number, so up to 99999 entities both fields
            // give the same order. The step times the sorting work on a short and a long text more
            // than the moving of rows.
            ds.setIndexFieldNames(QStringLiteral("enti_var_numentidade"));
            ds.setIndexFieldNames(QStringLiteral("enti_var_nomeentidade"));
        });
        // The name is still the sort field from the step before, so this load includes a sort that
        // the first measure did not set up.
        measure(QStringLiteral("first list again, sorted by name"), 7,
                [&] { screen.Carrega_EntidadeAtiva(); });
        ds.setIndexFieldNames(QString());
        // The figures are printed for the pair and not halved, so one load or sort takes about
        // half of what is shown.
        out << QStringLiteral("(the search and sort steps above run two loads / sorts each)\n\n");
    }

    // The visit grid over every visit: far more rows than any list loads.
    {
        out << QStringLiteral("Visit grid (%1 visits)\n").arg(visits);
        QWidget window;
        window.resize(1200, 700);
        // The window owns the grid and deletes it at the end of the block. No layout ties the two,
        // hence the same size given to both.
        auto *grid = new DataGrid(&window);
        grid->resize(1200, 700);
        grid->setDataSource(&fdm->dsvisita);
        // These are the two statuses fillVisits writes, so each row matches one of them.
        grid->setMarkerRule(QStringLiteral("visi_var_status"), QStringLiteral("ATIVA"),
                            QStringLiteral("CANCELADA"));
        // This column is not in the visit table: the queries below have to supply it as '1' under
        // this name.
        grid->addColumn(QStringLiteral("marcar"), QStringLiteral("*"), 30, Qt::AlignCenter);
        grid->addColumn(QStringLiteral("visi_int_id"), QStringLiteral("Nº VISITA"), 80,
                        Qt::AlignCenter);
        grid->addColumn(QStringLiteral("enti_var_numentidade"), QStringLiteral("Nº ENTIDADE"), 100,
                        Qt::AlignCenter);
        grid->addColumn(QStringLiteral("visi_dte_datavisita"), QStringLiteral("DATA"), 120,
                        Qt::AlignCenter);
        grid->addColumn(QStringLiteral("visi_var_local"), QStringLiteral("DESCRIÇÃO ENTIDADE"), 420,
                        Qt::AlignLeft);
        grid->addColumn(QStringLiteral("visi_var_nometecnico"), QStringLiteral("ANALISTA"), 300,
                        Qt::AlignLeft);
        window.show();
        QApplication::processEvents();
        Dataset &ds = fdm->tbvisita;
        const QString all = QStringLiteral("select '1' as marcar, visita.* from visita");
        // Newest here means the highest id, not the latest date. With one visit in nine cancelled,
        // it takes 1012 visits to fill the 900 rows.
        const QString first900 = QStringLiteral(
            "select '1' as marcar, visita.* from visita where visi_var_status = 'ATIVA' "
            "order by visi_int_id desc limit 900");
        measure(QStringLiteral("900 newest active visits (query, rows, grid)"), 7,
                [&] { ds.load(first900); });
        // Goes to the connection directly, past the dataset and the grid. The gap between this
        // time and the next measure is roughly what those two add.
        measure(QStringLiteral("query alone, every visit (connection)"), 3,
                [&] { fdm->conexao.query(all); });
        // Leaves all visits loaded in the dataset; the steps from here to the end work on these
        // rows and need this one to run first.
        measure(QStringLiteral("every visit (query, rows, grid)"), 3, [&] { ds.load(all); });
        // Starts the sorts with the current row in the middle, at 50000 of 100000, instead of at
        // an end.
        ds.setRecNo(ds.recordCount() / 2);
        measure(QStringLiteral("sort every visit by date"), 3, [&] {
            // Going back to id order first gives the date sort rows to reorder in each run;
            // otherwise later runs would find them already sorted.
            ds.setIndexFieldNames(QStringLiteral("visi_int_id"));
            ds.setIndexFieldNames(QStringLiteral("visi_dte_datavisita"));
        });
        measure(QStringLiteral("sort every visit by description (text)"), 3, [&] {
            ds.setIndexFieldNames(QStringLiteral("visi_int_id"));
            // The descriptions share their first six characters and then differ by a hash, so
            // comparisons must read past the common start, and the order has no relation to the
            // ids.
            ds.setIndexFieldNames(QStringLiteral("visi_var_local"));
        });
        measure(QStringLiteral("model reset and repaint alone"), 7, [&] {
            // Detaching and attaching the same dataset rebuilds the model with no query or sort,
            // which isolates the grid's share of the times above.
            grid->datasetModel()->setDataset(nullptr);
            grid->datasetModel()->setDataset(&ds);
        });
        measure(QStringLiteral("move the current row to the end (grid follows)"), 7, [&] {
            // Rows count from 0, so this is the last one. Both moves are made before measure
            // processes events, so painting queued by them is done after the second.
            ds.setRecNo(ds.recordCount() - 1);
            ds.setRecNo(0);
        });
        out << QStringLiteral("(the sort steps run two sorts each)\n");
    }
    return 0;
}
