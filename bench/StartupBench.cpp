/*
 * Measures how long the login program takes from process start to its "ready" line, always in
 * fresh child processes. run() prepares what the children share: an X display, a test database
 * with a released version, and a settings file that leads to it. alternate() then runs two
 * programs in turn through childReady() and keeps only complete pairs of times. The product is
 * compared with a bare login program, and with builds of itself that lack one start-up device. All
 * of this is set up only when at least one wanted measure can run.
 */
#include "bench/StartupBench.h"

#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace StartupBench {

namespace {

bool wanted(const QString &name) {
    const QString only = qEnvironmentVariable("VISITAS_BENCH_ONLY");
    return only.isEmpty() || only.split(u',', Qt::SkipEmptyParts).contains(name);
}

// Interpolates between the two nearest sorted values: for 10, 20, 30, 40 and q = 0.25 the position
// is 0.75, which gives 17.5. `v` must not be empty, since size() - 1 would wrap around; run()
// checks for that before it asks for figures.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t below = size_t(std::floor(at));
    // For q = 1 there is no value above the last, so the last one is used twice.
    const size_t above = std::min(below + 1, v.size() - 1);
    return v[below] + (v[above] - v[below]) * (at - double(below));
}

double median(const std::vector<double> &v) {
    return quantile(v, 0.5);
}

// The interval that holds the median of the population the values come from with a
// probability of about 95% (the order statistics around the sample's median).
std::pair<double, double> medianInterval(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const double n = double(v.size());
    // 1.96 standard deviations of a binomial count, each sqrt(n) / 2. For 21 values this is about
    // 4.49, so the interval runs from index 6 to index 14, the seventh value from either end.
    const double half = 0.98 * std::sqrt(n);
    // Very small samples give ranks outside the list; they are held to its first and last value.
    const auto at = [&](double rank) { return v[size_t(std::clamp(rank, 0.0, n - 1))]; };
    return {at(std::floor(n / 2 - half)), at(std::ceil(n / 2 + half) - 1)};
}

// The machine's load while the line was measured (the other builds and measures).
QString load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The first three fields are the averages over 1, 5 and 15 minutes.
    return QStringLiteral("load %1").arg(QString::fromLatin1(file.readAll()).section(u' ', 0, 2));
}

