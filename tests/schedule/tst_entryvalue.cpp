// The rules of a schedule entry on the value alone: no form is built.
#include "schedule/entryvalue.h"

#include "schedule/datafilename.h"

#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"
#include "tests/common/crystalcases.h"
#include "tests/schedule/entrycases.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

// The resource initialiser lives at global scope.
static void initResources()
{
    // The macro declares the initialiser as an extern function, so inside a namespace it would
    // name a function that does not exist. Resources linked in from a static library are not
    // registered until this call has run.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// The K edge of copper in eV. initTestCase checks it against the loaded table, and the expected
// texts further down rest on it: 300 eV below it is 8684.36 and 1100 eV above it is 10084.36.
const double cuEdge = 8984.36029;

using entrycases::clearTables;
using entrycases::edgeOf;
using entrycases::fillTables;
using entrycases::userBlocks;

// A new entry with a values list applied, its findings dropped.
EntryValue entryFrom(const QStringList& values)
{
    // Only the two local lists are dropped. setValues also stores the findings in the entry
    // itself, which is where importedBlockCount reads them.
    EntryValue entry = EntryValue::newEntry();
    QStringList errors;
    QStringList warnings;
    entry.setValues(values, errors, warnings);
    return entry;
}

// A new Step entry with user-defined blocks, as the user switches it.
EntryValue userStepEntry()
{
    EntryValue entry = EntryValue::newEntry();
    // Switching to Step brings in the four kept Step blocks, so callers start with rows 0 to 3 as
    // blocks and row 4 as the end row.
    entry.selectScanType(EntryValue::StepScan);
    entry.selectBlockDefType(EntryValue::UserSetup);
    return entry;
}

// One column (0 start, 1 points, 2 delta) of the first rows of a set.
QStringList texts(const BlockSetValue& set, int count, int column)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const BlockRowValue& r = set.rows.at(std::size_t(i));
        // Any column other than 0 and 1 gives the delta text; there is no range check.
        out << (column == 0 ? r.startText : column == 1 ? r.pointsText : r.deltaText);
    }
    return out;
}

// A row's start as the user types it.
void typeStart(BlockRowValue& row, const QString& text)
{
    // Setting the text alone leaves startEnergy as it was. readStartPos takes the text over into
    // the energy and does not rewrite it, as rowStartEdit checks.
    row.startText = text;
    row.readStartPos();
}

// A set of four blocks in eV on an edge at 8000 eV, starts 8000, 8090,
// 8350, 8400, 8500, absolute: blocks of 90, 260, 50 and 100 eV.
BlockSetValue makeSet()
{
    BlockSetValue set;
    // setup(6) makes seven rows: up to six blocks and the row that closes the last one.
    set.setup(6);
    set.setEdge(8000.0);
    set.setBlockCount(4);
    const int starts[] = { 8000, 8090, 8350, 8400, 8500 };
    // Five starts for four blocks: a block reaches to the start of the next row, so row 4 only
    // gives the end of block 3.
    for (int i = 0; i < 5; ++i)
        typeStart(set.rows.at(std::size_t(i)), QString::number(starts[i]));
    return set;
}

// Reads a file as a list of lines. A file that cannot be opened gives one marker line instead of
// an empty list, so a comparison fails with a readable cause. The last newline is cut first, since
// split would otherwise add an empty line and upset the tests that count lines.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("<unreadable>") };
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

} // namespace

// Qt Test runs the private slots in the order they are declared here. initTestCase runs once and
// loads the x-ray table; if it fails, no test runs. A _data slot runs once before its test and
// fills the rows, then init runs before each row. A _data slot therefore sees the tables as the
// previous test left them, which matters for anything placed directly after emptyConfiguration.
class TestEntryValue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newEntryValues_data();
    void newEntryValues();
    void importDependsOnItsLineAlone_data();
    void importDependsOnItsLineAlone();
    void newEntrySets();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void roundTripInEveryUnit_data();
    void roundTripInEveryUnit();
    void importFindings_data();
    void importFindings();
    void importedBlockCount_data();
    void importedBlockCount();
    void importedEndRowFollowsLastBlock_data();
    void importedEndRowFollowsLastBlock();
    void hostileValues_data();
    void hostileValues();
    void edgeResolution_data();
    void edgeResolution();
    void elementByNumberReadsBackAsSymbol();
    void sameValuesAsTheValuesList_data();
    void sameValuesAsTheValuesList();
    void scanTypeSwitchKeepsTimesAndCounts_data();
    void scanTypeSwitchKeepsTimesAndCounts();
    void requestedBlockCount_data();
    void requestedBlockCount();
    void standardBlockTypes_data();
    void standardBlockTypes();
    void blockDefinitionFrames_data();
    void blockDefinitionFrames();
    void rowStartEdit_data();
    void rowStartEdit();
    void rowUnitDisplay_data();
    void rowUnitDisplay();
    void entryUnitAndRelative();
    void crystalByName_data();
    void crystalByName();
    void anglesFollowAutomaticCrystal();
    void nextFreeDataFile_data();
    void nextFreeDataFile();
    void pointsDeltaEditing_data();
    void pointsDeltaEditing();
    void unitChangeAfterDeltaEdit_data();
    void unitChangeAfterDeltaEdit();
    void unitChangeWithoutPoints_data();
    void unitChangeWithoutPoints();
    void blockCountShowsRows_data();
    void blockCountShowsRows();
    void hiddenRowsKeepValues_data();
    void hiddenRowsKeepValues();
    void measuringTimes_data();
    void measuringTimes();
    void emptyConfiguration();
    void copperStepBlockFile();
    void blockFileRoundTrip_data();
    void blockFileRoundTrip();
    void blockFileNameWithoutSuffix();
    void refusedBlockFileLeavesValue_data();
    void refusedBlockFileLeavesValue();

