// The history of runs in its SQLite file: what a run writes is read back,
// runs a dead program left open are closed as interrupted, a history that
// cannot be written is told once and never stops its caller, and a run's
// entries export as CSV. A history on a PostgreSQL server of the test's own
// reads back and exports as the file does.
#include "exec/history.h"

#include "exec/historydatabase.h"
#include "tests/common/pgserver.h"
#include "tests/common/testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// The odd 589 milliseconds make a history that rounds times to seconds fail the exact comparisons.
const QDateTime t0(QDate(2026, 3, 14), QTime(9, 26, 53, 589));

QDateTime at(int ms)
{
    return t0.addMSecs(ms);
}

// True only if the file opened and took every byte; earlier contents are replaced.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so two missing files compare equal; a caller that
// cares must check for contents first.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One answer of a statement, read through a connection of its own.
QString askFile(const QString& path, const QString& statement)
{
    const QString name = QStringLiteral("tst_history-probe");
    QString answer;
    {
        // The inner block destroys the query and the database handle before removeDatabase, which
        // would otherwise warn that the connection is still in use. The name must be free again
        // for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            // A failed statement and one without rows both leave the answer null. A statement that
            // returns nothing, such as an INSERT, can therefore be run through here too, but its
            // success has to be checked by a second question.
            if (query.exec(statement) && query.next())
                answer = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return answer;
}

// An entry as the executor goes through it, with the lines of its commands.
void runEntry(RunHistory& h, qint64 run, int index, const QString& values, int startMs)
{
    // Times are offsets from startMs: with 10 the entry starts at 10, its lines come at 11 and 12,
    // and its phases at 110, 210 and 310. The entry is left open, so a caller that wants it closed
    // calls entryEnded itself.
    h.entryStarted(run, index, values, at(startMs));
    h.message(run, QStringLiteral("sent"), QStringLiteral("SelectAtom 29"), at(startMs + 1));
    h.message(run, QStringLiteral("received"), QStringLiteral("Ok: SelectAtom"), at(startMs + 2));
    h.entryPhase(run, index, QStringLiteral("moveEnd"), at(startMs + 100));
    h.entryPhase(run, index, QStringLiteral("measurementStart"), at(startMs + 200));
    h.entryPhase(run, index, QStringLiteral("measurementEnd"), at(startMs + 300));
}

} // namespace

// Qt Test calls the private slots in turn, initTestCase first, and feeds each slot from the one
// with the same name and the suffix _data. Tests that write files use a temporary folder of their
// own, so they do not depend on each other's order.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runIsReadBackAsWritten();
    void entryRunAgainKeepsBothAndTheEndGoesToTheLatest();
    void unknownPhaseIsToldAndChangesNothing();
    void messagesAreWrittenWithoutAFurtherStep();
    void fileHashIsTheSha256OfTheContents();
    void fileIsInWalMode();
    void olderFileIsUpgradedNewerRefused();
    void reopeningClosesARunLeftOpenAsInterrupted();
    void runOfALivingHistoryStaysOpen();
    void unwritableHistoryIsToldOnceAndIgnored_data();
    void unwritableHistoryIsToldOnceAndIgnored();
    void exportWritesTheEntriesAsCsv();
    void serverUrlIsReadExactly_data();
    void serverUrlIsReadExactly();
    void serverHistoryReadsAndExportsAsAFileDoes();
    void filesAreTheOwnersAlone_data();
    void filesAreTheOwnersAlone();
};

void TestHistory::initTestCase()
{
    // The full-disk case lowers the file-size limit: a write past it must
    // fail with EFBIG instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    // A failure in initTestCase skips the remaining tests, so a missing driver shows up once
    // instead of in each of them.
    QVERIFY(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));
}

