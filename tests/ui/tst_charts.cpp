// The pictures: the planned scan of an entry beside the table and in the
// window of an entry's form, following its edits; the timeline of a run on
// the History window's tab; both rendered under the offscreen platform, and
// written as the README's pictures when TARVOQ_PICTURES names a folder.
#include "bodytestsupport.h"
#include "exec/history.h"
#include "exec/runtimeline.h"
#include "exec/scanplan.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "ui/body.h"
#include "ui/historywindow.h"
#include "ui/runtimeline.h"
#include "ui/scanchart.h"
#include "ui/scheduleedit.h"
#include "ui/scheduletable.h"
#include "ui/scheduleundo.h"

#include "tests/common/testsupport.h"

#include <QAreaSeries>
#include <QChart>
#include <QDir>
#include <QFileDialog>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QXYSeries>
#include <QtTest>

#include <memory>

using namespace QtCharts;

// The resources live in the static core library.
static void initResources()
{
    // Q_INIT_RESOURCE must stand outside any namespace, hence a plain function. Without this call
    // the linker can drop the resources of a static library.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// A copper Step entry with user blocks in eV, starts as typed ("R-200").
EntryValue stepEntry(const QStringList& starts, const QList<int>& points, const QString& times)
{
    // The calls go from the general to the particular: element, crystal, scan type, block type and
    // unit, then the block count, and only then the rows of the active block set.
    EntryValue e = EntryValue::newEntry();
    e.sampleId = QStringLiteral("CuO pellet");
    e.targetElm = QStringLiteral("Cu");
    e.targetChanged();
    e.selectCrystalForTarget();
    e.selectScanType(EntryValue::StepScan);
    e.selectBlockDefType(EntryValue::UserSetup);
    e.selectBlockUnit(UnitEv);
    e.requestBlocks(points.size());
    BlockSetValue& set = e.activeBlocks();
    // There is one start more than there are blocks, as the last start only closes the last block.
    // Starts 8800, 8950, 9100 with points 15, 30 give the blocks 8800 to 8950 and 8950 to 9100;
    // rows[2] holds just the end.
    for (int i = 0; i < starts.size(); ++i) {
        set.rows[std::size_t(i)].startText = starts.at(i);
        set.rows[std::size_t(i)].readStartPos();
    }
    for (int i = 0; i < points.size(); ++i) {
        set.rows[std::size_t(i)].pointsText = QString::number(points.at(i));
        set.pointsEdited(i);
    }
    e.measTimes = times;
    return e;
}

// Pre-edge, edge and EXAFS of copper, as a beamline measures it.
EntryValue xafsEntry()
{
    // Four blocks between five bounds, 17 + 120 + 40 + 130 = 307 points in all. The steps follow
    // from width over points: 170 / 17 = 10 eV, 60 / 120 = 0.5 eV, 120 / 40 = 3 eV and 650 / 130 =
    // 5 eV.
    return stepEntry({ "R-200", "R-30", "R30", "R150", "R800" }, { 17, 120, 40, 130 },
        QStringLiteral("1, 1, 2, 4"));
}

// Keeps the chart's own order and leaves out series of other kinds, such as lines and scatter
// points.
QVector<QAreaSeries*> areas(QChart* chart)
{
    QVector<QAreaSeries*> out;
    for (QAbstractSeries* s : chart->series()) {
        if (auto* a = qobject_cast<QAreaSeries*>(s))
            out << a;
    }
    return out;
}

// The corners of the bars drawn under the name.
int cornersOf(QChart* chart, const QString& name)
{
    // Sums over all area series of that name, so it does not matter whether bars share a series or
    // have one each. A name that is not in the chart gives 0.
    int corners = 0;
    for (QAreaSeries* a : areas(chart)) {
        if (a->name() == name)
            corners += a->upperSeries()->count();
    }
    return corners;
}

// Pixels of about this colour in the image.
int pixelsOf(const QImage& image, const QColor& colour)
{
    // Each channel may differ by up to 5, which leaves room for small rendering differences but
    // not for another colour of the chart's palette that is further off.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 6 && std::abs(c.green() - colour.green()) < 6
                && std::abs(c.blue() - colour.blue()) < 6)
                ++count;
        }
    }
    return count;
}

// One try at an entry. An entry that is run again has two of these with the same index.
struct Attempt
{
    int index;
    int minutes; // from the run's start
    int length; // minutes
    QString outcome;
    QString reason;
};