private:
    // One directory for the whole run, removed with its contents when the pointer is destroyed.
    // Tests and data rows share it, so a file written by one row is still there for the next.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestEntryValue::initTestCase()
{
    // Must come before the read below, whose path starts with a colon and so points into the
    // resources.
    initResources();
    xrayData.clear();
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
    // Ties the constant to the loaded data. If the table changes, the run stops here instead of
    // failing in many texts derived from the edge.
    QCOMPARE(edgeOf(QStringLiteral("Cu"), 0), cuEdge);
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestEntryValue::init()
{
    // Refilled before every test and data row because emptyConfiguration clears the shared tables,
    // and a test must not depend on which one ran before it.
    fillTables();
}

void TestEntryValue::importDependsOnItsLineAlone_data()
{
    // The rows carry only an index; the test looks up the line itself, because it has to read all
    // the other lines as well.
    QTest::addColumn<int>("index");
    for (int i = 0; i < crystalcases::cases().size(); ++i)
        QTest::newRow(qPrintable(crystalcases::cases().at(i).name)) << i;
}

void TestEntryValue::importDependsOnItsLineAlone()
{
    QFETCH(int, index);
    // The lines hold no quotes: their fields are what lies between the commas.
    const auto imported = [&](int i) {
        // Each import starts from a new entry, so anything carried over from one line to another
        // could only come from state outside the entry.
        EntryValue e = EntryValue::newEntry();
        QStringList errors;
        QStringList warnings;
        e.setValues(crystalcases::cases().at(i).line.split(QLatin1Char(',')), errors, warnings);
        return e;
    };
    const EntryValue alone = imported(index);
    // A copy taken before the other entries are handled. Comparing with it later shows whether
    // their edits reached into this entry.
    const EntryValue kept = alone;
    // Every other entry read, and edited as a user would, in between.
    for (int i = 0; i < crystalcases::cases().size(); ++i) {
        EntryValue other = imported(i);
        other.selectCrystal(crystals.count());
        other.selectBlockUnit(UnitDegree);
    }
    QVERIFY(alone == kept);
    // The same line read a second time, now after all the others. A difference from the first
    // reading would mean that an import leaves something behind for the next one.
    const EntryValue again = imported(index);
    QCOMPARE(again.getValues(), alone.getValues());
    QVERIFY(again == alone);
    // The exported texts are rounded to six significant digits. The position is worked out from
    // the energy, the unit and the lattice spacing, so it also shows differences that rounding
    // would hide.
    QCOMPARE(again.activeBlocks().rows.front().positionInUnit(),
        alone.activeBlocks().rows.front().positionInUnit());
}

void TestEntryValue::newEntryValues_data()
{
    // The item is the column in the exported list. Columns 0 to 17 belong to the entry; from 18 on
    // each block adds three: start, points and delta.
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("text");

    QTest::newRow("holder number is empty") << 0 << "";
    QTest::newRow("sample S001") << 1 << "S001";
    QTest::newRow("comment Cu Reference") << 2 << "Cu Reference";
    QTest::newRow("reference sample is empty") << 3 << "";
    QTest::newRow("data file Cu-0001.dat") << 4 << "Cu-0001.dat";
    QTest::newRow("element Cu") << 5 << "Cu";
    QTest::newRow("blank edge written as copper's K") << 6 << "K";
    QTest::newRow("first dark choice") << 7 << "-";
    QTest::newRow("first tuning choice") << 8 << "-";
    QTest::newRow("automatic crystal") << 9 << "-";
    QTest::newRow("Quick scan") << 10 << "Quick";
    QTest::newRow("first measurement mode") << 11 << "Trans";
    QTest::newRow("standard blocks") << 12 << "Standard";
    QTest::newRow("XAFS standard") << 13 << "XAFS";
    QTest::newRow("block file MyBlock.prm") << 14 << "MyBlock.prm";
    QTest::newRow("Quick time 300") << 15 << "300";
    QTest::newRow("one block") << 16 << "1";
    QTest::newRow("unit eV") << 17 << "eV";
    QTest::newRow("block starts 300 eV below the edge") << 18 << "R-300";
    // The block runs from 300 eV below to 1100 eV above the edge. 1400 / 0.3 is 4666.67, cut to
    // 4666 whole points, and 1400 / 4666 then gives the step 0.300043 of the next row.
    QTest::newRow("0.3 eV steps over 1400 eV are 4666 points") << 19 << "4666";
    QTest::newRow("step shown as the points make it") << 20 << "0.300043";
}

void TestEntryValue::newEntryValues()
{
    QFETCH(int, item);
    QFETCH(QString, text);

    const QStringList values = EntryValue::newEntry().getValues();
    // 18 fixed columns and three for the single block. The size is checked first because at() must
    // not be given an index past the end.
    QCOMPARE(values.size(), 21);
    QCOMPARE(values.at(item), text);
}

void TestEntryValue::newEntrySets()
{
    const EntryValue e = EntryValue::newEntry();
    // The edge field stays blank although the list writes K: the export gives the resolved edge,
    // not the typed text.
    QCOMPARE(e.targetCore, QString());
    QCOMPARE(e.scanType, int(EntryValue::QuickScan));
    QCOMPARE(e.blocks, 1);
    QCOMPARE(e.measMode, 0);
    QVERIFY(!e.measModeEnabled);
    QVERIFY(!e.exec);
    QVERIFY(e.errors.isEmpty());
    QVERIFY(e.warnings.isEmpty());
    QVERIFY(e.stdFrameEnabled);
    QVERIFY(!e.fileFrameVisible);
    QVERIFY(!e.userFrameEnabled);

    // The Quick set is shown with one block of the XAFS standard.
    QCOMPARE(&e.activeBlocks(), &e.quickBlocks);
    // Only the set of the chosen scan type is visible; both sets exist all the time and keep their
    // own rows.
    QVERIFY(e.quickVisible);
    QVERIFY(!e.stepVisible);
    QCOMPARE(e.quickBlocks.blockCount, 1);
    QCOMPARE(e.quickBlocks.rowCount(), 11);
    QCOMPARE(texts(e.quickBlocks, 2, 0), QStringList({ "R-300", "R1100" }));
    // The energy keeps its full digits, 8684.36029, while the text shows only the distance to the
    // edge.
    QCOMPARE(e.quickBlocks.rows.at(0).startEnergy, cuEdge - 300);

    // The Step set waits with the XAFS standard's points and its own times.
    QCOMPARE(e.keptStepTimes, QStringLiteral("1,1,1,1"));
    QCOMPARE(e.keptStepBlockCount, 4);
    // Five starts bound four blocks of 260, 90, 450 and 600 eV. With the points below, the steps
    // are 6.5, 0.3, 2.5 and 6 eV.
    QCOMPARE(texts(e.stepBlocks, 5, 0), QStringList({ "R-300", "R-40", "R50", "R500", "R1100" }));
    QCOMPARE(texts(e.stepBlocks, 4, 1), QStringList({ "40", "300", "180", "100" }));
}

void TestEntryValue::valuesRoundTrip_data()
{
    QTest::addColumn<QStringList>("values");

    // Each list must come out again text for text, so the rows use the spelling the export writes.
    // The end of the last block has no column of its own and is reckoned from that block's points
    // and step.
    QTest::newRow("Quick entry on the standard blocks") << QStringList { "H12", "S-7",
        "Cu Reference", "Cu foil", "run-0001.dat", "Cu", "K", "Y", "N", "-", "Quick", "Trans",
        "Standard", "XAFS", "MyBlock.prm", "300", "1", "eV", "R-300", "4666", "0.300043" };
    QTest::newRow("Step entry, user blocks absolute in eV") << userBlocks("Cu", "Step", "1,1,5,10",
        4, "eV",
        { "8679", "40", "6.5", "8939", "300", "0.3", "9029", "180", "2.5", "9479", "100", "6" });
    QTest::newRow("Step entry, relative rows in keV") << userBlocks("Cu", "Step", "2 3 4", 3, "keV",
        { "R-0.3", "40", "0.0065", "R-0.04", "300", "0.0003", "R0.05", "180", "0.0025" });
    // Wavelength falls as energy rises, so the steps are negative, and the same holds for angles.
    // The step need not fit the width: -0.04 over 50 points would be -0.0008, yet -0.001 must come
    // back, so the import keeps the step as it was given.
    QTest::newRow("Step entry in angstrom") << userBlocks(
        "Cu", "Step", "1,1", 2, "A", { "1.43", "50", "-0.001", "1.39", "50", "-0.001" });
    QTest::newRow("Step entry in degrees on iron") << userBlocks(
        "Fe", "Step", "1,1", 2, "deg", { "17.5", "40", "-0.01", "17.1", "40", "-0.01" });
    QTest::newRow("platinum L3 on a definition file, Si(111) chosen") << QStringList { "1", "S1",
        "Pt/C", "", "pt.dat", "Pt", "L3", "-", "-", "Si(111)", "Quick", "Trans", "Def. File",
        "XAFS", "pt.prm", "300", "1", "eV", "R-300", "4666", "0.300043" };
    // Absolute and relative starts may stand side by side, as each row has its own flag. The start
    // 7.0 must come back as 7.0 and not as 7, so imported texts are not reformatted.
    QTest::newRow("XANES chosen, absolute and relative blocks in keV") << QStringList { "1", "S1",
        "note", "", "d.dat", "Fe", "K", "Y", "N", "Si(111)", "Step", "Fluo", "Def. User", "XANES",
        "b.prm", "1,2", "2", "keV", "7.0", "100", "0.001", "R0.1", "50", "0.002" };
}

void TestEntryValue::valuesRoundTrip()
{
    QFETCH(QStringList, values);

    EntryValue read = EntryValue::newEntry();
    QStringList errors;
    QStringList warnings;
    // setValues returns true when it has found no errors; warnings do not change the result, so
    // they are checked apart.
    QVERIFY(read.setValues(values, errors, warnings));
    QCOMPARE(errors, QStringList());
    QCOMPARE(warnings, QStringList());
    QCOMPARE(read.getValues(), values);

    // Read again into a new entry, the list gives the same entry.
    const EntryValue again = entryFrom(read.getValues());
    QCOMPARE(again.getValues(), values);
    QCOMPARE(again.activeBlocks().blockCount, read.activeBlocks().blockCount);
    // The loop runs to and including row read.blocks, the end row. The list does not hold it, so
    // this checks that both entries reckoned the same end.
    for (int i = 0; i <= read.blocks; ++i) {
        QVERIFY2(qFuzzyCompare(again.activeBlocks().rows.at(std::size_t(i)).startEnergy,
                     read.activeBlocks().rows.at(std::size_t(i)).startEnergy),
            qPrintable(QString::number(i)));
    }
}

void TestEntryValue::roundTripInEveryUnit_data()
{
    entrycases::roundTripInEveryUnit();
}

void TestEntryValue::roundTripInEveryUnit()
{
    QFETCH(int, unit);
    QFETCH(bool, relative);

    EntryValue source = userStepEntry();
    source.holderNo = QStringLiteral("5");
    source.targetElm = QStringLiteral("Fe");
    // targetElm is a plain field. Until targetChanged is called, the edge energy and the rows
    // still belong to the old element, and the unit and texts set below would be made for copper.
    source.targetChanged();
    source.selectBlockUnit(unit);
    source.setRelative(relative);
    const QStringList values = source.getValues();

    const EntryValue read = entryFrom(values);
    QCOMPARE(read.getValues(), values);
    // Six significant digits of the shown texts carry the energies.
    for (std::size_t i = 0; i < 4; ++i) {
        const double was = source.stepBlocks.rows.at(i).startEnergy;
        const double is = read.stepBlocks.rows.at(i).startEnergy;
        QVERIFY2(std::abs(is - was) < 1e-5 * was,
            qPrintable(QStringLiteral("row %1: %2 -> %3").arg(i).arg(was).arg(is)));
        QCOMPARE(read.stepBlocks.rows.at(i).isRelative, relative);
    }
}

void TestEntryValue::importFindings_data()
{
    entrycases::importFindings();
}

void TestEntryValue::importFindings()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, warnings);

    EntryValue e = EntryValue::newEntry();
    QStringList foundErrors;
    QStringList foundWarnings;
    // The expected return value follows from the errors column alone: a row with warnings but no
    // errors must still give true.
    QCOMPARE(e.setValues(values, foundErrors, foundWarnings), errors.isEmpty());
    QCOMPARE(foundErrors, errors);
    QCOMPARE(foundWarnings, warnings);
    // The entry keeps the findings as its check results.
    QCOMPARE(e.errors, foundErrors);
    QCOMPARE(e.warnings, foundWarnings);
    // Missing columns leave their fields as they were.
    if (values.size() <= 5)
        QCOMPARE(e.targetElm, QStringLiteral("Cu"));
    // The comment is column 2, so a list of two values ends just before it, as a list of five ends
    // before the element in column 5.
    if (values.size() <= 2)
        QCOMPARE(e.comment, QStringLiteral("Cu Reference"));
}

