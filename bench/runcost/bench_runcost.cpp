// The command-line run (tarvoq --run) as a user starts it, through our relay
// against a simulated target whose moves and measurements take no time. The
// program's CPU (all its threads, read from /proc) and the wall clock are
// taken as its step lines come, at the start of chosen entries: per entry over
// windows of entries, and once from the program's start to its first entry
// (the load, the check, the log-in and what the run sets up once).
//
//   bench_runcost [--program FILE] [window, default 1000] [large schedule, default 50000]
//
// --program runs another build of the program (an earlier one, to compare).
//
// Three runs: 1,000 entries with the history (one window, to the last entry's
// start), 1,000 entries without a history, and the large schedule with the
// history over its first two windows, after which it is stopped (the whole
// of 50,000 entries would take more than half an hour at four ticks each).

#include "bench/common/benchschedule.h"
#include "tests/common/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double floorMs = 4 * 10.0;

// Milliseconds of CPU the process's living threads have used.
double cpuMsOf(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    double ns = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

struct Window
{
    int from = 0; // 1-based entry numbers whose starts bound the window
    int to = 0;
    double cpuMs = 0;
    double wallMs = 0;
    int entries() const { return to - from; }
};

struct Figures
{
    bool ok = false;
    double startCpuMs = 0; // program start to the first entry's start
    double startWallMs = 0;
    std::vector<Window> windows;
};

// Runs the schedule of count entries and takes the figures at the starts of
// entries 1, window + 1, 2 window + 1, ... (the last entry's start ends a
// window that would go beyond it), windows of them; then stops the program.
Figures runOnce(const QString& program, const QString& config, const QString& schedule, int count,
    bool history, int window, int windows)
{
    Figures f;
    std::vector<int> marks { 1 };
    for (int w = 1; w <= windows; ++w)
        marks.push_back(std::min(count, w * window + 1));
    std::vector<double> cpu(marks.size(), -1), wall(marks.size(), -1);

    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Settings and data of the program's own, not the user's.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    p.setProcessEnvironment(env);
    const QString historyFile
        = history ? home.filePath(QStringLiteral("history.sqlite")) : QStringLiteral("-");
    QString err;
    QObject::connect(&p, &QProcess::readyReadStandardError, [&] {
        err += QString::fromLocal8Bit(p.readAllStandardError());
        err = err.right(4000);
    });
    static const QRegularExpression started(QStringLiteral("^\\S+ entry (\\d+)/\\d+ .* start "));
    std::size_t next = 0;
    QElapsedTimer clock;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] {
        while (p.canReadLine()) {
            const QString line = QString::fromLocal8Bit(p.readLine());
            const QRegularExpressionMatch m = started.match(line);
            if (!m.hasMatch() || next >= marks.size() || m.captured(1).toInt() != marks[next])
                continue;
            cpu[next] = cpuMsOf(p.processId());
            wall[next] = double(clock.nsecsElapsed()) / 1e6;
            ++next;
        }
    });
    clock.start();
    p.start(program,
        { QStringLiteral("-c"), config, QStringLiteral("--run"), schedule,
            QStringLiteral("--force"), QStringLiteral("--history"), historyFile });
    if (!p.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_runcost: cannot start the program\n");
        return f;
    }
    const bool reached
        = QTest::qWaitFor([&] { return next >= marks.size() || p.state() == QProcess::NotRunning; },
            (window * windows + 100) * 1000);
    if (p.state() != QProcess::NotRunning) {
        p.terminate();
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
        }
    }
    if (!reached || next < marks.size()) {
        std::fprintf(stderr, "bench_runcost: the run did not reach entry %d\n%s\n", marks[next],
            qPrintable(err));
        return f;
    }
    f.startCpuMs = cpu[0];
    f.startWallMs = wall[0];
    for (std::size_t i = 1; i < marks.size(); ++i)
        f.windows.push_back({ marks[i - 1], marks[i], cpu[i] - cpu[i - 1], wall[i] - wall[i - 1] });
    f.ok = true;
    return f;
}

