/*
 * Checks the executor by running it in its own thread against the fixture's relay and target, and
 * comparing the commands that arrive there, the entries begun and the finishes with what the
 * schedule asks for. A test starts the relay and then the target, builds the world and its
 * schedule, connects, emits a start and waits for a number of finishes or commands; both are
 * counted from the beginning of the test. Commands go to the target, its events come back as
 * flags, and these let the executor go on. Tests that act in the middle of a run use long or
 * slowed moves and measurements to make room for it.
 */
#include "execworld.h"

#include "exec/exec.h"
#include "exec/racecheck.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "ui/execctrl.h"

#include "tests/common/crystalcases.h"
#include "tests/common/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

namespace {

// The panel shows a flag that is set in green and one that is not in grey. The comparison is by
// the whole style text, so these strings must match the panel's to the letter.
const QString green = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString grey = QStringLiteral("background-color: rgb(176, 192, 192);");

// The commands of a copper Step entry with user blocks in eV.
QStringList copperEntry(const QStringList& moveAndBlocks)
{
    return QStringList { "SelectAtom 29", "SelectEdge 0" } + moveAndBlocks;
}

// What exampleEntry() sends after its move. SetBlock carries the block's index, start and end,
// with its time and points in the last two places. With the atom, the edge and SetCurrentEnergy
// these six make nine commands, the number that tests wait for to know that the entry has been
// sent in full.
const QStringList exampleBlocks { "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2",
    "SetBlock 0 500 600 0 1 10", "SetBlock 1 600 700 0 2 20", "Start" };

// Must stay in step with exampleBlocks, which spells out the same starts, points and times.
EntryValue exampleEntry()
{
    return ExecWorld::newEntry({ "500", "600", "700" }, { 10, 20 }, QStringLiteral("1, 2"));
}

// label is the object name of a QLabel inside the panel; it has to exist, because the result of
// the search is used directly.
QString styleOf(ExecCtrl* panel, const char* label)
{
    return panel->findChild<QLabel*>(QLatin1String(label))->styleSheet();
}

QString errorText(ExecCtrl* panel)
{
    return panel->findChild<QLabel*>(QStringLiteral("ErrMsg"))->text();
}

// Appends the entries to the world's schedule; returns the ids of all its entries.
QVector<quint64> schedule(ExecWorld& w, const QVector<EntryValue>& entries)
{
    for (const EntryValue& entry : entries)
        w.list.append(entry);
    return w.list.ids();
}

// Moves and measurements without a wait, for tests that look only at what is sent and not at what
// happens meanwhile.
const QStringList fastTarget { "--move-ms", "0", "--meas-ms", "0" };

} // namespace

class TestExec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void emptyScheduleFinishesAtOnce();
    void callsThatChangeNothing_data();
    void callsThatChangeNothing();
    void blockCommands_data();
    void blockCommands();
    void standardEntrySendsItsType_data();
    void standardEntrySendsItsType();
    void currentEnergyOnlyForANewFirstPosition_data();
    void currentEnergyOnlyForANewFirstPosition();
    void entriesConvertWithTheirOwnCrystal_data();
    void entriesConvertWithTheirOwnCrystal();
    void threeEntriesMatchTheTranscript();
    void resumeFromNextOnTheLastEntry();
    void errorReportThenResumeFromInit();
    void entryChangedDuringTheRun_data();
    void entryChangedDuringTheRun();
    void shutdownWhileAReadIsPending_data();
    void shutdownWhileAReadIsPending();
};

void TestExec::initTestCase()
{
    QVERIFY(ExecWorld::loadReferenceData());
}

void TestExec::emptyScheduleFinishesAtOnce()
{
    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget(fastTarget));
    ExecWorld w(fx);
    QVERIFY(w.connectToRelay());

    emit w.startExec({});
    QVERIFY(w.waitForFinishes(1));
    // A run without entries still reports its end, and as a success, so whoever waits for the
    // finish is not left waiting.
    QCOMPARE(w.finishes, QList<bool> { true });
    QVERIFY(w.executed.isEmpty());
    // Everything the executor sends is queued before its finish: nothing was.
    QVERIFY(w.emitted.isEmpty());
}

