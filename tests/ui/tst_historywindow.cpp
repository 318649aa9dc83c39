// The window of past runs over a filled history: its runs newest first, the
// entries of the run selected, Refresh, and Export CSV through its dialog.
#include "ui/historywindow.h"

#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Times are shown in local time: the tests run in a zone with summer time.
const bool inBerlin = qputenv("TZ", "Europe/Berlin");

const QDateTime t0(QDate(2026, 3, 14), QTime(9, 0, 0));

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
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void runsAreListedNewestFirst();
    void selectingARunShowsItsEntries();
    void refreshShowsANewRunAndKeepsTheSelection();
    void exportButtonWritesTheSelectedRun();
    void timesAreShownInLocalTime_data();
    void timesAreShownInLocalTime();
    void longHistoryIsShownToItsOldestRun();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RunHistory> history;
    qint64 firstRun = -1;
    qint64 secondRun = -1;
};

void TestHistoryWindow::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    history = std::make_unique<RunHistory>();
    QVERIFY(history->open(dir->filePath(QStringLiteral("history.sqlite"))));

    firstRun = history->beginRun(dir->filePath(QStringLiteral("copper.csv")),
        QStringLiteral("11aa"), QStringLiteral("window"), t0);
    history->entryStarted(firstRun, 0, QStringLiteral("Cu foil,29,K"), t0.addSecs(1));
    history->entryEnded(firstRun, 0, QStringLiteral("finished"), QString(), t0.addSecs(60));
    history->entryStarted(firstRun, 1, QStringLiteral("Xx,0,K"), t0.addSecs(61));
    history->entryEnded(
        firstRun, 1, QStringLiteral("failed"), QStringLiteral("Err: unknown atom"), t0.addSecs(62));
    history->endRun(firstRun, QStringLiteral("failed"), t0.addSecs(62));

    secondRun = history->beginRun(dir->filePath(QStringLiteral("iron.csv")), QStringLiteral("22bb"),
        QStringLiteral("command line"), t0.addSecs(3600));
    history->entryStarted(secondRun, 0, QStringLiteral("Fe2O3,26,K"), t0.addSecs(3601));
    history->entryEnded(secondRun, 0, QStringLiteral("finished"), QString(), t0.addSecs(3700));
    history->endRun(secondRun, QStringLiteral("finished"), t0.addSecs(3700));
}

void TestHistoryWindow::cleanup()
{
    history.reset();
    dir.reset();
}

void TestHistoryWindow::runsAreListedNewestFirst()
{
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
    QTest::mouseClick(w.Runs->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(w.selectedRun(), firstRun);
    QCOMPARE(column(w.Entries, HistoryWindow::ValuesColumn),
        QStringList({ QStringLiteral("Cu foil,29,K"), QStringLiteral("Xx,0,K") }));
    QCOMPARE(column(w.Entries, HistoryWindow::EntryOutcomeColumn),
        QStringList({ QStringLiteral("finished"), QStringLiteral("failed") }));
    QCOMPARE(column(w.Entries, HistoryWindow::ReasonColumn),
        QStringList({ QString(), QStringLiteral("Err: unknown atom") }));
    QVERIFY(w.ExportCsv->isEnabled());

    w.selectRun(secondRun);
    QCOMPARE(column(w.Entries, HistoryWindow::ValuesColumn),
        QStringList({ QStringLiteral("Fe2O3,26,K") }));
}

void TestHistoryWindow::refreshShowsANewRunAndKeepsTheSelection()
{
    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRun(firstRun);

    const qint64 third = history->beginRun(
        QStringLiteral("lead.csv"), QString(), QStringLiteral("window"), t0.addSecs(7200));
    history->entryStarted(third, 0, QStringLiteral("Pb,82,L3"), t0.addSecs(7201));
    QTest::mouseClick(w.Refresh, Qt::LeftButton);

    QCOMPARE(column(w.Runs, HistoryWindow::ScheduleColumn),
        QStringList({ QStringLiteral("lead.csv"), QStringLiteral("iron.csv"),
            QStringLiteral("copper.csv") }));
    QCOMPARE(column(w.Runs, HistoryWindow::RunOutcomeColumn).first(), QStringLiteral("running"));
    QCOMPARE(column(w.Runs, HistoryWindow::RunEndedColumn).first(), QString());
    QCOMPARE(w.selectedRun(), firstRun);
    QCOMPARE(w.Entries->model()->rowCount(), 2);
}

void TestHistoryWindow::exportButtonWritesTheSelectedRun()
{
    HistoryWindow w(history.get());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRun(firstRun);

    QTest::mouseClick(w.ExportCsv, Qt::LeftButton);
    QFileDialog* dialog = w.exportDialog();
    QVERIFY(dialog);
    // The rest of the program goes on while the dialog is open.
    QVERIFY(dialog->windowModality() != Qt::ApplicationModal);
    const QString path = dir->filePath(QStringLiteral("exported.csv"));
    dialog->selectFile(path);
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));

    const QString reference = dir->filePath(QStringLiteral("reference.csv"));
    QVERIFY(history->exportRunCsv(firstRun, reference));
    QCOMPARE(readFile(path), readFile(reference));
    QVERIFY(readFile(path).startsWith("index,values,started,ended,outcome,reason\n"));
    QVERIFY(w.Status->text().contains(QStringLiteral("exported.csv")));
}