// The X server the children show their windows on: the one of DISPLAY, or an Xvfb started
// here on the first free display from :43 on, stopped at the end.
class XServer {
public:
    XServer() {
        m_display = qEnvironmentVariable("DISPLAY");
        // m_server stays null here, which tells the destructor that the display is not its own to
        // stop.
        if (!m_display.isEmpty()) return;
        for (int n = 43; n < 100; ++n) {
            // Either the lock file or the socket shows that the number is in use.
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            m_server = std::make_unique<QProcess>();
            m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_server->start(QStringLiteral("Xvfb"),
                            {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server->waitForStarted(5000)) qFatal("startup-login-ready: Xvfb did not start");
            QElapsedTimer waited;
            waited.start();
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            // The socket's appearance tells that the server can be reached. waitForFinished(50)
            // serves as the pause between looks and notices at once a server that gave up.
            while (!QFileInfo::exists(socket) && m_server->state() == QProcess::Running &&
                   waited.elapsed() < 10000)
                m_server->waitForFinished(50);
            if (m_server->state() != QProcess::Running || !QFileInfo::exists(socket)) {
                m_server.reset();
                continue; // taken meanwhile: the next one
            }
            m_display = QStringLiteral(":%1").arg(n);
            return;
        }
        qFatal("startup-login-ready: no free X display from :43 on");
    }
    ~XServer() {
        if (!m_server) return;
        m_server->terminate();
        m_server->waitForFinished(5000);
    }
    const QString &display() const { return m_display; }

private:
    QString m_display;
    std::unique_ptr<QProcess> m_server;
};

// One fresh process of `program`, timed from its start to its "ready"; NaN when it said
// anything else or said nothing in time.
double childReady(const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    // Ends at the first whole line, at the child's exit or after 30 seconds. waitForReadyRead()
    // returns as soon as output arrives, so its 1000 ms does not coarsen the measurement.
    while (!child.canReadLine() && child.state() != QProcess::NotRunning && clock.elapsed() < 30000)
        child.waitForReadyRead(1000);
    // Read before waiting for the child to end, so its shutdown is not part of the time.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const QByteArray line = child.readLine().trimmed();
    // A child that lingers is killed, so that it does not run on beside the next one being timed.
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    if (line != "ready") {
        qWarning("startup-login-ready: %s said '%s' (exit status %d, %s; %s)",
                 qPrintable(QFileInfo(program).fileName()), line.constData(), child.exitCode(),
                 child.exitStatus() == QProcess::CrashExit ? "crashed" : "ended",
                 child.readAllStandardError().trimmed().constData());
        return std::nan("");
    }
    return ms;
}

struct Side {
    QString program;
    QStringList arguments;
};

// `rounds` fresh processes of each side, alternating (which goes first alternates too), after
// one untimed process of each; the rounds where either side failed are left out.
void alternate(int rounds, const Side &a, const Side &b, const QProcessEnvironment &environment,
               std::vector<double> &timesA, std::vector<double> &timesB) {
    // The results of these two are dropped; they bring the programs' files into the system's
    // cache, so the first timed round does not pay for that alone.
    childReady(a.program, a.arguments, environment);
    childReady(b.program, b.arguments, environment);
    for (int round = 0; round < rounds; ++round) {
        double ta = 0;
        double tb = 0;
        if (round % 2 == 0) {
            ta = childReady(a.program, a.arguments, environment);
            tb = childReady(b.program, b.arguments, environment);
        } else {
            tb = childReady(b.program, b.arguments, environment);
            ta = childReady(a.program, a.arguments, environment);
        }
        // Both times are dropped together, so index i means the same round in both lists. The
        // round-by-round gain in run() relies on this.
        if (std::isnan(ta) || std::isnan(tb)) continue;
        timesA.push_back(ta);
        timesB.push_back(tb);
    }
}

void printRounds(QTextStream &out, const std::vector<double> &a, const std::vector<double> &b) {
    if (!qEnvironmentVariableIsSet("VISITAS_BENCH_ROUNDS")) return;
    QStringList rounds;
    // Indexes both lists by the length of `a`, so they must be equally long, as alternate() leaves
    // them. A pair prints as 612.4/580.9, the first side before the slash.
    for (size_t i = 0; i < a.size(); ++i)
        rounds << QStringLiteral("%1/%2").arg(a[i], 0, 'f', 1).arg(b[i], 0, 'f', 1);
    out << QStringLiteral("  rounds: ") << rounds.join(u' ') << '\n';
}

} // namespace

