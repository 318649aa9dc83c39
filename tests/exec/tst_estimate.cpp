/*
 * Checks how the time of a schedule is worked out from nominal times and learned overheads, how
 * the overheads are learned and stored, and how durations and end times are put into words. Nearly
 * all tests are tables: a slot ending in _data fills rows, and QtTest then runs the slot of the
 * same name once for each row. The builders at the top make the entries, and observed() computes
 * the timings that an entry would show under known overheads, so the learner can be compared with
 * the values it was fed from. The last test instead times a real run of the demo schedule, learns
 * from its first entry and predicts the whole run.
 */
#include "exec/estimate.h"

#include "execworld.h"

#include "app/config.h"
#include "orvo/amsg.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"

#include "tests/common/testsupport.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

EntryValue stepEntry(const QStringList& starts, const QList<int>& points, const QString& times)
{
    return ExecWorld::newEntry(starts, points, times);
}

// The scan type is chosen before the rows because setRows fills the set that is active at that
// moment. Block count, rows and times are then given again, so that nothing depends on what the
// switch to Quick scan leaves in them.
EntryValue quickEntry(const QStringList& starts, const QList<int>& points, const QString& times)
{
    EntryValue e = ExecWorld::newEntry(starts, points, times);
    e.selectScanType(EntryValue::QuickScan);
    e.requestBlocks(points.size());
    ExecWorld::setRows(e, starts, points);
    e.measTimes = times;
    return e;
}

// The entry's own blocks and times differ from the target's set on purpose.
EntryValue standardEntry(int scanType, int stdType)
{
    EntryValue e = EntryValue::newEntry();
    e.selectScanType(scanType);
    e.selectBlockDefType(EntryValue::StandardSetup);
    e.selectStdBlockType(stdType);
    // A total made from this 7 would miss the 245 s and 4 s that the nominal-time table expects of
    // standard scans, so a mix-up of the two sources shows at once.
    e.measTimes = QStringLiteral("7");
    return e;
}

// The five values all differ, so two overheads taken for each other change the result. For an
// entry of 50 s and 30 points they give 4 + 0.5 * 50 + 0.1 * 30 = 32 s without a move; the
// expected sums below are built from these parts.
Overheads someOverheads()
{
    Overheads o;
    o.perMove = 3;
    o.perKeV = 2;
    o.perPoint = 0.1;
    o.perEntry = 4;
    o.timeScale = 0.5;
    return o;
}

// One entry as the learner is fed it.
struct Fed
{
    EntryValue entry;
    EntryTiming timing;
};

// What an entry with the given nominal time and points takes under the
// overheads `truth`, give or take noise seconds on its measurement.
Fed observed(const EntryValue& entry, double nominal, int points, bool moved, double keV,
    const Overheads& truth, double noise = 0)
{
    Fed fed { entry, {} };
    fed.timing.moved = moved;
    fed.timing.movedKeV = keV;
    // A negative distance adds nothing, so such a move costs perMove alone. This is how the row
    // with one entry below feeds a move whose distance tells nothing about the cost per keV.
    fed.timing.toMoveEnd = moved ? truth.perMove + truth.perKeV * std::max(0.0, keV) : 0;
    // All three times count from the entry's start, each one containing the one before. For 50 s,
    // 30 points and a move of 0.5 keV the move ends at 3 + 2 * 0.5 = 4 s, the measurement starts
    // at 8 s and ends at 8 + 25 + 3 = 36 s.
    fed.timing.toStart = fed.timing.toMoveEnd + truth.perEntry;
    fed.timing.toEnd
        = fed.timing.toStart + truth.timeScale * nominal + truth.perPoint * points + noise;
    return fed;
}

