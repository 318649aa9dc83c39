#include "ui/scheduleundo.h"

#include <QUndoCommand>

#include <algorithm>
#include <utility>

namespace {

bool sameValues(const EntryValue& a, const EntryValue& b)
{
    // Checks set errors and warnings; only what the entry is made of counts.
    return a.sameValues(b);
}

class ScheduleCommand : public QUndoCommand
{
public:
    ScheduleCommand(
        ScheduleUndo* undo, const QString& text, QVector<ScheduleUndo::Op> ops, quint64 editedId)
        : QUndoCommand(text)
        , m_undo(undo)
        , m_ops(std::move(ops))
        , m_editedId(editedId)
    {
    }

    // Only edits of one entry merge, so typing into a field is one step.
    int id() const override { return m_editedId ? 1 : -1; }

    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* o = static_cast<const ScheduleCommand*>(other);
        if (o->m_editedId != m_editedId || m_ops.size() != 1 || o->m_ops.size() != 1
            || o->m_ops.first().first != m_ops.first().first)
            return false;
        m_ops.first().after = o->m_ops.first().after;
        return true;
    }

    void undo() override { m_undo->replay(m_ops, false, m_kept); }

    void redo() override
    {
        // The change is already made when the command is pushed.
        if (m_pushed) {
            m_pushed = false;
            return;
        }
        m_undo->replay(m_ops, true, m_kept);
    }

private:
    ScheduleUndo* m_undo;
    QVector<ScheduleUndo::Op> m_ops;
    // Entries this command's undo or redo took out of both lists.
    QHash<quint64, ScheduleList::Item> m_kept;
    quint64 m_editedId;
    bool m_pushed = true;
};

} // namespace

ScheduleUndo::Change::Change(ScheduleUndo* undo, const QString& text)
    : m_undo(undo)
{
    m_undo->begin(text);
}

ScheduleUndo::Change::~Change()
{
    m_undo->end();
}

ScheduleUndo::ScheduleUndo(ScheduleList* schedule, ScheduleList* cutBuffer, QObject* parent)
    : QObject(parent)
    , m_schedule(schedule)
    , m_cutBuffer(cutBuffer)
{
    m_stack.setUndoLimit(undoLimit);
    for (const Side side : { InSchedule, InCutBuffer }) {
        m_ids[side] = list(side)->ids();
        const ScheduleSnapshot values = list(side)->snapshot();
        m_values[side].assign(values.cbegin(), values.cend());
        connect(list(side), &ScheduleList::inserted, this,
            [this, side](int first, int count) { inserted(side, first, count); });
        connect(list(side), &ScheduleList::removed, this,
            [this, side](int first, int count) { removed(side, first, count); });
    }
    connect(m_schedule, &ScheduleList::changed, this, &ScheduleUndo::scheduleChanged);
    connect(m_cutBuffer, &ScheduleList::changed, this, &ScheduleUndo::cutBufferChanged);
    connect(m_schedule, &ScheduleList::valuesChanged, this, &ScheduleUndo::scheduleValuesChanged);
    connect(m_cutBuffer, &ScheduleList::valuesChanged, this, &ScheduleUndo::cutBufferValuesChanged);
}

void ScheduleUndo::begin(const QString& text)
{
    if (m_depth++ == 0) {
        m_text = text;
        m_ops.clear();
    }
}

void ScheduleUndo::end()
{
    if (--m_depth == 0)
        push(m_text, std::exchange(m_ops, {}), 0);
}

void ScheduleUndo::inserted(Side side, int first, int count)
{
    const ScheduleList* l = list(side);
    Op op;
    op.kind = Op::Insert;
    op.side = side;
    op.first = first;
    op.ids.reserve(count);
    op.values.reserve(count);
    for (int k = first; k < first + count; ++k) {
        op.ids.append(l->idAt(k));
        op.values.append(l->sharedAt(k));
    }
    m_ids[side].insert(first, count, 0);
    std::copy(op.ids.cbegin(), op.ids.cend(), m_ids[side].begin() + first);
    m_values[side].insert(m_values[side].begin() + first, op.values.cbegin(), op.values.cend());
    if (m_applying)
        return;
    // The cut buffer alone is no change of the schedule; within a change its
    // entries are recorded so that they go back where they came from.
    if (m_depth > 0)
        m_ops.append(std::move(op));
    else if (side == InSchedule)
        push(tr("Change the schedule"), { std::move(op) }, 0);
}