void TestEntryValue::importedBlockCount_data()
{
    entrycases::importedBlockCount();
}

void TestEntryValue::importedBlockCount()
{
    QFETCH(QStringList, values);
    QFETCH(int, blocks);
    QFETCH(int, warningCount);
    QFETCH(int, errorCount);
    QFETCH(QStringList, starts);

    const EntryValue e = entryFrom(values);
    // Taken from the entry, since entryFrom does not hand out the lists.
    QCOMPARE(e.warnings.size(), warningCount);
    QCOMPARE(e.errors.size(), errorCount);
    QCOMPARE(e.blocks, blocks);
    QCOMPARE(e.stepBlocks.blockCount, blocks);
    QCOMPARE(texts(e.stepBlocks, blocks, 0), starts);
    // The export follows the number of blocks accepted, not the length of the list that came in.
    QCOMPARE(e.getValues().size(), 18 + 3 * blocks);
}

void TestEntryValue::importedEndRowFollowsLastBlock_data()
{
    entrycases::importedEndRowFollowsLastBlock();
}

void TestEntryValue::importedEndRowFollowsLastBlock()
{
    QFETCH(QString, unit);
    QFETCH(QStringList, blocks);
    QFETCH(QString, endText);

    // Three texts per block: start, points and delta.
    const int count = blocks.size() / 3;
    const EntryValue e = entryFrom(userBlocks("Fe", "Step", "1,1", count, unit, blocks));
    QCOMPARE(e.stepBlocks.blockCount, count);
    const BlockRowValue& end = e.stepBlocks.rows.at(std::size_t(count));
    // An empty end text marks rows whose last block gives no usable width.
    if (endText.isEmpty()) {
        // Nothing to reckon the end from: the row is not moved onto the last start.
        QVERIFY(end.startText != blocks.at(3 * (count - 1)));
        return;
    }
    QCOMPARE(end.startText, endText);
    // Exported and read into a new entry, the blocks come back whole.
    const EntryValue copy = entryFrom(e.getValues());
    QCOMPARE(copy.stepBlocks.rows.at(std::size_t(count)).startText, endText);
    QVERIFY(
        qFuzzyCompare(copy.stepBlocks.rows.at(std::size_t(count)).startEnergy, end.startEnergy));
}

void TestEntryValue::hostileValues_data()
{
    entrycases::hostileValues();
}