double secondsSince(const QElapsedTimer& clock)
{
    // The fraction is kept because the timed run goes twenty times faster than its computed times,
    // where whole seconds would be too coarse. The clock must have been started before.
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

// QtTest keeps the cells of a table as meta types, so a type of this program must be declared
// before addColumn and QFETCH can use it. The macro specialises a Qt template and therefore stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Overheads)
Q_DECLARE_METATYPE(QVector<Fed>)

class TestEstimate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void nominalMeasuringTime_data();
    void nominalMeasuringTime();
    void estimateEntry_data();
    void estimateEntry();
    void estimateSchedule_data();
    void estimateSchedule();
    void standardScansFromConfiguration_data();
    void standardScansFromConfiguration();
    void learner_data();
    void learner();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void formatDuration_data();
    void formatDuration();
    void formatExpectedEnd_data();
    void formatExpectedEnd();

    void demoScheduleAgainstTheTarget();
};

void TestEstimate::initTestCase()
{
    // QtTest calls this slot before the others and runs none of them if it fails, so no table
    // builds an entry without the reference data.
    QVERIFY(ExecWorld::loadReferenceData());
}

void TestEstimate::nominalMeasuringTime_data()
{
    QTest::addColumn<EntryValue>("entry");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("points");

    const QStringList starts { "500", "600", "700", "800" };
    // 10 * 1 + 20 * 2 + 30 * 0.5 = 65 s, over 10 + 20 + 30 = 60 points.
    QTest::newRow("step: points times the block's time, block by block")
        << stepEntry(starts, { 10, 20, 30 }, "1, 2, 0.5") << 65.0 << 60;
    QTest::newRow("step: the last time serves the blocks after it")
        << stepEntry(starts, { 10, 20, 30 }, "2") << 120.0 << 60;
    // The third row was filled before the block count went down to 2, so its start and points may
    // still be there; they must not count. What is left is 10 * 1 + 20 * 2 = 50 s and 30 points.
    EntryValue hidden = stepEntry(starts, { 10, 20, 30 }, "1, 2, 0.5");
    hidden.requestBlocks(2);
    QTest::newRow("step: a block beyond the Blocks field is not sent") << hidden << 50.0 << 30;
    // In a quick scan a time belongs to the whole block: 60 + 120 = 180 s, not a product with 1000
    // and 3000. The points read 0, which keeps the cost per point out of quick scans.
    QTest::newRow("quick: the block times, whatever their points")
        << quickEntry({ "8700", "9000", "9900" }, { 1000, 3000 }, "60, 120") << 180.0 << 0;
    QTest::newRow("step standard XANES: the target's own set, not the entry's")
        << standardEntry(EntryValue::StepScan, 1) << 245.0 << 245;
    QTest::newRow("quick standard EXAFS: the target's own set")
        << standardEntry(EntryValue::QuickScan, 2) << 4.0 << 0;
}

void TestEstimate::nominalMeasuringTime()
{
    QFETCH(EntryValue, entry);
    QFETCH(double, seconds);
    QFETCH(int, points);

    // The leading :: is needed because the test slot has the same name and would hide the function
    // under test. QCOMPARE compares doubles with a small relative tolerance, so sums need not
    // agree to the last bit.
    QCOMPARE(::nominalMeasuringTime(entry, Overheads()), seconds);
    QCOMPARE(measuredPoints(entry, Overheads()), points);
}