// Each value names a call made in a state where the executor has to ignore it.
enum class Call { StopWhileIdle, StartDuringRun, ResumeDuringRun };
Q_DECLARE_METATYPE(Call)

void TestExec::callsThatChangeNothing_data()
{
    QTest::addColumn<Call>("call");
    QTest::newRow("stop while idle") << Call::StopWhileIdle;
    QTest::newRow("start during a run") << Call::StartDuringRun;
    QTest::newRow("resume during a run") << Call::ResumeDuringRun;
}

void TestExec::callsThatChangeNothing()
{
    QFETCH(Call, call);

    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    // The measurement outlasts the test, so the run stays active.
    QVERIFY(fx.startTarget({ "--move-ms", "0", "--meas-ms", "600000" }));
    ExecWorld w(fx);
    const quint64 first = w.list.append(exampleEntry());
    // Iron and other positions, so that commands of this entry could not be mistaken for those of
    // the first if the second start were obeyed.
    const quint64 second
        = w.list.append(ExecWorld::newEntry({ "7000", "7100", "7200" }, { 10, 20 }, "1", "Fe"));
    QVERIFY(w.connectToRelay());

    if (call == Call::StopWhileIdle) {
        emit w.stopExec(false);
        // Calls arrive in order: an empty run's finish comes after the stop.
        emit w.startExec({});
        QVERIFY(w.waitForFinishes(1));
        // Had the stop been acted on, its finish with false would stand first in this list.
        QCOMPARE(w.finishes, QList<bool> { true });
        QVERIFY(w.emitted.isEmpty());
        return;
    }

    emit w.startExec({ first });
    // Nine commands are the whole entry including Start, so from here the executor has nothing
    // left to send and waits for the measurement.
    QVERIFY(w.waitForCommands(9));
    QCOMPARE(w.commands(), copperEntry(QStringList { "SetCurrentEnergy 0.5" } + exampleBlocks));
    if (call == Call::StartDuringRun)
        emit w.startExec({ second });
    else
        emit w.resumeExec(Exec::FromNext);
    // The calls are handled in the order they are emitted, so the stop comes after the one under
    // test and ends the run that was active all along.
    emit w.stopExec(true);
    QVERIFY(w.waitForFinishes(1));
    QCOMPARE(w.finishes, QList<bool> { true });
    QCOMPARE(w.executed, QList<int> { 0 });
    QCOMPARE(w.emitted, w.commands());
    // Still nine: neither the second start nor the resume brought out another command.
    QCOMPARE(w.commands().size(), 9);
}