void TestEntryValue::hostileValues()
{
    QFETCH(QStringList, values);

    EntryValue e = entryFrom(values);
    // However wrong the count in the list is, the entry ends up with 1 to 9 blocks.
    QVERIFY(e.blocks >= 1 && e.blocks <= 9);
    const BlockSetValue& set = e.activeBlocks();
    // The count must stay below the number of rows, because the row with the index blockCount is
    // the end row and has to exist.
    QVERIFY(set.blockCount >= 1 && set.blockCount < set.rowCount());
    const QStringList out = e.getValues();
    QCOMPARE(out.size(), 18 + 3 * e.blocks);
    // Whatever came in can be shown in every unit and goes out again.
    for (int unit = 3; unit >= 0; --unit)
        e.selectBlockUnit(unit);
    QCOMPARE(e.getValues().size(), out.size());
}

void TestEntryValue::edgeResolution_data()
{
    entrycases::edgeResolution();
}

void TestEntryValue::edgeResolution()
{
    QFETCH(QString, element);
    QFETCH(QString, edge);
    QFETCH(int, edgeIndex);
    QFETCH(double, energy);
    QFETCH(QString, symbol);
    QFETCH(double, spacing);

    EntryValue e = EntryValue::newEntry();
    e.selectScanType(EntryValue::StepScan);
    // Both fields are set before the single call to targetChanged, so the edge is resolved for the
    // pair and never for the new edge name with the old element.
    e.targetCore = edge;
    e.targetElm = element;
    e.targetChanged();

    QCOMPARE(e.edgeIndex(), edgeIndex);
    QCOMPARE(e.edgeEnergy(), energy);
    QCOMPARE(e.latticeSpacing(), spacing);
    // Every row keeps its distance to the edge; the texts stay relative.
    for (const BlockSetValue* set : { &e.quickBlocks, &e.stepBlocks }) {
        QCOMPARE(set->edgeEnergy, energy);
        QVERIFY(qFuzzyCompare(set->rows.at(0).startEnergy - energy, -300.0));
        QCOMPARE(set->rows.at(0).startText, QStringLiteral("R-300"));
    }
    // The fields keep what was typed, while the exported list below carries the resolved symbol
    // and edge name.
    QCOMPARE(e.targetElm, element);
    QCOMPARE(e.targetCore, edge);
    const QStringList values = e.getValues();
    QCOMPARE(values.at(5), symbol);
    QCOMPARE(values.at(6), xrayData.edgeNames().value(edgeIndex));
}

void TestEntryValue::elementByNumberReadsBackAsSymbol()
{
    EntryValue typed = EntryValue::newEntry();
    typed.holderNo = QStringLiteral("7");
    // The number 26 is iron. The export writes Fe in its place, so the entry read back holds the
    // symbol but has the same edge and the same list.
    typed.targetElm = QStringLiteral("26");
    typed.targetChanged();

    EntryValue read = EntryValue::newEntry();
    QStringList errors;
    QStringList warnings;
    QVERIFY(read.setValues(typed.getValues(), errors, warnings));
    QCOMPARE(errors, QStringList());
    QCOMPARE(read.targetElm, QStringLiteral("Fe"));
    QCOMPARE(read.edgeEnergy(), edgeOf("Fe", 0));
    QCOMPARE(read.getValues(), typed.getValues());
}

void TestEntryValue::sameValuesAsTheValuesList_data()
{
    QTest::addColumn<QString>("change");
    // Says whether the changed entry still exports the same list. The test holds sameValues to
    // that answer, so a new exported column has to be taken up in sameValues too.
    QTest::addColumn<bool>("same");

    QTest::newRow("check findings only") << "findings" << true;
    QTest::newRow("comment") << "comment" << false;
    QTest::newRow("element typed by number") << "element number" << true;
    QTest::newRow("another element") << "element" << false;
    QTest::newRow("crystal") << "crystal" << false;
    QTest::newRow("start of a block") << "start" << false;
    QTest::newRow("a row past the block count") << "row past count" << true;
    QTest::newRow("the blocks of the other scan type") << "other scan type" << true;
    QTest::newRow("block count") << "blocks" << false;
}

void TestEntryValue::sameValuesAsTheValuesList()
{
    QFETCH(QString, change);
    QFETCH(bool, same);

    EntryValue a = userStepEntry();
    a.targetElm = QStringLiteral("Fe");
    a.targetChanged();
    typeStart(a.stepBlocks.rows.at(0), QStringLiteral("-100"));
    EntryValue b = a;
    if (change == QLatin1String("findings")) {
        b.errors = QStringList { QStringLiteral("an error") };
        b.warnings = QStringList { QStringLiteral("a warning") };
    } else if (change == QLatin1String("comment")) {
        b.comment = QStringLiteral("another");
    } else if (change == QLatin1String("element number")) {
        b.targetElm = QStringLiteral("26");
        b.targetChanged();
    } else if (change == QLatin1String("element")) {
        b.targetElm = QStringLiteral("Ni");
        b.targetChanged();
    } else if (change == QLatin1String("crystal")) {
        // Picks a crystal other than the current one, so the change is real whatever the automatic
        // choice starts from.
        b.selectCrystal(b.monoCrystal == 1 ? 2 : 1);
    } else if (change == QLatin1String("start")) {
        typeStart(b.stepBlocks.rows.at(0), QStringLiteral("-90"));
    } else if (change == QLatin1String("row past count")) {
        // Row b.blocks is the end row, so one further is the first hidden row: with four blocks
        // this is row 5, which the export does not write.
        typeStart(b.stepBlocks.rows.at(std::size_t(b.blocks) + 1), QStringLiteral("1234"));
    } else if (change == QLatin1String("other scan type")) {
        // The entry is on Step, so the Quick rows are hidden and not exported.
        typeStart(b.quickBlocks.rows.at(0), QStringLiteral("-77"));
    } else if (change == QLatin1String("blocks")) {
        b.requestBlocks(b.blocks + 1);
    }
    QCOMPARE(a.getValues() == b.getValues(), same);
    QCOMPARE(a.sameValues(b), same);
    // Asked both ways round, because the answer must not depend on which entry is the one compared
    // with.
    QCOMPARE(b.sameValues(a), same);
}

void TestEntryValue::scanTypeSwitchKeepsTimesAndCounts_data()
{
    entrycases::scanTypeSwitchKeepsTimesAndCounts();
}

