#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>

// What a child of the start-up benchmark shares with it: the parent puts its
// monotonic clock reading into the environment at the child's start, and the
// child prints the time from then to the first paint of its main window and
// quits.
namespace firstpaint {

inline const char* const startVar = "TARVOQ_BENCH_T0";

inline qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Watches for the first paint of the window whose class is named.
class Watcher : public QObject
{
public:
    explicit Watcher(const char* className)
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

} // namespace firstpaint
