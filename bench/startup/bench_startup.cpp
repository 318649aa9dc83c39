// Measures the time from starting a process to its first painted window: the
// program (its whole start-up sequence, demo configuration) and, beside it, a
// minimal Qt Widgets program showing one empty widget. Each is started as a
// child process of this program several times; the child reports the time
// from the moment the parent started it (monotonic clock, shared by both) to
// the first paint of its main window, then quits.
//
//   bench_startup [runs]      (default 10; offscreen unless a display is set)

#include "app/startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char* const childVar = "TARVOQ_BENCH_CHILD";
const char* const startVar = "TARVOQ_BENCH_T0";

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Watches for the first paint of the window whose class the child waits for.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(const char* className)
        : m_className(className)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()
            && qstrcmp(watched->metaObject()->className(), m_className) == 0) {
            m_done = true;
            const qint64 t0 = qEnvironmentVariable(startVar).toLongLong();
            std::printf("%.3f\n", double(nowNs() - t0) / 1e6);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

private:
    const char* m_className;
    bool m_done = false;
};

void installWatcher()
{
    const QByteArray mode = qgetenv(childVar);
    if (mode == "tarvoq")
        qApp->installEventFilter(new FirstPaint("Body"));
    else if (mode == "minimal")
        qApp->installEventFilter(new FirstPaint("QWidget"));
}
Q_COREAPP_STARTUP_FUNCTION(installWatcher)

int minimalProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.show();
    return app.exec();
}

// Starts the child runs times; returns the reported times in ms.
std::vector<double> measure(const QString& self, const QString& mode, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childVar), mode);
        env.insert(QString::fromLatin1(startVar), QString::number(nowNs()));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setWorkingDirectory(QStringLiteral(TARVOQ_SOURCE_DIR));
        child.start(self, { QStringLiteral("-c"), QStringLiteral("demo/config.cfg") });
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
            std::fprintf(stderr, "%s: child did not finish\n", qPrintable(mode));
            continue;
        }
        bool ok = false;
        const double ms
            = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (ok)
            times.push_back(ms);
        else
            std::fprintf(stderr, "%s: no time reported\n", qPrintable(mode));
    }
    std::sort(times.begin(), times.end());
    return times;
}

void report(const char* what, const std::vector<double>& t)
{
    if (t.empty()) {
        std::printf("%-44s no result\n", what);
        return;
    }
    std::printf("%-44s median %7.1f ms   min %7.1f ms   max %7.1f ms   (%zu runs)\n", what,
        t[t.size() / 2], t.front(), t.back(), t.size());
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv(childVar);
    if (mode == "tarvoq") {
        Q_INIT_RESOURCE(tarvoq);
        return runTarvoq(argc, argv);
    }
    if (mode == "minimal")
        return minimalProgram(argc, argv);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("Start-up to the first paint of the main window, platform %s:\n",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData());
    // One run of each first, so that both find the libraries in the page cache.
    measure(self, QStringLiteral("minimal"), 1);
    measure(self, QStringLiteral("tarvoq"), 1);
    report(
        "minimal Qt Widgets program (one QWidget)", measure(self, QStringLiteral("minimal"), runs));
    report(
        "Tarvoq main window (demo configuration)", measure(self, QStringLiteral("tarvoq"), runs));
    return 0;
}
