#pragma once

#include "exec/estimate.h"
#include "exec/history.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// What the entries finished in the history's latest runs teach the estimates,
// starting from start: each entry's move, commands and measurement times as
// its phases were recorded. Runs are read newest first, at most maxRuns, all
// their entries in one query; with a station only the runs measured there.
Overheads overheadsFromHistory(RunHistory& history, const Overheads& start, int maxRuns = 20,
    const RunHistory::Station* station = nullptr);
// The same with the learner that learned it; reading stops when stop is set.
OverheadLearner learnerFromHistory(RunHistory& history, const Overheads& start, int maxRuns,
    const std::atomic<bool>* stop = nullptr, const RunHistory::Station* station = nullptr);

// Learns the same on a thread of its own, through a connection of its own to
// the history file: the thread that starts it reads nothing. What was learned
// comes back to that thread through learned().
class HistoryLearning : public QObject
{
    Q_OBJECT

public:
    explicit HistoryLearning(QObject* parent = nullptr);
    // A learning still going is asked to stop and waited for.
    ~HistoryLearning() override;

    // Learns from the history file at path, starting from start. A learning
    // already going is let be and this call ignored.
    void start(const QString& path, const Overheads& start, int maxRuns = 20,
        const RunHistory::Station* station = nullptr);
    bool isRunning() const { return thread != nullptr; }

signals:
    // entries: the entries learned from; none when the file holds no
    // finished entry or could not be read, and overheads are then start.
    void learned(const Overheads& overheads, int entries);

private:
    struct Work;
    void finish();

    QThread* thread = nullptr;
    std::shared_ptr<Work> work;
};
