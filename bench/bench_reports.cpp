// How long the two reports make a person wait: one visit sheet to a PDF file, listings of
// 10,000 and 100,000 visits to a PDF file, and the listing's preview from the action to its
// first page; the 100,000 visits' listing against the same pages painted on Qt's own PDF
// writer, and how much memory its save needs beyond the rows it lists.
//
// Runs against a MariaDB server given by VISITAS_TEST_HOST, VISITAS_TEST_PORT,
// VISITAS_TEST_USER and VISITAS_TEST_PASSWORD (an account that may create databases, like the
// one the test command makes), in a database of its own that it drops at the end:
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_reports [rounds]
//
// Every measure runs in a fresh process of its own (the program starts itself again with
// VISITAS_BENCH_ONLY=NAME, which also runs one measure alone), with the client's memory
// settings, style and locale, over visits shaped like an office's: 200 entities, 4,000
// requesters whose names repeat, dates over ten years, registration times, long texts.
// Prints one line per measure, "NAME: X ms", the median of the rounds, beside the first
// round, which pays for what a fresh process loads (fonts, caches). The comparison with Qt's
// writer prints "NAME: product X ms, qt Y ms, ratio Z", the medians of the two sides run
// alternately, then the first round of each; the memory measure prints "NAME: X MB, rows
// Y MB", the most the process held while saving and what the listed rows hold, both counted
// from the process's memory before the rows were loaded.
#include "app/Memory.h"
#include "bench/Measures.h"
#include "bench/OfficeData.h"
#include "data/sql/Dataset.h"
#include "data/tables/CurrentUser.h"
#include "reports/Layout.h"
#include "reports/ReportPainter.h"
#include "reports/URelatorioVisita.h"
#include "reports/URelatorioVisita02.h"
#include "screens/Ufdm.h"
#include "screens/common/Screen.h"
#include "screens/reports/PreviewWindow.h"
#include "tests/support/DemoFirm.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdlib> // defines __GLIBC__ on the GNU C library
#include <functional>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QTextStream out(stdout);

struct Measure {
    QString name;
    int visits;      // how many visits the measure's database holds
    int roundsShare; // rounds = default rounds / roundsShare, at least 3
};

const Measure Measures[] = {
    {QStringLiteral("sheet-pdf"), 10000, 1},
    {QStringLiteral("listing-pdf-10k"), 10000, 1},
    {QStringLiteral("listing-layout-10k"), 10000, 1},
    {QStringLiteral("listing-preview-first-page-10k"), 10000, 1},
    {QStringLiteral("listing-pdf-100k"), 100000, 2},
    {QStringLiteral("listing-pdf-100k-preview"), 100000, 2},
    {QStringLiteral("listing-pdf-100k-qt"), 100000, 2},
    {QStringLiteral("listing-pdf-100k-peak"), 100000, 5},
};

struct Timing {
    double first = 0;
    double median = 0;
    int rounds = 0;
};

Timing measure(int rounds, const std::function<void()> &step) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        step();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        QApplication::processEvents();
    }
    Timing timing;
    timing.first = times.front();
    timing.rounds = rounds;
    std::sort(times.begin(), times.end());
    timing.median = times[times.size() / 2];
    return timing;
}

void print(const QString &name, const Timing &timing, const QString &more = {}) {
    out << QStringLiteral("%1: %2 ms (first round %3 ms, median of %4%5)\n")
               .arg(name)
               .arg(timing.median, 0, 'f', 1)
               .arg(timing.first, 0, 'f', 1)
               .arg(timing.rounds)
               .arg(more);
    out.flush();
}

using bench::resetPeakResident;
using bench::residentMb;
// Gives the memory freed so far back to the system, so that what is loaded next is counted
// whole rather than in what it takes beyond the freed memory it reuses.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The reference for the listing's PDF file: the same pages, laid out by the reports' layout
// one at a time as the product's save lays them out, painted by QPainter on Qt's own PDF
// writer straight into a file, A4 in the report's orientation, no margins, at the writer's
// own resolution.
int qtPdf(const report::ReportDefinition &definition, const QString &path) {
    QPdfWriter writer(path);
    writer.setTitle(definition.title);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4),
                    definition.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    painter.scale(writer.logicalDpiX() / 96.0, writer.logicalDpiY() / 96.0);
    report::Paginator paginator(definition, report::Paginator::Keep::LastPage);
    int index = 0;
    for (; paginator.hasPage(index); ++index) {
        if (index > 0) writer.newPage();
        report::paintPage(painter, paginator.page(index));
    }
    painter.end();
    return index;
}

