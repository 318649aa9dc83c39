#pragma once

#include "exec/exec.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class ScheduleList;

// Answers the executor's requests for entries from the lists of the thread it
// lives in (the schedule and its cut buffer): it finds the entry by its id,
// loads an entry's block definition file where the run asks for it (the list
// then holds the loaded blocks), and hands a copy of the value back.
class EntrySource : public QObject
{
    Q_OBJECT

public:
    explicit EntrySource(QObject* parent = nullptr);

    // The lists searched, in order. They must outlive the source.
    void setLists(const QVector<ScheduleList*>& lists) { m_lists = lists; }
    // Connects the executor's requests and answers through this source.
    void attach(Exec* exec);

public slots:
    void read(quint64 serial, quint64 id, quint64 beforeId, bool firstPhase);

signals:
    void entryRead(const EntryRead& read);
    // What loading a block file did, for the log window.
    void log(const QString& msg, const QColor& c);

private:
    // The list holding the id and the index in it; nullptr when none does.
    ScheduleList* find(quint64 id, int& index) const;

    QVector<ScheduleList*> m_lists;
    // Guarded: a request may still wait here when the executor is destroyed.
    QPointer<Exec> m_exec;
};
