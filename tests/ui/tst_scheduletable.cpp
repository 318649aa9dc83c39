/*
 * Drives a schedule table the way a user would and checks the outcome in three places: the entries
 * in the list, the text the model shows, and the number of undo steps. Most tests build a Fixture
 * with a few entries, take a snapshot with valuesOf(), act through the model, the table, the form
 * or the list itself, and compare. Edits land in the ScheduleList, whose changes the undo records
 * and the model and form pick up, so a test can start at one end and look at the other. Expected
 * texts come from the _data functions, which Qt Test pairs with the tests by name.
 */
#include "bodytestsupport.h"

#include "schedule/csv.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "ui/scheduleedit.h"
#include "ui/scheduletable.h"
#include "ui/scheduletablemodel.h"
#include "ui/scheduleundo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <numeric>

// The resources live in the static core library.
static void initResources()
{
    // The macro declares an external function, so it cannot be used inside a namespace. That is
    // why this function stands apart from the helpers in the unnamed namespace below.
    Q_INIT_RESOURCE(tarvoq);
}

using Model = ScheduleTableModel;

// Lets a Mark travel in a QVariant, which addColumn and QFETCH need in stateColumn. The macro
// specialises a Qt template and so has to stay at global scope.
Q_DECLARE_METATYPE(ScheduleList::Mark)

namespace {

// Positions in an entry's values list.
enum Field {
    // Positions count from 0, with gaps for the fields no test looks up by name. In the quoted row
    // of copyPasteRoundTrip_data, "x,y.dat" is at 4, "Fe" at 5 and the block count "1" at 16. A
    // new field in the middle of getValues() would shift these numbers and the literal rows alike.
    SampleField = 1,
    CommentField = 2,
    DataFileField = 4,
    ElementField = 5,
    EdgeField = 6,
    CrystalField = 9,
    ScanTypeField = 10,
    ModeField = 11,
    TimesField = 15,
    BlocksField = 16
};

// Builds a valid entry whose data file is named after the sample, so "B" gives "B.dat". The
// comment is not set here; for a copper entry formWritesBack expects to find "Cu Reference" in it.
EntryValue entry(const QString& sample, const QString& element = QStringLiteral("Cu"),
    int scanType = EntryValue::QuickScan)
{
    EntryValue e = EntryValue::newEntry();
    e.sampleId = sample;
    e.dataFile = sample + QStringLiteral(".dat");
    e.targetElm = element;
    // Takes no argument, so it can read the new element only from the entry and has to follow the
    // assignment.
    e.targetChanged();
    // Left out when the entry has the wanted type already, so a default entry keeps exactly what
    // newEntry() and the element gave it.
    if (e.scanType != scanType)
        e.selectScanType(scanType);
    return e;
}

// An entry as a schedule file line would give it.
EntryValue imported(const QStringList& values)
{
    // Gives pasteText its reference: a pasted row has to equal what setValues() makes of the same
    // fields. Errors are printed and the entry is returned all the same, so a faulty row shows up
    // as a failed comparison in the calling test. Warnings are dropped.
    EntryValue e = EntryValue::newEntry();
    e.selectCrystalForTarget();
    QStringList errors;
    QStringList warnings;
    if (!e.setValues(values, errors, warnings))
        qWarning() << "entry with errors:" << errors;
    return e;
}

QVector<EntryValue> entries(const QStringList& samples)
{
    QVector<EntryValue> out;
    for (const QString& s : samples)
        out << entry(s);
    return out;
}

// A snapshot as plain text lists, unaffected by later edits of the schedule. It holds no ids:
// copyPasteRoundTrip finds pasted rows equal to their originals. Tests that care about identity
// compare ids() or idAt() as well.
QVector<QStringList> valuesOf(const ScheduleList& list)
{
    QVector<QStringList> out;
    for (int i = 0; i < list.size(); ++i)
        out << list.at(i).getValues();
    return out;
}

// Reads the display text of a whole column from top to bottom, since data() without a role means
// Qt::DisplayRole.
QStringList column(const ScheduleTableModel* model, int col)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, col).data().toString();
    return out;
}

// A schedule with its undo and cut buffer, and the table over it.
struct Fixture
{
    // Fills the list before the table exists, so the model starts with rows instead of being told
    // of them by signals.
    explicit Fixture(const QVector<EntryValue>& values)
    {
        schedule.appendValues(values);
        // Filling the list counts as a change too. Without the clear, steps() would not start at 0
        // and an undo too many could empty the schedule.
        undo.stack()->clear();
        table = std::make_unique<ScheduleTable>(&schedule, &undo);
    }
    Model* model() const { return table->model(); }
    // QUndoStack::count() includes steps that were undone and can be redone, so this number does
    // not fall after an undo. Check it before undoing.
    int steps() { return undo.stack()->count(); }

    // The order of the members matters: undo is given the addresses of schedule and cut, and the
    // table those of schedule and undo. Members are destroyed in reverse, so the table goes first
    // and the lists last.
    ScheduleList schedule;
    ScheduleList cut;
    ScheduleUndo undo { &schedule, &cut };
    std::unique_ptr<ScheduleTable> table;
};

} // namespace

// Qt Test runs the private slots, initTestCase() once before the others, and repeats a test for
// each row of its _data slot. Every test makes its own Fixture, so none depends on what another
// left behind.
class TestScheduleTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void showsTheList();
    void followsTheList();
    void stateColumn_data();
    void stateColumn();

    void editCell_data();
    void editCell();
    void cellEditsAreSeparateSteps();
    void refusedCell_data();
    void refusedCell();

    void dropMovesRows_data();
    void dropMovesRows();
    void dropFromAnotherList();

    void pasteText_data();
    void pasteText();
    void copyPasteRoundTrip_data();
    void copyPasteRoundTrip();

    void fillColumn_data();
    void fillColumn();
    void fillOfManyRowsWorksAside();

    void formFollowsCurrentRow();
    void formWritesBack();
};

void TestScheduleTable::initTestCase()
{
    // Comes before the load, so that anything read from the resources can be found by then.
    initResources();
    bodytest::loadReferenceData({});
}

