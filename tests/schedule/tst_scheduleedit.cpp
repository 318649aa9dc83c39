#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"
#include "schedule/oneblock.h"
#include "schedule/oneblocks.h"
#include "schedule/scheduleedit.h"
#include "tests/common/testsupport.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

// The resource initialiser lives at global scope.
static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

const QString pink = QStringLiteral("background-color: rgb(255, 192, 192);");

// The beamline's crystals and choices, as a site configuration lists them.
void fillTables()
{
    crystals.clear();
    crystals.addLine(QStringLiteral("Si(111) 3.13553 4000 20000 Si111 \"Si 111\""));
    crystals.addLine(QStringLiteral("Si(311) 1.63747 20000 40000 Si311"));
    crystals.addLine(QStringLiteral("Si(511) 1.04517 40000 70000 Si511"));
    testsupport::fillOptionTables();
}

void clearTables()
{
    crystals.clear();
    for (OptionTable* t : { &darkOptions, &tuneOptions, &scanTypeOptions, &measModeOptions,
             &blkSetupOptions, &stdTypeOptions })
        t->clear();
}

void type(QLineEdit* field, const QString& text)
{
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

double edgeOf(const QString& symbol, int edge)
{
    return xrayData.byName(symbol).edges[edge].value * 1000.0;
}

QStringList texts(const OneBlocks* set, int count, int column)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const OneBlock* r = set->row(i);
        out << (column == 0 ? r->StartPos : column == 1 ? r->Points : r->Delta)->text();
    }
    return out;
}

// A values list with holder, sample and element, the given block count text
// and that many block triples (or fewer).
QStringList valuesWithBlocks(const QString& count, int triples, int extraItems = 0)
{
    QStringList v { "H1", "S1", "note", "", "Fe-0001.dat", "Fe", "K", "-", "-", "-", "Step",
        "Trans", "Def. User", "XAFS", "MyBlock.prm", "1,1,1,1", count, "eV" };
    for (int i = 0; i < triples; ++i)
        v << QStringLiteral("R%1").arg(-200 + 100 * i) << QStringLiteral("%1").arg(10 + i)
          << QStringLiteral("10");
    for (int i = 0; i < extraItems; ++i)
        v << QStringLiteral("R900");
    return v;
}

} // namespace

class TestScheduleEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newEntryDefaults();
    void formHelpTexts();
    void buttonsEmitSignals_data();
    void buttonsEmitSignals();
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
};

void TestScheduleEdit::initTestCase()
{
    initResources();
    xrayData.clear();
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
}

void TestScheduleEdit::init()
{
    fillTables();
    units.setD(3.13553);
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
    QCOMPARE(se.errorMessageBox()->text(), QStringLiteral("No. Erros"));
    QCOMPARE(se.warningMessageBox()->text(), QStringLiteral("No. Warnings"));
    QVERIFY(!se.Exec->isChecked());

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
    QCOMPARE(values.size(), 21);
    QCOMPARE(values.mid(0, 18),
        QStringList({ "", "S001", "Cu Reference", "", "Cu-0001.dat", "Cu", "K", "-", "-", "-",
            "Quick", "Trans", "Standard", "XAFS", "MyBlock.prm", "300", "1", "eV" }));
    QCOMPARE(values.mid(18), QStringList({ "R-300", "4666", "0.300043" }));
}

void TestScheduleEdit::formHelpTexts()
{
    ScheduleEdit se;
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
    QCOMPARE(se.frame_5->maximumWidth(), 180);
    QCOMPARE(se.frame_5->minimumWidth(), 180);
    QCOMPARE(se.InsertUp->maximumSize(), QSize(50, 17));
}

void TestScheduleEdit::buttonsEmitSignals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("signal");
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
    QSignalSpy others(&se, SIGNAL(copy()));
    auto* b = se.findChild<QPushButton*>(button);
    QVERIFY(b);
    b->click();
    QCOMPARE(spy.count(), 1);
    if (button != QLatin1String("Copy"))
        QCOMPARE(others.count(), 0);
}

