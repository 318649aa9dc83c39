/*
 * Checks single block rows and whole sets of rows by driving their line edits as a user would,
 * then reading back texts, energies and visibility. A text becomes a position, a number of points
 * or a step once Return ends the edit; a set then derives points from delta, or delta from points,
 * over the span to the next row's start. Many cases start from makeSet, whose spans are 90, 260,
 * 50 and 100 eV, and their expected numbers rest on these. The X-ray table is loaded once, before
 * the first test, and shared by the rest.
 */
#include "physics/units.h"
#include "physics/xraydata.h"
#include "tests/schedule/entrycases.h"
#include "ui/oneblock.h"
#include "ui/oneblocks.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// The resource initialiser lives at global scope.
static void initResources()
{
    // The macro declares an extern function named after the resource and calls it. Inside a
    // namespace the declaration would name a different function and the link would fail.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// In eV. setupUsesCopperEdge expects a fresh set to report this value, so it has to agree with the
// energy that setup applies.
const double cuEdge = 8984.36029;

// Types a text into a field and presses Return, as the user finishes an edit.
void type(QLineEdit* field, const QString& text)
{
    // setText alone does not emit editingFinished; the Return key does. Tests that want a text in
    // place without any reaction call setText directly. A disabled field does not take the key.
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A set of four blocks in eV on an edge at 8000 eV, starts 8000, 8090,
// 8350, 8400, 8500, absolute.
std::unique_ptr<OneBlocks> makeSet(double edge = 8000.0)
{
    // setup(6) makes seven rows, 0 to 6. Four blocks use rows 0 to 4, where row 4 marks the end of
    // the last block, and rows 5 and 6 stay hidden.
    auto set = std::make_unique<OneBlocks>();
    set->setup(6);
    set->setEdge(edge);
    set->setBlockCount(4);
    const double starts[] = { 8000, 8090, 8350, 8400, 8500 };
    // Five starts for four blocks: the fifth closes the last block and gives it its span, 8500 -
    // 8400 = 100.
    for (int i = 0; i < 5; ++i)
        type(set->row(i)->StartPos, QString::number(starts[i]));
    return set;
}

} // namespace

// Qt Test finds the private slots by name: a slot X_data fills the table for X, which then runs
// once per table row. A new test has to be declared here to run at all.
class TestOneBlock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newRowState_data();
    void newRowState();
    void startPosEdit_data();
    void startPosEdit();
    void keVAndRelativeDisplay();
    void angleBelowReachShowsMinusOne();

    void pointsDeltaCoupling_data();
    void pointsDeltaCoupling();
    void endRowIsNotCoupled();
    void unitChangeRecomputesDelta();
    void unitChangeWithoutPoints_data();
    void unitChangeWithoutPoints();
    void edgeChangeMovesEveryRow();
    void blockCountShowsAndHides_data();
    void blockCountShowsAndHides();
    void hiddenRowsKeepValues();
    void outOfRangeCountIsIgnored_data();
    void outOfRangeCountIsIgnored();
    void relativeDisplayKeepsEnergies();
    void predefinedBlocks_data();
    void predefinedBlocks();
    void predefinedBlocksKeepUnit();
    void setupUsesCopperEdge();
    void pointsInSpanTruncates_data();
    void pointsInSpanTruncates();
};

void TestOneBlock::initTestCase()
{
    // Has to come before the read below, as a path that starts with a colon is looked up in the
    // registered resources.
    initResources();
    xrayData.clear();
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
}

void TestOneBlock::init() { }

void TestOneBlock::newRowState_data()
{
    // The kind is the constructor argument of OneBlock: 0 for the first row, 1 for an inner row, 2
    // for the end row.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("labels");
    QTest::addColumn<bool>("editable");
    QTest::newRow("first row shows its labels") << 0 << true << true;
    QTest::newRow("inner row hides its labels") << 1 << false << true;
    QTest::newRow("end row has no points or delta") << 2 << false << false;
}

void TestOneBlock::newRowState()
{
    QFETCH(int, kind);
    QFETCH(bool, labels);
    QFETCH(bool, editable);
    OneBlock row(kind);
    QCOMPARE(row.unit(), 0);
    QCOMPARE(row.isRelative(), false);
    // isHidden tells whether the label was hidden on purpose. isVisible would be false for every
    // label here, since the row itself is never shown.
    QCOMPARE(row.Rem01->isHidden(), !labels);
    QCOMPARE(row.Rem02->isHidden(), !labels);
    QCOMPARE(row.Rem03->isHidden(), !labels);
    QCOMPARE(row.Points->isEnabled(), editable);
    QCOMPARE(row.Delta->isEnabled(), editable);
    QCOMPARE(row.Rem01->text(), QStringLiteral("Start Pos."));
    QCOMPARE(row.Rem03->text(), QStringLiteral("delta"));
}

