// How long the two reports make a person wait: one visit sheet to a PDF file, a listing of
// 10,000 visits to a PDF file, and the listing's preview from the action to its first page.
//
// Runs against a MariaDB server given by VISITAS_TEST_HOST, VISITAS_TEST_PORT,
// VISITAS_TEST_USER and VISITAS_TEST_PASSWORD (an account that may create databases, like the
// one the test command makes), in a database of its own that it drops at the end:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_reports [rounds]
//
// Prints one line per step, "NAME: X ms", the median of the rounds.
#include "data/CurrentUser.h"
#include "data/Dataset.h"
#include "data/Ufdm.h"
#include "reports/Layout.h"
#include "reports/ReportPainter.h"
#include "reports/URelatorioVisita.h"
#include "reports/URelatorioVisita02.h"
#include "screens/reports/PreviewWindow.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

QTextStream out(stdout);

void measure(const QString &name, int rounds, const std::function<void()> &step) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        step();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        QApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    out << QStringLiteral("%1: %2 ms\n").arg(name).arg(times[times.size() / 2], 0, 'f', 1);
    out.flush();
}

// Visits with the lengths real ones have: long entity names, analysts' and requesters' full
// names, a few lines of services and of contract object.
void fillVisits(TestDatabase &db, int count) {
    db.exec(QStringLiteral(
                "insert into visita (visi_int_id, enti_int_id, visi_dte_datavisita, "
                "visi_txt_tarefasrealizadas, visi_var_assinatura, enti_var_numentidade, "
                "visi_var_nomeentidade, visi_var_local, visi_var_nometecnico, "
                "visi_chr_cpftecnico, visi_dte_cadastradodia, visi_var_status, resp_int_id, "
                "visi_var_diasemana, visi_var_vinculosolicitante, visi_txt_objetocontrato) "
                "select seq, 1 + seq mod 300, date_sub('2026-12-31', interval seq mod 3650 day), "
                "concat('APOIO NO FECHAMENTO DO BALANCETE MENSAL ', seq, '\\nCONFERENCIA DAS "
                "ROTINAS DE FOLHA DE PAGAMENTO E DO PORTAL DA TRANSPARENCIA\\nORIENTACAO AOS "
                "SERVIDORES DO SETOR DE CONTABILIDADE'), concat('MARIA APARECIDA DOS SANTOS "
                "OLIVEIRA ', seq mod 97), lpad(1 + seq mod 300, 5, '0'), "
                "concat(lpad(1 + seq mod 300, 5, '0'), ' PREFEITURA MUNICIPAL DE SAO JOSE DOS "
                "CAMPOS ', seq mod 300), 'PREFEITURA MUNICIPAL', 'ANA PAULA FERREIRA DE SOUZA', "
                "'222.222.222-22', now(), if(seq mod 9 = 0, 'CANCELADA', 'ATIVA'), seq, "
                "'SEGUNDA', 'EFETIVO', 'CONTRATO Nº 044/2024\\nOBJETO: LICENÇA DE USO DOS "
                "SISTEMAS DE CONTABILIDADE, FOLHA DE PAGAMENTO E PORTAL DA TRANSPARÊNCIA.' "
                "from seq_1_to_%1")
                .arg(count));
}

// Notes that a widget has been painted.
struct PaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    currentUser().assign(QStringLiteral("MARIA DA SILVA"), QStringLiteral("111.111.111-11"),
                         QStringLiteral("ADMINISTRADOR"), QStringLiteral("SIM"));

    DataFixture fx;
    fillVisits(fx.db, 10000);
    Dataset &visits = fdm->tbvisita;
    visits.load(QStringLiteral("select '1' as marcar, visita.* from visita "
                               "order by visita.visi_dte_datavisita desc"));
    QTemporaryDir dir;
    FirmSettings firm;
    firm.cnpj = QStringLiteral("12.345.678/0001-90");
    firm.address = QStringLiteral("RUA DAS ACÁCIAS, 150");
    firm.district = QStringLiteral("CENTRO");
    firm.city = QStringLiteral("FLORIANÓPOLIS");
    firm.state = QStringLiteral("SC");
    firm.postalCode = QStringLiteral("88010-000");
    firm.email = QStringLiteral("contato@zentaro.com.br");

    measure(QStringLiteral("sheet-pdf"), rounds, [&] {
        TFRel_Visita sheet(firm);
        sheet.fill(visits, currentUser().name, QDateTime::currentDateTime());
        report::Paginator paginator(sheet.rlrelatorio());
        report::writePdf(paginator, dir.filePath(QStringLiteral("visita.pdf")));
    });
    measure(QStringLiteral("listing-pdf-10k"), rounds, [&] {
        TFRel_Visitas listing(firm);
        listing.fill(&visits, currentUser().name, QDateTime::currentDateTime());
        report::Paginator paginator(listing.rlrelatorio());
        report::writePdf(paginator, dir.filePath(QStringLiteral("visitas.pdf")));
    });
    // The share of the listing that is layout alone, without painting.
    measure(QStringLiteral("listing-layout-10k"), rounds, [&] {
        TFRel_Visitas listing(firm);
        listing.fill(&visits, currentUser().name, QDateTime::currentDateTime());
        report::Paginator paginator(listing.rlrelatorio());
        paginator.layoutAll();
    });
    // What the list's print button does up to the moment the first page is on the screen.
    measure(QStringLiteral("listing-preview-first-page-10k"), rounds, [&] {
        TFRel_Visitas listing(firm);
        listing.fill(&visits, currentUser().name, QDateTime::currentDateTime());
        PreviewWindow window(nullptr, listing.rlrelatorio());
        PaintWatch watch;
        window.pagina->installEventFilter(&watch);
        window.show();
        while (!watch.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        out << QStringLiteral("  (pages laid out when the first was on the screen: %1 of 371)\n")
                   .arg(window.paginator().pagesLaidOut());
    });
    return 0;
}