void ScheduleUndo::removed(Side side, int first, int count)
{
    Op op;
    op.kind = Op::Remove;
    op.side = side;
    op.first = first;
    op.ids = m_ids[side].mid(first, count);
    const auto from = m_values[side].begin() + first;
    op.values = ScheduleSnapshot(from, from + count);
    m_ids[side].remove(first, count);
    m_values[side].erase(from, from + count);
    if (m_applying)
        return;
    if (m_depth > 0)
        m_ops.append(std::move(op));
    else if (side == InSchedule)
        push(tr("Change the schedule"), { std::move(op) }, 0);
}

void ScheduleUndo::scheduleChanged(int i)
{
    if (i < 0 || i >= int(m_values[InSchedule].size()))
        return;
    const SharedEntryValue before = m_values[InSchedule].at(i);
    const SharedEntryValue& after = m_schedule->sharedAt(i);
    m_values[InSchedule][i] = after;
    // Marks and check findings change entries too, but not their values.
    if (m_applying || sameValues(*before, *after))
        return;
    Op op;
    op.kind = Op::Edit;
    op.first = i;
    op.ids = { m_schedule->idAt(i) };
    op.values = { before };
    op.after = after;
    if (m_depth > 0)
        m_ops.append(std::move(op));
    else
        push(tr("Edit entry %1").arg(i + 1), { std::move(op) }, m_schedule->idAt(i));
}

void ScheduleUndo::scheduleValuesChanged(const QVector<int>& rows, bool findingsOnly)
{
    auto& values = m_values[InSchedule];
    // Findings are no step, and many values at once are told changed: no
    // comparison of thousands of values on the way.
    const bool recorded = !m_applying && !findingsOnly;
    Op op;
    op.kind = Op::EditMany;
    if (recorded) {
        op.rows.reserve(rows.size());
        op.ids.reserve(rows.size());
        op.values.reserve(rows.size());
        op.afterMany.reserve(rows.size());
    }
    for (const int i : rows) {
        if (i < 0 || i >= int(values.size()))
            continue;
        const SharedEntryValue& after = m_schedule->sharedAt(i);
        SharedEntryValue before = std::exchange(values[size_t(i)], after);
        if (recorded) {
            op.rows << i;
            op.ids << m_schedule->idAt(i);
            op.values << std::move(before);
            op.afterMany << after;
        }
    }
    if (op.rows.isEmpty())
        return;
    if (m_depth > 0)
        m_ops.append(std::move(op));
    else
        push(tr("Edit %n entries", nullptr, op.rows.size()), { std::move(op) }, 0);
}

void ScheduleUndo::cutBufferValuesChanged(const QVector<int>& rows)
{
    for (const int i : rows)
        cutBufferChanged(i);
}

void ScheduleUndo::cutBufferChanged(int i)
{
    // Edits in the cut buffer are no step; they are kept so that an entry
    // taken back into it has its latest value.
    if (i >= 0 && i < int(m_values[InCutBuffer].size()))
        m_values[InCutBuffer][i] = m_cutBuffer->sharedAt(i);
}

void ScheduleUndo::push(const QString& text, QVector<Op> ops, quint64 editedId)
{
    // What only moved between the lists or changed in the cut buffer alone
    // is no step of the schedule.
    const bool touchesSchedule
        = std::any_of(ops.cbegin(), ops.cend(), [](const Op& op) { return op.side == InSchedule; });
    if (!touchesSchedule)
        return;
    m_stack.push(new ScheduleCommand(this, text, std::move(ops), editedId));
}

