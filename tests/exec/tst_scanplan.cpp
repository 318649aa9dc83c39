/*
 * Compares the scan plan computed from an entry with the block commands the executor really sends
 * for the same entry, and with figures worked out by hand. For the first, an entry with user
 * blocks is built, planned, and then run once against a relay and simulated target, and the
 * SetBlock lines the target was sent are held against the plan. The other tests need no relay:
 * they look at the wave number, the marking of points that break a rule, the times and the
 * standard setup. The reference data has to be loaded before any entry is built.
 */
#include "execworld.h"

#include "exec/scanplan.h"
#include "schedule/entryvalue.h"

#include "tests/common/testsupport.h"

#include <QtTest>

#include <cmath>

namespace {

// Moves and measurements take no time, so a block of 4000 points costs the test no more than one
// of 15.
const QStringList fastTarget { "--move-ms", "0", "--meas-ms", "0" };

// A copper entry with user blocks: starts as typed in the unit ("R-200" for
// one relative to the edge), points per block, step widths following them.
EntryValue entryWith(int scanType, int unit, const QStringList& starts, const QList<int>& points,
    const QString& times)
{
    // Scan type, unit and number of blocks are settled before the rows are filled, since the
    // starts are texts in that unit and need rows to go into. There is one start more than there
    // are blocks: the last one is the end of the last block.
    EntryValue entry = ExecWorld::newEntry({}, {}, times);
    entry.selectScanType(scanType);
    entry.selectBlockDefType(EntryValue::UserSetup);
    entry.selectBlockUnit(unit);
    entry.requestBlocks(points.size());
    ExecWorld::setRows(entry, starts, points);
    // Reports each number of points as edited, which makes the step width of the block follow from
    // it.
    for (int i = 0; i < points.size(); ++i)
        entry.activeBlocks().pointsEdited(i);
    entry.measTimes = times;
    return entry;
}

// The "SetBlock" lines the executor sends the target for the entry.
QStringList blockLinesSent(const EntryValue& entry)
{
    testsupport::SimFixture fx;
    // QVERIFY cannot be used in a function that returns a value, so a failure comes back as a
    // single line of words. The caller then fails on the number of lines or, with a single block,
    // on the text, and the words say why.
    if (!fx.startRelay() || !fx.startTarget(fastTarget))
        return { QStringLiteral("no simulated target") };
    ExecWorld w(fx);
    w.list.append(entry);
    if (!w.connectToRelay())
        return { QStringLiteral("no relay") };
    // Starts the executor directly with the ids of the list, without a run session.
    emit w.startExec(w.list.ids());
    if (!w.waitForFinishes(1))
        return { QStringLiteral("the run did not end") };
    QStringList lines;
    for (const QString& line : w.commands()) {
        if (line.startsWith(QLatin1String("SetBlock ")))
            lines << line;
    }
    return lines;
}

// Six significant digits without trailing zeros, as in the lines sent: 0.5 stays "0.5", and
// 12345.678 becomes "12345.7".
QString real(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

class TestScanPlan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pointsAreThoseOfTheBlocksSent_data();
    void pointsAreThoseOfTheBlocksSent();
    void waveNumberOfEnergyAboveTheEdge_data();
    void waveNumberOfEnergyAboveTheEdge();
    void checkFindingsMarkPoints_data();
    void checkFindingsMarkPoints();
    void timesAreTheEstimates();
    void standardSetHasNoBlocksOfItsOwn();
};

void TestScanPlan::initTestCase()
{
    QVERIFY(ExecWorld::loadReferenceData());
}

void TestScanPlan::pointsAreThoseOfTheBlocksSent_data()
{
    QTest::addColumn<int>("scanType");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QList<int>>("points");
    QTest::addColumn<QString>("times");

    // The first block covers 8800 to 8950 with 30 points, which makes steps of 5 eV; the second
    // has steps of 1 eV. Each block has its own time.
    QTest::newRow("step in eV, absolute")
        << 1 << int(UnitEv) << QStringList { "8800", "8950", "9000", "9500" }
        << QList<int> { 30, 50, 100 } << "1, 2, 4";
    QTest::newRow("step in eV, relative to the edge")
        << 1 << int(UnitEv) << QStringList { "R-200", "R-30", "R20", "R500" }
        << QList<int> { 17, 100, 48 } << "1";
    QTest::newRow("step in keV, absolute")
        << 1 << int(UnitKev) << QStringList { "8.8", "8.95", "9.0", "9.6" }
        << QList<int> { 15, 25, 60 } << "0.5, 1, 2";
    QTest::newRow("step in keV, relative to the edge")
        << 1 << int(UnitKev) << QStringList { "R-0.15", "R0.05", "R0.8" } << QList<int> { 40, 75 }
        << "2 3";
    // The values fall from block to block while the energy rises, so the step is negative. The
    // plan must not take that for a block running backwards.
    QTest::newRow("step in A, falling as energy rises")
        << 1 << int(UnitAngstrom) << QStringList { "1.41", "1.38", "1.37", "1.30" }
        << QList<int> { 30, 40, 70 } << "1, 1, 3";
    QTest::newRow("step in degrees of the Bragg angle")
        << 1 << int(UnitDegree) << QStringList { "13.0", "12.75", "12.6", "11.5" }
        << QList<int> { 25, 30, 110 } << "1";
    QTest::newRow("quick in eV, absolute")
        << 0 << int(UnitEv) << QStringList { "8700", "9900" } << QList<int> { 4000 } << "300";
    QTest::newRow("quick in keV, relative to the edge")
        << 0 << int(UnitKev) << QStringList { "R-0.3", "R0.5", "R1.1" } << QList<int> { 300, 900 }
        << "60, 240";
}

void TestScanPlan::pointsAreThoseOfTheBlocksSent()
{
    QFETCH(int, scanType);
    QFETCH(int, unit);
    QFETCH(QStringList, starts);
    QFETCH(QList<int>, points);
    QFETCH(QString, times);

    const EntryValue entry = entryWith(scanType, unit, starts, points, times);
    const ScanPlan plan = planScan(entry);
    const QStringList sent = blockLinesSent(entry);
    QCOMPARE(plan.blocks.size(), sent.size());
    QCOMPARE(plan.unit, unit);
    QCOMPARE(plan.quick, scanType == 0);

    int listed = 0;
    for (int i = 0; i < plan.blocks.size(); ++i) {
        const BlockCommand& c = plan.blocks.at(i).command;
        // The plan is written out as the executor would write it and compared as text, so start,
        // end, time and points must agree in the unit sent and to the digits sent.
        QCOMPARE(QStringLiteral("SetBlock %1 %2 %3 0 %4 %5")
                     .arg(i)
                     .arg(real(c.start), real(c.end), real(c.seconds), real(c.points)),
            sent.at(i));
        // A quick scan has no single points in the plan, only its blocks.
        if (plan.quick)
            continue;
        // The block's points, from its start in steps that reach its end.
        QVector<PlannedPoint> own;
        for (const PlannedPoint& p : plan.points) {
            if (p.block == i)
                own << p;
        }
        QCOMPARE(own.size(), c.points);
        QCOMPARE(own.first().position, c.start);
        // The end belongs to the next block, so the last point lies one step short of it. In the
        // first row the points run from 8800 to 8945, and 8950 is the first point of the second
        // block.
        const double step = (c.end - c.start) / c.points;
        QVERIFY(qFuzzyCompare(own.last().position + step, c.end));
        for (const PlannedPoint& p : own) {
            QCOMPARE(p.seconds, c.seconds);
            QVERIFY(!p.flagged);
        }
        // The first point is where the row starts, in eV.
        QVERIFY(qFuzzyCompare(own.first().energy, entry.activeBlocks().rows[i].startEnergy));
        listed += own.size();
    }
    // Every point must belong to one of the blocks. One with a block number out of range would be
    // missing from the sum.
    QCOMPARE(plan.points.size(), listed);
    QCOMPARE(plan.pointCount, plan.quick ? 0 : listed);
    QVERIFY(plan.quick ? plan.points.isEmpty() : !plan.points.isEmpty());
}

void TestScanPlan::waveNumberOfEnergyAboveTheEdge_data()
{
    QTest::addColumn<double>("aboveEdge");
    QTest::addColumn<double>("k");

    QTest::newRow("at the edge") << 0.0 << 0.0;
    QTest::newRow("below the edge has none") << -50.0 << 0.0;
    // The wave number grows with the square root of the energy, so at 400 eV it is twice that at
    // 100 eV.
    QTest::newRow("100 eV above") << 100.0 << 5.1234753829798;
    QTest::newRow("400 eV above") << 400.0 << 10.2469507659596;
    QTest::newRow("1000 eV above") << 1000.0 << 16.2018517460197;
}

void TestScanPlan::waveNumberOfEnergyAboveTheEdge()
{
    QFETCH(double, aboveEdge);
    QFETCH(double, k);

    QVERIFY(std::abs(waveNumber(aboveEdge) - k) < 1e-9);
    // Below the edge each energy gives 0, so there is no way back from it, and only energies above
    // the edge are tried in both directions.
    if (aboveEdge > 0)
        QVERIFY(std::abs(aboveEdgeOfWaveNumber(k) - aboveEdge) < 1e-9);
}

void TestScanPlan::checkFindingsMarkPoints_data()
{
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QList<int>>("points");
    // Per block: points marked, and a word of the finding they show.
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QString>("finding");

    QTest::newRow("blocks in reach and rising mark nothing")
        << QStringList { "8800", "9000", "9500" } << QList<int> { 20, 50 } << QList<int> { 0, 0 }
        << QString();
    // Si(111) reaches 20000 eV; the second block ends beyond.
    QTest::newRow("block ending beyond the crystal's reach")
        << QStringList { "8800", "9000", "21000" } << QList<int> { 20, 50 } << QList<int> { 0, 50 }
        << "out of the range of Si(111)";
    // Only the first block, from 9000 down to 8900, is at fault. The second starts lower than the
    // first did but rises by itself, so its points stay unmarked.
    QTest::newRow("block that does not rise")
        << QStringList { "9000", "8900", "9500" } << QList<int> { 20, 50 } << QList<int> { 20, 0 }
        << "must rise in energy";
}

void TestScanPlan::checkFindingsMarkPoints()
{
    QFETCH(QStringList, starts);
    QFETCH(QList<int>, points);
    QFETCH(QList<int>, marked);
    QFETCH(QString, finding);

    const ScanPlan plan = planScan(entryWith(1, UnitEv, starts, points, "1"));
    QCOMPARE(plan.blocks.size(), marked.size());
    // A finding marks all points of its block. From 9000 to 21000 in 50 steps of 240 eV, the first
    // 46 points end at 19800 and are still in reach, yet all 50 must be marked.
    for (int i = 0; i < marked.size(); ++i) {
        int count = 0;
        for (const PlannedPoint& p : plan.points) {
            if (p.block != i || !p.flagged)
                continue;
            ++count;
            QVERIFY2(p.finding.contains(finding), qPrintable(p.finding));
        }
        QCOMPARE(count, marked.at(i));
        QCOMPARE(plan.blocks.at(i).flagged, marked.at(i) > 0);
    }
}

void TestScanPlan::timesAreTheEstimates()
{
    const EntryValue entry = entryWith(1, UnitEv, { "8800", "9000", "9500" }, { 20, 50 }, "1, 4");
    Overheads o;
    o.timeScale = 1.5;
    o.perPoint = 0.2;
    o.perMove = 30;
    const ScanPlan plan = planScan(entry, o);
    // Each point's dwell, and the blocks' sum without the move and the entry's own.
    QCOMPARE(plan.points.first().seconds, 1.5 * 1 + 0.2);
    // The scale applies to the measuring time alone and the overhead is added afterwards: 1.5 * 4
    // + 0.2 = 6.2 s. The other order would give 6.3 s.
    QCOMPARE(plan.points.last().seconds, 1.5 * 4 + 0.2);
    // There is no entry before it, hence the null pointer. Only the measuring time and the number
    // of points are used from the cost.
    const EntryCost cost = entryCost(entry, nullptr, o);
    QVERIFY(
        qFuzzyCompare(plan.blockSeconds, o.timeScale * cost.nominal + o.perPoint * cost.points));
    // The same sum from the numbers typed in: 1.5 * 220 + 0.2 * 70 = 344 s. The 30 s for a move
    // would show at once if they were counted.
    QVERIFY(qFuzzyCompare(plan.blockSeconds, 1.5 * (20 * 1 + 50 * 4) + 0.2 * 70));
}

void TestScanPlan::standardSetHasNoBlocksOfItsOwn()
{
    EntryValue entry = ExecWorld::newEntry({}, {}, "1");
    entry.selectBlockDefType(EntryValue::StandardSetup);
    entry.selectStdBlockType(1);
    const ScanPlan plan = planScan(entry);
    QVERIFY(plan.standard);
    QVERIFY(plan.blocks.isEmpty());
    QVERIFY(plan.points.isEmpty());
    // Without blocks there are no points to count, so the number comes from the overheads' table,
    // at the index of the standard type chosen above.
    QCOMPARE(plan.pointCount, Overheads().standardScans[1].stepPoints);
    QCOMPARE(plan.element, QStringLiteral("Cu"));
    QCOMPARE(plan.edgeName, QStringLiteral("K"));
    // The copper K edge lies near 8979 eV. The range leaves room for tables that differ by a few
    // eV.
    QVERIFY(plan.edgeEnergy > 8970 && plan.edgeEnergy < 8990);
}

// Supplies main; the moc output follows because the class is defined in this .cpp file.
QTEST_MAIN(TestScanPlan)
#include "tst_scanplan.moc"