void TestScheduleEdit::scanTypeSwitchKeepsTimesAndCounts()
{
    ScheduleEdit se;
    se.MeasTimes->setText(QStringLiteral("200"));

    se.ScanType->setCurrentIndex(1);
    QCOMPARE(se.Blocks->value(), 4);
    QCOMPARE(se.MeasTimes->text(), QStringLiteral("1,1,1,1"));
    QVERIFY(se.MeasMode->isEnabled());
    QCOMPARE(se.activeBlocks(), se.stepBlockSet());
    QVERIFY(se.quickBlockSet()->isHidden());
    QVERIFY(!se.stepBlockSet()->isHidden());
    QCOMPARE(se.stepBlockSet()->blockCount(), 4);

    se.MeasMode->setCurrentIndex(1);
    se.Blocks->setValue(6);
    se.MeasTimes->setText(QStringLiteral("2,2"));

    se.ScanType->setCurrentIndex(0);
    QCOMPARE(se.Blocks->value(), 1);
    QCOMPARE(se.MeasTimes->text(), QStringLiteral("200"));
    QCOMPARE(se.MeasMode->currentIndex(), 0);
    QVERIFY(!se.MeasMode->isEnabled());
    QCOMPARE(se.quickBlockSet()->blockCount(), 1);

    se.ScanType->setCurrentIndex(1);
    QCOMPARE(se.Blocks->value(), 6);
    QCOMPARE(se.MeasTimes->text(), QStringLiteral("2,2"));
    QCOMPARE(se.stepBlockSet()->blockCount(), 6);
}

void TestScheduleEdit::targetAndEdge_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<int>("edgeIndex");
    QTest::addColumn<double>("energy");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("spacing");

    const double si111 = 3.13553, si311 = 1.63747;
    QTest::newRow("Cu, blank edge is K") << "Cu"
                                         << "" << 0 << edgeOf("Cu", 0) << "Cu" << si111;
    QTest::newRow("Fe, blank edge is K") << "Fe"
                                         << "" << 0 << edgeOf("Fe", 0) << "Fe" << si111;
    QTest::newRow("Pb, blank edge is the highest the crystals reach")
        << "Pb"
        << "" << 1 << edgeOf("Pb", 1) << "Pb" << si111;
    QTest::newRow("Pb L3 by name") << "Pb"
                                   << "L3" << 3 << edgeOf("Pb", 3) << "Pb" << si111;
    QTest::newRow("edge number 3 is L3") << "Pb"
                                         << "3" << 3 << edgeOf("Pb", 3) << "Pb" << si111;
    QTest::newRow("edge number 0 is K") << "Cu"
                                        << "0" << 0 << edgeOf("Cu", 0) << "Cu" << si111;
    QTest::newRow("lower-case k is no edge name") << "Pb"
                                                  << "k" << 1 << edgeOf("Pb", 1) << "Pb" << si111;
    QTest::newRow("edge number 4 is no edge") << "Pb"
                                              << "4" << 1 << edgeOf("Pb", 1) << "Pb" << si111;
    QTest::newRow("atomic number 26 is iron") << "26"
                                              << "" << 0 << edgeOf("Fe", 0) << "Fe" << si111;
    QTest::newRow("Ag K edge needs Si(311)") << "Ag"
                                             << "" << 0 << edgeOf("Ag", 0) << "Ag" << si311;
    QTest::newRow("Ag by number needs Si(311) too") << "47"
                                                    << "" << 0 << edgeOf("Ag", 0) << "Ag" << si311;
    QTest::newRow("atomic number 82 takes lead's default edge")
        << "82"
        << "" << 1 << edgeOf("Pb", 1) << "Pb" << si111;
    QTest::newRow("unknown element") << "Xx"
                                     << "" << 0 << -1000.0 << "" << si111;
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
    se.TargetCore->setText(edge);
    type(se.TargetElm, element);

    QCOMPARE(se.edgeIndex(), edgeIndex);
    QCOMPARE(se.edgeEnergy(), energy);
    QCOMPARE(double(units.d), spacing);
    // Every row keeps its distance to the edge; the texts stay relative.
    for (const OneBlocks* set : { se.quickBlockSet(), se.stepBlockSet() }) {
        QCOMPARE(set->edgeEnergy(), energy);
        QVERIFY(qFuzzyCompare(set->row(0)->startEnergy() - energy, -300.0));
        QCOMPARE(set->row(0)->StartPos->text(), QStringLiteral("R-300"));
    }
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
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("shown");
    QTest::newRow("9 blocks are accepted") << 9 << 9;
    QTest::newRow("10 blocks are refused") << 10 << 4;
    QTest::newRow("1 block is accepted") << 1 << 1;
}

