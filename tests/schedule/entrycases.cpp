/*
 * Supplies the data tables for tests of schedule entries, from imported value lists and block
 * editing to refused block files, with helpers that build the inputs. The table functions call
 * QTest::addColumn and newRow, so they must run while Qt Test collects a test's data. Their rows
 * carry both the input and the result expected of it. Many of those results assume the crystals
 * and choices that fillTables puts into the global tables, which clearTables empties again. Import
 * rows start from a complete 18-field line made by valuesWithBlocks and then change, cut or extend
 * it, so field positions matter throughout.
 */
#include "entrycases.h"

#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"
#include "schedule/entryvalue.h"
#include "tests/common/testsupport.h"

#include <QtTest>

namespace entrycases {

// Replaces the global crystal table and then fills the option tables. The expected messages spell
// out these crystal names in this order, and edgeResolution repeats two of the spacings, so an
// edit here has to be carried into those rows.
void fillTables()
{
    // Clearing first makes a second call end with the same three crystals instead of adding them
    // again.
    crystals.clear();
    // The three energy ranges adjoin at 20000 and 40000 eV and end at 70000 eV. This decides the
    // crystal expected for an edge: silver's K edge, near 25.5 keV, falls to Si(311), while lead's
    // K edge, near 88 keV, lies beyond all three. The two trailing names are aliases, the second
    // quoted because it holds a blank.
    crystals.addLine(QStringLiteral("Si(111) 3.13553 4000 20000 Si111 \"Si 111\""));
    crystals.addLine(QStringLiteral("Si(311) 1.63747 20000 40000 Si311"));
    crystals.addLine(QStringLiteral("Si(511) 1.04517 40000 70000 Si511"));
    testsupport::fillOptionTables();
}

void clearTables()
{
    crystals.clear();
    // Option tables are globals too, so choices left in them would still be there for whatever
    // test runs next in the same process.
    for (OptionTable* t : { &darkOptions, &tuneOptions, &scanTypeOptions, &measModeOptions,
             &blkSetupOptions, &stdTypeOptions })
        t->clear();
}

// Gives the edge energy in eV from a table that holds keV. The index runs 0 for K, then 1 to 3 for
// L1 to L3, and is not checked here. Expected energies taken through this function follow the
// X-ray table if its figures are updated.
double edgeOf(const QString& symbol, int edge)
{
    return xrayData.byName(symbol).edges[std::size_t(edge)].value * 1000.0;
}

namespace {

// Takes the list by value, so the caller's list stays as it was and calls can be nested inside a
// row. The item must already exist, because indexing a QStringList does not extend it.
QStringList with(QStringList values, int item, const QString& text)
{
    values[item] = text;
    return values;
}

} // namespace

// Builds a line of 18 fixed fields followed by block texts. The count is free text and is not tied
// to the number of triples, which lets a row claim three blocks and deliver one. Extra items come
// after the triples and leave the last block incomplete.
QStringList valuesWithBlocks(const QString& count, int triples, int extraItems)
{
    // Positions used by other rows: 5 element, 6 edge, 9 crystal, 10 scan type, 12 block
    // definition, 15 times, 16 block count, 17 unit. Inserting a field here shifts them and breaks
    // each row that replaces an item by number.
    QStringList v { "H1", "S1", "note", "", "Fe-0001.dat", "Fe", "K", "-", "-", "-", "Step",
        "Trans", "Def. User", "XAFS", "MyBlock.prm", "1,1,1,1", count, "eV" };
    // A block takes three items: start, points and step. Starts climb by 100 from R-200 and points
    // from 10, so block 2 reads R0, 12, 10 and begins at item 18 + 3 * 2 = 24. Distinct values
    // show which blocks were really read.
    for (int i = 0; i < triples; ++i)
        v << QStringLiteral("R%1").arg(-200 + 100 * i) << QStringLiteral("%1").arg(10 + i)
          << QStringLiteral("10");
    // R900 matches none of the starts in the short lists nor a standard one, so it is recognisable
    // where it lands.
    for (int i = 0; i < extraItems; ++i)
        v << QStringLiteral("R900");
    return v;
}

// Unlike valuesWithBlocks, this takes the block texts from the caller. The block count must agree
// with them, three texts to a block, since nothing here compares the two.
QStringList userBlocks(const QString& element, const QString& scanType, const QString& times,
    int blocks, const QString& unit, const QStringList& blockTexts)
{
    return QStringList { "H1", "S1", "c", "", "d.dat", element, "K", "-", "-", "-", scanType,
        "Trans", "Def. User", "XAFS", "MyBlock.prm", times, QString::number(blocks), unit }
    + blockTexts;
}

// Lists the findings expected from reading a value list, with errors and warnings kept apart and
// in the order they are reported. A row with two empty lists says the input is accepted without
// remark.
void importFindings()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("warnings");

