/*
 * Checks XrayData, which reads a comma-separated table into ElementData records and finds them by
 * symbol or number. Small tables go through writeTable() and a fresh XrayData, and describe() or
 * describeFixed() turns the record back into text that a row can state. Columns are read in two
 * ways: some by fixed position, others as named by #,IDLINE lines that come before the element
 * rows. The compiled-in table is loaded once into the global xrayData and checked against its
 * source, its generator and known values. The last test feeds random tables.
 */
#include "physics/xraydata.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

// The compiled-in resources live in the static core library.
static void initResources()
{
    // Registers the resources of a static library, which the linker might otherwise leave out; the
    // macro has to stand outside any namespace.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// Reuses one file name and replaces its content, so a table has to be read before the next one is
// written. An empty result means that the file could not be opened.
QString writeTable(const QTemporaryDir& dir, const QString& text)
{
    const QString name = dir.filePath(QStringLiteral("table.txt"));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The text is flushed and the file closed when f goes out of scope, before the caller reads
    // it.
    f.write(text.toUtf8());
    return name;
}

QString number(double v)
{
    // Ten digits hide the rounding left by dividing by 1000, so 6405.2 eV prints as 6.4052.
    return QString::number(v, 'g', 10);
}

// The slots and lines of a record, in a form a table row can state.
QString describe(const ElementData& e)
{
    // Empty groups are left out, so a record without slots gives an empty string.
    QStringList parts;
    const auto slotList = [](const std::array<EdgeSlot, ElementData::slotCount>& filled) {
        QStringList out;
        for (const EdgeSlot& s : filled) {
            if (!s.isEmpty())
                out << s.name + QLatin1Char(':') + number(s.value);
        }
        return out.join(QLatin1Char(' '));
    };
    const QString edges = slotList(e.edges);
    const QString yields = slotList(e.yields);
    if (!edges.isEmpty())
        parts << QStringLiteral("edges=") + edges;
    if (!yields.isEmpty())
        parts << QStringLiteral("yields=") + yields;
    QStringList lines;
    for (int i = 0; i < ElementData::slotCount; ++i) {
        // Prints edge/line:energy/rate, for example K/Ka1:6.4052/0.58. A line in the wrong slot
        // gets a ! in front, which makes the comparison fail. The global xrayData only supplies
        // the edge numbers here, and these do not depend on a table.
        for (const FluoLine& l : e.fluoLines[i]) {
            // A line must sit in the slot of its own edge.
            const QString slotMark
                = i == xrayData.edgeIndex(l.edge) ? QString() : QStringLiteral("!");
            lines << slotMark + l.edge + QLatin1Char('/') + l.line + QLatin1Char(':')
                    + number(l.energy) + QLatin1Char('/') + number(l.rate);
        }
    }
    if (!lines.isEmpty())
        parts << QStringLiteral("lines=") + lines.join(QLatin1Char(' '));
    return parts.join(QLatin1Char(' '));
}

QString describeFixed(const ElementData& e)
{
    // Takes auto because the arrays differ in length: five values for the edges and coefficients,
    // seven for the line energies.
    const auto list = [](const auto& values) {
        QStringList out;
        for (double v : values)
            out << number(v);
        return out.join(QLatin1Char(' '));
    };
    return QStringLiteral("w=%1 E=[%2] C=[%3] D=[%4] L=[%5]")
        .arg(
            number(e.weight), list(e.edgeEnergy), list(e.coefC), list(e.coefD), list(e.lineEnergy));
}

// What a caller does with the text typed as the target: symbol, else number.
ElementData resolve(const XrayData& data, const QString& text)
{
    // Text that is not a number turns into 0 and finds nothing in the compiled table. The symbol
    // comes first, which matters for the text 0: it is the name of the column-number line.
    ElementData e = data.byName(text);
    if (e.number < 1)
        e = data.byNumber(text.toInt(nullptr, 10));
    // A record found under a number below 1 counts as not found too and is replaced by the default
    // one.
    return e.number < 1 ? ElementData() : e;
}

// Filled by the handler below, which as a plain function cannot capture a local list; tests clear
// it before use.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    capturedMessages << msg;
}

// The file in the source tree, as opposed to the copy compiled into the program under the : path.
const QString sourceTable = QStringLiteral(TARVOQ_SOURCE_DIR "/resources/XrayDataBase2.txt");

} // namespace

