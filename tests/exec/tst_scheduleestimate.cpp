/*
 * Checks that an estimate kept alongside a schedule list gives the same figures as one worked out
 * from scratch. The tests attach a ScheduleEstimate to a ScheduleList, change the list or the
 * overheads, and compare total() and entry() with the free functions estimateSchedule() and
 * estimateEntry(). On the short list the figures must be right as soon as a change returns. The
 * two tests with lists longer than backgroundEntries wait for the estimated signal first.
 * initTestCase() loads the reference data beforehand, and a failure there keeps the other tests
 * from running.
 */
#include "exec/scheduleestimate.h"

#include "execworld.h"
#include "schedule/schedulelist.h"

#include <QtTest>

#include <cmath>

namespace {

// Entries that start at different energies, so that each move's length
// depends on the entry before.
EntryValue entryAt(const QString& start, int points)
{
    // The start is read as a whole number and the end lies 100 above it, so "7100" gives 7100 and
    // 7200. Text that is not a whole number would be read as 0.
    return ExecWorld::newEntry(
        { start, QString::number(start.toInt() + 100) }, { points }, QStringLiteral("1"));
}

Overheads someOverheads()
{
    // The five values differ from one another, so mixing up two of them would show in the figures.
    Overheads o;
    o.perMove = 2;
    o.perKeV = 3;
    o.perPoint = 0.25;
    o.perEntry = 4;
    o.timeScale = 1.1;
    return o;
}

} // namespace

class TestScheduleEstimate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followsTheList_data();
    void followsTheList();
    void newOverheadsOffTheThread();
    void manyChangedAtOnceOffTheThread();
};

void TestScheduleEstimate::initTestCase()
{
    QVERIFY(ExecWorld::loadReferenceData());
}

// Each row changes a schedule of five entries; after every change the kept
// estimate must be what estimating the whole schedule afresh gives.
void TestScheduleEstimate::followsTheList_data()
{
    // A change is a word and its arguments, split at single blanks: "edit index start", "insert
    // index start", "remove index count", "many index,index start", or "overheads" alone. An index
    // counts in the list as the earlier changes left it.
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("edit of the first entry changes the second's move")
        << QStringList { "edit 0 9000" };
    QTest::newRow("edit of the last") << QStringList { "edit 4 7000" };
    // The list grows from five entries to seven before the last insert, so index 7 is its end.
    QTest::newRow("insert at the top, in the middle, at the end")
        << QStringList { "insert 0 8000", "insert 3 5000", "insert 7 9500" };
    // Five entries become four and then two, so index 1 is the last entry by the third change.
    QTest::newRow("remove the first, then one in the middle, then the last")
        << QStringList { "remove 0 1", "remove 1 2", "remove 1 1" };
    // The entry put into the emptied list has no entry before it; the next one has.
    QTest::newRow("remove all, then insert again")
        << QStringList { "remove 0 5", "insert 0 8000", "insert 1 8100" };
    // Entries 3 and 4 are neighbours, so the move to entry 4 depends on an entry changed in the
    // same call.
    QTest::newRow("several entries at once, out of order") << QStringList { "many 3,0,4 9300" };
    QTest::newRow("new overheads, then edits")
        << QStringList { "overheads", "edit 2 12000", "insert 2 6000" };
}