    const QString holderMessage = QStringLiteral("Holder No. or Sample ID must be specified.");
    const QString elementMessage = QStringLiteral("Target Element must be specified.");
    // The number is the size of the list as given, empty texts included: the first row has seven
    // items, four of them empty, and is reported as 7 of 18.
    const auto shortList = [](int size) {
        return QStringLiteral("The values list holds %1 of the 18 fields of a schedule line; the "
                              "missing fields keep their values.")
            .arg(size);
    };
    QTest::newRow("holder, sample and element empty: both errors, in order, and the short list")
        << QStringList { "", "", "note", "", "x.dat", "", "K" }
        << QStringList { holderMessage, elementMessage, shortList(7) } << QStringList();
    QTest::newRow("an empty list: both errors and the short list")
        << QStringList() << QStringList { holderMessage, elementMessage, shortList(0) }
        << QStringList();
    QTest::newRow("five columns: the element is missing and the list is short")
        << QStringList { "1", "S1", "note", "ref", "x.dat" }
        << QStringList { elementMessage, shortList(5) } << QStringList();
    // The sentence lands in the first field and so counts as a holder number. That is why only the
    // element and the length are reported, not the missing holder.
    QTest::newRow("a line of prose is one short field")
        << QStringList { "Remember to check the beam at 9 pm" }
        << QStringList { elementMessage, shortList(1) } << QStringList();
    QTest::newRow("holder only is enough")
        << with(valuesWithBlocks("4", 4), 1, "") << QStringList() << QStringList();
    QTest::newRow("sample only is enough")
        << with(valuesWithBlocks("4", 4), 0, "") << QStringList() << QStringList();
    // A refused count produces the warning alone. Although no block texts follow, no second
    // finding about missing blocks is expected, because the four kept blocks were never promised
    // by the list.
    QTest::newRow("block count 0 is out of range")
        << valuesWithBlocks("0", 0) << QStringList()
        << QStringList { "Block count \"0\" is out of range 1 to 9; 4 blocks kept." };
    QTest::newRow("block count 10 is out of range")
        << valuesWithBlocks("10", 10) << QStringList()
        << QStringList { "Block count \"10\" is out of range 1 to 9; 4 blocks kept." };
    QTest::newRow("block count that is no number is out of range")
        << valuesWithBlocks("x", 0) << QStringList()
        << QStringList { "Block count \"x\" is out of range 1 to 9; 4 blocks kept." };
    QTest::newRow("user blocks: list ends after one block of three")
        << valuesWithBlocks("3", 1)
        << QStringList { "The values list holds 1 of 3 blocks; the other blocks keep their "
                         "values." }
        << QStringList();
    // The same shortage as in the row before, but item 12 now says Standard. Missing blocks are an
    // error when they are the user's own and only a warning when standard values can stand in for
    // them.
    QTest::newRow("standard blocks: list ends after one block of three")
        << with(valuesWithBlocks("3", 1), 12, "Standard") << QStringList()
        << QStringList {
               "The values list holds 1 of 3 blocks; the other blocks keep their values."
           };
    // Taking 17 items keeps the count at item 16 and loses the unit. The line is then short, and
    // that finding replaces the one about missing blocks.
    QTest::newRow("list ends at the block count")
        << QStringList(valuesWithBlocks("3", 0).mid(0, 17)) << QStringList { shortList(17) }
        << QStringList();
    QTest::newRow("list ends before the block count")
        << QStringList(valuesWithBlocks("3", 0).mid(0, 16)) << QStringList { shortList(16) }
        << QStringList();
    // Six blank texts replace fields 0 to 5, and mid(6) carries on from the edge, so the later
    // fields keep their positions and the count of -1 is still read as item 16.
    QTest::newRow("both errors and a warning")
        << QStringList(QStringList { "", "", "", "", "", "" } + valuesWithBlocks("-1", 0).mid(6))
        << QStringList { holderMessage, elementMessage }
        << QStringList { "Block count \"-1\" is out of range 1 to 9; 4 blocks kept." };