class TestXrayData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultRecord();
    void edgeNames_data();
    void edgeNames();
    void definitions_data();
    void definitions();
    void fixedColumns_data();
    void fixedColumns();
    void numbersAsToDouble_data();
    void numbersAsToDouble();
    void lineKinds();
    void laterRowReplaces();
    void cannotOpen();
    void compiledTable_data();
    void compiledTable();
    void compiledTableLayout();
    void compiledTableIron();
    void generatorReproducesTable();
    void junkTablesNeverCrash();

private:
    // Lasts for the whole run and is removed with the test object; the small tables and the
    // regenerated one are written here.
    QTemporaryDir m_dir;
};

void TestXrayData::initTestCase()
{
    initResources();
    QVERIFY(m_dir.isValid());
    // Fills the global object that the tests of the compiled table use, so they depend on this
    // step.
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
}

// A lookup without a match returns a record with -1 in its number fields and no name, and this has
// to hold before a table was read.
void TestXrayData::defaultRecord()
{
    const XrayData empty;
    const ElementData e = empty.byName(QStringLiteral("Fe"));
    QVERIFY(e.name.isEmpty());
    QCOMPARE(e.number, -1);
    QCOMPARE(e.weight, -1.0);
    QCOMPARE(describeFixed(e),
        QStringLiteral("w=-1 E=[-1 -1 -1 -1 -1] C=[-1 -1 -1 -1 -1] D=[-1 -1 -1 -1 -1] "
                       "L=[-1 -1 -1 -1 -1 -1 -1]"));
    for (int i = 0; i < ElementData::slotCount; ++i) {
        QVERIFY(e.edges[i].isEmpty());
        QCOMPARE(e.edges[i].value, -1.0);
        QCOMPARE(e.yields[i].value, -1.0);
        QVERIFY(e.fluoLines[i].isEmpty());
    }
    QCOMPARE(empty.byNumber(26).number, -1);
}

// An edge's index is also its slot number in the records. Only four of the five slots have a name,
// so M1 gives -1.
void TestXrayData::edgeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");

    QTest::newRow("K edge") << "K" << 0;
    QTest::newRow("L1 edge") << "L1" << 1;
    QTest::newRow("L2 edge") << "L2" << 2;
    QTest::newRow("L3 edge") << "L3" << 3;
    QTest::newRow("lower case is not an edge") << "k" << -1;
    QTest::newRow("M edge is not known") << "M" << -1;
    QTest::newRow("M1 edge is not known") << "M1" << -1;
    QTest::newRow("leading blank") << " K" << -1;
    QTest::newRow("empty name") << "" << -1;
}

void TestXrayData::edgeNames()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(xrayData.edgeIndex(name), index);
    QCOMPARE(xrayData.edgeNames(),
        QStringList({ QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"),
            QStringLiteral("L3") }));
}