void TestHistory::runIsReadBackAsWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RunHistory h;
    // Connected before open, so that a problem signalled while opening is counted as well.
    QSignalSpy problems(&h, &RunHistory::problem);
    QVERIFY(h.open(dir.filePath(QStringLiteral("history.sqlite"))));

    // Text that would break a statement pasted together is stored as given.
    const QString schedule = dir.filePath(QStringLiteral("it's \"my\" schedule.csv"));
    const QString first = QStringLiteral("Cu foil,29,K,\"a, b\",'); DROP TABLE runs; --");
    const QString second = QStringLiteral("CuO,29,K,Si(111),Quick");
    const qint64 run
        = h.beginRun(schedule, QStringLiteral("ab12"), QStringLiteral("window"), at(0));
    QVERIFY(run > 0);
    // The second entry starts at 500, after the first has ended at 400; both go through the same
    // steps, so only the values, the end and the reason tell them apart.
    runEntry(h, run, 0, first, 10);
    h.entryEnded(run, 0, QStringLiteral("finished"), QString(), at(400));
    runEntry(h, run, 1, second, 500);
    h.entryEnded(run, 1, QStringLiteral("failed"), QStringLiteral("Err: Xx unknown"), at(900));
    h.endRun(run, QStringLiteral("failed"), at(1000));

    const QVector<RunHistory::Run> runs = h.runs();
    QCOMPARE(runs.size(), 1);
    const RunHistory::Run& r = runs.first();
    QCOMPARE(r.id, run);
    QCOMPARE(r.started, at(0));
    QCOMPARE(r.ended, at(1000));
    QCOMPARE(r.scheduleFile, schedule);
    QCOMPARE(r.scheduleHash, QStringLiteral("ab12"));
    QCOMPARE(r.outcome, QStringLiteral("failed"));
    QCOMPARE(r.startedBy, QStringLiteral("window"));

    const QVector<RunHistory::Entry> entries = h.entries(run);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).index, 0);
    QCOMPARE(entries.at(0).values, first);
    QCOMPARE(entries.at(0).started, at(10));
    // From here the phases of the entry that started at 10: 10 + 100, 10 + 200 and 10 + 300.
    QCOMPARE(entries.at(0).moveEnded, at(110));
    QCOMPARE(entries.at(0).measurementStarted, at(210));
    QCOMPARE(entries.at(0).measurementEnded, at(310));
    QCOMPARE(entries.at(0).ended, at(400));
    QCOMPARE(entries.at(0).outcome, QStringLiteral("finished"));
    // A null and an empty QString compare equal, so the reason may come back as either.
    QCOMPARE(entries.at(0).reason, QString());
    QCOMPARE(entries.at(1).index, 1);
    QCOMPARE(entries.at(1).values, second);
    QCOMPARE(entries.at(1).outcome, QStringLiteral("failed"));
    QCOMPARE(entries.at(1).reason, QStringLiteral("Err: Xx unknown"));

    const QVector<RunHistory::Message> messages = h.messages(run);
    // Two lines for each of two entries. The fourth is the second entry's answer, at 500 + 2 =
    // 502, which also shows that the lines come back in the order of their times.
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages.at(0).direction, QStringLiteral("sent"));
    QCOMPARE(messages.at(0).line, QStringLiteral("SelectAtom 29"));
    QCOMPARE(messages.at(0).time, at(11));
    QCOMPARE(messages.at(3).direction, QStringLiteral("received"));
    QCOMPARE(messages.at(3).time, at(502));
    QCOMPARE(problems.count(), 0);
    QCOMPARE(h.integrityCheck(), QStringLiteral("ok"));
}

void TestHistory::entryRunAgainKeepsBothAndTheEndGoesToTheLatest()
{
    QTemporaryDir dir;
    RunHistory h;
    QVERIFY(h.open(dir.filePath(QStringLiteral("history.sqlite"))));
    const qint64 run
        = h.beginRun(QStringLiteral("s.csv"), QString(), QStringLiteral("command line"), at(0));
    // The same index is started twice in one run. The phase and end calls name only the run and
    // the index, so the history itself must pick the row they belong to.
    h.entryStarted(run, 3, QStringLiteral("first try"), at(10));
    h.entryEnded(run, 3, QStringLiteral("stopped"), QString(), at(20));
    h.entryStarted(run, 3, QStringLiteral("second try"), at(30));
    h.entryPhase(run, 3, QStringLiteral("moveEnd"), at(35));
    h.entryEnded(run, 3, QStringLiteral("finished"), QString(), at(40));

    const QVector<RunHistory::Entry> entries = h.entries(run);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).outcome, QStringLiteral("stopped"));
    QCOMPARE(entries.at(0).ended, at(20));
    // The phase was reported after the second start; a time here would mean that the update had
    // reached both rows of index 3.
    QVERIFY(!entries.at(0).moveEnded.isValid());
    QCOMPARE(entries.at(1).values, QStringLiteral("second try"));
    QCOMPARE(entries.at(1).moveEnded, at(35));
    QCOMPARE(entries.at(1).outcome, QStringLiteral("finished"));
}

void TestHistory::unknownPhaseIsToldAndChangesNothing()
{
    QTemporaryDir dir;
    RunHistory h;
    QSignalSpy problems(&h, &RunHistory::problem);
    QVERIFY(h.open(dir.filePath(QStringLiteral("history.sqlite"))));
    const qint64 run
        = h.beginRun(QStringLiteral("s.csv"), QString(), QStringLiteral("window"), at(0));
    h.entryStarted(run, 0, QStringLiteral("one"), at(10));
    // Must come before the call that warns. It also makes the test fail if exactly this text is
    // never printed.
    QTest::ignoreMessage(QtWarningMsg, "RunHistory: unknown phase \"started = ended\" ignored");
    // The text has the form of an SQL assignment. If it were placed in a statement as a column
    // name, it could overwrite the start time, which is why the start at 10 is checked afterwards.
    h.entryPhase(run, 0, QStringLiteral("started = ended"), at(20));

    const RunHistory::Entry e = h.entries(run).first();
    QCOMPARE(e.started, at(10));
    QVERIFY(!e.moveEnded.isValid() && !e.measurementStarted.isValid()
        && !e.measurementEnded.isValid() && !e.ended.isValid());
    // A caller's mistake is not the history's problem: it goes on.
    QCOMPARE(problems.count(), 0);
    QVERIFY(!h.isBroken());
}