void TestOneBlock::startPosEdit_data()
{
    entrycases::rowStartEdit();
}

void TestOneBlock::startPosEdit()
{
    // The names and types fetched here must match the columns that entrycases::rowStartEdit adds;
    // a mismatch shows up when the test runs, not when it compiles.
    QFETCH(int, unit);
    QFETCH(QString, typed);
    QFETCH(double, energy);
    QFETCH(bool, relative);
    QFETCH(QString, shown);

    OneBlock row(1);
    // Edge and unit come before the typing, because the text is read in the current unit and an R
    // text counts from the edge.
    row.setEdge(8979.0);
    row.setUnit(unit);
    // The spies start after the setup calls, so they count nothing but what the typing emits.
    QSignalSpy pointsSpy(&row, &OneBlock::newPoints);
    QSignalSpy deltaSpy(&row, &OneBlock::newDelta);
    type(row.StartPos, typed);

    // qFuzzyCompare is useless against 0, so both sides are shifted by 1. The message prints 17
    // digits, enough to tell any two doubles apart.
    QVERIFY2(qFuzzyCompare(1.0 + row.startEnergy(), 1.0 + energy),
        qPrintable(QString::number(row.startEnergy(), 'g', 17)));
    QCOMPARE(row.isRelative(), relative);
    // The edit is taken as typed: neither reformatted nor passed on.
    QCOMPARE(row.StartPos->text(), typed);
    QCOMPARE(pointsSpy.count(), 0);
    QCOMPARE(deltaSpy.count(), 0);
    // showNode writes the text anew from the stored energy, which gives the tidy form that typing
    // alone does not.
    row.showNode();
    QCOMPARE(row.StartPos->text(), shown);
}

void TestOneBlock::keVAndRelativeDisplay()
{
    OneBlock row(1);
    row.setEdge(8979.0);
    type(row.StartPos, QStringLiteral("8979"));
    row.setUnit(1);
    row.showNode();
    QCOMPARE(row.StartPos->text(), QStringLiteral("8.979"));
    QCOMPARE(row.positionInUnit(), 8.979);
    // setRelative refreshes the text by itself, with no showNode call. 8979 - 8979 leaves R0,
    // while positionInUnit goes on giving the absolute position.
    row.setRelative(true);
    QCOMPARE(row.StartPos->text(), QStringLiteral("R0"));
    QCOMPARE(row.positionInUnit(), 8.979);
}

void TestOneBlock::angleBelowReachShowsMinusOne()
{
    OneBlock row(1);
    row.setEdge(8979.0);
    // At 500 eV the wavelength is about 24.8 A. With a spacing of 3.13553 A, Bragg's law asks for
    // a sine of 24.8 / 6.27, nearly 4, so no angle exists and -1 stands in for it.
    type(row.StartPos, QStringLiteral("500"));
    row.setUnit(3);
    row.showNode();
    QCOMPARE(row.StartPos->text(), QStringLiteral("-1"));
    QCOMPARE(row.positionInUnit(), -1.0);
}

void TestOneBlock::pointsDeltaCoupling_data()
{
    entrycases::pointsDeltaEditing();
}

void TestOneBlock::pointsDeltaCoupling()
{
    QFETCH(int, unit);
    QFETCH(int, block);
    QFETCH(QString, pointsBefore);
    QFETCH(QString, deltaBefore);
    QFETCH(bool, editPoints);
    QFETCH(QString, typed);
    QFETCH(QString, points);
    QFETCH(QString, delta);

    auto set = makeSet();
    // The unit is set before the two texts, because a unit change recomputes delta and would
    // overwrite the prepared value.
    set->setUnit(unit);
    OneBlock* row = set->row(block);
    // Both texts go in without ending an edit, so they need not agree with each other. The single
    // typed edit below then decides which field is derived from which.
    row->Points->setText(pointsBefore);
    row->Delta->setText(deltaBefore);
    type(editPoints ? row->Points : row->Delta, typed);
    QCOMPARE(row->Points->text(), points);
    QCOMPARE(row->Delta->text(), delta);
}

