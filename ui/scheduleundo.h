#pragma once

#include "schedule/schedulelist.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUndoStack>
#include <QVector>

#include <vector>

// Undo over the schedule: every change of its entries becomes one command
// holding only what it changed (the entries inserted, removed or edited, with
// their positions, in the schedule or the cut buffer), so that an edit's step
// costs the entries it touches, not the schedule. Entries keep their ids,
// marks and times and move back between the schedule and the cut buffer.
class ScheduleUndo : public QObject
{
    Q_OBJECT

public:
    // The steps kept: at about an entry's size each (a whole load or clear
    // holds a pointer per entry), 200 steps stay well under the schedule's
    // own size while reaching back further than a user undoes.
    static constexpr int undoLimit = 200;

    // Which list a change was made in.
    enum Side { InSchedule = 0, InCutBuffer = 1 };

    // One change of a list, as it was made: entries inserted at first,
    // removed from first, or one entry's value replaced.
    struct Op
    {
        // EditMany: the values of several entries replaced at once, at the
        // positions in rows, their values before in values and after in
        // afterMany.
        enum Kind { Insert, Remove, Edit, EditMany };
        Kind kind = Edit;
        Side side = InSchedule;
        int first = 0;
        QVector<quint64> ids;
        // Insert and Remove: the entries' values; Edit: the value before.
        ScheduleSnapshot values;
        // Edit: the value after.
        SharedEntryValue after;
        QVector<int> rows;
        ScheduleSnapshot afterMany;
    };

    // Groups the list changes made while it lives into one command.
    class Change
    {
    public:
        Change(ScheduleUndo* undo, const QString& text);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        ScheduleUndo* m_undo;
    };

    ScheduleUndo(ScheduleList* schedule, ScheduleList* cutBuffer, QObject* parent = nullptr);

    QUndoStack* stack() { return &m_stack; }

    // Takes the changes back (last first) or makes them again, without
    // recording a command. Items taken out that end in neither list are
    // left in kept, and items found there are put back as they were, so that
    // a deleted entry comes back with its mark and times.
    void replay(const QVector<Op>& ops, bool forward, QHash<quint64, ScheduleList::Item>& kept);

signals:
    // Around an undo or redo: the lists change in several steps that make
    // one, and a view keeps its current entry across them.
    void aboutToReplay();
    void replayed();

private:
    void begin(const QString& text);
    void end();
    ScheduleList* list(Side side) const { return side == InSchedule ? m_schedule : m_cutBuffer; }
    void inserted(Side side, int first, int count);
    void removed(Side side, int first, int count);
    void scheduleChanged(int i);
    void scheduleValuesChanged(const QVector<int>& rows, bool findingsOnly);
    void cutBufferValuesChanged(const QVector<int>& rows);
    void cutBufferChanged(int i);
    void push(const QString& text, QVector<Op> ops, quint64 editedId);
    void redoOp(const Op& op, QHash<quint64, ScheduleList::Item>& pool);
    void undoOp(const Op& op, QHash<quint64, ScheduleList::Item>& pool);
    void takeEntries(Side side, int first, const QVector<quint64>& ids,
        QHash<quint64, ScheduleList::Item>& pool);
    void putEntries(Side side, int first, const QVector<quint64>& ids,
        const ScheduleSnapshot& values, QHash<quint64, ScheduleList::Item>& pool);
    void setEntry(Side side, int at, quint64 id, const SharedEntryValue& value);
    void setEntries(const Op& op, const ScheduleSnapshot& values);

    ScheduleList* m_schedule;
    ScheduleList* m_cutBuffer;
    QUndoStack m_stack;
    // What each list holds, in order, as the commands know it: a removal
    // finds the entries it took here, an edit the value before.
    QVector<quint64> m_ids[2];
    std::vector<SharedEntryValue> m_values[2];
    // The changes of the command being gathered.
    QVector<Op> m_ops;
    QString m_text;
    int m_depth = 0;
    bool m_applying = false;
};