    // A choice text that names none of the field's choices is reported with
    // the column's caption and the text; the field shows what it held.
    const auto notAChoice = [](const QString& caption, const QString& text, const QString& choices,
                                const QString& shown) {
        // The four texts go into a single arg call, which substitutes them in one pass. Chained
        // calls would also replace a place marker that happened to occur inside an earlier text.
        return QStringLiteral("%1: \"%2\" is not one of the choices (%3); \"%4\" is shown instead.")
            .arg(caption, text, choices, shown);
    };
    const QString yesNo = QStringLiteral("-, Y, N");
    // Each row spoils one field. An empty crystal is a finding, whereas an empty edge is among the
    // allowed texts below. Edge names are also case-sensitive, unlike the dark and standard type
    // choices, which are accepted in lower case.
    const struct
    {
        const char* row;
        int item;
        const char* text;
        QString message;
    } unknown[] = {
        { "dark \"Maybe\"", 7, "Maybe", notAChoice("M. Dark", "Maybe", yesNo, "-") },
        { "tuning \"yes please\"", 8, "yes please",
            notAChoice("Tuning", "yes please", yesNo, "-") },
        { "crystal \"Si(333)\"", 9, "Si(333)",
            notAChoice("Mono. Cryst.", "Si(333)", "-, Si(111), Si(311), Si(511)", "-") },
        { "crystal left empty", 9, "",
            notAChoice("Mono. Cryst.", "", "-, Si(111), Si(311), Si(511)", "-") },
        { "scan type \"Stpe\"", 10, "Stpe",
            notAChoice("Scan Type", "Stpe", "Quick, Step", "Quick") },
        { "mode \"Transmision\"", 11, "Transmision",
            notAChoice("Meas. Mode", "Transmision", "Trans, Fluo", "Trans") },
        { "block set-up \"Def. Usr\"", 12, "Def. Usr",
            notAChoice(
                "Block Def. Type", "Def. Usr", "Standard, Def. File, Def. User", "Standard") },
        { "standard type \"XAFS2\"", 13, "XAFS2",
            notAChoice("Std. Type", "XAFS2", "XAFS, XANES, EXAFS", "XAFS") },
        { "unit \"electronvolt\"", 17, "electronvolt",
            notAChoice("Unit", "electronvolt", "eV, keV, A, deg", "eV") },
        { "edge \"M5\"", 6, "M5", notAChoice("Target Edge", "M5", "K, L1, L2, L3", "K") },
        { "edge in lower case", 6, "k", notAChoice("Target Edge", "k", "K, L1, L2, L3", "K") },
        { "edge number 4", 6, "4", notAChoice("Target Edge", "4", "K, L1, L2, L3", "K") },
    };
    // With four blocks announced and four delivered, the list has 18 + 12 = 30 items, so the
    // spoiled field is the only cause for a finding.
    for (const auto& u : unknown) {
        // A standard Step entry: the texts of its four blocks are given.
        QStringList values = with(valuesWithBlocks("4", 4), 12, "Standard");
        values[u.item] = QString::fromUtf8(u.text);
        QTest::newRow(qPrintable(QStringLiteral("unknown %1").arg(QString::fromUtf8(u.row))))
            << values << QStringList { u.message } << QStringList();
    }

    // What the configuration allows is read without a finding.
    const struct
    {
        const char* row;
        int item;
        const char* text;
    } allowed[] = {
        { "dark by synonym in lower case", 7, "yes" },
        { "tuning by label", 8, "N" },
        { "crystal by alias", 9, "Si111" },
        { "crystal by alias with a blank", 9, "Si 111" },
        { "crystal by name", 9, "Si(111)" },
        { "scan type by synonym", 10, "sxafs" },
        { "mode by synonym", 11, "F" },
        { "block set-up by synonym", 12, "user" },
        { "standard type in lower case", 13, "xanes" },
        { "unit keV", 17, "keV" },
        { "edge left empty", 6, "" },
        { "edge by number", 6, "0" },
        { "element by atomic number", 5, "26" },
    };
    // These texts replace a field of a complete line, so a finding here can only come from the
    // replaced text. They cover labels, synonyms, aliases and numbers, the forms a field accepts
    // besides its main name.
    for (const auto& a : allowed) {
        QStringList values = valuesWithBlocks("4", 4);
        values[a.item] = QString::fromUtf8(a.text);
        QTest::newRow(qPrintable(QStringLiteral("allowed %1").arg(QString::fromUtf8(a.row))))
            << values << QStringList() << QStringList();
    }
}

// Checks how many blocks an entry ends up with and where they start. The warning and error counts
// tell a refused count, which warns, from a list that runs out, which is an error.
void importedBlockCount()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("warningCount");
    QTest::addColumn<int>("errorCount");
    QTest::addColumn<QStringList>("starts");

    // A Step entry keeps 4 blocks of the XAFS standard unless told otherwise.
    const QStringList standard { "R-300", "R-40", "R50", "R500" };
    QTest::newRow("count 0 is refused: the standard blocks are kept")
        << valuesWithBlocks("0", 0) << 4 << 1 << 0 << standard;
    // Refusing the count does not discard the block texts. The two given starts overwrite the
    // first two standard ones, and R50 and R500 remain from the standard.
    QTest::newRow("negative count is refused: 4 blocks kept, the given ones are read")
        << valuesWithBlocks("-3", 2) << 4 << 1 << 0
        << QStringList { "R-200", "R-100", "R50", "R500" };
    QTest::newRow("count that is no number is refused")
        << valuesWithBlocks("x", 0) << 4 << 1 << 0 << standard;
    // Ten blocks are delivered but only the four that were kept are filled; the other six triples
    // are ignored.
    QTest::newRow("count 10 is refused, the kept blocks are read") << valuesWithBlocks(
        "10", 10) << 4 << 1 << 0 << QStringList { "R-200", "R-100", "R0", "R100" };
    QTest::newRow("count 9 is accepted")
        << valuesWithBlocks("9", 9) << 9 << 0 << 0
        << QStringList { "R-200", "R-100", "R0", "R100", "R200", "R300", "R400", "R500", "R600" };
    // The entry's blocks are the user's: those the list leaves out are an error.
    QTest::newRow("list ends after one block of three")
        << valuesWithBlocks("3", 1) << 3 << 0 << 1 << QStringList { "R-200", "R-40", "R50" };
    // The lone R900 becomes the second block's start although its points and step are absent. The
    // third block keeps its standard R50, and the shortage counts as one error.
    QTest::newRow("list ends inside the second block")
        << valuesWithBlocks("3", 1, 1) << 3 << 0 << 1 << QStringList { "R-200", "R900", "R50" };
    QTest::newRow("list ends at the count: too short for an entry")
        << QStringList(valuesWithBlocks("3", 0).mid(0, 17)) << 3 << 0 << 1
        << QStringList { "R-300", "R-40", "R50" };
    // Without item 16 the entry keeps its usual four blocks. The row above still has the count and
    // therefore ends with three.
    QTest::newRow("list ends before the count: the count is not read, too short for an entry")
        << QStringList(valuesWithBlocks("3", 0).mid(0, 16)) << 4 << 0 << 1 << standard;
}

