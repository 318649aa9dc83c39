// The window of past runs over a filled history: its runs newest first and
// their filters, the entries and exchanged lines of the run selected,
// Refresh, Export CSV through its dialog, and Put Back into the main
// window's schedule.
#include "bodytestsupport.h"
#include "schedule/csv.h"
#include "schedule/schedulelist.h"
#include "ui/body.h"
#include "ui/historywindow.h"

#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// The resources live in the static core library.
static void initResources()
{
    // The linker leaves out a static library's resources unless something refers to them. The
    // macro can't be used inside a namespace, so this function stays outside the unnamed one
    // below.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// Times are shown in local time: the tests run in a zone with summer time.
const bool inBerlin = qputenv("TZ", "Europe/Berlin");

// A local time, 09:00 in Berlin's winter time, which is 08:00 UTC. Constants of one file are
// initialised in the order they are written, so this must stay below the line that sets the zone.
const QDateTime t0(QDate(2026, 3, 14), QTime(9, 0, 0));

// Reads what the model holds at the moment. The models of the runs and of the exchanged lines load
// in parts, so a long list may still be incomplete here.
QStringList column(const QTableView* table, int column)
{
    const QAbstractItemModel* model = table->model();
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, column).data().toString();
    return out;
}

QByteArray readFile(const QString& path)
{
    // A file that can't be opened reads as empty, so two missing files would compare equal; a
    // caller that compares files needs a check of the content as well.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A whole schedule line, as a schedule file holds it, of a new entry with
// the sample, element, edge and data file.
QString scheduleLine(
    const QString& sample, const QString& element, const QString& edge, const QString& dataFile)
{
    EntryValue e = EntryValue::newEntry();
    e.sampleId = sample;
    e.targetElm = element;
    e.targetCore = edge;
    // Called once element and edge are both set, and before the values are turned into a line.
    e.targetChanged();
    e.dataFile = dataFile;
    return Csv::csvLine(e.getValues());
}

// Each entry becomes one CSV line, so that two states of a schedule can be compared as plain
// lists, as the Put Back test does before and after the click and after the undo.
QStringList valuesOf(const ScheduleList& list)
{
    QStringList out;
    for (int i = 0; i < list.size(); ++i)
        out << Csv::csvLine(list.at(i).getValues());
    return out;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so every
// one starts from the same two runs in a new database. Runs that a test adds are gone before the
// next.
class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runsAreListedNewestFirst();
    void selectingARunShowsItsEntries();
    void refreshShowsANewRunAndKeepsTheSelection();
    void exportButtonWritesTheSelectedRun();
    void timesAreShownInLocalTime_data();
    void timesAreShownInLocalTime();
    void longHistoryIsShownToItsOldestRun();
    void entriesAreNumberedFromOne();
    void entryColumnsComeFromTheScheduleLine();
    void runsAreFiltered_data();
    void runsAreFiltered();
    void runsAreFilteredByBeamline_data();
    void runsAreFilteredByBeamline();
    void linesOfTheSelectedRunAreShown();
    void exportWritesLocalTimesAndValueColumns_data();
    void exportWritesLocalTimesAndValueColumns();
    void putBackAppendsFailedAndInterruptedEntries();

private:
    // Members are destroyed in reverse order, so the history declared below goes before the
    // directory that holds its file.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RunHistory> history;
    // The ids that beginRun() gave to the older and the newer run, set anew by each init(); they
    // are what selectRun() takes and selectedRun() returns.
    qint64 firstRun = -1;
    qint64 secondRun = -1;
};

void TestHistoryWindow::initTestCase()
{
    initResources();
    // In test mode QStandardPaths answers with separate test directories, so whatever is looked up
    // there stays apart from the user's own files. It is set once, before any window exists.
    QStandardPaths::setTestModeEnabled(true);
}

void TestHistoryWindow::init()
{
    bodytest::loadReferenceData({ QStringLiteral("CONNECT_TO_ORVO 0") });
    dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs on a
    // half-built history.
    QVERIFY(dir->isValid());
    history = std::make_unique<RunHistory>();
    QVERIFY(history->open(dir->filePath(QStringLiteral("history.sqlite"))));

    // The older run lasts from 09:00:00 to 09:01:02 and has one finished and one failed entry. It
    // is given a full path, of which the window is expected to show only the file name.
    firstRun = history->beginRun(dir->filePath(QStringLiteral("copper.csv")),
        QStringLiteral("11aa"), QStringLiteral("window"), t0);
    history->entryStarted(firstRun, 0, QStringLiteral("Cu foil,29,K"), t0.addSecs(1));
    history->entryEnded(firstRun, 0, QStringLiteral("finished"), QString(), t0.addSecs(60));
    history->entryStarted(firstRun, 1, QStringLiteral("Xx,0,K"), t0.addSecs(61));
    // The one entry with a reason; the finished ones get an empty string, which the reason column
    // shows as an empty cell.
    history->entryEnded(
        firstRun, 1, QStringLiteral("failed"), QStringLiteral("Err: unknown atom"), t0.addSecs(62));
    history->endRun(firstRun, QStringLiteral("failed"), t0.addSecs(62));

    // The newer run begins an hour after the first, at 10:00:00, and has a single entry. The
    // differing entry counts, two and one, let a test tell which run is shown.
    secondRun = history->beginRun(dir->filePath(QStringLiteral("iron.csv")), QStringLiteral("22bb"),
        QStringLiteral("command line"), t0.addSecs(3600));
    history->entryStarted(secondRun, 0, QStringLiteral("Fe2O3,26,K"), t0.addSecs(3601));
    history->entryEnded(secondRun, 0, QStringLiteral("finished"), QString(), t0.addSecs(3700));
    history->endRun(secondRun, QStringLiteral("finished"), t0.addSecs(3700));
}

void TestHistoryWindow::cleanup()
{
    // The history goes first, so that its database file is closed when the directory is deleted;
    // some platforms refuse to delete an open file.
    history.reset();
    dir.reset();
}

void TestHistoryWindow::runsAreListedNewestFirst()
{
    // The window gets a plain pointer to the history. As a local it is gone when the test returns,
    // before cleanup() destroys the history.
    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QCOMPARE(column(w.Runs, HistoryWindow::ScheduleColumn),
        QStringList({ QStringLiteral("iron.csv"), QStringLiteral("copper.csv") }));
    QCOMPARE(column(w.Runs, HistoryWindow::RunOutcomeColumn),
        QStringList({ QStringLiteral("finished"), QStringLiteral("failed") }));
    QCOMPARE(column(w.Runs, HistoryWindow::StartedByColumn),
        QStringList({ QStringLiteral("command line"), QStringLiteral("window") }));
    QCOMPARE(column(w.Runs, HistoryWindow::RunStartedColumn),
        QStringList(
            { QStringLiteral("2026-03-14 10:00:00"), QStringLiteral("2026-03-14 09:00:00") }));
    // The newer run ended 3700 seconds after 09:00:00, which is 1 hour, 1 minute and 40 seconds
    // later. The older one ended after 62 seconds.
    QCOMPARE(column(w.Runs, HistoryWindow::RunEndedColumn),
        QStringList(
            { QStringLiteral("2026-03-14 10:01:40"), QStringLiteral("2026-03-14 09:01:02") }));
    // Nothing is selected yet, so there is nothing to export.
    QCOMPARE(w.Entries->model()->rowCount(), 0);
    QVERIFY(!w.ExportCsv->isEnabled());
}

void TestHistoryWindow::selectingARunShowsItsEntries()
{
    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // A click on the older run's line.
    const QRect cell = w.Runs->visualRect(w.Runs->model()->index(1, HistoryWindow::ScheduleColumn));
    // The rectangle is in viewport coordinates and known once the window is laid out, hence the
    // wait for the exposed window above.
    QTest::mouseClick(w.Runs->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(w.selectedRun(), firstRun);
    QCOMPARE(column(w.Entries, HistoryWindow::ValuesColumn),
        QStringList({ QStringLiteral("Cu foil,29,K"), QStringLiteral("Xx,0,K") }));
    QCOMPARE(column(w.Entries, HistoryWindow::EntryOutcomeColumn),
        QStringList({ QStringLiteral("finished"), QStringLiteral("failed") }));
    QCOMPARE(column(w.Entries, HistoryWindow::ReasonColumn),
        QStringList({ QString(), QStringLiteral("Err: unknown atom") }));
    QVERIFY(w.ExportCsv->isEnabled());

    // Selecting by id has the same effect as a click, and the new run's entries take the place of
    // the old ones: one line is left, not three.
    w.selectRun(secondRun);
    QCOMPARE(column(w.Entries, HistoryWindow::ValuesColumn),
        QStringList({ QStringLiteral("Fe2O3,26,K") }));
}

void TestHistoryWindow::refreshShowsANewRunAndKeepsTheSelection()
{
    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The older run is row 1 now and becomes row 2 once a newer run comes in above it. A selection
    // kept by row number would slide to the iron run.
    w.selectRun(firstRun);

    const qint64 third = history->beginRun(
        QStringLiteral("lead.csv"), QString(), QStringLiteral("window"), t0.addSecs(7200));
    // Neither the entry nor the run is ended, so the run is still going on when the window reads
    // it.
    history->entryStarted(third, 0, QStringLiteral("Pb,82,L3"), t0.addSecs(7201));
    QTest::mouseClick(w.Refresh, Qt::LeftButton);

    QCOMPARE(column(w.Runs, HistoryWindow::ScheduleColumn),
        QStringList({ QStringLiteral("lead.csv"), QStringLiteral("iron.csv"),
            QStringLiteral("copper.csv") }));
    // A run without an end reads as "running", and its end cell stays empty.
    QCOMPARE(column(w.Runs, HistoryWindow::RunOutcomeColumn).first(), QStringLiteral("running"));
    QCOMPARE(column(w.Runs, HistoryWindow::RunEndedColumn).first(), QString());
    QCOMPARE(w.selectedRun(), firstRun);
    // Two entries are those of the copper run; the iron run and the new run have one each.
    QCOMPARE(w.Entries->model()->rowCount(), 2);
}

void TestHistoryWindow::exportButtonWritesTheSelectedRun()
{
    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRun(firstRun);

    QTest::mouseClick(w.ExportCsv, Qt::LeftButton);
    // The click has already returned while the dialog is still open, so the dialog must not wait
    // in an event loop of its own.
    QFileDialog* dialog = w.exportDialog();
    QVERIFY(dialog);
    // The rest of the program goes on while the dialog is open.
    QVERIFY(dialog->windowModality() != Qt::ApplicationModal);
    const QString path = dir->filePath(QStringLiteral("exported.csv"));
    dialog->selectFile(path);
    // QFileDialog makes accept() protected, so it is called by name through the meta-object. Both
    // live in one thread, so the call is direct and the file is written when it returns.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));

    // The same run written by the history itself. Equal bytes show that the way through the button
    // and dialog adds and loses nothing.
    const QString reference = dir->filePath(QStringLiteral("reference.csv"));
    QVERIFY(history->exportRunCsv(firstRun, reference));
    QCOMPARE(readFile(path), readFile(reference));
    // Also rules out that both files were empty or unreadable, which the comparison above would
    // accept.
    QVERIFY(readFile(path).startsWith("index,started,ended,outcome,reason,Holder No.,"));
    QVERIFY(w.Status->text().contains(QStringLiteral("exported.csv")));
}

void TestHistoryWindow::timesAreShownInLocalTime_data()
{
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QString>("shown");
    // Berlin is one hour ahead of UTC in winter and two in summer, so 10:00 UTC reads 11:00 here
    // and 12:00 in the next row.
    QTest::newRow("winter") << "2026-01-15T10:00:00.000Z"
                            << "2026-01-15 11:00:00";
    QTest::newRow("summer") << "2026-07-01T10:00:00.000Z"
                            << "2026-07-01 12:00:00";
    // On 29 March 2026 the clocks jump from 02:00 to 03:00 at 01:00 UTC. The milliseconds are cut
    // off, not rounded, so this reads 01:59:59; a millisecond later, in the next row, it is
    // 03:00:00.
    QTest::newRow("last moment of winter time") << "2026-03-29T00:59:59.999Z"
                                                << "2026-03-29 01:59:59";
    QTest::newRow("first moment of summer time") << "2026-03-29T01:00:00.000Z"
                                                 << "2026-03-29 03:00:00";
    // The hour from 02:00 to 03:00 comes twice this night. 01:00 UTC is the start of its second
    // pass, already one hour ahead of UTC again.
    QTest::newRow("first moment of winter time again") << "2026-10-25T01:00:00.000Z"
                                                       << "2026-10-25 02:00:00";
    QTest::newRow("the year's last second") << "2026-12-31T22:59:59.000Z"
                                            << "2026-12-31 23:59:59";
}

void TestHistoryWindow::timesAreShownInLocalTime()
{
    QFETCH(QString, utc);
    QFETCH(QString, shown);
    QVERIFY(inBerlin);
    // The Z at the end makes this a UTC time, which the next check confirms; without it the text
    // would be taken as local time and nothing would be converted.
    const QDateTime at = QDateTime::fromString(utc, Qt::ISODateWithMs);
    QCOMPARE(at.timeSpec(), Qt::UTC);
    // Qt's own conversion of each time on its own says the same.
    QCOMPARE(at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), shown);

    // Times the window has seen before, near and far, leave nothing behind.
    for (const QDateTime& other : { at.addDays(-200), at.addMSecs(-1), at.addMSecs(1) }) {
        // For the first moment of summer time, the run one millisecond earlier still lies in
        // winter time. An offset carried over from it would show 02:00:00 instead of 03:00:00.
        const qint64 run = history->beginRun(
            QStringLiteral("other.csv"), QString(), QStringLiteral("window"), other);
        history->endRun(run, QStringLiteral("finished"), other);
    }
    // Starts half an hour before the moment tested. For the first moment of summer time the start
    // reads 01:30:00 and the end 03:00:00, so each time needs its own offset.
    const qint64 run = history->beginRun(
        QStringLiteral("zone.csv"), QString(), QStringLiteral("window"), at.addMSecs(-1800000));
    history->entryStarted(run, 0, QStringLiteral("Cu foil,29,K"), at.addMSecs(-60000));
    history->entryPhase(run, 0, QStringLiteral("measurementStart"), at);
    history->entryEnded(run, 0, QStringLiteral("finished"), QString(), at);
    history->endRun(run, QStringLiteral("finished"), at);

    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(column(w.Runs, HistoryWindow::RunEndedColumn).first(), shown);
    // The run at one millisecond after the moment began later but was recorded earlier. The first
    // line is still this run, so newest means recorded last.
    QCOMPARE(column(w.Runs, HistoryWindow::RunStartedColumn).first(),
        at.addMSecs(-1800000).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    w.selectRun(run);
    QCOMPARE(column(w.Entries, HistoryWindow::EntryEndedColumn), QStringList { shown });
    // The phases of an entry have no column; they are told in the tooltip of its start cell, in
    // local time too.
    const QString phases = w.Entries->model()
                               ->index(0, HistoryWindow::EntryStartedColumn)
                               .data(Qt::ToolTipRole)
                               .toString();
    QVERIFY2(phases.contains(QStringLiteral("Measurement started ") + shown), qPrintable(phases));
    // What the history reads back is the same instant.
    QCOMPARE(history->entries(run).first().ended, at);
    // Equal instants may still differ in their time zone. Formatting without a conversion shows
    // that the time is read back as a local one.
    QCOMPARE(
        history->entries(run).first().ended.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), shown);
}

void TestHistoryWindow::longHistoryIsShownToItsOldestRun()
{
    // Runs well beyond what a window shows at once, and beyond what it reads
    // at once, after the two of init().
    const int count = 700;
    // Each run starts a second after the one before, and the first of them two hours after t0, so
    // all are newer than the two of init().
    for (int i = 1; i <= count; ++i) {
        const qint64 run = history->beginRun(QStringLiteral("run-%1.csv").arg(i), QString(),
            QStringLiteral("command line"), t0.addSecs(7200 + i));
        history->endRun(run, QStringLiteral("finished"), t0.addSecs(7200 + i));
    }
    const int total = count + 2;

    HistoryWindow w(history.get());
    w.resize(800, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(column(w.Runs, HistoryWindow::ScheduleColumn).first(),
        QStringLiteral("run-%1.csv").arg(count));
    // Scrolled down to the end, the window shows every run down to the oldest.
    for (int i = 0; i < total && w.Runs->model()->rowCount() < total; ++i) {
        // Reaching the end makes the view ask its model for more rows, and the events must be
        // handled for that to happen. The loop has at most as many turns as there are runs, so a
        // model that stops loading fails the check below instead of hanging.
        w.Runs->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(w.Runs->model()->rowCount(), total);
    QStringList schedules = column(w.Runs, HistoryWindow::ScheduleColumn);
    // The last three of 702 lines: the first run added here, then the two of init(), so the order
    // holds across the parts that were loaded.
    QCOMPARE(schedules.mid(total - 3),
        QStringList({ QStringLiteral("run-1.csv"), QStringLiteral("iron.csv"),
            QStringLiteral("copper.csv") }));
    // removeDuplicates() returns how many it removed. Zero means that no run was loaded twice
    // where one part ends and the next begins.
    QCOMPARE(schedules.removeDuplicates(), 0);
    QCOMPARE(column(w.Runs, HistoryWindow::RunStartedColumn).last(),
        QStringLiteral("2026-03-14 09:00:00"));

    // Selected anew in a fresh window, the oldest run shows its entries; a
    // new run shows on Refresh, and the oldest stays selected.
    HistoryWindow fresh(history.get());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    // This window hasn't been scrolled, and the run lies below 700 newer ones. selectRun() must
    // find it even if its row isn't loaded yet.
    fresh.selectRun(firstRun);
    QCOMPARE(fresh.selectedRun(), firstRun);
    QCOMPARE(column(fresh.Entries, HistoryWindow::ValuesColumn),
        QStringList({ QStringLiteral("Cu foil,29,K"), QStringLiteral("Xx,0,K") }));
    const qint64 newest = history->beginRun(
        QStringLiteral("newest.csv"), QString(), QStringLiteral("window"), t0.addDays(1));
    QTest::mouseClick(fresh.Refresh, Qt::LeftButton);
    QCOMPARE(
        column(fresh.Runs, HistoryWindow::ScheduleColumn).first(), QStringLiteral("newest.csv"));
    // The start cell carries the id of its run under Qt::UserRole, which ties a row to the history
    // without going by its text.
    QCOMPARE(fresh.Runs->model()
                 ->index(0, HistoryWindow::RunStartedColumn)
                 .data(Qt::UserRole)
                 .toLongLong(),
        newest);
    QCOMPARE(fresh.selectedRun(), firstRun);
    QCOMPARE(column(fresh.Entries, HistoryWindow::ValuesColumn),
        QStringList({ QStringLiteral("Cu foil,29,K"), QStringLiteral("Xx,0,K") }));
}

void TestHistoryWindow::entriesAreNumberedFromOne()
{
    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRun(firstRun);
    // The history counts entries from 0, as init() records them; the window adds one.
    QCOMPARE(column(w.Entries, HistoryWindow::IndexColumn),
        QStringList({ QStringLiteral("1"), QStringLiteral("2") }));
}

void TestHistoryWindow::entryColumnsComeFromTheScheduleLine()
{
    const qint64 run = history->beginRun(
        QStringLiteral("mixed.csv"), QString(), QStringLiteral("window"), t0.addDays(1));
    // Element, edge and data file aren't recorded on their own. The window has to read them out of
    // the stored schedule line.
    history->entryStarted(run, 0,
        scheduleLine(QStringLiteral("S1"), QStringLiteral("Fe"), QStringLiteral("K"),
            QStringLiteral("fe-0001.dat")),
        t0.addDays(1));
    // Commas and quotes inside values: splitting at each comma would shift the columns behind the
    // sample, and the element would no longer be Pb.
    history->entryStarted(run, 1,
        scheduleLine(QStringLiteral("S2, \"quoted\""), QStringLiteral("Pb"), QStringLiteral("L3"),
            QStringLiteral("lead, first.dat")),
        t0.addDays(1));
    // A line too short to hold an element: nothing is made up for it.
    history->entryStarted(run, 2, QStringLiteral("Cu foil,29,K"), t0.addDays(1));
    history->endRun(run, QStringLiteral("finished"), t0.addDays(1));

    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRun(run);
    // The third entry keeps its row with empty cells, so the rows still match the entries one to
    // one.
    QCOMPARE(column(w.Entries, HistoryWindow::ElementColumn),
        QStringList({ QStringLiteral("Fe"), QStringLiteral("Pb"), QString() }));
    QCOMPARE(column(w.Entries, HistoryWindow::EdgeColumn),
        QStringList({ QStringLiteral("K"), QStringLiteral("L3"), QString() }));
    QCOMPARE(column(w.Entries, HistoryWindow::DataFileColumn),
        QStringList(
            { QStringLiteral("fe-0001.dat"), QStringLiteral("lead, first.dat"), QString() }));
    // What the import found in the short line is told on its cells.
    QVERIFY(w.Entries->model()
                ->index(2, HistoryWindow::ElementColumn)
                .data(Qt::ToolTipRole)
                .toString()
                .size()
        > 0);
    // A line that was read without remarks has no tooltip at all, not an empty text.
    QVERIFY(
        w.Entries->model()->index(0, HistoryWindow::ElementColumn).data(Qt::ToolTipRole).isNull());
}

void TestHistoryWindow::runsAreFiltered_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("shown");
    // A null date stands for no date filter: runsAreFiltered() leaves the filter off when the
    // first date is invalid.
    const QDate none;
    const QDate d14(2026, 3, 14);
    const QDate d15(2026, 3, 15);
    const QDate d16(2026, 3, 16);
    // The two runs that runsAreFiltered() adds come first, then the two of init(), in the order
    // the window lists them.
    const QStringList all { QStringLiteral("dead.csv"), QStringLiteral("stop.csv"),
        QStringLiteral("iron.csv"), QStringLiteral("copper.csv") };
    QTest::newRow("all") << QString() << none << none << all;
    QTest::newRow("finished") << "finished" << none << none << QStringList { "iron.csv" };
    QTest::newRow("failed") << "failed" << none << none << QStringList { "copper.csv" };
    QTest::newRow("stopped") << "stopped" << none << none << QStringList { "stop.csv" };
    QTest::newRow("interrupted") << "interrupted" << none << none << QStringList { "dead.csv" };
    QTest::newRow("one day") << QString() << d14 << d14 << QStringList { "iron.csv", "copper.csv" };
    QTest::newRow("a local day ends at local midnight")
        << QString() << d15 << d15 << QStringList { "stop.csv" };
    // 00:10 on the 16th in Berlin is 23:10 UTC on the 15th. A filter by UTC days would put this
    // run into the day before.
    QTest::newRow("a local day starts at local midnight")
        << QString() << d16 << d16 << QStringList { "dead.csv" };
    QTest::newRow("both days included")
        << QString() << d15 << d16 << QStringList { "dead.csv", "stop.csv" };
    // The only finished run is from the 14th, so each filter alone finds runs and both together
    // find none: they must both hold.
    QTest::newRow("outcome and days") << "finished" << d15 << d16 << QStringList();
    QTest::newRow("days after every run")
        << QString() << QDate(2026, 3, 17) << QDate(2026, 4, 1) << QStringList();
    // The quotes belong to the text that is compared. Taken as part of a condition, the second
    // half would be true for every run.
    QTest::newRow("a text that is no outcome")
        << "failed' OR '1'='1" << none << none << QStringList();
}

void TestHistoryWindow::runsAreFiltered()
{
    QFETCH(QString, outcome);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, shown);
    QVERIFY(inBerlin);
    // 23:30 on the 15th in Berlin is still the 15th in UTC, and so is 00:10
    // on the 16th.
    const qint64 stopped = history->beginRun(QStringLiteral("stop.csv"), QString(),
        QStringLiteral("window"), QDateTime(QDate(2026, 3, 15), QTime(23, 30)));
    // The end is left without a time: the date filter is expected to go by the start of a run.
    history->endRun(stopped, QStringLiteral("stopped"), QDateTime());
    const qint64 dead = history->beginRun(QStringLiteral("dead.csv"), QString(),
        QStringLiteral("window"), QDateTime(QDate(2026, 3, 16), QTime(0, 10)));
    history->endRun(dead, QStringLiteral("interrupted"), QDateTime());

    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // findData() returns -1 for a value that no choice carries, which happens here for the last
    // data row. The empty outcome finds the choice for all runs.
    const int choice = w.OutcomeFilter->findData(outcome);
    if (choice >= 0) {
        w.OutcomeFilter->setCurrentIndex(choice);
    } else {
        // A text no choice has, should one ever reach the filter, keeps every
        // run out and nothing else.
        w.OutcomeFilter->addItem(outcome, outcome);
        w.OutcomeFilter->setCurrentIndex(w.OutcomeFilter->count() - 1);
    }
    if (from.isValid()) {
        // Both dates are set before the filter is switched on, so it begins with the complete
        // range.
        w.FromDate->setDate(from);
        w.ToDate->setDate(to);
        w.DateFilter->setChecked(true);
    }
    QCOMPARE(column(w.Runs, HistoryWindow::ScheduleColumn), shown);
    // An empty list must not stand there without a word, so the status has to say something.
    if (shown.isEmpty())
        QVERIFY(!w.Status->text().isEmpty());

    // Back to every run.
    w.OutcomeFilter->setCurrentIndex(0);
    w.DateFilter->setChecked(false);
    QCOMPARE(w.Runs->model()->rowCount(), 4);
}

void TestHistoryWindow::runsAreFilteredByBeamline_data()
{
    QTest::addColumn<QString>("beamline");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("every beamline")
        << QString() << QStringList { "bl02.csv", "bl01.csv", "iron.csv", "copper.csv" };
    QTest::newRow("one beamline") << "BL01" << QStringList { "bl01.csv" };
    QTest::newRow("the other") << "BL02" << QStringList { "bl02.csv" };
}

void TestHistoryWindow::runsAreFilteredByBeamline()
{
    QFETCH(QString, beamline);
    QFETCH(QStringList, shown);
    // The runs of init() were recorded before runs had beamlines.
    for (const char* name : { "BL01", "BL02" }) {
        const RunHistory::Station station { QStringLiteral("relay:6057"), QStringLiteral("Dormik"),
            QLatin1String(name) };
        // The file is named after the beamline in lower case, "BL01" giving bl01.csv. Both runs
        // start at the same moment, so it is the order of recording that puts BL02 on top.
        const qint64 run
            = history->beginRun(QString::fromLatin1(name).toLower() + QStringLiteral(".csv"),
                QString(), QStringLiteral("window"), t0.addDays(1), station);
        history->endRun(run, QStringLiteral("finished"), t0.addDays(1));
    }
    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The two runs recorded without a station have an empty cell.
    QCOMPARE(column(w.Runs, HistoryWindow::BeamlineColumn),
        QStringList({ "BL02", "BL01", QString(), QString() }));
    // One choice for every beamline and one for each of the two names. The names are in rising
    // order, unlike the runs, and runs without a beamline add no choice.
    QCOMPARE(w.BeamlineFilter->count(), 3);
    QCOMPARE(w.BeamlineFilter->itemData(1).toString(), QStringLiteral("BL01"));
    QCOMPARE(w.BeamlineFilter->itemData(2).toString(), QStringLiteral("BL02"));
    // The empty beamline of the first data row finds the choice that shows all runs.
    w.BeamlineFilter->setCurrentIndex(w.BeamlineFilter->findData(beamline));
    QCOMPARE(column(w.Runs, HistoryWindow::ScheduleColumn), shown);
    // A refresh keeps the beamline chosen.
    w.refresh();
    // The choice and the list are checked separately, since either could fall back to all
    // beamlines on its own.
    QCOMPARE(w.BeamlineFilter->currentData().toString(), beamline);
    QCOMPARE(column(w.Runs, HistoryWindow::ScheduleColumn), shown);
}

void TestHistoryWindow::linesOfTheSelectedRunAreShown()
{
    QVERIFY(inBerlin);
    const qint64 run = history->beginRun(
        QStringLiteral("talk.csv"), QString(), QStringLiteral("window"), t0.addDays(1));
    // More lines than one page holds.
    const int count = HistoryMessageModel::pageSize + 44;
    for (int i = 0; i < count; ++i) {
        // Even lines are sent and odd ones received, 10 ms apart, so text, direction and time of a
        // line all follow from its number.
        history->message(run, i % 2 ? QStringLiteral("received") : QStringLiteral("sent"),
            QStringLiteral("line %1").arg(i), t0.addDays(1).addMSecs(10 * i));
    }
    history->endRun(run, QStringLiteral("finished"), t0.addDays(1).addSecs(60));

    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRun(run);
    QAbstractItemModel* lines = w.Lines->model();
    // Selecting the run loads a single page. The view may fetch the rest later, so this is checked
    // before any events are handled.
    QCOMPARE(lines->rowCount(), HistoryMessageModel::pageSize);
    // The model says itself when nothing is left. The last page is a short one of 44 lines and
    // must not be taken as full or dropped.
    while (lines->canFetchMore(QModelIndex()))
        lines->fetchMore(QModelIndex());
    QCOMPARE(lines->rowCount(), count);
    QCOMPARE(lines->index(0, HistoryWindow::LineTimeColumn).data().toString(),
        QStringLiteral("2026-03-15 09:00:00.000"));
    QCOMPARE(lines->index(1, HistoryWindow::DirectionColumn).data().toString(),
        QStringLiteral("received"));
    // The last line comes 2990 ms after the first, so it is number 299 of 300. That fits a page of
    // 256 lines plus 44; with another page size this expected time has to change.
    QCOMPARE(lines->index(count - 1, HistoryWindow::LineTimeColumn).data().toString(),
        QStringLiteral("2026-03-15 09:00:02.990"));
    QCOMPARE(column(w.Lines, HistoryWindow::LineTextColumn).mid(0, 2),
        QStringList({ QStringLiteral("line 0"), QStringLiteral("line 1") }));
    QCOMPARE(column(w.Lines, HistoryWindow::DirectionColumn).first(), QStringLiteral("sent"));

    // Another run shows only its own lines: these had none.
    w.selectRun(firstRun);
    // The lines loaded for the run before must go, even though the new run has none to replace
    // them.
    QCOMPARE(w.Lines->model()->rowCount(), 0);
}

void TestHistoryWindow::exportWritesLocalTimesAndValueColumns_data()
{
    QTest::addColumn<QDateTime>("started");
    QTest::addColumn<QString>("startedText");
    QTest::addColumn<QString>("endedText");
    // Unlike the window, the export keeps milliseconds and adds the offset from UTC. The end is a
    // minute after the start.
    QTest::newRow("winter") << QDateTime(QDate(2026, 1, 15), QTime(11, 0, 0, 250))
                            << "2026-01-15T11:00:00.250+01:00"
                            << "2026-01-15T11:01:00.250+01:00";
    // Milliseconds are written even when they are zero, and the offset is two hours in summer.
    QTest::newRow("summer") << QDateTime(QDate(2026, 7, 1), QTime(12, 0))
                            << "2026-07-01T12:00:00.000+02:00"
                            << "2026-07-01T12:01:00.000+02:00";
}

void TestHistoryWindow::exportWritesLocalTimesAndValueColumns()
{
    QFETCH(QDateTime, started);
    QFETCH(QString, startedText);
    QFETCH(QString, endedText);
    QVERIFY(inBerlin);
    // The sample holds a comma and quotes, so it survives only if the export quotes it properly.
    const QString line = scheduleLine(QStringLiteral("S1, \"x\""), QStringLiteral("Fe"),
        QStringLiteral("K"), QStringLiteral("fe-0001.dat"));
    const QStringList fields = Csv::fieldsOfLine(line);
    // The line must be longer than the list of fixed captions, or the checks of the numbered
    // columns behind them would have nothing to look at.
    QVERIFY(fields.size() > Csv::headerCaptions().size());
    const qint64 run
        = history->beginRun(QStringLiteral("fe.csv"), QString(), QStringLiteral("window"), started);
    history->entryStarted(run, 0, line, started);
    history->entryEnded(
        run, 0, QStringLiteral("failed"), QStringLiteral("Err: gone, away"), started.addSecs(60));
    history->endRun(run, QStringLiteral("failed"), started.addSecs(60));

    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRun(run);
    QCOMPARE(w.ExportCsv->objectName(), QStringLiteral("ExportCsv"));
    QCOMPARE(w.ExportCsv->text(), QStringLiteral("Export CSV"));
    const QString path = dir->filePath(QStringLiteral("fe.csv"));
    // Writes to a given path without the dialog, which exportButtonWritesTheSelectedRun() covers.
    QVERIFY(w.exportSelectedRun(path));

    const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    // The header, one entry and the empty piece behind the last line break. The file ends with a
    // line break and has no blank lines.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(2), QString());
    const QStringList header = Csv::fieldsOfLine(lines.at(0));
    QCOMPARE(header.mid(0, 8),
        QStringList({ "index", "started", "ended", "outcome", "reason", "Holder No.", "Sample ID",
            "Sample Description/Comment" }));
    // Five columns of the history come first, so the schedule's own captions begin at index 5.
    QCOMPARE(header.mid(5, Csv::headerCaptions().size()), Csv::headerCaptions());
    // Each value of the line has a header, including those beyond the fixed captions; these are
    // named in groups of three with a running number.
    QCOMPARE(header.size(), 5 + fields.size());
    QCOMPARE(header.mid(5 + Csv::headerCaptions().size(), 3),
        QStringList({ "Start Pos. 1", "Points 1", "Delta 1" }));
    const QStringList row = Csv::fieldsOfLine(lines.at(1));
    // The entry recorded as 0 is written as 1, and the comma in the reason doesn't split it.
    QCOMPARE(
        row.mid(0, 5), QStringList({ "1", startedText, endedText, "failed", "Err: gone, away" }));
    // All values come back as they were in the schedule line, so an exported row can be read as
    // one after its first five columns.
    QCOMPARE(row.mid(5), fields);
    // Sample ID is the second schedule column, so it is at 5 + 1.
    QCOMPARE(row.at(6), QStringLiteral("S1, \"x\""));
}

void TestHistoryWindow::putBackAppendsFailedAndInterruptedEntries()
{
    auto body = std::make_unique<Body>();
    body->show();
    QVERIFY(QTest::qWaitForWindowExposed(body.get()));
    // The window opened below belongs to the main window and reads its history, so the runs must
    // be recorded there and not in the one that init() made.
    RunHistory* recorded = body->runRecorder().openedHistory();
    QVERIFY(recorded);
    const QString done = scheduleLine(QStringLiteral("done"), QStringLiteral("Cu"),
        QStringLiteral("K"), QStringLiteral("cu.dat"));
    const QString failed = scheduleLine(QStringLiteral("failed"), QStringLiteral("Fe"),
        QStringLiteral("K"), QStringLiteral("fe.dat"));
    const QString cut = scheduleLine(QStringLiteral("interrupted"), QStringLiteral("Pb"),
        QStringLiteral("L3"), QStringLiteral("pb.dat"));
    const qint64 run
        = recorded->beginRun(QStringLiteral("three.csv"), QString(), QStringLiteral("window"), t0);
    const QStringList lines { done, failed, done, cut };
    // One outcome for each line above, by position. The same line is used for the finished and the
    // stopped entry, so if either were put back, it would show as an extra line.
    const QStringList outcomes { "finished", "failed", "stopped", "interrupted" };
    for (int i = 0; i < lines.size(); ++i) {
        recorded->entryStarted(run, i, lines.at(i), t0.addSecs(i));
        recorded->entryEnded(run, i, outcomes.at(i), QString(), t0.addSecs(i));
    }
    recorded->endRun(run, QStringLiteral("failed"), t0.addSecs(10));
    const qint64 clean = recorded->beginRun(
        QStringLiteral("clean.csv"), QString(), QStringLiteral("window"), t0.addSecs(20));
    // The same line as the failed entry, but finished here: the outcome decides what can be put
    // back, not the content.
    recorded->entryStarted(clean, 0, failed, t0.addSecs(21));
    recorded->entryEnded(clean, 0, QStringLiteral("finished"), QString(), t0.addSecs(22));
    recorded->endRun(clean, QStringLiteral("finished"), t0.addSecs(22));

    // The schedule gets an entry of its own first, to show that Put Back adds behind it and
    // replaces nothing.
    bodytest::appendEntry(*body, QStringLiteral("|mine||||Cu|K"));
    const QStringList before = valuesOf(body->schedule());
    // Adding that entry may itself have left undo steps, so the check below counts from here and
    // not from zero.
    const int undoSteps = body->undoStack()->count();

    HistoryWindow* w = body->historyWindow();
    QVERIFY(w);
    w->show();
    w->selectRun(clean);
    // A run whose entries all finished leaves nothing to put back, so the button is off; it comes
    // on with the selection of the other run.
    QVERIFY(!w->PutBack->isEnabled());
    w->selectRun(run);
    QVERIFY(w->PutBack->isEnabled());
    QTest::mouseClick(w->PutBack, Qt::LeftButton);

    // The failed and interrupted entries, as their lines read back, after
    // what the schedule held.
    QCOMPARE(valuesOf(body->schedule()), before + QStringList({ failed, cut }));
    // Both entries go in as a single undo step, so one undo takes them out together and leaves the
    // schedule as it was before the click.
    QCOMPARE(body->undoStack()->count(), undoSteps + 1);
    body->undoStack()->undo();
    QCOMPARE(valuesOf(body->schedule()), before);
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
