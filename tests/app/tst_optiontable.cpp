/*
 * Checks how choice lines become labels and upper-case spellings, how text is looked up in them,
 * and how six global tables are filled from a configuration. Tests of a single table build a local
 * one, while the load tests go through loadOptionTables, which writes to the globals. Those
 * globals are shared by the whole test program, so cleanup empties them after each test. Debug
 * output is checked by swapping Qt's message handler for the length of one call.
 */
#include "app/optiontable.h"

#include "app/config.h"
#include "ui/optioncombo.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString demoConfig = QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg");

// The position of a line in the list is the index the tests expect for its choice, as addChoice
// appends.
OptionTable tableOf(const QStringList& lines)
{
    OptionTable table;
    for (const QString& line : lines)
        table.addChoice(line);
    return table;
}

// The order matters: the "table" column of loadFromDemoConfiguration_data is an index into this
// array, so 0 is the dark table and 5 the standard block type. A new table goes at the end, or
// those rows must be renumbered.
OptionTable* const allTables[] = { &darkOptions, &tuneOptions, &scanTypeOptions, &measModeOptions,
    &blkSetupOptions, &stdTypeOptions };

void clearAllTables()
{
    for (OptionTable* t : allTables)
        t->clear();
}

// At namespace scope because a Qt message handler is a plain function pointer and cannot carry
// state of its own.
QStringList captured;

// The message type is dropped, so warnings are collected along with debug lines, and nothing
// reaches the test log while this handler is installed.
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    captured << msg;
}

// The debug output of the call, in order.
template <typename Call> QStringList capturedDebugOutput(Call call)
{
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    call();
    // Puts QtTest's own handler back; without this the later messages of the test program would
    // vanish into the list.
    qInstallMessageHandler(previous);
    return captured;
}

} // namespace

class TestOptionTable : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row, so a row never sees the
    // tables of the row before.
    void cleanup();
    void addChoice_data();
    void addChoice();
    void indexOf_data();
    void indexOf();
    void emptyTable();
    void fillComboBox();
    void dump();
    void loadFromDemoConfiguration_data();
    void loadFromDemoConfiguration();
    void loadOrderAndMissingKeys();
    void junkLinesNeverCrash();
};

void TestOptionTable::cleanup()
{
    clearAllTables();
}

void TestOptionTable::addChoice_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("spellings");

    // The leading blank is skipped, and the label's own upper-case form is the first spelling,
    // ahead of the synonyms.
    QTest::newRow("label and two synonyms")
        << " Trans Transmission T"
        << "Trans" << QStringList { "TRANS", "TRANSMISSION", "T" };
    QTest::newRow("label alone") << "XAFS"
                                 << "XAFS" << QStringList { "XAFS" };
    QTest::newRow("quoted label keeps its blank and loses its quotes")
        << "\"Def. File\" DefFile"
        << "Def. File" << QStringList { "DEF. FILE", "DEFFILE" };
    // Two blanks at the end give one empty spelling, not two: a run of white space counts as one
    // separator.
    QTest::newRow("trailing white space adds an empty spelling")
        << "Quick QXAFS  "
        << "Quick" << QStringList { "QUICK", "QXAFS", "" };
    // Even an empty line makes a choice, with one empty spelling, so that labels and spellings
    // keep the same length.
    QTest::newRow("nothing after the key gives an empty label") << ""
                                                                << "" << QStringList { "" };
    QTest::newRow("only blanks give an empty label") << "   "
                                                     << "" << QStringList { "" };
    QTest::newRow("label keeps its letter case, spellings are upper case")
        << "fLuO fluorescence"
        << "fLuO" << QStringList { "FLUO", "FLUORESCENCE" };
    // Upper-casing can lengthen a text: the single letter ß becomes SS.
    QTest::newRow("non-ASCII spellings are upper-cased") << QString::fromUtf8(
        "Straße ß") << QString::fromUtf8("Straße") << QStringList { "STRASSE", "SS" };
    QTest::newRow("dash label") << "- Auto"
                                << "-" << QStringList { "-", "AUTO" };
}

void TestOptionTable::addChoice()
{
    QFETCH(QString, line);
    QFETCH(QString, label);
    QFETCH(QStringList, spellings);

    // A line ahead of the tested one puts it at index 1, which shows that addChoice appends and
    // leaves earlier choices alone.
    OptionTable table = tableOf({ QStringLiteral("First"), line });
    QCOMPARE(table.count(), 2);
    QCOMPARE(table.labels.size(), table.spellings.size());
    QCOMPARE(table.labels.at(1), label);
    QCOMPARE(table.spellings.at(1), spellings);
}

