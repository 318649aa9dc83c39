// The history's cost per schedule entry: a simulated entry is what the
// executor reports of one (started, three phases, ended) with the twelve
// command and event lines exchanged for it. The same loop runs once without
// a history and once with one in a fresh file; the difference per entry is
// the history's cost, and the file's size after closing its growth.
//
//   bench_history [entries, default 2000] [repeats, default 3]
#include "exec/history.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// CPU time of the whole process in milliseconds, summed over its threads, so work a history does
// on another thread counts and time spent waiting for the disk does not.
double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A schedule line about as long as the demo schedule's.
const QString valuesLine = QStringLiteral(
    "Cu foil,29,K,Si(111),Quick,Trans,-,-,Standard,XAFS,,4,R-300,R-50,R-20,R+50,R+400,"
    "200,300,700,350,1.0,1.0,1.0,1.0,cu_foil_001,\"first sample, 10 um\"");

// The order matters: simulate() reports a phase after index 7, where the moving flag drops to 0,
// and after index 10, where the measuring flag rises to 1. A line added or moved shifts both, and
// the loops there count to a fixed 12.
const char* const lines[12][2] = {
    { "sent", "pirsel>Dormik.remote SelectAtom 29" },
    { "received", "Dormik.remote>pirsel Ok: SelectAtom" },
    { "sent", "pirsel>Dormik.remote SelectEdge K" },
    { "received", "Dormik.remote>pirsel Ok: SelectEdge" },
    { "sent", "pirsel>Dormik.remote SetCurrentEnergy 8679.0" },
    { "received", "Dormik.remote>pirsel Ok: SetCurrentEnergy" },
    { "received", "Dormik>pirsel _ChangedIsMainThMoving 1" },
    { "received", "Dormik>pirsel _ChangedIsMainThMoving 0" },
    { "sent", "pirsel>Dormik.remote SetBlocks 4 8679 8929 8959 9029 9379 200 300 700 350" },
    { "sent", "pirsel>Dormik.remote Start" },
    { "received", "Dormik>pirsel _ChangedIsInXafsMeas 1" },
    { "received", "Dormik>pirsel _ChangedIsInXafsMeas 0" },
};

struct Figures
{
    double cpuPerEntryUs = 0;
    double wallPerEntryUs = 0;
};

// What the loop does either way: the times (in UTC, as the run's recorder
// takes them) and texts a caller hands over.
// With no history the calls are left out and the texts are only measured.
Figures simulate(RunHistory* history, int entries)
{
    QElapsedTimer wall;
    const double cpu0 = cpuMs();
    wall.start();
    // Beginning and ending the run fall inside the timed part, so their cost is spread over the
    // entries and weighs more when there are few.
    qint64 run = history ? history->beginRun(QStringLiteral("schedule.csv"), QStringLiteral("00ff"),
                     QStringLiteral("command line"), QDateTime::currentDateTimeUtc())
                         : 1;
    qint64 sink = run;
    for (int i = 0; i < entries; ++i) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (history) {
            // One time serves all five steps of the entry, while each line takes its own. Both
            // branches thus read the clock 13 times an entry, and that cost drops out of the
            // difference.
            history->entryStarted(run, i, valuesLine, now);
            for (int m = 0; m < 12; ++m) {
                history->message(run, QLatin1String(lines[m][0]), QLatin1String(lines[m][1]),
                    QDateTime::currentDateTimeUtc());
                if (m == 7)
                    history->entryPhase(run, i, QStringLiteral("moveEnd"), now);
                else if (m == 10)
                    history->entryPhase(run, i, QStringLiteral("measurementStart"), now);
            }
            history->entryPhase(run, i, QStringLiteral("measurementEnd"), now);
            history->entryEnded(run, i, QStringLiteral("finished"), QString(), now);
        } else {
            sink += valuesLine.size();
            for (int m = 0; m < 12; ++m)
                sink += QLatin1String(lines[m][1]).size()
                    + QDateTime::currentDateTimeUtc().time().msec();
            sink += now.time().msec();
        }
    }
    if (history)
        history->endRun(run, QStringLiteral("finished"), QDateTime::currentDateTimeUtc());
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    const double cpu = cpuMs() - cpu0;
    // Using the sum keeps the compiler from dropping the work done without a history. There it
    // starts at 1 and only grows, so nothing is printed.
    if (sink == 0)
        std::printf(" ");
    // Milliseconds to microseconds per entry: 40 ms over 2000 entries gives 20 us.
    return { cpu * 1e3 / entries, wallMs * 1e3 / entries };
}

