/*
 * Drives the schedule entry form through its widgets and checks its texts, block rows, layout and
 * its exchange of values with a list of strings. Edits and combo box choices change the entry and
 * both block sets, the hidden one included; getValues writes 18 leading columns plus three per
 * block, and setValues reads such a list back and reports errors and warnings. Many tests send
 * data round this loop and compare both ends. The configuration tables are global and are filled
 * again before each test. Layout tests have to show the form and settle its layouts before they
 * measure.
 */
#include "physics/units.h"
#include "physics/xraydata.h"
#include "tests/schedule/entrycases.h"
#include "ui/oneblock.h"
#include "ui/oneblocks.h"
#include "ui/scheduleedit.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QStyle>
#include <QTranslator>
#include <QtTest>

#include <algorithm>

// The resource initialiser lives at global scope.
static void initResources()
{
    // The translation that japaneseTexts loads also lies in this resource, not just the X-ray
    // table.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// Compared letter for letter with the style sheet of the E. and W. buttons, so spacing and the
// closing semicolon matter.
const QString pink = QStringLiteral("background-color: rgb(255, 192, 192);");

using entrycases::clearTables;
using entrycases::edgeOf;
using entrycases::fillTables;

void type(QLineEdit* field, const QString& text)
{
    // Needed for fields whose handling waits for the end of an edit, such as the element or a
    // start position. Fields like HolderNo or MeasTimes are filled with a bare setText in the
    // tests below.
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

QStringList texts(const OneBlocks* set, int count, int column)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        // Column 0 is the start, 1 the points, anything else the delta. A count of one more than
        // the number of blocks includes the end row; beyond the last row of the set there would be
        // no row to read.
        const OneBlock* r = set->row(i);
        out << (column == 0 ? r->StartPos : column == 1 ? r->Points : r->Delta)->text();
    }
    return out;
}

// Lays the shown form out anew and makes it as narrow as its layout allows.
// A change of a field's width reaches the form one nested layout per turn of
// the event loop; here the layouts are activated at once, innermost first.
void settleNarrowest(QWidget& form)
{
    // Counts the steps from a widget up to the form. The loop ends because findChildren yields
    // descendants of the form alone; any other widget would lead past its top-level window to a
    // null pointer.
    const auto depth = [&form](const QWidget* w) {
        int d = 0;
        for (; w != &form; w = w->parentWidget())
            ++d;
        return d;
    };
    QList<QWidget*> widgets = form.findChildren<QWidget*>();
    // Deepest first: an outer layout works out its minimum from the hints of the inner ones, so it
    // must not be activated before they are up to date.
    std::stable_sort(widgets.begin(), widgets.end(),
        [&depth](const QWidget* a, const QWidget* b) { return depth(a) > depth(b); });
    // The form itself has depth 0 and goes last, when its children have settled.
    widgets << &form;
    for (QWidget* w : qAsConst(widgets)) {
        if (w->layout())
            w->layout()->activate();
    }
    // The hint is right only now, after the activations. Taken earlier it would still reflect the
    // old field widths.
    form.resize(form.minimumSizeHint());
    // Lets resize and layout events that are still queued take effect before anything is measured.
    QApplication::processEvents();
}

// Where the line edit draws its cursor, as it tells an input method.
QRect cursorRect(const QLineEdit* field)
{
    return field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

// Verifies that the field shows its whole text. A line edit too narrow for
// its text scrolls it to keep the cursor, which stands at the end, in view:
// "R-200" then shows as "200".
void verifyWholeText(QLineEdit* field, const QString& where)
{
    // Checks twice: by arithmetic, whether the text fits the room, and by the cursor, whether it
    // was really drawn unscrolled. A failed QVERIFY2 returns from this helper alone, so callers
    // have to ask currentTestFailed.
    const QString text = field->text();
    const int advance = field->fontMetrics().horizontalAdvance(text);
    const QString what = QStringLiteral("%1 %2 \"%3\" (%4 px) in %5 px")
                             .arg(where, field->objectName(), text)
                             .arg(advance)
                             .arg(field->width());
    // The room for the text: inside the frame and the text margins.
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    const QMargins margins = field->textMargins();
    const QRect room
        = field->contentsRect().adjusted(frame + margins.left(), 0, -(frame + margins.right()), 0);
    // Strictly less, so that some room is left for the cursor after the last character.
    QVERIFY2(advance < room.width(), qPrintable(what));
    // As drawn: the cursor after the last character stands the text's width
    // from the cursor before the first, so nothing was scrolled away.
    field->setCursorPosition(text.size());
    // The line edit settles its scroll offset while painting. Without the grab the cursor
    // rectangle could still belong to the previous position.
    field->grab();
    const QRect end = cursorRect(field);
    field->setCursorPosition(0);
    field->grab();
    const QRect start = cursorRect(field);
    // If the text had been scrolled between the two positions, the distance between the cursors
    // would fall short of the text's width.
    QVERIFY2(end.x() - start.x() == advance, qPrintable(what));
    // The centre is taken because the reported rectangle may be wider than the cursor line itself
    // and reach past the room.
    QVERIFY2(
        start.center().x() >= room.left() && end.center().x() <= room.right(), qPrintable(what));
}

// Every field of the shown rows of the set shows the text its row holds,
// whole.
void verifyShownRows(const OneBlocks* set, const QString& where)
{
    // Runs up to and including blockCount, as the end row is shown too.
    for (int i = 0; i <= set->blockCount(); ++i) {
        OneBlock* r = set->row(i);
        // True only when the whole form is on screen, so the caller must have shown it first.
        QVERIFY(r->isVisible());
        QCOMPARE(r->StartPos->text(), r->value().startText);
        QCOMPARE(r->Points->text(), r->value().pointsText);
        QCOMPARE(r->Delta->text(), r->value().deltaText);
        for (QLineEdit* field : { r->StartPos, r->Points, r->Delta }) {
            verifyWholeText(field, QStringLiteral("%1, row %2:").arg(where).arg(i));
            // Stops at the first failure; going on would pile up messages for the fields that
            // follow.
            if (QTest::currentTestFailed())
                return;
        }
    }
}

} // namespace

// initTestCase runs first although it is declared after another test, and init runs before every
// test. The remaining slots run in the order of declaration, so none should count on what an
// earlier one left behind.
class TestScheduleEdit : public QObject
{
    Q_OBJECT

private slots:
    void stateWordFitsUnderTheButtons_data();
    void stateWordFitsUnderTheButtons();
    void initTestCase();
    void init();

