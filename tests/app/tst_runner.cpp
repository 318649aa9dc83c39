// The program run from the command line without a display (--run, --check,
// --help, --version), as a child process against our relay server and
// simulated target on loopback: its lines, its exit status and the run
// history it leaves.

#include "exec/history.h"
#include "tests/common/crystalcases.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using testsupport::SimFixture;

namespace {

const QString demoSchedule = QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv");

// The demo's first two entries, Cu K Quick scans.
QString twoEntrySchedule(const QString& dir)
{
    QFile demo(demoSchedule);
    if (!demo.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QList<QByteArray> lines = demo.readAll().split('\n');
    const QString path = QDir(dir).filePath(QStringLiteral("two.csv"));
    QFile out(path);
    // An empty path tells the caller of a failure. On success the file is closed, and so written
    // out, when it goes out of scope at the return.
    if (lines.size() < 2 || !out.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    out.write(lines.at(0) + '\n' + lines.at(1) + '\n');
    return path;
}

// What a finished program left. A status of -1 means it did not start or did not end in time, -2
// that it crashed; otherwise it is the program's own exit code.
struct Result
{
    int status = -1;
    // Split at line feeds, so output that ends in one leaves an empty last element.
    QStringList out;
    QString err;
};

// Blocks until the program ends, which suits runs that need nothing from outside. Tests that send
// a signal or break a connection midway start their own QProcess instead.
Result runProgram(const QStringList& args, int timeoutMs = 60000, const QString& loggingRules = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program's debug output as a user has it unless rules are given.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!loggingRules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
    // No display: the program must not need one.
    env.remove(QStringLiteral("DISPLAY"));
    // The platform plugin setting goes as well: a test environment that asks for an offscreen
    // platform would otherwise hide a program that needs a display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Settings and data of the program's own, not the user's.
    static QTemporaryDir home;
    // The directory is static, so settings and data written by one call are still there for the
    // next, and it is removed when the test program exits.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVOQ_PROGRAM_BIN), args);
    Result r;
    // A program that hangs is killed and waited for, so that it does not outlive the test; the
    // default status of -1 then matches none of the expected values.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash has no meaningful exit code, so it gets a value of its own and cannot pass for an
    // orderly status of 1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Starts the demo schedule on a target whose measurements take 5 s and waits
// until the first one runs; returns the history file, empty on failure.
QString startLongRun(SimFixture& fx, QProcess& p)
{
    if (!fx.startRelay()
        || !fx.startTarget({ QStringLiteral("--meas-ms"), QStringLiteral("5000") }))
        return QString();
    const QString config = testsupport::writeDemoConfig(fx.dir(), &fx);
    const QString history = QDir(fx.dir()).filePath(QStringLiteral("history.sqlite"));
    // The process belongs to the caller, who signals it and waits for its end. It is started here
    // directly, so it has the environment of the test and not the one runProgram sets up.
    p.start(QStringLiteral(TARVOQ_PROGRAM_BIN),
        { QStringLiteral("-c"), config, QStringLiteral("--run"), demoSchedule,
            QStringLiteral("--history"), history });
    if (!p.waitForStarted())
        return QString();
    // Waits for the target's log, not for the program's output: the measurement is then known to
    // be under way, and the caller has most of its 5 s to interrupt it.
    if (!QTest::qWaitFor(
            [&] { return fx.targetLog().contains(QLatin1String("event _EvStartQMeas")); }, 15000))
        return QString();
    return history;
}

// The relay lets a node send as fast as it likes: a flooding target is not cut off.
const QStringList unlimitedRelay { QStringLiteral("--max-line-rate"), QStringLiteral("0"),
    QStringLiteral("--max-byte-rate"), QStringLiteral("0") };

// The messages of a run in the history: received lines, and the notes.
void countMessages(RunHistory& h, qint64 run, int& received, QStringList& notes)
{
    // The count starts anew but notes is appended to, so the caller passes an empty list. Sent
    // lines go into neither.
    received = 0;
    for (const RunHistory::Message& m : h.messages(run)) {
        if (m.direction == QLatin1String("received"))
            ++received;
        else if (m.direction == QLatin1String("note"))
            notes << m.line;
    }
}

} // namespace

// Tests that need a relay and target create their own SimFixture, whose directory also holds the
// history files, so the run of one test does not show up in another's. The order of the tests does
// not matter for them.
class TestRunner : public QObject
{
    Q_OBJECT

private slots:
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void demoScheduleRunsToTheEnd();
    void entriesConvertWithTheirOwnCrystal_data();
    void entriesConvertWithTheirOwnCrystal();
    void exitStatus_data();
    void exitStatus();
    void signalStopsTheRunCleanly();
    void killedRunIsInterruptedInTheHistory();
    void floodOfReportsIsCountedNotKept_data();
    void floodOfReportsIsCountedNotKept();
    void signalStopsARunUnderAFlood();
    void recoversByItself_data();
    void recoversByItself();
    void watchdogGoesOnWithTheNextEntry();
    void watchdogNotifiesAndRepeats();
    void checkPrintsFindings();
    void checkReportsWhatTheImportCouldNotRead_data();
    void checkReportsWhatTheImportCouldNotRead();
    void debugOutputIsQuietUnlessAskedFor_data();
    void debugOutputIsQuietUnlessAskedFor();
};

void TestRunner::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--help lists the run option") << "--help"
                                                 << "--run <FILE>";
    QTest::newRow("--version gives the version") << "--version"
                                                 << "tarvoq 0.";
}

void TestRunner::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    // No configuration is passed and no relay runs, so both options have to be answered before
    // either is needed.
    const Result r = runProgram({ option }, 20000);
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.join(QLatin1Char('\n')).contains(expected),
        qPrintable(r.out.join(QLatin1Char('\n'))));
}

