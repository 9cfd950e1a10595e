// How long the two reports make a person wait: one visit sheet to a PDF file, listings of
// 10,000 and 100,000 visits to a PDF file, and the listing's preview from the action to its
// first page.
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
// round, which pays for what a fresh process loads (fonts, caches).
#include "app/Memory.h"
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
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <functional>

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
    // As the visit list loads them: newest first.
    visits.load(
        QStringLiteral("select '1' as marcar, visita.* from visita "
                       "order by visita.visi_dte_datavisita desc, visita.visi_int_id desc"));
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
    } else if (name.startsWith(QLatin1String("listing-pdf-")) &&
               !name.endsWith(QLatin1String("-preview"))) {
        const QString path = dir.filePath(QStringLiteral("visitas.pdf"));
        int pages = 0;
        const Timing timing = ::measure(rounds, [&] {
            report::Paginator paginator(listing());
            report::writePdf(paginator, path);
            pages = paginator.pagesLaidOut();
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