// An item of the #,IDLINE line tells what the same position holds in later rows; positions 0 to 2
// are symbol, number and weight. AE-K is an edge in keV, w-K a yield, and E-K-Ka1 with Rate-K-Ka1
// make one line whose energy is given in eV, so 6405.2 is expected as 6.4052. The last column
// lists the debug messages that must appear.
void TestXrayData::definitions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("diagnostics");

    // Ends with a line break, so rows can be appended directly.
    const QString fullDef = QStringLiteral("#,IDLINE,#,AE-K,w-K,E-K-Ka1,Rate-K-Ka1\n");

    QTest::newRow("columns named by definitions")
        << fullDef + "Fe,26,55.8,7.112,0.35,6405.2,0.58"
        << "Fe"
        << "edges=K:7.112 yields=K:0.35 lines=K/Ka1:6.4052/0.58" << QStringList();
    QTest::newRow("blanks around commas are dropped")
        << "  # , IDLINE ,#,  AE-K ,w-K,E-K-Ka1 , Rate-K-Ka1\n Fe , 26,55.8 , 7.112,0.35,6405.2 "
           ",0.58 "
        << "Fe"
        << "edges=K:7.112 yields=K:0.35 lines=K/Ka1:6.4052/0.58" << QStringList();
    // The energy stands at position 3 and again at 5. The message names both positions, and the
    // 9999 from the second is not used.
    QTest::newRow("duplicate line definition keeps the first column")
        << "#,IDLINE,#,E-K-Ka1,Rate-K-Ka1,E-K-Ka1\nFe,26,55.8,6405.2,0.58,9999"
        << "Fe"
        << "lines=K/Ka1:6.4052/0.58" << QStringList { "Duplicate line-def K Ka1 3 5" };
    // The same rule holds for the rate: 0.58 from position 3 stays, 0.9 from position 5 is
    // dropped.
    QTest::newRow("duplicate rate definition keeps the first column")
        << "#,IDLINE,#,Rate-K-Ka1,E-K-Ka1,Rate-K-Ka1\nFe,26,55.8,0.58,6405.2,0.9"
        << "Fe"
        << "lines=K/Ka1:6.4052/0.58" << QStringList { "Duplicate line-def K Ka1 3 5" };
    // Energy and rate find each other by edge and line name, not by standing side by side.
    QTest::newRow("rate column before energy column")
        << "#,IDLINE,#,Rate-K-Ka1,#,E-K-Ka1\nFe,26,55.8,0.58,1,6405.2"
        << "Fe"
        << "lines=K/Ka1:6.4052/0.58" << QStringList();
    QTest::newRow("same line name of two edges are two lines")
        << "#,IDLINE,#,E-K-X,Rate-K-X,E-L3-X,Rate-L3-X\nFe,26,55.8,6400,0.5,700,0.25"
        << "Fe"
        << "lines=K/X:6.4/0.5 L3/X:0.7/0.25" << QStringList();
    // Ka1 has an energy column but no rate column, and half a pair does not make a line.
    QTest::newRow("energy without rate gives no line")
        << "#,IDLINE,#,E-K-Ka1,E-K-Ka2,Rate-K-Ka2\nFe,26,55.8,6405.2,6392.1,0.29"
        << "Fe"
        << "lines=K/Ka2:6.3921/0.29" << QStringList();
    // Order is kept within a slot: Kb1 was defined before Ka1. L3 comes last because describe()
    // goes through the slots in order.
    QTest::newRow("lines keep the order of their definitions")
        << "#,IDLINE,#,E-K-Kb1,Rate-K-Kb1,E-L3-La1,E-K-Ka1,Rate-K-Ka1,Rate-L3-La1\n"
           "Fe,26,55.8,7059.3,0.08,704.8,6405.2,0.58,0.81"
        << "Fe"
        << "lines=K/Kb1:7.0593/0.08 K/Ka1:6.4052/0.58 L3/La1:0.7048/0.81" << QStringList();
    QTest::newRow("duplicate absorption edge keeps the first column")
        << "#,IDLINE,#,AE-K,AE-K\nFe,26,55.8,7.112,9"
        << "Fe"
        << "edges=K:7.112" << QStringList { "Duplicate AE-def K 3 4" };
    QTest::newRow("duplicate yield keeps the first column")
        << "#,IDLINE,#,w-L3,w-L3\nFe,26,55.8,0.0063,0.5"
        << "Fe"
        << "yields=L3:0.0063" << QStringList { "Duplicate w-def L3 3 4" };
    // The six items fail in different ways: an unknown kind, a part too many, a part too few, and
    // an empty item left by the trailing comma.
    QTest::newRow("unknown definitions are reported and unused")
        << "#,IDLINE,#,X-K,AE-K-L1,E-K,Rate,w,\nFe,26,55.8,1,2,3,4,5,6"
        << "Fe"
        << ""
        << QStringList { "unknow type of f-line definition X-K",
               "unknow type of f-line definition AE-K-L1", "unknow type of f-line definition E-K",
               "unknow type of f-line definition Rate", "unknow type of f-line definition w",
               "unknow type of f-line definition " };
    // The kind ae is unknown and is reported. AE-k has a known kind with an unknown edge, and no
    // message is expected for it.
    QTest::newRow("definitions are case-sensitive")
        << "#,IDLINE,#,ae-K,AE-k\nFe,26,55.8,7.112,7.112"
        << "Fe"
        << "" << QStringList { "unknow type of f-line definition ae-K" };
    // The definitions are well formed, but M and M1 have no slot, so their values are dropped.
    QTest::newRow("edges other than K and L are skipped")
        << "#,IDLINE,#,AE-M1,w-M1,E-M-Ma,Rate-M-Ma\nPb,82,207.2,3.851,0.01,2342.3,1"
        << "Pb"
        << "" << QStringList();
    // = marks a missing value and is treated like 0. The line is dropped as well: its rate of 0.5
    // is useless without an energy.
    QTest::newRow("missing and zero values leave slots empty") << fullDef + "H,1,1.0078,=,0,=,0.5"
                                                               << "H"
                                                               << "" << QStringList();
    QTest::newRow("negative values leave slots empty")
        << fullDef + "Fe,26,55.8,-7.112,-0.35,-6405.2,0.58"
        << "Fe"
        << "" << QStringList();
    // A line needs both an energy and a rate above 0, while the edge and the yield are kept on
    // their own.
    QTest::newRow("line with a zero rate gives no line")
        << fullDef + "Fe,26,55.8,7.112,0.35,6405.2,0"
        << "Fe"
        << "edges=K:7.112 yields=K:0.35" << QStringList();
    QTest::newRow("short row keeps defaults for missing columns")
        << fullDef + "Fe,26,55.8,7.112"
        << "Fe"
        << "edges=K:7.112" << QStringList();
    QTest::newRow("row of three items has no slots") << fullDef + "Fe,26,55.8"
                                                     << "Fe"
                                                     << "" << QStringList();
    // 6405.2x is not cut down to 6405.2 but reads as 0, which takes the whole line away.
    QTest::newRow("junk numbers read as zero") << fullDef + "Fe,26,55.8,abc,0.35,6405.2x,0.58"
                                               << "Fe"
                                               << "yields=K:0.35" << QStringList();
    QTest::newRow("infinity and nan read as zero") << fullDef + "Fe,26,55.8,inf,nan,1e999,0.58"
                                                   << "Fe"
                                                   << "" << QStringList();
    QTest::newRow("exponent notation is a number")
        << fullDef + "Fe,26,55.8,7112e-3,3.5E-1,6.4052e3,0.58"
        << "Fe"
        << "edges=K:7.112 yields=K:0.35 lines=K/Ka1:6.4052/0.58" << QStringList();
    // A row is read with the definitions known at that point, so later ones do not reach back.
    QTest::newRow("rows before the definition line get no slots")
        << "Fe,26,55.8,7.112,0.35,6405.2,0.58\n" + fullDef << "Fe"
        << "" << QStringList();
    // Definitions pile up over several lines. The second AE-K is reported even though it names the
    // same position, 3, and w-K is added at position 4.
    QTest::newRow("second definition line adds to the first")
        << "#,IDLINE,#,AE-K\n#,IDLINE,#,AE-K,w-K\nFe,26,55.8,7.112,0.35"
        << "Fe"
        << "edges=K:7.112 yields=K:0.35" << QStringList { "Duplicate AE-def K 3 3" };
    // The line is too short to define anything, so the 7.112 in the row goes unused.
    QTest::newRow("definition line of two items is ignored") << "#,IDLINE\nFe,26,55.8,7.112"
                                                             << "Fe"
                                                             << "" << QStringList();
}

