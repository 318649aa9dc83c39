/*
 * Checks how configuration lines become a CrystalList and how that list picks a crystal by name, a
 * crystal for an energy and a default edge for an element. Most tests build small lists with
 * listOf() and made-up elements with elementWithEdges(); demoConfiguration() runs the whole path
 * from the demo file through addLine(), defaultEdgeIndex() and autoChoice(). Crystal limits are in
 * eV and edge energies in keV, hence the factor 1000 between the two choices. The global xrayData
 * is filled once in initTestCase() and is needed by the demo and junk tests.
 */
#include "physics/crystallist.h"

#include "app/config.h"
#include "physics/xraydata.h"

#include <QtTest>

#include <limits>

// The compiled-in resources live in the static core library.
static void initResources()
{
    // Resources in a static library have to be registered by hand, or the linker may drop them.
    // The macro does not work inside a namespace, which is why this function stands outside the
    // unnamed one.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// Built from a path set at compile time, so the test does not depend on the working directory.
const QString demoConfig = QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg");

// Keeps the order of the lines, which matters because the earlier crystal wins when several fit.
CrystalList listOf(const QStringList& lines)
{
    CrystalList list;
    for (const QString& line : lines)
        list.addLine(line);
    return list;
}

// An element with the given edge energies (keV) in its first slots; 0 is empty.
ElementData elementWithEdges(const QVector<double>& energies)
{
    // The position in the vector is the slot number, so { 50.0, 0.0, 7.0, 7.0 } fills slots 0, 2
    // and 3. At most five energies fit, one for each name below.
    ElementData e;
    e.name = QStringLiteral("Xx");
    e.number = 50;
    const QStringList names { QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"),
        QStringLiteral("L3"), QStringLiteral("M1") };
    for (int i = 0; i < energies.size(); ++i) {
        // A skipped slot keeps its default state and counts as empty, which differs from an edge
        // at 0 keV.
        if (energies.at(i) != 0.0)
            e.edges[i] = EdgeSlot { names.at(i), energies.at(i) };
    }
    return e;
}

} // namespace

class TestCrystalList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addLine_data();
    void addLine();
    void maxEnergy();
    void indexOfName_data();
    void indexOfName();
    void autoChoice_data();
    void autoChoice();
    void defaultEdgeIndex_data();
    void defaultEdgeIndex();
    void demoConfiguration_data();
    void demoConfiguration();
    void junkLinesNeverCrash();
};

void TestCrystalList::initTestCase()
{
    initResources();
    // Needs the registration above, since the leading colon names a compiled-in file. A failure
    // here stops the whole run.
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
}

// A line holds name, spacing, lowest and highest energy in eV, then aliases. The names column
// expects the aliases first and the name last.
void TestCrystalList::addLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("d");
    QTest::addColumn<double>("minEnergy");
    QTest::addColumn<double>("maxEnergy");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("two aliases come before the name")
        << "  Si(111)  3.13553 4000 20000 Si111 \"Si 111\""
        << "Si(111)" << 3.13553 << 4000.0 << 20000.0
        << QStringList { "Si111", "Si 111", "Si(111)" };
    QTest::newRow("no aliases") << "Si(311) 1.63747 20000 40000"
                                << "Si(311)" << 1.63747 << 20000.0 << 40000.0
                                << QStringList { "Si(311)" };
    // The blank and tab after the last number start one more item, which is empty and still counts
    // as an alias.
    QTest::newRow("trailing white space gives one empty alias")
        << "Si(311) 1.63747 20000 40000 \t"
        << "Si(311)" << 1.63747 << 20000.0 << 40000.0 << QStringList { "", "Si(311)" };
    QTest::newRow("quoted name keeps its blank")
        << "\"Si 111\" 3.13553 4000 20000"
        << "Si 111" << 3.13553 << 4000.0 << 20000.0 << QStringList { "Si 111" };
    QTest::newRow("exponent and sign are numbers")
        << "Ge(111) 3.266e0 +2.1E3 1.8e4"
        << "Ge(111)" << 3.266 << 2100.0 << 18000.0 << QStringList { "Ge(111)" };
    // A number is taken whole or not at all: 4,000 and 20000x both give 0, not 4 or 20000.
    QTest::newRow("junk numbers read as 0")
        << "Bad abc 4,000 20000x alias"
        << "Bad" << 0.0 << 0.0 << 0.0 << QStringList { "alias", "Bad" };
    // 1e999 is too large for a double and is treated like inf.
    QTest::newRow("nan and infinity read as 0")
        << "Odd nan inf 1e999"
        << "Odd" << 0.0 << 0.0 << 0.0 << QStringList { "Odd" };
    QTest::newRow("missing numbers read as 0")
        << "Si(111) 3.13553"
        << "Si(111)" << 3.13553 << 0.0 << 0.0 << QStringList { "Si(111)" };
    // An empty line is not skipped: the list grows by one crystal without a name, so skipping is
    // up to the caller.
    QTest::newRow("empty line still adds a crystal")
        << ""
        << "" << 0.0 << 0.0 << 0.0 << QStringList { "" };
    QTest::newRow("unterminated quote takes the rest")
        << "Si 3.1 4000 20000 \"open alias"
        << "Si" << 3.1 << 4000.0 << 20000.0 << QStringList { "open alias", "Si" };
}