void TestExec::blockCommands_data()
{
    // Scan type 1 is Step and 0 is Quick, while the command counts the other way round:
    // SetXafsMode 0 for Step, 1 for Quick. Block definition 2 means user blocks and 1 a block
    // file; unit 0 is eV and 1 keV.
    QTest::addColumn<int>("scanType");
    QTest::addColumn<int>("blockDefType");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QList<int>>("points");
    QTest::addColumn<QString>("times");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two blocks in eV word for word")
        << 1 << 2 << 0 << QStringList { "500", "600", "700" } << QList<int> { 10, 20 } << "1, 2"
        << copperEntry(QStringList { "SetCurrentEnergy 0.5" } + exampleBlocks);
    // The times list may be shorter than the blocks; its last time then serves the rest, here 1
    // for all three.
    QTest::newRow("one time serves three blocks")
        << 1 << 2 << 0 << QStringList { "500", "600", "700", "800" } << QList<int> { 10, 20, 30 }
        << "1"
        << copperEntry({ "SetCurrentEnergy 0.5", "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 3",
               "SetBlock 0 500 600 0 1 10", "SetBlock 1 600 700 0 1 20",
               "SetBlock 2 700 800 0 1 30", "Start" });
    // The move is given in keV, so a first position of 8700 eV goes out as 8.7, while the block
    // itself keeps its eV.
    QTest::newRow("quick scan sends mode 1 and its one block")
        << 0 << 2 << 0 << QStringList { "8700", "9900" } << QList<int> { 4000 } << "300"
        << copperEntry({ "SetCurrentEnergy 8.7", "SetXafsMode 1", "SetBlockUnit 0", "SetBlockNum 1",
               "SetBlock 0 8700 9900 0 300 4000", "Start" });
    // The file (see below) holds one block from 8000 to 9000 eV: it is loaded
    // before the move, so the move goes to its start.
    QTest::newRow("block file entry sends the rows loaded from its file")
        << 1 << 1 << 0 << QStringList { "500", "600", "700" } << QList<int> { 10, 20 } << "1, 2"
        << copperEntry({ "SetCurrentEnergy 8", "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 1",
               "SetBlock 0 8000 9000 0 1 10", "Start" });
    QTest::newRow("keV positions")
        << 1 << 2 << 1 << QStringList { "8.5", "8.9", "9.5" } << QList<int> { 40, 300 } << "2 3"
        << copperEntry(
               { "SetCurrentEnergy 0.0085", "SetXafsMode 0", "SetBlockUnit 1", "SetBlockNum 2",
                   "SetBlock 0 8.5 8.9 0 2 40", "SetBlock 1 8.9 9.5 0 3 300", "Start" });
    // Numbers go out with six significant digits as printf's %g writes them: 8979.123456 becomes
    // 8979.12, 0.00001 becomes 1e-05 and 2.50 becomes 2.5. The points take the same way, so
    // 1234567 arrives as 1.23457e+06.
    QTest::newRow("reals as C writes them")
        << 1 << 2 << 0 << QStringList { "8979.123456", "123456789", "223456789" }
        << QList<int> { 1234567, 2 } << "0.00001, 2.50"
        << copperEntry({ "SetCurrentEnergy 8.97912", "SetXafsMode 0", "SetBlockUnit 0",
               "SetBlockNum 2", "SetBlock 0 8979.12 1.23457e+08 0 1e-05 1.23457e+06",
               "SetBlock 1 1.23457e+08 2.23457e+08 0 2.5 2", "Start" });
}

void TestExec::blockCommands()
{
    QFETCH(int, scanType);
    QFETCH(int, blockDefType);
    QFETCH(int, unit);
    QFETCH(QStringList, starts);
    QFETCH(QList<int>, points);
    QFETCH(QString, times);
    QFETCH(QStringList, expected);

    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget(fastTarget));
    // The entry starts without rows. Scan type, definition and unit are chosen first, because
    // setRows fills the set active at that moment, and the block count has to be there before the
    // rows.
    EntryValue entry = ExecWorld::newEntry({}, {}, times);
    entry.selectScanType(scanType);
    entry.selectBlockDefType(blockDefType);
    entry.selectBlockUnit(unit);
    entry.requestBlocks(points.size());
    ExecWorld::setRows(entry, starts, points);
    entry.measTimes = times;
    // A block file for the entries of type "Def. File"; the others never read it.
    const QString blockFile = fx.dir() + QStringLiteral("/blocks.prm");
    QFile file(blockFile);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // The last B row only closes the block before it, so two rows make one block, sent as SetBlock
    // 0 8000 9000 0 1 10. The starts 500, 600 and 700 typed into the entry must not appear.
    file.write("N 1\nU 0\nB 0 8000 10 1\nB 1 9000 0 0\n");
    // Closing the file writes out what is still buffered, before the run reads it.
    file.close();
    entry.blockDefFile = blockFile;
    ExecWorld w(fx);
    const QVector<quint64> ss = schedule(w, { entry });
    QVERIFY(w.connectToRelay());

    emit w.startExec(ss);
    QVERIFY(w.waitForFinishes(1));
    QCOMPARE(w.finishes, QList<bool> { true });
    QCOMPARE(w.executed, QList<int> { 0 });
    QCOMPARE(w.commands(), expected);
}