void TestXrayData::definitions()
{
    QFETCH(QString, table);
    QFETCH(QString, symbol);
    QFETCH(QString, expected);
    QFETCH(QStringList, diagnostics);

    const QString fileName = writeTable(m_dir, table);
    QVERIFY(!fileName.isEmpty());
    // Expected messages are announced before reading, and a missing one fails the test. A further
    // message that is not listed would only be printed.
    for (const QString& d : diagnostics)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(d));
    // A new object for each row keeps definitions from leaking into the next one.
    XrayData data;
    QVERIFY(data.read(fileName));
    const ElementData e = data.byName(symbol);
    QCOMPARE(e.name, symbol);
    QCOMPARE(describe(e), expected);
    // The fifth slot has no edge name, so no definition can fill it.
    QVERIFY(e.edges[4].isEmpty());
    QVERIFY(e.fluoLines[4].isEmpty());
}

// These columns are found by position and need no definition line. The edge groups start at 3, 7,
// 11, 15 and 19; symbol and number are repeated at 23 and 24; the line energies fill 25 to 31 and
// are turned from eV into keV.
void TestXrayData::fixedColumns_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("expected");

    // Items 0..31: symbol, number, weight, 5 x (edge, wavelength, C, D), symbol, number,
    // seven line energies in eV.
    QTest::newRow("full row")
        << "Fe,26,55.845,7.112,1.74,11,12,0.8461,14.6,21,22,0.7211,17.2,31,32,0.7081,17.5,41,42,"
           "0.0913,135.8,51,52,Fe,26,6391,6404,7058,705,705,718,0"
        << "w=55.845 E=[7.112 0.8461 0.7211 0.7081 0.0913] C=[11 21 31 41 51] "
           "D=[12 22 32 42 52] L=[6.391 6.404 7.058 0.705 0.705 0.718 0]";
    // Items 0 to 6 just complete the first group; the wavelength at 4 is not part of the expected
    // record.
    QTest::newRow("seven items fill the first edge region only")
        << "Fe,26,55.845,7.112,1.74,11,12"
        << "w=55.845 E=[7.112 -1 -1 -1 -1] C=[11 -1 -1 -1 -1] D=[12 -1 -1 -1 -1] "
           "L=[-1 -1 -1 -1 -1 -1 -1]";
    // Without the last item the whole group is left out, including the edge that was present.
    QTest::newRow("six items fill no edge region")
        << "Fe,26,55.845,7.112,1.74,11"
        << "w=55.845 E=[-1 -1 -1 -1 -1] C=[-1 -1 -1 -1 -1] D=[-1 -1 -1 -1 -1] "
           "L=[-1 -1 -1 -1 -1 -1 -1]";
    // Missing values are not treated alike: an edge or coefficient becomes -1, the weight becomes
    // 0, and a line energy inside the row becomes 0 while one past its end stays -1.
    QTest::newRow("zeros and missing values read as -1, line energies stay 0")
        << "Fe,26,=,0,=,=,0,=,1,=,=,=,=,=,=,=,=,=,=,=,=,=,=,Fe,26,=,0,6404"
        << "w=0 E=[-1 -1 -1 -1 -1] C=[-1 -1 -1 -1 -1] D=[-1 -1 -1 -1 -1] "
           "L=[0 0 6.404 -1 -1 -1 -1]";
    QTest::newRow("row ending inside the line energies")
        << "Fe,26,55.845,7.112,1,2,3,0.8461,1,2,3,0.7211,1,2,3,0.7081,1,2,3,0.0913,1,2,3,Fe,26,6391"
        << "w=55.845 E=[7.112 0.8461 0.7211 0.7081 0.0913] C=[2 2 2 2 2] D=[3 3 3 3 3] "
           "L=[6.391 -1 -1 -1 -1 -1 -1]";
}