// A night's run: entries done, one failed, one interrupted by a lost relay and
// redone after the countdown, and the run stopped during its last entry.
QVector<Attempt> nightAttempts()
{
    struct Step
    {
        int index;
        int length;
        const char* outcome;
        const char* reason;
        // Minutes between the end of this try and the start of the next.
        int pause;
    };
    // Eight entries in nine tries, as entry 4 comes twice. With lengths and pauses added up the
    // tries start at minutes 0, 15, 31, 35, 50, 61, 76, 94 and 109. The tests below count on these
    // rows: six finished, one failed, one interrupted, one stopped.
    const Step steps[] = { { 0, 14, "finished", "", 1 }, { 1, 15, "finished", "", 1 },
        { 2, 3, "failed", "Er: Ion chamber high voltage off", 1 }, { 3, 14, "finished", "", 1 },
        { 4, 6, "interrupted", "The relay went away", 5 }, { 4, 14, "finished", "", 1 },
        { 5, 17, "finished", "", 1 }, { 6, 14, "finished", "", 1 }, { 7, 5, "stopped", "", 0 } };
    QVector<Attempt> out;
    int at = 0;
    for (const Step& s : steps) {
        out << Attempt { s.index, at, s.length, QString::fromLatin1(s.outcome),
            QString::fromLatin1(s.reason) };
        at += s.length + s.pause;
    }
    return out;
}

// The night written into the history; the fifth entry's points take longer.
qint64 writeNight(RunHistory& history, const QDateTime& start)
{
    // The id returned here ties every later call to this run.
    const qint64 run
        = history.beginRun(QStringLiteral("night.csv"), QString(), QStringLiteral("window"), start);
    int end = 0;
    for (const Attempt& a : nightAttempts()) {
        // The last block has 130 points, so 5 s instead of 4 s a point makes entry 5 longer by 130
        // s: 867 s of measuring against 737 s.
        const EntryValue e = stepEntry({ "R-200", "R-30", "R30", "R150", "R800" },
            { 17, 120, 40, 130 }, QStringLiteral("1, 1, 2, %1").arg(a.index == 5 ? 5 : 4));
        const QDateTime begun = start.addSecs(60 * a.minutes);
        history.entryStarted(run, a.index, Csv::csvLine(e.getValues()), begun);
        // The shortest try lasts 3 minutes, so 30 s after its start still lies within each of
        // them.
        history.entryPhase(run, a.index, QStringLiteral("moveEnd"), begun.addSecs(30));
        // Kept outside the loop because the run ends with its last try, at minute 109 + 5 = 114.
        end = a.minutes + a.length;
        history.entryEnded(run, a.index, a.outcome, a.reason, start.addSecs(60 * end));
    }
    history.endRun(run, QStringLiteral("stopped"), start.addSecs(60 * end));
    return run;
}

} // namespace

// Qt Test calls initTestCase first and then the other slots in the order declared. Each test
// builds its own widgets and history, so none depends on what another left behind.
class TestCharts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tablePicturesTheCurrentEntry();
    void hiddenPictureWaitsUntilShown();
    void planButtonOpensAWindowFollowingTheEntry();
    void marksShowTheCheckFinding();
    void historyTabDrawsTheSelectedRun();
    void timelineButtonFollowsTheRunInProgress();
    void pictures();
};

void TestCharts::initTestCase()
{
    initResources();
    bodytest::loadReferenceData({});
}

void TestCharts::tablePicturesTheCurrentEntry()
{
    // The table holds pointers to the schedule and the undo object, and the undo object to both
    // lists. Declared in this order, they outlive what points to them.
    ScheduleList schedule;
    ScheduleList cut;
    ScheduleUndo undo { &schedule, &cut };
    schedule.appendValues({ stepEntry({ "8800", "8950", "9100" }, { 15, 30 }, "1"), xafsEntry() });
    ScheduleTable table(&schedule, &undo);
    table.resize(1200, 800);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    ScanChart* chart = table.scanChart();
    QVERIFY(chart);

    table.selectRows({ 1 });
    // Polled, since the picture need not be drawn by the time selectRows returns.
    QTRY_VERIFY(chart->isDrawn());
    QCOMPARE(chart->plan().points.size(), planScan(schedule.at(1)).points.size());
    QCOMPARE(chart->plan().points.size(), 17 + 120 + 40 + 130);

    table.selectRows({ 0 });
    QTRY_COMPARE(chart->plan().points.size(), 15 + 30);

    // An edit in the form: the picture follows once it pauses.
    ScheduleEdit* form = table.entryForm();
    QVERIFY(form);
    // Going from two blocks to one drops the block from 8950 to 9100 and its 30 points, which
    // leaves 15.
    form->Blocks->setValue(1);
    QTRY_COMPARE(chart->plan().blocks.size(), 1);
    QCOMPARE(chart->plan().points.size(), 15);
    // One area is drawn for each block.
    QCOMPARE(areas(chart->chart()).size(), 1);
}

