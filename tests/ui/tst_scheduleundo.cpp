#include "bodytestsupport.h"

#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "ui/scheduleundo.h"

#include <QtTest>

#include <algorithm>

static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// What both lists hold, as far as undo must bring it back: each entry's id,
// values and mark, in order.
struct ListState
{
    QVector<quint64> ids;
    QVector<QStringList> values;
    QVector<int> marks;

    bool operator==(const ListState& o) const
    {
        return ids == o.ids && values == o.values && marks == o.marks;
    }
};

ListState stateOf(const ScheduleList& list)
{
    ListState s;
    for (int i = 0; i < list.size(); ++i) {
        s.ids << list.idAt(i);
        s.values << list.at(i).getValues();
        s.marks << int(list.markAt(i));
    }
    return s;
}

QString describe(const ListState& s)
{
    QStringList out;
    for (int i = 0; i < s.ids.size(); ++i)
        out << QStringLiteral("%1:%2:%3")
                   .arg(s.ids.at(i))
                   .arg(s.values.at(i).value(1))
                   .arg(s.marks.at(i));
    return out.join(QLatin1Char(' '));
}

EntryValue entry(const QString& sample)
{
    EntryValue e = EntryValue::newEntry();
    e.sampleId = sample;
    return e;
}

QVector<int> numbers(const QString& text)
{
    QVector<int> out;
    for (const QString& n : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << n.toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// The schedule, its cut buffer and their undo, changed as the main window
// changes them: each action in one step.
struct Fixture
{
    Fixture()
    {
        for (const char* s : { "A", "B", "C", "D", "E", "F" })
            schedule.append(entry(QLatin1String(s)));
        cut.append(entry(QStringLiteral("K")));
        schedule.setMark(1, ScheduleList::Finished);
        schedule.setMark(4, ScheduleList::Failed);
        undo.stack()->clear();
    }

    // One action, as a word and its arguments: "edit 2 X", "cut 1,3",
    // "paste 2", "insert 0", "delete 1,4", "move 0,2 1", "fill Z", "load 3",
    // "clear", "copy 1".
    void act(const QString& line)
    {
        const QStringList w = line.split(QLatin1Char(' '));
        const QString& what = w.at(0);
        if (what == QLatin1String("edit")) {
            EntryValue e = schedule.at(w.at(1).toInt());
            e.sampleId = w.at(2);
            schedule.setValue(w.at(1).toInt(), e);
            return;
        }
        if (what == QLatin1String("copy")) {
            cut.append(schedule.at(w.at(1).toInt()));
            return;
        }
        const ScheduleUndo::Change change(&undo, what);
        if (what == QLatin1String("cut")) {
            const QVector<int> rows = numbers(w.at(1));
            QVector<ScheduleList::Item> items;
            for (auto it = rows.crbegin(); it != rows.crend(); ++it)
                items.prepend(schedule.takeItem(*it));
            for (ScheduleList::Item& item : items)
                cut.insertItem(cut.size(), std::move(item));
        } else if (what == QLatin1String("paste")) {
            schedule.insertItem(w.at(1).toInt(), cut.takeItem(cut.size() - 1));
        } else if (what == QLatin1String("insert")) {
            schedule.insert(w.at(1).toInt(), entry(QStringLiteral("new%1").arg(++made)));
        } else if (what == QLatin1String("delete")) {
            const QVector<int> rows = numbers(w.at(1));
            for (auto it = rows.crbegin(); it != rows.crend(); ++it)
                schedule.takeItem(*it);
        } else if (what == QLatin1String("move")) {
            // Each entry trades places with its neighbour, as Move Down does.
            const QVector<int> rows = numbers(w.at(1));
            for (auto it = rows.crbegin(); it != rows.crend(); ++it)
                schedule.insertItem(*it + w.at(2).toInt(), schedule.takeItem(*it));
        } else if (what == QLatin1String("fill")) {
            for (int i = 0; i < schedule.size(); ++i) {
                EntryValue e = schedule.at(i);
                e.comment = w.at(1);
                schedule.setValue(i, e);
            }
        } else if (what == QLatin1String("load")) {
            cut.appendItems(schedule.takeAll());
            QVector<EntryValue> values;
            for (int k = 0; k < w.at(1).toInt(); ++k)
                values << entry(QStringLiteral("L%1").arg(k));
            schedule.appendValues(values);
        } else if (what == QLatin1String("clear")) {
            cut.appendItems(schedule.takeAll());
        }
    }

    ScheduleList schedule;
    ScheduleList cut;
    ScheduleUndo undo { &schedule, &cut };
    int made = 0;
};

} // namespace

class TestScheduleUndo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void undoAndRedoAllTheWay_data();
    void undoAndRedoAllTheWay();
    void typingMergesIntoOneStep();
    void stepsAreLimited();
};

void TestScheduleUndo::initTestCase()
{
    initResources();
    bodytest::loadReferenceData({});
}

