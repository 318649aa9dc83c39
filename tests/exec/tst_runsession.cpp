// The run session against a relay played line by line on loopback: which
// received lines move a run on, and what the session says when the relay
// refuses it. Against our relay and simulated target: the time a run says it
// still needs at each step, and what its history keeps.

#include "execworld.h"

#include "app/config.h"
#include "exec/history.h"
#include "exec/runsession.h"
#include "orvo/orvoclient.h"
#include "schedule/schedulelist.h"
#include "tests/common/testsupport.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using testsupport::ScriptedServer;
using testsupport::SimFixture;

namespace {

// A client and a session logged in to the scripted relay as pirsel, following Dormik.
struct Session
{
    // The settings are taken by value, so a test can hand in its own and the constructor can still
    // put the history path into them. The session is built last, once the client has its host,
    // port, name and key file. Nothing connects here: each test calls connectToRelay itself, after
    // its spies are in place.
    explicit Session(ScriptedServer& server, const QString& historyFile = QStringLiteral("-"),
        RunSettings settings = RunSettings())
    {
        // The key lives in the temporary directory, so the log-in has a key file only as long as
        // this Session exists.
        keyFile = dir.filePath(QStringLiteral("pirsel.key"));
        testsupport::writeKeyFile(keyFile, { QStringLiteral("k0") });
        client.setHost(QStringLiteral("127.0.0.1"));
        client.setPort(QString::number(server.port()));
        client.setName(QStringLiteral("pirsel"));
        client.setKeyFile(keyFile);
        // Replaces the path in the settings passed in. A test that wants a history names it in the
        // second argument, since one set in its RunSettings would be lost here.
        settings.historyFile = historyFile;
        session = std::make_unique<RunSession>(&client, settings, QVector<ScheduleList*> { &list });
        session->setLearning(false);
    }

    // Members are destroyed in reverse order. The session goes first, while the client and the
    // list it holds pointers to still exist, and the directory with the key file goes last. Keep
    // the session at the end and the directory at the start.
    QTemporaryDir dir;
    QString keyFile;
    OrvoClient client;
    ScheduleList list;
    std::unique_ptr<RunSession> session;
};

// A session logged in to the fixture's relay as pirsel, following its target.
struct SimSession
{
    // Unlike Session, this passes the settings on as they are, history path included, and takes
    // the key from the fixture, whose relay has to accept it.
    SimSession(SimFixture& fx, const RunSettings& settings)
    {
        client.setHost(QStringLiteral("127.0.0.1"));
        client.setPort(QString::number(fx.port()));
        client.setName(QStringLiteral("pirsel"));
        client.setKeyFile(fx.keyFile(QStringLiteral("pirsel")));
        session = std::make_unique<RunSession>(&client, settings, QVector<ScheduleList*> { &list });
        session->setLearning(false);
    }

    // The session comes last here too, so that it is destroyed before the client and the list it
    // points to.
    OrvoClient client;
    ScheduleList list;
    std::unique_ptr<RunSession> session;
};

// What the session said it still needs at one step, beside the sum of the
// estimates of the entries still to run, taken from the entries as they are then.
struct Told
{
    // The members are filled in this order by a brace list in remainingAtEachStep. A new member
    // put in between would shift the values after it without an error wherever the types convert.
    int position = -1;
    RunSession::Phase phase = RunSession::EntryStarted;
    double remaining = 0;
    double current = 0; // the estimate of the entry at the position
    double after = 0; // the estimates of the entries after it
};

} // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the test of the same name. Each test builds its own relay and session, so no state
// passes from one to the next except the reference data loaded at the start.
class TestRunSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void targetEvents_data();
    void targetEvents();
    void othersEventsNeverEndOurMeasurement();
    void nodeListNamingTheTargetTwice();
    void repeatedReportsAreCountedNotKept_data();
    void repeatedReportsAreCountedNotKept();
    void refusedLogInSaysWhy();
    void startWaitingForTheTargetIsWatched();
    void remainingAtEachStep_data();
    void remainingAtEachStep();
    void remainingGrowsOnlyWithAReason();
    void execTicksChooseTheRun_data();
    void execTicksChooseTheRun();
};

