/*
 * Keeps one duration per schedule entry and their running total in step with the list. Small edits
 * are worked out at once from the list's signals, by adding the difference to the total. New
 * overheads on a long list, or a large fill, go to a worker thread that sees only a snapshot. Its
 * figures are taken only if the revision, the list's size and the overheads still match; otherwise
 * the work starts over.
 */
#include "exec/scheduleestimate.h"

#include "exec/racecheck.h"
#include "exec/threadjob.h"

#include "schedule/schedulelist.h"

#include <numeric>

std::vector<double> estimateEntries(const ScheduleSnapshot& entries, const Overheads& o)
{
    std::vector<double> seconds(size_t(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        seconds[size_t(i)]
            = estimateEntry(*entries.at(i), i > 0 ? entries.at(i - 1).get() : nullptr, o);
    return seconds;
}

ScheduleEstimate::ScheduleEstimate(const ScheduleList* list, QObject* parent)
    : QObject(parent)
    , m_list(list)
{
    connect(list, &ScheduleList::inserted, this, &ScheduleEstimate::inserted);
    connect(list, &ScheduleList::removed, this, &ScheduleEstimate::removed);
    connect(list, &ScheduleList::changed, this, &ScheduleEstimate::changed);
    connect(list, &ScheduleList::valuesChanged, this, &ScheduleEstimate::valuesChanged);
    connect(&m_worker, &QFutureWatcherBase::finished, this, &ScheduleEstimate::workedOut);
    // With a single shot at interval 0, several large changes in one turn of the event loop lead
    // to one pass.
    m_allLater.setSingleShot(true);
    m_allLater.setInterval(0);
    connect(&m_allLater, &QTimer::timeout, this, [this] { setOverheadsLater(m_overheads); });
    estimateAll();
}

void ScheduleEstimate::setOverheads(const Overheads& overheads)
{
    m_overheads = overheads;
    estimateAll();
}

void ScheduleEstimate::setOverheadsLater(const Overheads& overheads)
{
    m_overheads = overheads;
    if (m_list->size() < backgroundEntries) {
        estimateAll();
        emit estimated();
        return;
    }
    // A running job is not stopped; however many calls come meanwhile, workedOut() starts just one
    // more.
    if (m_worker.isRunning()) {
        m_again = true;
        return;
    }
    m_again = false;
    // Noted together with the snapshot, so that any later change of the list shows as a different
    // revision.
    m_workedRevision = m_revision;
    // Snapshot and overheads are copied here, on the caller's thread, so the job touches neither
    // the list nor this object's members.
    m_worker.setFuture(
        runOnThreadOfItsOwn(&m_worker, [values = m_list->snapshot(), overheads = m_overheads] {
            return estimateEntries(values, overheads);
        }));
}

void ScheduleEstimate::workedOut()
{
    racecheck::acquire(&m_worker);
    const QFuture<std::vector<double>> done = m_worker.future();
    if (done.resultCount() == 0)
        return;
    // If the job began at revision 7 and an edit made it 8, its figures are dropped, even when the
    // size is unchanged.
    if (m_again || m_workedRevision != m_revision
        || done.result().size() != size_t(m_list->size())) {
        // The list changed meanwhile: once more over it as it is now.
        setOverheadsLater(m_overheads);
        return;
    }
    take(done.result());
    emit estimated();
}

void ScheduleEstimate::take(std::vector<double> seconds)
{
    m_seconds = std::move(seconds);
    // Summed afresh: what additions and subtractions left over goes.
    m_total = std::accumulate(m_seconds.cbegin(), m_seconds.cend(), 0.0);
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
    // Also makes the figures of a job still running stale, so they cannot overwrite these.
    ++m_revision;
    take(estimateEntries(m_list->snapshot(), m_overheads));
}

void ScheduleEstimate::estimateAgain(int i)
{
    // Lets callers pass the entry after the last one, which has nothing to update.
    if (i < 0 || i >= int(m_seconds.size()))
        return;
    const double seconds = estimateAt(i);
    // Only the difference is added: an entry going from 10 s to 12 s raises the total by 2.
    m_total += seconds - m_seconds[size_t(i)];
    m_seconds[size_t(i)] = seconds;
}

void ScheduleEstimate::inserted(int first, int count)
{
    ++m_revision;
    // The new places start at 0, so estimateAgain() adds their full durations to the total. After
    // them, the entry that follows has a new predecessor and is estimated too.
    m_seconds.insert(m_seconds.begin() + first, size_t(count), 0.0);
    for (int i = first; i < first + count; ++i)
        estimateAgain(i);
    estimateAgain(first + count);
}

void ScheduleEstimate::removed(int first, int count)
{
    ++m_revision;
    const auto from = m_seconds.begin() + first;
    // Subtracted before the erase, which makes these iterators invalid.
    m_total -= std::accumulate(from, from + count, 0.0);
    m_seconds.erase(from, from + count);
    // Clears what rounding may have left in the total.
    if (m_seconds.empty())
        m_total = 0;
    // The entry that moved up to this place now follows another one.
    estimateAgain(first);
}

void ScheduleEstimate::changed(int i)
{
    ++m_revision;
    estimateAgain(i);
    estimateAgain(i + 1);
}

void ScheduleEstimate::valuesChanged(const QVector<int>& rows, bool findingsOnly)
{
    // Findings do not enter the estimate, so the revision stays and a running job remains valid.
    if (findingsOnly)
        return;
    if (rows.size() >= backgroundEntries) {
        // A fill of thousands of entries: all again, off the caller's thread.
        ++m_revision;
        m_allLater.start();
        return;
    }
    ++m_revision;
    // For rows 3 and 4, entry 4 is estimated twice; the second time adds no difference, so the
    // total stays right.
    for (const int i : rows) {
        estimateAgain(i);
        estimateAgain(i + 1);
    }
}
