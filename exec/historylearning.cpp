/*
 * Replays recorded history entries into an OverheadLearner, so that estimates start from what
 * earlier runs took. Each stored row is turned back into an EntryValue and an EntryTiming, and the
 * replay can be stopped between rows. HistoryLearning does the same on a thread of its own with a
 * RunHistory opened there. Both sides share one Work object: its inputs are set before the thread
 * starts, and its results are read once the thread has been waited for.
 */
#include "exec/historylearning.h"

#include "exec/racecheck.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"

#include <QThread>

#include <optional>

// Held by the object and by the thread's lambda alike, so it lives until both have let go. While
// the thread runs, stop is the one field both sides touch, hence the atomic.
struct HistoryLearning::Work
{
    QString path;
    Overheads start;
    int maxRuns = 0;
    std::optional<RunHistory::Station> station;
    std::atomic<bool> stop { false };
    // Written by the learning thread before it ends, read after.
    Overheads learned;
    int entries = 0;
};

Overheads overheadsFromHistory(
    RunHistory& history, const Overheads& start, int maxRuns, const RunHistory::Station* station)
{
    return learnerFromHistory(history, start, maxRuns, nullptr, station).overheads();
}

OverheadLearner learnerFromHistory(RunHistory& history, const Overheads& start, int maxRuns,
    const std::atomic<bool>* stop, const RunHistory::Station* station)
{
    OverheadLearner learner(start);
    const EntryValue fresh = EntryValue::newEntry();
    qint64 run = -1;
    EntryValue before;
    bool hasBefore = false;
    int beforeIndex = -2;
    history.readLatestEntries(
        maxRuns,
        [&](const RunHistory::Entry& e) {
            if (stop && stop->load(std::memory_order_relaxed))
                return false;
            if (e.run != run) {
                // Each run starts wherever the axis stood.
                run = e.run;
                hasBefore = false;
                beforeIndex = -2;
            }
            EntryValue entry = fresh;
            QStringList errors;
            QStringList warnings;
            entry.setValues(Csv::fieldsOfLine(e.values), errors, warnings);
            // Entry 5 follows only when the row before it in the same run was entry 4. After a gap
            // or a repeated index the predecessor is passed as null.
            const bool follows = hasBefore && beforeIndex == e.index - 1;
            if (e.outcome == QLatin1String("finished") && e.started.isValid()
                && e.measurementStarted.isValid() && e.measurementEnded.isValid()) {
                const auto seconds
                    = [&e](const QDateTime& t) { return e.started.msecsTo(t) / 1000.0; };
                EntryTiming timing;
                timing.moved = movesBefore(entry, follows ? &before : nullptr);
                timing.movedKeV
                    = timing.moved ? moveDistance(entry, follows ? &before : nullptr) : 0;
                timing.toMoveEnd = e.moveEnded.isValid() ? seconds(e.moveEnded) : 0;
                timing.toStart = seconds(e.measurementStarted);
                timing.toEnd = seconds(e.measurementEnded);
                learner.learn(entry, timing);
            }
            // Entries not learned from still count as the predecessor of the next one.
            before = entry;
            hasBefore = true;
            beforeIndex = e.index;
            return true;
        },
        station);
    return learner;
}

HistoryLearning::HistoryLearning(QObject* parent)
    : QObject(parent)
{
}

HistoryLearning::~HistoryLearning()
{
    if (!thread)
        return;
    work->stop = true;
    thread->wait();
    racecheck::acquire(work.get());
    delete thread;
}

void HistoryLearning::start(
    const QString& path, const Overheads& from, int maxRuns, const RunHistory::Station* station)
{
    if (thread)
        return;
    work = std::make_shared<Work>();
    work->path = path;
    work->start = from;
    work->maxRuns = maxRuns;
    if (station)
        work->station = *station;
    // Preset so that a file that cannot be opened gives back the caller's overheads and 0 entries.
    work->learned = from;
    thread = QThread::create([w = work] {
        RunHistory history;
        if (!history.openToRead(w->path)) {
            racecheck::release(w.get());
            return;
        }
        const OverheadLearner learner = learnerFromHistory(
            history, w->start, w->maxRuns, &w->stop, w->station ? &*w->station : nullptr);
        w->learned = learner.overheads();
        w->entries = learner.entriesLearned();
        racecheck::release(w.get());
    });
    connect(thread, &QThread::finished, this, &HistoryLearning::finish);
    thread->start(QThread::LowPriority);
}

void HistoryLearning::finish()
{
    if (!thread)
        return;
    thread->wait();
    racecheck::acquire(work.get());
    delete thread;
    thread = nullptr;
    // The members are emptied before the signal, so a slot may call start() again; done keeps the
    // results alive meanwhile.
    const std::shared_ptr<Work> done = std::move(work);
    emit learned(done->learned, done->entries);
}
