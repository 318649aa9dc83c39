/*
 * Builds the bars of a run's attempts by two paths: timelineOf() makes them in one pass from
 * recorded entries, while LiveTimeline adds and closes them as the session's signals arrive. Live,
 * an entry's start adds a Running bar, and a later report for the same position closes it through
 * end(). Both paths leave it to markRedone() to settle which attempts were superseded, which
 * relies on the bars standing in the order the attempts were made.
 */
#include "exec/runtimeline.h"

#include "exec/runsession.h"
#include "schedule/csv.h"

#include <QHash>

#include <algorithm>

namespace {

// Each attempt followed by another of the same entry was redone.
void markRedone(QVector<TimelineBar>& bars)
{
    // Maps an entry's index to the place of its latest bar so far. With bars for entries 4, 5, 4,
    // 4, those at 0 and 2 become Redone and the one at 3 keeps its kind. A second pass changes
    // nothing, so the live timeline can call this at each start.
    QHash<int, int> last;
    for (int i = 0; i < bars.size(); ++i) {
        const auto before = last.constFind(bars.at(i).index);
        // A Running bar is left as it is, since end() finds an open attempt by that kind.
        if (before != last.constEnd() && bars.at(*before).kind != TimelineBar::Running)
            bars[*before].kind = TimelineBar::Redone;
        last.insert(bars.at(i).index, i);
    }
}

} // namespace

TimelineBar::Kind timelineKind(const QString& outcome)
{
    if (outcome == QLatin1String("finished"))
        return TimelineBar::Done;
    if (outcome == QLatin1String("failed"))
        return TimelineBar::Failed;
    if (outcome == QLatin1String("stopped"))
        return TimelineBar::Stopped;
    if (outcome == QLatin1String("interrupted"))
        return TimelineBar::Interrupted;
    return TimelineBar::Running;
}

QVector<TimelineBar> timelineOf(const QVector<RunHistory::Entry>& entries, const Overheads& o)
{
    QVector<TimelineBar> bars;
    bars.reserve(entries.size());
    const EntryValue fresh = EntryValue::newEntry();
    EntryValue before;
    bool hasBefore = false;
    for (const RunHistory::Entry& e : entries) {
        TimelineBar bar;
        bar.index = e.index;
        bar.started = e.started;
        bar.ended = e.ended;
        bar.outcome = e.outcome;
        bar.reason = e.reason;
        bar.kind = timelineKind(e.outcome);
        // As the schedule reads a line: a new entry given the fields.
        EntryValue value = fresh;
        // A line with errors still gets its bar, estimated from what the entry then holds; the
        // messages are dropped.
        QStringList errors;
        QStringList warnings;
        value.setValues(Csv::fieldsOfLine(e.values), errors, warnings);
        // The predecessor is the previous attempt, not the previous schedule line: with attempts
        // at 3, 3, 4 the second 3 is estimated as following the first.
        bar.estimate = estimateEntry(value, hasBefore ? &before : nullptr, o);
        before = value;
        hasBefore = true;
        bars << bar;
    }
    markRedone(bars);
    return bars;
}

LiveTimeline::LiveTimeline(RunSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    connect(session, &RunSession::startExec, this, [this] {
        // A resume sends no startExec: only a new run starts afresh.
        m_bars.clear();
        emit changed();
    });
    // The header only forward-declares RunSession, so its nested enums cannot be named there; they
    // travel as int and are cast back.
    connect(session, &RunSession::entryPhase, this,
        [this](int position, RunSession::Phase p) { phase(position, int(p)); });
    connect(session, &RunSession::finished, this,
        [this](RunSession::Outcome outcome, int position) { runEnded(int(outcome), position); });
}

bool LiveTimeline::isRunning() const
{
    return !m_bars.isEmpty() && m_bars.last().kind == TimelineBar::Running;
}

void LiveTimeline::phase(int position, int p)
{
    switch (RunSession::Phase(p)) {
    case RunSession::EntryStarted: {
        // An attempt left open here is closed before the new bar is added; the other way round,
        // end() would close the new bar. markRedone() below then turns the old one into Redone.
        end(position, TimelineBar::Interrupted, QStringLiteral("interrupted"));
        TimelineBar bar;
        bar.index = position;
        bar.started = markedTime(position, true);
        bar.estimate = m_session->estimateOfPosition(position);
        m_bars << bar;
        markRedone(m_bars);
        break;
    }
    case RunSession::EntryDone:
        end(position, TimelineBar::Done, QStringLiteral("finished"));
        break;
    case RunSession::EntryFailed:
        end(position, TimelineBar::Failed, QStringLiteral("failed"));
        break;
    case RunSession::EntryInterrupted:
        end(position, TimelineBar::Interrupted, QStringLiteral("interrupted"));
        break;
    // These touch no bar, so they return before changed() is emitted.
    case RunSession::Moved:
    case RunSession::Measuring:
        return;
    }
    emit changed();
}

// If phase() has already closed the entry's bar, end() finds none Running and the earlier outcome
// stands; changed() is emitted all the same.
void LiveTimeline::runEnded(int outcome, int position)
{
    switch (RunSession::Outcome(outcome)) {
    case RunSession::Finished:
        end(position, TimelineBar::Done, QStringLiteral("finished"));
        break;
    case RunSession::Failed:
        end(position, TimelineBar::Failed, QStringLiteral("failed"));
        break;
    case RunSession::Stopped:
        end(position, TimelineBar::Stopped, QStringLiteral("stopped"));
        break;
    case RunSession::Interrupted:
        end(position, TimelineBar::Interrupted, QStringLiteral("interrupted"));
        break;
    }
    emit changed();
}

QDateTime LiveTimeline::markedTime(int position, bool start) const
{
    // The times the schedule shows for the entry, where it still has it.
    int k = -1;
    // Without a list, or with a mark not set, the time stays invalid and the current time is used
    // instead.
    const ScheduleList* list = m_session->runEntry(position, k);
    const QDateTime marked = !list ? QDateTime()
        : start                    ? list->itemAt(k).started
                                   : list->itemAt(k).ended;
    return marked.isValid() ? marked.toLocalTime() : QDateTime::currentDateTime();
}

void LiveTimeline::end(int position, TimelineBar::Kind kind, const QString& outcome)
{
    for (int i = m_bars.size() - 1; i >= 0; --i) {
        TimelineBar& bar = m_bars[i];
        if (bar.index != position || bar.kind != TimelineBar::Running)
            continue;
        bar.kind = kind;
        bar.outcome = outcome;
        // Keeps a bar from having a negative length: started 10:00:05 with an end marked 10:00:03
        // gives an end of 10:00:05.
        bar.ended = std::max(markedTime(position, false), bar.started);
        return;
    }
}