void TestCrystalList::addLine()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(double, d);
    QFETCH(double, minEnergy);
    QFETCH(double, maxEnergy);
    QFETCH(QStringList, names);

    // An odd number of quotes means an open one, and a debug message is then required:
    // ignoreMessage() also fails the test if the message does not come.
    if (line.contains(QLatin1Char('"')) && line.count(QLatin1Char('"')) % 2 == 1)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("not ended by quote")));
    CrystalList list;
    list.addLine(line);
    QCOMPARE(list.count(), 1);
    const CrystalDef& c = list.at(0);
    QCOMPARE(c.name, name);
    QCOMPARE(c.d, d);
    QCOMPARE(c.minEnergy, minEnergy);
    QCOMPARE(c.maxEnergy, maxEnergy);
    QCOMPARE(c.names, names);
    // The list's maximum starts at 0, so a line without a usable number leaves it there.
    QCOMPARE(list.maxEnergy, qMax(0.0, maxEnergy));
}

// The limits arrive as 20000, 40000 and 35000, so the result 40000 is the largest and neither the
// first nor the last. clear() has to reset it along with the crystals.
void TestCrystalList::maxEnergy()
{
    CrystalList list;
    QCOMPARE(list.maxEnergy, 0.0);
    list.addLine(QStringLiteral("A 3.1 4000 20000"));
    list.addLine(QStringLiteral("B 1.6 20000 40000"));
    list.addLine(QStringLiteral("C 1.0 30000 35000"));
    QCOMPARE(list.maxEnergy, 40000.0);
    list.clear();
    QVERIFY(list.isEmpty());
    QCOMPARE(list.maxEnergy, 0.0);
}

// Names and aliases are compared exactly, including letter case and blanks; -1 means not found.
void TestCrystalList::indexOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");

    QTest::newRow("first crystal by name") << "Si(111)" << 0;
    QTest::newRow("first crystal by alias") << "Si111" << 0;
    QTest::newRow("alias with blank") << "Si 111" << 0;
    QTest::newRow("second crystal by its second alias") << "311" << 1;
    QTest::newRow("alias shared by two crystals finds the first") << "Si" << 0;
    QTest::newRow("letter case matters") << "si(111)" << -1;
    QTest::newRow("leading blank does not match") << " Si(111)" << -1;
    QTest::newRow("unknown name") << "Ge(111)" << -1;
    QTest::newRow("empty text") << "" << -1;
}

void TestCrystalList::indexOfName()
{
    QFETCH(QString, name);
    QFETCH(int, index);

    // Both crystals carry the alias Si, for the row where the first one wins.
    const CrystalList list
        = listOf({ QStringLiteral("Si(111) 3.13553 4000 20000 Si111 \"Si 111\" Si"),
            QStringLiteral("Si(311) 1.63747 20000 40000 Si 311") });
    QCOMPARE(list.indexOfName(name), index);
    QCOMPARE(CrystalList().indexOfName(name), -1);
}

