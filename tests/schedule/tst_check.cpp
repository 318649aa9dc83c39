// The check of a schedule on entry values: each finding from a value built by
// its values list, the findings that need the whole schedule, and how the
// findings reach the entries' check results.
#include "schedule/check.h"

#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"
#include "schedule/csv.h"
#include "tests/common/testsupport.h"
#include "tests/schedule/entrycases.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The resource initialiser lives at global scope.
static void initResources()
{
    // The macro declares the resource's init function where it is used, so inside a namespace it
    // would name a function that does not exist and the link would fail.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

using entrycases::fillTables;
using entrycases::userBlocks;

// Positions of the values list that the rows change.
enum Item {
    // The gaps are fields no row changes. From position 18 on each block takes three texts, start,
    // points and step, so block 2 starts at 21 and block 4's step is at 29.
    HolderItem = 0,
    SampleItem = 1,
    DataFileItem = 4,
    ElementItem = 5,
    EdgeItem = 6,
    CrystalItem = 9,
    ScanTypeItem = 10,
    BlockSetupItem = 12,
    BlockFileItem = 14,
    TimesItem = 15,
    CountItem = 16,
    UnitItem = 17,
    FirstBlockItem = 18
};

// Four rising blocks on iron's K edge, as the demo's Fe2O3 entry has them.
const QStringList ironBlocks { "R-200", "34", "5", "R-30", "100", "0.5", "R20", "40", "3", "R140",
    "70", "10" };

// A Step entry on iron's K edge with the blocks above, one time per block:
// nothing in it is wrong.
QStringList cleanValues()
{
    // Each block ends where the next one starts: -200 + 34 * 5 = -30, -30 + 100 * 0.5 = 20, 20 +
    // 40 * 3 = 140, and the last ends 840 eV above the edge. Rows that change one text rely on the
    // rest staying consistent.
    return userBlocks(QStringLiteral("Fe"), QStringLiteral("Step"), QStringLiteral("1,1,2,4"), 4,
        QStringLiteral("eV"), ironBlocks);
}

// Works on its own copy, so calls can be nested to change several fields. The item must exist in
// the list; nothing is appended.
QStringList with(QStringList values, int item, const QString& text)
{
    values[item] = text;
    return values;
}

// The clean values with one block text (start, points or step) replaced.
QStringList withBlockText(int text, const QString& value)
{
    // The number counts through all block texts, three per block: 0 is block 1's start, 3 block
    // 2's start, 5 block 2's step and 11 block 4's step.
    return with(cleanValues(), FirstBlockItem + text, value);
}

// Changes the block setup only. The file name is a separate field, which the rows set with
// BlockFileItem.
QStringList defFile(const QStringList& values)
{
    return with(values, BlockSetupItem, QStringLiteral("Def. File"));
}

// A new entry with a values list applied, as a schedule file gives it.
EntryValue entryFrom(const QStringList& values)
{
    // The two lists handed to setValues are dropped on purpose: the checks read what the import
    // found from the entry itself, in importErrors and importWarnings.
    EntryValue entry = EntryValue::newEntry();
    QStringList errors;
    QStringList warnings;
    entry.setValues(values, errors, warnings);
    return entry;
}

// "E Target Elm." for an error, "W File Name" for a warning.
QStringList kinds(const QVector<CheckFinding>& findings)
{
    // Keeps the order of the findings, so comparing with an expected list also tests the order. A
    // finding without a field gives "E " with the blank at its end.
    QStringList out;
    for (const CheckFinding& f : findings)
        out << (f.error ? QStringLiteral("E ") : QStringLiteral("W ")) + f.field;
    return out;
}

// The texts in the order of the findings, errors and warnings mixed.
QStringList messages(const QVector<CheckFinding>& findings)
{
    QStringList out;
    for (const CheckFinding& f : findings)
        out << f.message;
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // A short or failed write gives another count than bytes.size() and so false. The file is
    // closed when it goes out of scope, so its contents are on disk before a check opens it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs the private slots by name: a slot ending in _data supplies the rows for the slot
// without the ending, initTestCase runs once before all tests, and init runs before every row. The
// tests share the global crystal and X-ray tables, while entries and files are made anew for each
// row.
class TestCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void checkEntry_data();
    void checkEntry();
    void repeatedDataFileNames_data();
    void repeatedDataFileNames();
    void demoScheduleHasNoError();
    void findingsBecomeCheckResults();
    void importFindingsStayApartFromCheckResults();
    void unknownChoiceHoldsUntilAnotherIsChosen();
};

void TestCheck::initTestCase()
{
    // The registration has to come first, as a path starting with ":" can only be opened once its
    // resource is known. If the read fails, Qt Test runs none of the tests.
    initResources();
    xrayData.clear();
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
}

void TestCheck::init()
{
    // Done before every row because a row may add a line to the shared crystals table.
    fillTables();
}

void TestCheck::checkEntry_data()
{
    // values: the entry's values list; its block file name is made a path in
    // the row's directory. blockFile: the contents of that file (null: no
    // file). crystal: a "Crystal" line added to the site's crystals (empty:
    // none). expected: the kinds and fields of the findings, in order.
    // mentions: a text the messages must hold.
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QByteArray>("blockFile");
    QTest::addColumn<QString>("crystal");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("mentions");

    const QStringList none;
    // A default constructed QByteArray is null, which is what checkEntry tests for. An empty but
    // non-null one would create an empty file instead.
    const QByteArray noFile;
    const QString site;
    // A bare name here; checkEntry puts the row's temporary directory in front of it.
    const QString blockFileName = QStringLiteral("blocks.prm");
    // Two rising blocks around iron's K edge, times 1 and 2.
    const QByteArray risingFile = "N 2\nU 0\nB 0 7000 100 1\nB 1 7100 50 2\nB 2 7200 0 0\n";

    QTest::newRow("Step entry with rising user blocks: nothing found")
        << cleanValues() << noFile << site << none << QString();
    // MyBlock.prm is named but never written: with standard blocks the file is not read, so its
    // absence must not be reported. The one block runs from 300 eV below the edge to 1100 above
    // it, as 4666 * 0.300043 is about 1400.
    QTest::newRow("Quick entry with the standard blocks: nothing found") << QStringList { "1",
        "S001", "Cu foil", "", "Cu-foil-0001.dat", "Cu", "K", "-", "-", "-", "Quick", "Trans",
        "Standard", "XAFS", "MyBlock.prm", "300", "1", "eV", "R-300", "4666",
        "0.300043" } << noFile << site << none << QString();

    // The element and its edge.
    QTest::newRow("element nobody knows") << with(cleanValues(), ElementItem, "Xx") << noFile
                                          << site << QStringList { "E Target Elm." } << "\"Xx\"";
    QTest::newRow("element given by its atomic number is known")
        << with(cleanValues(), ElementItem, "26") << noFile << site << none << QString();
    QTest::newRow("empty element: one error, the import's is not repeated")
        << with(cleanValues(), ElementItem, "") << noFile << site << QStringList { "E Target Elm." }
        << "No target element";
    QTest::newRow("hydrogen has no K edge")
        << with(cleanValues(), ElementItem, "H") << noFile << site
        << QStringList { "E Target Edge" } << "H has no K edge";
    QTest::newRow("lithium has no L3 edge")
        << with(with(cleanValues(), ElementItem, "Li"), EdgeItem, "L3") << noFile << site
        << QStringList { "E Target Edge" } << "Li has no L3 edge";
    // The warning is expected before the error, so findings are not sorted by severity.
    QTest::newRow("edge name nobody knows: the default edge is used, the import reports it")
        << with(cleanValues(), EdgeItem, "M5") << noFile << site
        << QStringList { "W Target Edge", "E Target Edge" } << "\"M5\"";
    QTest::newRow("edge given by its number is known")
        << with(cleanValues(), EdgeItem, "0") << noFile << site << none << QString();

    // The crystal for the edge and for every block position.
    QTest::newRow("no crystal reaches sulphur's K edge")
        << with(cleanValues(), ElementItem, "S") << noFile << site
        << QStringList { "E Mono. Cryst." } << "No crystal reaches the K edge";
    QTest::newRow("chosen crystal does not reach the edge")
        << with(cleanValues(), CrystalItem, "Si(311)") << noFile << site
        << QStringList { "E Mono. Cryst." } << "Si(311) does not reach";
    QTest::newRow("crystal chosen by an alias reaches the edge")
        << with(cleanValues(), CrystalItem, "Si111") << noFile << site << none << QString();
    // Silicon's K edge, near 1839 eV, lies inside Low's range of 1000 to 2000 eV, but a lattice
    // spacing of 3.13553 A diffracts only above 12398 / (2 * 3.13553), about 1977 eV. The range
    // alone would let the crystal pass; the Bragg condition does not.
    QTest::newRow("automatic crystal without a Bragg angle at the edge")
        << with(cleanValues(), ElementItem, "Si") << noFile << "Low 3.13553 1000 2000"
        << QStringList { "E Mono. Cryst." } << "Low has no Bragg angle";
    // Text 11 is block 4's step: 70 points of 1000 eV from 140 above the edge end 70140 eV above
    // it.
    QTest::newRow("last block ends beyond the crystal's range") << withBlockText(11,
        "1000") << noFile << site << QStringList { "E Blocks" } << "Block 4 ends";
    // A start without the leading R is an energy of its own, not an offset from the edge, hence
    // the 3900 eV in the message.
    QTest::newRow("first block starts below the crystal's range") << withBlockText(
        0, "3900") << noFile << site << QStringList { "E Blocks" } << "Block 1 starts at 3900 eV";
    // Wide covers 1500 eV by its range, yet that is below the 1977 eV where its spacing first
    // gives a Bragg angle. Iron's edge itself is fine, so the finding belongs to the blocks and
    // not to the crystal.
    QTest::newRow("block starts where the crystal has no Bragg angle")
        << with(withBlockText(0, "1500"), CrystalItem, "Wide") << noFile
        << "Wide 3.13553 1000 20000" << QStringList { "E Blocks" } << "no Bragg angle";

    // Sent blocks: rising, with points and a step up in energy.
    QTest::newRow("second block starts below the first")
        << withBlockText(3, "R-300") << noFile << site << QStringList { "E Blocks" }
        << "Block 2 starts";
    // The same falling start as in the row before; only the block setup differs, and that alone
    // decides whether the order of the blocks is checked.
    QTest::newRow("falling blocks of a Standard entry are the target's own: not checked")
        << with(withBlockText(3, "R-300"), BlockSetupItem, "Standard") << noFile << site << none
        << QString();
    QTest::newRow("block with 0 points")
        << withBlockText(1, "0") << noFile << site << QStringList { "E Blocks" } << "\"0\" points";
    QTest::newRow("points that are no number") << withBlockText(4, "many") << noFile << site
                                               << QStringList { "E Blocks" } << "\"many\" points";
    QTest::newRow("step 0") << withBlockText(2, "0") << noFile << site << QStringList { "E Blocks" }
                            << "step \"0\"";
    QTest::newRow("negative step in eV")
        << withBlockText(5, "-0.5") << noFile << site << QStringList { "E Blocks" } << "\"-0.5\"";
    // A longer wavelength is a lower energy, so in A a rising scan has negative steps: 0.05 - 50 *
    // 0.001 = 0, just where the second block starts, which then goes on to -0.05.
    QTest::newRow("negative steps in A rise in energy") << userBlocks(
        "Fe", "Step", "1,1", 2, "A", { "R0.05", "50", "-0.001", "R0", "50", "-0.001" })
                                                        << noFile << site << none << QString();
    // Only the first block's sign is turned round, so exactly one finding is due.
    QTest::newRow("positive step in A falls in energy")
        << userBlocks("Fe", "Step", "1,1", 2, "A", { "R0.05", "50", "0.001", "R0", "50", "-0.001" })
        << noFile << site << QStringList { "E Blocks" } << "in A a step up";

    // Measuring times.
    QTest::newRow("time that is no number") << with(cleanValues(), TimesItem, "1,x,2,4") << noFile
                                            << site << QStringList { "E Meas. Time(s)" } << "\"x\"";
    QTest::newRow("time 0") << with(cleanValues(), TimesItem, "1,0,2,4") << noFile << site
                            << QStringList { "E Meas. Time(s)" } << "\"0\" is not above 0";
    QTest::newRow("negative time") << with(cleanValues(), TimesItem, "1,-1,2,4") << noFile << site
                                   << QStringList { "E Meas. Time(s)" } << "\"-1\"";
    // An empty list stands for itself: the count warning, which would say 0 of 4, is held back.
    QTest::newRow("no time at all: one error, no count warning")
        << with(cleanValues(), TimesItem, "") << noFile << site << QStringList { "E Meas. Time(s)" }
        << "No measuring time";
    QTest::newRow("fewer times than blocks")
        << with(cleanValues(), TimesItem, "1,2") << noFile << site
        << QStringList { "W Meas. Time(s)" } << "for 2 of 4 blocks";
    QTest::newRow("one time for four blocks")
        << with(cleanValues(), TimesItem, "3") << noFile << site
        << QStringList { "W Meas. Time(s)" } << "for 1 of 4 blocks";
    QTest::newRow("more times than blocks")
        << with(cleanValues(), TimesItem, "1,1,2,4,8") << noFile << site
        << QStringList { "W Meas. Time(s)" } << "5 times are given for 4 blocks";
    // The leading and the doubled blank must not count as empty times; the text holds four times
    // for four blocks.
    QTest::newRow("times separated by blanks")
        << with(cleanValues(), TimesItem, " 1 1  2 4") << noFile << site << none << QString();
    // Here both are reported, unlike with the empty list: a bad time does not hide that later
    // blocks have none.
    QTest::newRow("bad time and a missing one: error and warning")
        << with(cleanValues(), TimesItem, "1,x") << noFile << site
        << QStringList { "E Meas. Time(s)", "W Meas. Time(s)" } << "\"x\"";

    // Block definition files of Def. File entries.
    QTest::newRow("block file with rising blocks and its times: nothing found")
        << defFile(with(cleanValues(), BlockFileItem, blockFileName)) << risingFile << site << none
        << QString();
    // The entry's own second block falls and would be an error if it were looked at. The entry
    // also lists four times while the file has two blocks, so the times have to come from the file
    // as well, or a count warning would appear.
    QTest::newRow("the file's blocks are checked, not the entry's own")
        << defFile(with(withBlockText(3, "R-300"), BlockFileItem, blockFileName)) << risingFile
        << site << none << QString();
    // A block's step follows from the next B line's start: (7100 - 7200) / 100 = -1 eV for the
    // first block and (7300 - 7100) / 50 = 4 eV for the second. One error is for the lower start,
    // the other for the negative step.
    QTest::newRow("block file whose second block starts lower")
        << defFile(with(cleanValues(), BlockFileItem, blockFileName))
        << QByteArray("N 2\nU 0\nB 0 7200 100 1\nB 1 7100 50 2\nB 2 7300 0 0\n")
        << site
        // Points give the steps, so the falling first block has a step down too.
        << QStringList { "E Blocks", "E Blocks" } << "Block 2 starts at 7100 eV";
    // The last number of a B line is the time. The closing line has a time of 0 too, but it only
    // marks where block 2 ends, so a single error is expected.
    QTest::newRow("block file with a time 0")
        << defFile(with(cleanValues(), BlockFileItem, blockFileName))
        << QByteArray("N 2\nU 0\nB 0 7000 100 0\nB 1 7100 50 2\nB 2 7200 0 0\n") << site
        << QStringList { "E Meas. Time(s)" } << "\"0\"";
    // The name is still made a path in the temporary directory, where no file was written.
    QTest::newRow("block file that does not exist")
        << defFile(with(cleanValues(), BlockFileItem, blockFileName)) << noFile << site
        << QStringList { "E Def. File" } << "Cannot open";
    QTest::newRow("file that is no block file")
        << defFile(with(cleanValues(), BlockFileItem, blockFileName))
        << QByteArray("hello, world\n") << site << QStringList { "E Def. File" }
        << "is not a block definition file";
    QTest::newRow("9809 data file") << defFile(with(cleanValues(), BlockFileItem, blockFileName))
                                    << QByteArray("9809     KEK-PF  BL12C\n") << site
                                    << QStringList { "E Def. File" } << "9809 data file";
    QTest::newRow("no block file name")
        << defFile(with(cleanValues(), BlockFileItem, "")) << noFile << site
        << QStringList { "E Def. File" } << "No block definition file";
    // No file is written under that name, so reading it would show up as a "Cannot open" error.
    QTest::newRow("block file of a Def. User entry is not read")
        << with(cleanValues(), BlockFileItem, blockFileName) << noFile << site << none << QString();

    // Data file name.
    QTest::newRow("empty data file name") << with(cleanValues(), DataFileItem, "") << noFile << site
                                          << QStringList { "W File Name" } << "No data file name";
    QTest::newRow("data file name climbing out of its folder")
        << with(cleanValues(), DataFileItem, "../x.dat") << noFile << site
        << QStringList { "W File Name" } << "\"../x.dat\" climbs out";
    // The first ".." only undoes "fe"; the second one leaves the folder. Backslashes must count as
    // separators for this to be seen.
    QTest::newRow("data file name climbing out in the middle, Windows separators")
        << with(cleanValues(), DataFileItem, "fe\\..\\..\\x.dat") << noFile << site
        << QStringList { "W File Name" } << "climbs out";
    QTest::newRow("absolute data file name")
        << with(cleanValues(), DataFileItem, "/tmp/x.dat") << noFile << site
        << QStringList { "W File Name" } << "\"/tmp/x.dat\" is an absolute path";
    QTest::newRow("data file name with a drive letter")
        << with(cleanValues(), DataFileItem, "C:\\data\\x.dat") << noFile << site
        << QStringList { "W File Name" } << "absolute path";
    // The message has to show control characters in a readable form, not pass them on raw. In the
    // literal the dot ends the \x1b escape; a hex digit in its place would become part of it.
    QTest::newRow("data file name with a tab and an escape")
        << with(cleanValues(), DataFileItem, QStringLiteral("fe\t1\x1b.dat")) << noFile << site
        << QStringList { "W File Name" }
        << "\"fe<U+0009>1<U+001B>.dat\" holds control "
           "characters (U+0009, U+001B)";
    // Only a whole path part of ".." climbs; dots inside a longer name do not.
    QTest::newRow("data file name in a subfolder, dots in the name: nothing found")
        << with(cleanValues(), DataFileItem, "fe/..x..dat") << noFile << site << none << QString();

    // What the import found.
    QTest::newRow("import: holder and sample empty")
        << with(with(cleanValues(), HolderItem, ""), SampleItem, "") << noFile << site
        << QStringList { "E Holder No." } << "Holder No. or Sample ID must be specified.";
    QTest::newRow("import: block count out of range")
        << with(cleanValues(), CountItem, "0") << noFile << site << QStringList { "W Blocks" }
        << "out of range";
    // Keeps the 18 fields and six block texts, which is two whole blocks, while the count field
    // still says 4.
    QTest::newRow("import: list ends inside the user's blocks")
        << QStringList(cleanValues().mid(0, FirstBlockItem + 6)) << noFile << site
        << QStringList { "E Blocks" } << "holds 2 of 4 blocks";
    // The same shortened list is only a warning here, as standard blocks are not taken from the
    // user.
    QTest::newRow("import: list ends inside the standard blocks")
        << QStringList(with(cleanValues(), BlockSetupItem, "Standard").mid(0, FirstBlockItem + 6))
        << noFile << site << QStringList { "W Blocks" } << "holds 2 of 4 blocks";
    // With a single field the list is refused as a whole, so the finding names no field and
    // nothing is said about the values a new entry starts with.
    QTest::newRow("import: a line of prose is no Cu K entry")
        << QStringList { "Remember to check the beam at 9 pm" } << noFile << site
        << QStringList { "E " } << "holds 1 of the 18 fields";
    QTest::newRow("import: scan type nobody knows")
        << with(cleanValues(), ScanTypeItem, "Stpe") << noFile << site
        << QStringList { "E Scan Type" } << "\"Stpe\"";
    QTest::newRow("import: crystal nobody knows")
        << with(cleanValues(), CrystalItem, "Si(333)") << noFile << site
        << QStringList { "E Mono. Cryst." } << "\"Si(333)\"";
    // Units are matched with their letter case: "eV" is known, "ev" is not.
    QTest::newRow("import: unit nobody knows") << with(cleanValues(), UnitItem, "ev") << noFile
                                               << site << QStringList { "E Unit" } << "\"ev\"";
    QTest::newRow("import and check findings together")
        << with(with(cleanValues(), CountItem, "0"), ElementItem, "Xx") << noFile << site
        << QStringList { "E Target Elm.", "W Blocks" } << "\"Xx\"";
}

void TestCheck::checkEntry()
{
    QFETCH(QStringList, values);
    QFETCH(QByteArray, blockFile);
    QFETCH(QString, crystal);
    QFETCH(QStringList, expected);
    QFETCH(QString, mentions);

    // One directory per row, removed with its files at the end of the function. It has to outlive
    // the checks below, as these read the block file from it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // value() gives an empty text for a list too short to have the field, where at() would assert.
    // An empty name stays empty, as joined to the directory it would no longer count as missing.
    if (!values.value(BlockFileItem).isEmpty()) {
        const QString path = dir.filePath(values.at(BlockFileItem));
        if (!blockFile.isNull())
            QVERIFY(writeFile(path, blockFile));
        values[BlockFileItem] = path;
    }
    if (!crystal.isEmpty())
        crystals.addLine(crystal);

    const EntryValue entry = entryFrom(values);
    // The leading :: is needed, since the test slot of the same name hides the function. The index
    // 7 is arbitrary but not 0, so a finding that never received its entry is noticed.
    const QVector<CheckFinding> findings = ::checkEntry(entry, 7);
    QCOMPARE(kinds(findings), expected);
    for (const CheckFinding& f : findings) {
        QCOMPARE(f.entry, 7);
        QVERIFY(!f.message.isEmpty());
    }
    const QString all = messages(findings).join(QLatin1Char('\n'));
    // An empty mentions is contained in every text, so rows without findings pass here.
    QVERIFY2(all.contains(mentions), qPrintable(all));
    // A schedule of the one entry finds the same.
    QCOMPARE(checkSchedule({ entry }).size(), findings.size());
}

void TestCheck::repeatedDataFileNames_data()
{
    // dataFiles: one entry each. expected: "entry kind field: the entry named".
    QTest::addColumn<QStringList>("dataFiles");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("names of their own: nothing found")
        << QStringList { "a.dat", "b.dat", "c.dat" } << QStringList();
    QTest::newRow("two entries share a name: each names the other") << QStringList { "a.dat",
        "b.dat", "a.dat" } << QStringList { "1 E File Name: entry 3", "3 E File Name: entry 1" };
    QTest::newRow("three entries share a name: the first names the second, the others the first")
        << QStringList { "a.dat", "a.dat", "a.dat" }
        << QStringList { "1 E File Name: entry 2", "2 E File Name: entry 1",
               "3 E File Name: entry 1" };
    QTest::newRow("two pairs") << QStringList { "a.dat", "b.dat", "b.dat", "a.dat" }
                               << QStringList { "1 E File Name: entry 4", "2 E File Name: entry 3",
                                      "3 E File Name: entry 2", "4 E File Name: entry 1" };
    // Two empty names are equal texts too, but must not be reported as a shared file.
    QTest::newRow("empty names are warned about, not repeated names")
        << QStringList { "", "", "c.dat" }
        << QStringList { "1 W File Name: No data file name", "2 W File Name: No data file name" };
    QTest::newRow("names that differ in letter case are different files")
        << QStringList { "A.dat", "a.dat" } << QStringList();
}

void TestCheck::repeatedDataFileNames()
{
    QFETCH(QStringList, dataFiles);
    QFETCH(QStringList, expected);

    QVector<EntryValue> entries;
    // The entries differ in nothing but the data file name, so every finding comes from the names.
    for (const QString& name : dataFiles)
        entries << entryFrom(with(cleanValues(), DataFileItem, name));
    const QVector<CheckFinding> findings = checkSchedule(entries);
    // Comparing the sizes first keeps expected.at(i) within range in the loop.
    QCOMPARE(findings.size(), expected.size());
    for (int i = 0; i < findings.size(); ++i) {
        const CheckFinding& f = findings.at(i);
        // Findings count entries from 0, while the messages and the expected texts count from 1.
        const QString kind = QStringLiteral("%1 %2 %3")
                                 .arg(f.entry + 1)
                                 .arg(f.error ? QLatin1Char('E') : QLatin1Char('W'))
                                 .arg(f.field);
        const QString& want = expected.at(i);
        // Splits at the first ": " only. In "1 E File Name: entry 3" it is at 13, so the kind is
        // the first 13 characters and the message text starts at 15.
        const int colon = want.indexOf(QLatin1String(": "));
        QCOMPARE(kind, want.left(colon));
        QVERIFY2(f.message.contains(want.mid(colon + 2)), qPrintable(f.message));
    }
}

void TestCheck::demoScheduleHasNoError()
{
    Csv csv;
    QVector<EntryValue> entries;
    QVERIFY(csv.readCsv(testsupport::demoDir() + QStringLiteral("/schedule.csv"), entries));
    QCOMPARE(entries.size(), 4);
    const QVector<CheckFinding> findings = checkSchedule(entries);
    QStringList found;
    for (const CheckFinding& f : findings)
        found << QStringLiteral("entry %1, %2: %3").arg(f.entry + 1).arg(f.field, f.message);
    // Errors are tested apart from warnings, so a failure tells which of the two the demo has.
    // Both print all the findings.
    QVERIFY2(!hasErrors(findings), qPrintable(found.join(QLatin1Char('\n'))));
    QVERIFY2(findings.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void TestCheck::findingsBecomeCheckResults()
{
    QVector<EntryValue> entries { entryFrom(with(cleanValues(), ElementItem, "Xx")),
        entryFrom(cleanValues()), entryFrom(with(cleanValues(), TimesItem, "1,x,2")) };
    // All three entries come with the same data file name from the clean values. Renaming the
    // first and the last leaves the middle one a name of its own; otherwise it would get a shared
    // name error and not be clean.
    entries[0].dataFile = QStringLiteral("same.dat");
    entries[2].dataFile = QStringLiteral("same.dat");
    // What an earlier check left on the clean entry goes.
    entries[1].errors = QStringList { QStringLiteral("old error") };
    entries[1].warnings = QStringList { QStringLiteral("old warning") };

    const QVector<CheckFinding> findings = checkSchedule(entries);
    applyFindings(entries, findings);

    QStringList errors[3];
    QStringList warnings[3];
    // Picks the array by severity, then the entry's list in it, which builds the expected results
    // in the order of the findings.
    for (const CheckFinding& f : findings)
        (f.error ? errors : warnings)[f.entry] << f.message;
    QCOMPARE(errors[0].size(), 2); // the element and the shared name
    QCOMPARE(errors[2].size(), 2); // the time and the shared name
    QCOMPARE(warnings[2].size(), 1); // three times for four blocks
    // The lists are compared whole, so applyFindings must keep the order and add nothing of its
    // own.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(entries[i].errors, errors[i]);
        QCOMPARE(entries[i].warnings, warnings[i]);
    }
    QVERIFY(entries[1].errors.isEmpty());
    QVERIFY(entries[1].warnings.isEmpty());
}

void TestCheck::importFindingsStayApartFromCheckResults()
{
    const QString holderMissing = QStringLiteral("Holder No. or Sample ID must be specified.");
    // Holder and sample are both emptied, as the import is content with either of them. The count
    // of 0 adds a warning that does not depend on them.
    QVector<EntryValue> entries { entryFrom(
        with(with(with(cleanValues(), HolderItem, ""), SampleItem, ""), CountItem, "0")) };
    QCOMPARE(entries[0].importErrors, QStringList { holderMissing });
    QCOMPARE(entries[0].importWarnings.size(), 1);
    QCOMPARE(entries[0].errors, entries[0].importErrors);

    const QVector<CheckFinding> first = checkSchedule(entries);
    QCOMPARE(kinds(first), (QStringList { "E Holder No.", "W Blocks" }));
    applyFindings(entries, first);
    QCOMPARE(entries[0].importErrors, QStringList { holderMissing });
    // A second check reads the import's findings, not the results of the first.
    QCOMPARE(checkSchedule(entries), first);

    // Once a sample is given the import's complaint no longer holds; its
    // warning about the block count does.
    entries[0].sampleId = QStringLiteral("S1");
    QCOMPARE(kinds(checkSchedule(entries)), QStringList { "W Blocks" });
    // The check leaves the outdated complaint out of its findings but does not delete it from the
    // import's record.
    QCOMPARE(entries[0].importErrors, QStringList { holderMissing });
}

void TestCheck::unknownChoiceHoldsUntilAnotherIsChosen()
{
    // "Stpe" left the entry a Quick one; its blocks are not the user's.
    QVector<EntryValue> entries { entryFrom(with(cleanValues(), ScanTypeItem, "Stpe")) };
    // The cast gives both sides of QCOMPARE the same type, as it does not compare an int with an
    // enum.
    QCOMPARE(entries[0].scanType, int(EntryValue::QuickScan));
    const QVector<CheckFinding> first = checkSchedule(entries);
    QCOMPARE(kinds(first), QStringList { "E Scan Type" });
    QVERIFY(hasErrors(first));

    // Check replaces the entry's results with its findings: the import's stays.
    applyFindings(entries, first);
    // Only errors are expected, so the messages can be compared with the entry's errors alone.
    QCOMPARE(entries[0].errors, messages(first));
    QCOMPARE(checkSchedule(entries), first);

    // Other edits leave it; choosing a scan type answers it.
    entries[0].sampleId = QStringLiteral("S2");
    QCOMPARE(checkSchedule(entries), first);
    // The choice is made through selectScanType, not by writing the scanType field. Afterwards no
    // finding is left, so the blocks and times also have to hold for a Step entry.
    entries[0].selectScanType(EntryValue::StepScan);
    QCOMPARE(kinds(checkSchedule(entries)), QStringList());
}

// Runs with a core application only, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCheck)
#include "tst_check.moc"
