/*
 * Works out from an entry's value which blocks are sent, at which points a Step scan stops and how
 * long measuring takes. planScan() first settles the unit, crystal spacing, edge and total times,
 * which it gives for standard set-ups too. For an entry with its own blocks it then runs the check
 * and walks the blocks, turning each into a command and, within a limit, into single points.
 * Errors of the check are carried onto the blocks and points they concern.
 */
#include "exec/scanplan.h"

#include "physics/crystallist.h"
#include "physics/xraydata.h"

#include <algorithm>
#include <cmath>

namespace {

// 2 m_e / hbar^2 in 1/(eV A^2): k^2 = 0.2625 (E - E0).
constexpr double waveNumberFactor = 0.2625;

} // namespace

int blocksSent(const EntryValue& e)
{
    // Each block is sent with the rows at its start and end.
    const int rowsLeft = e.activeBlocks().rowCount() - 1;
    // Five blocks asked for with four rows give 3; an empty set gives -1 rows left and so 0
    // blocks.
    return std::max(0, std::min({ e.blocks, int(EntryValue::blocksMaximum), rowsLeft }));
}

BlockCommand blockCommand(const EntryValue& e, int i)
{
    const BlockSetValue& set = e.activeBlocks();
    const BlockRowValue& row = set.rows[std::size_t(i)];
    // Row i + 1 must exist, which the limit of blocksSent() ensures. It gives only the end
    // position; the points are those of row i.
    const BlockRowValue& end = set.rows[std::size_t(i) + 1];
    BlockCommand c;
    c.start = row.positionInUnit();
    c.end = end.positionInUnit();
    c.seconds = e.measuringTimeOf(i);
    c.points = row.points();
    return c;
}

bool sendsBlocks(const EntryValue& e)
{
    return e.blockDefType == EntryValue::FileSetup || e.blockDefType == EntryValue::UserSetup;
}

double waveNumber(double aboveEdge)
{
    // The guard keeps the root from a negative argument, which would give NaN. 100 eV above the
    // edge gives sqrt(26.25), about 5.12.
    return aboveEdge > 0 ? std::sqrt(waveNumberFactor * aboveEdge) : 0.0;
}

double aboveEdgeOfWaveNumber(double k)
{
    return k * k / waveNumberFactor;
}

double ScanPlan::edgePosition() const
{
    return positionOfEnergy(edgeEnergy);
}

double ScanPlan::positionOfEnergy(double energy) const
{
    return fromEv(energy, unit, latticeSpacing);
}

double ScanPlan::energyOfPosition(double position) const
{
    return toEv(position, unit, latticeSpacing);
}

ScanPlan planScan(const EntryValue& e, const Overheads& o)
{
    ScanPlan plan;
    plan.quick = e.scanType == EntryValue::QuickScan;
    plan.standard = e.blockDefType == EntryValue::StandardSetup;
    const BlockSetValue& set = e.activeBlocks();
    // Positions are sent in the unit and with the crystal the rows carry.
    plan.unit = set.rows.empty() ? e.blockUnit : set.rows.front().unit;
    plan.latticeSpacing = set.rows.empty() ? set.latticeSpacing : set.rows.front().latticeSpacing;
    if (e.targetAtomicNumber() >= 0) {
        plan.element = e.targetElement().name;
        plan.edgeName = xrayData.edgeNames().value(e.edgeIndex());
        plan.edgeEnergy = e.edgeEnergy();
    }
    plan.pointCount = measuredPoints(e, o);
    // The scale applies to the measuring time but not to the overhead: scale 1.1, 100 s, 40 points
    // at 0.5 s give 110 + 20 = 130 s.
    plan.blockSeconds
        = o.timeScale * nominalMeasuringTime(e, o) + o.perPoint * double(plan.pointCount);
    if (!std::isfinite(plan.blockSeconds))
        plan.blockSeconds = 0;
    if (!sendsBlocks(e))
        return plan;

    plan.findings = checkBlocks(e, -1);
    const CrystalDef* crystal = crystalOf(e);
    // Joins the error messages for a block. A finding with a negative block number belongs to no
    // single block: it is added to the words of every block asked for, and -1 asks for block -1's
    // alone.
    const auto wordsOf = [&plan](int block) {
        QStringList words;
        for (const CheckFinding& f : qAsConst(plan.findings)) {
            if (f.error && (f.block == block || (block >= 0 && f.block < 0)))
                words << f.message;
        }
        return words.join(QLatin1Char('\n'));
    };

    const int n = blocksSent(e);
    plan.blocks.reserve(n);
    qint64 listed = 0;
    for (int i = 0; i < n; ++i) {
        PlannedBlock block;
        block.command = blockCommand(e, i);
        block.startEnergy = set.rows[std::size_t(i)].startEnergy;
        block.endEnergy = set.rows[std::size_t(i) + 1].startEnergy;
        block.flagged = std::any_of(plan.findings.cbegin(), plan.findings.cend(),
            [i](const CheckFinding& f) { return f.error && f.block == i; });
        if (block.flagged)
            block.finding = wordsOf(i);
        plan.blocks << block;

        const BlockCommand& c = block.command;
        // A block is listed whole or not at all. With 15000 points listed, one of 6000 is passed
        // over, yet a later one of 5000 still fits. The test for no points also guards the
        // division below.
        if (plan.quick || c.points < 1 || listed + c.points > plannedPointsMaximum)
            continue;
        listed += c.points;
        // The end itself is not a point: 100 to 200 in 4 points gives 100, 125, 150 and 175, and
        // 200 is where a next block starts.
        const double step = (c.end - c.start) / c.points;
        const double dwell = o.timeScale * std::max(0.0, c.seconds) + o.perPoint;
        for (int k = 0; k < c.points; ++k) {
            PlannedPoint p;
            p.block = i;
            p.position = c.start + k * step;
            p.energy = plan.energyOfPosition(p.position);
            p.seconds = dwell;
            p.flagged = block.flagged || (crystal && !crystalReaches(*crystal, p.energy));
            // A point out of the crystal's reach in an unflagged block takes the findings tied to
            // no block first.
            if (p.flagged)
                p.finding = block.flagged ? block.finding : wordsOf(-1);
            // The finding that explains it may be on the next block's start.
            if (p.flagged && p.finding.isEmpty())
                p.finding = wordsOf(i + 1);
            plan.points << p;
        }
    }
    return plan;
}
