/*
 * Holds an ordered list of items and emits its signals after a change is made, so a slot that
 * reads the list sees the new state. Calls that shift rows share one path: they change m_items,
 * mark the id index stale and then emit; the index is rebuilt at the next lookup that needs it.
 * Writes of values, marks and notes move no rows and so leave the index alone.
 */
#include "schedule/schedulelist.h"

#include <algorithm>
#include <atomic>

namespace {

// The counter is shared by all lists, so an id stays unique when an item moves between them. The
// first id is 1, which leaves 0 to a default-built Item.
quint64 nextId()
{
    static std::atomic<quint64> serial { 0 };
    return ++serial;
}

} // namespace

ScheduleList::ScheduleList(QObject* parent)
    : QObject(parent)
{
}

int ScheduleList::indexOfId(quint64 id) const
{
    // A run of inserts and removals costs one rebuild at the next lookup, not one each. If an id
    // is in the list twice, the later row wins, since the hash insert overwrites.
    if (!m_indexValid) {
        m_index.clear();
        m_index.reserve(m_items.size());
        for (int i = 0; i < m_items.size(); ++i)
            m_index.insert(m_items.at(i).id, i);
        m_indexValid = true;
    }
    return m_index.value(id, -1);
}

int ScheduleList::indexOfId(quint64 id, int hint) const
{
    // A stale hint does no harm: the row must exist and still hold this id, else the hash decides.
    if (hint >= 0 && hint < m_items.size() && m_items.at(hint).id == id)
        return hint;
    return indexOfId(id);
}

QVector<EntryValue> ScheduleList::values() const
{
    QVector<EntryValue> out;
    out.reserve(m_items.size());
    for (const Item& item : m_items)
        out.append(*item.value);
    return out;
}

ScheduleSnapshot ScheduleList::snapshot() const
{
    ScheduleSnapshot out;
    out.reserve(m_items.size());
    for (const Item& item : m_items)
        out.append(item.value);
    return out;
}

QVector<quint64> ScheduleList::ids() const
{
    QVector<quint64> out;
    out.reserve(m_items.size());
    for (const Item& item : m_items)
        out.append(item.id);
    return out;
}

quint64 ScheduleList::insert(int i, EntryValue value)
{
    Item item;
    item.id = nextId();
    item.value = std::make_shared<const EntryValue>(std::move(value));
    const quint64 id = item.id;
    insertItem(i, std::move(item));
    return id;
}

void ScheduleList::appendValues(QVector<EntryValue> values)
{
    if (values.isEmpty())
        return;
    const int first = m_items.size();
    m_items.reserve(first + values.size());
    for (EntryValue& v : values) {
        Item item;
        item.id = nextId();
        item.value = std::make_shared<const EntryValue>(std::move(v));
        m_items.append(std::move(item));
    }
    indexChanged();
    emit inserted(first, values.size());
}

void ScheduleList::insertItem(int i, Item item)
{
    // A row out of range is clamped, not refused: -3 inserts at the front, and 99 in a list of 5
    // appends.
    i = qBound(0, i, m_items.size());
    if (!item.value)
        item.value = std::make_shared<const EntryValue>();
    m_items.insert(i, std::move(item));
    indexChanged();
    emit inserted(i, 1);
}

ScheduleList::Item ScheduleList::takeItem(int i)
{
    // i must be a valid row; unlike takeItems, this call does not clamp it.
    Item item = m_items.takeAt(i);
    indexChanged();
    emit removed(i, 1);
    return item;
}

QVector<ScheduleList::Item> ScheduleList::takeAll()
{
    QVector<Item> items;
    items.swap(m_items);
    indexChanged();
    if (!items.isEmpty())
        emit removed(0, items.size());
    return items;
}

void ScheduleList::appendItems(QVector<Item> items)
{
    insertItems(m_items.size(), std::move(items));
}

void ScheduleList::insertItems(int i, QVector<Item> items)
{
    if (items.isEmpty())
        return;
    i = qBound(0, i, m_items.size());
    for (Item& item : items) {
        if (!item.value)
            item.value = std::make_shared<const EntryValue>();
    }
    if (i == m_items.size()) {
        m_items.reserve(i + items.size());
        for (Item& item : items)
            m_items.append(std::move(item));
    } else {
        // The items after i move once, not once per item inserted.
        QVector<Item> merged;
        // With 5 items, i = 1 and 2 new ones, merged gets 1 old, 2 new and 4 old items. Until the
        // swap m_items holds moved-from items, so nothing may read it in between.
        merged.reserve(m_items.size() + items.size());
        for (int k = 0; k < i; ++k)
            merged.append(std::move(m_items[k]));
        for (Item& item : items)
            merged.append(std::move(item));
        for (int k = i; k < m_items.size(); ++k)
            merged.append(std::move(m_items[k]));
        m_items.swap(merged);
    }
    indexChanged();
    // Moving the elements out left items at its full length, so its size is still the number
    // inserted.
    emit inserted(i, items.size());
}