void TestScheduleEdit::requestedBlockCount()
{
    QFETCH(int, requested);
    QFETCH(int, shown);
    ScheduleEdit se;
    se.ScanType->setCurrentIndex(1);
    se.Blocks->setValue(requested);
    QCOMPARE(se.stepBlockSet()->blockCount(), shown);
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
    type(set->row(3)->Points, QStringLiteral("50"));
    const QStringList before = se.getValues();

    se.Blocks->setValue(2);
    QVERIFY(set->row(3)->isHidden());
    QCOMPARE(se.getValues().size(), 24);
    se.Blocks->setValue(4);
    QVERIFY(!set->row(3)->isHidden());
    QCOMPARE(se.getValues(), before);
    QCOMPARE(set->row(3)->Delta->text(), QStringLiteral("12"));
}

void TestScheduleEdit::standardBlockTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("quickEnd");
    QTest::addColumn<QString>("quickPoints");
    QTest::addColumn<int>("stepCount");
    QTest::addColumn<QStringList>("stepPoints");

    QTest::newRow("XAFS") << 0 << "R1100"
                          << "4666" << 4 << QStringList { "40", "300", "180", "100" };
    QTest::newRow("XANES") << 1 << "R500"
                           << "2666" << 3 << QStringList { "40", "300", "45" };
    QTest::newRow("EXAFS") << 2 << "R1100"
                           << "4666" << 4 << QStringList { "40", "90", "180", "100" };
}

void TestScheduleEdit::standardBlockTypes()
{
    QFETCH(int, type);
    QFETCH(QString, quickEnd);
    QFETCH(QString, quickPoints);
    QFETCH(int, stepCount);
    QFETCH(QStringList, stepPoints);

    ScheduleEdit se;
    se.ScanType->setCurrentIndex(1);
    // Start from another type so that the choice below is a change.
    se.StdBlockType->setCurrentIndex(type == 1 ? 2 : 1);
    se.StdBlockType->setCurrentIndex(type);

    QCOMPARE(se.Blocks->value(), 4);
    QCOMPARE(se.quickBlockSet()->blockCount(), 1);
    QCOMPARE(se.quickBlockSet()->row(1)->StartPos->text(), quickEnd);
    QCOMPARE(se.quickBlockSet()->row(0)->Points->text(), quickPoints);
    QCOMPARE(se.stepBlockSet()->blockCount(), stepCount);
    QCOMPARE(texts(se.stepBlockSet(), stepCount, 1), stepPoints);
    QCOMPARE(se.stepBlockSet()->row(0)->StartPos->text(), QStringLiteral("R-300"));
}

void TestScheduleEdit::blockDefinitionFrames_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("standardEnabled");
    QTest::addColumn<bool>("fileShown");
    QTest::addColumn<bool>("userEnabled");
    QTest::newRow("Standard") << 0 << true << false << false;
    QTest::newRow("Def. File") << 1 << false << true << false;
    QTest::newRow("Def. User") << 2 << true << false << true;
}