void TestHistory::messagesAreWrittenWithoutAFurtherStep()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    // Stays open to the end of the test and gets neither flush nor endRun, so the line cannot
    // reach the reader through a closing step.
    RunHistory writer;
    QVERIFY(writer.open(path));
    const qint64 run
        = writer.beginRun(QStringLiteral("s.csv"), QString(), QStringLiteral("window"), at(0));
    writer.message(run, QStringLiteral("received"), QStringLiteral("Main Th is Moving"), at(5));

    // Another program reading the file sees the line without any step after it.
    RunHistory reader;
    QVERIFY(reader.open(path));
    // The macro asks again until the line appears or its time runs out, since the line may be
    // written some time after message() returns. Each try reads the file anew.
    QTRY_COMPARE(reader.messages(run).size(), 1);
    QCOMPARE(reader.messages(run).first().line, QStringLiteral("Main Th is Moving"));
}

void TestHistory::fileHashIsTheSha256OfTheContents()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("schedule.csv"));
    QVERIFY(writeFile(path, "abc"));
    // The well-known digest of the three bytes "abc", in lower-case hex. A change of case or of
    // algorithm would fail the comparison.
    QCOMPARE(RunHistory::fileHash(path),
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // A missing file gives an empty string and not the digest of empty contents, so the two cases
    // can be told apart.
    QCOMPARE(RunHistory::fileHash(dir.filePath(QStringLiteral("missing.csv"))), QString());
}