void TestXrayData::fixedColumns()
{
    QFETCH(QString, row);
    QFETCH(QString, expected);

    const QString fileName = writeTable(m_dir, row);
    XrayData data;
    QVERIFY(data.read(fileName));
    const ElementData e = data.byName(QStringLiteral("Fe"));
    QCOMPARE(e.number, 26);
    QCOMPARE(describeFixed(e), expected);
}

// Among the forms are 9007199254740993, which is 2^53 + 1 and has no exact double, and 1e22 and
// 1e23, the last power of ten that a double holds exactly and the first that it does not.
void TestXrayData::numbersAsToDouble_data()
{
    QTest::addColumn<QString>("item");

    // The table's own forms, and the forms at the edges of exact reading.
    for (const char* item : { "4.0026", "504.001", "9e-05", "0.0053", "1E+05", "-12", "26", "0.1",
             "2339.325", "123456789012345", "1234567890123456", "0.000000000000000000001", "1e22",
             "1e23", "1e-22", "1e-23", "9007199254740993", "1.7976931348623157e308",
             "2.2250738585072014e-308", "4.9e-324", "1e-400", "007", "0", "-0", "0.000", "+1.5",
             ".5", "1.", "1e", "1e+", "--1", "1 2", "1\u00a02", "0x1A", "inf", "-nan", "=", "" })
        QTest::newRow(item) << QString::fromUtf8(item);
}

void TestXrayData::numbersAsToDouble()
{
    // Every number of a row reads as QString::toDouble() reads it, to the
    // last bit; what is not a finite number reads as 0.
    QFETCH(QString, item);

    // The item is placed as the weight, which is stored as read, without a unit change or a
    // replacement of 0.
    const QString fileName = writeTable(m_dir, QStringLiteral("Fe,26,") + item);
    XrayData data;
    QVERIFY(data.read(fileName));
    const double expected = item.toDouble();
    const double weight = data.byName(QStringLiteral("Fe")).weight;
    // An item such as inf does read as a number in Qt but is not finite, and the table turns it
    // into 0.
    if (!std::isfinite(expected)) {
        QCOMPARE(weight, 0.0);
        return;
    }
    // Seventeen digits tell every double apart; the sign tells 0 from -0.
    QCOMPARE(QByteArray::number(weight, 'g', 17), QByteArray::number(expected, 'g', 17));
    // Covers -0, which equals 0 in a plain comparison.
    QCOMPARE(std::signbit(weight), std::signbit(expected));
}