void TestRunner::demoScheduleRunsToTheEnd()
{
    SimFixture fx;
    QVERIFY(fx.startRelay());
    // Moves of 30 ms and measurements of 60 ms bring the demo down to seconds while keeping the
    // two phases apart.
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("30"),
        QStringLiteral("--meas-ms"), QStringLiteral("60") }));
    const QString config = testsupport::writeDemoConfig(fx.dir(), &fx);
    QVERIFY(!config.isEmpty());
    const QString history = QDir(fx.dir()).filePath(QStringLiteral("history.sqlite"));

    const Result r = runProgram({ QStringLiteral("-c"), config, QStringLiteral("--run"),
        demoSchedule, QStringLiteral("--history"), history });
    // The status is checked first, with the error output as the message, because the later checks
    // would say little about a run that failed early.
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // One line per step, naming every entry.
    const QString out = r.out.join(QLatin1Char('\n'));
    // Without a desktop there is nothing to say about desktop notifications:
    // the log has it, the terminal does not.
    const QString said = out + r.err;
    QVERIFY2(!said.contains(QStringLiteral("notification"), Qt::CaseInsensitive), qPrintable(said));
    // Each name is the position, the total, the element and the edge. Both a start and a done line
    // are looked for under it.
    for (const QString& name : { QStringLiteral("entry 1/4 Cu K"), QStringLiteral("entry 2/4 Cu K"),
             QStringLiteral("entry 3/4 Fe K"), QStringLiteral("entry 4/4 Pb L3") }) {
        QVERIFY2(out.contains(name + QStringLiteral(" start")), qPrintable(out));
        QVERIFY2(out.contains(name + QStringLiteral(" done")), qPrintable(out));
    }
    QVERIFY(out.contains(QRegularExpression(QStringLiteral("elapsed .* ends ~\\d\\d:\\d\\d"))));
    QVERIFY(out.contains(QStringLiteral("The run finished: 4 entries")));

    // The history holds the run, its four entries and what was sent, which
    // is what the target received.
    RunHistory h;
    // Opened after the program has ended, so what is read here is what it left on disk.
    QVERIFY(h.open(history));
    QCOMPARE(h.integrityCheck(), QStringLiteral("ok"));
    const QVector<RunHistory::Run> runs = h.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().outcome, QStringLiteral("finished"));
    QCOMPARE(runs.first().startedBy, QStringLiteral("command line"));
    // The run is tied to its schedule by a hash of the file, which the test computes with the same
    // function.
    QCOMPARE(runs.first().scheduleHash, RunHistory::fileHash(demoSchedule));
    const QVector<RunHistory::Entry> entries = h.entries(runs.first().id);
    QCOMPARE(entries.size(), 4);
    for (const RunHistory::Entry& e : entries)
        QCOMPARE(e.outcome, QStringLiteral("finished"));
    // The third entry keeps the fields of its schedule line, beginning with holder 3 and sample
    // S003.
    QVERIFY(entries.at(2).values.startsWith(QStringLiteral("3,S003,")));
    QStringList sent;
    const QString prefix = QStringLiteral("pirsel>Dormik.remote ");
    // Only sent lines addressed to the target are taken, and the address is cut off:
    // "pirsel>Dormik.remote SelectAtom 82" becomes "SelectAtom 82", the form in which the fixture
    // lists what the target received.
    for (const RunHistory::Message& m : h.messages(runs.first().id))
        if (m.direction == QLatin1String("sent") && m.line.startsWith(prefix))
            sent << m.line.mid(prefix.size());
    // Comparing whole lists checks order and number too, so a command lost, doubled or recorded
    // out of turn fails here.
    QCOMPARE(sent, fx.targetCommands());
    // 82 is the atomic number of lead, the element of the fourth entry, so the commands reach to
    // the end of the schedule.
    QVERIFY(sent.contains(QStringLiteral("SelectAtom 82")));

    // A second run learns from the first: the demo's nominal 12 minutes are
    // a few seconds on this target, and the estimate says so.
    const Result again = runProgram({ QStringLiteral("-c"), config, QStringLiteral("--run"),
        demoSchedule, QStringLiteral("--history"), history });
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QVERIFY2(again.out.first().contains(QRegularExpression(QStringLiteral("estimated \\d+ s$"))),
        qPrintable(again.out.first()));
    // This looks back at the first run, which had no history to learn from and so gave its
    // estimate in minutes.
    QVERIFY2(r.out.first().contains(QStringLiteral(" min")), qPrintable(r.out.first()));
    // The history was opened before the second run and is still open, so it has to see a run that
    // another process has added since.
    QCOMPARE(h.runs().size(), 2);
}