void ScheduleUndo::replay(
    const QVector<Op>& ops, bool forward, QHash<quint64, ScheduleList::Item>& kept)
{
    emit aboutToReplay();
    m_applying = true;
    QHash<quint64, ScheduleList::Item> pool;
    pool.swap(kept);
    if (forward) {
        for (const Op& op : ops)
            redoOp(op, pool);
    } else {
        for (auto it = ops.crbegin(); it != ops.crend(); ++it)
            undoOp(*it, pool);
    }
    // What is left was new on the way back, or deleted on the way forward.
    kept.swap(pool);
    m_applying = false;
    emit replayed();
}

void ScheduleUndo::redoOp(const Op& op, QHash<quint64, ScheduleList::Item>& pool)
{
    switch (op.kind) {
    case Op::Insert:
        putEntries(op.side, op.first, op.ids, op.values, pool);
        break;
    case Op::Remove:
        takeEntries(op.side, op.first, op.ids, pool);
        break;
    case Op::Edit:
        setEntry(op.side, op.first, op.ids.first(), op.after);
        break;
    case Op::EditMany:
        setEntries(op, op.afterMany);
        break;
    }
}

void ScheduleUndo::undoOp(const Op& op, QHash<quint64, ScheduleList::Item>& pool)
{
    switch (op.kind) {
    case Op::Insert:
        takeEntries(op.side, op.first, op.ids, pool);
        break;
    case Op::Remove:
        putEntries(op.side, op.first, op.ids, op.values, pool);
        break;
    case Op::Edit:
        setEntry(op.side, op.first, op.ids.first(), op.values.first());
        break;
    case Op::EditMany:
        setEntries(op, op.values);
        break;
    }
}

void ScheduleUndo::takeEntries(
    Side side, int first, const QVector<quint64>& ids, QHash<quint64, ScheduleList::Item>& pool)
{
    ScheduleList* l = list(side);
    const int count = ids.size();
    if (first >= 0 && first + count <= l->size()
        && std::equal(ids.cbegin(), ids.cend(), m_ids[side].cbegin() + first)) {
        for (ScheduleList::Item& item : l->takeItems(first, count))
            pool.insert(item.id, std::move(item));
        return;
    }
    // The cut buffer changes without steps of its own (an entry copied into
    // it, say): its entries are found by their ids.
    for (const quint64 id : ids) {
        const int at = l->indexOfId(id);
        if (at >= 0) {
            ScheduleList::Item item = l->takeItem(at);
            pool.insert(item.id, std::move(item));
        }
    }
}

void ScheduleUndo::putEntries(Side side, int first, const QVector<quint64>& ids,
    const ScheduleSnapshot& values, QHash<quint64, ScheduleList::Item>& pool)
{
    QVector<ScheduleList::Item> items;
    items.reserve(ids.size());
    for (int k = 0; k < ids.size(); ++k) {
        const quint64 id = ids.at(k);
        auto found = pool.find(id);
        if (found != pool.end()) {
            items.append(std::move(found.value()));
            pool.erase(found);
            // The schedule's entries come back with the values recorded; an
            // entry going back to the cut buffer keeps the one it has.
            if (side == InSchedule)
                items.last().value = values.at(k);
        } else if (side == InSchedule || list(InSchedule)->indexOfId(id) < 0) {
            ScheduleList::Item item;
            item.id = id;
            item.value = values.at(k);
            items.append(std::move(item));
        }
    }
    list(side)->insertItems(first, std::move(items));
}

void ScheduleUndo::setEntry(Side side, int at, quint64 id, const SharedEntryValue& value)
{
    ScheduleList* l = list(side);
    at = l->indexOfId(id, at);
    if (at >= 0)
        l->setValue(at, value);
}

void ScheduleUndo::setEntries(const Op& op, const ScheduleSnapshot& values)
{
    ScheduleList* l = list(op.side);
    // Each entry where it was, else wherever its id is now; all as one change.
    QVector<ScheduleList::ValueChange> found;
    found.reserve(op.rows.size());
    for (int k = 0; k < op.rows.size(); ++k) {
        const int at = l->indexOfId(op.ids.at(k), op.rows.at(k));
        if (at >= 0)
            found.append({ at, values.at(k) });
    }
    l->setValues(std::move(found));
}