// Each row: actions on [A B C D E F] (B done, E failed) with K in the cut
// buffer, each one step; then every step is undone and redone in turn, and
// both lists must be as they were after that step, entries with their ids
// and marks.
void TestScheduleUndo::undoAndRedoAllTheWay_data()
{
    QTest::addColumn<QStringList>("actions");
    // Whether the cut buffer is compared too: an entry copied into it is no step.
    QTest::addColumn<bool>("withCutBuffer");
    QTest::newRow("cut from the middle") << QStringList { "cut 2" } << true;
    QTest::newRow("cut of rows apart") << QStringList { "cut 1,4" } << true;
    QTest::newRow("cut then paste at another place") << QStringList { "cut 3", "paste 0" } << true;
    QTest::newRow("paste from the cut buffer at the end") << QStringList { "paste 6" } << true;
    QTest::newRow("move of rows apart down") << QStringList { "move 0,2,4 1" } << true;
    QTest::newRow("move of a block up") << QStringList { "move 3,4 -1" } << true;
    QTest::newRow("fill a column") << QStringList { "fill Z" } << true;
    QTest::newRow("edits of entries after an insert before them")
        << QStringList { "edit 3 X", "insert 0", "edit 4 Y", "edit 0 Z" } << true;
    QTest::newRow("delete of rows apart") << QStringList { "delete 0,3,5" } << true;
    QTest::newRow("load clearing the schedule, then its undo brings the old entries back")
        << QStringList { "edit 1 X", "load 3", "edit 2 Y", "cut 0" } << true;
    QTest::newRow("clear then paste one back") << QStringList { "clear", "paste 0" } << true;
    QTest::newRow("mixed steps") << QStringList { "edit 0 X", "cut 1,3", "insert 2", "paste 1",
        "move 0,3 1", "fill Q", "delete 2", "edit 4 W", "cut 0", "paste 3", "insert 5" }
                                 << true;
    QTest::newRow("an entry copied into the cut buffer between steps")
        << QStringList { "cut 2", "copy 0", "paste 1", "cut 4", "copy 2", "paste 0" } << false;
}

void TestScheduleUndo::undoAndRedoAllTheWay()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, withCutBuffer);
    Fixture f;
    QVector<ListState> schedules { stateOf(f.schedule) };
    QVector<ListState> cuts { stateOf(f.cut) };
    for (const QString& a : qAsConst(actions)) {
        f.act(a);
        if (a.startsWith(QLatin1String("copy")))
            continue;
        schedules << stateOf(f.schedule);
        cuts << stateOf(f.cut);
        QCOMPARE(f.undo.stack()->count(), schedules.size() - 1);
    }
    const auto check = [&](int step) {
        QVERIFY2(stateOf(f.schedule) == schedules.at(step),
            qPrintable(QStringLiteral("step %1: %2, expected %3")
                           .arg(step)
                           .arg(describe(stateOf(f.schedule)), describe(schedules.at(step)))));
        if (withCutBuffer) {
            QVERIFY2(stateOf(f.cut) == cuts.at(step),
                qPrintable(QStringLiteral("cut buffer at step %1: %2, expected %3")
                               .arg(step)
                               .arg(describe(stateOf(f.cut)), describe(cuts.at(step)))));
        }
    };
    for (int step = schedules.size() - 2; step >= 0; --step) {
        f.undo.stack()->undo();
        check(step);
    }
    for (int step = 1; step < schedules.size(); ++step) {
        f.undo.stack()->redo();
        check(step);
    }
    // Undo and redo record nothing of their own.
    QCOMPARE(f.undo.stack()->count(), schedules.size() - 1);
}

void TestScheduleUndo::typingMergesIntoOneStep()
{
    Fixture f;
    const ListState before = stateOf(f.schedule);
    for (const char* text : { "C1", "C12", "C123" })
        f.act(QStringLiteral("edit 2 ") + QLatin1String(text));
    QCOMPARE(f.undo.stack()->count(), 1);
    // Another entry's edit is a step of its own, and so is a later one of the first.
    f.act(QStringLiteral("edit 3 D1"));
    f.act(QStringLiteral("edit 2 C1234"));
    QCOMPARE(f.undo.stack()->count(), 3);
    f.undo.stack()->undo();
    QCOMPARE(f.schedule.at(2).sampleId, QStringLiteral("C123"));
    f.undo.stack()->undo();
    f.undo.stack()->undo();
    QVERIFY(stateOf(f.schedule) == before);
}

void TestScheduleUndo::stepsAreLimited()
{
    Fixture f;
    const int edits = ScheduleUndo::undoLimit + 50;
    // Each edit another entry, so that none merge.
    for (int k = 0; k < edits; ++k)
        f.act(QStringLiteral("edit %1 s%2").arg(k % 6).arg(k));
    QCOMPARE(f.undo.stack()->count(), ScheduleUndo::undoLimit);
    while (f.undo.stack()->canUndo())
        f.undo.stack()->undo();
    // The oldest steps are gone: the schedule is as the 50th edit left it.
    QStringList afterFifty { "A", "B", "C", "D", "E", "F" };
    for (int k = 0; k < edits - ScheduleUndo::undoLimit; ++k)
        afterFifty[k % 6] = QStringLiteral("s%1").arg(k);
    QCOMPARE(bodytest::sampleIds(f.schedule), afterFifty);
}

QTEST_MAIN(TestScheduleUndo)
#include "tst_scheduleundo.moc"
