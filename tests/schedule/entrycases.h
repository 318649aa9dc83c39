#pragma once

#include <QString>
#include <QStringList>

// Cases of the entry rules that the form tests and the value test share. Each
// table function adds its columns and rows to the running _data() function;
// every program runs the rows against its own subject, the form or the value,
// so both must give the same answers.
namespace entrycases {

// The beamline's crystals and choices, as a site configuration lists them.
void fillTables();
// No crystal and no choices: a site without a configuration.
void clearTables();
// Energy of an edge (0 K .. 3 L3) of an element in eV.
double edgeOf(const QString& symbol, int edge);

// A Step values list with the given block count text and that many block
// triples (or fewer), then extra items.
QStringList valuesWithBlocks(const QString& count, int triples, int extraItems = 0);
// The fixed fields of an entry with user-defined blocks, then the block texts.
QStringList userBlocks(const QString& element, const QString& scanType, const QString& times,
    int blocks, const QString& unit, const QStringList& blockTexts);

// Columns values, errors, warnings: the findings of an import.
void importFindings();
// Columns values, blocks, warningCount, starts: the Step blocks an import leaves.
void importedBlockCount();
// Columns unit, blocks (start, points, delta of each), endText (empty: not moved).
void importedEndRowFollowsLastBlock();
// Column values: lists no user would write, which must still give an entry.
void hostileValues();
// Columns unit, relative.
void roundTripInEveryUnit();
// Columns element, edge, edgeIndex, energy, symbol, spacing.
void edgeResolution();
// Columns quickTimes, stepTimes (null: untouched), stepCount (0: untouched),
// shownQuickTimes, shownStepTimes, shownStepCount.
void scanTypeSwitchKeepsTimesAndCounts();
// Columns requested, shown: block counts the Blocks field can be given.
void requestedBlockCount();
// Columns type, quickEnd, quickPoints, quickDelta, stepStarts, stepPoints.
void standardBlockTypes();
// Columns index, standardEnabled, fileShown, userEnabled.
void blockDefinitionFrames();
// Columns times, block, seconds.
void measuringTimes();

// Columns unit, typed, energy, relative, shown: a start typed into a row whose
// edge is at 8979 eV.
void rowStartEdit();

// The next tables are for a set of four blocks in eV on an edge at 8000 eV,
// starts 8000, 8090, 8350, 8400, 8500, absolute.

// Columns unit, block, pointsBefore, deltaBefore, editPoints (else the step is
// edited), typed, points, delta.
void pointsDeltaEditing();
// Columns points, delta, unit, shown: the first row's step after a unit change.
void unitChangeWithoutPoints();
// Columns requested, count: the block count a set shows after a request.
void blockCountShowsRows();

// The lines of a block file with the times dropped from the lines of the two
// sets: a load takes the blocks of both sets, but the times it keeps may differ.
QStringList blockPositions(const QStringList& lines);
// Column values (empty: a new Quick entry): entries whose blocks go through a file.
void blockFileRoundTrip();
// Columns bytes, kind: files that are not read as block files.
void refusedBlockFiles();

} // namespace entrycases