void TestEstimate::estimateEntry_data()
{
    QTest::addColumn<EntryValue>("entry");
    QTest::addColumn<bool>("hasBefore");
    QTest::addColumn<EntryValue>("before");
    QTest::addColumn<Overheads>("overheads");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<double>("seconds");

    // 50 s nominal, 30 points.
    const EntryValue entry = stepEntry({ "500", "600", "700" }, { 10, 20 }, "1, 2");
    // Only the first position agrees with the entry; the other starts, the points and the time
    // differ, so a comparison of more than the first position would wrongly report a move.
    const EntryValue sameStart = stepEntry({ "500", "900", "1000" }, { 5, 5 }, "9");
    const EntryValue twoKeVAway = stepEntry({ "2500", "2600", "2700" }, { 10, 20 }, "1, 2");

    QTest::newRow("without overheads only the nominal time")
        << entry << false << EntryValue() << Overheads() << true << 50.0;
    // perEntry 4, perMove 3, 0.5 * 50 = 25 for the scaled measurement and 0.1 * 30 = 3 for the
    // points: 35 s. With no entry before it there is no distance, so nothing is added per keV.
    QTest::newRow("first entry moves; its distance is unknown")
        << entry << false << EntryValue() << someOverheads() << true << 4 + 3 + 25 + 3.0;
    QTest::newRow("same first position: no move")
        << entry << true << sameStart << someOverheads() << false << 4 + 25 + 3.0;
    // From 500 to 2500 eV is 2 keV, which at 2 s per keV adds 4 s to the 35 s of a move without a
    // distance.
    QTest::newRow("new first position: a move of 2 keV")
        << entry << true << twoKeVAway << someOverheads() << true << 4 + 3 + 2 * 2 + 25 + 3.0;
    // Both entries start at 500, so there is no move, and the 4000 points add nothing: 4 + 150 =
    // 154 s.
    QTest::newRow("quick scan: no cost per point")
        << quickEntry({ "500", "9900" }, { 4000 }, "300") << true << entry << someOverheads()
        << false << 4 + 0.5 * 300;
}

void TestEstimate::estimateEntry()
{
    QFETCH(EntryValue, entry);
    QFETCH(bool, hasBefore);
    QFETCH(EntryValue, before);
    QFETCH(Overheads, overheads);
    QFETCH(bool, moves);
    QFETCH(double, seconds);

    // A table cell cannot be left out, so the flag says whether the entry in the before column
    // counts. A null pointer stands for the first entry of a schedule.
    const EntryValue* previous = hasBefore ? &before : nullptr;
    QCOMPARE(movesBefore(entry, previous), moves);
    QCOMPARE(::estimateEntry(entry, previous, overheads), seconds);
}

void TestEstimate::estimateSchedule_data()
{
    QTest::addColumn<QVector<EntryValue>>("entries");
    QTest::addColumn<double>("seconds");

    // 50 s and 30 points each.
    const EntryValue a = stepEntry({ "500", "600", "700" }, { 10, 20 }, "1, 2");
    // This start lies 1 keV above that of a. The run a, a, b, a then takes 4 * 32 = 128 s for the
    // entries, 9 s for three moves and 4 s for the two known distances: 141 s in all.
    const EntryValue b = stepEntry({ "1500", "1600", "1700" }, { 10, 20 }, "1, 2");
    QTest::newRow("an empty schedule takes nothing") << QVector<EntryValue>() << 0.0;
    // Moves: before a (unknown distance), before b (1 keV), before a again (1 keV).
    QTest::newRow("a move only where the first position changes")
        << QVector<EntryValue> { a, a, b, a } << 4 * (4 + 25 + 3) + 3 * 3 + 2 * 2 * 1.0;
}

void TestEstimate::estimateSchedule()
{
    QFETCH(QVector<EntryValue>, entries);
    QFETCH(double, seconds);

    QCOMPARE(::estimateSchedule(entries, someOverheads()), seconds);
}

void TestEstimate::standardScansFromConfiguration_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("quickSeconds");
    QTest::addColumn<double>("stepSeconds");
    QTest::addColumn<int>("stepPoints");

    QTest::newRow("no line: the known set") << QStringList() << 1 << 3.0 << 245.0 << 245;
    // After the type come the quick scan's seconds, the step scan's seconds and the step scan's
    // points.
    QTest::newRow("a type by its label")
        << QStringList { "XANES 12 600 300" } << 1 << 12.0 << 600.0 << 300;
    QTest::newRow("a type by its index, in quotes")
        << QStringList { "\"2\" 20 900.5 450" } << 2 << 20.0 << 900.5 << 450;
    // An incomplete line must not be taken over in part: the expected 5, 669 and 519 are the
    // values type 0 has without any line, although 10 and 700 could be read here.
    QTest::newRow("a line without its points is ignored")
        << QStringList { "XAFS 10 700" } << 0 << 5.0 << 669.0 << 519;
    QTest::newRow("a negative time is ignored")
        << QStringList { "XAFS -1 700 500" } << 0 << 5.0 << 669.0 << 519;
    QTest::newRow("an unknown type changes nothing")
        << QStringList { "XRD 1 2 3" } << 0 << 5.0 << 669.0 << 519;
}