QVector<ScheduleList::Item> ScheduleList::takeItems(int first, int count)
{
    first = qBound(0, first, m_items.size());
    // first is clamped before count, which depends on it: with 5 items, first 3 and count 10 give
    // the last 2 rows, while first 9 gives none and no signal.
    count = qBound(0, count, m_items.size() - first);
    QVector<Item> taken;
    if (count == 0)
        return taken;
    taken.reserve(count);
    for (int k = first; k < first + count; ++k)
        taken.append(std::move(m_items[k]));
    m_items.erase(m_items.begin() + first, m_items.begin() + first + count);
    indexChanged();
    emit removed(first, count);
    return taken;
}

void ScheduleList::setValue(int i, const EntryValue& value)
{
    if (i < 0 || i >= m_items.size())
        return;
    setValue(i, std::make_shared<const EntryValue>(value));
}

void ScheduleList::setValue(int i, SharedEntryValue value)
{
    if (i < 0 || i >= m_items.size())
        return;
    // A null pointer becomes an empty value, because at() dereferences without a test.
    m_items[i].value = value ? std::move(value) : std::make_shared<const EntryValue>();
    emit changed(i);
}

void ScheduleList::setValues(QVector<ValueChange> changes, bool findingsOnly)
{
    const auto byRow = [](const ValueChange& a, const ValueChange& b) { return a.first < b.first; };
    // Mostly given in order already.
    if (!std::is_sorted(changes.cbegin(), changes.cend(), byRow))
        std::sort(changes.begin(), changes.end(), byRow);
    // Rows 4, 1, 4, 9 in a list of 6 are sorted to 1, 4, 4, 9; row 9 is skipped and the report is
    // 1, 4. Comparing with the last reported row is enough to drop repeats only because the
    // changes are sorted.
    QVector<int> changedRows;
    changedRows.reserve(changes.size());
    for (ValueChange& change : changes) {
        const int i = change.first;
        if (i < 0 || i >= m_items.size())
            continue;
        m_items[i].value
            = change.second ? std::move(change.second) : std::make_shared<const EntryValue>();
        if (changedRows.isEmpty() || changedRows.last() != i)
            changedRows.append(i);
    }
    // A single row goes out as changed, which has no findingsOnly flag, so a listener has to
    // handle both signals.
    if (changedRows.size() == 1)
        emit changed(changedRows.first());
    else if (!changedRows.isEmpty())
        emit valuesChanged(changedRows, findingsOnly);
}

void ScheduleList::setMark(int i, Mark mark)
{
    if (i < 0 || i >= m_items.size() || m_items.at(i).mark == mark)
        return;
    m_items[i].mark = mark;
    emit markChanged(i);
}

void ScheduleList::markStarted(int i, Mark mark, const QDateTime& at)
{
    if (i < 0 || i >= m_items.size())
        return;
    Item& item = m_items[i];
    item.mark = mark;
    item.started = at;
    // The end time and note of an earlier run are cleared, so that they cannot be read as
    // belonging to this one.
    item.ended = QDateTime();
    item.note.clear();
    emit markChanged(i);
}

void ScheduleList::markEnded(int i, Mark mark, const QDateTime& at)
{
    if (i < 0 || i >= m_items.size())
        return;
    Item& item = m_items[i];
    item.mark = mark;
    item.ended = at;
    emit markChanged(i);
}

void ScheduleList::setNote(int i, const QString& note)
{
    if (i < 0 || i >= m_items.size() || m_items.at(i).note == note)
        return;
    m_items[i].note = note;
    emit markChanged(i);
}

void ScheduleList::clearMarks()
{
    for (int i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        // An entry without mark, start time and note is passed over and emits nothing.
        if (item.mark == Unmarked && item.started.isNull() && item.note.isEmpty())
            continue;
        item.mark = Unmarked;
        item.started = QDateTime();
        item.ended = QDateTime();
        item.note.clear();
        emit markChanged(i);
    }
}

QString ScheduleList::markName(Mark mark)
{
    switch (mark) {
    case Queued:
        return tr("queued");
    case Running:
        return tr("running");
    case Finished:
        return tr("done");
    case Stopped:
        return tr("stopped");
    case Failed:
        return tr("failed");
    case Interrupted:
        return tr("interrupted");
    case Unmarked:
        break;
    }
    return QString();
}