// The end row is expected at the last block's start plus points times step, in the unit and the
// form, absolute or relative, of that start. Three texts make a block, so both lists hold two
// blocks.
void importedEndRowFollowsLastBlock()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QString>("endText");

    // 0.1 + 50 * 0.002 = 0.2, written with R because the last start is relative. The first block
    // does not enter into it.
    QTest::newRow("keV, last block relative")
        << "keV" << QStringList { "7.0", "100", "0.001", "R0.1", "50", "0.002" } << "R0.2";
    // 7200 + 70 * 10 = 7900. In the next row, 140 + 70 * 10 = 840 gives R840.
    QTest::newRow("eV, absolute") << "eV" << QStringList { "7000", "100", "1", "7200", "70", "10" }
                                  << "7900";
    QTest::newRow("eV, relative step of the fuzzed file")
        << "eV" << QStringList { "R-200", "10", "10", "R140", "70", "10" } << "R840";
    QTest::newRow("last block without points keeps the end row")
        << "eV" << QStringList { "7000", "100", "1", "7200", "0", "10" } << "";
    QTest::newRow("last block with a junk step keeps the end row")
        << "eV" << QStringList { "7000", "100", "1", "7200", "10", "x" } << "";
}

// Inputs without expected values: the table names only the lists, and the test using it decides
// what must hold afterwards.
void hostileValues()
{
    QTest::addColumn<QStringList>("values");

    // The first count exceeds the largest 32-bit int, 2147483647. The second reads as a
    // floating-point value but not as a whole number.
    QTest::newRow("count beyond int") << valuesWithBlocks("99999999999", 3);
    QTest::newRow("count nan") << valuesWithBlocks("nan", 3);
    // The replaced items are starts (18, 21, 24, 27) and points (22, 25). 1e400 is above the range
    // of a double and 1e-400 below it, -2147483649 is one less than the smallest 32-bit int, and
    // r+ is a relative mark with no number after it.
    QStringList odd = valuesWithBlocks("4", 4);
    odd[18] = QStringLiteral("inf");
    odd[21] = QStringLiteral("nan");
    odd[22] = QStringLiteral("-2147483649");
    odd[24] = QStringLiteral("1e400");
    odd[25] = QStringLiteral("1e-400");
    odd[27] = QStringLiteral("r+");
    QTest::newRow("numbers out of every range") << odd;
    // At an angle of 0 the sine in Bragg's law is 0, so no finite energy corresponds to it. R-90
    // takes the second start below zero for any edge angle under 90 degrees.
    QStringList angles = valuesWithBlocks("2", 2);
    angles[17] = QStringLiteral("deg");
    angles[18] = QStringLiteral("0");
    angles[21] = QStringLiteral("R-90");
    QTest::newRow("angles that have no energy") << angles;
    QStringList unknown = valuesWithBlocks("2", 2);
    unknown[5] = QStringLiteral("0");
    unknown[6] = QStringLiteral("M5");
    unknown[9] = QStringLiteral("Ge(220)");
    unknown[10] = QStringLiteral("Slow");
    unknown[17] = QStringLiteral("furlong");
    QTest::newRow("names nobody knows") << unknown;
    // Nine blocks use 27 of the 300 block texts, leaving 91 whole triples beyond the count.
    QTest::newRow("a long list") << valuesWithBlocks("9", 100);
    // Forty items are more than the 18 fields, so the block part is reached as well, with seven
    // empty triples and one item over.
    QTest::newRow("empty fields everywhere") << QStringList(QVector<QString>(40).toList());
}

// The loop index is the unit number itself, so the names must stay in the order eV, keV, A, deg.
// The other tables use the same numbers in their unit columns.
void roundTripInEveryUnit()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("relative");
    const char* const names[] = { "eV", "keV", "A", "deg" };
    for (int unit = 0; unit < 4; ++unit) {
        QTest::addRow("%s, relative", names[unit]) << unit << true;
        QTest::addRow("%s, absolute", names[unit]) << unit << false;
    }
}