    void newEntryDefaults();
    void formHelpTexts();
    void buttonsEmitSignals_data();
    void buttonsEmitSignals();
    void scanTypeSwitchKeepsTimesAndCounts_data();
    void scanTypeSwitchKeepsTimesAndCounts();
    void targetAndEdge_data();
    void targetAndEdge();
    void elementByNumberSurvivesRoundTrip();
    void requestedBlockCount_data();
    void requestedBlockCount();
    void hiddenRowsKeepValues();
    void standardBlockTypes_data();
    void standardBlockTypes();
    void blockDefinitionFrames_data();
    void blockDefinitionFrames();
    void unitAndRelativeDisplay();
    void crystalChoice();
    void anglesFollowAutomaticCrystal();
    void checkResults_data();
    void checkResults();
    void importErrors_data();
    void importErrors();
    void defUserStepEntryRoundTrip();
    void defUserStepValuesList();
    void importedEndRowFollowsLastBlock_data();
    void importedEndRowFollowsLastBlock();
    void roundTripInEveryUnit_data();
    void roundTripInEveryUnit();
    void badBlockCounts_data();
    void badBlockCounts();
    void hostileValues_data();
    void hostileValues();
    void measuringTimes_data();
    void measuringTimes();
    void emptyConfiguration();
    void japaneseTexts();
    void blockFieldsShowWholeTexts_data();
    void blockFieldsShowWholeTexts();
    void blockFieldsFollowTheUnit_data();
    void blockFieldsFollowTheUnit();
    void blockFieldsFollowTheFont();
};

void TestScheduleEdit::initTestCase()
{
    initResources();
    xrayData.clear();
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
}

void TestScheduleEdit::init()
{
    // emptyConfiguration clears the global tables. Without this refill the tests after it would
    // build forms with empty combo boxes.
    fillTables();
}

void TestScheduleEdit::newEntryDefaults()
{
    ScheduleEdit se;
    QCOMPARE(se.windowTitle(), QStringLiteral("Schedule Editor"));
    QCOMPARE(se.HolderNo->text(), QString());
    QCOMPARE(se.SampleId->text(), QStringLiteral("S001"));
    QCOMPARE(se.Comment->text(), QStringLiteral("Cu Reference"));
    QCOMPARE(se.RefSample->text(), QString());
    QCOMPARE(se.DataFile->text(), QStringLiteral("Cu-0001.dat"));
    QCOMPARE(se.TargetElm->text(), QStringLiteral("Cu"));
    QCOMPARE(se.TargetCore->text(), QString());
    QCOMPARE(se.BlockDefFile->text(), QStringLiteral("MyBlock.prm"));
    QCOMPARE(se.Errors->text(), QStringLiteral("E."));
    QCOMPARE(se.Warns->text(), QStringLiteral("W."));
    QCOMPARE(se.Errors->styleSheet(), QString());
    QCOMPARE(se.Warns->styleSheet(), QString());
    // The message texts are compared exactly as the form spells them, here and in the tests of
    // check results.
    QCOMPARE(se.errorMessageBox()->text(), QStringLiteral("No. Erros"));
    QCOMPARE(se.warningMessageBox()->text(), QStringLiteral("No. Warnings"));
    QVERIFY(!se.Exec->isChecked());

    // The dash for the automatic choice and three crystals. The dash does not come from the
    // crystal table: emptyConfiguration finds it there even with the tables cleared.
    QCOMPARE(se.MonoCrystal->count(), 4);
    QCOMPARE(se.MonoCrystal->itemText(0), QStringLiteral("-"));
    QCOMPARE(se.MonoCrystal->itemText(2), QStringLiteral("Si(311)"));
    QCOMPARE(se.ScanType->currentText(), QStringLiteral("Quick"));
    QCOMPARE(se.BlockUnit->count(), 4);
    QCOMPARE(se.BlockUnit->itemText(2), QStringLiteral("A"));
    QCOMPARE(se.BlockUnit->currentIndex(), 0);

    // A Quick entry: one block of the XAFS standard with the Quick time.
    QCOMPARE(se.Blocks->value(), 1);
    QCOMPARE(se.MeasTimes->text(), QStringLiteral("300"));
    QCOMPARE(se.MeasMode->currentIndex(), 0);
    QVERIFY(!se.MeasMode->isEnabled());
    QCOMPARE(se.activeBlocks(), se.quickBlockSet());
    // The form is not shown here, so isHidden is asked; isVisible would be false for both sets.
    QVERIFY(!se.quickBlockSet()->isHidden());
    QVERIFY(se.stepBlockSet()->isHidden());
    QCOMPARE(se.quickBlockSet()->blockCount(), 1);
    QCOMPARE(se.quickBlockSet()->rowCount(), 11);
    QCOMPARE(texts(se.quickBlockSet(), 2, 0), QStringList({ "R-300", "R1100" }));
    QCOMPARE(se.quickBlockSet()->row(0)->Points->text(), QStringLiteral("4666"));
    QCOMPARE(se.quickBlockSet()->row(0)->Delta->text(), QStringLiteral("0.300043"));
    QCOMPARE(se.quickBlockSet()->row(0)->startEnergy(), edgeOf("Cu", 0) - 300);

    QVERIFY(se.BlockDefStdFrame->isEnabled());
    QVERIFY(se.BlockDefFileFrame->isHidden());
    QVERIFY(!se.BlockDefUserFrame->isEnabled());

    const QStringList values = se.getValues();
    // 18 leading columns and three for the single block.
    QCOMPARE(values.size(), 21);
    // Column 6 reads K although the edge field is empty: the list carries the edge that was
    // resolved, not the text of the field.
    QCOMPARE(values.mid(0, 18),
        QStringList({ "", "S001", "Cu Reference", "", "Cu-0001.dat", "Cu", "K", "-", "-", "-",
            "Quick", "Trans", "Standard", "XAFS", "MyBlock.prm", "300", "1", "eV" }));
    // Start, points and delta of the block. The end row's R1100 is not exported; a reader has to
    // work it out from the last block.
    QCOMPARE(values.mid(18), QStringList({ "R-300", "4666", "0.300043" }));
}

void TestScheduleEdit::formHelpTexts()
{
    ScheduleEdit se;
    // The help texts are pinned word for word, so an edit in the form has to be repeated here.
    QCOMPARE(se.frame_4->toolTip(),
        QStringLiteral("<html><head/><body><p>Target Element is necessary, while proper Edge is "
                       "selected for the element whenblank.</p><p>Target Element can be "
                       "specified by name, like as 'Cu', or number, like as '29' for "
                       "Cu.</p><p>Target Edge can be specified by name, 'K', 'L1', 'L2', or "
                       "'L3', or number 0, 1, 2, or 3 for K, L1, L2, or L3, "
                       "respectively.</p><p><br/></p></body></html>"));
    QCOMPARE(se.frame_4->whatsThis(),
        QStringLiteral("<html><head/><body><p>Target Element is necessary, while proper Edge is "
                       "selected for the element whenblank.</p></body></html>"));
    QCOMPARE(se.frame_10->toolTip(),
        QStringLiteral("<html><head/><body><p>Meas. time in sec.</p><p>Multi-numbers can be "
                       "written like as &quot;1, 1, 5, 10&quot; for "
                       "multi-blocks.</p></body></html>"));
    QCOMPARE(se.frame_10->whatsThis(), se.frame_10->toolTip());
    QCOMPARE(se.frame_13->whatsThis(), QString());
    QCOMPARE(se.Blocks->minimum(), 1);
    QCOMPARE(se.Blocks->maximum(), 10);
    // A fixed width: as designed, or wider where the font's captions need it.
    QCOMPARE(se.frame_5->minimumWidth(), se.frame_5->maximumWidth());
    QVERIFY(se.frame_5->maximumWidth() >= 180);
    QCOMPARE(se.InsertUp->maximumSize(), QSize(50, 17));
}

