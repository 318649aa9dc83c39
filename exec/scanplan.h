#pragma once

#include "exec/estimate.h"
#include "schedule/check.h"
#include "schedule/entryvalue.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One block as the executor describes it to the target ("SetBlock"): start
// and end in the entry's unit, the measuring time and the points.
struct BlockCommand
{
    double start = 0;
    double end = 0;
    double seconds = 0;
    int points = 0;
};

// How many blocks the executor sends for an entry that sends blocks: as many
// as its Blocks field asks for, as far as its active set has rows for them
// (n blocks need rows 0..n) and never more than EntryValue::blocksMaximum.
int blocksSent(const EntryValue& e);
// Block i (0 <= i < blocksSent(e)) as the executor sends it.
BlockCommand blockCommand(const EntryValue& e, int i);
// True when the executor sends the entry's own blocks (Def. File and Def.
// User); a standard set-up only names the target's own set.
bool sendsBlocks(const EntryValue& e);

// The photoelectron wave number in 1/A of an energy above the edge, in eV:
// k = sqrt(0.2625 * (E - E0) / eV); 0 at and below the edge.
double waveNumber(double aboveEdge);
// The energy above the edge in eV at which the wave number is k (1/A).
double aboveEdgeOfWaveNumber(double k);

// One point a Step scan stops at.
struct PlannedPoint
{
    int block = 0;
    double position = 0; // in the entry's unit
    double energy = 0; // eV
    double seconds = 0; // dwell time as the estimate counts it
    // The crystal cannot reach the point, or its block has an error of the
    // check; finding holds the check's words for it.
    bool flagged = false;
    QString finding;
};

// One block of the plan: where it runs in the entry's unit and in eV, and
// what the check found wrong with it.
struct PlannedBlock
{
    BlockCommand command;
    double startEnergy = 0;
    double endEnergy = 0;
    // The block does not rise in energy, or has no points or no step up.
    bool flagged = false;
    QString finding;
};

// What the executor will have the target measure for an entry, worked out
// from the entry's value alone (a Def. File entry's blocks as the value holds
// them): every point of a Step scan at
//     start + k * (end - start) / points,  k = 0 .. points - 1
// of each block the executor sends, the blocks of a Quick scan, the edge, and
// the times as the estimate counts them under the overheads.
struct ScanPlan
{
    bool quick = false;
    // The entry names a standard set of the target: no blocks of its own.
    bool standard = false;
    int unit = UnitEv;
    double latticeSpacing = Units::defaultD;
    QString element; // symbol, empty when unknown
    QString edgeName;
    double edgeEnergy = 0; // eV; not above 0 when the element or edge is unknown
    QVector<PlannedBlock> blocks;
    QVector<PlannedPoint> points;
    // Seconds the target measures for (scaled, with each point's overhead),
    // and the points a Step scan stops at, standard sets included.
    double blockSeconds = 0;
    int pointCount = 0;
    // The check's findings on the entry's crystal and blocks.
    QVector<CheckFinding> findings;

    bool edgeKnown() const { return edgeEnergy > 0; }
    // The edge in the entry's unit.
    double edgePosition() const;
    double positionOfEnergy(double energy) const;
    double energyOfPosition(double position) const;
};

// Points beyond this many are not listed one by one (a Step scan of a
// million points is still planned, its blocks and times whole).
constexpr int plannedPointsMaximum = 20000;

ScanPlan planScan(const EntryValue& e, const Overheads& o = Overheads());