void TestEstimate::standardScansFromConfiguration()
{
    QFETCH(QStringList, lines);
    QFETCH(int, type);
    QFETCH(double, quickSeconds);
    QFETCH(double, stepSeconds);
    QFETCH(int, stepPoints);

    Config store;
    // The second argument is the line's first word, quotes included, and the third is the whole
    // line, so "XANES 12 600 300" is added under "XANES" with all four words.
    for (const QString& line : lines)
        store.add(QStringLiteral("STD_SCAN_TIME"), line.section(QLatin1Char(' '), 0, 0), line);
    // The standard scans start from their built-in values and a valid line replaces those of its
    // type, which is why the ignored lines are checked against the defaults.
    Overheads o;
    readStandardScans(store, o);
    const StandardScan& scan = o.standardScans[std::size_t(type)];
    QCOMPARE(scan.quickSeconds, quickSeconds);
    QCOMPARE(scan.stepSeconds, stepSeconds);
    QCOMPARE(scan.stepPoints, stepPoints);
}

void TestEstimate::learner_data()
{
    QTest::addColumn<Overheads>("start");
    QTest::addColumn<QVector<Fed>>("fed");
    QTest::addColumn<Overheads>("learned");
    QTest::addColumn<double>("tolerance");

    const Overheads truth = someOverheads();
    // Nominal times and points as the builders give them.
    const EntryValue step50 = stepEntry({ "500", "600", "700" }, { 10, 20 }, "1, 2"); // 50 s, 30
    const EntryValue step240 = stepEntry({ "500", "600", "700" }, { 100, 20 }, "2"); // 240 s, 120
    const EntryValue step90 = stepEntry({ "500", "600", "700" }, { 80, 10 }, "1"); // 90 s, 90
    const EntryValue quick300 = quickEntry({ "8700", "9900" }, { 4000 }, "300");
    const EntryValue quick120 = quickEntry({ "8700", "9900" }, { 4000 }, "120");

    // The entries are mixed so that each overhead can be told from the others. Moves of 0.5, 3, 6
    // and 1.5 keV separate the fixed cost of a move from the cost per keV, and quick entries
    // without points beside step entries with 30, 120 and 90 separate the time scale from the cost
    // per point.
    QVector<Fed> varied { observed(step50, 50, 30, true, 0.5, truth),
        observed(step240, 240, 120, true, 3, truth), observed(step90, 90, 90, false, 0, truth),
        observed(quick300, 300, 0, true, 6, truth), observed(step50, 50, 30, true, 1.5, truth),
        observed(quick120, 120, 0, false, 0, truth) };
    QTest::newRow("varied entries recover every overhead")
        << Overheads() << varied << truth << 1e-6;

    QVector<Fed> noisy;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < varied.size(); ++i) {
            Fed fed = varied.at(i);
            // The sign changes with the round, so over 20 rounds each entry is fed ten times too
            // long and ten times too short by the same amount.
            const double noise = (round + i) % 2 == 0 ? 0.4 : -0.4;
            // An entry without a move keeps 0 here. The noise grows from a quarter over a half to
            // the full 0.4 s, so the differences between the three times are disturbed too, not
            // just the times themselves.
            fed.timing.toMoveEnd += fed.timing.moved ? noise / 4 : 0;
            fed.timing.toStart += noise / 2;
            fed.timing.toEnd += noise;
            noisy << fed;
        }
    }
    QTest::newRow("noise of 0.4 s either way averages out")
        << Overheads() << noisy << truth << 0.05;

    Overheads afterOne;
    afterOne.perMove = 10;
    afterOne.perEntry = 4;
    // One measurement cannot tell the time scale from the cost per point. The latter stays at its
    // starting value, so the whole 25 + 3 = 28 s fall to the scale: 28 / 50 = 0.56 instead of the
    // true 0.5.
    afterOne.timeScale = (0.5 * 50 + 0.1 * 30) / 50;
    QTest::newRow("one entry: the others' shares stay as they started")
        << Overheads()
        << QVector<Fed> { observed(step50, 50, 30, true, -1,
               [] {
                   Overheads o = someOverheads();
                   o.perMove = 10;
                   return o;
               }()) }
        << afterOne << 1e-9;

    // These two values cannot be learned from the entries that follow: quick scans have no points,
    // and both moves go 2 keV and take 3 + 2 * 2 = 7 s. With 2 s per keV kept, the 3 s of a move
    // still come out right.
    Overheads known;
    known.perPoint = 0.1;
    known.perKeV = 2;
    QTest::newRow("quick entries at one distance keep the cost per point and per keV")
        << known
        << QVector<Fed> { observed(quick300, 300, 0, true, 2, truth),
               observed(quick120, 120, 0, true, 2, truth) }
        << truth << 1e-9;
}