void TestRunner::entriesConvertWithTheirOwnCrystal_data()
{
    QTest::addColumn<QList<int>>("order");
    // The day number is the seed: the orders change from day to day but stay the same within one,
    // and the row name shows the order that failed.
    const quint32 seed = quint32(QDate::currentDate().toJulianDay());
    // The list begins with the orders of a single entry, one for each case. The loop skips as many
    // orders as there are cases to reach those of the whole schedule.
    const QList<QList<int>> orders = crystalcases::orders(seed, 1);
    // The whole schedule in three orders; each entry alone is the core's test.
    for (const QList<int>& order : orders.mid(crystalcases::cases().size()))
        QTest::addRow("entries %s", qPrintable(crystalcases::orderName(order))) << order;
}

void TestRunner::entriesConvertWithTheirOwnCrystal()
{
    QFETCH(QList<int>, order);
    SimFixture fx;
    QVERIFY(fx.startRelay());
    // Nothing here depends on timing, so moves and measurements take no time.
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("0"),
        QStringLiteral("--meas-ms"), QStringLiteral("0") }));
    const QString config = testsupport::writeDemoConfig(fx.dir(), &fx);
    QVERIFY(!config.isEmpty());
    const QString path = QDir(fx.dir()).filePath(QStringLiteral("schedule.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(crystalcases::scheduleText(order).toUtf8());
    file.close();

    const Result r = runProgram({ QStringLiteral("-c"), config, QStringLiteral("--run"), path,
        QStringLiteral("--history"), QDir(fx.dir()).filePath(QStringLiteral("history.sqlite")) });
    QVERIFY2(r.status == 0, qPrintable(r.err + r.out.join(QLatin1Char('\n'))));
    // The same order that wrote the schedule gives the commands to expect. An empty result means
    // they agree; otherwise it is the text of the failure.
    const QString differs = crystalcases::mismatch(order, fx.targetCommands());
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// The rows separate two kinds of failure: 1 when a run began and an entry failed, 2 when no run
// could begin, be it for the schedule or for the relay.
void TestRunner::exitStatus_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("relay");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");

    // Xx is no element, so the check would refuse this schedule; --force lets the run start and
    // fail at the entry itself.
    QTest::newRow("a failed entry, forced past the check gives 1")
        << "1,S1,c,,a.dat,Xx,K,-,-,-,Quick,Trans,Standard,XAFS,MyBlock.prm,300,1,eV\n"
        << QStringList { QStringLiteral("--force") } << true << 1 << "The run failed at entry 1";
    QTest::newRow("an unknown element without --force gives 2 and sends nothing")
        << "1,S1,c,,a.dat,Xx,K,-,-,-,Quick,Trans,Standard,XAFS,MyBlock.prm,300,1,eV\n"
        << QStringList() << true << 2 << "nothing was sent";
    QTest::newRow("a file of prose is no schedule: 2")
        << "This is a letter.\nIt holds no schedule at all.\n"
        << QStringList() << true << 2 << "nothing was sent";
    // The schedule is a good one here, so the status can only come from the connection.
    QTest::newRow("no relay to connect to gives 2")
        << "1,S1,c,,a.dat,Cu,K,-,-,-,Quick,Trans,Standard,XAFS,MyBlock.prm,300,1,eV\n"
        << QStringList() << false << 2 << "no connection to the relay";
}

void TestRunner::exitStatus()
{
    QFETCH(QString, schedule);
    QFETCH(QStringList, extra);
    QFETCH(bool, relay);
    QFETCH(int, status);
    QFETCH(QString, says);

    SimFixture fx;
    QString config;
    if (relay) {
        QVERIFY(fx.startRelay());
        QVERIFY(fx.startTarget());
        config = testsupport::writeDemoConfig(fx.dir(), &fx);
    } else {
        // The configuration names a port on which the test starts nothing, and the fixture serves
        // just for its directory.
        config = testsupport::writeDemoConfig(fx.dir(), nullptr, testsupport::freePort());
    }
    const QString file = QDir(fx.dir()).filePath(QStringLiteral("schedule.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    f.write(schedule.toUtf8());
    f.close();

    const Result r = runProgram(QStringList { QStringLiteral("-c"), config, QStringLiteral("--run"),
                                    file, QStringLiteral("--history"), QStringLiteral("-") }
        + extra);
    QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + QLatin1Char(' ') + r.err));
    // The expected words may come on either stream, so both are searched together.
    const QString said = r.err + r.out.join(QLatin1Char('\n'));
    QVERIFY2(said.contains(says), qPrintable(said));
    // The status alone does not show that the target was left alone, so its own list is asked.
    // Without a relay there is no target to ask.
    if (status == 2 && relay)
        QVERIFY(fx.targetCommands().filter(QStringLiteral("SelectAtom")).isEmpty());
}

void TestRunner::signalStopsTheRunCleanly()
{
    SimFixture fx;
    QProcess p;
    const QString history = startLongRun(fx, p);
    QVERIFY(!history.isEmpty());
    p.terminate(); // SIGTERM
    QVERIFY(p.waitForFinished(15000));
    // A process that dies of the signal counts as crashed, so a normal exit shows that the program
    // handled SIGTERM and ended by itself.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QStringLiteral("stopped")));

    RunHistory h;
    QVERIFY(h.open(history));
    QCOMPARE(h.runs().size(), 1);
    QCOMPARE(h.runs().first().outcome, QStringLiteral("stopped"));
    // The entry being measured has to be closed along with the run; otherwise the history would
    // show a stopped run with an open entry.
    QCOMPARE(h.entries(h.runs().first().id).first().outcome, QStringLiteral("stopped"));
}

void TestRunner::killedRunIsInterruptedInTheHistory()
{
    SimFixture fx;
    QProcess p;
    const QString history = startLongRun(fx, p);
    QVERIFY(!history.isEmpty());
    p.kill(); // SIGKILL: nothing of the program runs after it
    QVERIFY(p.waitForFinished(15000));

    RunHistory h;
    QVERIFY(h.open(history));
    // The kill can fall between any two writes, and the database has to be sound all the same.
    QCOMPARE(h.integrityCheck(), QStringLiteral("ok"));
    QCOMPARE(h.runs().size(), 1);
    // The killed program had no chance to record how the run ended, yet the history must not show
    // it as finished or still going.
    QCOMPARE(h.runs().first().outcome, QStringLiteral("interrupted"));
    const QVector<RunHistory::Entry> entries = h.entries(h.runs().first().id);
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries.first().outcome, QStringLiteral("interrupted"));
}