void TestEntryValue::scanTypeSwitchKeepsTimesAndCounts()
{
    QFETCH(QString, quickTimes);
    QFETCH(QString, stepTimes);
    QFETCH(int, stepCount);
    QFETCH(QString, shownQuickTimes);
    QFETCH(QString, shownStepTimes);
    QFETCH(int, shownStepCount);

    EntryValue e = EntryValue::newEntry();
    // A null text means that the row leaves the field alone. An empty but non-null text is still
    // set, so a cleared times field can be tested too.
    if (!quickTimes.isNull())
        e.measTimes = quickTimes;

    e.selectScanType(EntryValue::StepScan);
    QCOMPARE(e.blocks, 4);
    QCOMPARE(e.measTimes, QStringLiteral("1,1,1,1"));
    QVERIFY(e.measModeEnabled);
    QCOMPARE(&e.activeBlocks(), &e.stepBlocks);
    QVERIFY(!e.quickVisible);
    QVERIFY(e.stepVisible);
    QCOMPARE(e.stepBlocks.blockCount, 4);
    // Set to something other than 0, so that the reset on the way back to Quick can be seen.
    e.measMode = 1;
    if (stepCount > 0)
        e.requestBlocks(stepCount);
    if (!stepTimes.isNull())
        e.measTimes = stepTimes;

    // Leaving Step is the moment its times and block count are put aside. Quick comes back with
    // one block, its own times and the first mode, which cannot be changed there.
    e.selectScanType(EntryValue::QuickScan);
    QCOMPARE(e.blocks, 1);
    QCOMPARE(e.measTimes, shownQuickTimes);
    QCOMPARE(e.measMode, 0);
    QVERIFY(!e.measModeEnabled);
    QVERIFY(e.quickVisible);
    QVERIFY(!e.stepVisible);
    QCOMPARE(e.quickBlocks.blockCount, 1);

    // The second change to Step must bring back what was left there, not the four blocks and the
    // times of a new entry.
    e.selectScanType(EntryValue::StepScan);
    QCOMPARE(e.blocks, shownStepCount);
    QCOMPARE(e.measTimes, shownStepTimes);
    QCOMPARE(e.stepBlocks.blockCount, shownStepCount);
}

void TestEntryValue::requestedBlockCount_data()
{
    entrycases::requestedBlockCount();
    // The form's Blocks field stops at 1: only the value can be asked for 0 blocks.
    QTest::newRow("0 blocks are refused") << 0 << 4;
}

void TestEntryValue::requestedBlockCount()
{
    QFETCH(int, requested);
    QFETCH(int, shown);

    EntryValue e = EntryValue::newEntry();
    e.selectScanType(EntryValue::StepScan);
    e.requestBlocks(requested);
    QCOMPARE(e.blocks, shown);
    QCOMPARE(e.stepBlocks.blockCount, shown);
    // The count goes to the hidden Quick set too, unlike a choice of standard type, where each set
    // takes its own count.
    QCOMPARE(e.quickBlocks.blockCount, shown);
    // The row after the last block stays visible, as it holds the end: for four blocks that is row
    // 4.
    QVERIFY(e.stepBlocks.rowVisible(shown));
    QCOMPARE(e.stepBlocks.rowKind(shown), int(BlockRowValue::EndRow));
    QCOMPARE(e.getValues().size(), 18 + 3 * shown);
}

void TestEntryValue::standardBlockTypes_data()
{
    entrycases::standardBlockTypes();
}

void TestEntryValue::standardBlockTypes()
{
    QFETCH(int, type);
    QFETCH(QString, quickEnd);
    QFETCH(QString, quickPoints);
    QFETCH(QString, quickDelta);
    QFETCH(QStringList, stepStarts);
    QFETCH(QStringList, stepPoints);

    EntryValue e = EntryValue::newEntry();
    e.selectScanType(EntryValue::StepScan);
    // Start from another type, as a choice in the form is always a change.
    e.selectStdBlockType(type == 1 ? 2 : 1);
    e.selectStdBlockType(type);

    // The Blocks field stays; each set takes the type's own count.
    QCOMPARE(e.blocks, 4);
    QCOMPARE(e.quickBlocks.blockCount, 1);
    QCOMPARE(texts(e.quickBlocks, 2, 0), QStringList({ "R-300", quickEnd }));
    QCOMPARE(e.quickBlocks.rows.at(0).pointsText, quickPoints);
    QCOMPARE(e.quickBlocks.rows.at(0).deltaText, quickDelta);
    // There is one points text for each block but one start more, that of the end row, hence the +
    // 1 when the starts are compared.
    const int stepCount = stepPoints.size();
    QCOMPARE(e.stepBlocks.blockCount, stepCount);
    QCOMPARE(texts(e.stepBlocks, stepCount + 1, 0), stepStarts);
    QCOMPARE(texts(e.stepBlocks, stepCount, 1), stepPoints);
}

void TestEntryValue::blockDefinitionFrames_data()
{
    entrycases::blockDefinitionFrames();
}

void TestEntryValue::blockDefinitionFrames()
{
    QFETCH(int, index);
    QFETCH(bool, standardEnabled);
    QFETCH(bool, fileShown);
    QFETCH(bool, userEnabled);

    EntryValue e = EntryValue::newEntry();
    // The frames are switched once before the choice under test, so what counts is the last choice
    // and not the state of a new entry.
    e.selectBlockDefType(1);
    e.selectBlockDefType(index);
    QCOMPARE(e.blockDefType, index);
    QCOMPARE(e.stdFrameEnabled, standardEnabled);
    QCOMPARE(e.fileFrameVisible, fileShown);
    QCOMPARE(e.userFrameEnabled, userEnabled);
}

void TestEntryValue::rowStartEdit_data()
{
    entrycases::rowStartEdit();
}

void TestEntryValue::rowStartEdit()
{
    QFETCH(int, unit);
    QFETCH(QString, typed);
    QFETCH(double, energy);
    QFETCH(bool, relative);
    QFETCH(QString, shown);

    BlockRowValue row;
    row.setEdge(8979.0);
    // The unit is set before typing because readStartPos takes the number in the row's unit: 8.979
    // is meant as keV only if the row is already in keV.
    row.unit = unit;
    typeStart(row, typed);

    // qFuzzyCompare compares relative to the size of the numbers and is of no use when one is 0.
    // Adding 1.0 to both sides lets a start of 0 eV be compared.
    QVERIFY2(qFuzzyCompare(1.0 + row.startEnergy, 1.0 + energy),
        qPrintable(QString::number(row.startEnergy, 'g', 17)));
    QCOMPARE(row.isRelative, relative);
    // The edit is kept as typed until the row is shown again.
    QCOMPARE(row.startText, typed);
    row.showNode();
    QCOMPARE(row.startText, shown);
}

void TestEntryValue::rowUnitDisplay_data()
{
    QTest::addColumn<QString>("typed"); // in eV
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("position");

    QTest::newRow("8979 eV shown as 8.979 keV") << "8979" << 1 << false << "8.979" << 8.979;
    // Only the text is relative: R0 is shown, but the position stays 8.979 keV.
    QTest::newRow("on the edge, relative in keV: R0") << "8979" << 1 << true << "R0" << 8.979;
    QTest::newRow("on the edge, relative in eV: R0") << "8979" << 0 << true << "R0" << 8979.0;
    QTest::newRow("300 eV below the edge, relative in keV")
        << "8679" << 1 << true << "R-0.3" << 8.679;
    // A 500 eV photon has a wavelength of about 24.8 angstrom. Bragg's law allows at most twice
    // the lattice spacing, about 6.27 for 3.13553, so there is no angle and -1 stands in its
    // place.
    QTest::newRow("below the crystal's reach, the angle is -1")
        << "500" << 3 << false << "-1" << -1.0;
}