// Covers how element and edge texts turn into an edge index, an energy in eV, a symbol and a
// crystal spacing. A blank or unknown edge gives the default: K where a crystal reaches it,
// otherwise the highest edge that one does.
void edgeResolution()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<int>("edgeIndex");
    QTest::addColumn<double>("energy");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("spacing");

    // These repeat the spacings given in fillTables and must change with them.
    const double si111 = 3.13553;
    const double si311 = 1.63747;
    QTest::newRow("Cu K by name") << "Cu"
                                  << "K" << 0 << edgeOf("Cu", 0) << "Cu" << si111;
    QTest::newRow("Cu, blank edge is K") << "Cu"
                                         << "" << 0 << edgeOf("Cu", 0) << "Cu" << si111;
    QTest::newRow("Fe, blank edge is K") << "Fe"
                                         << "" << 0 << edgeOf("Fe", 0) << "Fe" << si111;
    // Lead's K edge, near 88 keV, is above the 70 keV limit, so the default moves on to L1. That
    // edge lies near 15.9 keV, within the range of Si(111).
    QTest::newRow("Pb, blank edge is the highest the crystals reach")
        << "Pb"
        << "" << 1 << edgeOf("Pb", 1) << "Pb" << si111;
    QTest::newRow("Pb L3 by name") << "Pb"
                                   << "L3" << 3 << edgeOf("Pb", 3) << "Pb" << si111;
    QTest::newRow("edge number 3 is L3") << "Pb"
                                         << "3" << 3 << edgeOf("Pb", 3) << "Pb" << si111;
    QTest::newRow("edge number 0 is K") << "Cu"
                                        << "0" << 0 << edgeOf("Cu", 0) << "Cu" << si111;
    QTest::newRow("lower-case k is no edge name: the default edge")
        << "Pb"
        << "k" << 1 << edgeOf("Pb", 1) << "Pb" << si111;
    QTest::newRow("edge number 4 is no edge: the default edge")
        << "Pb"
        << "4" << 1 << edgeOf("Pb", 1) << "Pb" << si111;
    QTest::newRow("atomic number 26 is iron, written as Fe")
        << "26"
        << "" << 0 << edgeOf("Fe", 0) << "Fe" << si111;
    QTest::newRow("Ag K edge needs Si(311)") << "Ag"
                                             << "" << 0 << edgeOf("Ag", 0) << "Ag" << si311;
    QTest::newRow("Ag by number needs Si(311) too") << "47"
                                                    << "" << 0 << edgeOf("Ag", 0) << "Ag" << si311;
    QTest::newRow("atomic number 82 takes lead's default edge")
        << "82"
        << "" << 1 << edgeOf("Pb", 1) << "Pb" << si111;
    // -1000.0 is an edge value of -1 keV after conversion to eV. It marks the absence of an
    // energy, while the index and the spacing still hold usable defaults.
    QTest::newRow("unknown element has no edge energy") << "Xx"
                                                        << "" << 0 << -1000.0 << "" << si111;
}

// The first three columns are what is entered, the last three what must be shown after switching
// the scan type. Quick and Step each keep times of their own, so a switch must not carry one into
// the other.
void scanTypeSwitchKeepsTimesAndCounts()
{
    QTest::addColumn<QString>("quickTimes");
    QTest::addColumn<QString>("stepTimes");
    QTest::addColumn<int>("stepCount");
    QTest::addColumn<QString>("shownQuickTimes");
    QTest::addColumn<QString>("shownStepTimes");
    QTest::addColumn<int>("shownStepCount");

    // A null QString and a count of 0 stand for fields left alone. The last row uses an empty but
    // non-null text for a field that was cleared on purpose. The == operator treats the two as
    // equal, so only isNull tells them apart.
    QTest::newRow("defaults: 300 with one block, 1,1,1,1 with four")
        << QString() << QString() << 0 << "300"
        << "1,1,1,1" << 4;
    QTest::newRow("edited times and six blocks are kept") << "200"
                                                          << "2,2" << 6 << "200"
                                                          << "2,2" << 6;
    QTest::newRow("an empty Quick time is kept as empty") << ""
                                                          << "5,5,5" << 3 << ""
                                                          << "5,5,5" << 3;
}

// The entry's limit is nine blocks, and a refused request leaves the four it had. The limit in
// blockCountShowsRows is six, so the two tables can't share their numbers.
void requestedBlockCount()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("shown");
    QTest::newRow("9 blocks are accepted") << 9 << 9;
    QTest::newRow("10 blocks are refused") << 10 << 4;
    QTest::newRow("1 block is accepted") << 1 << 1;
}