void TestEstimate::learner()
{
    QFETCH(Overheads, start);
    QFETCH(QVector<Fed>, fed);
    QFETCH(Overheads, learned);
    QFETCH(double, tolerance);

    OverheadLearner learner(start);
    for (const Fed& f : fed)
        learner.learn(f.entry, f.timing);
    QCOMPARE(learner.entriesLearned(), fed.size());
    const Overheads& o = learner.overheads();
    // The tolerance is relative for expected values above 1 and absolute below. With 0.05 a
    // perMove of 3 may be off by 0.15 and a perPoint of 0.1 by 0.05.
    const auto near = [tolerance](double actual, double expected) {
        return std::abs(actual - expected) <= tolerance * std::max(1.0, std::abs(expected));
    };
    QVERIFY2(near(o.perMove, learned.perMove), qPrintable(QString::number(o.perMove)));
    QVERIFY2(near(o.perKeV, learned.perKeV), qPrintable(QString::number(o.perKeV)));
    QVERIFY2(near(o.perPoint, learned.perPoint), qPrintable(QString::number(o.perPoint)));
    QVERIFY2(near(o.perEntry, learned.perEntry), qPrintable(QString::number(o.perEntry)));
    QVERIFY2(near(o.timeScale, learned.timeScale), qPrintable(QString::number(o.timeScale)));
}

void TestEstimate::settingsRoundTrip_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("badKey");
    QTest::addColumn<Overheads>("loaded");

    // Only the damaged value falls back to its default; the other four must still be those that
    // were saved.
    Overheads badMove = someOverheads();
    badMove.perMove = Overheads().perMove;
    Overheads badScale = someOverheads();
    badScale.timeScale = Overheads().timeScale;
    QTest::newRow("saved overheads come back") << true << QString() << someOverheads();
    QTest::newRow("nothing saved: the defaults") << false << QString() << Overheads();
    QTest::newRow("a value that is no number reads as its default") << true << "perMove" << badMove;
    QTest::newRow("a negative value reads as its default") << true << "timeScale" << badScale;
}