// Both rows repeat reports about the progress of a run, not unknown lines, so the program cannot
// just discard them by name.
void TestRunner::floodOfReportsIsCountedNotKept_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("the axis reported idle again and again") << QStringLiteral("_EvMovingCurTh 0");
    QTest::newRow("the measurement's start reported again and again")
        << QStringLiteral("_EvStartQMeas");
}

void TestRunner::floodOfReportsIsCountedNotKept()
{
    QFETCH(QString, event);
    SimFixture fx;
    // Without these options the relay's own rate limits would act on the target, and the program
    // would never meet the full flood.
    QVERIFY(fx.startRelay(unlimitedRelay));
    QVERIFY(fx.startTarget(
        { QStringLiteral("--meas-ms"), QStringLiteral("1500"), QStringLiteral("--flood"),
            QStringLiteral("100000"), QStringLiteral("--flood-event"), event }));
    QTemporaryDir dir;
    const QString schedule = twoEntrySchedule(dir.path());
    QVERIFY(!schedule.isEmpty());
    const QString config = testsupport::writeDemoConfig(fx.dir(), &fx);
    const QString history = QDir(fx.dir()).filePath(QStringLiteral("history.sqlite"));

    const Result r = runProgram({ QStringLiteral("-c"), config, QStringLiteral("--run"), schedule,
        QStringLiteral("--history"), history });
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Makes sure there was a flood at all; without one the limit on received lines below would
    // prove nothing.
    QVERIFY2(
        fx.targetLog().contains(QLatin1String("flood ended after")), qPrintable(fx.targetLog()));

    // Both entries ran; what the run used is kept, the flood only as a
    // sample and its count.
    RunHistory h;
    QVERIFY(h.open(history));
    const QVector<RunHistory::Run> runs = h.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().outcome, QStringLiteral("finished"));
    const QVector<RunHistory::Entry> entries = h.entries(runs.first().id);
    QCOMPARE(entries.size(), 2);
    for (const RunHistory::Entry& e : entries) {
        QCOMPARE(e.outcome, QStringLiteral("finished"));
        // The end of each measurement was noticed and timed among the repeated reports.
        QVERIFY(e.measurementEnded.isValid());
    }
    int received = 0;
    QStringList notes;
    countMessages(h, runs.first().id, received, notes);
    // Compare this with the note checked below: at most 200 lines are kept where at least 1000
    // were left out.
    QVERIFY2(received <= 200, qPrintable(QString::number(received)));
    // One note sums up the whole run, however many entries it has; a note for each of the two
    // would fail here.
    QCOMPARE(notes.size(), 1);
    // Four digits or more, so a count below 1000 does not pass.
    QVERIFY2(notes.first().contains(
                 QRegularExpression(QStringLiteral("^\\d{4,} lines the run did not use"))),
        qPrintable(notes.first()));
}