void TestCharts::hiddenPictureWaitsUntilShown()
{
    ScanChart chart;
    // A chart that is not on screen only takes the entry: no plan is worked out and no series made
    // until show().
    chart.setEntry(xafsEntry());
    QVERIFY(!chart.isDrawn());
    QVERIFY(chart.plan().points.isEmpty());
    QVERIFY(chart.chart()->series().isEmpty());
    chart.show();
    // Checked without waiting: the drawing happens within show() itself.
    QVERIFY(chart.isDrawn());
    QCOMPARE(chart.plan().points.size(), 17 + 120 + 40 + 130);
    // The blocks, the points, the edge and its label.
    QCOMPARE(areas(chart.chart()).size(), 4);
    QVERIFY(chart.summary().contains(QStringLiteral("307")));
}

void TestCharts::planButtonOpensAWindowFollowingTheEntry()
{
    ScheduleEdit form(xafsEntry());
    QPushButton* button = form.planButton();
    QVERIFY(button);
    QCOMPARE(button->objectName(), QStringLiteral("ShowPlan"));
    QTest::mouseClick(button, Qt::LeftButton);
    ScanChart* window = form.planWindow();
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->plan().points.first().seconds, 1.0);

    // A single time holds for all blocks. The first point goes from 1 s to 3 s and the last from 4
    // s to 3 s, so both ends of the plan are checked.
    form.MeasTimes->setText(QStringLiteral("3"));
    QTRY_COMPARE(window->plan().points.first().seconds, 3.0);
    QCOMPARE(window->plan().points.last().seconds, 3.0);
    // Only one window per entry.
    QTest::mouseClick(button, Qt::LeftButton);
    // The same pointer shows that the second click brought back the existing window.
    QCOMPARE(form.planWindow(), window);
}

void TestCharts::marksShowTheCheckFinding()
{
    // Si(111) reaches 20000 eV: the last block goes beyond.
    ScanChart chart;
    // The second block runs from 9000 to 21000 eV in 50 points, 240 eV apart, so only its last few
    // points lie beyond 20000 eV.
    chart.setEntry(stepEntry({ "8800", "9000", "21000" }, { 20, 50 }, "1"));
    chart.show();
    QVERIFY(chart.isDrawn());
    int marked = 0;
    for (QAbstractSeries* s : chart.chart()->series()) {
        auto* scatter = qobject_cast<QXYSeries*>(s);
        // The name is looked up through ScanChart's own tr(), so that it matches the chart's text
        // in any language. If there is no such series, marked stays 0 and the comparison below
        // fails.
        if (scatter && scatter->name() == ScanChart::tr("Marked by the check"))
            marked = scatter->count();
    }
    // The check marks a block as a whole: all 50 points count, also those within the crystal's
    // range.
    QCOMPARE(marked, 50);
    const PlannedPoint& bad = chart.plan().points.last();
    QVERIFY(bad.flagged);
    // The tool tip is asked for in the chart's own values, position across and seconds up, not in
    // pixels.
    const QString tip = chart.toolTipAt(QPointF(bad.position, bad.seconds));
    QVERIFY2(tip.contains(QStringLiteral("out of the range of Si(111)")), qPrintable(tip));
    const PlannedPoint& good = chart.plan().points.first();
    QVERIFY(!good.flagged);
    QVERIFY(chart.toolTipAt(QPointF(good.position, good.seconds)).isEmpty());
}

void TestCharts::historyTabDrawsTheSelectedRun()
{
    // Declared before the history, so that the database is closed before the folder is removed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RunHistory history;
    QVERIFY(history.open(dir.filePath(QStringLiteral("history.sqlite"))));
    const QDateTime start(QDate(2026, 12, 15), QTime(21, 30));
    const qint64 night = writeNight(history, start);
    const qint64 other = history.beginRun(
        QStringLiteral("other.csv"), QString(), QStringLiteral("window"), start.addDays(1));
    // An entry with no text and no length, finished the moment it started. It must still give a
    // bar, as the last check of this test shows.
    history.entryStarted(other, 0, QString(), start.addDays(1));
    history.entryEnded(other, 0, QStringLiteral("finished"), QString(), start.addDays(1));
    history.endRun(other, QStringLiteral("finished"), start.addDays(1));

    HistoryWindow window(&history);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.selectRun(night);
    window.Details->setCurrentWidget(window.runTimeline());
    RunTimeline* timeline = window.runTimeline();
    QCOMPARE(timeline->bars().size(), 9);
    const QVector<Attempt> attempts = nightAttempts();
    for (int i = 0; i < attempts.size(); ++i) {
        const TimelineBar& bar = timeline->bars().at(i);
        QCOMPARE(bar.index, attempts.at(i).index);
        QCOMPARE(bar.started, start.addSecs(60 * attempts.at(i).minutes));
        QCOMPARE(bar.ended, start.addSecs(60 * (attempts.at(i).minutes + attempts.at(i).length)));
    }
    // Bar 4 is the interrupted first try of entry 4. It counts as redone because bar 5 is the same
    // entry again.
    QCOMPARE(timeline->bars().at(4).kind, TimelineBar::Redone);
    // Four corners a bar, in the colour of its outcome, and its estimate.
    QCOMPARE(cornersOf(timeline->chart(), RunTimeline::nameOf(TimelineBar::Done)), 4 * 6);
    QCOMPARE(cornersOf(timeline->chart(), RunTimeline::nameOf(TimelineBar::Failed)), 4);
    QCOMPARE(cornersOf(timeline->chart(), RunTimeline::nameOf(TimelineBar::Redone)), 4);
    QCOMPARE(cornersOf(timeline->chart(), RunTimeline::tr("Estimate")), 4 * 9);
    // The point lies one minute into the failed try, which runs from minute 31 to 34. Across, the
    // chart counts milliseconds since the epoch; upwards, the entry's number from 1, so index 2 is
    // at 3.0.
    const QString tip = timeline->toolTipAt(
        QPointF(double(start.addSecs(60 * (attempts.at(2).minutes + 1)).toMSecsSinceEpoch()), 3.0));
    QVERIFY2(tip.contains(QStringLiteral("Ion chamber")), qPrintable(tip));

    window.selectRun(other);
    QCOMPARE(timeline->bars().size(), 1);
}

