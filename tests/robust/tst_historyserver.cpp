// The run history on a PostgreSQL server of the test's own, written by the
// program run from the command line against our relay and simulated target
// on loopback: several beamlines at once, a server that goes away in the
// middle of a run, a schema of another version, a password file.

#include "tests/common/pgserver.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testsupport::PgServer;
using testsupport::SimFixture;

namespace {

// Only the first line of this schedule is used: writeSchedule() makes every entry from it.
const QString demoSchedule = QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv");
const QString database = QStringLiteral("history");

// count Cu K Quick scans after the demo's first entry, each with a data file of its own.
QString writeSchedule(const QString& dir, int count)
{
    // Returns an empty path when either file cannot be opened. The file name depends on the count
    // alone, so two schedules of different lengths can live in one folder, while a second call
    // with the same count rewrites the first file.
    QFile demo(demoSchedule);
    if (!demo.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QString first = QString::fromUtf8(demo.readLine()).trimmed();
    const QString path = QDir(dir).filePath(QStringLiteral("schedule-%1.csv").arg(count));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    for (int i = 1; i <= count; ++i) {
        QString line = first;
        line.replace(QStringLiteral("Cu-foil-0001.dat"), QStringLiteral("Cu-foil-%1.dat").arg(i));
        // Entry number and sample number follow the loop, the latter padded to three digits: for i
        // = 7 the line begins with "7,S007,", and for i = 12 with "12,S012,". The anchor keeps the
        // replacement to the start of the line.
        line.replace(QRegularExpression(QStringLiteral("^1,S001,")),
            QStringLiteral("%1,S%2,").arg(i).arg(i, 3, 10, QLatin1Char('0')));
        out.write(line.toUtf8() + '\n');
    }
    return path;
}

// The demo configuration pointed at the fixture's relay, on the beamline.
QString writeConfig(SimFixture& fx, const QString& beamline)
{
    return testsupport::writeDemoConfig(
        fx.dir(), &fx, 0, { QStringLiteral("BEAMLINE %1").arg(beamline) });
}

// A program run from the command line, on a machine of its own: the data
// folder (where the spool lives) is the machine's.
class Program
{
public:
    explicit Program(const QString& machine, const QStringList& extraEnvironment = {})
    {
        // Starts from the tester's environment and takes out what could change the result: the
        // display settings, so that the run has to manage without a window system, and any
        // password file of the tester's own. Configuration and data go below the machine folder,
        // so two Programs given the same folder share what the first left there.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("PGPASSFILE"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), machine + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), machine + QStringLiteral("/data"));
        // Each pair is split at its first equals sign only, so a value may contain more of them:
        // "QT_LOGGING_RULES=tarvoq.*.debug=true" sets QT_LOGGING_RULES to "tarvoq.*.debug=true".
        // The extras come last and can put back a variable removed above.
        for (const QString& pair : extraEnvironment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
    }
    void start(const QString& config, const QString& schedule, const QString& history)
    {
        // Returns without waiting for the program to end, which lets a test run two programs side
        // by side or stop the server under a running one.
        process.start(QStringLiteral(TARVOQ_PROGRAM_BIN),
            { QStringLiteral("-c"), config, QStringLiteral("--run"), schedule,
                QStringLiteral("--history"), history });
    }
    // The exit status once it ended, -1 when it did not within the time.
    int finish(int timeoutMs = 60000)
    {
        // Has to be called before out, err or said() are read, as the output is collected only
        // here. A program that overruns the time is killed and leaves them empty. One that crashed
        // or was killed from outside gives -2, so no failure can be taken for exit status 0.
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        out += QString::fromLocal8Bit(process.readAllStandardOutput());
        err += QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    QString said() const { return out + err; }

    QProcess process;
    QString out;
    QString err;
};

// The lines the run sent to the target, as the history on the server holds them.
QStringList sentToTarget(PgServer& pg, const QString& db, const QString& run)
{
    // Stripping the prefix leaves the bare command, so "pirsel>Dormik.remote Start" becomes
    // "Start" and can be compared with the fixture's targetCommands(). Sent lines with another
    // address are passed over.
    const QString prefix = QStringLiteral("pirsel>Dormik.remote ");
    QStringList sent;
    for (const QString& line : pg.rows(db,
             QStringLiteral("SELECT line FROM messages WHERE run = %1 AND direction = 'sent'"
                            " ORDER BY id")
                 .arg(run)))
        if (line.startsWith(prefix))
            sent << line.mid(prefix.size());
    return sent;
}

// Every entry of the run once, in the order run, each finished.
void verifyEntries(PgServer& pg, const QString& db, const QString& run, int count)
{
    // Ordering by id rather than by entry_index makes the comparison cover the order of writing
    // too. For a count of 2 the expected rows are "0|finished" and "1|finished"; an entry missing,
    // doubled or out of place makes the lists differ.
    const QStringList entries = pg.rows(db,
        QStringLiteral("SELECT entry_index, outcome FROM entries WHERE run = %1 ORDER BY id")
            .arg(run));
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("%1|finished").arg(i);
    // A failed comparison returns from this helper only: the test is marked as failed, but the
    // calling function carries on.
    QCOMPARE(entries, expected);
}

} // namespace

class TestHistoryServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoBeamlinesWriteOneHistoryAtOnce();
    void serverAwayInTheMiddleOfARun_data();
    void serverAwayInTheMiddleOfARun();
    void killedProgramsRunIsInterruptedOnTheServer();
    void schemaOfAnotherVersion_data();
    void schemaOfAnotherVersion();
    void passwordComesFromThePasswordFileAlone();
    void serverThatNeverAnswersHoldsNothingUp();

private:
    // Shared by all the tests here, so each takes a subfolder name of its own. Reusing a name
    // hands one program's data folder to the next, which the tests of a restart do on purpose and
    // the others must avoid.
    QTemporaryDir machines;
};

void TestHistoryServer::initTestCase()
{
    // A skip in initTestCase() skips every test of the class, so a machine without the server or
    // the Qt driver reports skips instead of failures.
    if (PgServer::binDir().isEmpty())
        QSKIP("The PostgreSQL server is not installed (tools/install-deps.sh installs it).");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("Qt's PostgreSQL driver is not installed (tools/install-deps.sh installs it).");
    QVERIFY(machines.isValid());
}

void TestHistoryServer::twoBeamlinesWriteOneHistoryAtOnce()
{
    PgServer pg;
    QVERIFY2(pg.start(), qPrintable(pg.problem()));
    QVERIFY2(pg.createDatabase(database), qPrintable(pg.problem()));
    SimFixture one;
    SimFixture two;
    // Each beamline has its own relay and target, so what one target received can be told apart
    // from what the other did. The database is all that the two runs write to in common.
    for (SimFixture* fx : { &one, &two }) {
        QVERIFY(fx->startRelay());
        QVERIFY(fx->startTarget({ QStringLiteral("--move-ms"), QStringLiteral("10"),
            QStringLiteral("--meas-ms"), QStringLiteral("20") }));
    }
    const QString schedule = writeSchedule(one.dir(), 12);
    Program a(machines.filePath(QStringLiteral("bl01")));
    Program b(machines.filePath(QStringLiteral("bl02")));
    // Both programs are started before either is waited for; otherwise the runs would follow each
    // other and never write at the same time.
    a.start(writeConfig(one, QStringLiteral("BL01")), schedule, pg.url(database));
    b.start(writeConfig(two, QStringLiteral("BL02")), schedule, pg.url(database));
    QCOMPARE(a.finish(), 0);
    QCOMPARE(b.finish(), 0);

    // Which run gets the lower id depends on which program reaches the server first, so the rows
    // are ordered by beamline. The id is kept aside for the queries below and left out of the
    // comparison by mid(1).
    const QStringList runs = pg.rows(database,
        QStringLiteral("SELECT id, beamline, outcome, started_by FROM runs ORDER BY beamline"));
    QCOMPARE(runs.size(), 2);
    const QStringList first = runs.at(0).split(QLatin1Char('|'));
    const QStringList second = runs.at(1).split(QLatin1Char('|'));
    QCOMPARE(first.mid(1), QStringList({ "BL01", "finished", "command line" }));
    QCOMPARE(second.mid(1), QStringList({ "BL02", "finished", "command line" }));
    verifyEntries(pg, database, first.at(0), 12);
    verifyEntries(pg, database, second.at(0), 12);
    // Each run holds what its own target received, once and in order.
    QCOMPARE(sentToTarget(pg, database, first.at(0)), one.targetCommands());
    QCOMPARE(sentToTarget(pg, database, second.at(0)), two.targetCommands());
    // Without this, two empty lists would satisfy the comparisons above.
    QVERIFY(!one.targetCommands().isEmpty());
    // The server was there throughout: nothing was held.
    QVERIFY2(!a.said().contains(QStringLiteral("held locally")), qPrintable(a.said()));
}

void TestHistoryServer::serverAwayInTheMiddleOfARun_data()
{
    QTest::addColumn<bool>("restartBeforeServerIsBack");
    QTest::newRow("server back while the run goes on") << false;
    QTest::newRow("program run again before the server is back") << true;
}

void TestHistoryServer::serverAwayInTheMiddleOfARun()
{
    QFETCH(bool, restartBeforeServerIsBack);
    PgServer pg;
    QVERIFY2(pg.start(), qPrintable(pg.problem()));
    QVERIFY2(pg.createDatabase(database), qPrintable(pg.problem()));
    SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("10"),
        QStringLiteral("--meas-ms"), QStringLiteral("150") }));
    const QString config = writeConfig(fx, QStringLiteral("BL07"));
    const QString schedule = writeSchedule(fx.dir(), 10);
    // Each row has its own machine folder, so nothing held locally in one can turn up in the
    // other.
    const QString machine = machines.filePath(
        restartBeforeServerIsBack ? QStringLiteral("restarted") : QStringLiteral("stays"));
    // Matches "Start" alone or followed by an argument, but not a longer word that merely begins
    // with it. The target's list keeps growing over successive programs, so the count covers all
    // the runs of the test.
    const auto measurementsStarted = [&fx] {
        return fx.targetCommands().filter(QRegularExpression(QStringLiteral("^Start( |$)"))).size();
    };

    Program first(machine);
    first.start(config, schedule, pg.url(database));
    // Waiting for the second start of ten places the outage within the run, after the history has
    // had time to begin on the server.
    QVERIFY(QTest::qWaitFor([&] { return measurementsStarted() >= 2; }, 20000));
    QVERIFY(pg.stop(true));
    if (!restartBeforeServerIsBack) {
        // The server stays away from the second start to the sixth, and at least part of the run
        // is still ahead when it returns. The measurement time of 150 ms keeps the run from ending
        // before then.
        QVERIFY(QTest::qWaitFor([&] { return measurementsStarted() >= 6; }, 20000));
        QVERIFY2(pg.start(), qPrintable(pg.problem()));
        QCOMPARE(first.finish(), 0);
    } else {
        // The run ends without waiting for the server, and so does the next.
        QCOMPARE(first.finish(), 0);
        // Confirms that the first run ended with the server still down, so its history cannot be
        // complete there yet.
        QVERIFY(!pg.isRunning());
        Program second(machine);
        second.start(config, writeSchedule(fx.dir(), 3), pg.url(database));
        // The first run accounts for ten starts, so the eleventh belongs to the second program.
        // The server therefore returns while that one is running, with the first run's records
        // still waiting in the machine folder they share.
        QVERIFY(QTest::qWaitFor([&] { return measurementsStarted() >= 11; }, 20000));
        QVERIFY2(pg.start(), qPrintable(pg.problem()));
        QCOMPARE(second.finish(), 0);
        QVERIFY2(
            second.out.contains(QStringLiteral("reached the server")), qPrintable(second.said()));
    }
    // The user was told once that the history is held, on the terminal.
    QCOMPARE(first.err.count(QStringLiteral("held locally")), 1);
    // In the other case the first program never sees the server again; there it is the second one
    // that reports reaching it, as checked above.
    if (!restartBeforeServerIsBack)
        QCOMPARE(first.out.count(QStringLiteral("reached the server")), 1);

    const QStringList runs
        = pg.rows(database, QStringLiteral("SELECT id, outcome, beamline FROM runs ORDER BY id"));
    QCOMPARE(runs.size(), restartBeforeServerIsBack ? 2 : 1);
    QStringList sent;
    for (int i = 0; i < runs.size(); ++i) {
        const QStringList run = runs.at(i).split(QLatin1Char('|'));
        QCOMPARE(run.mid(1), QStringList({ "finished", "BL07" }));
        // Ids follow the order of the runs, so index 0 is the run of ten entries and index 1,
        // present only after a restart, the run of three.
        verifyEntries(pg, database, run.at(0), i == 0 ? 10 : 3);
        sent += sentToTarget(pg, database, run.at(0));
    }
    // Every line, once, in the order it went.
    QCOMPARE(sent, fx.targetCommands());
}