void TestRunner::signalStopsARunUnderAFlood()
{
    SimFixture fx;
    QVERIFY(fx.startRelay(unlimitedRelay));
    // A measurement of 60 s outlasts the waits below, so the run cannot finish by itself and pass
    // for a stopped one.
    QVERIFY(fx.startTarget({ QStringLiteral("--meas-ms"), QStringLiteral("60000"),
        QStringLiteral("--flood"), QStringLiteral("100000") }));
    const QString config = testsupport::writeDemoConfig(fx.dir(), &fx);
    const QString history = QDir(fx.dir()).filePath(QStringLiteral("history.sqlite"));
    QProcess p;
    p.start(QStringLiteral(TARVOQ_PROGRAM_BIN),
        { QStringLiteral("-c"), config, QStringLiteral("--run"), demoSchedule,
            QStringLiteral("--history"), history });
    QVERIFY(p.waitForStarted());
    // The flood has gone on for a second or more.
    QVERIFY2(
        QTest::qWaitFor([&] { return fx.targetLog().contains(QLatin1String("flooded ")); }, 20000),
        qPrintable(fx.targetLog()));
    // If the flood had already ended the program, the signal below would test nothing.
    QCOMPARE(p.state(), QProcess::Running);

    p.terminate(); // SIGTERM
    // A program that worked through its backlog of lines before looking at the signal would miss
    // this limit.
    QVERIFY2(p.waitForFinished(5000), "the run did not end within 5 s of SIGTERM");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);

    RunHistory h;
    QVERIFY(h.open(history));
    QCOMPARE(h.runs().size(), 1);
    QCOMPARE(h.runs().first().outcome, QStringLiteral("stopped"));
    int received = 0;
    QStringList notes;
    countMessages(h, h.runs().first().id, received, notes);
    QVERIFY2(received <= 200, qPrintable(QString::number(received)));
    // The count of unused lines is written even when the run is cut short, not only at a regular
    // finish.
    QCOMPARE(notes.size(), 1);
}

void TestRunner::recoversByItself_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("configLines");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<QString>("runOutcome");

    // Three attempts for two schedule entries: the first is interrupted, its redo finishes, then
    // the second entry finishes.
    const QStringList redone { "interrupted", "finished", "finished" };
    QTest::newRow("relay killed and back: the entry is redone")
        << "relay" << QStringList() << 0 << redone << "finished";
    QTest::newRow("target killed and back: the entry is redone")
        << "target" << QStringList() << 0 << redone << "finished";
    // The relay stays down in this row, and the single attempt shows that neither a redo nor the
    // second entry was begun.
    QTest::newRow("ON_INTERRUPT stop ends the run at the entry")
        << "relay" << QStringList { "ON_INTERRUPT stop" } << 1 << QStringList { "interrupted" }
        << "interrupted";
    // With no redo allowed the lost entry counts as failed at once. The second entry still
    // finishes, but the run as a whole is failed and the status is 1.
    QTest::newRow("beyond REDO_LIMIT the entry fails and the run goes on")
        << "target" << QStringList { "REDO_LIMIT 0" } << 1 << QStringList { "failed", "finished" }
        << "failed";
}