void TestScheduleEdit::blockDefinitionFrames()
{
    QFETCH(int, index);
    QFETCH(bool, standardEnabled);
    QFETCH(bool, fileShown);
    QFETCH(bool, userEnabled);
    ScheduleEdit se;
    se.BlockDefType->setCurrentIndex(1);
    se.BlockDefType->setCurrentIndex(index);
    QCOMPARE(se.BlockDefStdFrame->isEnabled(), standardEnabled);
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
    QCOMPARE(se.quickBlockSet()->row(0)->Delta->text(), QStringLiteral("0.000300043"));
    QCOMPARE(se.getValues().value(17), QStringLiteral("keV"));

    se.ToAbs->click();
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
    se.ToAbs->click();
    const QString angleWithSi111 = se.quickBlockSet()->row(0)->StartPos->text();

    se.MonoCrystal->setCurrentIndex(2);
    QCOMPARE(double(units.d), 1.63747);
    // Angles depend on the crystal: the rows are shown again.
    QVERIFY(se.quickBlockSet()->row(0)->StartPos->text() != angleWithSi111);
    QCOMPARE(se.getValues().value(9), QStringLiteral("Si(311)"));

    se.setCrystalByName(QStringLiteral("Si 111"));
    QCOMPARE(se.MonoCrystal->currentIndex(), 1);
    QCOMPARE(double(units.d), 3.13553);
    QCOMPARE(se.quickBlockSet()->row(0)->StartPos->text(), angleWithSi111);

    se.setCrystalByName(QStringLiteral("Si511"));
    QCOMPARE(se.MonoCrystal->currentIndex(), 3);
    se.setCrystalByName(QStringLiteral("Ge(111)"));
    QCOMPARE(se.MonoCrystal->currentIndex(), 0);
    // The automatic choice for copper's K edge.
    QCOMPARE(double(units.d), 3.13553);
}

void TestScheduleEdit::anglesFollowAutomaticCrystal()
{
    ScheduleEdit se;
    se.BlockDefType->setCurrentIndex(2);
    se.BlockUnit->setCurrentIndex(3);
    se.ToAbs->click();
    type(se.TargetElm, QStringLiteral("Ag"));
    QCOMPARE(double(units.d), 1.63747);
    // The angle shown is that of the crystal now in use.
    const OneBlock* r = se.quickBlockSet()->row(0);
    QCOMPARE(r->StartPos->text(), formatBlockNumber(fromEv(edgeOf("Ag", 0) - 300, 3)));
    QCOMPARE(r->positionInUnit(), fromEv(edgeOf("Ag", 0) - 300, 3));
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
    QCOMPARE(se.errorMessageBox()->windowModality(), Qt::NonModal);
    se.Warns->click();
    QVERIFY(se.warningMessageBox()->isVisible());
}

void TestScheduleEdit::importErrors_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");

    const QString holder = QStringLiteral("Holder No. or Sample ID must be specified.");
    const QString element = QStringLiteral("Target Element must be specified.");
    QTest::newRow("holder, sample and element empty: both, in order")
        << QStringList { "", "", "note", "", "x.dat", "", "K" } << QStringList { holder, element };
    QTest::newRow("an empty list: both") << QStringList() << QStringList { holder, element };
    QTest::newRow("five columns: the element is missing")
        << QStringList { "1", "S1", "note", "ref", "x.dat" } << QStringList { element };
    QTest::newRow("holder only is enough")
        << QStringList { "3", "", "", "", "", "Cu" } << QStringList();
    QTest::newRow("sample only is enough")
        << QStringList { "", "S9", "", "", "", "Cu" } << QStringList();
}