void TestRunSession::initTestCase()
{
    // The entries the tests build rely on this data. QtTest runs no test at all if initTestCase
    // fails, so missing data shows up as one failure here instead of many later.
    QVERIFY(ExecWorld::loadReferenceData());
}

void TestRunSession::targetEvents_data()
{
    // The signal is a column given by name, since one test body serves three different signals.
    // The arguments column holds the complete list the signal must carry.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("arguments");

    const QString moving = QStringLiteral("setMainThIsMoving");
    const QString measuring = QStringLiteral("setInXafsMeas");
    QTest::newRow("moving 1 raises the moving flag")
        << QByteArray("Dormik>pirsel _EvMovingCurTh 1") << moving << QVariantList { true };
    QTest::newRow("moving 0 lowers it")
        << QByteArray("Dormik>pirsel _EvMovingCurTh 0") << moving << QVariantList { false };
    // With the rows around it this fixes the rule for the value: 1 raises the flag, while 0, 2 and
    // no value at all lower it.
    QTest::newRow("moving 2 lowers it")
        << QByteArray("Dormik>pirsel _EvMovingCurTh 2") << moving << QVariantList { false };
    QTest::newRow("moving without a value lowers it")
        << QByteArray("Dormik>pirsel _EvMovingCurTh") << moving << QVariantList { false };
    // Step and quick measurements share one flag, so the start and end events of both kinds are
    // tried against the same signal.
    QTest::newRow("a step measurement starts")
        << QByteArray("Dormik>pirsel _EvStartMeas") << measuring << QVariantList { true };
    QTest::newRow("a quick measurement starts")
        << QByteArray("Dormik>pirsel _EvStartQMeas") << measuring << QVariantList { true };
    QTest::newRow("a step measurement ends")
        << QByteArray("Dormik>pirsel _EvEndMeas") << measuring << QVariantList { false };
    QTest::newRow("a quick measurement ends")
        << QByteArray("Dormik>pirsel _EvEndQMeas") << measuring << QVariantList { false };
    // The text after the event word has to arrive as one string, blank included: "No beam" and not
    // just "No".
    QTest::newRow("an error report keeps its words")
        << QByteArray("Dormik>pirsel _EvErrStartXAFSMeas No beam")
        << QStringLiteral("setErrStartingXAFSMeas")
        << QVariantList { true, QStringLiteral("No beam") };
    QTest::newRow("Connected makes the target ready")
        << QByteArray("Dormik>pirsel _Connected") << QStringLiteral("setTargetIsReady")
        << QVariantList { true };
    QTest::newRow("Disconnected takes it away")
        << QByteArray("Dormik>pirsel _Disconnected") << QStringLiteral("setTargetIsReady")
        << QVariantList { false };
}

void TestRunSession::targetEvents()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, signal);
    QFETCH(QVariantList, arguments);

    ScriptedServer server;
    QVERIFY(server.listen());
    Session s(server);
    // QSignalSpy takes a signature in the form the SIGNAL macro makes, with the digit 2 in front,
    // for example "2setInXafsMeas(bool)". The parameter types are part of it, so the error signal
    // with its second argument needs its own ending.
    const QByteArray signature = QByteArray("2") + signal.toLatin1()
        + (signal == QLatin1String("setErrStartingXAFSMeas") ? "(bool,QString)" : "(bool)");
    QSignalSpy spy(s.session.get(), signature.constData());
    // A signature that matches no signal gives an invalid spy that stays at zero. Checking it here
    // tells a misspelt name from an event that had no effect.
    QVERIFY(spy.isValid());
    s.session->connectToRelay();
    QVERIFY(server.acceptLogIn(QStringLiteral("pirsel")));
    // The session sends these two requests by itself after the log-in. Reading them now also
    // clears them out of the way, so that the next line read further down is the answer to the
    // event.
    QCOMPARE(server.nextLine(), QByteArray("pirsel>System listnodes"));
    QCOMPARE(server.nextLine(), QByteArray("pirsel>System flgon Dormik"));

    server.send(line + '\n');
    // The line arrives through a socket, so the event loop has to run until the signal comes. The
    // comparison with exactly 1 also catches an event that signals twice by the time it is
    // checked.
    QTRY_COMPARE(spy.count(), 1);
    // Compares the whole argument list, so a missing or additional argument fails as well as a
    // wrong value.
    QCOMPARE(spy.first(), arguments);
    // This picks out the Connected row alone: "_Disconnected" does not end with "_Connected", as
    // the comparison minds case and the underscore. A target that becomes ready must at once be
    // put under remote control.
    if (line.endsWith("_Connected"))
        QCOMPARE(server.nextLine(), QByteArray("pirsel>Dormik.remote RemoteOn"));
}