void TestScheduleEdit::buttonsEmitSignals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("signal");
    // SIGNAL gives a string, which lets the table carry signals. Names are matched at run time, so
    // a renamed signal fails in the spy rather than in the compiler.
    QTest::newRow("In.U.") << "InsertUp" << QByteArray(SIGNAL(insertUp()));
    QTest::newRow("In.D.") << "InsertDown" << QByteArray(SIGNAL(insertDown()));
    QTest::newRow("Copy") << "Copy" << QByteArray(SIGNAL(copy()));
    QTest::newRow("Cut") << "Cut" << QByteArray(SIGNAL(cut()));
}

void TestScheduleEdit::buttonsEmitSignals()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, signal);
    ScheduleEdit se;
    QSignalSpy spy(&se, signal.constData());
    // Catches a button wired to copy as well as to its own signal. For the Copy button itself this
    // spy is left unchecked.
    QSignalSpy others(&se, SIGNAL(copy()));
    auto* b = se.findChild<QPushButton*>(button);
    QVERIFY(b);
    b->click();
    QCOMPARE(spy.count(), 1);
    if (button != QLatin1String("Copy"))
        QCOMPARE(others.count(), 0);
}

void TestScheduleEdit::scanTypeSwitchKeepsTimesAndCounts_data()
{
    entrycases::scanTypeSwitchKeepsTimesAndCounts();
}

void TestScheduleEdit::scanTypeSwitchKeepsTimesAndCounts()
{
    QFETCH(QString, quickTimes);
    QFETCH(QString, stepTimes);
    QFETCH(int, stepCount);
    QFETCH(QString, shownQuickTimes);
    QFETCH(QString, shownStepTimes);
    QFETCH(int, shownStepCount);

    ScheduleEdit se;
    // A null text means the default stays. An empty but non-null text is a value of its own and is
    // written into the field.
    if (!quickTimes.isNull())
        se.MeasTimes->setText(quickTimes);

    // The first switch to Step brings the standard's four blocks, with one time for each.
    se.ScanType->setCurrentIndex(1);
    QCOMPARE(se.Blocks->value(), 4);
    QCOMPARE(se.MeasTimes->text(), QStringLiteral("1,1,1,1"));
    QVERIFY(se.MeasMode->isEnabled());
    QCOMPARE(se.activeBlocks(), se.stepBlockSet());
    QVERIFY(se.quickBlockSet()->isHidden());
    QVERIFY(!se.stepBlockSet()->isHidden());
    QCOMPARE(se.stepBlockSet()->blockCount(), 4);

    // Moves the mode away from 0, so that the reset on going back to Quick can be seen.
    se.MeasMode->setCurrentIndex(1);
    // A count of 0 in the table leaves the four blocks as they are.
    if (stepCount > 0)
        se.Blocks->setValue(stepCount);
    if (!stepTimes.isNull())
        se.MeasTimes->setText(stepTimes);

    se.ScanType->setCurrentIndex(0);
    // Quick has one block whatever Step was set to, and its own times return, not those typed for
    // Step.
    QCOMPARE(se.Blocks->value(), 1);
    QCOMPARE(se.MeasTimes->text(), shownQuickTimes);
    QCOMPARE(se.MeasMode->currentIndex(), 0);
    QVERIFY(!se.MeasMode->isEnabled());
    QVERIFY(!se.quickBlockSet()->isHidden());
    QVERIFY(se.stepBlockSet()->isHidden());
    QCOMPARE(se.quickBlockSet()->blockCount(), 1);

    // The second switch differs from the first: now the count and the times last used for Step
    // must come back, not the defaults.
    se.ScanType->setCurrentIndex(1);
    QCOMPARE(se.Blocks->value(), shownStepCount);
    QCOMPARE(se.MeasTimes->text(), shownStepTimes);
    QCOMPARE(se.stepBlockSet()->blockCount(), shownStepCount);
}

void TestScheduleEdit::targetAndEdge_data()
{
    entrycases::edgeResolution();
}

void TestScheduleEdit::targetAndEdge()
{
    QFETCH(QString, element);
    QFETCH(QString, edge);
    QFETCH(int, edgeIndex);
    QFETCH(double, energy);
    QFETCH(QString, symbol);
    QFETCH(double, spacing);

    ScheduleEdit se;
    se.ScanType->setCurrentIndex(1);
    // The edge is put in without ending the edit, so the Return in the element field has to
    // resolve both together.
    se.TargetCore->setText(edge);
    type(se.TargetElm, element);

    QCOMPARE(se.edgeIndex(), edgeIndex);
    QCOMPARE(se.edgeEnergy(), energy);
    QCOMPARE(se.value().latticeSpacing(), spacing);
    // Every row keeps its distance to the edge; the texts stay relative.
    for (const OneBlocks* set : { se.quickBlockSet(), se.stepBlockSet() }) {
        QCOMPARE(set->edgeEnergy(), energy);
        // The start is recomputed from the new edge, and the difference of two large energies
        // carries rounding noise, hence the fuzzy comparison.
        QVERIFY(qFuzzyCompare(set->row(0)->startEnergy() - energy, -300.0));
        QCOMPARE(set->row(0)->StartPos->text(), QStringLiteral("R-300"));
    }
    // The fields keep what was typed, for instance an atomic number, while the exported list holds
    // the symbol.
    QCOMPARE(se.TargetElm->text(), element);
    QCOMPARE(se.TargetCore->text(), edge);
    const QStringList values = se.getValues();
    QCOMPARE(values[5], symbol);
    QCOMPARE(values[6], xrayData.edgeNames().value(edgeIndex));
}

void TestScheduleEdit::elementByNumberSurvivesRoundTrip()
{
    ScheduleEdit typed;
    typed.HolderNo->setText(QStringLiteral("7"));
    // 26 is exported as Fe. The entry that reads the list therefore shows the symbol instead of
    // the number, with the same edge energy.
    type(typed.TargetElm, QStringLiteral("26"));
    ScheduleEdit read;
    QStringList errors, warnings;
    QVERIFY(read.setValues(typed.getValues(), errors, warnings));
    QCOMPARE(errors, QStringList());
    QCOMPARE(read.TargetElm->text(), QStringLiteral("Fe"));
    QCOMPARE(read.edgeEnergy(), edgeOf("Fe", 0));
}

void TestScheduleEdit::requestedBlockCount_data()
{
    entrycases::requestedBlockCount();
}

