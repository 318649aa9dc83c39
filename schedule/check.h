#pragma once

#include "schedule/entryvalue.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// One problem the check of a schedule found in an entry: the entry's index in
// the schedule, the caption of the form field it concerns (in English, as the
// form's source text; "Target Elm.", "Mono. Cryst.", ...), a short message
// that says what to do, and whether it stops a run (an error) or only asks for
// a look (a warning).
struct CheckFinding
{
    int entry = -1;
    QString field;
    QString message;
    bool error = true;
    // The block (from 0) a finding on the blocks concerns; -1 for none.
    int block = -1;

    bool operator==(const CheckFinding& o) const;
    bool operator!=(const CheckFinding& o) const { return !(*this == o); }
};

// The findings of one entry on its own, in the order of the form's fields:
// element, edge, crystal, blocks, times, block definition file, data file
// name, then what the import of its values list found. A Def. File entry's
// file is read into a copy; the entry itself is never changed.
QVector<CheckFinding> checkEntry(const EntryValue& e, int index);

// The findings on the entry's crystal and blocks as the value holds them: the
// crystal for the edge, where blocks start and end, whether they rise, their
// points and steps. A Def. File entry's file is not read.
QVector<CheckFinding> checkBlocks(const EntryValue& e, int index);

struct CrystalDef;
// The crystal a run of the entry measures with: the one chosen, or for "-"
// the configured crystal chosen for its edge; nullptr when none is
// configured under the entry's choice.
const CrystalDef* crystalOf(const EntryValue& e);
// Whether the crystal measures at the energy in eV: its configured range
// holds it and the Bragg condition has a solution there.
bool crystalReaches(const CrystalDef& crystal, double energy);

// Every entry's findings, in entry order, with those that need the whole
// schedule (a data file name used by two entries).
QVector<CheckFinding> checkSchedule(const QVector<EntryValue>& entries);

// Makes each entry's check results (its E. and W. buttons) the messages of its
// findings; an entry without findings is left with none. Import findings are
// kept as they are.
void applyFindings(QVector<EntryValue>& entries, const QVector<CheckFinding>& findings);

// True when one of the findings is an error.
bool hasErrors(const QVector<CheckFinding>& findings);

Q_DECLARE_METATYPE(CheckFinding)