void TestRunSession::othersEventsNeverEndOurMeasurement()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    Session s(server);
    QSignalSpy measuring(s.session.get(), &RunSession::setInXafsMeas);
    QSignalSpy moving(s.session.get(), &RunSession::setMainThIsMoving);
    s.session->connectToRelay();
    QVERIFY(server.acceptLogIn(QStringLiteral("pirsel")));

    // Another node's end, and our target's end addressed to another node,
    // then our target's own report, which comes through.
    server.send("Zeta>pirsel _EvEndQMeas\n"
                "Dormik>Zeta _EvEndQMeas\n"
                "Dormik>Zeta.remote _EvEndMeas\n"
                "Dormik>pirsel _EvMovingCurTh 1\n");
    // The last line is the marker. Lines on one connection are handled in order, so once its
    // signal is here the three before it have been dealt with, and a count of 0 below means they
    // were ignored and not merely late.
    QTRY_COMPARE(moving.count(), 1);
    QCOMPARE(measuring.count(), 0);
}

void TestRunSession::nodeListNamingTheTargetTwice()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    Session s(server);
    QSignalSpy ready(s.session.get(), &RunSession::setTargetIsReady);
    s.session->connectToRelay();
    QVERIFY(server.acceptLogIn(QStringLiteral("pirsel")));
    server.send("System>pirsel @listnodes pirsel Dormik x Dormik\n");
    // The target is put under remote control each time it is named.
    QTRY_COMPARE(ready.count(), 2);
    // The moving report follows the other answer on the same connection, so its signal shows that
    // the answer has been handled before the ready count is looked at again.
    server.send("System>pirsel @Hello Dormik\n"
                "Dormik>pirsel _EvMovingCurTh 1\n");
    QSignalSpy moving(s.session.get(), &RunSession::setMainThIsMoving);
    QTRY_COMPARE(moving.count(), 1);
    // Another answer naming the target is not a node list.
    QCOMPARE(ready.count(), 2);
    QStringList lines;
    // Reads what the session has sent until a null line says that no more is coming. The first
    // read is given more time than the later ones, which only have to notice the end.
    for (QByteArray line = server.nextLine(1000); !line.isNull(); line = server.nextLine(200))
        lines << QString::fromUtf8(line);
    // The lines also hold the requests sent after the log-in, so the remote-control command is
    // counted and the list is not compared as a whole. Two says that the answer to Hello caused no
    // third one.
    QCOMPARE(lines.count(QStringLiteral("pirsel>Dormik.remote RemoteOn")), 2);
}

void TestRunSession::repeatedReportsAreCountedNotKept_data()
{
    // The repeated line and the change must carry opposite values of the same flag, because the
    // test tells the two signals apart by that value.
    QTest::addColumn<QByteArray>("repeated");
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("signal");

    const QString moving = QStringLiteral("setMainThIsMoving");
    const QString measuring = QStringLiteral("setInXafsMeas");
    QTest::newRow("the axis reported idle again and again")
        << QByteArray("Dormik>pirsel _EvMovingCurTh 0")
        << QByteArray("Dormik>pirsel _EvMovingCurTh 1") << moving;
    QTest::newRow("the axis reported moving again and again")
        << QByteArray("Dormik>pirsel _EvMovingCurTh 1")
        << QByteArray("Dormik>pirsel _EvMovingCurTh 0") << moving;
    QTest::newRow("a measurement's start reported again and again")
        << QByteArray("Dormik>pirsel _EvStartQMeas") << QByteArray("Dormik>pirsel _EvEndQMeas")
        << measuring;
    // An end with no start before it is still passed on the first time, as the test expects two
    // signals here as in the other rows. Only the same report after it counts as a repeat.
    QTest::newRow("an end while nothing is measured")
        << QByteArray("Dormik>pirsel _EvEndQMeas") << QByteArray("Dormik>pirsel _EvStartMeas")
        << measuring;
}