// A range excludes its minimum and includes its maximum, and the first crystal that fits is taken.
// Without a fit the result is 0, so an index alone does not prove that the crystal reaches the
// energy.
void TestCrystalList::autoChoice_data()
{
    QTest::addColumn<double>("energy");
    QTest::addColumn<int>("index");

    QTest::newRow("inside the first range") << 7112.0 << 0;
    QTest::newRow("inside the second range only") << 25000.0 << 1;
    QTest::newRow("inside two ranges chooses the first") << 18000.0 << 0;
    // 4000 is outside Si(111), which starts there, and below Si(311), but it is the included
    // maximum of the third crystal.
    QTest::newRow("equal to a minimum is outside") << 4000.0 << 2;
    QTest::newRow("equal to a maximum is inside") << 20000.0 << 0;
    QTest::newRow("just above the first maximum") << 20000.5 << 1;
    QTest::newRow("below every range falls back to the first") << 1000.0 << 0;
    QTest::newRow("above every range falls back to the first") << 90000.0 << 0;
    // An empty edge slot has the value -1, which becomes -1000 after the conversion to eV.
    QTest::newRow("no edge energy falls back to the first") << -1000.0 << 0;
}

void TestCrystalList::autoChoice()
{
    QFETCH(double, energy);
    QFETCH(int, index);

    const CrystalList list = listOf({ QStringLiteral("Si(111) 3.13553 4000 20000"),
        QStringLiteral("Si(311) 1.63747 15000 40000"), QStringLiteral("Low 6.7 2000 4000") });
    QCOMPARE(list.autoChoice(energy), index);
}

// The expected edge is the highest one below the largest maximum of the list, the earlier slot on
// a tie, and slot 0 if nothing qualifies.
void TestCrystalList::defaultEdgeIndex_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QVector<double>>("edges");
    QTest::addColumn<int>("index");

    // The largest maximum is 40000 eV, so edges have to lie below 40 keV.
    const QStringList upTo40 { QStringLiteral("Si(111) 3.13553 4000 20000"),
        QStringLiteral("Si(311) 1.63747 20000 40000") };

    QTest::newRow("all edges reachable picks K")
        << upTo40 << QVector<double> { 15.0, 2.0, 1.9, 1.8 } << 0;
    QTest::newRow("K out of reach picks the highest L edge")
        << upTo40 << QVector<double> { 88.0, 15.8, 15.2, 13.0 } << 1;
    // K at 40.0 is not below 40, so the choice falls on the highest of 5, 6 and 4 keV, which is
    // slot 2.
    QTest::newRow("edge equal to the limit is out of reach")
        << upTo40 << QVector<double> { 40.0, 5.0, 6.0, 4.0 } << 2;
    QTest::newRow("equal energies: the earlier slot wins")
        << upTo40 << QVector<double> { 50.0, 0.0, 7.0, 7.0 } << 2;
    QTest::newRow("the fifth slot counts too")
        << upTo40 << QVector<double> { 88.0, 0.0, 0.0, 0.0, 3.8 } << 4;
    // Slot 0 is returned although it is empty here, so a caller still has to look at the slot.
    QTest::newRow("only edge above every limit gives K")
        << upTo40 << QVector<double> { 0.0, 0.0, 0.0, 45.0 } << 0;
    QTest::newRow("no edges gives K") << upTo40 << QVector<double> {} << 0;
    // An empty list has the maximum 0, and no edge lies below that.
    QTest::newRow("empty crystal list gives K")
        << QStringList() << QVector<double> { 7.1, 0.8, 0.7, 0.7 } << 0;
    // With a limit of 40 keV the K edge at 30 keV is in reach; taking the last maximum, 20 keV,
    // would give slot 1.
    QTest::newRow("the limit is the largest maximum, not the last")
        << QStringList { QStringLiteral("A 1.6 20000 40000"), QStringLiteral("B 3.1 4000 20000") }
        << QVector<double> { 30.0, 5.0 } << 0;
}

void TestCrystalList::defaultEdgeIndex()
{
    QFETCH(QStringList, lines);
    QFETCH(QVector<double>, edges);
    QFETCH(int, index);

    QCOMPARE(listOf(lines).defaultEdgeIndex(elementWithEdges(edges)), index);
}