void TestRunner::recoversByItself()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, configLines);
    QFETCH(int, status);
    QFETCH(QStringList, attempts);
    QFETCH(QString, runOutcome);

    SimFixture fx;
    QVERIFY(fx.startRelay());
    // Long enough a first measurement that the fault falls into it.
    QVERIFY(fx.startTarget({ QStringLiteral("--meas-ms"), QStringLiteral("2000"),
        QStringLiteral("--move-ms"), QStringLiteral("0") }));
    const QString config = testsupport::writeDemoConfig(fx.dir(), &fx, 0, configLines);
    const QString schedule = twoEntrySchedule(fx.dir());
    const QString history = QDir(fx.dir()).filePath(QStringLiteral("history.sqlite"));
    QProcess p;
    p.start(QStringLiteral(TARVOQ_PROGRAM_BIN),
        { QStringLiteral("-c"), config, QStringLiteral("--run"), schedule,
            QStringLiteral("--history"), history });
    QVERIFY(p.waitForStarted());
    // The fault has to strike during the measurement, so the test waits for its start and does not
    // rely on a fixed delay.
    QTRY_VERIFY_WITH_TIMEOUT(fx.targetLog().contains(QLatin1String("event _EvStartQMeas")), 15000);
    QString err;
    if (fault == QLatin1String("relay")) {
        fx.killRelay();
        // Each read empties the process's buffer, so the pieces are added up over the repeated
        // tries; a message split between two reads is still found.
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromLocal8Bit(p.readAllStandardError()))
                                     .contains(QStringLiteral("Relay lost at entry 1")),
            10000);
        // The relay returns only where the run is expected to go on. In the stop row the program
        // has to end without it.
        if (status == 0)
            QVERIFY(fx.startRelay());
    } else {
        // The new target is started only after the program has reported the old one gone; a
        // quicker exchange might pass unnoticed. It measures for 100 ms in place of 2000, which
        // keeps the redo short.
        fx.killTarget();
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromLocal8Bit(p.readAllStandardError()))
                                     .contains(QStringLiteral("left the relay")),
            10000);
        QVERIFY(fx.startTarget({ QStringLiteral("--meas-ms"), QStringLiteral("100"),
            QStringLiteral("--move-ms"), QStringLiteral("0") }));
    }
    // The state is asked first because waitForFinished returns false for a process that has
    // already ended, as the one in the stop row may have.
    QVERIFY2(p.state() == QProcess::NotRunning || p.waitForFinished(40000), qPrintable(err));
    err += QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == status, qPrintable(err));
    // The redo is told on the terminal as in the window.
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // The message is expected just when more than one attempt finished: twice in the redone rows,
    // once in the REDO_LIMIT row and not at all in the stop row.
    QCOMPARE(out.contains(QStringLiteral("Measuring entry 1 again.")),
        attempts.count(QStringLiteral("finished")) > 1);

    RunHistory h;
    QVERIFY(h.open(history));
    const QVector<RunHistory::Run> runs = h.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().outcome, runOutcome);
    QStringList outcomes;
    // The history holds one record for each attempt, so an entry that was redone appears twice.
    for (const RunHistory::Entry& e : h.entries(runs.first().id))
        outcomes << e.outcome;
    QCOMPARE(outcomes, attempts);
}