void TestRunSession::repeatedReportsAreCountedNotKept()
{
    QFETCH(QByteArray, repeated);
    QFETCH(QByteArray, change);
    QFETCH(QString, signal);

    ScriptedServer server;
    QVERIFY(server.listen());
    // Declared before the session, so that the directory is removed only after the session using
    // the history file in it is gone.
    QTemporaryDir dir;
    const QString historyFile = dir.filePath(QStringLiteral("history.sqlite"));
    Session s(server, historyFile);
    const QByteArray signature = QByteArray("2") + signal.toLatin1() + "(bool)";
    QSignalSpy spy(s.session.get(), signature.constData());
    QVERIFY(spy.isValid());
    // A run waiting for its target records what comes.
    s.session->start(0);
    s.session->connectToRelay();
    QVERIFY(server.acceptLogIn(QStringLiteral("pirsel")));

    // Far more than the hundred or so lines the history may keep, so that keeping every repeat
    // would be noticed. Of the 1000 equal lines the first is used and 999 are not.
    const int repeats = 1000;
    QByteArray flood;
    for (int i = 0; i < repeats; ++i)
        flood += repeated + '\n';
    server.send(flood + change + '\n');
    // The first report and the change reach the executor; the repeats do not.
    QTRY_COMPARE(spy.count(), 2);
    // Opposite values show that the two signals are the first report and the change. Two repeats
    // that slipped through would carry the same value.
    QCOMPARE(spy.at(0).first().toBool(), !spy.at(1).first().toBool());
    // The run is ended before its history is read through a second RunHistory, opened on the same
    // file while the session still exists.
    s.session->stop();

    RunHistory h;
    QVERIFY(h.open(historyFile));
    QCOMPARE(h.runs().size(), 1);
    int received = 0;
    QStringList notes;
    for (const RunHistory::Message& m : h.messages(h.runs().first().id)) {
        if (m.direction == QLatin1String("received"))
            ++received;
        else if (m.direction == QLatin1String("note"))
            notes << m.line;
    }
    // The two that counted, and a sample of the rest.
    QVERIFY2(received >= 2 && received <= 2 + 100, qPrintable(QString::number(received)));
    // There must be exactly this one note, and it counts all 999 unused lines, including those
    // kept as a sample. The number therefore does not depend on how many the sample holds.
    QCOMPARE(notes,
        QStringList {
            QStringLiteral("%1 lines the run did not use were received").arg(repeats - 1) });
}

void TestRunSession::refusedLogInSaysWhy()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    Session s(server);
    QSignalSpy messages(s.session.get(), &RunSession::message);
    s.session->start(0);
    s.session->connectToRelay();
    // The log-in is played by hand here, since acceptLogIn would let the session in. The refusal
    // is sent only after the session has answered the first line, so that it arrives in the middle
    // of the log-in.
    QVERIFY(server.waitForPeer());
    server.send("0\n");
    QVERIFY(!server.nextLine().isNull());
    server.send("System>pirsel Er: Log-in refused\n");
    QTRY_VERIFY(!messages.isEmpty());
    // Only the first message is looked at: the relay's own words must be in what the user reads
    // first, not in some later line.
    QVERIFY2(messages.first().first().toString().contains(QStringLiteral("Er: Log-in refused")),
        qPrintable(messages.first().first().toString()));
    s.session->stop();
}

