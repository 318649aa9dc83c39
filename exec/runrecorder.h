#pragma once

#include "exec/estimate.h"
#include "exec/history.h"
#include "schedule/entryvalue.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

// Writes the run in progress into the run history: the window and the run
// without a display tell it the same steps. The history is opened when the
// first run begins; one that cannot be opened or written is told once
// through problem() and leaves the run alone.
class RunRecorder : public QObject
{
    Q_OBJECT

public:
    explicit RunRecorder(QObject* parent = nullptr);
    ~RunRecorder() override;

    // The history file: empty for the default in the user's data folder,
    // "-" for none.
    void setPath(const QString& path) { m_path = path; }
    // The history, opened on the first run; nullptr before or without one.
    RunHistory* history() const { return m_history.get(); }
    // The history, opened now if it was not; nullptr when there is none.
    RunHistory* openedHistory() { return openHistory() ? m_history.get() : nullptr; }

    // Where the runs are measured, recorded with each run.
    void setStation(const RunHistory::Station& station) { m_station = station; }
    void beginRun(const QString& scheduleFile, const QString& startedBy);
    void entryStarted(int position, const EntryValue& entry,
        const QDateTime& time = QDateTime::currentDateTimeUtc());
    // "moveEnd", "measurementStart", "measurementEnd".
    void phase(int position, const QString& name);
    void entryEnded(int position, const QString& outcome, const QString& reason);
    void sent(const QString& line);
    void received(const QString& line);
    // A line the run does not use: only the first `sample` of a run are kept,
    // the others counted and their number recorded at the run's end.
    void receivedOther(const QString& line, int sample);
    // "finished", "failed" or "stopped".
    void endRun(const QString& outcome);
    bool inRun() const { return m_run >= 0; }
    // Waits at most msecs until what was recorded has reached the history's
    // server; true at once for a file or without a history.
    bool waitUntilSent(int msecs);

signals:
    void problem(const QString& message);
    // A server's history is held locally (holding) or has caught up.
    void notice(const QString& message, bool holding);

private:
    bool openHistory();

    QString m_path;
    RunHistory::Station m_station;
    std::unique_ptr<RunHistory> m_history;
    bool m_tried = false;
    qint64 m_run = -1;
    qint64 m_others = 0;
};