void TestScheduleTable::showsTheList()
{
    // The middle entry differs from its neighbours in element, scan type, crystal and comment, so
    // a column that mixes up its rows or fields cannot pass.
    EntryValue step = entry(QStringLiteral("B"), QStringLiteral("Fe"), EntryValue::StepScan);
    step.comment = QStringLiteral("iron foil");
    step.setCrystalByName(QStringLiteral("Si(311)"));
    Fixture f(
        { entry(QStringLiteral("A")), step, entry(QStringLiteral("C"), QStringLiteral("Pt")) });
    Model* m = f.model();

    QCOMPARE(f.table->objectName(), QStringLiteral("ScheduleTable"));
    // The view can be reached by object name as well as by view(), and both must lead to the same
    // widget. Renaming it breaks lookups by name.
    QCOMPARE(f.table->findChild<QTableView*>(QStringLiteral("ScheduleTableView")), f.table->view());
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->columnCount(), int(Model::ColumnCount));
    QCOMPARE(column(m, Model::NumberColumn), QStringList({ "1", "2", "3" }));
    QCOMPARE(column(m, Model::SampleColumn), QStringList({ "A", "B", "C" }));
    QCOMPARE(column(m, Model::ElementColumn), QStringList({ "Cu", "Fe", "Pt" }));
    // The edge the entry measures: platinum's K edge is beyond the crystals, L1 the highest below.
    QCOMPARE(column(m, Model::EdgeColumn), QStringList({ "K", "K", "L1" }));
    // A dash means the crystal is chosen automatically; B names its own.
    QCOMPARE(column(m, Model::CrystalColumn), QStringList({ "-", "Si(311)", "-" }));
    QCOMPARE(column(m, Model::ScanTypeColumn), QStringList({ "Quick", "Step", "Quick" }));
    QCOMPARE(column(m, Model::ModeColumn), QStringList({ "Trans", "Trans", "Trans" }));
    QCOMPARE(column(m, Model::BlocksColumn), QStringList({ "1", "4", "1" }));
    QCOMPARE(column(m, Model::DataFileColumn), QStringList({ "A.dat", "B.dat", "C.dat" }));
    QCOMPARE(m->index(1, Model::CommentColumn).data().toString(), QStringLiteral("iron foil"));
    // An entry without a mark shows an empty state, not "queued". That word appears only for an
    // entry marked so, as in stateColumn.
    QCOMPARE(column(m, Model::StateColumn), QStringList({ "", "", "" }));
    QCOMPARE(column(m, Model::StartedColumn), QStringList({ "", "", "" }));
    // The id belongs to the entry and not to the row. It stays the same when rows move, which the
    // drag, fill and form tests rely on.
    QCOMPARE(m->index(2, 0).data(Model::IdRole).value<quint64>(), f.schedule.idAt(2));

    QVERIFY(!m->index(0, Model::EstimateColumn).data().toString().isEmpty());
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    // The estimator gets a row and returns seconds, with a negative number for no estimate. Row 0
    // gives 60 and reads "1 min 00 s", row 1 gives -1 and stays empty, row 2 gives 180 and reads
    // "3 min 00 s". Setting it must also signal a change, or a view would go on showing the old
    // times.
    m->setEstimator([](int i) { return i == 1 ? -1.0 : 60.0 * (i + 1); });
    QVERIFY(!changed.isEmpty());
    QCOMPARE(column(m, Model::EstimateColumn), QStringList({ "1 min 00 s", "", "3 min 00 s" }));
}

// Here the list is changed directly, without the model, which has to report each change with the
// matching signal and rows.
void TestScheduleTable::followsTheList()
{
    Fixture f(entries({ "A", "B", "C" }));
    Model* m = f.model();
    QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);

    f.schedule.insert(1, entry(QStringLiteral("X")));
    QCOMPARE(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, so one row inserted at 1
    // gives 1 and 1.
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 1);
    QCOMPARE(column(m, Model::SampleColumn), QStringList({ "A", "X", "B", "C" }));
    QCOMPARE(column(m, Model::NumberColumn), QStringList({ "1", "2", "3", "4" }));

    f.schedule.takeItem(0);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(column(m, Model::SampleColumn), QStringList({ "X", "B", "C" }));

    // Inserting and removing renumber the rows below and may have signalled changes of their own.
    // Clearing the spy makes its first record the one from setValue().
    changed.clear();
    // A copy: changing it does nothing to the schedule until setValue() puts it back.
    EntryValue b = f.schedule.at(1);
    b.comment = QStringLiteral("changed elsewhere");
    f.schedule.setValue(1, b);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(m->index(1, Model::CommentColumn).data().toString(), b.comment);

    // An undo puts every entry back at once.
    f.undo.stack()->undo();
    // Three undos for three changes, the last one first: the comment, the removed A, the inserted
    // X. Changes made straight on the list are undo steps too, not just those made through the
    // table.
    f.undo.stack()->undo();
    f.undo.stack()->undo();
    QCOMPARE(column(m, Model::SampleColumn), QStringList({ "A", "B", "C" }));
    QCOMPARE(m->rowCount(), 3);
}

// The word for each mark. Most are the mark's name in lower case, but Finished reads "done".
void TestScheduleTable::stateColumn_data()
{
    QTest::addColumn<ScheduleList::Mark>("mark");
    QTest::addColumn<QString>("state");

    QTest::newRow("queued") << ScheduleList::Queued << "queued";
    QTest::newRow("running") << ScheduleList::Running << "running";
    QTest::newRow("finished") << ScheduleList::Finished << "done";
    QTest::newRow("failed") << ScheduleList::Failed << "failed";
    QTest::newRow("stopped") << ScheduleList::Stopped << "stopped";
    QTest::newRow("interrupted") << ScheduleList::Interrupted << "interrupted";
}