void TestCharts::timelineButtonFollowsTheRunInProgress()
{
    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget({ "--move-ms", "0", "--meas-ms", "50" }));
    auto body = bodytest::loggedInBody(fx, {});
    QVERIFY(body);
    // arg() replaces every %1 in the text, so the first entry becomes 1, S001 and Cu-1.dat.
    for (int i = 0; i < 2; ++i)
        bodytest::appendEntry(*body,
            QStringLiteral("%1|S00%1|Cu foil||Cu-%1.dat|Cu|K|-|-|-|Quick|Trans|Standard|XAFS|"
                           "MyBlock.prm|300|1|eV")
                .arg(i + 1));
    auto* button = body->findChild<QPushButton*>(QStringLiteral("RunTimelineButton"));
    QVERIFY(button);
    // The window is opened before the run, to show that it fills as the run goes on without being
    // opened again.
    button->click();
    RunTimeline* window = body->runTimelineWindow();
    QVERIFY(window->isVisible());
    QVERIFY(window->bars().isEmpty());

    body->Go->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        body->runStatus().startsWith(QStringLiteral("The run finished")), 20000);
    QCOMPARE(window->bars().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const TimelineBar& bar = window->bars().at(i);
        QCOMPARE(bar.index, i);
        QCOMPARE(bar.kind, TimelineBar::Done);
        QCOMPARE(bar.started, body->schedule().itemAt(i).started.toLocalTime());
        QVERIFY(bar.estimate > 0);
    }
    button->click();
    QCOMPARE(body->runTimelineWindow(), window);
}

void TestCharts::pictures()
{
    // Empty when the variable is not set. The pictures are rendered and checked all the same; only
    // the saving is left out.
    const QString folder = qEnvironmentVariable("TARVOQ_PICTURES");

    ScanChart scan;
    scan.setEntry(xafsEntry());
    scan.resize(900, 520);
    scan.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scan));
    const QImage scanImage = scan.grab().toImage();
    QVERIFY(pixelsOf(scanImage, QColor(30, 80, 150)) > 300);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RunHistory history;
    QVERIFY(history.open(dir.filePath(QStringLiteral("history.sqlite"))));
    const qint64 run = writeNight(history, QDateTime(QDate(2026, 12, 15), QTime(21, 30)));
    RunTimeline timeline;
    timeline.setBars(timelineOf(history.entries(run), Overheads()));
    timeline.resize(900, 480);
    timeline.show();
    QVERIFY(QTest::qWaitForWindowExposed(&timeline));
    const QImage timelineImage = timeline.grab().toImage();
    // The night has at least one bar of each of these kinds. The narrowest is the failed one, 3 of
    // 114 minutes, so the limit of 100 pixels has to stay low.
    for (const TimelineBar::Kind kind :
        { TimelineBar::Done, TimelineBar::Failed, TimelineBar::Redone, TimelineBar::Stopped })
        QVERIFY(pixelsOf(timelineImage, RunTimeline::colourOf(kind)) > 100);

    if (folder.isEmpty())
        return;
    // QImage::save does not create folders: if the named one does not exist, the test fails here.
    QVERIFY(scanImage.save(QDir(folder).filePath(QStringLiteral("planned-scan.png"))));
    QVERIFY(timelineImage.save(QDir(folder).filePath(QStringLiteral("run-timeline.png"))));
}

// The class with Q_OBJECT stands in a source file, so the moc output has to be included at the end
// of it.
QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
