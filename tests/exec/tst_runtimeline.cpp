// The timeline of a run: one bar per attempt at an entry with the times the
// history recorded, attempts made again shown as redone, and the same bars
// kept live from a run through our relay and simulated target.
#include "execworld.h"

#include "exec/history.h"
#include "exec/runsession.h"
#include "exec/runtimeline.h"
#include "orvo/orvoclient.h"
#include "schedule/csv.h"

#include "tests/common/testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// All recorded times are given as seconds after this moment, so the expected bars can be worked
// out exactly and do not depend on the clock.
const QDateTime t0(QDate(2026, 12, 15), QTime(22, 40, 7));

// The schedule line of a copper entry measuring `seconds` at each of 10 points.
QString lineOf(int seconds)
{
    // Two blocks of 5 points share the one time, so 20 s a point makes 200 s. It is turned into a
    // schedule line because that is the form in which the history takes an entry.
    const EntryValue e
        = ExecWorld::newEntry({ "8800", "8900", "9000" }, { 5, 5 }, QString::number(seconds));
    return Csv::csvLine(e.getValues());
}

struct Attempt
{
    // The same index may occur in several attempts. Start and end are seconds after t0.
    int index;
    int startS;
    int endS;
    QString outcome;
};

} // namespace

// The macro has to stand at global scope, so it comes after the unnamed namespace is closed. It
// makes the type known to addColumn and QFETCH.
Q_DECLARE_METATYPE(QVector<int>)

class TestRunTimeline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void barsOfARecordedRun_data();
    void barsOfARecordedRun();
    void liveBarsOfARunAreThoseRecorded();
};

void TestRunTimeline::initTestCase()
{
    QVERIFY(ExecWorld::loadReferenceData());
}

void TestRunTimeline::barsOfARecordedRun_data()
{
    // The three lists run side by side with one element for each attempt, not for each entry. The
    // kinds are kept as int, and the test converts the bar's kind to match.
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QVector<int>>("indexes");
    QTest::addColumn<QVector<int>>("kinds");

    QTest::newRow("every entry done")
        << QStringList { "finished", "finished", "finished" } << QVector<int> { 0, 1, 2 }
        << QVector<int> { TimelineBar::Done, TimelineBar::Done, TimelineBar::Done };
    // Index 1 occurs twice. Its first bar becomes Redone because another attempt follows, and only
    // the last one shows its own outcome.
    QTest::newRow("interrupted, redone, then failed and stopped")
        << QStringList { "finished", "interrupted", "finished", "failed", "stopped" }
        << QVector<int> { 0, 1, 1, 2, 3 }
        << QVector<int> { TimelineBar::Done, TimelineBar::Redone, TimelineBar::Done,
               TimelineBar::Failed, TimelineBar::Stopped };
    // The rule holds for a finished attempt too: measured again, it is no longer Done.
    QTest::newRow("a finished entry measured again is redone")
        << QStringList { "finished", "finished", "interrupted" } << QVector<int> { 0, 0, 1 }
        << QVector<int> { TimelineBar::Redone, TimelineBar::Done, TimelineBar::Interrupted };
    QTest::newRow("an entry still running has no end")
        << QStringList { "finished", "running" } << QVector<int> { 0, 1 }
        << QVector<int> { TimelineBar::Done, TimelineBar::Running };
}