void TestExec::standardEntrySendsItsType_data()
{
    QTest::addColumn<int>("stdType");
    QTest::addColumn<int>("scanType");
    // A standard entry names its type instead of sending blocks, so no SetBlockUnit, SetBlockNum
    // or SetBlock may appear. The type's number is translated on the way: XANES is 1 in the entry
    // but 3 in the command, while XAFS stays 0 and EXAFS stays 2.
    QTest::addColumn<QStringList>("expected");

    // The standard sets start 300 eV below copper's K edge (8984.36 eV in the table).
    QTest::newRow("XAFS step scan") << 0 << 1
                                    << copperEntry({ "SetCurrentEnergy 8.68436", "SetXafsMode 0",
                                           "SelectXafsMeasType 0", "Start" });
    QTest::newRow("XANES step scan") << 1 << 1
                                     << copperEntry({ "SetCurrentEnergy 8.68436", "SetXafsMode 0",
                                            "SelectXafsMeasType 3", "Start" });
    QTest::newRow("EXAFS quick scan") << 2 << 0
                                      << copperEntry({ "SetCurrentEnergy 8.68436", "SetXafsMode 1",
                                             "SelectXafsMeasType 2", "Start" });
}

void TestExec::standardEntrySendsItsType()
{
    QFETCH(int, stdType);
    QFETCH(int, scanType);
    QFETCH(QStringList, expected);

    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget(fastTarget));
    EntryValue entry = EntryValue::newEntry();
    entry.selectScanType(scanType);
    entry.selectBlockDefType(EntryValue::StandardSetup);
    entry.selectStdBlockType(stdType);
    ExecWorld w(fx);
    const QVector<quint64> ss = schedule(w, { entry });
    QVERIFY(w.connectToRelay());

    emit w.startExec(ss);
    QVERIFY(w.waitForFinishes(1));
    QCOMPARE(w.finishes, QList<bool> { true });
    QCOMPARE(w.commands(), expected);
}

void TestExec::currentEnergyOnlyForANewFirstPosition_data()
{
    QTest::addColumn<QStringList>("secondStarts");
    QTest::addColumn<int>("secondUnit");
    QTest::addColumn<QStringList>("secondCommands");

    // Only the first position decides. The end of the first block is 650 here and 600 in the entry
    // before, yet the axis already went to 500 and SetCurrentEnergy is left out.
    QTest::newRow("same first position: no move")
        << QStringList { "500", "650", "800" } << 0
        << copperEntry({ "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2",
               "SetBlock 0 500 650 0 1 10", "SetBlock 1 650 800 0 2 20", "Start" });
    QTest::newRow("new first position moves")
        << QStringList { "550", "650", "800" } << 0
        << copperEntry(
               { "SetCurrentEnergy 0.55", "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2",
                   "SetBlock 0 550 650 0 1 10", "SetBlock 1 650 800 0 2 20", "Start" });
    // 0.5 keV is the same energy as 500 eV, but the comparison does not take the unit into
    // account, so the entry counts as having a new first position.
    QTest::newRow("same energy in another unit moves")
        << QStringList { "0.5", "0.65", "0.8" } << 1
        << copperEntry(
               { "SetCurrentEnergy 0.0005", "SetXafsMode 0", "SetBlockUnit 1", "SetBlockNum 2",
                   "SetBlock 0 0.5 0.65 0 1 10", "SetBlock 1 0.65 0.8 0 2 20", "Start" });
}

void TestExec::currentEnergyOnlyForANewFirstPosition()
{
    QFETCH(QStringList, secondStarts);
    QFETCH(int, secondUnit);
    QFETCH(QStringList, secondCommands);

    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget(fastTarget));
    // The points already fix the number of blocks. The positions follow after the unit is chosen,
    // so that they stand in that unit as typed.
    EntryValue second = ExecWorld::newEntry({}, { 10, 20 }, "1, 2");
    second.selectBlockUnit(secondUnit);
    ExecWorld::setRows(second, secondStarts, { 10, 20 });
    ExecWorld w(fx);
    const QVector<quint64> ss = schedule(w, { exampleEntry(), second });
    QVERIFY(w.connectToRelay());

    emit w.startExec(ss);
    QVERIFY(w.waitForFinishes(1));
    QCOMPARE(w.finishes, QList<bool> { true });
    QCOMPARE(w.executed, (QList<int> { 0, 1 }));
    const QStringList expected
        = copperEntry(QStringList { "SetCurrentEnergy 0.5" } + exampleBlocks) + secondCommands;
    QCOMPARE(w.commands(), expected);
}