void TestScheduleEdit::requestedBlockCount()
{
    QFETCH(int, requested);
    QFETCH(int, shown);
    ScheduleEdit se;
    se.ScanType->setCurrentIndex(1);
    // The spin box first clamps the request to its range of 1 to 10, so the number shown can
    // differ from the one requested.
    se.Blocks->setValue(requested);
    QCOMPARE(se.stepBlockSet()->blockCount(), shown);
    // The hidden Quick set follows the spin box too.
    QCOMPARE(se.quickBlockSet()->blockCount(), shown);
    QCOMPARE(se.stepBlockSet()->row(shown)->isHidden(), false);
    QCOMPARE(se.stepBlockSet()->row(shown)->Points->isEnabled(), false);
    // The export reads existing rows only, whatever the spin box shows.
    QCOMPARE(se.getValues().size(), 18 + 3 * se.Blocks->value());
}

void TestScheduleEdit::hiddenRowsKeepValues()
{
    ScheduleEdit se;
    se.ScanType->setCurrentIndex(1);
    se.BlockDefType->setCurrentIndex(2);
    OneBlocks* set = se.stepBlockSet();
    // Block 3 of the standard runs from 500 to 1100 above the edge, so 50 points give a step of
    // 600 / 50 = 12, which has to survive being hidden.
    type(set->row(3)->Points, QStringLiteral("50"));
    const QStringList before = se.getValues();

    se.Blocks->setValue(2);
    QVERIFY(set->row(3)->isHidden());
    // 18 + 3 * 2 = 24: blocks out of sight are not exported, though their values are kept.
    QCOMPARE(se.getValues().size(), 24);
    se.Blocks->setValue(4);
    QVERIFY(!set->row(3)->isHidden());
    QCOMPARE(se.getValues(), before);
    QCOMPARE(set->row(3)->Delta->text(), QStringLiteral("12"));
}

void TestScheduleEdit::standardBlockTypes_data()
{
    entrycases::standardBlockTypes();
}

void TestScheduleEdit::standardBlockTypes()
{
    QFETCH(int, type);
    QFETCH(QString, quickEnd);
    QFETCH(QString, quickPoints);
    QFETCH(QString, quickDelta);
    QFETCH(QStringList, stepStarts);
    QFETCH(QStringList, stepPoints);

    ScheduleEdit se;
    se.ScanType->setCurrentIndex(1);
    // Start from another type so that the choice below is a change.
    se.StdBlockType->setCurrentIndex(type == 1 ? 2 : 1);
    // A combo box emits no change when it is set to the index it already has. Type 0 goes by way
    // of 1, and type 1 by way of 2.
    se.StdBlockType->setCurrentIndex(type);

    QCOMPARE(se.Blocks->value(), 4);
    QCOMPARE(se.quickBlockSet()->blockCount(), 1);
    QCOMPARE(texts(se.quickBlockSet(), 2, 0), QStringList({ "R-300", quickEnd }));
    QCOMPARE(se.quickBlockSet()->row(0)->Points->text(), quickPoints);
    QCOMPARE(se.quickBlockSet()->row(0)->Delta->text(), quickDelta);
    const int stepCount = stepPoints.size();
    QCOMPARE(se.stepBlockSet()->blockCount(), stepCount);
    // One start more than there are points, because the end row has a start and nothing else.
    QCOMPARE(texts(se.stepBlockSet(), stepCount + 1, 0), stepStarts);
    QCOMPARE(texts(se.stepBlockSet(), stepCount, 1), stepPoints);
}

void TestScheduleEdit::blockDefinitionFrames_data()
{
    entrycases::blockDefinitionFrames();
}

void TestScheduleEdit::blockDefinitionFrames()
{
    QFETCH(int, index);
    QFETCH(bool, standardEnabled);
    QFETCH(bool, fileShown);
    QFETCH(bool, userEnabled);
    ScheduleEdit se;
    // A detour over index 1, so that 0 and 2 arrive as real changes. For index 1 this line is the
    // change itself.
    se.BlockDefType->setCurrentIndex(1);
    se.BlockDefType->setCurrentIndex(index);
    QCOMPARE(se.BlockDefStdFrame->isEnabled(), standardEnabled);
    // The file frame is hidden and shown, while the other two stay in place and are just disabled.
    QCOMPARE(!se.BlockDefFileFrame->isHidden(), fileShown);
    QCOMPARE(se.BlockDefUserFrame->isEnabled(), userEnabled);
}

void TestScheduleEdit::unitAndRelativeDisplay()
{
    ScheduleEdit se;
    // The unit and the relative/absolute buttons belong to user-defined blocks.
    se.BlockDefType->setCurrentIndex(2);
    se.BlockUnit->setCurrentIndex(1);
    for (const OneBlocks* set : { se.quickBlockSet(), se.stepBlockSet() }) {
        QCOMPARE(set->unit(), 1);
        QCOMPARE(set->row(0)->StartPos->text(), QStringLiteral("R-0.3"));
    }
    // 0.300043 eV, a thousandth in keV.
    QCOMPARE(se.quickBlockSet()->row(0)->Delta->text(), QStringLiteral("0.000300043"));
    QCOMPARE(se.getValues().value(17), QStringLiteral("keV"));

    se.ToAbs->click();
    // In keV: 8984.36 - 300 gives 8.68436, and the Step set's second row, 40 eV below the edge,
    // gives 8.94436.
    QCOMPARE(se.quickBlockSet()->row(0)->StartPos->text(), QStringLiteral("8.68436"));
    QCOMPARE(se.stepBlockSet()->row(1)->StartPos->text(), QStringLiteral("8.94436"));
    se.ToRel->click();
    QCOMPARE(se.quickBlockSet()->row(0)->StartPos->text(), QStringLiteral("R-0.3"));
    QCOMPARE(se.stepBlockSet()->row(2)->StartPos->text(), QStringLiteral("R0.05"));
}

void TestScheduleEdit::crystalChoice()
{
    ScheduleEdit se;
    se.BlockDefType->setCurrentIndex(2);
    se.BlockUnit->setCurrentIndex(3);
    // Absolute angles are the clearest sign of the crystal. For the first row, 8684.36 eV, they
    // are about 13.2 degrees with Si(111) and 25.8 with Si(311).
    se.ToAbs->click();
    const QString angleWithSi111 = se.quickBlockSet()->row(0)->StartPos->text();

    se.MonoCrystal->setCurrentIndex(2);
    QCOMPARE(se.value().latticeSpacing(), 1.63747);
    // Angles depend on the crystal: the rows are shown again.
    QVERIFY(se.quickBlockSet()->row(0)->StartPos->text() != angleWithSi111);
    QCOMPARE(se.getValues().value(9), QStringLiteral("Si(311)"));

    // The name is recognised without its brackets and with a blank in it. A crystal that is not in
    // the list falls back to index 0, the automatic choice.
    se.setCrystalByName(QStringLiteral("Si 111"));
    QCOMPARE(se.MonoCrystal->currentIndex(), 1);
    QCOMPARE(se.value().latticeSpacing(), 3.13553);
    QCOMPARE(se.quickBlockSet()->row(0)->StartPos->text(), angleWithSi111);

    se.setCrystalByName(QStringLiteral("Si511"));
    QCOMPARE(se.MonoCrystal->currentIndex(), 3);
    se.setCrystalByName(QStringLiteral("Ge(111)"));
    QCOMPARE(se.MonoCrystal->currentIndex(), 0);
    // The automatic choice for copper's K edge.
    QCOMPARE(se.value().latticeSpacing(), 3.13553);
}