void TestHistoryServer::killedProgramsRunIsInterruptedOnTheServer()
{
    PgServer pg;
    QVERIFY2(pg.start(), qPrintable(pg.problem()));
    QVERIFY2(pg.createDatabase(database), qPrintable(pg.problem()));
    SimFixture fx;
    QVERIFY(fx.startRelay());
    // A measurement of five seconds leaves time to see the entry on the server and kill the
    // program before the entry can end.
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("10"),
        QStringLiteral("--meas-ms"), QStringLiteral("5000") }));
    const QString config = writeConfig(fx, QStringLiteral("BL04"));
    const QString machine = machines.filePath(QStringLiteral("killed"));
    Program killed(machine);
    killed.start(config, writeSchedule(fx.dir(), 3), pg.url(database));
    QVERIFY(QTest::qWaitFor(
        [&fx] { return fx.targetLog().contains(QLatin1String("event _EvStartQMeas")); }, 20000));
    // The entry's start has reached the server before the program dies.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return pg.rows(database, QStringLiteral("SELECT count(*) FROM entries"))
                == QStringList { "1" };
        },
        10000));
    // A killed program gets no chance to close its run, so the row stays at "running". finish()
    // then only collects the output and reports the abnormal end as -2.
    killed.process.kill();
    QCOMPARE(killed.finish(), -2);
    QCOMPARE(
        pg.rows(database, QStringLiteral("SELECT outcome FROM runs")), QStringList { "running" });

    // The next program on the machine closes it, at the last trace it left.
    fx.stopTarget();
    // A quick target takes the place of the slow one, so the next run does not spend five seconds
    // on its measurement.
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("10"),
        QStringLiteral("--meas-ms"), QStringLiteral("20") }));
    // It must be the same machine folder: the test is about a program closing the run that an
    // earlier one on its machine left open.
    Program next(machine);
    next.start(config, writeSchedule(fx.dir(), 1), pg.url(database));
    QCOMPARE(next.finish(), 0);
    // The third column is true for a finished run whatever its times. For the interrupted run it
    // requires the run and its entry to have ended at the same moment; were either time missing,
    // the comparison would give null and not "true". One entry was begun in each run, so the join
    // gives one row per run.
    const QStringList runs = pg.rows(database,
        QStringLiteral("SELECT r.outcome, e.outcome, (r.outcome = 'finished' OR r.ended = e.ended)"
                       " FROM runs r"
                       " JOIN entries e ON e.run = r.id ORDER BY r.id, e.id"));
    QCOMPARE(runs, QStringList({ "interrupted|interrupted|true", "finished|finished|true" }));
}