void TestRunner::watchdogGoesOnWithTheNextEntry()
{
    SimFixture fx;
    QVERIFY(fx.startRelay());
    // The first measurement's end never comes, although the target is done.
    QVERIFY(fx.startTarget(
        { QStringLiteral("--meas-ms"), QStringLiteral("100"), QStringLiteral("--move-ms"),
            QStringLiteral("0"), QStringLiteral("--drop"), QStringLiteral("_EvEndQMeas:1") }));
    // A factor of 0 takes the expected duration out of the reckoning and leaves the margin, so the
    // watchdog acts after 2 s.
    const QString config = testsupport::writeDemoConfig(fx.dir(), &fx, 0,
        { QStringLiteral("WATCHDOG_ACTION next"), QStringLiteral("WATCHDOG_FACTOR 0"),
            QStringLiteral("WATCHDOG_MARGIN_S 2") });
    const QString history = QDir(fx.dir()).filePath(QStringLiteral("history.sqlite"));
    const Result r = runProgram({ QStringLiteral("-c"), config, QStringLiteral("--run"),
        twoEntrySchedule(fx.dir()), QStringLiteral("--history"), history });
    // Going on with the next entry does not make up for the failed one: the status is 1 although
    // the second entry finishes.
    QVERIFY2(r.status == 1, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("waiting longer than expected")), qPrintable(r.err));
    RunHistory h;
    QVERIFY(h.open(history));
    const QVector<RunHistory::Entry> entries = h.entries(h.runs().first().id);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).outcome, QStringLiteral("failed"));
    // The reason tells a missing report apart from a failure the target announced.
    QCOMPARE(entries.at(0).reason, QStringLiteral("no end of measurement"));
    QCOMPARE(entries.at(1).outcome, QStringLiteral("finished"));
    QCOMPARE(h.runs().first().outcome, QStringLiteral("failed"));
}

void TestRunner::watchdogNotifiesAndRepeats()
{
    SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget({ QStringLiteral("--meas-ms"), QStringLiteral("60000") }));
    const QString notes = QDir(fx.dir()).filePath(QStringLiteral("notes.txt"));
    const QString script = QDir(fx.dir()).filePath(QStringLiteral("notify.sh"));
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script appends its two arguments as one line, so each notification can be counted
    // afterwards.
    f.write("#!/bin/sh\necho \"$1: $2\" >> \"" + notes.toUtf8() + "\"\n");
    f.close();
    // A new file is not executable, and the program runs the script as a command of its own.
    QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    // The watchdog speaks after 1 s and again every 1.2 s.
    const QString config = testsupport::writeDemoConfig(fx.dir(), &fx, 0,
        { QStringLiteral("WATCHDOG_FACTOR 0"), QStringLiteral("WATCHDOG_MARGIN_S 1"),
            QStringLiteral("WATCHDOG_REPEAT_MIN 0.02"),
            QStringLiteral("NOTIFY_CMD \"%1\"").arg(script) });
    QProcess p;
    p.start(QStringLiteral(TARVOQ_PROGRAM_BIN),
        { QStringLiteral("-c"), config, QStringLiteral("--run"), twoEntrySchedule(fx.dir()),
            QStringLiteral("--history"), QStringLiteral("-") });
    QVERIFY(p.waitForStarted());
    // Zero while the file does not exist, as the script creates it with the first notification.
    // The cast gives both returns the same type, which the lambda needs.
    const auto watchdogNotes = [&] {
        QFile in(notes);
        if (!in.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(in.readAll()).count(QStringLiteral("watchdog: Entry 1")));
    };
    // The first note is due after 1 s and the repeat 0.02 min, or 1.2 s, later, so two take a
    // little over 2 s; the rest of the 20 s is slack for a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(watchdogNotes() >= 2, 20000);
    // The run keeps waiting.
    QCOMPARE(p.state(), QProcess::Running);
    // With 60 s of measurement still ahead, the run has to be ended from outside, which gives 1 as
    // for any stopped run.
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 1);
}

void TestRunner::checkPrintsFindings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No relay is started and the port is a mere filler: --check has to manage without a
    // connection.
    const QString config = testsupport::writeDemoConfig(dir.path(), nullptr, 1);
    const Result clean
        = runProgram({ QStringLiteral("-c"), config, QStringLiteral("--check"), demoSchedule });
    QCOMPARE(clean.status, 0);
    // This looks for a whole line equal to the text, so a summary with anything before or after it
    // does not pass.
    QVERIFY(clean.out.contains(QStringLiteral("4 entries, 0 findings")));

    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    // Two mistakes in one line, the element Xx and a measurement time of abc, show that the check
    // does not stop at the first.
    f.write("1,S1,c,,a.dat,Xx,K,-,-,-,Quick,Trans,Standard,XAFS,MyBlock.prm,abc,1,eV\n");
    f.close();
    const Result r = runProgram({ QStringLiteral("-c"), config, QStringLiteral("--check"), bad });
    QCOMPARE(r.status, 1);
    // A finding is one line of fields separated by tabs, beginning with the entry number and the
    // severity.
    const QStringList errors = r.out.filter(QRegularExpression(QStringLiteral("^1\\terror\\t")));
    // At least two, so that a further finding about the same line does not break the test.
    QVERIFY2(errors.size() >= 2, qPrintable(r.out.join(QLatin1Char('\n'))));
    QVERIFY(!r.out.filter(QStringLiteral("Target Elm.")).isEmpty());
    QVERIFY(!r.out.filter(QStringLiteral("Meas. Time(s)")).isEmpty());
}