// Step starts have one item more than Step points, because the last start is the end row. XAFS and
// EXAFS share their starts and differ only in the second block, with 300 points against 90.
void standardBlockTypes()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("quickEnd");
    QTest::addColumn<QString>("quickPoints");
    QTest::addColumn<QString>("quickDelta");
    QTest::addColumn<QStringList>("stepStarts");
    QTest::addColumn<QStringList>("stepPoints");

    // The Quick delta is the width divided by whole points. From R-300 to R1100 is 1400 eV, and
    // 1400 / 4666 = 0.300043. For XANES, 800 / 2666 = 0.300075. A nominal 0.3 would give 4666.67
    // and 2666.67 points, hence the odd figures.
    QTest::newRow("XAFS") << 0 << "R1100"
                          << "4666"
                          << "0.300043" << QStringList { "R-300", "R-40", "R50", "R500", "R1100" }
                          << QStringList { "40", "300", "180", "100" };
    QTest::newRow("XANES") << 1 << "R500"
                           << "2666"
                           << "0.300075" << QStringList { "R-300", "R-40", "R50", "R500" }
                           << QStringList { "40", "300", "45" };
    QTest::newRow("EXAFS") << 2 << "R1100"
                           << "4666"
                           << "0.300043" << QStringList { "R-300", "R-40", "R50", "R500", "R1100" }
                           << QStringList { "40", "90", "180", "100" };
}

// The index follows the order of the block definition choices. The standard frame stays enabled
// for user blocks too; only a definition file turns it off.
void blockDefinitionFrames()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("standardEnabled");
    QTest::addColumn<bool>("fileShown");
    QTest::addColumn<bool>("userEnabled");
    QTest::newRow("Standard") << 0 << true << false << false;
    QTest::newRow("Def. File") << 1 << false << true << false;
    QTest::newRow("Def. User") << 2 << true << false << true;
}

// Commas and white space both separate times. A block beyond the list takes the last time and a
// negative one the first, so block 5 of "2 ,3" gets 3. Text without a number gives 0.
void measuringTimes()
{
    QTest::addColumn<QString>("times");
    QTest::addColumn<int>("block");
    QTest::addColumn<double>("seconds");
    QTest::newRow("empty text gives 0") << "" << 0 << 0.0;
    QTest::newRow("blank before comma, block 0") << "2 ,3" << 0 << 2.0;
    QTest::newRow("blank before comma, block 5 takes the last") << "2 ,3" << 5 << 3.0;
    QTest::newRow("list with blanks, block 2") << "1, 1, 5, 10" << 2 << 5.0;
    QTest::newRow("list with blanks, beyond the list") << "1, 1, 5, 10" << 7 << 10.0;
    QTest::newRow("white space only separates") << " 4\t6 " << 1 << 6.0;
    QTest::newRow("single time for every block") << "300" << 3 << 300.0;
    QTest::newRow("no number gives 0") << "abc" << 0 << 0.0;
    QTest::newRow("negative block takes the first") << "7,8" << -1 << 7.0;
}

// A typed start is turned into an energy in eV, a relative flag and a normalised text. Relative
// texts count from the edge energy e, in the unit on show, and come back with a capital R and no
// plus sign.
void rowStartEdit()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("energy");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("shown");

    const double e = 8979.0;
    QTest::newRow("absolute eV") << 0 << "8979" << e << false << "8979";
    QTest::newRow("absolute keV") << 1 << "8.979" << e << false << "8.979";
    QTest::newRow("lower-case r is relative") << 0 << "r-300" << e - 300 << true << "R-300";
    QTest::newRow("R+ form") << 0 << "R+1100" << e + 1100 << true << "R1100";
    QTest::newRow("R form same as R+") << 0 << "R1100" << e + 1100 << true << "R1100";
    QTest::newRow("relative keV") << 1 << "R-0.3" << e - 300 << true << "R-0.3";
    QTest::newRow("R alone is the edge") << 0 << "R" << e << true << "R0";
    QTest::newRow("text that is no number reads 0") << 0 << "abc" << 0.0 << false << "0";
    // The leading R decides the form before the number is read. An unreadable rest counts as a
    // distance of 0, so the start falls on the edge rather than at 0 eV.
    QTest::newRow("relative text that is no number is the edge")
        << 0 << "Rxyz" << e << true << "R0";
    // The distance has to be added to the edge's wavelength before converting back, since
    // wavelength and energy are not proportional. At 8979 eV the edge is about 1.381 A, so adding
    // 0.01 A lowers the energy by some 65 eV.
    QTest::newRow("relative in A means the distance in A")
        << 2 << "R0.01" << toEv(fromEv(e, 2, Units::defaultD) + 0.01, 2, Units::defaultD) << true
        << "R0.01";
    QTest::newRow("relative in deg means the distance in deg")
        << 3 << "R-0.5" << toEv(fromEv(e, 3, Units::defaultD) - 0.5, 3, Units::defaultD) << true
        << "R-0.5";
}