// Adds up the database and the two side files SQLite may keep beside it. One that does not exist
// counts as 0.
qint64 filesSize(const QString& path)
{
    qint64 size = 0;
    for (const char* suffix : { "", "-wal", "-shm" })
        size += QFileInfo(path + QLatin1String(suffix)).size();
    return size;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_history: no temporary folder\n");
        return 1;
    }

    std::vector<Figures> without, with;
    qint64 emptySize = 0;
    qint64 fullSize = 0;
    for (int r = 0; r < repeats; ++r) {
        without.push_back(simulate(nullptr, entries));

        const QString path = dir.filePath(QStringLiteral("history-%1.sqlite").arg(r));
        RunHistory history;
        bool failed = false;
        // Connected before open(), so that a problem while opening is heard too. The flag is read
        // after the last close(), so a problem at any stage of the repeat ends the benchmark.
        QObject::connect(&history, &RunHistory::problem, [&failed](const QString& message) {
            std::fprintf(stderr, "bench_history: %s\n", qPrintable(message));
            failed = true;
        });
        if (!history.open(path))
            return 1;
        // Closed once with no run in it, to take the size that the growth is measured from.
        history.close();
        emptySize = filesSize(path);
        history.open(path);
        with.push_back(simulate(&history, entries));
        history.close();
        if (failed)
            return 1;
        // Taken after close(), so the size includes what closing writes. simulate() has returned
        // by then, so closing is not in the times. Each repeat overwrites both sizes, and the last
        // one's are printed.
        fullSize = filesSize(path);
    }

    // Sorts its own copy by the chosen field, so the CPU and wall medians may come from different
    // runs. An even count gives the upper middle: of 4 values, index 2.
    const auto median = [](std::vector<Figures> v, double Figures::*field) {
        std::sort(v.begin(), v.end(),
            [field](const Figures& a, const Figures& b) { return a.*field < b.*field; });
        return v[v.size() / 2].*field;
    };
    const double cpuWith = median(with, &Figures::cpuPerEntryUs);
    const double cpuWithout = median(without, &Figures::cpuPerEntryUs);
    const double wallWith = median(with, &Figures::wallPerEntryUs);
    const double wallWithout = median(without, &Figures::wallPerEntryUs);
    std::printf(
        "entries: %d a run (5 steps and 12 lines each), median of %d runs\n", entries, repeats);
    std::printf("with history:    %8.1f us CPU, %8.1f us wall per entry\n", cpuWith, wallWith);
    std::printf(
        "without history: %8.1f us CPU, %8.1f us wall per entry\n", cpuWithout, wallWithout);
    // A difference of two medians, not a median of paired differences, so noise can push it below
    // 0 when the cost is small.
    std::printf("history's cost:  %8.1f us CPU, %8.1f us wall per entry\n", cpuWith - cpuWithout,
        wallWith - wallWithout);
    std::printf("file growth:     %8.0f bytes per entry (%lld bytes empty, %lld after the run)\n",
        double(fullSize - emptySize) / entries, static_cast<long long>(emptySize),
        static_cast<long long>(fullSize));
    std::printf("reference:       an entry of the demo target takes about 6 s (1.5 s move, 4 s "
                "measurement); the executor's floor is 40 ms\n");
    return 0;
}