void TestScheduleTable::stateColumn()
{
    QFETCH(ScheduleList::Mark, mark);
    QFETCH(QString, state);

    Fixture f(entries({ "A", "B", "C" }));
    Model* m = f.model();
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    // A fixed start makes the texts predictable: 10:20:30 plus 95 seconds is 10:22:05, and the
    // tooltip gives the 95 seconds as 1 min 35 s.
    const QDateTime start(QDate(2026, 3, 4), QTime(10, 20, 30));
    f.schedule.markStarted(1, ScheduleList::Running, start);
    // The end mark is the one under test, even for rows such as queued and running that would not
    // normally end an entry. The aim is the word shown for each mark, not a realistic run.
    f.schedule.markEnded(1, mark, start.addSecs(95));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);
    // Argument 1 is the bottom right corner of the changed range. If it stopped left of the state
    // column, a view would not repaint the new state.
    QVERIFY(changed.last().at(1).toModelIndex().column() >= Model::StateColumn);

    QCOMPARE(column(m, Model::StateColumn), QStringList({ "", state, "" }));
    QCOMPARE(m->index(1, Model::StartedColumn).data().toString(), "2026-03-04 10:20:30");
    QCOMPARE(m->index(1, Model::EndedColumn).data().toString(), "2026-03-04 10:22:05");
    QCOMPARE(m->index(1, Model::StateColumn).data(Qt::ToolTipRole).toString(), "took 1 min 35 s");
    // Marks are no edit of the schedule.
    QCOMPARE(f.steps(), 0);

    // Clearing takes the times away along with the state.
    f.schedule.clearMarks();
    QCOMPARE(column(m, Model::StateColumn), QStringList({ "", "", "" }));
    QCOMPARE(m->index(1, Model::EndedColumn).data().toString(), QString());
}

// Row 0 is a Quick scan on copper, row 1 a Step scan on iron with Si(111), and the values are what
// a user might type. Loose spellings have to come out in the entry's own form: "l3" as "L3",
// "Si311" as "Si(311)", "sxafs" as "Step", "F" as "Fluo".
void TestScheduleTable::editCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("otherField");
    QTest::addColumn<QString>("otherExpected");

    // Each edit with a second field its rule changes (or keeps).
    QTest::newRow("element by symbol moves the edge")
        << 0 << int(Model::ElementColumn) << QVariant("Pt") << int(ElementField) << "Pt"
        << int(EdgeField) << "L1";
    QTest::newRow("element by atomic number") << 0 << int(Model::ElementColumn) << QVariant("26")
                                              << int(ElementField) << "Fe" << int(EdgeField) << "K";
    QTest::newRow("edge in lower case") << 0 << int(Model::EdgeColumn) << QVariant("l3")
                                        << int(EdgeField) << "L3" << int(ElementField) << "Cu";
    QTest::newRow("crystal by alias")
        << 0 << int(Model::CrystalColumn) << QVariant("Si311") << int(CrystalField) << "Si(311)"
        << int(ElementField) << "Cu";
    QTest::newRow("automatic crystal") << 1 << int(Model::CrystalColumn) << QVariant("-")
                                       << int(CrystalField) << "-" << int(ElementField) << "Fe";
    // A Quick scan keeps the Step scan's four blocks and times aside.
    QTest::newRow("scan type by synonym brings the step blocks back")
        << 0 << int(Model::ScanTypeColumn) << QVariant("sxafs") << int(ScanTypeField) << "Step"
        << int(BlocksField) << "4";
    // The second field here is the list of times, which comes down to a single value together with
    // the single block.
    QTest::newRow("quick scan takes one block")
        << 1 << int(Model::ScanTypeColumn) << QVariant("Quick") << int(ScanTypeField) << "Quick"
        << int(TimesField) << "300";
    QTest::newRow("mode of a step scan")
        << 1 << int(Model::ModeColumn) << QVariant("F") << int(ModeField) << "Fluo"
        << int(ScanTypeField) << "Step";
    QTest::newRow("blocks") << 1 << int(Model::BlocksColumn) << QVariant(6) << int(BlocksField)
                            << "6" << int(ScanTypeField) << "Step";
    QTest::newRow("data file") << 0 << int(Model::DataFileColumn) << QVariant("new name.dat")
                               << int(DataFileField) << "new name.dat" << int(SampleField) << "A";
    QTest::newRow("comment") << 1 << int(Model::CommentColumn) << QVariant("with, comma")
                             << int(CommentField) << "with, comma" << int(SampleField) << "B";
    // Four times for the four blocks of the Step scan. The commas are part of one field and must
    // not split it.
    QTest::newRow("times") << 1 << int(Model::TimesColumn) << QVariant("2,2,4,8") << int(TimesField)
                           << "2,2,4,8" << int(BlocksField) << "4";
    // Renaming the sample leaves the data file alone, even though entry() built that name from the
    // sample.
    QTest::newRow("sample") << 1 << int(Model::SampleColumn) << QVariant("B2") << int(SampleField)
                            << "B2" << int(DataFileField) << "B.dat";
}

void TestScheduleTable::editCell()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QVariant, value);
    QFETCH(int, field);
    QFETCH(QString, expected);
    QFETCH(int, otherField);
    QFETCH(QString, otherExpected);

    EntryValue iron = entry(QStringLiteral("B"), QStringLiteral("Fe"), EntryValue::StepScan);
    // Gives the iron entry a named crystal, so that the "automatic crystal" row has something to
    // change.
    iron.setCrystalByName(QStringLiteral("Si(111)"));
    Fixture f({ entry(QStringLiteral("A")), iron, entry(QStringLiteral("C")) });
    const QVector<QStringList> before = valuesOf(f.schedule);
    const QVector<quint64> ids = f.schedule.ids();

    // A view opens an editor only on a cell with this flag, so a cell that setData() accepts must
    // carry it too.
    QVERIFY(f.model()->flags(f.model()->index(row, col)) & Qt::ItemIsEditable);
    QVERIFY(f.model()->setData(f.model()->index(row, col), value));
    const QStringList after = f.schedule.at(row).getValues();
    QCOMPARE(after.value(field), expected);
    QCOMPARE(after.value(otherField), otherExpected);
    // The editor has to open with the cleaned-up text, not with what was typed: after "Si311" it
    // holds "Si(311)".
    QCOMPARE(f.model()->index(row, col).data(Qt::EditRole).toString(), expected);
    // The other entries stay as they were.
    for (int i = 0; i < before.size(); ++i) {
        if (i != row)
            QCOMPARE(f.schedule.at(i).getValues(), before.at(i));
    }

    QCOMPARE(f.steps(), 1);
    f.undo.stack()->undo();
    QCOMPARE(valuesOf(f.schedule), before);
    // Undo must bring back the same ids and not just equal values. An entry given a new id would
    // be a stranger to whatever follows entries by id.
    QCOMPARE(f.schedule.ids(), ids);
    f.undo.stack()->redo();
    QCOMPARE(f.schedule.at(row).getValues(), after);
}

