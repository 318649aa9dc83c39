#pragma once

#include "exec/estimate.h"
#include "schedule/schedulelist.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <vector>

// Seconds each entry is expected to take after the one before it, the
// first as the first of a run.
std::vector<double> estimateEntries(const ScheduleSnapshot& entries, const Overheads& o);

// The expected duration of a schedule, kept entry by entry as the list
// changes: an edit estimates again the entry and the one after it (whose
// move starts where the edited one ends), never the whole schedule, so that
// typing costs the same at four entries and at fifty thousand.
class ScheduleEstimate : public QObject
{
    Q_OBJECT

public:
    explicit ScheduleEstimate(const ScheduleList* list, QObject* parent = nullptr);

    // New overheads: every entry is estimated again, at once or, for a
    // long schedule, on a worker thread over the shared values; estimated()
    // tells when the figures are in. Entries edited meanwhile use the new
    // overheads at once.
    void setOverheads(const Overheads& overheads);
    void setOverheadsLater(const Overheads& overheads);
    bool isEstimating() const { return m_worker.isRunning() || m_allLater.isActive(); }
    const Overheads& overheads() const { return m_overheads; }

    // Seconds for running the whole schedule from its first entry.
    double total() const { return m_total; }
    // Seconds entry i is expected to take after the one before it; -1 when
    // there is no such entry.
    double entry(int i) const;

    // From this many entries setOverheadsLater() works on a worker thread.
    static constexpr int backgroundEntries = 2000;

signals:
    // Every entry was estimated again with new overheads.
    void estimated();

private:
    void inserted(int first, int count);
    void removed(int first, int count);
    void changed(int i);
    void valuesChanged(const QVector<int>& rows, bool findingsOnly);
    void estimateAgain(int i);
    void estimateAll();
    double estimateAt(int i) const;

    const ScheduleList* m_list;
    Overheads m_overheads;
    std::vector<double> m_seconds;
    double m_total = 0;
    // Counts the list's changes: figures worked out meanwhile are stale.
    quint64 m_revision = 0;
    quint64 m_workedRevision = 0;
    // New overheads came while the worker ran.
    bool m_again = false;
    QFutureWatcher<std::vector<double>> m_worker;
    // Thousands of entries changed at once: all are estimated again from the
    // next turn of the event loop, so that the change and the copy the worker
    // takes do not add up to one long stall.
    QTimer m_allLater;
    void workedOut();
    void take(std::vector<double> seconds);
};
