#pragma once

#include "schedule/entryvalue.h"

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <QVector>

class ScheduleList;

// Undo over the schedule: every change of its entries becomes one command
// holding the schedule before and after, so undo restores every entry's value.
// Entries keep their ids and move back between the schedule and the cut buffer.
class ScheduleUndo : public QObject
{
    Q_OBJECT

public:
    // What the schedule holds, in order, and the cut buffer's ids.
    struct State
    {
        QVector<quint64> ids;
        QVector<EntryValue> values;
        QVector<quint64> cutIds;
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
    // Brings the lists to the state without recording a command.
    void apply(const State& state);

private:
    void begin(const QString& text);
    void end();
    State current() const;
    void scheduleChanged(int i);
    void scheduleResized();
    void record(const QString& text, quint64 editedId);

    ScheduleList* m_schedule;
    ScheduleList* m_cutBuffer;
    QUndoStack m_stack;
    State m_state;
    QString m_text;
    int m_depth = 0;
    bool m_applying = false;
};
