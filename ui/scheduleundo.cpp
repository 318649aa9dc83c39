#include "ui/scheduleundo.h"

#include "schedule/schedulelist.h"

#include <QHash>
#include <QUndoCommand>

namespace {

bool sameValues(const EntryValue& a, const EntryValue& b)
{
    // Checks set errors and warnings; only what the entry is made of counts.
    return a.getValues() == b.getValues();
}

bool sameState(const ScheduleUndo::State& a, const ScheduleUndo::State& b)
{
    if (a.ids != b.ids)
        return false;
    for (int i = 0; i < a.values.size(); ++i) {
        if (!sameValues(a.values.at(i), b.values.at(i)))
            return false;
    }
    return true;
}

class ScheduleCommand : public QUndoCommand
{
public:
    ScheduleCommand(ScheduleUndo* undo, const QString& text, ScheduleUndo::State before,
        ScheduleUndo::State after, quint64 editedId)
        : QUndoCommand(text)
        , m_undo(undo)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_editedId(editedId)
    {
    }

    // Only edits of one entry merge, so typing into a field is one step.
    int id() const override { return m_editedId ? 1 : -1; }

    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* o = static_cast<const ScheduleCommand*>(other);
        if (o->m_editedId != m_editedId)
            return false;
        m_after = o->m_after;
        return true;
    }

    void undo() override { m_undo->apply(m_before); }

    void redo() override
    {
        // The change is already made when the command is pushed.
        if (m_pushed) {
            m_pushed = false;
            return;
        }
        m_undo->apply(m_after);
    }

private:
    ScheduleUndo* m_undo;
    ScheduleUndo::State m_before;
    ScheduleUndo::State m_after;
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
    m_state = current();
    connect(m_schedule, &ScheduleList::changed, this, &ScheduleUndo::scheduleChanged);
    connect(m_schedule, &ScheduleList::inserted, this, &ScheduleUndo::scheduleResized);
    connect(m_schedule, &ScheduleList::removed, this, &ScheduleUndo::scheduleResized);
    // The cut buffer alone is no change of the schedule; its ids tell where
    // entries go back to.
    const auto cutChanged = [this] {
        if (!m_applying && m_depth == 0)
            m_state.cutIds = m_cutBuffer->ids();
    };
    connect(m_cutBuffer, &ScheduleList::inserted, this, cutChanged);
    connect(m_cutBuffer, &ScheduleList::removed, this, cutChanged);
}

ScheduleUndo::State ScheduleUndo::current() const
{
    return { m_schedule->ids(), m_schedule->values(), m_cutBuffer->ids() };
}

void ScheduleUndo::begin(const QString& text)
{
    if (m_depth++ == 0)
        m_text = text;
}

void ScheduleUndo::end()
{
    if (--m_depth == 0)
        record(m_text, 0);
}

void ScheduleUndo::scheduleChanged(int i)
{
    if (m_applying || m_depth > 0)
        return;
    // Marks and check findings change entries too, but not their values.
    if (i >= 0 && i < m_state.ids.size() && m_state.ids.at(i) == m_schedule->idAt(i)
        && sameValues(m_state.values.at(i), m_schedule->at(i))) {
        m_state.values[i] = m_schedule->at(i);
        return;
    }
    record(tr("Edit entry %1").arg(i + 1), m_schedule->idAt(i));
}

void ScheduleUndo::scheduleResized()
{
    if (m_applying || m_depth > 0)
        return;
    record(tr("Change the schedule"), 0);
}

void ScheduleUndo::record(const QString& text, quint64 editedId)
{
    State now = current();
    if (sameState(m_state, now)) {
        m_state = std::move(now);
        return;
    }
    State before = std::move(m_state);
    m_state = now;
    m_stack.push(new ScheduleCommand(this, text, std::move(before), std::move(now), editedId));
}

void ScheduleUndo::apply(const State& state)
{
    m_applying = true;
    if (m_schedule->ids() == state.ids) {
        // The same entries: only values change, and forms being edited stay.
        for (int i = 0; i < state.values.size(); ++i) {
            if (!(m_schedule->at(i) == state.values.at(i)))
                m_schedule->setValue(i, state.values.at(i));
        }
    } else {
        // Entries keep their ids and marks wherever they come from.
        QHash<quint64, ScheduleList::Item> pool;
        const QVector<ScheduleList::Item> fromSchedule = m_schedule->takeAll();
        for (const ScheduleList::Item& item : fromSchedule)
            pool.insert(item.id, item);
        QVector<ScheduleList::Item> items;
        for (int i = 0; i < state.ids.size(); ++i) {
            const quint64 id = state.ids.at(i);
            ScheduleList::Item item;
            if (pool.contains(id)) {
                item = pool.take(id);
            } else {
                const int k = m_cutBuffer->indexOfId(id);
                if (k >= 0)
                    item = m_cutBuffer->takeItem(k);
                else
                    item.id = id;
            }
            item.value = state.values.at(i);
            items.append(std::move(item));
        }
        m_schedule->appendItems(std::move(items));
        // What left the schedule goes to the cut buffer when it was there, in
        // the order it had; entries that were new are gone.
        QVector<ScheduleList::Item> toCut;
        for (const quint64 id : state.cutIds) {
            if (pool.contains(id))
                toCut.append(pool.take(id));
        }
        m_cutBuffer->appendItems(std::move(toCut));
    }
    m_state = current();
    m_applying = false;
}