void TestEntryValue::rowUnitDisplay()
{
    QFETCH(QString, typed);
    QFETCH(int, unit);
    QFETCH(bool, relative);
    QFETCH(QString, shown);
    QFETCH(double, position);

    BlockRowValue row;
    row.setEdge(8979.0);
    // Typed while the row is still in eV, then the unit is changed. In the other order 8979 would
    // be read as keV or degrees.
    typeStart(row, typed);
    row.unit = unit;
    // This call also rewrites the text. Setting the unit field alone does not, so the text has to
    // be refreshed here even when the flag keeps its value.
    row.setRelative(relative);
    QCOMPARE(row.startText, shown);
    // The position is absolute whatever the row shows.
    QVERIFY2(qFuzzyCompare(row.positionInUnit(), position),
        qPrintable(QString::number(row.positionInUnit(), 'g', 17)));
}

void TestEntryValue::entryUnitAndRelative()
{
    EntryValue e = EntryValue::newEntry();
    e.selectBlockDefType(EntryValue::UserSetup);
    e.selectBlockUnit(UnitKev);
    for (const BlockSetValue* set : { &e.quickBlocks, &e.stepBlocks }) {
        QCOMPARE(set->unit, int(UnitKev));
        for (const BlockRowValue& r : set->rows)
            QCOMPARE(r.unit, int(UnitKev));
        QCOMPARE(set->rows.at(0).startText, QStringLiteral("R-0.3"));
    }
    // The step is converted with the starts: 1.4 keV over 4666 points is 0.000300043.
    QCOMPARE(e.quickBlocks.rows.at(0).deltaText, QStringLiteral("0.000300043"));
    QCOMPARE(e.getValues().value(17), QStringLiteral("keV"));

    // Switching between relative and absolute goes through the stored energy, so nothing is lost
    // on the way: 8984.36 - 300 gives 8.68436 keV, and going back gives R-0.3 again.
    e.setRelative(false);
    QCOMPARE(e.quickBlocks.rows.at(0).startText, QStringLiteral("8.68436"));
    QCOMPARE(e.stepBlocks.rows.at(1).startText, QStringLiteral("8.94436"));
    e.setRelative(true);
    QCOMPARE(e.quickBlocks.rows.at(0).startText, QStringLiteral("R-0.3"));
    QCOMPARE(e.stepBlocks.rows.at(2).startText, QStringLiteral("R0.05"));
}

void TestEntryValue::crystalByName_data()
{
    QTest::addColumn<QString>("name");
    // Index 0 is the automatic choice and is written as a dash; the crystals count from 1.
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QString>("written");

    QTest::newRow("alias with a blank") << "Si 111" << 1 << 3.13553 << "Si(111)";
    QTest::newRow("alias without parentheses") << "Si511" << 3 << 1.04517 << "Si(511)";
    QTest::newRow("name as listed") << "Si(311)" << 2 << 1.63747 << "Si(311)";
    // An unknown name falls back to the automatic choice. For copper that has the same spacing as
    // Si(111), so the index and the written dash are what tell the two apart.
    QTest::newRow("unknown crystal: the automatic choice for copper's K edge")
        << "Ge(111)" << 0 << 3.13553 << "-";
}

void TestEntryValue::crystalByName()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(double, spacing);
    QFETCH(QString, written);

    EntryValue e = EntryValue::newEntry();
    // Absolute degrees are used because their texts depend on the spacing; in eV a change of
    // crystal would leave no trace in the rows.
    e.selectBlockDefType(EntryValue::UserSetup);
    e.selectBlockUnit(UnitDegree);
    e.setRelative(false);
    // Start from another crystal than the one asked for.
    e.selectCrystal(index == 2 ? 3 : 2);
    e.setCrystalByName(name);

    QCOMPARE(e.monoCrystal, index);
    QCOMPARE(e.latticeSpacing(), spacing);
    QCOMPARE(e.getValues().value(9), written);
    // Angles depend on the crystal: the rows show the one now in use.
    const BlockRowValue& r = e.quickBlocks.rows.at(0);
    QCOMPARE(r.startText, formatBlockNumber(fromEv(r.startEnergy, UnitDegree, spacing)));
}

void TestEntryValue::anglesFollowAutomaticCrystal()
{
    EntryValue e = EntryValue::newEntry();
    e.selectBlockDefType(EntryValue::UserSetup);
    e.selectBlockUnit(UnitDegree);
    e.setRelative(false);
    e.targetElm = QStringLiteral("Ag");
    e.targetChanged();
    // The automatic choice depends on the edge: silver gets 1.63747, the spacing of Si(311), where
    // copper has 3.13553. The rows must then show angles for the new spacing as well as for the
    // new edge.
    QCOMPARE(e.latticeSpacing(), 1.63747);
    const BlockRowValue& r = e.quickBlocks.rows.at(0);
    QCOMPARE(r.startText, formatBlockNumber(fromEv(edgeOf("Ag", 0) - 300, UnitDegree, 1.63747)));
    QCOMPARE(r.positionInUnit(), fromEv(edgeOf("Ag", 0) - 300, UnitDegree, 1.63747));
}

void TestEntryValue::pointsDeltaEditing_data()
{
    entrycases::pointsDeltaEditing();
}

void TestEntryValue::pointsDeltaEditing()
{
    QFETCH(int, unit);
    QFETCH(int, block);
    QFETCH(QString, pointsBefore);
    QFETCH(QString, deltaBefore);
    QFETCH(bool, editPoints);
    QFETCH(QString, typed);
    QFETCH(QString, points);
    QFETCH(QString, delta);

    BlockSetValue set = makeSet();
    // The unit is changed before the texts are put in, because setUnit works out the step again
    // and would overwrite deltaBefore.
    set.setUnit(unit);
    // A reference into the set: pointsEdited and deltaEdited find the typed text through it, and
    // the result is read from it afterwards.
    BlockRowValue& row = set.rows.at(std::size_t(block));
    row.pointsText = pointsBefore;
    row.deltaText = deltaBefore;
    if (editPoints) {
        row.pointsText = typed;
        set.pointsEdited(block);
    } else {
        row.deltaText = typed;
        set.deltaEdited(block);
    }
    QCOMPARE(row.pointsText, points);
    QCOMPARE(row.deltaText, delta);
}

void TestEntryValue::unitChangeAfterDeltaEdit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("delta");
    QTest::addColumn<QString>("start");

    QTest::newRow("eV again: 260 eV over 37 points") << 0 << "7.02703"
                                                     << "8090";
    QTest::newRow("keV: the same step in keV") << 1 << "0.00702703"
                                               << "8.09";
}

void TestEntryValue::unitChangeAfterDeltaEdit()
{
    QFETCH(int, unit);
    QFETCH(QString, delta);
    QFETCH(QString, start);

    BlockSetValue set = makeSet();
    // Block 1 is 260 eV wide, and 260 / 7 is 37.14, cut to 37 points. The typed 7 no longer fits
    // exactly, which the unit change then brings to light.
    set.rows.at(1).deltaText = QStringLiteral("7");
    set.deltaEdited(1);
    QCOMPARE(set.rows.at(1).pointsText, QStringLiteral("37"));

    // The points stay; the step follows them over the block's width.
    set.setUnit(unit);
    // 260 / 37 gives 7.02703 eV or 0.00702703 keV. Setting eV again works out the step too,
    // although the unit is the same.
    QCOMPARE(set.rows.at(1).deltaText, delta);
    QCOMPARE(set.rows.at(1).pointsText, QStringLiteral("37"));
    QCOMPARE(set.rows.at(1).startText, start);
    QCOMPARE(set.unit, unit);
    for (const BlockRowValue& r : set.rows)
        QCOMPARE(r.unit, unit);
}