void TestRunSession::startWaitingForTheTargetIsWatched()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    RunSettings settings;
    // Short values, so that at least two notices fit into the five seconds QTRY_VERIFY waits by
    // default.
    settings.watchdogMarginS = 0.5;
    settings.watchdogRepeatMin = 0.01;
    Session s(server, QStringLiteral("-"), settings);
    s.list.append(EntryValue::newEntry());
    QSignalSpy messages(s.session.get(), &RunSession::message);
    QSignalSpy started(s.session.get(), &RunSession::startExec);
    s.session->start(0);
    s.session->connectToRelay();
    // Logged in, but the relay never names the target: the Start waits, and
    // says so again and again instead of in silence.
    QVERIFY(server.acceptLogIn(QStringLiteral("pirsel")));
    // Counts afresh from the spy at each try, by the beginning of the text, because the session
    // may send other messages too and the end of the notice is not fixed here.
    const auto said = [&] {
        int count = 0;
        for (const QList<QVariant>& m : qAsConst(messages))
            count += m.first().toString().startsWith(QStringLiteral(
                "Start is waiting longer than expected: awaiting the target Dormik"));
        return count;
    };
    // One notice would only show that the wait was noticed; the second shows that the notice is
    // repeated.
    QTRY_VERIFY(said() >= 2);
    // The notices must not change the Start itself: it is still pending, and the executor has not
    // been told to begin.
    QVERIFY(s.session->isStartPending());
    QCOMPARE(started.count(), 0);
    // Stopping also withdraws a Start that has not begun, so it cannot take effect when the target
    // turns up later.
    s.session->stop();
    QVERIFY(!s.session->isStartPending());
}

void TestRunSession::remainingAtEachStep_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("targetArgs");
    // Each attempt of an entry in the history: its position, outcome, and
    // which of its three phases were recorded.
    QTest::addColumn<QStringList>("attempts");

    const QStringList instant { "--move-ms", "0", "--meas-ms", "0" };
    // Each text is the position, the outcome and three marks for move ended, measurement started
    // and measurement ended. "0 finished mmm" is the first entry with all three times recorded,
    // and "mm-" has no end of measurement.
    const QStringList plain { "0 finished mmm", "1 finished mmm", "2 finished mmm" };
    QTest::newRow("plain run: an entry counts until it is done") << "none" << instant << plain;
    QTest::newRow("an entry edited while queued counts as it is now") << "edit" << instant << plain;
    QTest::newRow("figures learned during the run apply at once") << "figures" << instant << plain;
    // The target is told to drop an end-of-measurement event, so entry 0 has no end to record. It
    // has to fail by the watchdog, and the run has to go on to the other two entries.
    QTest::newRow("a skipped entry counts no more")
        << "watchdog"
        << QStringList { "--move-ms", "0", "--meas-ms", "0", "--drop", "_EvEndMeas:1" }
        << QStringList { "0 failed mm-", "1 finished mmm", "2 finished mmm" };
    // A measurement of 1500 ms leaves time to kill the target in the middle of it. Entry 1 then
    // stands in the history twice, first as the interrupted attempt and then as the finished one,
    // so four rows come from three entries.
    QTest::newRow("an interrupted entry counts in full until it is measured again")
        << "interrupt" << QStringList { "--move-ms", "0", "--meas-ms", "1500" }
        << QStringList { "0 finished mmm", "1 interrupted mm-", "1 finished mmm",
               "2 finished mmm" };
}

