#pragma once

#include "exec/estimate.h"
#include "exec/history.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

class RunSession;

// One attempt at an entry of a run, from its start to its end, with what it
// was expected to take.
struct TimelineBar
{
    // Redone: an attempt the run made again later, whatever its own outcome.
    enum Kind { Done, Failed, Stopped, Interrupted, Redone, Running };

    int index = 0; // the entry's step in its run
    QDateTime started;
    QDateTime ended; // not valid while the attempt goes on
    Kind kind = Running;
    QString outcome; // as recorded: "finished", "failed", ...
    QString reason;
    double estimate = -1; // seconds; negative when not known
};

// The kind an outcome word stands for (Running for one not known).
TimelineBar::Kind timelineKind(const QString& outcome);

// The bars of a run's recorded entries, in the order they were written. The
// estimate of each is worked out from its schedule line after the attempt
// before it, under the overheads.
QVector<TimelineBar> timelineOf(const QVector<RunHistory::Entry>& entries, const Overheads& o);

// The timeline of the run in progress, kept from the session's reports: an
// attempt begins when its entry starts and ends as it is done, fails, is
// interrupted or the run ends on it. A new run starts it afresh.
class LiveTimeline : public QObject
{
    Q_OBJECT

public:
    explicit LiveTimeline(RunSession* session, QObject* parent = nullptr);

    const QVector<TimelineBar>& bars() const { return m_bars; }
    bool isRunning() const;

signals:
    void changed();

private:
    void phase(int position, int phase);
    void runEnded(int outcome, int position);
    // Ends the attempt going on at the position, if one is.
    void end(int position, TimelineBar::Kind kind, const QString& outcome);
    QDateTime markedTime(int position, bool start) const;

    RunSession* m_session;
    QVector<TimelineBar> m_bars;
};