void TestExec::entriesConvertWithTheirOwnCrystal_data()
{
    QTest::addColumn<QList<int>>("order");
    // A new seed each day; the row names carry the orders drawn.
    const quint32 seed = quint32(QDate::currentDate().toJulianDay());
    for (const QList<int>& order : crystalcases::orders(seed, 4))
        QTest::addRow("entries %s", qPrintable(crystalcases::orderName(order))) << order;
}

void TestExec::entriesConvertWithTheirOwnCrystal()
{
    QFETCH(QList<int>, order);
    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget(fastTarget));
    // Read from a file, as every entry reaches a run.
    const QString path = fx.dir() + QStringLiteral("/schedule.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // Written and read back through Csv, so that the conversion on reading is tested together with
    // the run.
    file.write(crystalcases::scheduleText(order).toUtf8());
    file.close();
    Csv csv;
    QVector<EntryValue> entries;
    QVERIFY(csv.readCsv(path, entries));
    QCOMPARE(entries.size(), order.size());

    ExecWorld w(fx);
    const QVector<quint64> ss = schedule(w, entries);
    QVERIFY(w.connectToRelay());
    emit w.startExec(ss);
    QVERIFY(w.waitForFinishes(1, 20000));
    QCOMPARE(w.finishes, QList<bool> { true });
    // An empty text means that all commands are as expected; otherwise it says what differs and
    // becomes the failure message.
    const QString differs = crystalcases::mismatch(order, w.commands());
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestExec::threeEntriesMatchTheTranscript()
{
    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    // Real waits: the axis and the measurements take a little time.
    QVERIFY(fx.startTarget({ "--move-ms", "30", "--meas-ms", "30" }));
    EntryValue xanes = ExecWorld::newEntry({ "500", "600", "700" }, { 10, 20 }, "1, 2");
    xanes.selectBlockDefType(EntryValue::StandardSetup);
    xanes.selectStdBlockType(1);
    // Gives the active, standard set the same first position as the entry before it. This is why
    // the expected list has no SetCurrentEnergy for this entry.
    ExecWorld::setRows(xanes, { "500" }, {});
    ExecWorld w(fx);
    const QVector<quint64> ss = schedule(w,
        { exampleEntry(), xanes,
            ExecWorld::newEntry({ "7000", "7100", "7200" }, { 50, 60 }, "3", "Fe") });
    QVERIFY(w.connectToRelay());
    ExecCtrl* panel = &w.panel;

    emit w.startExec(ss);
    QVERIFY(w.waitForFinishes(1));
    QCOMPARE(w.finishes, QList<bool> { true });
    QCOMPARE(w.executed, (QList<int> { 0, 1, 2 }));

    // 9 commands for the first entry, 5 for the standard one, which neither moves nor sends
    // blocks, and 9 for iron, whose single time 3 serves both blocks.
    const QStringList expected { "SelectAtom 29", "SelectEdge 0", "SetCurrentEnergy 0.5",
        "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2", "SetBlock 0 500 600 0 1 10",
        "SetBlock 1 600 700 0 2 20", "Start", "SelectAtom 29", "SelectEdge 0", "SetXafsMode 0",
        "SelectXafsMeasType 3", "Start", "SelectAtom 26", "SelectEdge 0", "SetCurrentEnergy 7",
        "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2", "SetBlock 0 7000 7100 0 3 50",
        "SetBlock 1 7100 7200 0 3 60", "Start" };
    // Compared at both ends: what the executor emitted and what the target received, so a command
    // lost, doubled or reordered on the way shows up too.
    QCOMPARE(w.emitted, expected);
    QCOMPARE(w.commands(), expected);
    // Every line reached the target on its channel, from this program's node.
    for (const QString& line : fx.transcript())
        QVERIFY2(line.startsWith(QLatin1String("pirsel>Dormik.remote ")), qPrintable(line));

    // The flags reach the panel through events of their own, which may come after the finish, so
    // the test waits for the colour instead of reading it once.
    QTRY_COMPARE(styleOf(panel, "MainThIsMoving"), grey);
    QTRY_COMPARE(styleOf(panel, "InXAFSMeas"), grey);
    QCOMPARE(styleOf(panel, "ErrStartingXafsMeas"), grey);
}

void TestExec::resumeFromNextOnTheLastEntry()
{
    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget({ "--move-ms", "0", "--meas-ms", "600000" }));
    ExecWorld w(fx);
    const QVector<quint64> ss = schedule(w, { exampleEntry() });
    QVERIFY(w.connectToRelay());

    emit w.startExec(ss);
    QVERIFY(w.waitForCommands(9));
    emit w.stopExec(true);
    QVERIFY(w.waitForFinishes(1));
    // Kept to show that the resume adds nothing, neither on the executor's side nor at the target.
    const QStringList before = w.emitted;

    // No entry follows the only one, so the resumed run ends at once, and with success. The wait
    // asks for 2 because the finish of the stopped run is counted as well.
    emit w.resumeExec(Exec::FromNext);
    QVERIFY(w.waitForFinishes(2));
    QCOMPARE(w.finishes, (QList<bool> { true, true }));
    QCOMPARE(w.executed, QList<int> { 0 });
    QCOMPARE(w.emitted, before);
    QCOMPARE(w.commands(), before);
}