void TestScheduleEdit::anglesFollowAutomaticCrystal()
{
    ScheduleEdit se;
    se.BlockDefType->setCurrentIndex(2);
    se.BlockUnit->setCurrentIndex(3);
    se.ToAbs->click();
    // The crystal box is left on automatic. A new element changes the edge and, for silver, the
    // spacing as well; the rows have to be shown with both new values.
    type(se.TargetElm, QStringLiteral("Ag"));
    QCOMPARE(se.value().latticeSpacing(), 1.63747);
    // The angle shown is that of the crystal now in use.
    const OneBlock* r = se.quickBlockSet()->row(0);
    // Expectation and form lean on the same conversion functions, so this checks the spacing and
    // the energy put into them, not the formula.
    QCOMPARE(r->StartPos->text(), formatBlockNumber(fromEv(edgeOf("Ag", 0) - 300, 3, 1.63747)));
    QCOMPARE(r->positionInUnit(), fromEv(edgeOf("Ag", 0) - 300, 3, 1.63747));
}

void TestScheduleEdit::checkResults_data()
{
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("warningText");

    QTest::newRow("nothing found") << QStringList() << QStringList() << "No. Erros"
                                   << "No. Warnings";
    QTest::newRow("two errors") << QStringList { "first", "second" } << QStringList()
                                << "first\nsecond"
                                << "No. Warnings";
    QTest::newRow("a warning only") << QStringList() << QStringList { "careful" } << "No. Erros"
                                    << "careful";
}

void TestScheduleEdit::checkResults()
{
    QFETCH(QStringList, errors);
    QFETCH(QStringList, warnings);
    QFETCH(QString, errorText);
    QFETCH(QString, warningText);

    ScheduleEdit se;
    // Old findings go in first. The new lists must replace them, and an empty list must bring back
    // the neutral text and remove the colour.
    se.setCheckResults({ "old" }, { "old" });
    se.setCheckResults(errors, warnings);
    QCOMPARE(se.checkErrors(), errors);
    QCOMPARE(se.checkWarnings(), warnings);
    QCOMPARE(se.errorMessageBox()->text(), errorText);
    QCOMPARE(se.warningMessageBox()->text(), warningText);
    QCOMPARE(se.Errors->styleSheet(), errors.isEmpty() ? QString() : pink);
    QCOMPARE(se.Warns->styleSheet(), warnings.isEmpty() ? QString() : pink);

    QVERIFY(!se.errorMessageBox()->isVisible());
    se.Errors->click();
    QVERIFY(se.errorMessageBox()->isVisible());
    // The box must not block: a modal one run in its own event loop would keep the click above
    // from returning.
    QCOMPARE(se.errorMessageBox()->windowModality(), Qt::NonModal);
    se.Warns->click();
    QVERIFY(se.warningMessageBox()->isVisible());
}

void TestScheduleEdit::importErrors_data()
{
    entrycases::importFindings();
}

void TestScheduleEdit::importErrors()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, warnings);

    ScheduleEdit se;
    QStringList foundErrors, foundWarnings;
    // The result is true when there are no errors; warnings alone do not turn it false.
    QCOMPARE(se.setValues(values, foundErrors, foundWarnings), errors.isEmpty());
    QCOMPARE(foundErrors, errors);
    QCOMPARE(foundWarnings, warnings);
    // An import puts its findings on the buttons and into the message boxes, the same places
    // setCheckResults fills.
    QCOMPARE(se.Errors->styleSheet(), errors.isEmpty() ? QString() : pink);
    QCOMPARE(se.Warns->styleSheet(), warnings.isEmpty() ? QString() : pink);
    QCOMPARE(se.errorMessageBox()->text(),
        errors.isEmpty() ? QStringLiteral("No. Erros") : errors.join(QLatin1Char('\n')));
    QCOMPARE(se.warningMessageBox()->text(),
        warnings.isEmpty() ? QStringLiteral("No. Warnings") : warnings.join(QLatin1Char('\n')));
    // Missing columns leave their fields as they were.
    if (values.size() <= 5)
        QCOMPARE(se.TargetElm->text(), QStringLiteral("Cu"));
    // Columns count from 0: the comment is column 2 and the element column 5, so lists of up to 2
    // or 5 values do not reach them.
    if (values.size() <= 2)
        QCOMPARE(se.Comment->text(), QStringLiteral("Cu Reference"));
}

void TestScheduleEdit::defUserStepEntryRoundTrip()
{
    ScheduleEdit source;
    source.HolderNo->setText(QStringLiteral("12"));
    // A comma inside a value does no harm, as the entry travels as a list of strings and not as
    // one joined line.
    source.Comment->setText(QStringLiteral("a, b"));
    source.ScanType->setCurrentIndex(1);
    source.MeasMode->setCurrentIndex(1);
    source.BlockDefType->setCurrentIndex(2);
    // Comes before the positions, because a change of edge moves absolute rows as well; 7.2 typed
    // earlier would no longer mean 7200 eV.
    type(source.TargetElm, QStringLiteral("Fe"));
    source.Blocks->setValue(3);
    // The unit is chosen before typing, since the texts below are meant in keV: R-0.2 is 200 eV
    // below the edge.
    source.BlockUnit->setCurrentIndex(1);
    OneBlocks* set = source.stepBlockSet();
    type(set->row(0)->StartPos, QStringLiteral("R-0.2"));
    type(set->row(0)->Points, QStringLiteral("80"));
    // An absolute start next to a relative one: each row has to remember its own way of display
    // through export and import.
    type(set->row(1)->StartPos, QStringLiteral("7.2"));
    type(set->row(1)->Delta, QStringLiteral("0.001"));
    source.MeasTimes->setText(QStringLiteral("1, 2, 5"));
    const QStringList values = source.getValues();
    // 18 + 3 * 3.
    QCOMPARE(values.size(), 27);

    ScheduleEdit read;
    QStringList errors, warnings;
    QVERIFY(read.setValues(values, errors, warnings));
    QCOMPARE(warnings, QStringList());
    QCOMPARE(read.ScanType->currentIndex(), 1);
    QCOMPARE(read.activeBlocks(), read.stepBlockSet());
    QVERIFY(!read.stepBlockSet()->isHidden());
    QVERIFY(read.quickBlockSet()->isHidden());
    QCOMPARE(read.MeasMode->currentIndex(), 1);
    QVERIFY(read.BlockDefUserFrame->isEnabled());
    // Exporting what was read gives the same list, so texts are neither lost nor reformatted on
    // the way.
    QCOMPARE(read.getValues(), values);
    // Energies are compared for the three block starts. The end row is not in the list and is left
    // out here.
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(
            qFuzzyCompare(read.stepBlockSet()->row(i)->startEnergy(), set->row(i)->startEnergy()),
            qPrintable(QString::number(i)));
    }
    QVERIFY(qFuzzyCompare(read.stepBlockSet()->row(0)->startEnergy(), edgeOf("Fe", 0) - 200));
}