void TestHistoryServer::schemaOfAnotherVersion_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<bool>("upgraded");
    // Neighbouring literals join into one statement and the commas separate the statements, so a
    // comma lost between two of them would merge them. The runs table has no beamline column, and
    // steps 1 and 2 are recorded as applied, which leaves step 3 for the program. The finished run
    // is there to show that old data survives.
    const QStringList oldTables {
        "CREATE TABLE runs (id BIGSERIAL PRIMARY KEY, started TEXT NOT NULL, ended TEXT,"
        " schedule_file TEXT NOT NULL, schedule_sha256 TEXT NOT NULL,"
        " outcome TEXT NOT NULL DEFAULT 'running', started_by TEXT NOT NULL, owner TEXT,"
        " relay TEXT, target TEXT)",
        "CREATE TABLE entries (id BIGSERIAL PRIMARY KEY, run BIGINT NOT NULL REFERENCES runs(id)"
        " ON DELETE CASCADE, entry_index INTEGER NOT NULL, values_line TEXT NOT NULL,"
        " started TEXT NOT NULL, move_ended TEXT, measurement_started TEXT,"
        " measurement_ended TEXT, ended TEXT, outcome TEXT NOT NULL DEFAULT 'running',"
        " reason TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE messages (id BIGSERIAL PRIMARY KEY, run BIGINT NOT NULL REFERENCES"
        " runs(id) ON DELETE CASCADE, time TEXT NOT NULL, direction TEXT NOT NULL,"
        " line TEXT NOT NULL)",
        "CREATE TABLE schema_steps (step INTEGER PRIMARY KEY, applied TEXT NOT NULL)",
        "INSERT INTO schema_steps VALUES (1, 'then'), (2, 'then')",
        "INSERT INTO runs (started, ended, schedule_file, schedule_sha256, outcome, started_by)"
        " VALUES ('2026-01-02T03:04:05.000Z', '2026-01-02T04:00:00.000Z', 'old.csv', '',"
        " 'finished', 'window')",
    };
    QTest::newRow("an older schema is upgraded") << oldTables << true;
    // The same tables with one more step recorded, 99, which is above the highest step the upgrade
    // reaches.
    QTest::newRow("a newer schema is refused and left as it is")
        << (oldTables + QStringList { "INSERT INTO schema_steps VALUES (99, 'later')" }) << false;
}