void TestScheduleEdit::importErrors()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);

    ScheduleEdit se;
    QStringList errors, warnings;
    QCOMPARE(se.setValues(values, errors, warnings), expected.isEmpty());
    QCOMPARE(errors, expected);
    QCOMPARE(warnings, QStringList());
    QCOMPARE(se.Errors->styleSheet(), expected.isEmpty() ? QString() : pink);
    QCOMPARE(se.Warns->styleSheet(), QString());
    QCOMPARE(se.errorMessageBox()->text(),
        expected.isEmpty() ? QStringLiteral("No. Erros") : expected.join(QLatin1Char('\n')));
    // Missing columns leave their fields as they were.
    if (values.size() <= 5)
        QCOMPARE(se.TargetElm->text(), QStringLiteral("Cu"));
    if (values.size() <= 2)
        QCOMPARE(se.Comment->text(), QStringLiteral("Cu Reference"));
}

void TestScheduleEdit::defUserStepEntryRoundTrip()
{
    ScheduleEdit source;
    source.HolderNo->setText(QStringLiteral("12"));
    source.Comment->setText(QStringLiteral("a, b"));
    source.ScanType->setCurrentIndex(1);
    source.MeasMode->setCurrentIndex(1);
    source.BlockDefType->setCurrentIndex(2);
    type(source.TargetElm, QStringLiteral("Fe"));
    source.Blocks->setValue(3);
    source.BlockUnit->setCurrentIndex(1);
    OneBlocks* set = source.stepBlockSet();
    type(set->row(0)->StartPos, QStringLiteral("R-0.2"));
    type(set->row(0)->Points, QStringLiteral("80"));
    type(set->row(1)->StartPos, QStringLiteral("7.2"));
    type(set->row(1)->Delta, QStringLiteral("0.001"));
    source.MeasTimes->setText(QStringLiteral("1, 2, 5"));
    const QStringList values = source.getValues();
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
    QCOMPARE(read.getValues(), values);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(
            qFuzzyCompare(read.stepBlockSet()->row(i)->startEnergy(), set->row(i)->startEnergy()),
            qPrintable(QString::number(i)));
    }
    QVERIFY(qFuzzyCompare(read.stepBlockSet()->row(0)->startEnergy(), edgeOf("Fe", 0) - 200));
}

void TestScheduleEdit::defUserStepValuesList()
{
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
    QCOMPARE(texts(set, 2, 0), QStringList({ "7.0", "R0.1" }));
    QCOMPARE(texts(set, 2, 1), QStringList({ "100", "50" }));
    QCOMPARE(texts(set, 2, 2), QStringList({ "0.001", "0.002" }));
    QCOMPARE(set->row(0)->startEnergy(), 7000.0);
    QVERIFY(!set->row(0)->isRelative());
    QVERIFY(qFuzzyCompare(set->row(1)->startEnergy(), edgeOf("Fe", 0) + 100));
    QVERIFY(set->row(1)->isRelative());
}

void TestScheduleEdit::importedEndRowFollowsLastBlock_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("blocks"); // start, points, delta of each block
    QTest::addColumn<QString>("endText"); // the end row as shown, empty: left where it was

    QTest::newRow("keV, last block relative")
        << "keV" << QStringList { "7.0", "100", "0.001", "R0.1", "50", "0.002" } << "R0.2";
    QTest::newRow("eV, absolute") << "eV" << QStringList { "7000", "100", "1", "7200", "70", "10" }
                                  << "7900";
    QTest::newRow("eV, relative step of the fuzzed file")
        << "eV" << QStringList { "R-200", "10", "10", "R140", "70", "10" } << "R840";
    QTest::newRow("last block without points keeps the end row")
        << "eV" << QStringList { "7000", "100", "1", "7200", "0", "10" } << "";
    QTest::newRow("last block with a junk step keeps the end row")
        << "eV" << QStringList { "7000", "100", "1", "7200", "10", "x" } << "";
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
    const int count = blocks.size() / 3;
    QStringList errors, warnings;
    QVERIFY(se.setValues(values, errors, warnings));
    QCOMPARE(set->blockCount(), count);
    if (endText.isEmpty()) {
        // Nothing to reckon the end from: the row is not moved onto the last start.
        QVERIFY(set->row(count)->StartPos->text() != blocks.at(3 * (count - 1)));
        return;
    }
    QCOMPARE(set->row(count)->StartPos->text(), endText);
    // Exported and read into a fresh entry, the blocks come back whole.
    ScheduleEdit copy;
    QVERIFY(copy.setValues(se.getValues(), errors, warnings));
    QCOMPARE(copy.stepBlockSet()->row(count)->StartPos->text(), endText);
    QVERIFY(qFuzzyCompare(
        copy.stepBlockSet()->row(count)->startEnergy(), set->row(count)->startEnergy()));
}