void TestScheduleEdit::defUserStepValuesList()
{
    // Short and lower-case spellings on purpose: y, n, Si111, s, fluo, user and xanes each have to
    // find their entry in a combo box.
    const QStringList values { "1", "S1", "note", "", "d.dat", "Fe", "K", "y", "n", "Si111", "s",
        "fluo", "user", "xanes", "b.prm", "1,2", "2", "keV", "7.0", "100", "0.001", "R0.1", "50",
        "0.002" };
    ScheduleEdit se;
    QStringList errors, warnings;
    QVERIFY(se.setValues(values, errors, warnings));
    QCOMPARE(se.ScanType->currentIndex(), 1);
    QCOMPARE(se.MeasMode->currentIndex(), 1);
    QCOMPARE(se.BlockDefType->currentIndex(), 2);
    QCOMPARE(se.StdBlockType->currentIndex(), 1);
    QCOMPARE(se.MeasDark->currentText(), QStringLiteral("Y"));
    QCOMPARE(se.Tuning->currentText(), QStringLiteral("N"));
    QCOMPARE(se.MonoCrystal->currentText(), QStringLiteral("Si(111)"));
    QCOMPARE(se.MeasTimes->text(), QStringLiteral("1,2"));
    QCOMPARE(se.Blocks->value(), 2);
    QCOMPARE(se.BlockUnit->currentIndex(), 1);
    const OneBlocks* set = se.stepBlockSet();
    QCOMPARE(set->blockCount(), 2);
    // The start stays 7.0 as it was read and is not tidied to 7.
    QCOMPARE(texts(set, 2, 0), QStringList({ "7.0", "R0.1" }));
    QCOMPARE(texts(set, 2, 1), QStringList({ "100", "50" }));
    QCOMPARE(texts(set, 2, 2), QStringList({ "0.001", "0.002" }));
    QCOMPARE(set->row(0)->startEnergy(), 7000.0);
    QVERIFY(!set->row(0)->isRelative());
    // R0.1 in keV is 100 eV above the iron edge.
    QVERIFY(qFuzzyCompare(set->row(1)->startEnergy(), edgeOf("Fe", 0) + 100));
    QVERIFY(set->row(1)->isRelative());
}

void TestScheduleEdit::importedEndRowFollowsLastBlock_data()
{
    entrycases::importedEndRowFollowsLastBlock();
}

void TestScheduleEdit::importedEndRowFollowsLastBlock()
{
    QFETCH(QString, unit);
    QFETCH(QStringList, blocks);
    QFETCH(QString, endText);

    QStringList values { "1", "S1", "", "", "d.dat", "Fe", "K", "-", "-", "Si(111)", "Step",
        "Trans", "Def. User", "XAFS", "b.prm", "1,1", QString::number(blocks.size() / 3), unit };
    values << blocks;
    ScheduleEdit se;
    const OneBlocks* set = se.stepBlockSet();
    // Three texts per block. The end row follows from the last block: its start plus points times
    // delta, so that 7.2 keV with 100 points of 0.001 ends at 7.3.
    const int count = blocks.size() / 3;
    QStringList errors, warnings;
    QVERIFY(se.setValues(values, errors, warnings));
    QCOMPARE(set->blockCount(), count);
    // An empty text in the table marks a last block whose points or delta give no usable length.
    if (endText.isEmpty()) {
        // Nothing to reckon the end from: the row is not moved onto the last start.
        QVERIFY(set->row(count)->StartPos->text() != blocks.at(3 * (count - 1)));
        return;
    }
    QCOMPARE(set->row(count)->StartPos->text(), endText);
    // Exported and read into a fresh entry, the blocks come back whole.
    ScheduleEdit copy;
    // The export does not carry the end row, so the copy has to reckon it again and arrive at the
    // same place.
    QVERIFY(copy.setValues(se.getValues(), errors, warnings));
    QCOMPARE(copy.stepBlockSet()->row(count)->StartPos->text(), endText);
    QVERIFY(qFuzzyCompare(
        copy.stepBlockSet()->row(count)->startEnergy(), set->row(count)->startEnergy()));
}

void TestScheduleEdit::roundTripInEveryUnit_data()
{
    entrycases::roundTripInEveryUnit();
}

void TestScheduleEdit::roundTripInEveryUnit()
{
    QFETCH(int, unit);
    QFETCH(bool, relative);

    ScheduleEdit source;
    source.HolderNo->setText(QStringLiteral("5"));
    source.ScanType->setCurrentIndex(1);
    source.BlockDefType->setCurrentIndex(2);
    type(source.TargetElm, QStringLiteral("Fe"));
    // Chosen after the element, so that the rows already belong to the iron edge when they are
    // converted.
    source.BlockUnit->setCurrentIndex(unit);
    (relative ? source.ToRel : source.ToAbs)->click();
    const QStringList values = source.getValues();

    ScheduleEdit read;
    QStringList errors, warnings;
    QVERIFY(read.setValues(values, errors, warnings));
    // The texts must match exactly even though the energies behind them were rounded once.
    QCOMPARE(read.getValues(), values);
    // Six significant digits of the shown texts carry the energies.
    for (int i = 0; i < 4; ++i) {
        const double was = source.stepBlockSet()->row(i)->startEnergy();
        const double is = read.stepBlockSet()->row(i)->startEnergy();
        // Rounding to six significant digits is off by at most 5e-6 of the number. In eV, keV and
        // A that carries over to the energy one to one, and for small angles nearly so, which
        // leaves 1e-5 as a fair limit.
        QVERIFY2(std::abs(is - was) < 1e-5 * was,
            qPrintable(QStringLiteral("row %1: %2 -> %3").arg(i).arg(was).arg(is)));
        QCOMPARE(read.stepBlockSet()->row(i)->isRelative(), relative);
    }
}

void TestScheduleEdit::badBlockCounts_data()
{
    entrycases::importedBlockCount();
}

void TestScheduleEdit::badBlockCounts()
{
    QFETCH(QStringList, values);
    QFETCH(int, blocks);
    QFETCH(int, warningCount);
    QFETCH(int, errorCount);
    QFETCH(QStringList, starts);

    ScheduleEdit se;
    QStringList errors, warnings;
    // A bad count may be settled with a warning, in which case the import still succeeds; the
    // table gives the number of each.
    QCOMPARE(se.setValues(values, errors, warnings), errorCount == 0);
    QCOMPARE(errors.size(), errorCount);
    QCOMPARE(warnings.size(), warningCount);
    QCOMPARE(se.checkWarnings(), warnings);
    QCOMPARE(se.Warns->styleSheet(), warningCount ? pink : QString());
    QCOMPARE(se.Blocks->value(), blocks);
    // Spin box, block set and exported list have to agree on one count after the repair, or the
    // export would read too few or too many rows.
    QCOMPARE(se.stepBlockSet()->blockCount(), blocks);
    QCOMPARE(texts(se.stepBlockSet(), blocks, 0), starts);
    QCOMPARE(se.getValues().size(), 18 + 3 * blocks);
}