void TestCrystalList::demoConfiguration_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<QString>("crystal");

    QTest::newRow("iron K edge with Si(111)") << "Fe"
                                              << "K"
                                              << "Si(111)";
    QTest::newRow("copper K edge with Si(111)") << "Cu"
                                                << "K"
                                                << "Si(111)";
    QTest::newRow("silver K edge with Si(311)") << "Ag"
                                                << "K"
                                                << "Si(311)";
    // Lead's K edge at about 88 keV lies above the list's limit, so the highest L edge is taken.
    QTest::newRow("lead L1 edge: K is out of reach") << "Pb"
                                                     << "L1"
                                                     << "Si(111)";
    QTest::newRow("gadolinium K edge with Si(511)") << "Gd"
                                                    << "K"
                                                    << "Si(511)";
    // The edge is chosen, since only the upper limit counts for that, but no crystal range
    // contains it and the first crystal is the fallback.
    QTest::newRow("sulfur K edge is below every crystal") << "S"
                                                          << "K"
                                                          << "Si(111)";
}

// Goes from the demo file to the chosen crystal in the order edge first, crystal second, as the
// crystal depends on the energy of the edge.
void TestCrystalList::demoConfiguration()
{
    QFETCH(QString, element);
    QFETCH(QString, edge);
    QFETCH(QString, crystal);

    Config store;
    store.readFile(demoConfig);
    const CrystalList list = listOf(store.lines(QStringLiteral("Crystal")));
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.at(0).d, 3.13553);
    QCOMPARE(list.at(1).d, 1.63747);
    QCOMPARE(list.indexOfName(QStringLiteral("Si 311")), 1);

    const ElementData e = xrayData.byName(element);
    // An unknown symbol gives a record with number -1 and no edges, which would otherwise look
    // like a valid choice of K.
    QVERIFY(e.number > 0);
    const int g = list.defaultEdgeIndex(e);
    // value() gives an empty string for slot 4, which has no name, so a wrong choice fails the
    // comparison without reading past the list.
    QCOMPARE(xrayData.edgeNames().value(g), edge);
    const int chosen = list.autoChoice(1000.0 * e.edges[g].value);
    QCOMPARE(list.at(chosen).name, crystal);
}

void TestCrystalList::junkLinesNeverCrash()
{
    const QStringList tokens { "Si(111)", "3.13553", "-4000", "1e999", "nan", "inf", "abc", "\"",
        "\"a b\"", "", " ", "\t", "#", "0", "20000", "\u00e9" };
    // The fixed seed makes a failure repeatable.
    QRandomGenerator random(1215);
    CrystalList list;
    // Holds the previous handler; the one installed swallows the messages about open quotes until
    // the loop is done.
    const QtMessageHandler quiet
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (int line = 0; line < 500; ++line) {
        QString text;
        // Gives 0 to 9 tokens, so empty lines occur as well.
        const int n = random.bounded(10);
        for (int i = 0; i < n; ++i)
            text += tokens.at(random.bounded(tokens.size())) + QLatin1Char(' ');
        list.addLine(text);
    }
    qInstallMessageHandler(quiet);
    // Whatever the text, a line adds one crystal, and its name is the last entry of names.
    QCOMPARE(list.count(), 500);
    for (const CrystalDef& c : list.defs())
        QCOMPARE(c.names.last(), c.name);
    // NaN fails every comparison with a range, so autoChoice() has to end in its fallback.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(list.autoChoice(nan) >= 0);
    // Feeds the real elements to a list with junk limits. The results are used as indices, so they
    // have to stay inside the slots and the list.
    for (const ElementData& e : xrayData.numberMap()) {
        const int g = list.defaultEdgeIndex(e);
        QVERIFY(g >= 0 && g < ElementData::slotCount);
        const int c = list.autoChoice(1000.0 * e.edges[g].value);
        QVERIFY(c >= 0 && c < list.count());
    }
}

QTEST_GUILESS_MAIN(TestCrystalList)
#include "tst_crystallist.moc"