// Decides which lines become element rows: at least three items and a name that is neither empty
// nor just #. Lines that fail this are skipped without stopping the read.
void TestXrayData::lineKinds()
{
    const QString fileName = writeTable(m_dir,
        QStringLiteral("0,1,2,3\n"
                       "a,b\n"
                       ",x,y\n"
                       "  ,  , \n"
                       "\n"
                       "#,comment,here\n"
                       "#,IDLINE\n"
                       "#hdr,abc,def\n"
                       "#note,7,x\n"
                       "H,1,1.0078\n"
                       "Fe,26.0,55.8\n"));
    XrayData data;
    QVERIFY(data.read(fileName));

    // The map is sorted by key, hence # before digits before letters. a and the nameless rows are
    // absent.
    QCOMPARE(data.nameMap().keys(),
        QStringList({ QStringLiteral("#hdr"), QStringLiteral("#note"), QStringLiteral("0"),
            QStringLiteral("Fe"), QStringLiteral("H") }));
    // Three rows have unreadable or odd numbers: abc and 26.0 both read as 0 and share that key,
    // and #note has 7.
    QCOMPARE(data.numberMap().keys(), QList<int>({ 0, 1, 7 }));
    // The column-number line stays under its name; hydrogen replaces it under 1.
    QCOMPARE(data.byName(QStringLiteral("0")).number, 1);
    QCOMPARE(data.byNumber(1).name, QStringLiteral("H"));
    // A "#"-prefixed row is an element row.
    QCOMPARE(data.byName(QStringLiteral("#hdr")).number, 0);
    QCOMPARE(data.byNumber(7).name, QStringLiteral("#note"));
    // A number that is not an integer reads as 0; the later row takes number 0.
    QCOMPARE(data.byName(QStringLiteral("Fe")).number, 0);
    QCOMPARE(data.byNumber(0).name, QStringLiteral("Fe"));
    QCOMPARE(data.byName(QStringLiteral("Fe")).weight, 55.8);
}

// The two maps are updated separately. The second row replaces Fe by name but leaves the first one
// under 26; the third takes number 27 from Fe. So Fe leads to 27, while 27 leads to Co.
void TestXrayData::laterRowReplaces()
{
    const QString fileName
        = writeTable(m_dir, QStringLiteral("Fe,26,55.8\nFe,27,58.9\nCo,27,58.93\n"));
    XrayData data;
    QVERIFY(data.read(fileName));
    QCOMPARE(data.byName(QStringLiteral("Fe")).number, 27);
    QCOMPARE(data.byNumber(26).weight, 55.8);
    QCOMPARE(data.byNumber(27).name, QStringLiteral("Co"));
}

void TestXrayData::cannotOpen()
{
    const QString missing = m_dir.filePath(QStringLiteral("no-such-table.txt"));
    // Has to be announced before the read, and the read has to produce it with the full path.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Cannot open [%1]").arg(missing)));
    XrayData data;
    QVERIFY(!data.read(missing));
    QVERIFY(data.nameMap().isEmpty());
    // Edge numbers are available without a table, which describe() relies on as well.
    QCOMPARE(data.edgeIndex(QStringLiteral("L3")), 3);
}

// The target is given as a user would type it, symbol or number. An expected number of -1 means
// not found, and an energy of -1 an empty slot.
void TestXrayData::compiledTable_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<double>("energy");

    QTest::newRow("iron K edge by symbol") << "Fe" << 26 << "K" << 7.11326288;
    QTest::newRow("iron K edge by number") << "26" << 26 << "K" << 7.11326288;
    QTest::newRow("iron L1 edge") << "Fe" << 26 << "L1" << 0.849;
    QTest::newRow("iron L2 edge") << "Fe" << 26 << "L2" << 0.722;
    QTest::newRow("iron L3 edge") << "Fe" << 26 << "L3" << 0.709;
    QTest::newRow("copper K edge") << "Cu" << 29 << "K" << 8.98436029;
    QTest::newRow("lead K edge") << "Pb" << 82 << "K" << 88.054;
    QTest::newRow("lead L3 edge") << "82" << 82 << "L3" << 13.03;
    QTest::newRow("hydrogen has no K edge") << "H" << 1 << "K" << -1.0;
    QTest::newRow("hydrogen has no L1 edge") << "H" << 1 << "L1" << -1.0;
    QTest::newRow("hydrogen has no L2 edge") << "1" << 1 << "L2" << -1.0;
    QTest::newRow("hydrogen has no L3 edge") << "H" << 1 << "L3" << -1.0;
    // 98 is the highest number in the table, so 99 below finds nothing.
    QTest::newRow("californium is the last element") << "Cf" << 98 << "K" << 134.939;
    QTest::newRow("lower-case symbol is not found") << "fe" << -1 << "K" << -1.0;
    QTest::newRow("upper-case symbol is not found") << "FE" << -1 << "K" << -1.0;
    QTest::newRow("number past the table is not found") << "99" << -1 << "K" << -1.0;
    // The column-number line is stored under the name "0" with number 1.
    QTest::newRow("zero finds the column-number line") << "0" << 1 << "K" << -1.0;
    QTest::newRow("minus one is not an element") << "-1" << -1 << "K" << -1.0;
}

