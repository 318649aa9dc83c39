#pragma once

#include "exec/estimate.h"

#include <QObject>

#include <vector>

class ScheduleList;

// The expected duration of a schedule, kept entry by entry as the list
// changes: an edit estimates again the entry and the one after it (whose
// move starts where the edited one ends), never the whole schedule, so that
// typing costs the same at four entries and at fifty thousand.
class ScheduleEstimate : public QObject
{
    Q_OBJECT

public:
    explicit ScheduleEstimate(const ScheduleList* list, QObject* parent = nullptr);

    // New overheads: every entry is estimated again.
    void setOverheads(const Overheads& overheads);
    const Overheads& overheads() const { return m_overheads; }

    // Seconds for running the whole schedule from its first entry.
    double total() const { return m_total; }
    // Seconds entry i is expected to take after the one before it; -1 when
    // there is no such entry.
    double entry(int i) const;

private:
    void inserted(int first, int count);
    void removed(int first, int count);
    void changed(int i);
    void estimateAgain(int i);
    void estimateAll();
    double estimateAt(int i) const;

    const ScheduleList* m_list;
    Overheads m_overheads;
    std::vector<double> m_seconds;
    double m_total = 0;
};
