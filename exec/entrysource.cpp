/*
 * Looks up schedule entries by id for the executor. A request names an entry and, unless beforeId
 * is 0, the one before it; the lists are searched in turn for both. One reply with copies goes
 * back under the request's serial, even when neither id is found.
 */
#include "exec/entrysource.h"

#include "exec/racecheck.h"
#include "schedule/blockfilereport.h"
#include "schedule/schedulelist.h"

EntrySource::EntrySource(QObject* parent)
    : QObject(parent)
{
    // A queued connection can carry EntryRead only once the type is registered under this name.
    qRegisterMetaType<EntryRead>("EntryRead");
}

void EntrySource::attach(Exec* exec)
{
    m_exec = exec;
    connect(exec, &Exec::entryWanted, this, &EntrySource::read);
    connect(this, &EntrySource::entryRead, exec, &Exec::entryArrived);
}

ScheduleList* EntrySource::find(quint64 id, int& index) const
{
    for (ScheduleList* list : m_lists) {
        index = list->indexOfId(id);
        if (index >= 0)
            return list;
    }
    index = -1;
    return nullptr;
}

void EntrySource::read(quint64 serial, quint64 id, quint64 beforeId, bool firstPhase)
{
    EntryRead r;
    r.serial = serial;
    int index = -1;
    if (ScheduleList* list = find(id, index)) {
        // The file's blocks are loaded before anything is read, so that the
        // move goes to the first position of the blocks that are then measured.
        if (firstPhase && list->at(index).blockDefType == EntryValue::FileSetup) {
            // Loading works on a copy, so an outcome other than Done leaves the list's entry as it
            // was.
            EntryValue entry = list->at(index);
            const QString fname = entry.blockDefFile;
            const BlockFileOutcome outcome = loadBlockFile(entry, fname);
            if (outcome.kind == BlockFileOutcome::Done)
                list->setValue(index, entry);
            reportBlockFileLoad(
                outcome, fname, [this](const QString& msg, const QColor& c) { emit log(msg, c); });
        }
        r.present = true;
        // Read again from the list, so that the reply holds the blocks loaded just above.
        r.entry = list->at(index);
    }
    int beforeIndex = -1;
    if (beforeId != 0) {
        if (ScheduleList* list = find(beforeId, beforeIndex)) {
            r.beforePresent = true;
            r.before = list->at(beforeIndex);
        }
    }
    if (m_exec)
        racecheck::handOverTo(m_exec->thread());
    emit entryRead(r);
}