void TestScheduleEdit::roundTripInEveryUnit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("relative");
    const char* const names[] = { "eV", "keV", "A", "deg" };
    for (int unit = 0; unit < 4; ++unit) {
        QTest::addRow("%s, relative", names[unit]) << unit << true;
        QTest::addRow("%s, absolute", names[unit]) << unit << false;
    }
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
    source.BlockUnit->setCurrentIndex(unit);
    (relative ? source.ToRel : source.ToAbs)->click();
    const QStringList values = source.getValues();

    ScheduleEdit read;
    QStringList errors, warnings;
    QVERIFY(read.setValues(values, errors, warnings));
    QCOMPARE(read.getValues(), values);
    // Six significant digits of the shown texts carry the energies.
    for (int i = 0; i < 4; ++i) {
        const double was = source.stepBlockSet()->row(i)->startEnergy();
        const double is = read.stepBlockSet()->row(i)->startEnergy();
        QVERIFY2(std::abs(is - was) < 1e-5 * was,
            qPrintable(QStringLiteral("row %1: %2 -> %3").arg(i).arg(was).arg(is)));
        QCOMPARE(read.stepBlockSet()->row(i)->isRelative(), relative);
    }
}

void TestScheduleEdit::badBlockCounts_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("warningCount");
    QTest::addColumn<QStringList>("starts");

    // A Step entry keeps 4 blocks from the XAFS standard unless told otherwise.
    const QStringList standard { "R-300", "R-40", "R50", "R500" };
    QTest::newRow("count 0 is refused") << valuesWithBlocks("0", 0) << 4 << 1 << standard;
    QTest::newRow("negative count is refused")
        << valuesWithBlocks("-3", 2) << 4 << 1 << QStringList { "R-200", "R-100", "R50", "R500" };
    QTest::newRow("count that is no number is refused")
        << valuesWithBlocks("x", 0) << 4 << 1 << standard;
    QTest::newRow("count 10 is refused, the kept blocks are read")
        << valuesWithBlocks("10", 10) << 4 << 1 << QStringList { "R-200", "R-100", "R0", "R100" };
    QTest::newRow("count 9 is accepted")
        << valuesWithBlocks("9", 9) << 9 << 0
        << QStringList { "R-200", "R-100", "R0", "R100", "R200", "R300", "R400", "R500", "R600" };
    QTest::newRow("list ends after one block of three")
        << valuesWithBlocks("3", 1) << 3 << 1 << QStringList { "R-200", "R-40", "R50" };
    QTest::newRow("list ends inside the second block")
        << valuesWithBlocks("3", 1, 1) << 3 << 1 << QStringList { "R-200", "R900", "R50" };
    QTest::newRow("list ends at the count") << QStringList(valuesWithBlocks("3", 0).mid(0, 17)) << 3
                                            << 1 << QStringList { "R-300", "R-40", "R50" };
    QTest::newRow("list ends before the count: no block warning")
        << QStringList(valuesWithBlocks("3", 0).mid(0, 16)) << 4 << 0 << standard;
}