void TestHistory::fileIsInWalMode()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // The history is destroyed at the end of the block, so both questions below are answered
        // from what it left on disk.
        RunHistory h;
        QVERIFY(h.open(path));
        h.beginRun(QStringLiteral("s.csv"), QString(), QStringLiteral("window"), at(0));
    }
    // WAL mode is kept in the file itself, so a fresh connection reports it.
    QCOMPARE(askFile(path, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    QCOMPARE(askFile(path, QStringLiteral("SELECT count(*) FROM runs")), QStringLiteral("1"));
}

void TestHistory::olderFileIsUpgradedNewerRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // A file of the first schema, before the schema kept its steps.
        const QString name = QStringLiteral("tst_history-old");
        {
            // Built with plain SQL and not through RunHistory, which would create the current
            // tables. As in askFile, the inner block ends the use of the connection before its
            // name is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The order matters: the tables come first, then a finished run that the upgrade has
            // to keep, then the version mark. The runs table has no relay, target or beamline
            // column yet, and there is no schema_steps table.
            for (const char* statement :
                { "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, started TEXT NOT NULL,"
                  " ended TEXT, schedule_file TEXT NOT NULL, schedule_sha256 TEXT NOT NULL,"
                  " outcome TEXT NOT NULL DEFAULT 'running', started_by TEXT NOT NULL, owner TEXT)",
                    "CREATE TABLE entries (id INTEGER PRIMARY KEY, run INTEGER NOT NULL REFERENCES"
                    " runs(id) ON DELETE CASCADE, entry_index INTEGER NOT NULL, values_line TEXT"
                    " NOT NULL, started TEXT NOT NULL, move_ended TEXT, measurement_started TEXT,"
                    " measurement_ended TEXT, ended TEXT, outcome TEXT NOT NULL DEFAULT 'running',"
                    " reason TEXT NOT NULL DEFAULT '')",
                    "CREATE TABLE messages (id INTEGER PRIMARY KEY, run INTEGER NOT NULL"
                    " REFERENCES runs(id) ON DELETE CASCADE, time TEXT NOT NULL, direction TEXT"
                    " NOT NULL, line TEXT NOT NULL)",
                    "INSERT INTO runs (started, ended, schedule_file, schedule_sha256, outcome,"
                    " started_by) VALUES ('2026-01-02T03:04:05.000Z', '2026-01-02T04:00:00.000Z',"
                    " 'old.csv', '', 'finished', 'window')",
                    "PRAGMA user_version=1" })
                QVERIFY2(q.exec(QLatin1String(statement)), statement);
        }
        QSqlDatabase::removeDatabase(name);
    }
    {
        RunHistory h;
        QVERIFY(h.open(path));
        // The second and third values are read back below from the columns target and beamline,
        // which this file has only once it is upgraded.
        const RunHistory::Station station { QStringLiteral("relay:6057"), QStringLiteral("Dormik"),
            QStringLiteral("BL14") };
        h.beginRun(QStringLiteral("new.csv"), QString(), QStringLiteral("window"), at(0), station);
        const QVector<RunHistory::Run> runs = h.runs();
        QCOMPARE(runs.size(), 2);
        // Runs are listed newest first, so the run from the old file is the last of the two.
        QCOMPARE(runs.last().scheduleFile, QStringLiteral("old.csv"));
    }
    // The record also lists step 1, although the file had been through it before steps were
    // recorded.
    QCOMPARE(askFile(path, QStringLiteral("SELECT group_concat(step) FROM schema_steps")),
        QStringLiteral("1,2,3"));
    QCOMPARE(
        askFile(path, QStringLiteral("SELECT target FROM runs WHERE schedule_file = 'new.csv'")),
        QStringLiteral("Dormik"));
    // Only the old run has no relay. The upgrade leaves the new column NULL for rows that were
    // there before, and the new run fills it.
    QCOMPARE(askFile(path, QStringLiteral("SELECT count(*) FROM runs WHERE relay IS NULL")),
        QStringLiteral("1"));
    QCOMPARE(
        askFile(path, QStringLiteral("SELECT beamline FROM runs WHERE schedule_file = 'new.csv'")),
        QStringLiteral("BL14"));
    // Opening again takes no step twice.
    {
        RunHistory h;
        QVERIFY(h.open(path));
    }
    // Still three rows after the second opening: the recorded steps are recognised and not added
    // again.
    QCOMPARE(
        askFile(path, QStringLiteral("SELECT count(*) FROM schema_steps")), QStringLiteral("3"));

    // A file a newer program wrote is refused with a reason, and left as it was.
    askFile(path, QStringLiteral("INSERT INTO schema_steps (step, applied) VALUES (7, 'later')"));
    // Confirms that the INSERT took effect, because askFile says nothing of a failure. Step 7 lies
    // above the 3 recorded by this program, which is what makes the file a newer one.
    QCOMPARE(
        askFile(path, QStringLiteral("SELECT max(step) FROM schema_steps")), QStringLiteral("7"));
    RunHistory h;
    QSignalSpy problem(&h, &RunHistory::problem);
    QString error;
    // The refusal reaches the caller in three ways: the return value, the error text and one
    // problem signal. The text has to name the step found, 7.
    QVERIFY(!h.open(path, &error));
    QVERIFY2(error.contains(QStringLiteral("newer version")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("7")), qPrintable(error));
    QCOMPARE(problem.count(), 1);
    QVERIFY(h.isBroken());
    // A refused history still accepts calls, but hands out -1 in place of a run id.
    QCOMPARE(h.beginRun(QStringLiteral("x.csv"), QString(), QStringLiteral("window"), at(0)),
        qint64(-1));
    // The old run and the new one, with nothing added by the refused call.
    QCOMPARE(askFile(path, QStringLiteral("SELECT count(*) FROM runs")), QStringLiteral("2"));
}

void TestHistory::reopeningClosesARunLeftOpenAsInterrupted()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    qint64 run = -1;
    {
        // A program that dies in the middle of its second entry: the history
        // goes without endRun.
        RunHistory h;
        QVERIFY(h.open(path));
        // The id is kept outside the block, since the entries are asked for by it after this
        // history is gone.
        run = h.beginRun(QStringLiteral("s.csv"), QString(), QStringLiteral("window"), at(0));
        runEntry(h, run, 0, QStringLiteral("one"), 10);
        h.entryEnded(run, 0, QStringLiteral("finished"), QString(), at(400));
        // Started without an entryEnded. Its last phase falls at 500 + 300 = 800, and the message
        // after it at 850 is then the latest time in the run.
        runEntry(h, run, 1, QStringLiteral("two"), 500);
        h.message(run, QStringLiteral("received"), QStringLiteral("In XAFS Meas"), at(850));
    }

    RunHistory again;
    QSignalSpy problems(&again, &RunHistory::problem);
    // Opening alone does the closing; no other call is made before the runs are read.
    QVERIFY(again.open(path));
    const QVector<RunHistory::Run> runs = again.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().outcome, QStringLiteral("interrupted"));
    // It ends at its last trace, the line received last.
    QCOMPARE(runs.first().ended, at(850));
    const QVector<RunHistory::Entry> entries = again.entries(run);
    QCOMPARE(entries.size(), 2);
    // An entry that ended before the program died keeps its outcome and its time, 400; only the
    // open one takes the end of the run, 850.
    QCOMPARE(entries.at(0).outcome, QStringLiteral("finished"));
    QCOMPARE(entries.at(0).ended, at(400));
    QCOMPARE(entries.at(1).outcome, QStringLiteral("interrupted"));
    QCOMPARE(entries.at(1).ended, at(850));
    QCOMPARE(again.integrityCheck(), QStringLiteral("ok"));
    QCOMPARE(problems.count(), 0);
}

void TestHistory::runOfALivingHistoryStaysOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    // Unlike the history in the test before, this one is still alive when the second one opens the
    // file. That alone decides between a run that is left open and one that is closed as
    // interrupted.
    RunHistory running;
    QSignalSpy problems(&running, &RunHistory::problem);
    QVERIFY(running.open(path));
    const qint64 run = running.beginRun(
        QStringLiteral("s.csv"), QString(), QStringLiteral("command line"), at(0));
    running.entryStarted(run, 0, QStringLiteral("one"), at(10));

    // A window opened during a command-line run leaves that run alone.
    RunHistory window;
    QVERIFY(window.open(path));
    QCOMPARE(window.runs().size(), 1);
    QCOMPARE(window.runs().first().outcome, QStringLiteral("running"));
    // The open entry must be left alone just as the run is.
    QCOMPARE(window.entries(run).first().outcome, QStringLiteral("running"));

    running.entryEnded(run, 0, QStringLiteral("finished"), QString(), at(20));
    running.endRun(run, QStringLiteral("finished"), at(30));
    // Compared without retries: what endRun wrote must be readable through the second history as
    // soon as the call returns, and without opening it again.
    QCOMPARE(window.runs().first().outcome, QStringLiteral("finished"));
    QCOMPARE(problems.count(), 0);
}

void TestHistory::unwritableHistoryIsToldOnceAndIgnored_data()
{
    QTest::addColumn<QString>("kind");
    // The first two kinds fail in open; the third opens well and fails only later, while the run
    // is being written.
    QTest::newRow("parent folder is a regular file") << QStringLiteral("parent is a file");
    QTest::newRow("history file of junk bytes") << QStringLiteral("junk");
    QTest::newRow("disk full in the middle of a run") << QStringLiteral("disk full");
}

void TestHistory::unwritableHistoryIsToldOnceAndIgnored()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("history.sqlite"));
    if (kind == QLatin1String("parent is a file")) {
        QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "not a folder"));
        // A path that leads through a regular file can be neither opened nor created.
        path = dir.filePath(QStringLiteral("plain/history.sqlite"));
    } else if (kind == QLatin1String("junk")) {
        // The bytes follow a fixed formula, so every run of the test gets the same file. It starts
        // with 0 and then 7919 % 251 = 138, so it lacks the header of an SQLite file.
        QByteArray junk;
        for (int i = 0; i < 8192; ++i)
            junk += char((i * 7919) % 251);
        QVERIFY(writeFile(path, junk));
    }

    RunHistory h;
    QSignalSpy problems(&h, &RunHistory::problem);
    QString error;
    const bool opened = h.open(path, &error);
    QCOMPARE(opened, kind == QLatin1String("disk full"));
    // The error text is set exactly when open fails.
    QCOMPARE(error.isEmpty(), opened);

    // Held by pointer, so that the limit exists in one case only and can be lifted before the end
    // of the function.
    std::unique_ptr<testsupport::FileSizeLimit> limit;
    if (opened) {
        // Measured after open, so the tables are already in place; 64 * 1024 = 65536 bytes remain
        // above that size, and the failure comes among the rows of the run.
        limit = std::make_unique<testsupport::FileSizeLimit>(
            QFileInfo(path).size() + qint64(64) * 1024);
        QVERIFY(limit->ok);
    }
    // A long run goes on as if nothing were wrong.
    const qint64 run = h.beginRun(path, QString(), QStringLiteral("window"), at(0));
    for (int i = 0; i < 200; ++i) {
        // The text repeated 20 times is 160 characters long for i = 0 and 200 for i = 199, which
        // helps to reach the limit within 200 entries.
        runEntry(h, run, i, QStringLiteral("entry %1 ").arg(i).repeated(20), 1000 * i);
        h.entryEnded(run, i, QStringLiteral("finished"), QString(), at(1000 * i + 900));
    }
    h.endRun(run, QStringLiteral("finished"), at(300000));
    // Comes before the limit is lifted: lines still waiting have to be tried against the full
    // disk, or they might be written after all.
    h.flush();
    limit.reset();

    // One signal for the whole run, although every one of the 200 entries made several calls after
    // the failure.
    QCOMPARE(problems.count(), 1);
    QVERIFY(h.isBroken());
    const QString told = problems.first().first().toString();
    qInfo("told: %s", qPrintable(told));
    QVERIFY2(told.contains(QDir::toNativeSeparators(path)), qPrintable(told));
    // A new run on a broken history is turned down quietly: the id is -1, and the count checked
    // next stays at 1.
    QCOMPARE(h.beginRun(path, QString(), QStringLiteral("window"), at(400000)), qint64(-1));
    QCOMPARE(problems.count(), 1);
    // The junk file may be somebody's data: its size must be unchanged, so it was neither replaced
    // by a new history nor extended.
    if (kind == QLatin1String("junk"))
        QCOMPARE(readFile(path).size(), 8192);
}