void TestOneBlock::endRowIsNotCoupled()
{
    auto set = makeSet();
    OneBlock* end = set->row(4);
    QVERIFY(!end->Delta->isEnabled());
    end->Points->setText(QStringLiteral("3"));
    // The field is disabled and would not react to a key, so the signal is emitted by hand. Points
    // 3 and delta 2 are left standing side by side, which shows that neither was derived from the
    // other.
    emit end->Points->editingFinished();
    end->Delta->setText(QStringLiteral("2"));
    emit end->Delta->editingFinished();
    QCOMPARE(end->Points->text(), QStringLiteral("3"));
    QCOMPARE(end->Delta->text(), QStringLiteral("2"));
}

void TestOneBlock::unitChangeRecomputesDelta()
{
    auto set = makeSet();
    // Row 1 spans 8350 - 8090 = 260. 260 / 7 is 37.14, which truncates to 37 points, and the step
    // that fits them exactly is 260 / 37 = 7.02703.
    type(set->row(1)->Delta, QStringLiteral("7"));
    QCOMPARE(set->row(1)->Points->text(), QStringLiteral("37"));
    set->setUnit(0);
    QCOMPARE(set->row(1)->Delta->text(), QStringLiteral("7.02703"));
    set->setUnit(1);
    // The points stay fixed and the span is converted: 0.26 / 37 = 0.00702703.
    QCOMPARE(set->row(1)->Delta->text(), QStringLiteral("0.00702703"));
    QCOMPARE(set->row(1)->Points->text(), QStringLiteral("37"));
    QCOMPARE(set->row(1)->StartPos->text(), QStringLiteral("8.09"));
    QCOMPARE(set->unit(), 1);
    for (int i = 0; i < set->rowCount(); ++i)
        QCOMPARE(set->row(i)->unit(), 1);
}

void TestOneBlock::unitChangeWithoutPoints_data()
{
    entrycases::unitChangeWithoutPoints();
}

void TestOneBlock::unitChangeWithoutPoints()
{
    QFETCH(QString, points);
    QFETCH(QString, delta);
    QFETCH(int, unit);
    QFETCH(QString, shown);

    auto set = makeSet();
    // Row 0 spans 90 eV. With points empty or zero there is nothing to divide by, and a plain
    // division would put inf or nan into the field.
    set->row(0)->Points->setText(points);
    set->row(0)->Delta->setText(delta);
    set->setUnit(unit);
    const QString text = set->row(0)->Delta->text();
    QVERIFY2(!text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan")),
        qPrintable(text));
    QCOMPARE(text, shown);
}

void TestOneBlock::edgeChangeMovesEveryRow()
{
    auto set = makeSet();
    // Makes row 1 relative while the others stay absolute, so both ways of display are covered by
    // the same edge change.
    type(set->row(1)->StartPos, QStringLiteral("R+90"));
    // Energies are recorded rather than written out, because rows 5 and 6 are hidden and were
    // never given a start, yet have to move too.
    QVector<double> before;
    for (int i = 0; i < set->rowCount(); ++i)
        before << set->row(i)->startEnergy();

    set->setEdge(8100.0);
    QCOMPARE(set->edgeEnergy(), 8100.0);
    for (int i = 0; i < set->rowCount(); ++i)
        QCOMPARE(set->row(i)->startEnergy(), before[i] + 100.0);
    // The text follows the kind of display: an absolute 8000 becomes 8100, whereas R90 keeps its
    // distance and so its text. The plus sign typed above is not shown.
    QCOMPARE(set->row(0)->StartPos->text(), QStringLiteral("8100"));
    QCOMPARE(set->row(1)->StartPos->text(), QStringLiteral("R90"));
    QCOMPARE(set->row(4)->StartPos->text(), QStringLiteral("8600"));
}

void TestOneBlock::blockCountShowsAndHides_data()
{
    entrycases::blockCountShowsRows();
}

void TestOneBlock::blockCountShowsAndHides()
{
    QFETCH(int, requested);
    QFETCH(int, count);
    auto set = makeSet();
    set->setBlockCount(requested);
    QCOMPARE(set->blockCount(), count);
    QCOMPARE(set->rowCount(), 7);
    for (int i = 0; i < set->rowCount(); ++i) {
        const OneBlock* r = set->row(i);
        // Row number count is the end row and stays visible. With a count of 2, rows 0 to 2 show
        // and rows 3 to 6 are hidden; row 2 alone has its points and delta disabled.
        QCOMPARE(r->isHidden(), i > count);
        QCOMPARE(r->Points->isEnabled(), i != count);
        QCOMPARE(r->Delta->isEnabled(), i != count);
        QCOMPARE(r->Rem01->isHidden(), i != 0);
    }
}