// Notes that a preview's page has been painted, and how many pages were laid out then.
struct PaintWatch : QObject {
    PreviewWindow *window = nullptr;
    bool painted = false;
    int laidOut = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            laidOut = window->paginator().pagesLaidOut();
        }
        return false;
    }
};

// The longest time the event loop went without running a timer due every 5 ms: how long the
// window could not paint or answer.
struct PauseWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    PauseWatch() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    double longestMs() const { return double(longest) / 1e6; }
};

int runOne(const Measure &measure, int defaultRounds) {
    const int rounds = std::max(3, defaultRounds / measure.roundsShare);
    DataFixture fx{DataFixture::Session::DatabaseAdministrator};
    office::fillEntities(fx.db);
    office::fillRequesters(fx.db);
    office::fillVisits(fx.db, measure.visits);
    Dataset &visits = fdm->tbvisita;
    // What the process holds before the rows and with them.
    releaseFreedMemory();
    const double beforeRows = residentMb("VmRSS:");
    // As the visit list loads them: newest first.
    visits.load(
        QStringLiteral("select '1' as marcar, visita.* from visita "
                       "order by visita.visi_dte_datavisita desc, visita.visi_int_id desc"));
    const double withRows = residentMb("VmRSS:");
    QTemporaryDir dir;
    const FirmSettings firm = demoFirm();
    const QString name = measure.name;
    auto listing = [&] {
        TFRel_Visitas report(firm);
        report.fill(&visits, currentUser().name, QDateTime::currentDateTime());
        return report.rlrelatorio();
    };

    if (name == QLatin1String("sheet-pdf")) {
        print(name, ::measure(rounds, [&] {
                  TFRel_Visita sheet(firm);
                  sheet.fill(visits, currentUser().name, QDateTime::currentDateTime());
                  report::Paginator paginator(sheet.rlrelatorio());
                  report::writePdf(paginator, dir.filePath(QStringLiteral("visita.pdf")));
              }));
    } else if (name == QLatin1String("listing-pdf-10k") ||
               name == QLatin1String("listing-pdf-100k")) {
        const QString path = dir.filePath(QStringLiteral("visitas.pdf"));
        int pages = 0;
        const Timing timing = ::measure(rounds, [&] {
            report::Paginator paginator(listing());
            report::writePdf(paginator, path, [&](int done, int) {
                pages = done;
                return true;
            });
        });
        print(name, timing,
              QStringLiteral("; %1 rows, %2 pages, %3 MB")
                  .arg(visits.recordCount())
                  .arg(pages)
                  .arg(double(QFileInfo(path).size()) / 1e6, 0, 'f', 1));
    } else if (name == QLatin1String("listing-layout-10k")) {
        // The share of the listing that is layout alone, without painting.
        print(name, ::measure(rounds, [&] {
                  report::Paginator paginator(listing());
                  paginator.layoutAll();
              }));
    } else if (name == QLatin1String("listing-preview-first-page-10k")) {
        // What the list's print button does up to the moment the first page is on the screen.
        int laidOut = 0, total = 0;
        const Timing timing = ::measure(rounds, [&] {
            PreviewWindow window(nullptr, listing());
            PaintWatch watch;
            watch.window = &window;
            window.pagina->installEventFilter(&watch);
            window.show();
            while (!watch.painted)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            laidOut = watch.laidOut;
            // What the preview counts once it has laid the whole report out.
            total = window.paginator().pageCount();
        });
        print(name, timing,
              QStringLiteral("; pages laid out before the first was painted: %1 of %2")
                  .arg(laidOut)
                  .arg(total));
    } else if (name == QLatin1String("listing-pdf-100k-preview")) {
        // The preview's save, under its progress window: how long it takes and the longest
        // time the windows could not paint meanwhile.
        const QString path = dir.filePath(QStringLiteral("visitas.pdf"));
        double longestPause = 0;
        const Timing timing = ::measure(rounds, [&] {
            PreviewWindow window(nullptr, listing());
            window.show();
            PauseWatch pauses;
            window.savePdf(path);
            longestPause = std::max(longestPause, pauses.longestMs());
        });
        print(name, timing,
              QStringLiteral("; longest pause of the windows %1 ms").arg(longestPause, 0, 'f', 1));
    } else if (name == QLatin1String("listing-pdf-100k-qt")) {
        // The two sides alternate, each starting every other round, in one process.
        const QString productPath = dir.filePath(QStringLiteral("produto.pdf"));
        const QString qtPath = dir.filePath(QStringLiteral("qt.pdf"));
        std::vector<double> product, qt;
        int productPages = 0, qtPages = 0;
        auto runProduct = [&] {
            QElapsedTimer clock;
            clock.start();
            report::Paginator paginator(listing());
            report::writePdf(paginator, productPath, [&](int done, int) {
                productPages = done;
                return true;
            });
            product.push_back(double(clock.nsecsElapsed()) / 1e6);
        };
        auto runQt = [&] {
            QElapsedTimer clock;
            clock.start();
            qtPages = qtPdf(listing(), qtPath);
            qt.push_back(double(clock.nsecsElapsed()) / 1e6);
        };
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                runProduct();
                runQt();
            } else {
                runQt();
                runProduct();
            }
            QApplication::processEvents();
        }
        const double productFirst = product.front(), qtFirst = qt.front();
        std::sort(product.begin(), product.end());
        std::sort(qt.begin(), qt.end());
        const double productMedian = product[product.size() / 2];
        const double qtMedian = qt[qt.size() / 2];
        out << QStringLiteral("%1: product %2 ms, qt %3 ms, ratio %4\n")
                   .arg(name)
                   .arg(productMedian, 0, 'f', 1)
                   .arg(qtMedian, 0, 'f', 1)
                   .arg(productMedian / qtMedian, 0, 'f', 3);
        out << QStringLiteral("  (median of %1 rounds; first round: product %2 ms, qt %3 ms; "
                              "%4 rows, %5 and %6 pages, files %7 and %8 MB)\n")
                   .arg(rounds)
                   .arg(productFirst, 0, 'f', 1)
                   .arg(qtFirst, 0, 'f', 1)
                   .arg(visits.recordCount())
                   .arg(productPages)
                   .arg(qtPages)
                   .arg(double(QFileInfo(productPath).size()) / 1e6, 0, 'f', 1)
                   .arg(double(QFileInfo(qtPath).size()) / 1e6, 0, 'f', 1);
        out.flush();
    } else if (name == QLatin1String("listing-pdf-100k-peak")) {
        // The most each save held, counted like the rows from the memory before them.
        const QString path = dir.filePath(QStringLiteral("visitas.pdf"));
        double peak = 0, firstPeak = 0;
        for (int round = 0; round < rounds; ++round) {
            resetPeakResident();
            report::Paginator paginator(listing());
            report::writePdf(paginator, path);
            peak = std::max(peak, residentMb("VmHWM:"));
            if (round == 0) firstPeak = peak;
        }
        out << QStringLiteral("%1: %2 MB, rows %3 MB\n")
                   .arg(name)
                   .arg(peak - beforeRows, 0, 'f', 1)
                   .arg(withRows - beforeRows, 0, 'f', 1);
        out << QStringLiteral("  (the most of %1 saves, the first %2 MB; resident memory before "
                              "the rows %3 MB, with them %4 MB, at most %5 MB while saving; "
                              "%6 rows, file %7 MB)\n")
                   .arg(rounds)
                   .arg(firstPeak - beforeRows, 0, 'f', 1)
                   .arg(beforeRows, 0, 'f', 1)
                   .arg(withRows, 0, 'f', 1)
                   .arg(peak, 0, 'f', 1)
                   .arg(visits.recordCount())
                   .arg(double(QFileInfo(path).size()) / 1e6, 0, 'f', 1);
        out.flush();
    } else {
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    keepFreedMemoryForReuse(); // as the client starts
    QApplication app(argc, argv);
    applyTheme(app);
    loadTranslations(app);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    currentUser().assign(QStringLiteral("MARIA DA SILVA"), QStringLiteral("111.111.111-11"),
                         QStringLiteral("ADMINISTRADOR"), QStringLiteral("SIM"));

    const QString only = qEnvironmentVariable("VISITAS_BENCH_ONLY");
    if (!only.isEmpty()) {
        int status = 0;
        for (const QString &wanted : only.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto found = std::find_if(std::begin(Measures), std::end(Measures),
                                            [&](const Measure &m) { return m.name == wanted; });
            if (found == std::end(Measures)) {
                QTextStream(stderr) << "bench_reports: no measure named " << wanted << "\n";
                return 2;
            }
            status = std::max(status, runOne(*found, rounds));
        }
        return status;
    }
    // Each measure in a fresh process, so that its first round is a cold one.
    for (const Measure &measure : Measures) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISITAS_BENCH_ONLY"), measure.name);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::number(rounds)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            QTextStream(stderr) << "bench_reports: " << measure.name << " failed\n";
            return 1;
        }
    }
    return 0;
}