void report(const char* what, int count, const Figures& f)
{
    std::printf("%s, %d entries: to the first entry %.0f ms CPU, %.0f ms wall\n", what, count,
        f.startCpuMs, f.startWallMs);
    for (const Window& w : f.windows)
        std::printf("  entries %5d to %5d: CPU %.3f ms per entry, wall %.2f ms per entry = "
                    "%.3f x four ticks\n",
            w.from, w.to, w.cpuMs / w.entries(), w.wallMs / w.entries(),
            w.wallMs / w.entries() / floorMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString program = QStringLiteral(TARVOQ_PROGRAM_BIN);
    const int programAt = args.indexOf(QStringLiteral("--program"));
    if (programAt >= 0 && programAt + 1 < args.size()) {
        program = args.at(programAt + 1);
        args.erase(args.begin() + programAt, args.begin() + programAt + 2);
    }
    const int window = !args.isEmpty() ? std::max(10, args.at(0).toInt()) : 1000;
    const int large = args.size() > 1 ? std::max(window * 2 + 1, args.at(1).toInt()) : 50000;
    if (!benchsupport::loadReferenceData()) {
        std::fprintf(stderr, "bench_runcost: cannot load the X-ray table\n");
        return 1;
    }

    // The target is started here rather than by the fixture, which would keep
    // every line it writes.
    testsupport::SimFixture fx;
    QProcess target;
    if (fx.startRelay()) {
        target.setProcessChannelMode(QProcess::ForwardedChannels);
        target.start(QStringLiteral(TARVOQ_TARGET_BIN),
            { QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                QString::number(fx.port()), QStringLiteral("--name"), fx.targetName(),
                QStringLiteral("--key-file"), fx.keyFile(fx.targetName()),
                QStringLiteral("--move-ms"), QStringLiteral("0"), QStringLiteral("--meas-ms"),
                QStringLiteral("0"), QStringLiteral("--quiet") });
    }
    if (!target.waitForStarted(5000)
        || !QTest::qWaitFor(
            [&fx] { return fx.relayLog().contains(QLatin1String("Dormik logged in")); }, 10000)) {
        std::fprintf(stderr, "bench_runcost: cannot start the relay or the target\n%s\n",
            qPrintable(fx.relayLog()));
        return 1;
    }
    const QString config = testsupport::writeDemoConfig(fx.dir(), &fx);
    const QString small = QDir(fx.dir()).filePath(QStringLiteral("small.csv"));
    const QString big = QDir(fx.dir()).filePath(QStringLiteral("large.csv"));
    const int smallCount = 1000;
    if (config.isEmpty() || !benchsupport::writeSchedule(small, smallCount)
        || !benchsupport::writeSchedule(big, large)) {
        std::fprintf(stderr, "bench_runcost: cannot write the configuration or the schedules\n");
        return 1;
    }

    std::printf("%s --run, target with zero move and measurement times; CPU of all the "
                "program's threads\n",
        qPrintable(QFileInfo(program).fileName()));
    const Figures withHistory = runOnce(program, config, small, smallCount, true, smallCount, 1);
    if (!withHistory.ok)
        return 1;
    report("with its history", smallCount, withHistory);
    const Figures without = runOnce(program, config, small, smallCount, false, smallCount, 1);
    if (!without.ok)
        return 1;
    report("without a history", smallCount, without);
    const Figures largeRun = runOnce(program, config, big, large, true, window, 2);
    if (!largeRun.ok)
        return 1;
    report("with its history", large, largeRun);

    const Window& base = withHistory.windows.front();
    const double basePerEntry = base.cpuMs / base.entries();
    std::printf("history's share at %d entries: %.3f ms CPU per entry\n", smallCount,
        basePerEntry - without.windows.front().cpuMs / without.windows.front().entries());
    for (const Window& w : largeRun.windows)
        std::printf("CPU per entry at %d entries (entries %d to %d) / at %d entries: %.3f "
                    "(at most 1.2)\n",
            large, w.from, w.to, smallCount, w.cpuMs / w.entries() / basePerEntry);
    target.terminate();
    target.waitForFinished(3000);
    return 0;
}
