// Measures the time from starting a process to its first painted window: the
// program (its whole start-up sequence, demo configuration), the program
// started with a schedule of 10,000 entries (-schedule), and, beside them, a
// minimal Qt Widgets program of its own showing one empty widget. Each is
// started as a child process several times; the child reports the time from
// the moment the parent started it (monotonic clock, shared by both) to the
// first paint of its main window, then quits. The schedule's reference is
// the same file read and split into a QStandardItemModel in this process.
//
//   bench_startup [runs] [entries]   (default 10 runs, 10000 entries; offscreen
//                                     unless a display is set)

#include "firstpaint.h"

#include "bench/common/benchschedule.h"
#include "ui/guistartup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char* const childVar = "TARVOQ_BENCH_CHILD";

void installWatcher()
{
    if (qgetenv(childVar) == "tarvoq")
        qApp->installEventFilter(new firstpaint::Watcher("Body"));
}
Q_COREAPP_STARTUP_FUNCTION(installWatcher)

// Starts the program runs times; returns the reported times in ms.
std::vector<double> measure(const QString& program, const QStringList& args, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVar), QStringLiteral("tarvoq"));
        env.insert(QString::fromLatin1(firstpaint::startVar), QString::number(firstpaint::nowNs()));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setWorkingDirectory(QStringLiteral(TARVOQ_SOURCE_DIR));
        child.start(program, args);
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            std::fprintf(stderr, "%s: child did not finish\n", qPrintable(program));
            continue;
        }
        bool ok = false;
        const double ms
            = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (ok)
            times.push_back(ms);
        else
            std::fprintf(stderr, "%s: no time reported\n", qPrintable(program));
    }
    std::sort(times.begin(), times.end());
    return times;
}

double median(const std::vector<double>& t)
{
    return t.empty() ? 0.0 : t[t.size() / 2];
}

void report(const char* what, const std::vector<double>& t)
{
    if (t.empty()) {
        std::printf("%-52s no result\n", what);
        return;
    }
    std::printf("%-52s median %8.1f ms   min %8.1f ms   max %8.1f ms   (%zu runs)\n", what,
        median(t), t.front(), t.back(), t.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv(childVar) == "tarvoq")
        return runTarvoq(argc, argv);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int entries = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString minimal = QStringLiteral(TARVOQ_MINIMAL_BIN);
    const QStringList demo { QStringLiteral("-c"), QStringLiteral("demo/config.cfg") };

    QTemporaryDir dir;
    const QString schedule = dir.filePath(QStringLiteral("schedule.csv"));
    if (!dir.isValid() || !benchsupport::loadReferenceData()
        || !benchsupport::writeSchedule(schedule, entries)) {
        std::fprintf(stderr, "bench_startup: cannot write a schedule of %d entries\n", entries);
        return 1;
    }

    std::printf("Start-up to the first paint of the main window, platform %s:\n",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData());
    // One run of each first, so that all find the libraries in the page cache.
    measure(minimal, {}, 1);
    measure(self, demo, 1);
    const std::vector<double> bare = measure(minimal, {}, runs);
    const std::vector<double> window = measure(self, demo, runs);
    const std::vector<double> loaded
        = measure(self, demo + QStringList { QStringLiteral("-schedule"), schedule }, runs);

    std::vector<double> model;
    for (int i = 0; i < runs; ++i) {
        QStandardItemModel m;
        QElapsedTimer t;
        t.start();
        if (benchsupport::fillModel(schedule, m) != entries)
            return 1;
        model.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(model.begin(), model.end());

    report("minimal Qt Widgets program, a program of its own", bare);
    report("Tarvoq main window (demo configuration)", window);
    std::printf("  ratio: %.2f x the minimal program\n",
        median(bare) > 0 ? median(window) / median(bare) : 0.0);
    char title[96];
    std::snprintf(title, sizeof title, "Tarvoq with -schedule of %d entries", entries);
    report(title, loaded);
    std::snprintf(title, sizeof title, "reference: QStandardItemModel of the %d lines", entries);
    report(title, model);
    std::printf("  ready with the schedule: %.2f x the reference; the schedule's share %.1f ms, "
                "%.2f x the reference\n",
        median(model) > 0 ? median(loaded) / median(model) : 0.0, median(loaded) - median(window),
        median(model) > 0 ? (median(loaded) - median(window)) / median(model) : 0.0);
    return 0;
}