void TestExec::errorReportThenResumeFromInit()
{
    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget(fastTarget));
    ExecWorld w(fx);
    // A block without points: the target refuses to start.
    const QVector<quint64> ss
        = schedule(w, { ExecWorld::newEntry({ "500", "600", "700" }, { 0, 20 }, "1, 2") });
    QVERIFY(w.connectToRelay());
    ExecCtrl* panel = &w.panel;

    emit w.startExec(ss);
    QVERIFY(w.waitForFinishes(1));
    // The refusal ends the run with false; the executor does not go on to another entry or try
    // again by itself.
    QCOMPARE(w.finishes, QList<bool> { false });
    QTRY_COMPARE(errorText(panel), QStringLiteral("Block 0 has no points"));
    QTRY_COMPARE(styleOf(panel, "ErrStartingXafsMeas"), green);
    QTRY_COMPARE(styleOf(panel, "InXAFSMeas"), grey);
    // The block without points is sent like any other, and so is Start: the refusal comes from the
    // target, not from a check in the executor.
    const QStringList refused
        = copperEntry({ "SetCurrentEnergy 0.5", "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2",
            "SetBlock 0 500 600 0 1 0", "SetBlock 1 600 700 0 2 20", "Start" });
    QCOMPARE(w.commands(), refused);

    // Mended, the same entry runs again from its first phase.
    EntryValue mended = w.list.at(0);
    // An empty list of starts leaves the positions as they are; only the points change, from 0 to
    // 10 in the first block.
    ExecWorld::setRows(mended, {}, { 10, 20 });
    w.list.setValue(0, mended);
    emit w.resumeExec(Exec::FromInit);
    QVERIFY(w.waitForFinishes(2));
    QCOMPARE(w.finishes, (QList<bool> { false, true }));
    // The same index twice, because FromInit begins the stopped entry anew. Its commands are
    // repeated in full, with the atom, the edge and the move.
    QCOMPARE(w.executed, (QList<int> { 0, 0 }));
    QCOMPARE(w.commands(),
        refused + copperEntry(QStringList { "SetCurrentEnergy 0.5" } + exampleBlocks));
    // The entry's start cleared the error.
    QTRY_COMPARE(styleOf(panel, "ErrStartingXafsMeas"), grey);
    QCOMPARE(errorText(panel), QString());
}

// What happens to an entry while the run is under way. The executor holds ids and asks for an
// entry's values when it needs them, which is what makes these changes matter.
enum class Change { DeleteNext, DeleteCurrent, MoveNext, EditNext };
Q_DECLARE_METATYPE(Change)