void TestHistoryWindow::timesAreShownInLocalTime_data()
{
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QString>("shown");
    QTest::newRow("winter") << "2026-01-15T10:00:00.000Z"
                            << "2026-01-15 11:00:00";
    QTest::newRow("summer") << "2026-07-01T10:00:00.000Z"
                            << "2026-07-01 12:00:00";
    QTest::newRow("last moment of winter time") << "2026-03-29T00:59:59.999Z"
                                                << "2026-03-29 01:59:59";
    QTest::newRow("first moment of summer time") << "2026-03-29T01:00:00.000Z"
                                                 << "2026-03-29 03:00:00";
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
    const QDateTime at = QDateTime::fromString(utc, Qt::ISODateWithMs);
    QCOMPARE(at.timeSpec(), Qt::UTC);
    // Qt's own conversion of each time on its own says the same.
    QCOMPARE(at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), shown);

    // Times the window has seen before, near and far, leave nothing behind.
    for (const QDateTime& other : { at.addDays(-200), at.addMSecs(-1), at.addMSecs(1) }) {
        const qint64 run = history->beginRun(
            QStringLiteral("other.csv"), QString(), QStringLiteral("window"), other);
        history->endRun(run, QStringLiteral("finished"), other);
    }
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
    QCOMPARE(column(w.Runs, HistoryWindow::RunStartedColumn).first(),
        at.addMSecs(-1800000).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    w.selectRun(run);
    QCOMPARE(column(w.Entries, HistoryWindow::EntryEndedColumn), QStringList { shown });
    const QString phases = w.Entries->model()
                               ->index(0, HistoryWindow::EntryStartedColumn)
                               .data(Qt::ToolTipRole)
                               .toString();
    QVERIFY2(phases.contains(QStringLiteral("Measurement started ") + shown), qPrintable(phases));
    // What the history reads back is the same instant.
    QCOMPARE(history->entries(run).first().ended, at);
    QCOMPARE(
        history->entries(run).first().ended.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), shown);
}

void TestHistoryWindow::longHistoryIsShownToItsOldestRun()
{
    // Runs well beyond what a window shows at once, and beyond what it reads
    // at once, after the two of init().
    const int count = 700;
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
        w.Runs->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(w.Runs->model()->rowCount(), total);
    QStringList schedules = column(w.Runs, HistoryWindow::ScheduleColumn);
    QCOMPARE(schedules.mid(total - 3),
        QStringList({ QStringLiteral("run-1.csv"), QStringLiteral("iron.csv"),
            QStringLiteral("copper.csv") }));
    QCOMPARE(schedules.removeDuplicates(), 0);
    QCOMPARE(column(w.Runs, HistoryWindow::RunStartedColumn).last(),
        QStringLiteral("2026-03-14 09:00:00"));

    // Selected anew in a fresh window, the oldest run shows its entries; a
    // new run shows on Refresh, and the oldest stays selected.
    HistoryWindow fresh(history.get());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.selectRun(firstRun);
    QCOMPARE(fresh.selectedRun(), firstRun);
    QCOMPARE(column(fresh.Entries, HistoryWindow::ValuesColumn),
        QStringList({ QStringLiteral("Cu foil,29,K"), QStringLiteral("Xx,0,K") }));
    const qint64 newest = history->beginRun(
        QStringLiteral("newest.csv"), QString(), QStringLiteral("window"), t0.addDays(1));
    QTest::mouseClick(fresh.Refresh, Qt::LeftButton);
    QCOMPARE(
        column(fresh.Runs, HistoryWindow::ScheduleColumn).first(), QStringLiteral("newest.csv"));
    QCOMPARE(fresh.Runs->model()
                 ->index(0, HistoryWindow::RunStartedColumn)
                 .data(Qt::UserRole)
                 .toLongLong(),
        newest);
    QCOMPARE(fresh.selectedRun(), firstRun);
    QCOMPARE(column(fresh.Entries, HistoryWindow::ValuesColumn),
        QStringList({ QStringLiteral("Cu foil,29,K"), QStringLiteral("Xx,0,K") }));
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