void TestScheduleEstimate::followsTheList()
{
    QFETCH(QStringList, changes);
    ScheduleList list;
    for (const char* start : { "7100", "8000", "8900", "7500", "11000" })
        list.append(entryAt(QLatin1String(start), 20));
    ScheduleEstimate estimate(&list);
    Overheads o;
    // Captures o by reference, so once a row has set new overheads the fresh figures use them too.
    const auto agrees = [&](const QString& after) {
        const double whole = estimateSchedule(list.values(), o);
        // Summing the same doubles in another order can round differently, hence a tolerance
        // instead of equality.
        QVERIFY2(std::abs(estimate.total() - whole) < 1e-6,
            qPrintable(QStringLiteral("after %1: %2 kept, %3 afresh")
                           .arg(after)
                           .arg(estimate.total())
                           .arg(whole)));
        for (int i = 0; i < list.size(); ++i) {
            const double one = estimateEntry(list.at(i), i > 0 ? &list.at(i - 1) : nullptr, o);
            QCOMPARE(estimate.entry(i), one);
        }
        // One past the end must answer -1. With an empty list that is entry(0), and the loop above
        // has nothing to compare.
        QCOMPARE(estimate.entry(list.size()), -1.0);
    };
    agrees(QStringLiteral("the start"));
    for (const QString& change : qAsConst(changes)) {
        const QStringList w = change.split(QLatin1Char(' '));
        if (w.at(0) == QLatin1String("edit"))
            list.setValue(w.at(1).toInt(), entryAt(w.at(2), 30));
        else if (w.at(0) == QLatin1String("insert"))
            list.insert(w.at(1).toInt(), entryAt(w.at(2), 10));
        else if (w.at(0) == QLatin1String("remove"))
            list.takeItems(w.at(1).toInt(), w.at(2).toInt());
        else if (w.at(0) == QLatin1String("many")) {
            QVector<ScheduleList::ValueChange> many;
            for (const QString& at : w.at(1).split(QLatin1Char(',')))
                many.append(
                    { at.toInt(), std::make_shared<const EntryValue>(entryAt(w.at(2), 25)) });
            list.setValues(many);
        } else if (w.at(0) == QLatin1String("overheads"))
            estimate.setOverheads(o = someOverheads());
        agrees(change);
    }
}

// A long schedule is estimated again on a worker thread; edits made
// meanwhile are not lost: the figures that come in are the whole schedule's.
void TestScheduleEstimate::newOverheadsOffTheThread()
{
    ScheduleList list;
    QVector<EntryValue> values;
    // Ten entries more than backgroundEntries. The starts climb by 40 and repeat after 50 entries:
    // entry 49 starts at 8960, entry 50 at 7000 again.
    for (int i = 0; i < ScheduleEstimate::backgroundEntries + 10; ++i)
        values << entryAt(QString::number(7000 + (i % 50) * 40), 20);
    list.appendValues(values);
    ScheduleEstimate estimate(&list);
    // The spy must be listening before the work is started, or the signal could be missed.
    QSignalSpy estimated(&estimate, &ScheduleEstimate::estimated);
    const Overheads o = someOverheads();
    estimate.setOverheadsLater(o);
    QVERIFY(estimated.isEmpty());
    list.setValue(5, entryAt(QStringLiteral("12000"), 40));
    // The entries behind the removed ones move down by three, so figures stored under their old
    // indexes would be wrong.
    list.takeItems(100, 3);
    // Runs the event loop while waiting, which lets the worker's result reach this thread.
    QTRY_VERIFY(!estimated.isEmpty());
    QVERIFY(!estimate.isEstimating());
    QVERIFY(std::abs(estimate.total() - estimateSchedule(list.values(), o)) < 1e-6);
    QCOMPARE(estimate.entry(5), estimateEntry(list.at(5), &list.at(4), o));
}

// Thousands of entries changed in one go are estimated again off the
// caller's thread; the figures that come in are the schedule's as it is.
void TestScheduleEstimate::manyChangedAtOnceOffTheThread()
{
    ScheduleList list;
    QVector<EntryValue> values;
    for (int i = 0; i < ScheduleEstimate::backgroundEntries + 10; ++i)
        values << entryAt(QString::number(7000 + (i % 50) * 40), 20);
    list.appendValues(values);
    ScheduleEstimate estimate(&list);
    const double before = estimate.total();
    QSignalSpy estimated(&estimate, &ScheduleEstimate::estimated);
    QVector<ScheduleList::ValueChange> all;
    for (int i = 0; i < list.size(); ++i)
        all.append({ i, std::make_shared<const EntryValue>(entryAt(QStringLiteral("9000"), 60)) });
    list.setValues(all);
    QVERIFY(estimate.isEstimating());
    QTRY_VERIFY(!estimated.isEmpty());
    QVERIFY(!estimate.isEstimating());
    const double whole = estimateSchedule(list.values(), Overheads());
    // Makes the next check meaningful: if the change hardly moved the total, a stale figure would
    // pass as well.
    QVERIFY(std::abs(whole - before) > 1);
    QVERIFY(std::abs(estimate.total() - whole) < 1e-6);
}

QTEST_MAIN(TestScheduleEstimate)
#include "tst_scheduleestimate.moc"