void TestScheduleEdit::hostileValues_data()
{
    entrycases::hostileValues();
}

void TestScheduleEdit::hostileValues()
{
    QFETCH(QStringList, values);
    ScheduleEdit se;
    QStringList errors, warnings;
    // The result is not looked at: the list may be accepted or refused, as long as the form stays
    // consistent and usable.
    se.setValues(values, errors, warnings);
    QVERIFY(se.Blocks->value() >= 1 && se.Blocks->value() <= 9);
    const OneBlocks* set = se.activeBlocks();
    // The end row has the index blockCount, so the count must stay below the number of rows.
    QVERIFY(set->blockCount() >= 1 && set->blockCount() < set->rowCount());
    const QStringList out = se.getValues();
    QCOMPARE(out.size(), 18 + 3 * se.Blocks->value());
    // Whatever came in can be shown in every unit and goes out again.
    for (int unit = 3; unit >= 0; --unit)
        se.BlockUnit->setCurrentIndex(unit);
    // Passing through deg, A, keV and eV may change the texts, so the size alone is compared.
    QCOMPARE(se.getValues().size(), out.size());
}

void TestScheduleEdit::measuringTimes_data()
{
    entrycases::measuringTimes();
}

void TestScheduleEdit::measuringTimes()
{
    QFETCH(QString, times);
    QFETCH(int, block);
    QFETCH(double, seconds);
    // Works on the plain text of the times field, which may list several numbers such as 1,2,5,
    // and picks the seconds for one block without any form.
    QCOMPARE(measuringTime(times, block), seconds);
}

void TestScheduleEdit::emptyConfiguration()
{
    // Has to precede the construction, as the form fills its combo boxes from the tables when it
    // is built. init fills them again for the next test.
    clearTables();
    ScheduleEdit se;
    QCOMPARE(se.ScanType->count(), 0);
    QCOMPARE(se.MonoCrystal->count(), 1);
    // With no crystal to choose from, the spacing falls back to the value that Si(111) has
    // elsewhere in these tests.
    QCOMPARE(se.value().latticeSpacing(), 3.13553);
    // Without a scan type neither set is the one in use, so both stay hidden, yet getValues still
    // has to work.
    QVERIFY(se.quickBlockSet()->isHidden());
    QVERIFY(se.stepBlockSet()->isHidden());
    const QStringList values = se.getValues();
    QCOMPARE(values.size(), 18 + 3 * se.Blocks->value());

    ScheduleEdit read;
    QStringList errors, warnings;
    // One column too many at the end is no error and leaves no trace in what is exported
    // afterwards.
    QVERIFY(read.setValues(values + QStringList { "extra" }, errors, warnings));
    QCOMPARE(read.getValues(), values);
}

void TestScheduleEdit::japaneseTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":tarvoq_ja_JP")));
    QCoreApplication::installTranslator(&translator);

    ScheduleEdit se;
    OneBlock row(0);
    // The form and the row look up their texts while they are built, so the translator can go
    // again before the comparisons.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(se.windowTitle(), QStringLiteral("測定計画"));
    QCOMPARE(row.Rem01->text(), QStringLiteral("始点"));
    QCOMPARE(row.Rem02->text(), QStringLiteral("刻み数"));
    // Texts the entry writes into its values list stay as configured.
    QCOMPARE(se.MonoCrystal->itemText(0), QStringLiteral("-"));
    QCOMPARE(se.SampleId->text(), QStringLiteral("S001"));

    // Messages are translated at the moment a finding is made, so the translator is needed once
    // more around setValues.
    QCoreApplication::installTranslator(&translator);
    QStringList errors, warnings;
    // Six columns with the element, column 5, left empty.
    se.setValues({ "1", "", "", "", "", "" }, errors, warnings);
    QCoreApplication::removeTranslator(&translator);
    // The second error says the list is too short for an entry.
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.first(), QStringLiteral("対象元素は必ず指定する必要が有ります。"));
}

void TestScheduleEdit::blockFieldsShowWholeTexts_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("blocks");

    // Three blocks of start, points and step each, on copper's K edge with
    // Si(111): offsets far below and just below the edge, steps as fine as
    // the unit has them, far energies and steep angles.
    QTest::newRow("eV relative") << "eV"
                                 << QStringList { "R-200", "40", "5", "R-12.3456", "100",
                                        "0.123457", "R1500", "300", "5" };
    QTest::newRow("eV absolute") << "eV"
                                 << QStringList { "8779", "40", "5", "8966.65", "100", "0.300043",
                                        "98765.4", "10", "-0.123457" };
    QTest::newRow("keV relative") << "keV"
                                  << QStringList { "R-0.2", "40", "0.005", "R-0.0296103", "4666",
                                         "0.000300043", "R1.5", "300", "0.005" };
    QTest::newRow("keV absolute") << "keV"
                                  << QStringList { "8.779", "40", "0.005", "8.94937", "4666",
                                         "0.000300043", "98.7654", "10", "0.0123457" };
    // Wavelength falls as energy rises. A start below the edge therefore has a positive offset, as
    // R0.0307565, and steps toward higher energy are negative. The same holds for the angles
    // further down.
    QTest::newRow("A relative") << "A"
                                << QStringList { "R0.0307565", "40", "-0.00077", "R-0.00153614",
                                       "100", "-7.66711e-05", "R-0.197876", "10", "-0.001" };
    QTest::newRow("A absolute") << "A"
                                << QStringList { "1.41159", "40", "-0.00077", "1.38059", "100",
                                       "-7.66711e-05", "0.125537", "10", "-0.001" };
    QTest::newRow("deg relative") << "deg"
                                  << QStringList { "R0.292", "40", "-0.0073", "R-0.0144035", "100",
                                         "-0.000829381", "R-2.5", "10", "-0.005" };
    QTest::newRow("deg absolute") << "deg"
                                  << QStringList { "13.0123", "40", "-0.0073", "12.7234", "100",
                                         "-0.000829381", "78.1234", "10", "-0.5" };
}