void TestHistory::exportWritesTheEntriesAsCsv()
{
    QTemporaryDir dir;
    RunHistory h;
    QVERIFY(h.open(dir.filePath(QStringLiteral("history.sqlite"))));
    // A second run in the same file, with an entry of the same index 0, so an export that does not
    // select by run would show its text.
    const qint64 other
        = h.beginRun(QStringLiteral("a.csv"), QString(), QStringLiteral("window"), at(0));
    h.entryStarted(other, 0, QStringLiteral("not this run"), at(1));
    const qint64 run
        = h.beginRun(QStringLiteral("b.csv"), QString(), QStringLiteral("window"), at(0));
    // Read as CSV, the third field is Cu "foil"; its quotes are doubled inside a quoted field and
    // must be doubled again on export.
    h.entryStarted(run, 0, QStringLiteral("Cu,29,\"Cu \"\"foil\"\"\""), at(10));
    h.entryEnded(run, 0, QStringLiteral("finished"), QString(), at(20));
    h.entryStarted(run, 1, QStringLiteral("Xx,0"), at(30));
    // The reason holds both a comma and a line break. The comma makes the export quote the field,
    // and the break becomes a space, so that each entry stays on one line.
    h.entryEnded(
        run, 1, QStringLiteral("failed"), QStringLiteral("Err: unknown,\nelement"), at(40));
    // Never ended, so its row has an empty end time and the outcome "running".
    h.entryStarted(run, 2, QStringLiteral("Fe,26"), at(50));

    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QVERIFY(h.exportRunCsv(run, path));
    // Local times with their offset from UTC; each field of the schedule line
    // in a column of its own, a shorter line's missing fields empty.
    const auto local = [](int ms) {
        const QDateTime t = at(ms).toLocalTime();
        // ISO text of a plain local time carries no offset. Converting to the same offset given
        // explicitly makes it appear, as in +01:00, whatever zone the test runs in.
        return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
    };
    // The index is counted from 1 here, so entry 0 becomes row 1. The longest schedule line has
    // three fields and so sets three headings; "Xx,0" has two and ends in a comma for the empty
    // third.
    const QString expected
        = QStringLiteral("index,started,ended,outcome,reason,Holder No.,Sample ID,"
                         "Sample Description/Comment\n")
        + QStringLiteral("1,") + local(10) + QLatin1Char(',') + local(20)
        + QStringLiteral(",finished,,Cu,29,\"Cu \"\"foil\"\"\"\n") + QStringLiteral("2,")
        + local(30) + QLatin1Char(',') + local(40)
        + QStringLiteral(",failed,\"Err: unknown, element\",Xx,0,\n") + QStringLiteral("3,")
        + local(50) + QStringLiteral(",,running,,Fe,26,\n");
    QCOMPARE(QString::fromUtf8(readFile(path)), expected);

    // The export creates no folders: a path into a missing one returns false.
    QVERIFY(!h.exportRunCsv(run, dir.filePath(QStringLiteral("no/such/folder/run.csv"))));
}

void TestHistory::serverUrlIsReadExactly_data()
{
    QTest::addColumn<QString>("url");
    // host|port|user|database|options, or the start of the reason it is refused.
    QTest::addColumn<QString>("expected");
    // The URL gives no timeout, so connect_timeout=5 is added.
    QTest::newRow("user, host, port and database")
        << "postgresql://bl01@db.example.org:5433/history"
        << "db.example.org|5433|bl01|history|connect_timeout=5";
    QTest::newRow("the default port") << "postgresql://bl01@db/history"
                                      << "db|5432|bl01|history|connect_timeout=5";
    // The URL's own timeout of 2 replaces the added 5 instead of standing beside it, and the
    // separator changes from & to a semicolon.
    QTest::newRow("libpq's parameters pass through")
        << "postgresql://bl01@db/history?sslmode=require&connect_timeout=2"
        << "db|5432|bl01|history|sslmode=require;connect_timeout=2";
    QTest::newRow("a password is refused") << "postgresql://bl01:secret@db/history"
                                           << "refused: the URL holds a password";
    // The colon alone is enough for the refusal, even with nothing after it.
    QTest::newRow("an empty password is refused") << "postgresql://bl01:@db/history"
                                                  << "refused: the URL holds a password";
    QTest::newRow("a password parameter is refused") << "postgresql://bl01@db/history?password=x"
                                                     << "refused: the URL holds a password";
    QTest::newRow("no database") << "postgresql://bl01@db:5432/"
                                 << "refused: the URL names no database";
    // With three slashes the host part is empty and only the path is left.
    QTest::newRow("no host") << "postgresql:///history"
                             << "refused: the URL is not of the form";
}

