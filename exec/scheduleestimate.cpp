#include "exec/scheduleestimate.h"

#include "schedule/schedulelist.h"

#include <numeric>

ScheduleEstimate::ScheduleEstimate(const ScheduleList* list, QObject* parent)
    : QObject(parent)
    , m_list(list)
{
    connect(list, &ScheduleList::inserted, this, &ScheduleEstimate::inserted);
    connect(list, &ScheduleList::removed, this, &ScheduleEstimate::removed);
    connect(list, &ScheduleList::changed, this, &ScheduleEstimate::changed);
    estimateAll();
}

void ScheduleEstimate::setOverheads(const Overheads& overheads)
{
    m_overheads = overheads;
    estimateAll();
}

double ScheduleEstimate::entry(int i) const
{
    if (i < 0 || i >= m_list->size())
        return -1.0;
    // A view asking while the list tells of a change before this object heard it.
    if (m_seconds.size() != size_t(m_list->size()))
        return estimateAt(i);
    return m_seconds[size_t(i)];
}

double ScheduleEstimate::estimateAt(int i) const
{
    return estimateEntry(m_list->at(i), i > 0 ? &m_list->at(i - 1) : nullptr, m_overheads);
}

void ScheduleEstimate::estimateAll()
{
    m_seconds.resize(size_t(m_list->size()));
    for (int i = 0; i < m_list->size(); ++i)
        m_seconds[size_t(i)] = estimateAt(i);
    // Summed afresh: what additions and subtractions left over goes.
    m_total = std::accumulate(m_seconds.cbegin(), m_seconds.cend(), 0.0);
}

void ScheduleEstimate::estimateAgain(int i)
{
    if (i < 0 || i >= int(m_seconds.size()))
        return;
    const double seconds = estimateAt(i);
    m_total += seconds - m_seconds[size_t(i)];
    m_seconds[size_t(i)] = seconds;
}

void ScheduleEstimate::inserted(int first, int count)
{
    m_seconds.insert(m_seconds.begin() + first, size_t(count), 0.0);
    for (int i = first; i < first + count; ++i)
        estimateAgain(i);
    estimateAgain(first + count);
}

void ScheduleEstimate::removed(int first, int count)
{
    const auto from = m_seconds.begin() + first;
    m_total -= std::accumulate(from, from + count, 0.0);
    m_seconds.erase(from, from + count);
    if (m_seconds.empty())
        m_total = 0;
    estimateAgain(first);
}

void ScheduleEstimate::changed(int i)
{
    estimateAgain(i);
    estimateAgain(i + 1);
}