void TestRunSession::remainingAtEachStep()
{
    QFETCH(QString, event);
    QFETCH(QStringList, targetArgs);
    QFETCH(QStringList, attempts);

    SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget(targetArgs));
    RunSettings settings;
    settings.historyFile = fx.dir() + QStringLiteral("/history.sqlite");
    // No countdown before the interrupted entry is measured again, which would only lengthen the
    // test.
    settings.redoCountdownS = 0;
    if (event == QLatin1String("watchdog")) {
        settings.watchdogAction = RunSettings::WatchdogAction::Next;
        // The overheads set below make each estimate longer than the 30 s the test waits for the
        // end of the run, so the watchdog must not be tied to the estimate if it is to act in
        // time.
        settings.watchdogFactor = 0;
        settings.watchdogMarginS = 1;
    }
    SimSession s(fx, settings);
    // The figures are large on purpose. The real run takes moments, so an entry wrongly counted or
    // left out stands out clearly from the few seconds the check allows for.
    Overheads figures;
    figures.perEntry = 100;
    figures.perMove = 10;
    figures.perKeV = 2;
    figures.perPoint = 0.5;
    s.session->setOverheads(figures);
    // Three entries, each at a new position with its own times.
    s.list.append(ExecWorld::newEntry({ "500", "600", "700" }, { 10, 20 }, "1, 2"));
    s.list.append(ExecWorld::newEntry({ "1500", "1600", "1700" }, { 5, 10 }, "4, 1"));
    s.list.append(ExecWorld::newEntry({ "800", "900", "1000" }, { 30, 10 }, "1, 3"));

    QVector<Told> told;
    // The session emits and this handler runs in the same thread, so it is called at once, inside
    // the step being reported. An edit or new figures made here are in force before remaining() is
    // read, and the estimates beside it are taken from the same state.
    connect(
        s.session.get(), &RunSession::entryPhase, this, [&](int position, RunSession::Phase phase) {
            RunSession& session = *s.session;
            if (event == QLatin1String("edit") && position == 0 && phase == RunSession::EntryDone) {
                // The entry is a copy, so the list sees the change only through setValue. Its
                // times go from 1 and 3 s to 7 and 9 s, which makes 30 * 7 + 10 * 9 = 300 s of
                // measuring instead of 60 s.
                EntryValue longer = s.list.at(2);
                longer.measTimes = QStringLiteral("7, 9");
                s.list.setValue(2, longer);
            }
            if (event == QLatin1String("figures") && position == 1
                && phase == RunSession::EntryStarted) {
                // Entry 1 has just started and entry 2 is still queued, so the new figures must
                // change both the estimate of the current entry and that of the one after it. The
                // measuring time of entry 2 goes from 60 s to 90 s.
                Overheads learned = session.overheads();
                learned.perEntry = 40;
                learned.timeScale = 1.5;
                session.setOverheads(learned);
            }
            // The entry before is passed along because the cost of a move depends on where it
            // starts. The first entry has none and gets a null pointer.
            const auto estimate = [&](int i) {
                return estimateEntry(
                    s.list.at(i), i > 0 ? &s.list.at(i - 1) : nullptr, session.overheads());
            };
            Told t { position, phase, session.remaining(), estimate(position), 0 };
            for (int i = position + 1; i < s.list.size(); ++i)
                t.after += estimate(i);
            told << t;
        });
    QSignalSpy finished(s.session.get(), &RunSession::finished);
    s.session->start(0);
    s.session->connectToRelay();
    if (event == QLatin1String("interrupt")) {
        // The kill has to fall into the measurement of entry 1, so the test waits until that phase
        // has been reported. Earlier, the interrupted row would lack its second mark.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(told.begin(), told.end(),
                [](const Told& t) { return t.position == 1 && t.phase == RunSession::Measuring; }),
            20000);
        fx.killTarget();
        // The session must have noticed the loss before a new target is started, or the test would
        // not show an interruption. The new target measures in no time, as nothing more has to be
        // caught in the middle.
        QTRY_VERIFY(s.session->interruptedPosition() == 1);
        QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("0"),
            QStringLiteral("--meas-ms"), QStringLiteral("0") }));
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(s.session->remaining(), 0.0);

    // At least four reports for each of the three entries. Without this check an empty list would
    // let the loop below pass with nothing compared.
    QVERIFY(told.size() >= 3 * 4);
    for (const Told& t : qAsConst(told)) {
        const QString where = QStringLiteral("%1 at entry %2: told %3 s, entry %4 s, after it %5 s")
                                  .arg(QVariant::fromValue(t.phase).toString())
                                  .arg(t.position + 1)
                                  .arg(t.remaining)
                                  .arg(t.current)
                                  .arg(t.after);
        switch (t.phase) {
        case RunSession::EntryDone:
        case RunSession::EntryFailed:
            // Over: only the entries after it count.
            QVERIFY2(qAbs(t.remaining - t.after) < 1e-6, qPrintable(where));
            break;
        case RunSession::EntryInterrupted:
            // Measured again from its start.
            QVERIFY2(qAbs(t.remaining - (t.current + t.after)) < 1e-6, qPrintable(where));
            break;
        // The 5 s are small beside any entry. Even the shortest, the second, has 5 * 4 + 10 * 1 =
        // 30 s of measuring and 15 * 0.5 s for its points before move and entry overheads, so
        // counting one entry too many or too few fails. The upper bound allows only for rounding:
        // time that has run may lower the figure, never raise it.
        default:
            // Counted less the little time it has run.
            QVERIFY2(
                t.remaining <= t.current + t.after + 1e-6 && t.remaining > t.current + t.after - 5,
                qPrintable(where));
        }
    }

    // The history holds each attempt once, its phases on its own row.
    RunHistory h;
    QVERIFY(h.open(settings.historyFile));
    const QVector<RunHistory::Run> runs = h.runs();
    QCOMPARE(runs.size(), 1);
    QStringList recorded;
    for (const RunHistory::Entry& e : h.entries(runs.first().id)) {
        // An invalid time means that the phase was never recorded for this attempt.
        const auto mark = [](const QDateTime& t) { return t.isValid() ? 'm' : '-'; };
        recorded << QStringLiteral("%1 %2 %3%4%5")
                        .arg(e.index)
                        .arg(e.outcome)
                        .arg(mark(e.moveEnded))
                        .arg(mark(e.measurementStarted))
                        .arg(mark(e.measurementEnded));
        // Failed and interrupted attempts need an end as well, not only finished ones.
        QVERIFY(e.started.isValid() && e.ended.isValid() && e.started <= e.ended);
    }
    // Compares number, order and content at once, so a phase written to the row of the wrong
    // attempt shows, as does a row too many.
    QCOMPARE(recorded, attempts);
}