void TestEstimate::settingsRoundTrip()
{
    QFETCH(bool, save);
    QFETCH(QString, badKey);
    QFETCH(Overheads, loaded);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tarvoq.ini"));
    {
        // The block ends the writing object before the file is opened again for reading, and
        // sync() puts the values into the file first, so that its status also covers errors of
        // writing.
        QSettings settings(path, QSettings::IniFormat);
        if (save)
            saveOverheads(settings, someOverheads());
        // The bad value is written after saveOverheads, because it has to replace the good one
        // under the same key.
        if (badKey == QLatin1String("perMove"))
            settings.setValue(QStringLiteral("estimates/perMove"), QStringLiteral("soon"));
        else if (!badKey.isEmpty())
            settings.setValue(QStringLiteral("estimates/") + badKey, -2.0);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QSettings settings(path, QSettings::IniFormat);
    const Overheads o = loadOverheads(settings);
    QCOMPARE(o.perMove, loaded.perMove);
    QCOMPARE(o.perKeV, loaded.perKeV);
    QCOMPARE(o.perPoint, loaded.perPoint);
    QCOMPARE(o.perEntry, loaded.perEntry);
    QCOMPARE(o.timeScale, loaded.timeScale);
}

void TestEstimate::formatDuration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing") << 0.0 << "0 s";
    QTest::newRow("seconds") << 12.0 << "12 s";
    QTest::newRow("seconds rounded down") << 59.4 << "59 s";
    // Seconds are rounded before they are split into minutes: 59.6 becomes 60 and so 1 min 00 s,
    // never 60 s.
    QTest::newRow("rounded up into a minute") << 59.6 << "1 min 00 s";
    QTest::newRow("minutes and seconds") << 250.0 << "4 min 10 s";
    QTest::newRow("seconds kept two digits") << 245.0 << "4 min 05 s";
    QTest::newRow("just below an hour") << 3599.4 << "59 min 59 s";
    QTest::newRow("an hour") << 3600.0 << "1 h 00 min";
    QTest::newRow("hours and minutes") << 3900.0 << "1 h 05 min";
    // From an hour on the text is rounded to whole minutes: 3929 s are 65.48 min and give 1 h 05
    // min, while 3930 s are exactly 65.5 min and round up to 1 h 06 min.
    QTest::newRow("seconds rounded into minutes down") << 3929.0 << "1 h 05 min";
    QTest::newRow("seconds rounded into minutes up") << 3930.0 << "1 h 06 min";
    QTest::newRow("a day and more stays in hours") << 90000.0 << "25 h 00 min";
    QTest::newRow("negative reads as nothing") << -5.0 << "0 s";
    QTest::newRow("no number reads as nothing")
        << std::numeric_limits<double>::quiet_NaN() << "0 s";
}

void TestEstimate::formatDuration()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);

    QCOMPARE(::formatDuration(seconds), text);
}

void TestEstimate::formatExpectedEnd_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    // UTC keeps the expected texts independent of the time zone and clock changes of the machine
    // that runs the test.
    const QDateTime afternoon(QDate(2026, 12, 15), QTime(14, 0, 0), Qt::UTC);
    const QDateTime lateEvening(QDate(2026, 12, 15), QTime(23, 50, 0), Qt::UTC);
    QTest::newRow("now") << afternoon << 0.0 << "14:00";
    QTest::newRow("under half a minute rounds down") << afternoon << 29.0 << "14:00";
    QTest::newRow("over half a minute rounds up") << afternoon << 31.0 << "14:01";
    QTest::newRow("an hour and five minutes on") << afternoon << 3900.0 << "15:05";
    // 1200 s after 23:50 is ten past midnight. The time alone would read as the same day, so the
    // date goes in front.
    QTest::newRow("past midnight shows the date") << lateEvening << 1200.0 << "2026-12-16 00:10";
}

void TestEstimate::formatExpectedEnd()
{
    QFETCH(QDateTime, from);
    QFETCH(double, seconds);
    QFETCH(QString, text);

    QCOMPARE(::formatExpectedEnd(from, seconds), text);
}