void TestScheduleEdit::blockFieldsShowWholeTexts()
{
    QFETCH(QString, unit);
    QFETCH(QStringList, blocks);
    const int count = blocks.size() / 3;

    ScheduleEdit se;
    // Widths and visibility mean something only on a shown form, and verifyShownRows demands
    // visible rows.
    se.show();
    QVERIFY(QTest::qWaitForWindowExposed(&se));
    QStringList errors, warnings;
    QVERIFY(se.setValues(
        entrycases::userBlocks("Cu", "Step", "1", count, unit, blocks), errors, warnings));
    settleNarrowest(se);
    const OneBlocks* set = se.stepBlockSet();
    // The combo box, the sets and the unit table share one numbering: eV, keV, A, deg from 0 to 3.
    QCOMPARE(set->unit(), units.unitNames.indexOf(unit));
    QCOMPARE(set->blockCount(), count);
    for (int i = 0; i < count; ++i) {
        const OneBlock* r = set->row(i);
        // Imported texts stay as they were given, so the widths are tested with exactly these
        // characters.
        QCOMPARE(QStringList({ r->StartPos->text(), r->Points->text(), r->Delta->text() }),
            blocks.mid(3 * i, 3));
    }
    verifyShownRows(set, QStringLiteral("imported"));
    // A failure inside the helper ends only the helper; without this check the test would run on
    // and report follow-up errors.
    if (QTest::currentTestFailed())
        return;

    // The same positions shown the other way, relative or absolute.
    const bool relative = set->row(0)->isRelative();
    (relative ? se.ToAbs : se.ToRel)->click();
    // Switching the display changes the length of the texts, so the layouts have to settle again
    // before measuring.
    settleNarrowest(se);
    QCOMPARE(set->row(0)->isRelative(), !relative);
    verifyShownRows(set, relative ? QStringLiteral("absolute") : QStringLiteral("relative"));
}

void TestScheduleEdit::blockFieldsFollowTheUnit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("step");

    // A position just below the edge and a fine step, as the unit shows them.
    QTest::newRow("eV") << 0 << "R-12.3456"
                        << "0.123457";
    QTest::newRow("keV") << 1 << "R-0.0296103"
                         << "0.000300043";
    QTest::newRow("A") << 2 << "R-0.00153614"
                       << "-7.66711e-05";
    QTest::newRow("deg") << 3 << "R-0.0144035"
                         << "-0.000829381";
}

void TestScheduleEdit::blockFieldsFollowTheUnit()
{
    QFETCH(int, unit);
    QFETCH(QString, start);
    QFETCH(QString, step);

    ScheduleEdit se;
    se.show();
    QVERIFY(QTest::qWaitForWindowExposed(&se));
    QStringList errors, warnings;
    // Starts from short absolute texts in eV, the narrow case that the widths measured below refer
    // to.
    QVERIFY(se.setValues(entrycases::userBlocks("Cu", "Step", "1", 2, "eV",
                             { "8779", "40", "5", "8979", "100", "10" }),
        errors, warnings));
    settleNarrowest(se);
    // Two different measures: the least width may grow with the unit, while the preferred width
    // has to stay the same throughout.
    const int narrowest = se.minimumSizeHint().width();
    const int preferred = se.sizeHint().width();
    const OneBlocks* set = se.stepBlockSet();

    // The fields widen for the texts of the unit within the room the form
    // asks for anyway: an entry takes no more room in the schedule.
    se.BlockUnit->setCurrentIndex(unit);
    se.ToRel->click();
    settleNarrowest(se);
    verifyShownRows(set, QStringLiteral("relative"));
    if (QTest::currentTestFailed())
        return;
    const int wide = se.minimumSizeHint().width();
    QCOMPARE(se.sizeHint().width(), preferred);

    // Back in eV and absolute they are as narrow as they were.
    se.BlockUnit->setCurrentIndex(0);
    se.ToAbs->click();
    settleNarrowest(se);
    // Shows that the fields also shrink; a width that could only grow would leave the form wider
    // after each visit to another unit.
    QCOMPARE(se.minimumSizeHint().width(), narrowest);

    // They are ready for what is typed in the unit: the form keeps its width.
    se.BlockUnit->setCurrentIndex(unit);
    se.ToRel->click();
    // The typed texts use up the digits a unit may show, up to the twelve characters of
    // -7.66711e-05.
    type(set->row(0)->StartPos, start);
    type(set->row(0)->Delta, step);
    settleNarrowest(se);
    QCOMPARE(set->row(0)->StartPos->text(), start);
    QCOMPARE(set->row(0)->Delta->text(), step);
    verifyShownRows(set, QStringLiteral("typed"));
    if (QTest::currentTestFailed())
        return;
    // The width depends on the unit and not on the text at hand, so the form does not jump while
    // the user types.
    QCOMPARE(se.minimumSizeHint().width(), wide);
}

void TestScheduleEdit::blockFieldsFollowTheFont()
{
    ScheduleEdit se;
    se.show();
    QVERIFY(QTest::qWaitForWindowExposed(&se));
    QStringList errors, warnings;
    QVERIFY(
        se.setValues(entrycases::userBlocks("Cu", "Step", "1", 2, "A",
                         { "R0.0307565", "40", "-0.00077", "R-0.00153614", "100", "-7.66711e-05" }),
            errors, warnings));
    settleNarrowest(se);
    const OneBlocks* set = se.stepBlockSet();
    // Measured after settling, so that the comparison below sees the effect of the font and
    // nothing else.
    const int before = set->row(0)->StartPos->width();

    // As on a screen of twice the resolution, or with a larger font chosen.
    QFont larger = se.font();
    // Relies on a font sized in points. For one sized in pixels pointSizeF gives -1, and doubling
    // that makes no valid size.
    larger.setPointSizeF(2 * larger.pointSizeF());
    se.setFont(larger);
    settleNarrowest(se);
    // The texts are wider in the larger font, so fields of an unchanged width would scroll them.
    QVERIFY(set->row(0)->StartPos->width() > before);
    verifyShownRows(set, QStringLiteral("larger font"));
}

void TestScheduleEdit::stateWordFitsUnderTheButtons_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("short") << QStringLiteral("done");
    QTest::newRow("long") << QStringLiteral("interrupted, waited 12 min 30 s");
    QTest::newRow("none") << QString();
}

void TestScheduleEdit::stateWordFitsUnderTheButtons()
{
    QFETCH(QString, word);
    ScheduleEdit form;
    // The second text is the detail for the tool tip; the word goes into the label.
    form.setStateWord(word, QStringLiteral("started 2026-12-15 10:00:00"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString shown = form.label_3->text();
    // Whole, or cut with an ellipsis; either way inside its room and not
    // under the E./W. buttons.
    QVERIFY(shown == word || (shown.endsWith(QChar(0x2026)) && word.startsWith(shown.chopped(1))));
    QVERIFY(form.label_3->fontMetrics().horizontalAdvance(shown)
        <= form.label_3->contentsRect().width());
    // A geometry counts from the parent's corner, so the rectangles can be compared because label
    // and buttons are placed in the same parent; moving one into another frame would void the
    // check.
    const QRect label = form.label_3->geometry();
    QVERIFY(!label.intersects(form.Errors->geometry()));
    QVERIFY(!label.intersects(form.Warns->geometry()));
    QVERIFY(form.label_3->toolTip().contains(QStringLiteral("started")));
    // The tool tip begins with the whole word only when the label had to cut it. An empty word is
    // skipped because every text starts with an empty one.
    if (!word.isEmpty())
        QCOMPARE(form.label_3->toolTip().startsWith(word), shown != word);
}

QTEST_MAIN(TestScheduleEdit)
#include "tst_scheduleedit.moc"