void TestExec::entryChangedDuringTheRun_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QList<int>>("executed");
    QTest::addColumn<QStringList>("expected");

    const QStringList first = copperEntry(QStringList { "SetCurrentEnergy 0.5" } + exampleBlocks);
    // Starts at 7000, away from both entries before it, so its move is expected whether or not the
    // second entry has run.
    const QStringList third = { "SelectAtom 26", "SelectEdge 0", "SetCurrentEnergy 7",
        "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2", "SetBlock 0 7000 7100 0 3 50",
        "SetBlock 1 7100 7200 0 3 60", "Start" };
    const QStringList second
        = copperEntry({ "SetCurrentEnergy 0.55", "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2",
            "SetBlock 0 550 600 0 1 10", "SetBlock 1 600 700 0 2 20", "Start" });

    // The index 1 is still among the executed ones: an entry is announced before its values are
    // asked for, so a deleted one is reported as begun but sends nothing. The warning counts from
    // 1 and calls it entry 2.
    QTest::newRow("next entry deleted while the current one measures")
        << Change::DeleteNext
        << "Exec: schedule entry 2 no longer exists; going on with the next one."
        << QList<int> { 0, 1, 2 } << first + third;
    // Three commands of the first entry are already out when it disappears; the remaining six are
    // left out and the second entry begins with its own atom and edge.
    QTest::newRow("current entry deleted while its axis moves")
        << Change::DeleteCurrent
        << "Exec: schedule entry 1 no longer exists; going on with the next one."
        << QList<int> { 0, 1, 2 }
        << QStringList { "SelectAtom 29", "SelectEdge 0", "SetCurrentEnergy 0.5" } + second + third;
    // The entry is found by its id in either list, so its place in a window does not matter, and
    // no warning is expected.
    QTest::newRow("next entry moved to another window still runs")
        << Change::MoveNext << QString() << QList<int> { 0, 1, 2 } << first + second + third;
    QStringList edited = second;
    edited[0] = QStringLiteral("SelectAtom 30");
    QTest::newRow("next entry edited before its phases sends the new values")
        << Change::EditNext << QString() << QList<int> { 0, 1, 2 } << first + edited + third;
}

void TestExec::entryChangedDuringTheRun()
{
    QFETCH(Change, change);
    QFETCH(QString, warning);
    QFETCH(QList<int>, executed);
    QFETCH(QStringList, expected);

    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    // Moves and measurements take long enough to change an entry meanwhile.
    QVERIFY(fx.startTarget({ "--move-ms", "250", "--meas-ms", "250" }));
    // The cut buffer beside the schedule; declared first, so that it outlives
    // the world whose source searches it.
    ScheduleList cutBuffer;
    ExecWorld w(fx);
    w.source.setLists({ &w.list, &cutBuffer });
    const QVector<quint64> ss = schedule(w,
        { exampleEntry(), ExecWorld::newEntry({ "550", "600", "700" }, { 10, 20 }, "1, 2"),
            ExecWorld::newEntry({ "7000", "7100", "7200" }, { 50, 60 }, "3", "Fe") });
    QVERIFY(w.connectToRelay());
    // Has to be announced before the run. QtTest also fails the test if the message never comes,
    // so this line checks the warning as well as silencing it.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

    emit w.startExec(ss);
    switch (change) {
    case Change::DeleteNext:
        // After nine commands the first entry measures for 250 ms and the second has not been read
        // yet, so the change comes in time.
        QVERIFY(w.waitForCommands(9));
        w.list.takeItem(1);
        break;
    case Change::DeleteCurrent:
        // The third command is SetCurrentEnergy, so the axis is now moving for 250 ms and the
        // blocks of this entry have not been sent.
        QVERIFY(w.waitForCommands(3));
        w.list.takeItem(0);
        break;
    case Change::MoveNext:
        QVERIFY(w.waitForCommands(9));
        cutBuffer.insertItem(0, w.list.takeItem(1));
        break;
    case Change::EditNext: {
        QVERIFY(w.waitForCommands(9));
        // Typed, not yet confirmed: the rows keep their positions.
        EntryValue edited = w.list.at(1);
        edited.targetElm = QStringLiteral("Zn");
        // The new value takes the place of the old one in the same row and under the same id, so
        // the run still finds the entry.
        w.list.setValue(1, edited);
        break;
    }
    }
    QVERIFY(w.waitForFinishes(1, 20000));
    // A vanished entry is skipped with a warning and does not turn the run into a failure.
    QCOMPARE(w.finishes, QList<bool> { true });
    QCOMPARE(w.executed, executed);
    QCOMPARE(w.commands(), expected);
}

// Three things that may happen while the executor's request for an entry lies unanswered in the
// queue of the GUI thread.
enum class Shutdown { ExecutorDestroyed, ReadRunsAfterThreadEnded, EntryDeletedMeanwhile };
Q_DECLARE_METATYPE(Shutdown)