// Two edits of the same cell stay two steps, unlike typing in the form, which formWritesBack
// expects to merge into one.
void TestScheduleTable::cellEditsAreSeparateSteps()
{
    Fixture f(entries({ "A", "B" }));
    Model* m = f.model();
    const QVector<QStringList> first = valuesOf(f.schedule);
    QVERIFY(m->setData(m->index(1, Model::CommentColumn), QStringLiteral("one")));
    const QVector<QStringList> second = valuesOf(f.schedule);
    QVERIFY(m->setData(m->index(1, Model::CommentColumn), QStringLiteral("two")));
    // A value the cell has already is no step.
    QVERIFY(m->setData(m->index(1, Model::CommentColumn), QStringLiteral("two")));
    // Three calls return true but make two steps. Setting an equal value counts as success, not as
    // a refusal, and leaves the undo stack alone.
    QCOMPARE(f.steps(), 2);
    f.undo.stack()->undo();
    QCOMPARE(valuesOf(f.schedule), second);
    f.undo.stack()->undo();
    QCOMPARE(valuesOf(f.schedule), first);
}

// Row 0 is a Quick scan and row 1 a Step scan, so the block values are refused for what they are
// and not because of the scan type.
void TestScheduleTable::refusedCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("unknown element") << 0 << int(Model::ElementColumn) << QVariant("Xx");
    QTest::newRow("empty element") << 0 << int(Model::ElementColumn) << QVariant("");
    QTest::newRow("unknown edge") << 0 << int(Model::EdgeColumn) << QVariant("M5");
    QTest::newRow("unknown crystal") << 0 << int(Model::CrystalColumn) << QVariant("Ge(111)");
    QTest::newRow("unknown scan type") << 0 << int(Model::ScanTypeColumn) << QVariant("Fly");
    QTest::newRow("no blocks") << 1 << int(Model::BlocksColumn) << QVariant(0);
    // The constant itself is already one too many; accepted block counts stay below it.
    QTest::newRow("more blocks than a set holds")
        << 1 << int(Model::BlocksColumn) << QVariant(EntryValue::blocksMaximum);
    QTest::newRow("blocks no number") << 1 << int(Model::BlocksColumn) << QVariant("four");
    // The form disables the mode of a Quick scan.
    QTest::newRow("mode of a quick scan") << 0 << int(Model::ModeColumn) << QVariant("Fluo");
    // Number, state and estimate are derived from the row, the marks and the estimator, so there
    // is nothing in the entry for an edit to write to.
    QTest::newRow("number") << 0 << int(Model::NumberColumn) << QVariant(5);
    QTest::newRow("state") << 0 << int(Model::StateColumn) << QVariant("done");
    QTest::newRow("estimate") << 0 << int(Model::EstimateColumn) << QVariant("1 s");
}

void TestScheduleTable::refusedCell()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QVariant, value);

    Fixture f({ entry(QStringLiteral("A")),
        entry(QStringLiteral("B"), QStringLiteral("Fe"), EntryValue::StepScan) });
    const QVector<QStringList> before = valuesOf(f.schedule);
    // Watches the list itself. A refused value must not be written and then taken back, which
    // would leave equal values but send signals on the way.
    QSignalSpy changed(&f.schedule, &ScheduleList::changed);
    QVERIFY(!f.model()->setData(f.model()->index(row, col), value));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(valuesOf(f.schedule), before);
    QCOMPARE(f.steps(), 0);
}

// The drop position follows Qt: dropRow is the gap before that row, -1 with no parent is the empty
// area below the rows, and ontoRow stands for a drop on a row itself. Gaps are counted in the old
// order, with the dragged rows still in place, so A dropped at 3 comes after C and ends at index
// 2.
void TestScheduleTable::dropMovesRows_data()
{
    QTest::addColumn<QVector<int>>("rows");
    QTest::addColumn<int>("dropRow");
    QTest::addColumn<int>("ontoRow");
    QTest::addColumn<QStringList>("order");

    const QStringList same { "A", "B", "C", "D", "E" };
    QTest::newRow("one down") << QVector<int> { 0 } << 3 << -1
                              << QStringList { "B", "C", "A", "D", "E" };
    QTest::newRow("one up") << QVector<int> { 3 } << 1 << -1
                            << QStringList { "A", "D", "B", "C", "E" };
    QTest::newRow("two apart to the end")
        << QVector<int> { 0, 2 } << -1 << -1 << QStringList { "B", "D", "E", "A", "C" };
    // The gap is before C, which is being dragged too. A leaves from above it, so the pair goes in
    // at 2 - 1 = 1, giving B, A, C, D, E.
    QTest::newRow("two apart between them")
        << QVector<int> { 0, 2 } << 2 << -1 << QStringList { "B", "A", "C", "D", "E" };
    // The rows are given out of order on purpose. Moved entries keep their order in the list, B,
    // D, E, not the order in which they were picked.
    QTest::newRow("three to the top")
        << QVector<int> { 4, 1, 3 } << 0 << -1 << QStringList { "B", "D", "E", "A", "C" };
    QTest::newRow("onto a row goes before it")
        << QVector<int> { 0 } << -1 << 4 << QStringList { "B", "C", "D", "A", "E" };
    // Taking B out closes the gap below it, so it goes in again at 2 - 1 = 1, where it was. Such a
    // drop counts as no move.
    QTest::newRow("just below itself") << QVector<int> { 1 } << 2 << -1 << same;
    QTest::newRow("block onto its own place") << QVector<int> { 1, 2 } << 1 << -1 << same;
}