void TestHistoryServer::schemaOfAnotherVersion()
{
    QFETCH(QStringList, before);
    QFETCH(bool, upgraded);
    PgServer pg;
    QVERIFY2(pg.start(), qPrintable(pg.problem()));
    QVERIFY2(pg.createDatabase(database), qPrintable(pg.problem()));
    QVERIFY2(pg.exec(database, before), qPrintable(pg.problem()));
    SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("10"),
        QStringLiteral("--meas-ms"), QStringLiteral("20") }));
    // The data tag serves as folder name, so the two rows do not share local data.
    Program program(machines.filePath(QString::fromLatin1(QTest::currentDataTag())));
    program.start(
        writeConfig(fx, QStringLiteral("BL02")), writeSchedule(fx.dir(), 2), pg.url(database));
    // The run goes on either way.
    QCOMPARE(program.finish(), 0);
    QVERIFY2(program.out.contains(QStringLiteral("The run finished")), qPrintable(program.said()));

    if (upgraded) {
        const QStringList runs = pg.rows(
            database, QStringLiteral("SELECT schedule_file, beamline FROM runs ORDER BY id"));
        // Exactly one step is added, and the two already recorded are not applied again.
        QCOMPARE(pg.rows(database, QStringLiteral("SELECT step FROM schema_steps ORDER BY step")),
            QStringList({ "1", "2", "3" }));
        QCOMPARE(runs.size(), 2);
        // The old run has no beamline, so nothing follows the separator. The new run's file is
        // compared by its ending because the path before it depends on the temporary folder.
        QCOMPARE(runs.at(0), QStringLiteral("old.csv|"));
        QVERIFY2(
            runs.at(1).endsWith(QStringLiteral("schedule-2.csv|BL02")), qPrintable(runs.at(1)));
        QVERIFY2(!program.err.contains(QStringLiteral("newer")), qPrintable(program.err));
    } else {
        QVERIFY2(
            program.err.contains(QStringLiteral("newer version of the program (schema step 99")),
            qPrintable(program.said()));
        QCOMPARE(program.err.count(QStringLiteral("newer version")), 1);
        // The old run is still the only one and 99 still the highest step: the refused program
        // wrote neither a run nor a step of its own.
        QCOMPARE(pg.rows(database, QStringLiteral("SELECT schedule_file FROM runs")),
            QStringList({ "old.csv" }));
        QCOMPARE(pg.rows(database, QStringLiteral("SELECT max(step) FROM schema_steps")),
            QStringList({ "99" }));
    }
}