void TestOneBlock::hiddenRowsKeepValues()
{
    auto set = makeSet();
    // Row 2 spans 50, so a delta of 5 gives 10 points. Row 3 spans 100, so 20 points give a delta
    // of 5.
    type(set->row(2)->Delta, QStringLiteral("5"));
    type(set->row(3)->Points, QStringLiteral("20"));
    const QString start4 = set->row(4)->StartPos->text();

    set->setBlockCount(2);
    QVERIFY(set->row(3)->isHidden());
    // With two blocks, row 2 turns into the end row. Its fields are disabled but keep their texts,
    // which the checks below find again.
    QVERIFY(!set->row(2)->Points->isEnabled());

    set->setBlockCount(4);
    QCOMPARE(set->row(2)->Points->text(), QStringLiteral("10"));
    QCOMPARE(set->row(2)->Delta->text(), QStringLiteral("5"));
    QVERIFY(set->row(2)->Points->isEnabled());
    QCOMPARE(set->row(3)->Points->text(), QStringLiteral("20"));
    QCOMPARE(set->row(3)->Delta->text(), QStringLiteral("5"));
    QCOMPARE(set->row(4)->StartPos->text(), start4);
    QVERIFY(!set->row(4)->isHidden());
}

void TestOneBlock::outOfRangeCountIsIgnored_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -2;
    // Seven rows allow at most six blocks, as each count needs one more row for the end.
    QTest::newRow("one more than the rows allow") << 7;
}

void TestOneBlock::outOfRangeCountIsIgnored()
{
    QFETCH(int, count);
    auto set = makeSet();
    set->setBlockCount(count);
    QCOMPARE(set->blockCount(), 4);
    QVERIFY(!set->row(4)->isHidden());
    QVERIFY(set->row(5)->isHidden());

    OneBlocks empty;
    // With no block to offer, even a count of 1 is refused, and row answers an index past the last
    // row with a null pointer.
    empty.setup(0);
    empty.setBlockCount(1);
    QCOMPARE(empty.blockCount(), 0);
    QCOMPARE(empty.row(1), nullptr);
}

void TestOneBlock::relativeDisplayKeepsEnergies()
{
    auto set = makeSet();
    set->setRelative(true);
    QCOMPARE(set->row(0)->StartPos->text(), QStringLiteral("R0"));
    QCOMPARE(set->row(1)->StartPos->text(), QStringLiteral("R90"));
    QCOMPARE(set->row(1)->startEnergy(), 8090.0);
    set->setRelative(false);
    QCOMPARE(set->row(1)->StartPos->text(), QStringLiteral("8090"));
    QVERIFY(!set->row(1)->isRelative());
}

void TestOneBlock::predefinedBlocks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QVector<int>>("points");
    QTest::addColumn<QVector<double>>("deltas");
    QTest::addColumn<QStringList>("shownStarts");
    QTest::addColumn<QStringList>("shownPoints");
    QTest::addColumn<QStringList>("shownDeltas");

    // The span is 1400 eV: 1400 / 0.3 is 4666.67, cut to 4666 points, and 1400 / 4666 gives the
    // delta shown, 0.300043.
    QTest::newRow("quick XAFS on copper: 4666 points")
        << 1 << QStringList { "R-300", "R+1100" } << QVector<int>() << QVector<double> { 0.3 }
        << QStringList { "R-300", "R1100" } << QStringList { "4666" } << QStringList { "0.300043" };
    // Spans of 260, 90, 450 and 600 divide evenly by their deltas, so the deltas come back
    // unchanged.
    QTest::newRow("step XAFS on copper: 40, 300, 180, 100 points")
        << 4 << QStringList { "R-300", "R-40", "R+50", "R+500", "R+1100" } << QVector<int>()
        << QVector<double> { 6.5, 0.3, 2.5, 6.0 }
        << QStringList { "R-300", "R-40", "R50", "R500", "R1100" }
        << QStringList { "40", "300", "180", "100" } << QStringList { "6.5", "0.3", "2.5", "6" };
    // Either points or deltas is given and the other list stays empty. Here 100 / 10 = 10 and 100
    // / 4 = 25.
    QTest::newRow("points given, deltas follow")
        << 2 << QStringList { "R-100", "R0", "R+100" } << QVector<int> { 10, 4 }
        << QVector<double>() << QStringList { "R-100", "R0", "R100" } << QStringList { "10", "4" }
        << QStringList { "10", "25" };
    QTest::newRow("absolute starts in eV")
        << 1 << QStringList { "8000", "8100" } << QVector<int>() << QVector<double> { 7 }
        << QStringList { "8000", "8100" } << QStringList { "14" } << QStringList { "7.14286" };
}