void TestScheduleTable::dropMovesRows()
{
    QFETCH(QVector<int>, rows);
    QFETCH(int, dropRow);
    QFETCH(int, ontoRow);
    QFETCH(QStringList, order);

    Fixture f(entries({ "A", "B", "C", "D", "E" }));
    Model* m = f.model();
    const QStringList start = bodytest::sampleIds(f.schedule);
    const QVector<QStringList> before = valuesOf(f.schedule);
    // Ids are looked up by sample name, which works because the five samples have different names.
    QHash<QString, quint64> idOf;
    for (int i = 0; i < f.schedule.size(); ++i)
        idOf.insert(f.schedule.at(i).sampleId, f.schedule.idAt(i));
    f.table->selectRows(rows);
    // Remembered by name, since the row number of the current entry may change with the drop.
    const QString current = f.schedule.at(f.table->view()->currentIndex().row()).sampleId;

    // The view hands over every cell of the dragged rows.
    QModelIndexList dragged;
    // Five entries arrive as one index per column each, so the model has to reduce them to rows.
    // Otherwise an entry could be moved once per cell.
    for (const int row : rows) {
        for (int c = 0; c < m->columnCount(); ++c)
            dragged << m->index(row, c);
    }
    // mimeData() hands ownership to the caller; in a real drag the drag object would take it.
    std::unique_ptr<QMimeData> data(m->mimeData(dragged));
    QVERIFY(data);
    const QModelIndex parent = ontoRow >= 0 ? m->index(ontoRow, 0) : QModelIndex();
    // The query allows even a drop that would change nothing, so the cursor does not flicker
    // between allowed and forbidden. The drop itself then returns whether anything moved.
    QVERIFY(m->canDropMimeData(data.get(), Qt::MoveAction, dropRow, 0, parent));
    const bool moves = order != start;
    QCOMPARE(m->dropMimeData(data.get(), Qt::MoveAction, dropRow, 0, parent), moves);

    QCOMPARE(bodytest::sampleIds(f.schedule), order);
    QCOMPARE(column(m, Model::SampleColumn), order);
    QCOMPARE(column(m, Model::NumberColumn), QStringList({ "1", "2", "3", "4", "5" }));
    for (int i = 0; i < f.schedule.size(); ++i)
        QCOMPARE(f.schedule.idAt(i), idOf.value(f.schedule.at(i).sampleId));
    // The selection and the current row go with the entries.
    QVector<int> movedTo;
    for (const int row : rows)
        movedTo << order.indexOf(start.at(row));
    // selectedRows() is in ascending order, but rows may not be. For {4, 1, 3} the new positions
    // are 2, 0 and 1, which have to be sorted before comparing.
    std::sort(movedTo.begin(), movedTo.end());
    QCOMPARE(f.table->selectedRows(), movedTo);
    QCOMPARE(f.schedule.at(f.table->view()->currentIndex().row()).sampleId, current);

    QCOMPARE(f.steps(), moves ? 1 : 0);
    // A drop that moves nothing leaves no step, so there is nothing to undo below.
    if (!moves)
        return;
    f.undo.stack()->undo();
    QCOMPARE(bodytest::sampleIds(f.schedule), start);
    QCOMPARE(valuesOf(f.schedule), before);
    for (int i = 0; i < f.schedule.size(); ++i)
        QCOMPARE(f.schedule.idAt(i), idOf.value(f.schedule.at(i).sampleId));
    f.undo.stack()->redo();
    QCOMPARE(bodytest::sampleIds(f.schedule), order);
}

// Entries of another schedule are turned down. Both calls are checked, since the drop must refuse
// on its own even if nobody asked canDropMimeData() first.
void TestScheduleTable::dropFromAnotherList()
{
    Fixture f(entries({ "A", "B" }));
    Fixture other(entries({ "X" }));
    std::unique_ptr<QMimeData> data(other.model()->mimeData({ other.model()->index(0, 0) }));
    QVERIFY(data);
    QVERIFY(!f.model()->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    QVERIFY(!f.model()->dropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    QCOMPARE(bodytest::sampleIds(f.schedule), QStringList({ "A", "B" }));
    QCOMPARE(f.steps(), 0);

    // Only a move: a copy would give two entries one id.
    std::unique_ptr<QMimeData> own(f.model()->mimeData({ f.model()->index(0, 0) }));
    // As a move to the end this drop would be fine, so the action is the one reason left to refuse
    // it.
    QVERIFY(!f.model()->canDropMimeData(own.get(), Qt::CopyAction, 2, 0, QModelIndex()));
    QVERIFY(!f.model()->dropMimeData(own.get(), Qt::CopyAction, 2, 0, QModelIndex()));
    QCOMPARE(bodytest::sampleIds(f.schedule), QStringList({ "A", "B" }));
}

// Each row gives the clipboard text, the samples expected after pasting between A and B, whether
// everything went in, and pieces of the message that must appear. Line numbers in messages count
// from 1 in the pasted text.
void TestScheduleTable::pasteText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("skippedLines");

    QStringList x = entry(QStringLiteral("X"), QStringLiteral("Fe")).getValues();
    // The comma checks both formats: it must not split a tab-separated line, and in a CSV line it
    // has to survive the quoting.
    x[CommentField] = QStringLiteral("iron, foil");
    const QStringList y
        = entry(QStringLiteral("Y"), QStringLiteral("Ni"), EntryValue::StepScan).getValues();
    QStringList bad = entry(QStringLiteral("Z")).getValues();
    bad[ElementField].clear();
    const QString tab = QStringLiteral("\t");

    QStringList typo = entry(QStringLiteral("T")).getValues();
    // Reading a file puts Quick in place of an unknown scan type and goes on. A paste is stricter
    // and leaves the line out, but reports it in the same words.
    typo[ScanTypeField] = QStringLiteral("Stpe");
    const QString elementMissing = QStringLiteral("Target Element must be specified");

    QTest::newRow("tab-separated with a bad line")
        << x.join(tab) + "\n" + bad.join(tab) + "\n" + y.join(tab) + "\n"
        << QStringList { "A", "X", "Y", "B" } << false
        << QStringList { "1 line(s) not pasted", "Line 2: " + elementMissing };
    QTest::newRow("a scan type nobody knows, as a file's line would report it")
        << Csv::csvLine(x) + "\n" + Csv::csvLine(typo) << QStringList { "A", "X", "B" } << false
        << QStringList { "1 line(s) not pasted",
               "Line 2, Scan Type: \"Stpe\" is not one of the choices (Quick, Step); \"Quick\" is "
               "shown instead." };
    // A sentence without tabs or commas is read as a line with one field. The message says so,
    // which explains the missing element better than the error alone.
    QTest::newRow("a line of prose")
        << QStringLiteral("Remember to check the beam at 9 pm\n") + y.join(tab)
        << QStringList { "A", "Y", "B" } << false
        << QStringList { "Line 1: " + elementMissing, "Line 1 holds 1 of the 18 fields" };
    QTest::newRow("schedule file lines")
        << Csv::csvLine(x) + "\n" + Csv::csvLine(y) << QStringList { "A", "X", "Y", "B" } << true
        << QStringList();
    // The captions and the empty line are passed over without counting as bad lines, so the paste
    // is still complete.
    QTest::newRow("caption row, blank lines and CRLF")
        << Csv::headerCaptions().join(tab) + "\r\n\r\n" + x.join(tab) + "\r\n" + y.join(tab)
            + "\r\n"
        << QStringList { "A", "X", "Y", "B" } << true << QStringList();
    // One line is tab-separated and the other CSV, and both yield the same error, so the format is
    // recognised line by line and not once for the whole text.
    QTest::newRow("only bad lines")
        << bad.join(tab) + "\n" + Csv::csvLine(bad) << QStringList { "A", "B" } << false
        << QStringList { "2 line(s) not pasted", "Line 1: " + elementMissing,
               "Line 2: " + elementMissing };
    // No line is at fault here, yet pasting nothing counts as incomplete and gives a message, so
    // the user is not left wondering.
    QTest::newRow("nothing") << QString("\n  \n") << QStringList { "A", "B" } << false
                             << QStringList();
}

void TestScheduleTable::pasteText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, order);
    QFETCH(bool, complete);
    QFETCH(QStringList, skippedLines);

    Fixture f(entries({ "A", "B" }));
    const QVector<QStringList> before = valuesOf(f.schedule);
    QSignalSpy problems(f.table.get(), &ScheduleTable::pasteProblem);

    QCOMPARE(f.table->pasteText(text, 1), complete);
    QCOMPARE(bodytest::sampleIds(f.schedule), order);
    // One signal per paste, however many lines were left out; they share a single message.
    QCOMPARE(problems.count(), complete ? 0 : 1);
    QCOMPARE(f.table->lastPasteMessage().isEmpty(), complete);
    for (const QString& line : skippedLines)
        QVERIFY2(
            f.table->lastPasteMessage().contains(line), qPrintable(f.table->lastPasteMessage()));

    // The expected order holds A and B besides the pasted entries, so for A, X, Y, B this is 2, at
    // rows 1 and 2.
    const int pasted = order.size() - 2;
    if (pasted == 0) {
        QCOMPARE(f.steps(), 0);
        return;
    }
    // A pasted entry is the one its line describes.
    const QStringList lines = text.split('\n');
    for (int i = 1; i <= pasted; ++i) {
        const QString sample = order.at(i);
        QStringList fields;
        for (QString line : lines) {
            // Splitting at the line feed leaves the carriage return of a CRLF text at the end,
            // where it would become part of the last field.
            if (line.endsWith('\r'))
                line.chop(1);
            // Finds the source line of a pasted entry by its sample name; skipped lines and
            // captions match none of the expected samples.
            if (Model::fieldsOfLine(line).value(SampleField) == sample)
                fields = Model::fieldsOfLine(line);
        }
        QVERIFY(!fields.isEmpty());
        QCOMPARE(f.schedule.at(i).getValues(), imported(fields).getValues());
    }
    QVector<int> pastedRows;
    for (int i = 1; i <= pasted; ++i)
        pastedRows << i;
    // The pasted rows end up selected, so the user can see them and act on them at once.
    QCOMPARE(f.table->selectedRows(), pastedRows);
    QCOMPARE(f.steps(), 1);
    f.undo.stack()->undo();
    QCOMPARE(valuesOf(f.schedule), before);
}