void TestXrayData::compiledTable()
{
    QFETCH(QString, target);
    QFETCH(int, number);
    QFETCH(QString, edge);
    QFETCH(double, energy);

    const ElementData e = resolve(xrayData, target);
    QCOMPARE(e.number, number);
    const int index = xrayData.edgeIndex(edge);
    // Has to come before the index is used, as -1 would read outside the array.
    QVERIFY(index >= 0);
    QCOMPARE(e.edges[index].value, energy);
    // An empty slot and the value -1 have to go together, so callers may test either one.
    QCOMPARE(e.edges[index].isEmpty(), energy < 0);
    if (energy > 0)
        QCOMPARE(e.edges[index].name, edge);
}

// Fixes the shape of the table file on which the positions used elsewhere depend, and checks that
// the compiled-in copy is the one in the source tree.
void TestXrayData::compiledTableLayout()
{
    QFile f(QStringLiteral(":XrayDataBase2.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QFile source(sourceTable);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // Compares bytes, so a resource left over from an earlier build is noticed.
    QCOMPARE(bytes, source.readAll());

    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The column-number line, the definition line, one more # line, 98 elements and a closing #
    // line: 102 in all.
    QCOMPARE(lines.size(), 1 + 1 + 1 + 98 + 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("0, 1, 2, ")));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("#, IDLINE, ")));
    QVERIFY(lines.at(2).startsWith(QLatin1Char('#')));
    QVERIFY(lines.last().startsWith(QLatin1Char('#')));

    const QRegularExpression separator(QStringLiteral("\\s*,\\s*"));
    // Covers the three head lines and the 98 elements but leaves out the closing line.
    for (int i = 0; i < 101; ++i)
        QCOMPARE(lines.at(i).split(separator).size(), 91);
    for (int z = 1; z <= 98; ++z) {
        // Element z stands at index 2 + z, so hydrogen is at 3 and the last element at 100.
        const QStringList items = lines.at(2 + z).split(separator);
        QCOMPARE(items.at(1).toInt(), z);
        // Positions 23 and 24 repeat number and symbol; a shifted column would show up here.
        QCOMPARE(items.at(24).toInt(), z);
        QCOMPARE(items.at(23), items.at(0));
        const ElementData e = xrayData.byNumber(z);
        QCOMPARE(e.name, items.at(0));
        QCOMPARE(xrayData.byName(e.name).number, z);
        QVERIFY(e.weight > 0);
    }
    // Hydrogen marks every edge and line column as missing.
    const QStringList hydrogen = lines.at(3).split(separator);
    QCOMPARE(hydrogen.at(0), QStringLiteral("H"));
    for (int column = 3; column < 91; ++column) {
        // Leaves out the repeated symbol and number, which hydrogen does have.
        if (column != 23 && column != 24)
            QCOMPARE(hydrogen.at(column), QStringLiteral("="));
    }

    // Reading the table writes no diagnostics.
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    XrayData data;
    const bool ok = data.read(QStringLiteral(":XrayDataBase2.txt"));
    // Put back before the checks, because a failing check returns at once and would leave the
    // capturing handler installed.
    qInstallMessageHandler(previous);
    QVERIFY(ok);
    QCOMPARE(capturedMessages, QStringList());
}

// Spot checks on two real elements: values and line order for iron, and the dropped M lines for
// lead.
void TestXrayData::compiledTableIron()
{
    const ElementData fe = xrayData.byName(QStringLiteral("Fe"));
    QCOMPARE(fe.number, 26);
    QCOMPARE(fe.yields[0].name, QStringLiteral("K"));
    QCOMPARE(fe.yields[0].value, 0.34);
    QCOMPARE(fe.edgeEnergy[0], 7.11326288);

    const QVector<FluoLine>& kLines = fe.fluoLines[xrayData.edgeIndex(QStringLiteral("K"))];
    const auto ka1 = std::find_if(kLines.begin(), kLines.end(),
        [](const FluoLine& l) { return l.line == QLatin1String("Ka1"); });
    // Guards the iterator, which is dereferenced in the next lines.
    QVERIFY(ka1 != kLines.end());
    QCOMPARE(ka1->edge, QStringLiteral("K"));
    QCOMPARE(ka1->energy, 6.4052);
    QCOMPARE(ka1->rate, 0.580277);
    // Lines come in the order of the definitions: Ka3 before Ka2 before Ka1.
    QCOMPARE(kLines.at(0).line, QStringLiteral("Ka3"));
    QCOMPARE(kLines.at(1).line, QStringLiteral("Ka2"));
    QCOMPARE(kLines.at(2).line, QStringLiteral("Ka1"));

    // Lead has M lines in the table; they have no slot.
    const ElementData pb = xrayData.byName(QStringLiteral("Pb"));
    for (const QVector<FluoLine>& lines : pb.fluoLines) {
        for (const FluoLine& l : lines)
            QVERIFY(l.edge != QLatin1String("M"));
    }
    // Shows that lead does have lines in a slot, so the loop above had something to look at.
    QVERIFY(!pb.fluoLines[3].isEmpty());
    QVERIFY(pb.edges[4].isEmpty());
}