void TestRunTimeline::barsOfARecordedRun()
{
    QFETCH(QStringList, outcomes);
    QFETCH(QVector<int>, indexes);
    QFETCH(QVector<int>, kinds);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RunHistory history;
    QVERIFY(history.open(dir.filePath(QStringLiteral("history.sqlite"))));
    const qint64 run
        = history.beginRun(QStringLiteral("night.csv"), QString(), QStringLiteral("window"), t0);
    // Entries of 10, 20, 30 ... seconds a point, each taking a while longer.
    QVector<Attempt> attempts;
    int at = 0;
    for (int i = 0; i < outcomes.size(); ++i) {
        // Each attempt starts 3 s after the one before has ended and takes 100 s longer than it.
        // The first runs from 3 to 103, the second from 106 to 306.
        const Attempt a { indexes.at(i), at + 3, at + 3 + 100 * (i + 1), outcomes.at(i) };
        history.entryStarted(run, a.index, lineOf(10 * (i + 1)), t0.addSecs(a.startS));
        history.entryPhase(run, a.index, QStringLiteral("moveEnd"), t0.addSecs(a.startS + 2));
        // An attempt still running is left without an end, so that its bar must have an invalid
        // end time.
        if (a.outcome != QLatin1String("running"))
            history.entryEnded(run, a.index, a.outcome, QString(), t0.addSecs(a.endS));
        attempts << a;
        at = a.endS;
    }

    // Default overheads add nothing, which leaves the estimate at the plain measuring time of the
    // line.
    const QVector<TimelineBar> bars = timelineOf(history.entries(run), Overheads());
    QCOMPARE(bars.size(), attempts.size());
    for (int i = 0; i < bars.size(); ++i) {
        const TimelineBar& bar = bars.at(i);
        const Attempt& a = attempts.at(i);
        QCOMPARE(bar.index, a.index);
        QCOMPARE(int(bar.kind), kinds.at(i));
        QCOMPARE(bar.started, t0.addSecs(a.startS));
        if (a.outcome == QLatin1String("running"))
            QVERIFY(!bar.ended.isValid());
        else
            QCOMPARE(bar.ended, t0.addSecs(a.endS));
        // Ten points of 10 (i + 1) seconds, and no overheads.
        QCOMPARE(bar.estimate, 100.0 * (i + 1));
    }
}

void TestRunTimeline::liveBarsOfARunAreThoseRecorded()
{
    testsupport::SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget({ "--move-ms", "0", "--meas-ms", "50" }));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RunSettings settings;
    settings.historyFile = dir.filePath(QStringLiteral("history.sqlite"));
    OrvoClient client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(QString::number(fx.port()));
    client.setName(QStringLiteral("pirsel"));
    client.setKeyFile(fx.keyFile(QStringLiteral("pirsel")));
    ScheduleList list;
    RunSession session(&client, settings, { &list });
    // With learning off the overheads stay the same throughout, so the estimate asked for at the
    // end can be compared with the one the bar was given earlier.
    session.setLearning(false);
    // Made before the run starts, so that it sees the first entry begin. Declared after the
    // session, it is destroyed before the session it follows.
    LiveTimeline live(&session);
    for (int i = 0; i < 3; ++i)
        list.append(ExecWorld::newEntry({ "8800", "8900", "9000" }, { 2, 3 }, "0.01"));

    QVector<int> running;
    // Notes the last bar at each change while an entry is running. The test expects each index
    // once, so a second change during the same entry would fail it.
    connect(&live, &LiveTimeline::changed, this, [&] {
        if (live.isRunning())
            running << live.bars().last().index;
    });
    QSignalSpy finished(&session, &RunSession::finished);
    session.start(0);
    session.connectToRelay();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

    // Each entry was seen running, then done, in order.
    QCOMPARE(running, (QVector<int> { 0, 1, 2 }));
    QVERIFY(!live.isRunning());
    const QVector<TimelineBar>& bars = live.bars();
    QCOMPARE(bars.size(), 3);
    // Read through the session's own recorder, so the file needs no second connection while the
    // session exists.
    RunHistory* history = session.recorder().history();
    QVERIFY(history);
    const QVector<RunHistory::Run> runs = history->runs();
    QCOMPARE(runs.size(), 1);
    const QVector<TimelineBar> recorded
        = timelineOf(history->entries(runs.first().id), Overheads());
    QCOMPARE(recorded.size(), bars.size());
    for (int i = 0; i < bars.size(); ++i) {
        QCOMPARE(bars.at(i).index, i);
        QCOMPARE(bars.at(i).kind, TimelineBar::Done);
        QCOMPARE(recorded.at(i).kind, TimelineBar::Done);
        QVERIFY(bars.at(i).started <= bars.at(i).ended);
        // The target takes one entry at a time, so bars may touch but not overlap.
        if (i > 0)
            QVERIFY(bars.at(i - 1).ended <= bars.at(i).started);
        // The session's own estimate of the entry, as the window shows it.
        QCOMPARE(bars.at(i).estimate, session.estimateOfPosition(i));
        // The live clock and the recorded one tell the same attempt apart by
        // less than the time between two entries.
        QVERIFY(std::abs(bars.at(i).started.msecsTo(recorded.at(i).started)) < 2000);
    }
}

// The moc output has to follow, as the test class is defined in this .cpp file.
QTEST_MAIN(TestRunTimeline)
#include "tst_runtimeline.moc"