void TestOptionTable::indexOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("found");

    QTest::newRow("label as written") << "Quick" << 0 << true;
    QTest::newRow("label in lower case") << "step" << 1 << true;
    QTest::newRow("label in upper case") << "STEP" << 1 << true;
    QTest::newRow("synonym") << "sxafs" << 1 << true;
    // Both "Quick QXAFS Scan" and "Step SXAFS scan" spell it SCAN; the search takes the first
    // match, index 0.
    QTest::newRow("synonym of two choices finds the earlier") << "scan" << 0 << true;
    QTest::newRow("quoted label with blank") << "def. user" << 2 << true;
    // A miss also returns index 0, so the index alone cannot tell it from a match on the first
    // choice; the found flag does.
    QTest::newRow("leading blank does not match") << " Step" << 0 << false;
    QTest::newRow("trailing blank does not match") << "Step " << 0 << false;
    QTest::newRow("prefix does not match") << "Ste" << 0 << false;
    QTest::newRow("unknown text") << "Continuous" << 0 << false;
    QTest::newRow("empty text") << "" << 0 << false;
}

void TestOptionTable::indexOf()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(bool, found);

    const OptionTable table = tableOf({ QStringLiteral("Quick QXAFS Scan"),
        QStringLiteral("Step SXAFS scan"), QStringLiteral("\"Def. User\" step") });
    // Starts as the opposite of what is expected, so the comparison fails if indexOf leaves the
    // flag untouched.
    bool wasFound = !found;
    QCOMPARE(table.indexOf(text, wasFound), index);
    QCOMPARE(wasFound, found);
    QCOMPARE(table.indexOf(text), index);
}

void TestOptionTable::emptyTable()
{
    const OptionTable table;
    bool found = true;
    QCOMPARE(table.indexOf(QStringLiteral("Y"), found), 0);
    QVERIFY(!found);
    // Set again because the first lookup has cleared it.
    found = true;
    QCOMPARE(table.indexOf(QString(), found), 0);
    QVERIFY(!found);

    QComboBox box;
    ::fillComboBox(&box, table);
    // An empty table adds no item. The call after this passes a null box and succeeds by returning
    // at all.
    QCOMPARE(box.count(), 0);
    ::fillComboBox(nullptr, tableOf({ QStringLiteral("Y") }));
}

void TestOptionTable::fillComboBox()
{
    const OptionTable table = tableOf({ QStringLiteral("Standard Std"),
        QStringLiteral("\"Def. File\" File"), QStringLiteral("\"Def. User\" User") });
    QComboBox box;
    // Shows that filling appends to a box and does not clear it first: one item plus three choices
    // make four.
    box.addItem(QStringLiteral("already there"));
    ::fillComboBox(&box, table);
    QCOMPARE(box.count(), 4);
    QCOMPARE(box.itemText(0), QStringLiteral("already there"));
    QCOMPARE(box.itemText(1), QStringLiteral("Standard"));
    QCOMPARE(box.itemText(2), QStringLiteral("Def. File"));
    QCOMPARE(box.itemText(3), QStringLiteral("Def. User"));
    for (int i = 1; i < 4; ++i) {
        QVERIFY(box.itemIcon(i).isNull());
        QVERIFY(!box.itemData(i).isValid());
    }
}

void TestOptionTable::dump()
{
    const OptionTable table = tableOf({ QStringLiteral("- Auto"), QStringLiteral("Y Yes On") });
    // The expected messages must be announced before the call. Qt Test fails the test if one of
    // them does not come, so this checks the text and not just silences it.
    QTest::ignoreMessage(QtDebugMsg, "0 (\"-\", \"AUTO\")");
    QTest::ignoreMessage(QtDebugMsg, "1 (\"Y\", \"YES\", \"ON\")");
    table.dump();
}

void TestOptionTable::loadFromDemoConfiguration_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("synonym");
    QTest::addColumn<int>("synonymIndex");

    QTest::newRow("dark") << 0 << QStringList { "-", "Y", "N" } << "no" << 2;
    QTest::newRow("tuning") << 1 << QStringList { "-", "Y", "N" } << "yes" << 1;
    QTest::newRow("scan type") << 2 << QStringList { "Quick", "Step" } << "sxafs" << 1;
    QTest::newRow("measurement mode")
        << 3 << QStringList { "Trans", "Fluo" } << "fluorescence" << 1;
    QTest::newRow("block set-up") << 4 << QStringList { "Standard", "Def. File", "Def. User" }
                                  << "def. user" << 2;
    QTest::newRow("standard block type")
        << 5 << QStringList { "XAFS", "XANES", "EXAFS" } << "exafs" << 2;
}