void TestEntryValue::unitChangeWithoutPoints_data()
{
    entrycases::unitChangeWithoutPoints();
}

void TestEntryValue::unitChangeWithoutPoints()
{
    QFETCH(QString, points);
    QFETCH(QString, delta);
    QFETCH(int, unit);
    QFETCH(QString, shown);

    BlockSetValue set = makeSet();
    set.rows.at(0).pointsText = points;
    set.rows.at(0).deltaText = delta;
    set.setUnit(unit);
    const QString text = set.rows.at(0).deltaText;
    // With 0 points the step cannot be got by dividing the width: 90 / 0 is infinite in floating
    // point and would end up as text in the row.
    QVERIFY2(!text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")),
        qPrintable(text));
    QCOMPARE(text, shown);
}

void TestEntryValue::blockCountShowsRows_data()
{
    entrycases::blockCountShowsRows();
}

void TestEntryValue::blockCountShowsRows()
{
    QFETCH(int, requested);
    QFETCH(int, count);

    BlockSetValue set = makeSet();
    set.setBlockCount(requested);
    QCOMPARE(set.blockCount, count);
    // The number of rows never follows the count; rows are only shown or hidden.
    QCOMPARE(set.rowCount(), 7);
    for (int i = 0; i < set.rowCount(); ++i) {
        QCOMPARE(set.rowVisible(i), i <= count);
        // The first row is tested before the end row, and all rows past the end count as inner
        // rows although they are hidden.
        const int kind = i == 0 ? BlockRowValue::FirstRow
            : i == count        ? BlockRowValue::EndRow
                                : BlockRowValue::InnerRow;
        QCOMPARE(set.rowKind(i), kind);
    }
}

void TestEntryValue::hiddenRowsKeepValues_data()
{
    QTest::addColumn<int>("shrinkTo");
    QTest::newRow("down to one block and back") << 1;
    QTest::newRow("down to two blocks and back") << 2;
    QTest::newRow("down to three blocks and back") << 3;
}

void TestEntryValue::hiddenRowsKeepValues()
{
    QFETCH(int, shrinkTo);

    EntryValue e = userStepEntry();
    // A reference, so it follows each change made through the entry below; the copy named full
    // keeps the state before shrinking.
    BlockSetValue& set = e.stepBlocks;
    // An edit in the last block, so the test would notice if growing back filled the rows from the
    // standard instead of keeping them.
    set.rows.at(3).pointsText = QStringLiteral("50");
    set.pointsEdited(3);
    const QStringList before = e.getValues();
    const BlockSetValue full = set;

    e.requestBlocks(shrinkTo);
    QCOMPARE(e.getValues().size(), 18 + 3 * shrinkTo);
    for (int i = 0; i < set.rowCount(); ++i)
        QCOMPARE(set.rowVisible(i), i <= shrinkTo);
    // On the way down an ordinary block row becomes the end row: shrunk to 2, row 2 only closes
    // block 1, yet its points must survive.
    QCOMPARE(set.rowKind(shrinkTo), int(BlockRowValue::EndRow));

    e.requestBlocks(4);
    QCOMPARE(e.getValues(), before);
    QVERIFY(set == full);
    // 600 eV over 50 points.
    QCOMPARE(set.rows.at(3).deltaText, QStringLiteral("12"));
}

void TestEntryValue::measuringTimes_data()
{
    entrycases::measuringTimes();
}

void TestEntryValue::measuringTimes()
{
    QFETCH(QString, times);
    QFETCH(int, block);
    QFETCH(double, seconds);

    // The free function and the entry's method must give the same time for the same text and
    // block.
    QCOMPARE(measuringTime(times, block), seconds);
    EntryValue e = EntryValue::newEntry();
    e.measTimes = times;
    QCOMPARE(e.measuringTimeOf(block), seconds);
}

void TestEntryValue::emptyConfiguration()
{
    // Empties the shared tables for this test; init fills them again before the next one.
    clearTables();
    const EntryValue e = EntryValue::newEntry();
    // With no choices to pick from the index is -1. The crystal is different: 0 still means
    // automatic, and a spacing remains so that angles can be worked out.
    QCOMPARE(e.scanType, -1);
    QCOMPARE(e.measDark, -1);
    QCOMPARE(e.monoCrystal, 0);
    QCOMPARE(e.latticeSpacing(), 3.13553);
    // No scan type means that neither set is shown, yet the export below still writes its full
    // number of columns.
    QVERIFY(!e.quickVisible);
    QVERIFY(!e.stepVisible);
    const QStringList values = e.getValues();
    QCOMPARE(values.size(), 18 + 3 * e.blocks);

    EntryValue read = EntryValue::newEntry();
    QStringList errors;
    QStringList warnings;
    // A column too many at the end is no error, and it must not show up in what the entry exports.
    QVERIFY(read.setValues(values + QStringList { "extra" }, errors, warnings));
    QCOMPARE(read.getValues(), values);
}

void TestEntryValue::copperStepBlockFile()
{
    // A new entry switched to Step on copper's K edge, XAFS standard, eV.
    EntryValue e = EntryValue::newEntry();
    e.selectScanType(EntryValue::StepScan);
    const QString path = dir->filePath(QStringLiteral("cu.prm"));
    const BlockFileOutcome outcome = saveBlockFile(e, path);
    QCOMPARE(int(outcome.kind), int(BlockFileOutcome::Done));
    QCOMPARE(outcome.path, path);

    const QStringList lines = fileLines(path);
    // Each line holds the row, its absolute position, its points and its time. The end row has 0
    // for both. Its position 10084.36 is written with six significant digits as 10084.4.
    const QStringList active { "B 0 8684.36 40 1", "B 1 8944.36 300 1", "B 2 9034.36 180 1",
        "B 3 9484.36 100 1", "B 4 10084.4 0 0" };
    // The two leading lines are the block count and the unit, 0 for eV. Positions are absolute
    // although the entry shows them relative to the edge.
    QCOMPARE(lines.mid(0, 7), QStringList({ "N 4", "U 0" }) + active);
    const QStringList quick = lines.filter(QRegularExpression(QStringLiteral("^QB ")));
    // The Quick set is written with as many rows as the active one, five, though it has only one
    // block. Its first line carries the Quick time of 300 and not a Step time.
    QCOMPARE(quick.size(), 5);
    QCOMPARE(quick.at(0), QStringLiteral("QB 0 8684.36 4666 300"));
    QStringList step = lines.filter(QRegularExpression(QStringLiteral("^SB ")));
    // Step is the active scan type, so apart from the prefix its own lines must repeat the active
    // blocks.
    step.replaceInStrings(QRegularExpression(QStringLiteral("^SB")), QStringLiteral("B"));
    QCOMPARE(step, active);
    // Two leading lines and three groups of five: anything else written to the file would make
    // this fail.
    QCOMPARE(lines.size(), 2 + 5 + 5 + 5);
}

