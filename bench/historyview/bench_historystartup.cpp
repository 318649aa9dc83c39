// Start-up to a responsive main window with a large run history beside the
// same start-up with an empty one. Each is a child process (the program's
// whole start-up, demo configuration, the history file named in a copy of
// it); the child reports the time from the moment the parent started it to
// the first paint of its main window, and to the moment its event loop is
// free: a 1 ms probe timer runs from the first paint for three seconds, and
// the window is responsive from the end of the last gap between its ticks
// longer than 50 ms (the first paint itself when there is none). Beside it,
// the CPU time the window's thread spent in those three seconds, which the
// load of the machine does not change.
//
//   bench_historystartup [runs, default 7]   (offscreen unless a display is set)
#include "historyfill.h"

#include "bench/startup/firstpaint.h"
#include "ui/guistartup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

const char* const childVar = "TARVOQ_BENCH_CHILD";
constexpr qint64 probeNs = 3'000'000'000;
constexpr qint64 stallNs = 50'000'000;

qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// From the first paint of the main window: a 1 ms timer whose gaps tell
// when the window's event loop was busy.
class Probe : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (paintNs == 0 && event->type() == QEvent::Paint && watched->isWidgetType()
            && qstrcmp(watched->metaObject()->className(), "Body") == 0) {
            paintNs = firstpaint::nowNs();
            paintCpuNs = threadCpuNs();
            freeNs = paintNs;
            lastTickNs = paintNs;
            timer = startTimer(1, Qt::PreciseTimer);
        }
        return false;
    }
    void timerEvent(QTimerEvent*) override
    {
        const qint64 now = firstpaint::nowNs();
        if (now - lastTickNs > stallNs)
            freeNs = now;
        lastTickNs = now;
        if (now - paintNs < probeNs)
            return;
        killTimer(timer);
        const qint64 t0 = qEnvironmentVariable(firstpaint::startVar).toLongLong();
        std::printf("%.3f %.3f %.3f\n", double(paintNs - t0) / 1e6, double(freeNs - t0) / 1e6,
            double(threadCpuNs() - paintCpuNs) / 1e6);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

private:
    qint64 paintNs = 0;
    qint64 paintCpuNs = 0;
    qint64 freeNs = 0;
    qint64 lastTickNs = 0;
    int timer = 0;
};

void installProbe()
{
    if (qgetenv(childVar) == "tarvoq")
        qApp->installEventFilter(new Probe);
}
Q_COREAPP_STARTUP_FUNCTION(installProbe)

struct Times
{
    std::vector<double> paint, free, cpu;
};

// Starts the program runs times with the configuration given; a fresh data
// and settings folder each time, so that no child finds another's files.
Times measure(const QString& config, const QString& scratch, int runs)
{
    Times times;
    const QString self = QCoreApplication::applicationFilePath();
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home(scratch + QStringLiteral("/home-XXXXXX"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVar), QStringLiteral("tarvoq"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QString::fromLatin1(firstpaint::startVar), QString::number(firstpaint::nowNs()));
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(QStringLiteral(TARVOQ_SOURCE_DIR));
        child.start(self, { QStringLiteral("-c"), config });
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            std::fprintf(stderr, "bench_historystartup: child did not finish\n");
            continue;
        }
        const QStringList parts = QString::fromLatin1(child.readAllStandardOutput())
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok1 = false;
        bool ok2 = false;
        bool ok3 = false;
        const double paint = parts.value(0).toDouble(&ok1);
        const double free = parts.value(1).toDouble(&ok2);
        const double cpu = parts.value(2).trimmed().toDouble(&ok3);
        if (!ok1 || !ok2 || !ok3) {
            std::fprintf(stderr, "bench_historystartup: no time reported\n");
            continue;
        }
        times.paint.push_back(paint);
        times.free.push_back(free);
        times.cpu.push_back(cpu);
    }
    std::sort(times.paint.begin(), times.paint.end());
    std::sort(times.free.begin(), times.free.end());
    std::sort(times.cpu.begin(), times.cpu.end());
    return times;
}

double median(const std::vector<double>& t)
{
    return t.empty() ? 0.0 : t[t.size() / 2];
}

// The demo configuration with the history file named.
bool writeConfig(const QString& path, const QString& history)
{
    QFile demo(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg"));
    QFile out(path);
    if (!demo.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    out.write(demo.readAll());
    out.write("\nHISTORY_FILE \"" + history.toUtf8() + "\"\n");
    return out.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char** argv)
{
    // The compiled-in X-ray table, as the program's own main has it.
    Q_INIT_RESOURCE(tarvoq);
    if (qgetenv(childVar) == "tarvoq")
        return runTarvoq(argc, argv);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    struct Case
    {
        const char* title;
        int runs;
        int entries;
    };
    const Case cases[] = {
        { "empty history", 0, 0 },
        { "25 runs of 1,000 entries", 25, 1000 },
        { "100 runs of 1,000 entries", 100, 1000 },
        { "10,000 runs of 4 entries", 10000, 4 },
    };
    std::printf("Start-up to the first paint and to a free event loop (no gap above 50 ms in a"
                " 1 ms timer for 3 s), median of %d, platform %s:\n",
        runs,
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData());
    QStringList configs;
    for (const Case& c : cases) {
        const QString history
            = dir.filePath(QStringLiteral("history-%1x%2.sqlite").arg(c.runs).arg(c.entries));
        const QString config
            = dir.filePath(QStringLiteral("config-%1x%2.cfg").arg(c.runs).arg(c.entries));
        if ((c.runs > 0 && !benchsupport::fillHistory(history, c.runs, c.entries))
            || !writeConfig(config, history)) {
            std::fprintf(stderr, "bench_historystartup: cannot write the history\n");
            return 1;
        }
        configs << config;
    }
    // Each once, so that all find their files in the page cache; then the
    // cases one after the other, round after round, so that all see the
    // same state of the machine.
    for (const QString& config : qAsConst(configs))
        measure(config, dir.path(), 1);
    std::vector<Times> times(configs.size());
    for (int round = 0; round < runs; ++round) {
        for (int c = 0; c < configs.size(); ++c) {
            const Times t = measure(configs.at(c), dir.path(), 1);
            times[c].paint.insert(times[c].paint.end(), t.paint.begin(), t.paint.end());
            times[c].free.insert(times[c].free.end(), t.free.begin(), t.free.end());
            times[c].cpu.insert(times[c].cpu.end(), t.cpu.begin(), t.cpu.end());
        }
    }
    const double emptyFree = [&] {
        std::sort(times[0].free.begin(), times[0].free.end());
        return median(times[0].free);
    }();
    for (int c = 0; c < configs.size(); ++c) {
        Times& t = times[c];
        std::sort(t.paint.begin(), t.paint.end());
        std::sort(t.free.begin(), t.free.end());
        std::sort(t.cpu.begin(), t.cpu.end());
        const double free = median(t.free);
        std::printf("  %-26s first paint %7.1f ms   responsive %7.1f ms (min %7.1f, max %7.1f)"
                    "  %5.2f x empty   window's thread CPU after the paint %7.1f ms\n",
            cases[c].title, median(t.paint), free, t.free.empty() ? 0.0 : t.free.front(),
            t.free.empty() ? 0.0 : t.free.back(), emptyFree > 0 ? free / emptyFree : 0.0,
            median(t.cpu));
    }
    return 0;
}