// Runs the script that makes the table and compares its output with the stored file. The test is
// skipped where Python or its xraydb module is absent, so a skip says nothing about the table.
void TestXrayData::generatorReproducesTable()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        QSKIP("no /usr/bin/python3");
    QProcess probe;
    probe.start(python, { QStringLiteral("-c"), QStringLiteral("import xraydb") });
    // waitForFinished() also returns false if the process could not start, and the exit code tells
    // whether the import worked.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        QSKIP("python3-xraydb is not installed");

    // The script gets a path in the temporary directory, so the stored table stays untouched.
    const QString out = m_dir.filePath(QStringLiteral("regenerated.txt"));
    QProcess gen;
    gen.start(python, { QStringLiteral(TARVOQ_SOURCE_DIR "/tools/make-xray-table.py"), out });
    QVERIFY(gen.waitForFinished(60000));
    QCOMPARE(gen.exitCode(), 0);
    QFile regenerated(out);
    QVERIFY(regenerated.open(QIODevice::ReadOnly));
    QFile source(sourceTable);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QVERIFY2(regenerated.readAll() == source.readAll(),
        "tools/make-xray-table.py no longer reproduces resources/XrayDataBase2.txt");
}

// Mixes pieces of valid lines with broken ones. The content is not predicted; the checks cover
// rules that must hold for whatever was read.
void TestXrayData::junkTablesNeverCrash()
{
    // Tokens that make up the definition and element lines, and some that do not.
    const QStringList tokens { "#", "IDLINE", "AE-K", "AE-L3", "AE-", "AE-K-", "w-K", "w-L1",
        "E-K-Ka1", "Rate-K-Ka1", "E-L3-La1", "Rate-L3-La1", "E-M-Ma", "Rate--", "-", "--", "=", "",
        " ", "0", "-1", "26", "7.112", "1e308", "1e999", "-1e999", "inf", "nan", "99999999999",
        "0x1A", "Fe", "#hdr", "\t", "\"", "\u00e9\u5143" };
    // A fixed seed gives the same tables in each run, so a failure can be repeated.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 20; ++round) {
        QString text;
        for (int line = 0; line < 60; ++line) {
            // Up to 119 items, more than the 91 columns of the real table.
            const int n = random.bounded(120);
            QStringList items;
            for (int i = 0; i < n; ++i)
                items << tokens.at(random.bounded(tokens.size()));
            text += items.join(random.bounded(2) ? QStringLiteral(",") : QStringLiteral(" , "))
                + QLatin1Char('\n');
        }
        // The text is turned into bytes first, because the values inserted next need not form
        // valid UTF-8.
        QByteArray bytes = text.toUtf8();
        // Some raw bytes too: NULs, lone CRs, invalid UTF-8.
        for (int i = 0; i < 40; ++i)
            bytes.insert(random.bounded(bytes.size() + 1), char(random.bounded(256)));

        const QString fileName = m_dir.filePath(QStringLiteral("junk.txt"));
        QFile f(fileName);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing writes out the buffer; otherwise the reader might see a shorter file.
        f.close();

        // Keeps the many messages about unknown definitions out of the test output.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        XrayData data;
        const bool ok = data.read(fileName);
        qInstallMessageHandler(previous);
        // Bad content is not an error: read() still returns true once the file could be opened.
        QVERIFY(ok);
        for (const ElementData& e : data.nameMap()) {
            // The key under which a record is stored has to be its own name.
            QCOMPARE(data.byName(e.name).name, e.name);
            for (int i = 0; i < ElementData::slotCount; ++i) {
                // 1e999, inf and nan are among the tokens and must not get into a slot.
                QVERIFY(std::isfinite(e.edges[i].value));
                // A filled slot has an energy above 0, so isEmpty() is enough for callers to tell
                // a usable edge.
                QVERIFY(e.edges[i].isEmpty() || e.edges[i].value > 0);
                // Slot 4 has no edge name, so at(i) would fail for it; the loop body is not
                // reached as long as that slot has no lines.
                for (const FluoLine& l : e.fluoLines[i])
                    QCOMPARE(l.edge, data.edgeNames().at(i));
            }
            QVERIFY(e.edges[4].isEmpty());
        }
    }
}

QTEST_GUILESS_MAIN(TestXrayData)
#include "tst_xraydata.moc"