void run(QTextStream &out) {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString product = dir + QStringLiteral("/bench_startup");
    // The devices of the client's start, each against the login program without it.
    struct Device {
        // The measure's name, as VISITAS_BENCH_ONLY and the printed line use it.
        const char *name;
        // The executable built without the device, looked for beside this program.
        const char *without;
    };
    const Device devices[] = {
        {"startup-ab-fonts-ahead", "bench_startup_without_fonts_ahead"},
        {"startup-ab-memory-tuning", "bench_startup_without_memory_tuning"},
    };
    bool any = wanted(QStringLiteral("startup-login-ready"));
    // A device counts only when its comparison program exists, so no display or database is
    // prepared for nothing.
    for (const Device &device : devices)
        any = any || (wanted(QLatin1String(device.name)) &&
                      QFileInfo::exists(dir + u'/' + QLatin1String(device.without)));
    if (!any) return;

    // An unset or non-numeric variable reads as 0, so 21 rounds are the minimum and the variable
    // can only raise them.
    const int rounds = std::max(21, qEnvironmentVariableIntValue("VISITAS_BENCH_LOGIN_ROUNDS"));
    // Declared before the database and the measures, so the display outlives every child that
    // draws on it.
    const XServer x;
    // A database with its released version (this client's) and the server's access rules,
    // whose public account reads it.
    TestDatabase db;
    db.installAccessRules();
    addReleasedVersion(db);
    QTemporaryDir folder;
    const QString settings = folder.filePath(QStringLiteral("Conexao.ini"));
    {
        const ConnectionParams server = TestDatabase::serverParams();
        QFile file(settings);
        if (!file.open(QIODevice::WriteOnly)) qFatal("startup-login-ready: no settings file");
        // The temporary stream writes out its text when the statement ends, and the block closes
        // the file before any child reads it. No user or password is written.
        QTextStream(&file) << "[Conexao]\nHostname=" << server.host << "\nPort=" << server.port
                           << "\nDatabase=" << db.name()
                           << "\nAuth=accounts\nTimeout=30\nTls=required\nTlsCa=" << server.tlsCa
                           << '\n';
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set explicitly, so the children open on the X display below even if this program's own
    // environment chooses another platform.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), x.display());
    const Side login{product, {QStringLiteral("--login-ready"), settings}};

    if (wanted(QStringLiteral("startup-login-ready"))) {
        std::vector<double> a;
        std::vector<double> b;
        alternate(rounds, login, {dir + QStringLiteral("/bench_bare_login"), {settings}},
                  environment, a, b);
        // Pairs are kept or dropped whole, so an empty `a` means that `b` is empty too, and there
        // is no median to take.
        if (a.empty()) {
            out << "startup-login-ready: no round succeeded\n";
        } else {
            out << QStringLiteral("startup-login-ready: product %1 ms, bare %2 ms, ratio %3 "
                                  "(%4 rounds, %5)\n")
                       .arg(median(a), 0, 'f', 1)
                       .arg(median(b), 0, 'f', 1)
                       .arg(median(a) / median(b), 0, 'f', 2)
                       .arg(a.size())
                       .arg(load());
            printRounds(out, a, b);
        }
        out.flush();
    }

    for (const Device &device : devices) {
        const QString without = dir + u'/' + QLatin1String(device.without);
        if (!wanted(QLatin1String(device.name)) || !QFileInfo::exists(without)) continue;
        std::vector<double> with;
        // Holds the times of the same login program without the device, not those of the bare
        // login.
        std::vector<double> bare;
        alternate(rounds, login, {without, login.arguments}, environment, with, bare);
        if (with.empty()) {
            out << device.name << ": no round succeeded\n";
            continue;
        }
        // What the device gains: the process without it less the process with it, round by
        // round.
        std::vector<double> gain;
        // 640 ms without and 600 ms with the device is a gain of 40; a negative value means that
        // the device slowed that start.
        for (size_t i = 0; i < with.size(); ++i)
            gain.push_back(bare[i] - with[i]);
        // An interval that includes 0 means the rounds do not settle whether the device helps.
        const auto [low, high] = medianInterval(gain);
        // Each arg() fills the lowest-numbered marker left, so the calls must follow the order of
        // the numbers; %10 is read as ten, not as %1 and a zero.
        out << QStringLiteral("%1: with %2 ms, without %3 ms, gain %4 ms (the paired "
                              "differences' median, 95% interval %5 .. %6 ms, quartiles %7 .. "
                              "%8 ms; %9 rounds, %10)\n")
                   .arg(QLatin1String(device.name))
                   .arg(median(with), 0, 'f', 1)
                   .arg(median(bare), 0, 'f', 1)
                   .arg(median(gain), 0, 'f', 1)
                   .arg(low, 0, 'f', 1)
                   .arg(high, 0, 'f', 1)
                   .arg(quantile(gain, 0.25), 0, 'f', 1)
                   .arg(quantile(gain, 0.75), 0, 'f', 1)
                   .arg(with.size())
                   .arg(load());
        printRounds(out, with, bare);
        out.flush();
    }
}

} // namespace StartupBench