// Editing points recalculates the delta and the reverse, from the width of the block. The two
// "before" columns are set first, editPoints then selects the field that is typed into, and the
// last two columns show both fields afterwards.
void pointsDeltaEditing()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("pointsBefore");
    QTest::addColumn<QString>("deltaBefore");
    QTest::addColumn<bool>("editPoints");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("delta");

    // Block 0 is 90 eV wide, block 1 260 eV; row 4 ends the last block.
    QTest::newRow("delta 0.3 over 90 eV gives 300 points") << 0 << 0 << ""
                                                           << "" << false << "0.3"
                                                           << "300"
                                                           << "0.3";
    // 260 / 7 is 37.14, cut to 37 points. The typed 7 stays as it is and is not adjusted to the
    // width the whole points cover.
    QTest::newRow("delta 7 over 260 eV truncates to 37 points") << 0 << 1 << ""
                                                                << "" << false << "7"
                                                                << "37"
                                                                << "7";
    QTest::newRow("points give the delta") << 0 << 0 << ""
                                           << "" << true << "4"
                                           << "4"
                                           << "22.5";
    QTest::newRow("points give the delta in keV") << 1 << 0 << ""
                                                  << "" << true << "4"
                                                  << "4"
                                                  << "0.0225";
    // Zero points would mean a division by zero, so the old delta is kept. A delta of 0 leaves the
    // points alone for the same reason.
    QTest::newRow("points 0 leave the delta") << 0 << 0 << "18"
                                              << "5" << true << "0"
                                              << "0"
                                              << "5";
    QTest::newRow("delta that is no number leaves the points") << 0 << 0 << "18"
                                                               << "5" << false << "x"
                                                               << "18"
                                                               << "x";
    QTest::newRow("delta 0 leaves the points") << 0 << 0 << "18"
                                               << "5" << false << "0"
                                               << "18"
                                               << "0";
    // Rising energy means falling wavelength, so the block's width in A is negative and a positive
    // step has to count backwards.
    QTest::newRow("positive delta in A gives negative points") << 2 << 0 << ""
                                                               << "" << false << "0.001"
                                                               << "-17"
                                                               << "0.001";
    // 90 / 1e-300 is still finite as a double but far beyond an int, so the points keep their
    // earlier 7 instead of taking a converted value.
    QTest::newRow("huge step count is not an overflow") << 0 << 0 << "7"
                                                        << "" << false << "1e-300"
                                                        << "7"
                                                        << "1e-300";
    // With four blocks, rows 0 to 3 are blocks and row 4 only marks the end. It has no following
    // start and so no width from which to derive the other field.
    QTest::newRow("end row points are not coupled") << 0 << 4 << ""
                                                    << "2" << true << "3"
                                                    << "3"
                                                    << "2";
    QTest::newRow("end row delta is not coupled") << 0 << 4 << "3"
                                                  << "" << false << "2"
                                                  << "3"
                                                  << "2";
    QTest::newRow("a hidden row is not coupled") << 0 << 5 << ""
                                                 << "" << false << "10"
                                                 << ""
                                                 << "10";
}

void unitChangeWithoutPoints()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("delta");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("shown");

    QTest::newRow("points 0, delta converted to keV") << "0"
                                                      << "0.3" << 1 << "0.0003";
    QTest::newRow("empty points, delta converted to keV") << ""
                                                          << "2" << 1 << "0.002";
    QTest::newRow("points 0, delta 0 stays") << "0"
                                             << "0" << 1 << "0";
    QTest::newRow("both empty stay empty") << ""
                                           << "" << 3 << "";
    QTest::newRow("points 0, delta that is no number stays") << "0"
                                                             << "x" << 2 << "x";
}

// Requests outside 1 to 6 are ignored as a whole, not cut to the nearest limit: 7 leaves the four
// rows shown before and does not give six.
void blockCountShowsRows()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("count");
    QTest::newRow("one block") << 1 << 1;
    QTest::newRow("three blocks") << 3 << 3;
    QTest::newRow("the most blocks") << 6 << 6;
    QTest::newRow("zero is ignored") << 0 << 4;
    QTest::newRow("negative is ignored") << -2 << 4;
    QTest::newRow("one more than the rows allow is ignored") << 7 << 4;
}

// Drops the last item from lines of exactly five items unless they start with B, so that two block
// files can be compared without it. "SB 0 8000 10 1" becomes "SB 0 8000 10", while "B 0 8000 10 1"
// passes unchanged. The number and order of lines are kept.
QStringList blockPositions(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        QStringList items = line.split(QLatin1Char(' '));
        // The item count is tested first, so at(0) is only reached on a list that has items.
        // Repeated blanks make empty items that count towards the five.
        if (items.size() == 5 && items.at(0) != QLatin1String("B"))
            items.removeLast();
        kept << items.join(QLatin1Char(' '));
    }
    return kept;
}