void TestOneBlock::predefinedBlocks()
{
    QFETCH(int, count);
    QFETCH(QStringList, starts);
    QFETCH(QVector<int>, points);
    QFETCH(QVector<double>, deltas);
    QFETCH(QStringList, shownStarts);
    QFETCH(QStringList, shownPoints);
    QFETCH(QStringList, shownDeltas);

    OneBlocks set;
    set.setup(10);
    set.setEdge(cuEdge);
    // Differs from each count in the table, so the count checked below must come from setBlocks.
    set.setBlockCount(3);
    set.setBlocks(count, starts, points, deltas);
    QCOMPARE(set.blockCount(), count);
    // There is one start more than there are blocks, for the end row, hence two loops with
    // different limits.
    for (int i = 0; i < shownStarts.size(); ++i)
        QCOMPARE(set.row(i)->StartPos->text(), shownStarts[i]);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(set.row(i)->Points->text(), shownPoints[i]);
        QCOMPARE(set.row(i)->Delta->text(), shownDeltas[i]);
    }
}

void TestOneBlock::predefinedBlocksKeepUnit()
{
    OneBlocks set;
    set.setup(10);
    set.setEdge(cuEdge);
    set.setBlockCount(1);
    set.setUnit(1);
    // setBlocks takes its numbers in eV whatever the unit of the set is; the rows then show -300
    // eV as R-0.3 in keV.
    set.setBlocks(1, { "R-300", "R+1100" }, {}, { 0.3 });
    QCOMPARE(set.unit(), 1);
    QCOMPARE(set.row(0)->unit(), 1);
    QCOMPARE(set.row(0)->StartPos->text(), QStringLiteral("R-0.3"));
    QCOMPARE(set.row(0)->Points->text(), QStringLiteral("4666"));
    QCOMPARE(set.row(0)->Delta->text(), QStringLiteral("0.000300043"));
    QCOMPARE(set.row(0)->startEnergy(), cuEdge - 300);
}

void TestOneBlock::setupUsesCopperEdge()
{
    OneBlocks set;
    set.setup(3);
    QCOMPARE(set.edgeEnergy(), cuEdge);
    QCOMPARE(set.unit(), 0);
    QCOMPARE(set.rowCount(), 4);
    QVERIFY(!set.row(0)->Rem01->isHidden());
    QVERIFY(set.row(1)->Rem01->isHidden());
    // A rebuilt set starts from fresh rows: the old ones are gone (a new row
    // may well take an old one's address, so the pointers say nothing).
    const QPointer<OneBlock> old = set.row(0);
    set.setup(2);
    // No event loop turn lies between setup and this line, so a row merely handed to deleteLater
    // would still be alive.
    QVERIFY(old.isNull());
    QCOMPARE(set.rowCount(), 3);
}

void TestOneBlock::pointsInSpanTruncates_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("delta");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("points");
    QTest::newRow("truncates toward zero") << 260.0 << 7.0 << true << 37;
    // Rounding down instead of toward zero would give -38.
    QTest::newRow("negative truncates toward zero") << -260.0 << 7.0 << true << -37;
    // In doubles 0.7 / 0.1 comes out just below 7, and bare truncation would give 6.
    QTest::newRow("rounding noise below a whole number") << 0.7 << 0.1 << true << 7;
    QTest::newRow("zero delta has no answer") << 90.0 << 0.0 << false << 0;
    // The quotient is about 9e301. Converting a double outside the range of int is undefined in
    // C++, so the range has to be tested before the cast.
    QTest::newRow("beyond int has no answer") << 90.0 << 1e-300 << false << 0;
    QTest::newRow("nan has no answer") << std::nan("") << 1.0 << false << 0;
}

void TestOneBlock::pointsInSpanTruncates()
{
    QFETCH(double, span);
    QFETCH(double, delta);
    QFETCH(bool, ok);
    QFETCH(int, points);
    int p = 0;
    QCOMPARE(pointsInSpan(span, delta, p), ok);
    // The number of points counts only after a true result; what p holds after a false one is left
    // open.
    if (ok)
        QCOMPARE(p, points);
}

QTEST_MAIN(TestOneBlock)
#include "tst_oneblock.moc"