void TestRunSession::remainingGrowsOnlyWithAReason()
{
    // The entries ask for moments; the target takes far longer over each.
    SimFixture fx;
    QVERIFY(fx.startRelay());
    // The target takes 1200 ms for a measurement although the entry asks for 4 points of 0.01 s.
    // That is 0.04 s an entry and 4 s for all hundred.
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("0"),
        QStringLiteral("--meas-ms"), QStringLiteral("1200") }));
    RunSettings settings;
    settings.historyFile = QStringLiteral("-");
    SimSession s(fx, settings);
    // The constructor has switched learning off. Here it is the point: the time still needed can
    // only grow if the session learns from the first entry.
    s.session->setLearning(true);
    Overheads figures;
    s.session->setOverheads(figures);
    for (int i = 0; i < 100; ++i)
        s.list.append(ExecWorld::newEntry({ "500", "600", "700" }, { 2, 2 }, "0.01, 0.01"));
    QStringList said;
    connect(s.session.get(), &RunSession::message, this,
        [&](const QString& text, RunSession::Level) { said << text; });
    QVector<double> told;
    connect(
        s.session.get(), &RunSession::entryPhase, this, [&](int position, RunSession::Phase phase) {
            if (phase == RunSession::EntryDone && position < 2)
                told << s.session->remaining();
            // Two entries are enough, so the run is stopped from inside the handler. The other 98
            // would take about two minutes, longer than the wait below.
            if (position == 1 && phase == RunSession::EntryDone)
                s.session->stop();
        });
    QSignalSpy finished(s.session.get(), &RunSession::finished);
    s.session->start(0);
    s.session->connectToRelay();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    // One value after each of the first two entries. The first is taken with 99 entries to go,
    // which at 1.2 s each comes to roughly 119 s, well above the limit of 60.
    QVERIFY(told.size() == 2);
    // A hundred entries of about a second each after the first: far more than
    // the moments asked for, and the log says why.
    QVERIFY2(told.first() > 60, qPrintable(QString::number(told.first())));
    // The text names entry 1, so other messages are left out. Exactly one may remain: the reason
    // is given when the figure jumps and is not repeated.
    const QStringList why
        = said.filter(QStringLiteral("What entry 1 took puts the time still needed"));
    QCOMPARE(why.size(), 1);
}