// Covers entries to be written to a block file and read back. The third text of each block is left
// empty, so the rows fix only starts and points.
void blockFileRoundTrip()
{
    QTest::addColumn<QStringList>("values");

    QTest::newRow("new Quick entry") << QStringList();
    QTest::newRow("Step user blocks in eV, own times") << userBlocks("Cu", "Step", "2,2,5,10", 4,
        "eV", { "8600", "40", "", "8950", "70", "", "9000", "180", "", "9500", "100", "" });
    QTest::newRow("Step blocks in keV shown relative")
        << userBlocks("Cu", "Step", "1.5,3", 2, "keV", { "R-0.3", "40", "", "R-0.04", "300", "" });
    // Wavelengths and angles fall from block to block because the energy rises, here from 1.43 to
    // 1.39 A. Sorting these starts upwards would reverse the scan.
    QTest::newRow("Step blocks in angstrom")
        << userBlocks("Cu", "Step", "1,4", 2, "A", { "1.43", "50", "", "1.39", "50", "" });
    QTest::newRow("Step blocks in degrees") << userBlocks(
        "Cu", "Step", "1", 3, "deg", { "13.4", "40", "", "13.0", "80", "", "12.9", "30", "" });
    QTest::newRow("Quick entry on nine blocks") << userBlocks("Cu", "Quick", "60", 9, "eV",
        { "8000", "10", "", "8100", "10", "", "8200", "10", "", "8300", "10", "", "8400", "10", "",
            "8500", "10", "", "8600", "10", "", "8700", "10", "", "8800", "10", "" });
}

// Pairs file contents with the kind of refusal expected. Most rows start from a small well-formed
// file and break one rule, so that the refusal can be traced to that rule.
void refusedBlockFiles()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");

    // The column is declared as int and Qt Test requires the exact type, so the outcome values are
    // converted before they go into a row.
    const int notOurs = BlockFileOutcome::NotBlockFile;
    QTest::newRow("9809 data file")
        << QByteArray("  9809  KEK-PF 12C\nCu foil\n 1 2 3\n") << int(BlockFileOutcome::Format9809);
    QTest::newRow("empty file") << QByteArray("") << notOurs;
    QTest::newRow("text file") << QByteArray("Dear user,\nthis is a letter.\n") << notOurs;
    // The length of 15 is needed because the bytes include NULs, at which a constructor without a
    // length would stop. The literal is split after \x7f since the E that follows is a hexadecimal
    // digit and would be read as part of the escape.
    QTest::newRow("binary junk") << QByteArray("\x7f"
                                               "ELF\x02\x01\x01\0\0\0\0\xff\xfe\n\n",
        15) << notOurs;
    QTest::newRow("no unit line") << QByteArray("N 1\nB 0 8000 10 1\nB 1 9000 0 0\n") << notOurs;
    QTest::newRow("unit out of range")
        << QByteArray("N 1\nU 7\nB 0 8000 10 1\nB 1 9000 0 0\n") << notOurs;
    QTest::newRow("no block, only an end line")
        << QByteArray("N 0\nU 0\nB 0 8000 0 0\n") << notOurs;
    // The indices run 0, 2, 1, so each block is present and only the order is wrong.
    QTest::newRow("blocks out of order")
        << QByteArray("N 2\nU 0\nB 0 8000 10 1\nB 2 9000 10 1\nB 1 9500 0 0\n") << notOurs;
    QTest::newRow("negative block index") << QByteArray("N 1\nU 0\nB -5 8000 10 1\n") << notOurs;
    // The loop runs to 99 inclusive and makes 100 lines, 99 blocks and the end line. Indices and
    // energies rise properly, which leaves the number of blocks as the thing to refuse.
    QByteArray many("N 99\nU 0\n");
    for (int i = 0; i <= 99; ++i)
        many += "SB " + QByteArray::number(i) + ' ' + QByteArray::number(8000 + i) + " 10 1\n";
    QTest::newRow("99 blocks") << many << notOurs;
    QTest::newRow("number that is not one")
        << QByteArray("N 1\nU 0\nB 0 eight 10 1\nB 1 9000 0 0\n") << notOurs;
    QTest::newRow("missing item") << QByteArray("N 1\nU 0\nB 0 8000 10\nB 1 9000 0 0\n") << notOurs;
    QTest::newRow("unreachable angle")
        << QByteArray("N 1\nU 3\nB 0 -1 10 1\nB 1 14 0 0\n") << notOurs;
    // Angles that would come back as other angles, or as none, when written.
    QTest::newRow("angle of 90 degrees or more, unit line after the blocks")
        << QByteArray("N 1\nB 0 270 1 1\nB 1 300 0 0\nU 3\n") << notOurs;
    // 1e-310 is above zero, so a test for positive angles lets it through, yet the energy it gives
    // overflows a double. As the unit comes last, the figures can't be judged as angles until the
    // whole file has been read.
    QTest::newRow("angle too small for any energy, unit line after the blocks")
        << QByteArray("N 1\nB 0 1e-310 1 1\nB 1 2 0 0\nU 3\n") << notOurs;
    // The padding is line breaks alone, so the file is large without holding any long line or
    // further block.
    QTest::newRow("far too large")
        << QByteArray("N 1\nU 0\n") + QByteArray(200000, '\n') << notOurs;
}

} // namespace entrycases