void TestOptionTable::loadFromDemoConfiguration()
{
    QFETCH(int, table);
    QFETCH(QStringList, labels);
    QFETCH(QString, synonym);
    QFETCH(int, synonymIndex);

    Config store;
    store.readFile(demoConfig);
    const QStringList dumped = capturedDebugOutput([&store] { loadOptionTables(store); });
    // One dumped line per choice, summed over the tables in the order of allTables: 16 lines.
    QCOMPARE(dumped.size(), 3 + 3 + 2 + 2 + 3 + 3);

    const OptionTable& t = *allTables[table];
    QCOMPARE(t.labels, labels);
    bool found = false;
    QCOMPARE(t.indexOf(synonym, found), synonymIndex);
    QVERIFY(found);
    // Each label in lower case must lead back to its own index, which also shows that no earlier
    // choice claims the spelling.
    for (int i = 0; i < t.count(); ++i)
        QCOMPARE(t.indexOf(t.labels.at(i).toLower()), i);
}

void TestOptionTable::loadOrderAndMissingKeys()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("config.cfg"));
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Keys differ in letter case and the keys are interleaved. Choices of one key keep the order
    // of the file, so EXAFS comes before XAFS, and the blanks before the comment leave XAFS with
    // an empty second spelling.
    f.write("std_type EXAFS\n"
            "SCAN_TYPE Quick Q\n"
            "STD_TYPE XAFS  # comment\n"
            "Scan_Type Step S\n"
            "MEAS_MODE \"Trans mission\" T\n");
    // Closing writes the buffered text out before Config reads the file by name.
    f.close();

    Config store;
    store.readFile(name);
    const QStringList dumped = capturedDebugOutput([&store] { loadOptionTables(store); });

    // Built and dumped in a fixed order; DARK, TUNE and BLK_SETUP have no
    // lines, so their tables stay empty and dump nothing.
    QCOMPARE(dumped,
        QStringList({ QStringLiteral("0 (\"QUICK\", \"Q\")"), QStringLiteral("1 (\"STEP\", \"S\")"),
            QStringLiteral("0 (\"TRANS MISSION\", \"T\")"), QStringLiteral("0 (\"EXAFS\")"),
            QStringLiteral("1 (\"XAFS\", \"\")") }));
    QCOMPARE(darkOptions.count(), 0);
    QCOMPARE(tuneOptions.count(), 0);
    QCOMPARE(blkSetupOptions.count(), 0);
    QCOMPARE(
        scanTypeOptions.labels, QStringList({ QStringLiteral("Quick"), QStringLiteral("Step") }));
    QCOMPARE(measModeOptions.labels, QStringList({ QStringLiteral("Trans mission") }));
    QCOMPARE(
        stdTypeOptions.labels, QStringList({ QStringLiteral("EXAFS"), QStringLiteral("XAFS") }));
}

void TestOptionTable::junkLinesNeverCrash()
{
    const QStringList tokens { "Quick", "\"", "\"a b\"", "", " ", "\t", "#", "\u00df", "\u3000",
        "-", "\\", "\"\"" };
    // A fixed seed gives the same 300 lines on each run, so a failure can be repeated.
    QRandomGenerator random(4242);
    OptionTable table;
    const QStringList quietOutput = capturedDebugOutput([&] {
        for (int line = 0; line < 300; ++line) {
            QString text;
            // Zero to seven tokens are joined without separators, so empty lines and unbalanced
            // quotes turn up too.
            const int n = random.bounded(8);
            for (int i = 0; i < n; ++i)
                text += tokens.at(random.bounded(tokens.size()));
            table.addChoice(text);
        }
    });
    Q_UNUSED(quietOutput)
    QCOMPARE(table.count(), 300);
    QCOMPARE(table.spellings.size(), 300);
    for (int i = 0; i < table.count(); ++i) {
        QVERIFY(!table.spellings.at(i).isEmpty());
        QCOMPARE(table.spellings.at(i).first(), table.labels.at(i).toUpper());
        // Labels can repeat and the first match wins: if choices 4 and 9 both had an empty label,
        // looking up the ninth would give at most 4.
        QVERIFY(table.indexOf(table.labels.at(i)) <= i);
    }
    QComboBox box;
    ::fillComboBox(&box, table);
    QCOMPARE(box.count(), 300);
}

// The combo boxes are widgets and need the full application object this macro creates.
QTEST_MAIN(TestOptionTable)
#include "tst_optiontable.moc"