void TestRunner::checkReportsWhatTheImportCouldNotRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("mentions");

    // A line with nothing wrong in it, from which the rows below are made. The quoted field holds
    // commas of its own, so the line also tests that quotes are respected.
    const QByteArray line = "3,S003,Fe2O3,,Fe2O3-0001.dat,Fe,K,Y,-,-,Step,Trans,Def. User,XAFS,"
                            "MyBlock.prm,\"1,1,2,4\",4,eV,R-200,34,5,R-30,100,0.5,R20,40,3,R140,70,"
                            "10\n";
    // Works on a copy, so each row starts from the good line. The commas in the search text
    // confine the change to whole fields.
    const auto replaced = [&line](const QByteArray& from, const QByteArray& to) {
        return QByteArray(line).replace(from, to);
    };
    QTest::newRow("empty file") << QByteArray() << 1 << "no entries";
    QTest::newRow("header line only")
        << QByteArray("Holder No.,Sample ID,Sample Description/Comment,Ref. Sample,File "
                      "Name,Target Elm.,Target Edge\n")
        << 1 << "no entries";
    // The sentence has no comma, so it counts as a single field of the 18.
    QTest::newRow("a line of prose")
        << QByteArray("Remember to check the beam at 9 pm\n") << 1 << "holds 1 of the 18 fields";
    // The tab is part of the expected text: the column is named first, then the message with the
    // line number and the misspelt word.
    QTest::newRow("scan type misspelt")
        << replaced(",Step,", ",Stpe,") << 1 << "Scan Type\tLine 1, Scan Type: \"Stpe\"";
    QTest::newRow("block set-up misspelt")
        << replaced(",Def. User,", ",Def. Usr,") << 1 << "\"Def. Usr\"";
    // Seven fields are swapped for other spellings at once, such as yes for Y and User for "Def.
    // User". All have to be understood, or a finding would turn up.
    QTest::newRow("synonyms and a crystal alias are read")
        << replaced(",Y,-,-,Step,Trans,Def. User,", ",yes,Auto,Si111,S,T,User,") << 0
        << "1 entries, 0 findings";
}

void TestRunner::checkReportsWhatTheImportCouldNotRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, mentions);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = testsupport::writeDemoConfig(dir.path(), nullptr, 1);
    const QString file = dir.filePath(QStringLiteral("schedule.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const Result r = runProgram({ QStringLiteral("-c"), config, QStringLiteral("--check"), file });
    QCOMPARE(r.status, status);
    // What the import could not read may be told on either stream, so both are searched.
    const QString all = r.out.join(QLatin1Char('\n')) + QLatin1Char('\n') + r.err;
    QVERIFY2(all.contains(mentions), qPrintable(all));
}

void TestRunner::debugOutputIsQuietUnlessAskedFor_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("debugLines");
    QTest::newRow("by default") << QString() << false;
    QTest::newRow("every category") << QStringLiteral("tarvoq.*.debug=true") << true;
    QTest::newRow("the configuration's") << QStringLiteral("tarvoq.config.debug=true") << true;
    // Turning on one category must not turn on the others: the tables belong to the
    // configuration's and stay silent here.
    QTest::newRow("another area's") << QStringLiteral("tarvoq.orvo.debug=true") << false;
}

void TestRunner::debugOutputIsQuietUnlessAskedFor()
{
    QFETCH(QString, rules);
    QFETCH(bool, debugLines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = testsupport::writeDemoConfig(dir.path(), nullptr, 1);
    // Reading the configuration's choices writes each table to the debug output.
    const Result r = runProgram(
        { QStringLiteral("-c"), config, QStringLiteral("--check"), demoSchedule }, 60000, rules);
    QCOMPARE(r.status, 0);
    // The quoted upper-case spelling is how a dumped table looks, so finding it means that the
    // tables were written out.
    QCOMPARE(r.err.contains(QStringLiteral("\"AUTO\"")), debugLines);
    // Without the matching rule the error output must be empty altogether, not just free of table
    // lines.
    if (!debugLines)
        QVERIFY2(r.err.trimmed().isEmpty(), qPrintable(r.err));
}

// The test program itself does without a display too, so it can run where the program under test
// is meant to run.
QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