void TestScheduleTable::copyPasteRoundTrip_data()
{
    QTest::addColumn<QStringList>("values");

    QTest::newRow("plain") << entry(QStringLiteral("P")).getValues();
    // Quotes at the start of a field, commas and outer blanks are the characters a reader of
    // separated text is likely to swallow or take for quoting.
    QTest::newRow("quotes, commas and blanks in the texts")
        << QStringList { " H 1 ", "\"S\" 2", "a, b; \"c\"", "\"ref\"", "x,y.dat", "Fe", "K", "Y",
               "N", "Si(111)", "Quick", "Trans", "Standard", "XANES", "", "120", "1", "eV" };
    // A schedule line has 18 fixed fields and 3 for each block, here 18 + 3 * 3 = 27. The last one
    // is empty, so the copied row ends in a tab that must not be trimmed away.
    QTest::newRow("step scan with user blocks and an empty last field") << QStringList { "", "S3",
        "", "", "mn.dat", "Mn", "", "-", "-", "-", "Step", "Fluo", "Def. User", "XAFS", "", "1,2,3",
        "3", "eV", "R-100", "40", "2", "R-20", "50", "0.5", "R5", "30", "" };
    // Two blocks in degrees, so 18 + 3 * 2 = 24 fields. The edge is L3, although platinum starts
    // out with L1, so choosing it anew on pasting would show.
    QTest::newRow("angles with a chosen crystal") << QStringList { "H", "S4", "", "", "pt.dat",
        "Pt", "L3", "-", "-", "Si(311)", "Step", "Trans", "Def. User", "XAFS", "", "1", "2", "deg",
        "12.1", "30", "0.01", "11.5", "40", "0.01" };
}