void TestHistory::serverUrlIsReadExactly()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    historydb::ServerAddress address;
    QString why;
    const bool ok = historydb::parseServerUrl(url, &address, &why);
    // Puts either result into one string, so that accepted and refused URLs share a single column
    // of expected values.
    const QString got = ok ? QStringList { address.host, QString::number(address.port),
        address.user, address.database, address.options }
                                 .join(QLatin1Char('|'))
                           : QStringLiteral("refused: ") + why;
    QVERIFY2(got.startsWith(expected), qPrintable(got));
    // Holds for the refused URLs too: isServer tells a server URL from a file path and does not
    // judge whether the URL can be used.
    QVERIFY(RunHistory::isServer(url));
    // Nothing said of a URL shows its password.
    QVERIFY2(!why.contains(QStringLiteral("secret")), qPrintable(why));
    QVERIFY(!address.shown.contains(QStringLiteral("secret")));
}

void TestHistory::serverHistoryReadsAndExportsAsAFileDoes()
{
    // A machine without the server skips this case instead of failing it.
    if (testsupport::PgServer::binDir().isEmpty())
        QSKIP("The PostgreSQL server is not installed (tools/install-deps.sh installs it).");
    // Declared before the histories, so it is destroyed after them and they can still close their
    // connections. The temporary folder likewise outlives the file history.
    testsupport::PgServer pg;
    QVERIFY2(pg.start(), qPrintable(pg.problem()));
    QVERIFY2(pg.createDatabase(QStringLiteral("history")), qPrintable(pg.problem()));
    QTemporaryDir dir;
    RunHistory file;
    RunHistory server;
    QVERIFY(file.open(dir.filePath(QStringLiteral("history.sqlite"))));
    QVERIFY(server.open(pg.url(QStringLiteral("history"))));
    QVERIFY(server.isOpen());
    const RunHistory::Station nine { QStringLiteral("relay:6057"), QStringLiteral("Dormik"),
        QStringLiteral("BL09") };
    const RunHistory::Station ten { QStringLiteral("relay:6057"), QStringLiteral("Dormik"),
        QStringLiteral("BL10") };
    // Both histories get the same calls with the same times, so a difference found below comes
    // from the way they store or read.
    for (RunHistory* h : { &file, &server }) {
        const qint64 a = h->beginRun(
            QStringLiteral("a.csv"), QString(), QStringLiteral("window"), at(0), nine);
        runEntry(*h, a, 0, QStringLiteral("Cu,29,\"Cu \"\"foil\"\"\""), 10);
        h->entryEnded(a, 0, QStringLiteral("finished"), QString(), at(400));
        runEntry(*h, a, 1, QStringLiteral("Xx,0"), 500);
        h->entryEnded(
            a, 1, QStringLiteral("failed"), QStringLiteral("Err: unknown,\nelement"), at(900));
        h->endRun(a, QStringLiteral("failed"), at(1000));
        const qint64 b = h->beginRun(
            QStringLiteral("b.csv"), QString(), QStringLiteral("command line"), at(2000), ten);
        // The second run is left open, so the comparison also covers a run without an end time.
        runEntry(*h, b, 0, QStringLiteral("Fe,26"), 2010);
    }
    QVERIFY(file.waitUntilSent(0));
    // Rows for the server may still be on their way; reading earlier could find fewer than were
    // written. The file gets a wait of 0, as it must have nothing left to send.
    QVERIFY(server.waitUntilSent(20000));
    // The server numbers the runs it is sent; those read back carry its ids.
    QHash<RunHistory*, QVector<qint64>> ids;
    for (RunHistory* h : { &file, &server }) {
        // Runs come newest first, so prepending puts the oldest in front: position 0 is the run of
        // a.csv and position 1 that of b.csv, for either history.
        for (const RunHistory::Run& r : h->runs())
            ids[h].prepend(r.id);
    }

    // The ids are left out, since the two histories may number their runs differently. An invalid
    // time becomes an empty field.
    const auto runText = [](const QVector<RunHistory::Run>& runs) {
        QStringList out;
        for (const RunHistory::Run& r : runs)
            out << QStringList { r.started.toString(Qt::ISODateWithMs),
                r.ended.toString(Qt::ISODateWithMs), r.scheduleFile, r.outcome, r.startedBy,
                r.beamline }
                       .join(QLatin1Char('|'));
        return out;
    };
    QCOMPARE(runText(server.runs()), runText(file.runs()));
    QCOMPARE(server.runs().size(), 2);
    QCOMPARE(server.runs().first().beamline, QStringLiteral("BL10"));
    RunHistory::RunFilter onNine;
    onNine.beamline = QStringLiteral("BL09");
    for (RunHistory* h : { &file, &server }) {
        // Only the run of a.csv was made at BL09, so the filter leaves one of the two, and its id
        // is the first in the list kept oldest first.
        QCOMPARE(runText(h->runsBefore(-1, 10, onNine)).size(), 1);
        QCOMPARE(h->runsBefore(-1, 10, onNine).first().id, ids[h].first());
        QCOMPARE(h->beamlines(), QStringList({ "BL09", "BL10" }));
    }
    const auto entryText = [](const QVector<RunHistory::Entry>& entries) {
        QStringList out;
        for (const RunHistory::Entry& e : entries)
            out << QStringList { QString::number(e.index), e.values,
                e.measurementEnded.toString(Qt::ISODateWithMs), e.outcome, e.reason }
                       .join(QLatin1Char('|'));
        return out;
    };
    const auto messageText = [](const QVector<RunHistory::Message>& messages) {
        QStringList out;
        for (const RunHistory::Message& m : messages)
            out << m.time.toString(Qt::ISODateWithMs) + m.direction + m.line;
        return out;
    };
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(entryText(server.entries(ids[&server].at(i))),
            entryText(file.entries(ids[&file].at(i))));
        QCOMPARE(messageText(server.messages(ids[&server].at(i))),
            messageText(file.messages(ids[&file].at(i))));
    }
    // Two empty lists would compare equal above, so the number of entries is checked on its own.
    QCOMPARE(server.entries(ids[&server].first()).size(), 2);

    // The export of a run is the same, byte for byte.
    const QString fromFile = dir.filePath(QStringLiteral("file.csv"));
    const QString fromServer = dir.filePath(QStringLiteral("server.csv"));
    QVERIFY(file.exportRunCsv(ids[&file].first(), fromFile));
    QVERIFY(server.exportRunCsv(ids[&server].first(), fromServer));
    // readFile also gives nothing for a missing file; without this check, two failed readings
    // would pass as equal.
    QVERIFY(!readFile(fromFile).isEmpty());
    QCOMPARE(readFile(fromServer), readFile(fromFile));
}