void TestScheduleEdit::badBlockCounts()
{
    QFETCH(QStringList, values);
    QFETCH(int, blocks);
    QFETCH(int, warningCount);
    QFETCH(QStringList, starts);

    ScheduleEdit se;
    QStringList errors, warnings;
    QVERIFY(se.setValues(values, errors, warnings));
    QCOMPARE(warnings.size(), warningCount);
    QCOMPARE(se.checkWarnings(), warnings);
    QCOMPARE(se.Warns->styleSheet(), warningCount ? pink : QString());
    QCOMPARE(se.Blocks->value(), blocks);
    QCOMPARE(se.stepBlockSet()->blockCount(), blocks);
    QCOMPARE(texts(se.stepBlockSet(), blocks, 0), starts);
    QCOMPARE(se.getValues().size(), 18 + 3 * blocks);
}

void TestScheduleEdit::hostileValues_data()
{
    QTest::addColumn<QStringList>("values");

    QTest::newRow("count beyond int") << valuesWithBlocks("99999999999", 3);
    QTest::newRow("count nan") << valuesWithBlocks("nan", 3);
    QStringList odd = valuesWithBlocks("4", 4);
    odd[18] = QStringLiteral("inf");
    odd[21] = QStringLiteral("nan");
    odd[22] = QStringLiteral("-2147483649");
    odd[24] = QStringLiteral("1e400");
    odd[25] = QStringLiteral("1e-400");
    odd[27] = QStringLiteral("r+");
    QTest::newRow("numbers out of every range") << odd;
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
    QTest::newRow("a long list") << valuesWithBlocks("9", 100);
    QStringList empty;
    for (int i = 0; i < 40; ++i)
        empty << QString();
    QTest::newRow("empty fields everywhere") << empty;
}

void TestScheduleEdit::hostileValues()
{
    QFETCH(QStringList, values);
    ScheduleEdit se;
    QStringList errors, warnings;
    se.setValues(values, errors, warnings);
    QVERIFY(se.Blocks->value() >= 1 && se.Blocks->value() <= 9);
    const OneBlocks* set = se.activeBlocks();
    QVERIFY(set->blockCount() >= 1 && set->blockCount() < set->rowCount());
    const QStringList out = se.getValues();
    QCOMPARE(out.size(), 18 + 3 * se.Blocks->value());
    // Whatever came in can be shown in every unit and goes out again.
    for (int unit = 3; unit >= 0; --unit)
        se.BlockUnit->setCurrentIndex(unit);
    QCOMPARE(se.getValues().size(), out.size());
}

void TestScheduleEdit::measuringTimes_data()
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

void TestScheduleEdit::measuringTimes()
{
    QFETCH(QString, times);
    QFETCH(int, block);
    QFETCH(double, seconds);
    QCOMPARE(measuringTime(times, block), seconds);
}

void TestScheduleEdit::emptyConfiguration()
{
    clearTables();
    ScheduleEdit se;
    QCOMPARE(se.ScanType->count(), 0);
    QCOMPARE(se.MonoCrystal->count(), 1);
    QCOMPARE(double(units.d), 3.13553);
    QVERIFY(se.quickBlockSet()->isHidden());
    QVERIFY(se.stepBlockSet()->isHidden());
    const QStringList values = se.getValues();
    QCOMPARE(values.size(), 18 + 3 * se.Blocks->value());

    ScheduleEdit read;
    QStringList errors, warnings;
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
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(se.windowTitle(), QStringLiteral("測定計画"));
    QCOMPARE(row.Rem01->text(), QStringLiteral("始点"));
    QCOMPARE(row.Rem02->text(), QStringLiteral("刻み数"));
    // Texts the entry writes into its values list stay as configured.
    QCOMPARE(se.MonoCrystal->itemText(0), QStringLiteral("-"));
    QCOMPARE(se.SampleId->text(), QStringLiteral("S001"));

    QCoreApplication::installTranslator(&translator);
    QStringList errors, warnings;
    se.setValues({ "1", "", "", "", "", "" }, errors, warnings);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(errors, QStringList { QStringLiteral("対象元素は必ず指定する必要が有ります。") });
}

QTEST_MAIN(TestScheduleEdit)
#include "tst_scheduleedit.moc"