void TestScheduleTable::copyPasteRoundTrip()
{
    QFETCH(QStringList, values);

    Fixture f({ entry(QStringLiteral("A")), imported(values), entry(QStringLiteral("B")) });
    // Taken after the import, so the pasted rows are compared with the entry as it was stored, not
    // with the raw literals.
    const QVector<QStringList> before = valuesOf(f.schedule);
    // Text left over on the clipboard could otherwise hide a copy that did nothing.
    QGuiApplication::clipboard()->clear();

    f.table->selectRows({ 0, 1, 2 });
    QTest::keyClick(f.table->view(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    // Each copied row ends in a line feed, the last one included, so three rows give three.
    QCOMPARE(copied.count('\n'), 3);
    QVERIFY(copied.contains('\t'));

    // Pasted before the current row, the first.
    QTest::keyClick(f.table->view(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.schedule.size(), 6);
    QCOMPARE(valuesOf(f.schedule), before + before);
    // The two halves of the list are equal, so the values alone do not tell where the paste went.
    // The selection shows that the new rows are the upper three.
    QCOMPARE(f.table->selectedRows(), QVector<int>({ 0, 1, 2 }));
    QCOMPARE(f.steps(), 1);
    f.undo.stack()->undo();
    QCOMPARE(valuesOf(f.schedule), before);
}

// An empty changedRows means that the fill is refused as a whole, in which case the expected text
// is not used.
void TestScheduleTable::fillColumn_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QVector<int>>("changedRows");

    // Rows 0 and 2 are selected; 0 is a Step scan, 2 a Quick scan.
    QTest::newRow("crystal") << int(Model::CrystalColumn) << QVariant("Si(311)")
                             << int(CrystalField) << "Si(311)" << QVector<int> { 0, 2 };
    QTest::newRow("element") << int(Model::ElementColumn) << QVariant("Zn") << int(ElementField)
                             << "Zn" << QVector<int> { 0, 2 };
    QTest::newRow("data file") << int(Model::DataFileColumn) << QVariant("same.dat")
                               << int(DataFileField) << "same.dat" << QVector<int> { 0, 2 };
    // Row 0 is a Step scan already. It is listed because the listed rows are checked for holding
    // the value afterwards, not for having differed before.
    QTest::newRow("scan type") << int(Model::ScanTypeColumn) << QVariant("Step")
                               << int(ScanTypeField) << "Step" << QVector<int> { 0, 2 };
    // One selected row that takes the value is enough for success. The Quick scan in row 2 is
    // passed over without failing the fill.
    QTest::newRow("mode only where the scan has one")
        << int(Model::ModeColumn) << QVariant("Fluo") << int(ModeField) << "Fluo"
        << QVector<int> { 0 };
    QTest::newRow("unknown edge") << int(Model::EdgeColumn) << QVariant("Q") << int(EdgeField) << ""
                                  << QVector<int>();
    QTest::newRow("state") << int(Model::StateColumn) << QVariant("done") << int(SampleField) << ""
                           << QVector<int>();
}

void TestScheduleTable::fillColumn()
{
    QFETCH(int, col);
    QFETCH(QVariant, value);
    QFETCH(int, field);
    QFETCH(QString, expected);
    QFETCH(QVector<int>, changedRows);

    Fixture f({ entry(QStringLiteral("A"), QStringLiteral("Fe"), EntryValue::StepScan),
        entry(QStringLiteral("B")), entry(QStringLiteral("C"), QStringLiteral("Mn")),
        entry(QStringLiteral("D")) });
    const QVector<QStringList> before = valuesOf(f.schedule);
    f.table->selectRows({ 2, 0 });
    // The rows were selected as 2, 0 and come back in ascending order.
    QCOMPARE(f.table->selectedRows(), QVector<int>({ 0, 2 }));

    QCOMPARE(f.table->fillColumn(col, value), !changedRows.isEmpty());
    for (int row = 0; row < f.schedule.size(); ++row) {
        if (changedRows.contains(row))
            QCOMPARE(f.schedule.at(row).getValues().value(field), expected);
        else
            QCOMPARE(f.schedule.at(row).getValues(), before.at(row));
    }
    // A fill is one step however many rows it changes, so one undo takes it back.
    QCOMPARE(f.steps(), changedRows.isEmpty() ? 0 : 1);
    if (changedRows.isEmpty())
        return;
    f.undo.stack()->undo();
    QCOMPARE(valuesOf(f.schedule), before);
}

void TestScheduleTable::fillOfManyRowsWorksAside()
{
    // Enough entries for the fill to be worked out on a thread of its own.
    const int n = ScheduleTable::backgroundFillRows + 200;
    QStringList samples;
    for (int k = 0; k < n; ++k)
        samples << QStringLiteral("S%1").arg(k);
    Fixture f(entries(samples));
    QVector<int> all(n);
    std::iota(all.begin(), all.end(), 0);
    f.table->selectRows(all);
    const QVector<QStringList> before = valuesOf(f.schedule);

    // A value no entry takes is refused at once.
    QVERIFY(!f.table->fillColumn(Model::ElementColumn, QStringLiteral("Xx")));
    QCOMPARE(f.table->fillsUnderWay(), 0);

    // Created before the fill starts, so its signal cannot be missed.
    QSignalSpy done(f.table.get(), &ScheduleTable::fillDone);
    QVERIFY(f.table->fillColumn(Model::CommentColumn, QStringLiteral("filled")));
    // This thread does not go back to its event loop before the wait below, so the edit and the
    // move are sure to come before the result is applied.
    QCOMPARE(f.table->fillsUnderWay(), 1);
    // Meanwhile one entry is edited and another moves to the end.
    EntryValue edited = f.schedule.at(7);
    edited.comment = QStringLiteral("mine");
    f.schedule.setValue(7, edited);
    const quint64 editedId = f.schedule.idAt(7);
    const quint64 movedId = f.schedule.idAt(3);
    // Takes ids, and a target gap counted in the old order; n is the gap behind the last row.
    QVERIFY(f.model()->moveEntries({ movedId }, n));
    const int stepsBefore = f.steps();
    QVERIFY(done.wait(10000));
    QCOMPARE(f.table->fillsUnderWay(), 0);
    // The finished fill adds one step on top of the edit and the move, although it was started
    // before them.
    QCOMPARE(f.steps(), stepsBefore + 1);

    // Entry 7 is now at row 6, because entry 3 left from above it. The moved entry has to be
    // filled as well, so results must be matched by id and not by row.
    const int editedRow = f.schedule.indexOfId(editedId);
    for (int row = 0; row < n; ++row) {
        const QString expected
            = row == editedRow ? QStringLiteral("mine") : QStringLiteral("filled");
        QCOMPARE(f.schedule.at(row).comment, expected);
        QCOMPARE(f.model()->index(row, Model::CommentColumn).data().toString(), expected);
    }
    QCOMPARE(f.schedule.idAt(n - 1), movedId);
    QCOMPARE(f.table->entryForm()->Comment->text(), QStringLiteral("filled"));

    // One step takes the fill back, the edit and the move stay; then all the way.
    f.undo.stack()->undo();
    QCOMPARE(f.schedule.at(editedRow).comment, QStringLiteral("mine"));
    QCOMPARE(f.schedule.at(0).getValues(), before.at(0));
    // With the fill undone, the last row is still the moved entry, with the values it had at row
    // 3.
    QCOMPARE(f.schedule.at(n - 1).getValues(), before.at(3));
    QCOMPARE(f.table->entryForm()->Comment->text(), f.schedule.at(0).comment);
    // These two take back the move and then the edit. Afterwards the schedule is as it was before
    // the fill.
    f.undo.stack()->undo();
    f.undo.stack()->undo();
    QCOMPARE(valuesOf(f.schedule), before);
    // Redo has to put the fill on the same entries as before, with the edited one still left out.
    while (f.undo.stack()->canRedo())
        f.undo.stack()->redo();
    QCOMPARE(f.schedule.at(editedRow).comment, QStringLiteral("mine"));
    QCOMPARE(f.schedule.at(n - 1).comment, QStringLiteral("filled"));
    QCOMPARE(f.schedule.at(n - 2).comment, QStringLiteral("filled"));
}

void TestScheduleTable::formFollowsCurrentRow()
{
    Fixture f(entries({ "A", "B", "C" }));
    // There is no form until a row is current.
    QVERIFY(!f.table->entryForm());

    f.table->selectRows({ 1 });
    ScheduleEdit* form = f.table->entryForm();
    QVERIFY(form);
    QCOMPARE(form->SampleId->text(), QStringLiteral("B"));
    // The form counts rows from 1 like the number column, so row 1 reads "2".
    QCOMPARE(form->No->text(), QStringLiteral("2"));
    QCOMPARE(form->value(), f.schedule.at(1));

    // A change of the entry elsewhere shows in the form.
    EntryValue b = f.schedule.at(1);
    b.comment = QStringLiteral("from the list");
    f.schedule.setValue(1, b);
    QCOMPARE(form->Comment->text(), b.comment);
    QVERIFY(f.model()->setData(f.model()->index(1, Model::ElementColumn), QStringLiteral("Fe")));
    QCOMPARE(form->TargetElm->text(), QStringLiteral("Fe"));
    f.undo.stack()->undo();
    QCOMPARE(form->TargetElm->text(), QStringLiteral("Cu"));

    // The form stays with its entry while rows move, and its undo.
    QVERIFY(f.model()->moveEntries({ f.schedule.idAt(1) }, 3));
    QCOMPARE(bodytest::sampleIds(f.schedule), QStringList({ "A", "C", "B" }));
    // The same widget is kept while rows move. A rebuilt form would lose the cursor and any
    // half-typed text.
    QCOMPARE(f.table->entryForm(), form);
    QCOMPARE(form->SampleId->text(), QStringLiteral("B"));
    QCOMPARE(form->No->text(), QStringLiteral("3"));
    f.undo.stack()->undo();
    QCOMPARE(bodytest::sampleIds(f.schedule), QStringList({ "A", "B", "C" }));
    QCOMPARE(f.table->entryForm(), form);
    QCOMPARE(form->SampleId->text(), QStringLiteral("B"));
    QCOMPARE(form->No->text(), QStringLiteral("2"));

    f.table->selectRows({ 2 });
    // The form is reused for another entry as well: the pointer fetched for B now shows C.
    QCOMPARE(form->SampleId->text(), QStringLiteral("C"));
    f.schedule.markStarted(2, ScheduleList::Running, QDateTime::currentDateTime());
    // The word is cut to its room under the buttons; the tooltip has it whole.
    const QString shown = form->label_3->text();
    // How much fits depends on the font of the platform, so a cut word is accepted too. A text
    // such as "runn…" passes if it is the beginning of "running" without its ellipsis and the
    // tooltip has the whole word.
    QVERIFY2(shown == QLatin1String("running")
            || (shown.endsWith(QChar(0x2026))
                && QStringLiteral("running").startsWith(shown.chopped(1))
                && form->label_3->toolTip().startsWith(QLatin1String("running"))),
        qPrintable(shown));

    // Its entry gone, the form shows the row that takes the place.
    f.schedule.takeItem(2);
    // C was the last row, so none moves up into its place and the form goes to B above it.
    QCOMPARE(f.table->entryForm(), form);
    QCOMPARE(form->SampleId->text(), QStringLiteral("B"));
    f.schedule.takeAll();
    // An empty schedule has no form, so the pointer held here must not be used from now on.
    QVERIFY(!f.table->entryForm());
}

void TestScheduleTable::formWritesBack()
{
    Fixture f(entries({ "A", "B", "C" }));
    f.table->selectRows({ 2 });
    ScheduleEdit* form = f.table->entryForm();
    QVERIFY(form);
    const QVector<QStringList> before = valuesOf(f.schedule);

    // The comment is written to the entry with each change of the text, without leaving the field.
    form->Comment->setText(QStringLiteral("typed"));
    QCOMPARE(f.schedule.at(2).comment, QStringLiteral("typed"));
    QCOMPARE(f.model()->index(2, Model::CommentColumn).data().toString(), QStringLiteral("typed"));

    // The element takes effect as the field is left, with the entry's rules.
    form->TargetElm->setText(QStringLiteral("Pt"));
    // Setting text from code does not emit this signal, so the test sends it to stand for leaving
    // the field.
    emit form->TargetElm->editingFinished();
    QCOMPARE(f.schedule.at(2).getValues().value(EdgeField), QStringLiteral("L1"));
    QCOMPARE(f.model()->index(2, Model::EdgeColumn).data().toString(), QStringLiteral("L1"));

    // The blocks too: the form's block count.
    form->ScanType->setCurrentIndex(EntryValue::StepScan);
    form->Blocks->setValue(6);
    QCOMPARE(f.schedule.at(2).blocks, 6);
    // With six blocks the entry has 18 + 3 * 6 = 36 fields, so the list of blocks has grown with
    // the count.
    QCOMPARE(f.schedule.at(2).getValues().size(), 18 + 3 * 6);
    QCOMPARE(f.schedule.at(2), form->value());
    QCOMPARE(f.schedule.at(0).getValues(), before.at(0));
    QCOMPARE(f.schedule.at(1).getValues(), before.at(1));

    // Typing into one entry's form is one step back.
    QCOMPARE(f.steps(), 1);
    // One undo takes back the comment, element, scan type and blocks together, and the form has to
    // show the restored entry.
    f.undo.stack()->undo();
    QCOMPARE(valuesOf(f.schedule), before);
    QCOMPARE(form->Comment->text(), QStringLiteral("Cu Reference"));
}

// Creates the application object that widgets and the clipboard need before any test runs. The moc
// file is included because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestScheduleTable)
#include "tst_scheduletable.moc"