void TestEstimate::demoScheduleAgainstTheTarget()
{
    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    // Moves and measurements take their computed times, twenty times faster.
    QVERIFY(fx.startTarget({ "--speed", "20", "--move-ms", "-1", "--meas-ms", "-1" }));
    // The world holds a reference to the fixture, so it is declared after it and destroyed first.
    ExecWorld w(fx);
    Csv csv;
    QVector<EntryValue> entries;
    QVERIFY(csv.readCsv(testsupport::demoDir() + QStringLiteral("/schedule.csv"), entries));
    QCOMPARE(entries.size(), 4);
    w.list.appendValues(entries);
    QVERIFY(w.connectToRelay());

    // Seconds on one clock, as this (the main window's) thread learns of them.
    QElapsedTimer clock;
    QVector<double> started;
    double finishedAt = -1;
    double moveEnd = -1;
    double measurementStart = -1;
    double measurementEnd = -1;
    // With w as the context object these functions run in this thread, although the executor
    // signals from its own; the local variables therefore need no lock.
    connect(w.exec.get(), &Exec::executing, &w, [&](int) { started << secondsSince(clock); });
    connect(w.exec.get(), &Exec::finished, &w, [&](bool) { finishedAt = secondsSince(clock); });
    connect(&w.orvo, &Orvo::anyEvent, &w, [&](const AMsg& m) {
        // Only the first entry is timed: nothing has started while the list is empty, and from the
        // second entry on it holds more than one time.
        if (started.size() != 1 || m.from != fx.targetName())
            return;
        const QString& word = m.msg;
        if (word == QLatin1String("EvMovingCurTh") && m.params.value(0) == QLatin1String("0"))
            moveEnd = secondsSince(clock);
        else if (word == QLatin1String("EvStartMeas") || word == QLatin1String("EvStartQMeas"))
            measurementStart = secondsSince(clock);
        else if (word == QLatin1String("EvEndMeas") || word == QLatin1String("EvEndQMeas"))
            measurementEnd = secondsSince(clock);
    });

    clock.start();
    emit w.startExec(w.list.ids());
    QVERIFY(w.waitForFinishes(1, 120000));
    QCOMPARE(w.finishes, QList<bool> { true });
    QCOMPARE(w.executed, (QList<int> { 0, 1, 2, 3 }));
    // The times start at -1, so an event that never came fails here as well as one that came out
    // of order.
    QVERIFY(moveEnd > started.at(0));
    QVERIFY(measurementStart > moveEnd);
    QVERIFY(measurementEnd > measurementStart);

    const QVector<EntryValue> run = w.list.values();
    EntryTiming first;
    first.moved = movesBefore(run.at(0), nullptr);
    first.movedKeV = moveDistance(run.at(0), nullptr);
    first.toMoveEnd = moveEnd - started.at(0);
    first.toStart = measurementStart - started.at(0);
    first.toEnd = measurementEnd - started.at(0);
    OverheadLearner learner;
    // The learner sees the first entry alone, yet its overheads must predict all four entries
    // below.
    learner.learn(run.at(0), first);

    const double actual = finishedAt - started.at(0);
    const double estimate = ::estimateSchedule(run, learner.overheads());
    const Overheads& o = learner.overheads();
    const QString report
        = QStringLiteral("estimated %1 s, the run took %2 s (%3 %); learned: %4 s a move, "
                         "%5 s an entry, time scale %6")
              .arg(estimate, 0, 'f', 2)
              .arg(actual, 0, 'f', 2)
              .arg(100 * (estimate - actual) / actual, 0, 'f', 1)
              .arg(o.perMove, 0, 'f', 3)
              .arg(o.perEntry, 0, 'f', 3)
              .arg(o.timeScale, 0, 'f', 4);
    qInfo().noquote() << report;
    // The estimate may miss the real time by a tenth either way, for example 2 s in a run of 20 s.
    QVERIFY2(std::abs(estimate - actual) <= 0.1 * actual, qPrintable(report));
}

QTEST_MAIN(TestEstimate)
#include "tst_estimate.moc"
