#pragma once

#include "schedule/entryvalue.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QVector>

#include <memory>
#include <utility>

// An entry's value as a list holds it: never changed in place but replaced
// whole, so that a copy of every entry (for undo, a check, an autosave) costs
// a pointer per entry and the copy stays as it was while the list goes on.
using SharedEntryValue = std::shared_ptr<const EntryValue>;
using ScheduleSnapshot = QVector<SharedEntryValue>;

// An ordered list of entry values: the schedule, or the cut buffer beside it.
// Each entry carries an id that stays with it while it moves between lists,
// so that a run can find the entries it was given wherever they went, and a
// mark for how the last run left it. Views follow the list through its
// signals.
class ScheduleList : public QObject
{
    Q_OBJECT

public:
    // Where an entry stands in the last run; the main window colours it
    // after this. Finished is done; Stopped is the entry a Stop ended;
    // Interrupted the one running when the relay was lost.
    enum Mark { Unmarked = 0, Running, Finished, Failed, Queued, Stopped, Interrupted };

    struct Item
    {
        quint64 id = 0;
        // Never null in a list: an item inserted without one gets an empty value.
        SharedEntryValue value;
        Mark mark = Unmarked;
        QDateTime started;
        QDateTime ended;
        // A word on the entry's run, such as a wait longer than expected.
        QString note;
    };

    explicit ScheduleList(QObject* parent = nullptr);

    // The mark in a word ("queued", "running", "done", ...); empty when unmarked.
    static QString markName(Mark mark);

    int size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const EntryValue& at(int i) const { return *m_items.at(i).value; }
    const SharedEntryValue& sharedAt(int i) const { return m_items.at(i).value; }
    quint64 idAt(int i) const { return m_items.at(i).id; }
    Mark markAt(int i) const { return m_items.at(i).mark; }
    const Item& itemAt(int i) const { return m_items.at(i); }
    // The index of the entry with the id, or -1.
    int indexOfId(quint64 id) const;
    // The same, looked for first at hint (where the entry was last seen):
    // no search while the list has not moved.
    int indexOfId(quint64 id, int hint) const;
    QVector<EntryValue> values() const;
    // Every entry's value as it is now, shared: a pointer per entry.
    ScheduleSnapshot snapshot() const;
    QVector<quint64> ids() const;

    // A new entry gets a new id; an item taken from another list keeps its own.
    quint64 insert(int i, EntryValue value);
    quint64 append(EntryValue value) { return insert(size(), std::move(value)); }
    void appendValues(QVector<EntryValue> values);
    void insertItem(int i, Item item);
    Item takeItem(int i);
    // Every item at once, the list left empty; appends items at once.
    QVector<Item> takeAll();
    void appendItems(QVector<Item> items);
    // Several items at once, told as one insertion or removal.
    void insertItems(int i, QVector<Item> items);
    QVector<Item> takeItems(int first, int count);
    void setValue(int i, const EntryValue& value);
    void setValue(int i, SharedEntryValue value);
    // The values of several entries at once, each change a row and its new
    // value in any order, told as one change: a fill of thousands of entries
    // costs each listener one call, not one an entry.
    // With findingsOnly the new values differ from the old ones in their
    // check findings alone; else each differs in what the entry is made of.
    using ValueChange = std::pair<int, SharedEntryValue>;
    void setValues(QVector<ValueChange> changes, bool findingsOnly = false);
    void setMark(int i, Mark mark);
    // The mark with the time it begins or ends the entry's run.
    void markStarted(int i, Mark mark, const QDateTime& at);
    void markEnded(int i, Mark mark, const QDateTime& at);
    void setNote(int i, const QString& note);
    // Every entry unmarked, its times and note cleared.
    void clearMarks();

signals:
    void inserted(int first, int count);
    void removed(int first, int count);
    // The value of entry i changed.
    void changed(int i);
    // The values of the entries in rows (ascending) changed at once; with
    // findingsOnly in their check findings alone.
    void valuesChanged(const QVector<int>& rows, bool findingsOnly);
    // The mark, times or note of entry i changed; its value did not.
    void markChanged(int i);

private:
    void indexChanged() { m_indexValid = false; }

    QVector<Item> m_items;
    mutable QHash<quint64, int> m_index;
    mutable bool m_indexValid = false;
};