void TestHistoryServer::passwordComesFromThePasswordFileAlone()
{
    const QString secret = QStringLiteral("Horse-Battery-7734");
    PgServer pg;
    QVERIFY2(pg.start(), qPrintable(pg.problem()));
    // The role has to exist before createDatabase() names it.
    QVERIFY2(pg.exec(QStringLiteral("postgres"),
                 { QStringLiteral("CREATE ROLE station LOGIN PASSWORD '%1'").arg(secret) }),
        qPrintable(pg.problem()));
    QVERIFY2(pg.createDatabase(database, QStringLiteral("station")), qPrintable(pg.problem()));
    // Makes the server ask this role for its password on loopback connections. If it let the role
    // in without one, the run would succeed even with the password file ignored, and the test
    // would prove nothing.
    QVERIFY2(pg.requireInHba(QStringLiteral("host all station 127.0.0.1/32 scram-sha-256")),
        qPrintable(pg.problem()));
    SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("10"),
        QStringLiteral("--meas-ms"), QStringLiteral("20") }));
    const QString config = writeConfig(fx, QStringLiteral("BL03"));
    const QString schedule = writeSchedule(fx.dir(), 2);
    const QString passFile = QDir(fx.dir()).filePath(QStringLiteral("pgpass"));
    {
        // The inner block closes the file, and so writes it out, before the program starts. The
        // fields are host, port, database, user and password, the order libpq expects.
        QFile file(passFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        file.write(QStringLiteral("127.0.0.1:%1:%2:station:%3\n")
                       .arg(pg.port())
                       .arg(database, secret)
                       .toUtf8());
        // libpq reads a password file only its owner can read.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    const QString machine = machines.filePath(QStringLiteral("password"));
    const QString url = pg.url(database, QStringLiteral("station"));
    // The program's debug output too, as a log would keep it.
    Program program(machine,
        { QStringLiteral("PGPASSFILE=") + passFile,
            QStringLiteral("QT_LOGGING_RULES=tarvoq.*.debug=true") });
    program.start(config, schedule, url);
    QCOMPARE(program.finish(), 0);
    QVERIFY2(!program.said().contains(QStringLiteral("held locally")), qPrintable(program.said()));
    const QStringList runs
        = pg.rows(database, QStringLiteral("SELECT beamline, outcome FROM runs"));
    QCOMPARE(runs, QStringList({ "BL03|finished" }));

    // A URL that carries a password is refused, and does not show it.
    Program withPassword(machine);
    withPassword.start(config, schedule,
        QStringLiteral("postgresql://station:%1@127.0.0.1:%2/%3")
            .arg(secret)
            .arg(pg.port())
            .arg(database));
    // A refused history address does not fail the run: the exit status is still 0, and the count
    // below stays at the one run recorded before.
    QCOMPARE(withPassword.finish(), 0);
    QVERIFY2(
        withPassword.err.contains(QStringLiteral("password file")), qPrintable(withPassword.err));
    QCOMPARE(pg.rows(database, QStringLiteral("SELECT count(*) FROM runs")), QStringList({ "1" }));

    // Neither the terminal, nor the history on the server, nor the files the
    // program keeps show the password.
    for (const Program* p : { &program, &withPassword })
        QVERIFY2(!p->said().contains(secret), qPrintable(p->said()));
    // A row cast to text holds all its columns, so one pattern searches the whole row. In '%%1%'
    // only the %1 is replaced, which leaves the password between two SQL wildcards.
    QCOMPARE(pg.rows(database,
                 QStringLiteral("SELECT count(*) FROM runs r JOIN messages m ON m.run = r.id"
                                " WHERE r::text LIKE '%%1%' OR m::text LIKE '%%1%'")
                     .arg(secret)),
        QStringList({ "0" }));
    // Both programs used this folder, so the search covers what each of them kept, hidden files
    // included. The password file itself lies in the fixture's folder and is not searched.
    QDirIterator files(machine, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        ++read;
    }
    // An empty folder would pass the loop without a single check, so at least one file must have
    // been read.
    QVERIFY(read > 0);
}

void TestHistoryServer::serverThatNeverAnswersHoldsNothingUp()
{
    // Takes connections (the system completes them) and never says a word.
    QTcpServer silent;
    // The system picks a free port. No connection is ever taken up or answered here, so the
    // program can connect but gets no reply to its first message.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("10"),
        QStringLiteral("--meas-ms"), QStringLiteral("20") }));
    Program program(machines.filePath(QStringLiteral("silent")));
    program.start(writeConfig(fx, QStringLiteral("BL05")), writeSchedule(fx.dir(), 3),
        QStringLiteral("postgresql://tarvoq@127.0.0.1:%1/history").arg(silent.serverPort()));
    // If the program waited for the silent server without end, finish() would give up after its 60
    // seconds and return -1.
    QCOMPARE(program.finish(), 0);
    QVERIFY2(program.out.contains(QStringLiteral("The run finished: 3 entries")),
        qPrintable(program.said()));
    // The user is told once for the whole run, not again for each of the three entries.
    QCOMPARE(program.err.count(QStringLiteral("held locally")), 1);
}

// Runs the tests on a QCoreApplication, so they need no display; the program under test is a
// separate process.
QTEST_GUILESS_MAIN(TestHistoryServer)
#include "tst_historyserver.moc"