void TestExec::shutdownWhileAReadIsPending_data()
{
    QTest::addColumn<Shutdown>("shutdown");
    QTest::newRow("executor destroyed with the read pending") << Shutdown::ExecutorDestroyed;
    QTest::newRow("read runs after the thread ended") << Shutdown::ReadRunsAfterThreadEnded;
    QTest::newRow("entry deleted with its read pending") << Shutdown::EntryDeletedMeanwhile;
}

void TestExec::shutdownWhileAReadIsPending()
{
    QFETCH(Shutdown, shutdown);

    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget(fastTarget));
    ExecWorld w(fx);
    const QVector<quint64> ss = schedule(
        w, { exampleEntry(), ExecWorld::newEntry({ "550", "600", "700" }, { 10, 20 }, "1, 2") });
    QVERIFY(w.connectToRelay());

    // An empty run's finish shows the executor set up, with its timer.
    emit w.startExec({});
    QVERIFY(w.waitForFinishes(1));
    // The timer is found as a child of the executor, and only once the executor has been set up;
    // the empty run above makes sure of that.
    auto* timer = w.exec->findChild<QTimer*>();
    QVERIFY(timer);
    // The executor's ticks, seen in its own thread after it has acted on them:
    // after the first one of a run, its read of the first entry waits in this thread.
    QSemaphore ticked;
    // Slots run in the order they were connected, so this one comes after the executor's own. The
    // direct connection keeps it in the timer's thread, and a semaphore may be released there
    // while this thread waits on it.
    connect(
        timer, &QTimer::timeout, timer, [&ticked] { ticked.release(); }, Qt::DirectConnection);
    racecheck::handOverTo(&w.thread);

    // The wait that follows blocks on the semaphore for up to 5 s and runs no event loop.
    // waitForCommands or waitForFinishes would handle events meanwhile and so answer the read too
    // early.
    emit w.startExec(ss);
    // No event is handled here until the read is known to wait for it.
    QVERIFY(ticked.tryAcquire(1, 5000));

    if (shutdown == Shutdown::EntryDeletedMeanwhile) {
        QTest::ignoreMessage(
            QtWarningMsg, "Exec: schedule entry 1 no longer exists; going on with the next one.");
        // Removed before this thread handles another event, so the read is certain to run without
        // finding its entry.
        w.list.takeItem(0);
        QVERIFY(w.waitForFinishes(2));
        // The first true belongs to the empty run that was used to wait for the setup.
        QCOMPARE(w.finishes, (QList<bool> { true, true }));
        QCOMPARE(w.executed, (QList<int> { 0, 1 }));
        // The first command is already that of the second entry: its move goes to 0.55, and
        // nothing was sent for the deleted one. value() gives an empty text where a command is
        // missing, so a short list fails instead of crashing.
        QCOMPARE(w.commands().value(0), QStringLiteral("SelectAtom 29"));
        QCOMPARE(w.commands().value(2), QStringLiteral("SetCurrentEnergy 0.55"));
        return;
    }

    QElapsedTimer clock;
    clock.start();
    w.thread.quit();
    // This thread is blocked here and cannot answer the read. If the executor waited for the
    // answer inside its thread, neither side could go on and the wait would run out.
    QVERIFY(w.thread.wait(1000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // The thread's end stopped the timer, so the executor can go from here.
    QVERIFY(!timer->isActive());

    if (shutdown == Shutdown::ExecutorDestroyed)
        w.exec.reset();
    // The waiting read is dropped with the executor, or runs and answers a
    // thread that is gone; either way nothing is sent.
    QCoreApplication::sendPostedEvents();
    // Gives a turn to whatever the read itself has posted, so that a late command would be seen by
    // the next check.
    QCoreApplication::processEvents();
    QVERIFY(w.commands().isEmpty());
    // Does nothing if the executor is already gone; in the other case it is destroyed here, after
    // its thread has ended. The events handled next then run without it.
    w.exec.reset();
    QCoreApplication::processEvents();
}

// The world contains a widget, the panel, so an application object must exist before any test
// runs; this macro creates it. The moc file is included because the test class is declared in a
// source file and not in a header.
QTEST_MAIN(TestExec)
#include "tst_exec.moc"