void TestEntryValue::blockFileRoundTrip_data()
{
    entrycases::blockFileRoundTrip();
}

void TestEntryValue::blockFileRoundTrip()
{
    QFETCH(QStringList, values);

    // An empty list in a data row stands for an untouched new entry.
    const EntryValue source = values.isEmpty() ? EntryValue::newEntry() : entryFrom(values);
    const QString first = dir->filePath(QStringLiteral("first.prm"));
    QCOMPARE(int(saveBlockFile(source, first).kind), int(BlockFileOutcome::Done));

    // Another entry of the same scan type with other blocks, unit and times.
    EntryValue target = EntryValue::newEntry();
    target.selectScanType(source.scanType);
    target.selectStdBlockType(2);
    // Always another of the four units: degrees, 3, wraps round to eV, 0. Together with the other
    // block type and the time 7, a load that leaves something unset is noticed.
    target.selectBlockUnit((source.blockUnit + 1) % 4);
    target.measTimes = QStringLiteral("7");
    const BlockFileOutcome loaded = loadBlockFile(target, first);
    QCOMPARE(int(loaded.kind), int(BlockFileOutcome::Done));
    QCOMPARE(loaded.path, first);

    QCOMPARE(target.blocks, source.blocks);
    QCOMPARE(target.blockUnit, source.blockUnit);
    QCOMPARE(target.activeBlocks().blockCount, source.activeBlocks().blockCount);
    for (int i = 0; i < source.blocks; ++i) {
        const std::size_t row = std::size_t(i);
        QCOMPARE(target.activeBlocks().rows.at(row).points(),
            source.activeBlocks().rows.at(row).points());
        // Compared block by block, so the times may be spelled differently as long as each block
        // gets the same seconds.
        QCOMPARE(target.measuringTimeOf(i), source.measuringTimeOf(i));
    }

    // Written again, the blocks and both sets come out the same.
    const QString second = dir->filePath(QStringLiteral("second.prm"));
    QCOMPARE(int(saveBlockFile(target, second).kind), int(BlockFileOutcome::Done));
    QCOMPARE(entrycases::blockPositions(fileLines(second)),
        entrycases::blockPositions(fileLines(first)));
}

void TestEntryValue::blockFileNameWithoutSuffix()
{
    const EntryValue source = entryFrom(
        userBlocks("Cu", "Step", "3", 2, "eV", { "8000", "10", "", "8500", "20", "", "9000" }));
    const QString name = dir->filePath(QStringLiteral("NoSuffix"));
    QCOMPARE(int(saveBlockFile(source, name + QStringLiteral(".prm")).kind),
        int(BlockFileOutcome::Done));

    EntryValue target = EntryValue::newEntry();
    target.selectScanType(EntryValue::StepScan);
    // Only the name with .prm exists. The loader has to find it from the bare name and report the
    // path it really used.
    const BlockFileOutcome outcome = loadBlockFile(target, name);
    QCOMPARE(int(outcome.kind), int(BlockFileOutcome::Done));
    QCOMPARE(outcome.path, name + QStringLiteral(".prm"));
    QCOMPARE(target.blocks, 2);
    QCOMPARE(target.activeBlocks().rows.at(1).points(), 20);
    QCOMPARE(target.activeBlocks().rows.at(1).positionInUnit(), 8500.0);
}

void TestEntryValue::refusedBlockFileLeavesValue_data()
{
    entrycases::refusedBlockFiles();
    // Null bytes: no file at all.
    QTest::newRow("no such file") << QByteArray() << int(BlockFileOutcome::CannotOpen);
}

void TestEntryValue::refusedBlockFileLeavesValue()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);

    const QString path = dir->filePath(QStringLiteral("refused.dat"));
    // All rows use the same path. Without this, the row without a file would find the one left by
    // the row before.
    QFile::remove(path);
    // A null array means that no file is written. An empty but non-null one would still create a
    // file of 0 bytes, which is a different case.
    if (!bytes.isNull()) {
        // The file object ends with this block, which closes the file and writes out its buffer
        // before loadBlockFile opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    EntryValue e = EntryValue::newEntry();
    e.selectScanType(EntryValue::StepScan);
    e.measTimes = QStringLiteral("4,5");
    // A full copy, times included, so a refused file that had changed even one field before the
    // loader gave up would be noticed.
    const EntryValue before = e;

    const BlockFileOutcome outcome = loadBlockFile(e, path);
    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(outcome.path, path);
    // This kind is told apart by the outcome alone; each other refusal must come with a reason.
    if (kind != BlockFileOutcome::Format9809)
        QVERIFY(!outcome.reason.isEmpty());
    QVERIFY(e == before);
}

// The macro needs only the class declaration, so member functions may still be defined after it.
QTEST_MAIN(TestEntryValue)
void TestEntryValue::nextFreeDataFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    // An empty set of taken names still moves the number on: the result is the next name, not the
    // given one if free.
    const QStringList none;
    QTest::newRow("number counts up")
        << "Cu-0001.dat" << QStringList { "Cu-0001.dat" } << "Cu-0002.dat";
    QTest::newRow("taken names are skipped")
        << "Cu-0001.dat" << QStringList { "Cu-0001.dat", "Cu-0002.dat", "Cu-0003.dat" }
        << "Cu-0004.dat";
    // Leading zeros are kept, as 0001 becomes 0002, but the width is no limit: 99 becomes 100.
    QTest::newRow("width grows when needed") << "Fe_99.dat" << none << "Fe_100.dat";
    // Only the last dot starts the extension, so the stem is run2.v1 and its last number is
    // counted up while run2 stays.
    QTest::newRow("the last number of the stem") << "run2.v1.dat" << none << "run2.v2.dat";
    QTest::newRow("no extension") << "S12" << none << "S13";
    QTest::newRow("stem without a number") << "Cu.dat" << QStringList { "Cu.dat" } << "Cu-0002.dat";
    // The dot lies before the slash and so is no extension; the new number goes to the end of the
    // whole name.
    QTest::newRow("dot in a folder name") << "sub.d/Cu" << none << "sub.d/Cu-0002";
    QTest::newRow("empty stays empty") << "" << none << "";
    QTest::newRow("blank stays blank") << "  " << none << "  ";
    // Twenty digits exceed the largest signed 64-bit number, 9223372036854775807. They are kept as
    // text, and the name gets -0002 like a stem without a number.
    QTest::newRow("a number too long for counting")
        << "x12345678901234567890.dat" << none << "x12345678901234567890-0002.dat";
}

void TestEntryValue::nextFreeDataFile()
{
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    // The leading colons are needed: inside the class the plain name means this test slot, which
    // hides the function under test.
    QCOMPARE(::nextFreeDataFile(name, QSet<QString>(taken.begin(), taken.end())), expected);
}

#include "tst_entryvalue.moc"