void TestHistory::filesAreTheOwnersAlone_data()
{
    QTest::addColumn<int>("mask");
    // With nothing masked, the narrow modes checked below must come from the program itself.
    QTest::newRow("umask letting everyone read and write") << 0000;
    // The mask would turn a requested 0600 into 0400 and 0700 into 0500, so asking for the right
    // mode at creation is not enough: the owner's write bit has to be set afterwards.
    QTest::newRow("umask taking the owner's write bit") << 0277;
}

void TestHistory::filesAreTheOwnersAlone()
{
    QFETCH(int, mask);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    // Asked separately, because qgetenv gives an empty value both for a variable that is unset and
    // for one that is set to nothing.
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // Set before defaultPath is called, so the default lies in the temporary folder and not in the
    // user's own data. The folder "share" does not exist yet and has to be created.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("share"))));
    QString path;
    {
        // Declared before the history, which is therefore closed and destroyed first. The path is
        // asked for inside the block too, so a folder made at that point also meets this mask.
        testsupport::Umask umask(mask);
        path = RunHistory::defaultPath();
        RunHistory h;
        QVERIFY(h.open(path));
        const qint64 run = h.beginRun(
            QStringLiteral("s.csv"), QStringLiteral("ab"), QStringLiteral("window"), at(0));
        runEntry(h, run, 0, QStringLiteral("Cu foil,29,K"), 10);
        h.flush();
        // While the history is open its journal lies beside it.
        QCOMPARE(testsupport::fileMode(path + QStringLiteral("-wal")), 0600);
        QCOMPARE(testsupport::fileMode(path + QStringLiteral("-shm")), 0600);
    }
    // Put back before the last checks, because a failed check leaves the function at once.
    if (hadDataHome)
        qputenv("XDG_DATA_HOME", savedDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
    // Proves that the variable took effect; otherwise the modes below could be those of the user's
    // real folder.
    QVERIFY(path.startsWith(dir.path()));
    QCOMPARE(testsupport::fileMode(dir.filePath(QStringLiteral("share"))), 0700);
    QCOMPARE(testsupport::fileMode(QFileInfo(path).path()), 0700);
    QCOMPARE(testsupport::fileMode(path), 0600);
}

// Makes an application object without a GUI, so no display is needed, while the retrying checks
// still have events to process.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
