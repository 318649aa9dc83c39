// Runs one long schedule (10,000 entries by default) through the relay against
// a simulated target whose moves and measurements take no time, and compares
// the last tenth of the run with the first: time per entry (as a ratio to the
// floor of four 10 ms ticks) and the memory of this process. The entries are
// all distinct: each starts 1 eV above the one before, so each one moves and
// sends the full set of commands.
//
//   bench_execdrift [entries]
//
// The entries are built before the run; their cost is reported apart and is
// not part of the drift.

#include "tests/exec/execworld.h"

#include "tests/common/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace {

constexpr double floorMs = 4 * 10.0;

// Bytes of heap in use, including large blocks mapped on their own.
double heapMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Resident set size of this process.
double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

struct Memory
{
    double heap = 0;
    double rss = 0;
};

Memory memoryNow()
{
    malloc_trim(0);
    return { heapMiB(), rssMiB() };
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int count = argc > 1 ? std::max(20, std::atoi(argv[1])) : 10000;
    const int tenth = count / 10;

    if (!ExecWorld::loadReferenceData()) {
        std::fprintf(stderr, "bench_execdrift: cannot load the X-ray table\n");
        return 1;
    }
    // The target is started here rather than by the fixture: the fixture keeps all
    // the target writes, which over a long run would be counted as this program's memory.
    testsupport::SimFixture fx;
    QProcess target;
    if (fx.startRelay()) {
        target.setProcessChannelMode(QProcess::ForwardedChannels);
        target.start(QStringLiteral(TARVOQ_TARGET_BIN),
            { QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                QString::number(fx.port()), QStringLiteral("--name"), fx.targetName(),
                QStringLiteral("--key-file"), fx.keyFile(fx.targetName()),
                QStringLiteral("--transcript"), fx.transcriptPath(), QStringLiteral("--move-ms"),
                QStringLiteral("0"), QStringLiteral("--meas-ms"), QStringLiteral("0"),
                QStringLiteral("--quiet") });
    }
    if (!target.waitForStarted(5000)
        || !QTest::qWaitFor(
            [&fx] { return fx.relayLog().contains(QLatin1String("Dormik logged in")); }, 10000)) {
        std::fprintf(stderr, "bench_execdrift: cannot start the relay or the target\n%s\n",
            qPrintable(fx.relayLog()));
        return 1;
    }

    ExecWorld w(fx);
    const Memory beforeEntries = memoryNow();
    QElapsedTimer building;
    building.start();
    for (int i = 0; i < count; ++i) {
        const int start = 500 + i;
        w.list.append(ExecWorld::newEntry(
            { QString::number(start), QString::number(start + 100), QString::number(start + 200) },
            { 10, 20 }, QStringLiteral("1, 2")));
    }
    const QVector<quint64> ss = w.list.ids();
    const double buildMs = double(building.nsecsElapsed()) / 1e6;
    const Memory afterEntries = memoryNow();

    if (!w.connectToRelay()) {
        std::fprintf(stderr, "bench_execdrift: cannot log in to the relay\n");
        return 1;
    }

    // When each entry began, as the GUI thread learns it; the memory at the
    // end of the first tenth. The stand-in's own lists are emptied as the run
    // goes, so that only the program's memory is counted.
    std::vector<double> begun(size_t(count), -1.0);
    Memory afterFirstTenth;
    QElapsedTimer clock;
    QObject::connect(w.exec.get(), &Exec::executing, &w, [&](int idx) {
        if (idx < 0 || idx >= count)
            return;
        begun[size_t(idx)] = double(clock.nsecsElapsed()) / 1e6;
        if (idx == tenth)
            afterFirstTenth = memoryNow();
        if (idx % 100 == 0) {
            w.emitted.clear();
            w.executed.clear();
        }
    });

    const Memory atStart = memoryNow();
    clock.start();
    emit w.startExec(ss);
    if (!w.waitForFinishes(1, count * 1000) || w.finishes.value(0) != true) {
        std::fprintf(stderr, "bench_execdrift: the run did not finish well\n");
        return 1;
    }
    const double endMs = double(clock.nsecsElapsed()) / 1e6;
    const Memory atEnd = memoryNow();
    target.terminate();
    target.waitForFinished(3000);
    if (std::count(begun.begin(), begun.end(), -1.0) != 0) {
        std::fprintf(stderr, "bench_execdrift: some entries were not run\n");
        return 1;
    }

    std::vector<double> perEntry;
    for (int i = 0; i < count; ++i)
        perEntry.push_back((i + 1 < count ? begun[size_t(i) + 1] : endMs) - begun[size_t(i)]);
    const auto span = [&](int from, int to) {
        return std::vector<double>(perEntry.begin() + from, perEntry.begin() + to);
    };
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (const double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    const std::vector<double> first = span(0, tenth);
    const std::vector<double> last = span(count - tenth, count);

    std::printf("%d distinct entries, each at a new position, target with zero move and "
                "measurement times\n",
        count);
    std::printf("entries built before the run: %.0f ms (%.3f ms each), heap %+.1f MiB "
                "(%.1f KiB each), RSS %+.1f MiB\n",
        buildMs, buildMs / count, afterEntries.heap - beforeEntries.heap,
        (afterEntries.heap - beforeEntries.heap) * 1024.0 / count,
        afterEntries.rss - beforeEntries.rss);
    std::printf("whole run: %.1f s, %.2f ms per entry, ratio to 4 ticks %.3f\n", endMs / 1e3,
        endMs / count, endMs / count / floorMs);
    std::printf("%-22s %10s %10s %10s %10s\n", "", "mean ms", "p50 ms", "p99 ms", "ratio");
    std::printf("%-22s %10.2f %10.2f %10.2f %10.3f\n", "first tenth", mean(first),
        percentile(first, 0.5), percentile(first, 0.99), mean(first) / floorMs);
    std::printf("%-22s %10.2f %10.2f %10.2f %10.3f\n", "last tenth", mean(last),
        percentile(last, 0.5), percentile(last, 0.99), mean(last) / floorMs);
    std::printf("drift (last / first): %.3f\n", mean(first) > 0 ? mean(last) / mean(first) : 0.0);
    std::printf("memory   heap MiB  RSS MiB\n");
    std::printf("  at start of run     %8.1f %8.1f\n", atStart.heap, atStart.rss);
    std::printf("  after first tenth   %8.1f %8.1f\n", afterFirstTenth.heap, afterFirstTenth.rss);
    std::printf("  at end of run       %8.1f %8.1f\n", atEnd.heap, atEnd.rss);
    std::printf("  growth over the last nine tenths: heap %+.2f MiB (%+.1f bytes per entry), "
                "RSS %+.2f MiB\n",
        atEnd.heap - afterFirstTenth.heap,
        (atEnd.heap - afterFirstTenth.heap) * 1024.0 * 1024.0 / (count - tenth),
        atEnd.rss - afterFirstTenth.rss);
    return 0;
}