void TestRunSession::execTicksChooseTheRun_data()
{
    // The ticks and the expected run are positions in the schedule counted from 0, and so is the
    // entry to start from.
    QTest::addColumn<QVector<int>>("ticked");
    QTest::addColumn<int>("from");
    QTest::addColumn<QVector<int>>("run");
    QTest::newRow("none ticked: every entry")
        << QVector<int> {} << 0 << QVector<int> { 0, 1, 2, 3 };
    // The ticks are given as 3, 1 and the run is expected as 1, 3: the schedule's order decides.
    QTest::newRow("the ticked entries alone, in order")
        << QVector<int> { 3, 1 } << 0 << QVector<int> { 1, 3 };
    QTest::newRow("from an entry on: the ticked ones from there")
        << QVector<int> { 0, 1, 3 } << 1 << QVector<int> { 1, 3 };
    // A tick on entry 0 means that ticks choose, although the start lies behind it. The run is
    // then empty and does not fall back to entries 2 and 3, as it would with nothing ticked.
    QTest::newRow("a tick before the start still chooses")
        << QVector<int> { 0 } << 2 << QVector<int> {};
}

void TestRunSession::execTicksChooseTheRun()
{
    QFETCH(QVector<int>, ticked);
    QFETCH(int, from);
    QFETCH(QVector<int>, run);

    SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("0"),
        QStringLiteral("--meas-ms"), QStringLiteral("0") }));
    RunSettings settings;
    settings.historyFile = fx.dir() + QStringLiteral("/history.sqlite");
    // The client gets the same host and port in SimSession. They are given here as well because
    // the relay named in the history is compared with them at the end.
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = QString::number(fx.port());
    SimSession s(fx, settings);
    for (int i = 0; i < 4; ++i) {
        EntryValue e = ExecWorld::newEntry({ "500", "600", "700" }, { 2, 2 }, "0.1, 0.1");
        e.sampleId = QStringLiteral("E%1").arg(i + 1);
        e.exec = ticked.contains(i);
        s.list.append(e);
    }
    QSignalSpy finished(s.session.get(), &RunSession::finished);
    QStringList started;
    // The position passed in is that of the entry in the run, and numberOf turns it into the
    // number the user sees in the schedule.
    connect(
        s.session.get(), &RunSession::entryPhase, this, [&](int position, RunSession::Phase phase) {
            if (phase == RunSession::EntryStarted)
                started << QStringLiteral("entry %1").arg(s.session->numberOf(position));
        });
    s.session->start(from);
    QVector<quint64> ids;
    for (int i : run)
        ids << s.list.idAt(i);
    // The run is fixed by start itself, before there is a connection. It is compared by the ids of
    // the entries, which tell apart entries whose blocks and times are equal.
    QCOMPARE(s.session->runIds(), ids);
    for (int i = 0; i < s.list.size(); ++i)
        QCOMPARE(s.list.markAt(i), run.contains(i) ? ScheduleList::Queued : ScheduleList::Unmarked);
    // An empty run has nothing to carry out, so there is no end to wait for and no history to look
    // at.
    if (run.isEmpty())
        return;
    s.session->connectToRelay();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    // Entries are named by their number in the schedule, not in the run.
    QStringList expected;
    // For the run 1, 3 this gives "entry 2" and "entry 4". Numbers counted within the run would be
    // 1 and 2.
    for (int i : run)
        expected << QStringLiteral("entry %1").arg(i + 1);
    QCOMPARE(started, expected);
    for (int i = 0; i < s.list.size(); ++i)
        QCOMPARE(
            s.list.markAt(i), run.contains(i) ? ScheduleList::Finished : ScheduleList::Unmarked);

    // The history keeps where the run was measured.
    s.session.reset();
    {
        // The connection and the query live in their own block, because removeDatabase may only be
        // called when no object uses the connection any more. It has a name of its own so as not
        // to take the place of the default connection.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(settings.historyFile);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT relay, target FROM runs")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("127.0.0.1:%1").arg(fx.port()));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Dormik"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
}

// Supplies main for this test program. The moc output is included after it because the class with
// Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestRunSession)
#include "tst_runsession.moc"
