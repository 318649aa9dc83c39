#include "tests/common/testsupport.h"

#include <QtTest>

#include <memory>

using testsupport::LineClient;
using testsupport::SimFixture;

namespace {

const QString pirsel = QStringLiteral("pirsel");

// A node "pirsel" that follows the target's events, as the program does after its log-in.
std::unique_ptr<LineClient> follower(SimFixture& sim)
{
    auto client = sim.connectNode(pirsel);
    if (!client)
        return nullptr;
    client->sendLine(QStringLiteral("pirsel>System flgon Dormik"));
    if (!client->waitForLine(QStringLiteral("System>pirsel @flgon Ok: Dormik")))
        return nullptr;
    return client;
}

// The target's events that reach the follower, without their address part.
QStringList takeEvents(LineClient& client, int count)
{
    QStringList events;
    while (events.size() < count) {
        const QString line = client.nextLine();
        if (line.isNull())
            break;
        const QString prefix = QStringLiteral("Dormik>pirsel ");
        if (line.startsWith(prefix) && line.mid(prefix.size()).startsWith(QLatin1Char('_')))
            events << line.mid(prefix.size());
    }
    return events;
}

// Sends the commands as the program does: after a move it waits until the axis has
// stopped before it sends the next command. Returns every event in order, count in all.
QStringList runCommands(LineClient& client, const QStringList& commands, int count)
{
    QStringList events;
    for (int i = 0; i < commands.size(); ++i) {
        client.sendLine(QStringLiteral("pirsel>Dormik.remote ") + commands.at(i));
        const bool moveNext = i + 1 < commands.size()
            && commands.at(i + 1).startsWith(QLatin1String("SetCurrentEnergy"));
        if (!commands.at(i).startsWith(QLatin1String("SetCurrentEnergy")) || moveNext)
            continue;
        while (!events.contains(QStringLiteral("_EvMovingCurTh 0"))) {
            const QStringList more = takeEvents(client, 1);
            if (more.isEmpty())
                return events;
            events += more;
        }
    }
    return events + takeEvents(client, count - events.size());
}

// The three kinds of line in a script: sent to the target, received by the follower,
// written to the target's log.
QString sentCommand(const QString& command)
{
    return QStringLiteral("pirsel>Dormik.remote ") + command;
}

QString targetEvent(const QString& text)
{
    return QStringLiteral("Dormik>pirsel ") + text;
}

QString targetAnswer(const QString& word, const QString& text)
{
    return QStringLiteral("Dormik.remote>pirsel @%1 %2").arg(word, text);
}

QString loggedLine(const QString& text)
{
    return QStringLiteral("sim-target: ") + text;
}

// Plays a script in order: a line for the target is sent, a line from it is taken, a
// log line is waited for. Returns the script with what really happened in place of what
// was expected, so that comparing it with the script shows where the two part.
QStringList play(SimFixture& sim, LineClient& client, const QStringList& script)
{
    QStringList seen;
    for (const QString& item : script) {
        if (item.startsWith(QLatin1String("pirsel>"))) {
            client.sendLine(item);
            seen << item;
        } else if (item.startsWith(QLatin1String("sim-target: "))) {
            const bool found = QTest::qWaitFor(
                [&] { return sim.targetLog().contains(QString(item + QLatin1Char('\n'))); }, 5000);
            seen << (found ? item : QString(QStringLiteral("not logged: ") + item));
        } else {
            seen << client.nextLine();
        }
    }
    return seen;
}

} // namespace

class TestSimTarget : public QObject
{
    Q_OBJECT

private slots:
    void measurementEvents_data();
    void measurementEvents();
    void startItCannotPerform_data();
    void startItCannotPerform();
    void startWhileBusy_data();
    void startWhileBusy();
    void timesFromBlocksAndSpeed();
    void transcriptHoldsEveryLine();
    void answersWhatItDoesNotTake_data();
    void answersWhatItDoesNotTake();
    void logsInAgainAfterRelayRestart();
    void refusedLogInEndsTarget();
    void refusesWhatItIsTold_data();
    void refusesWhatItIsTold();
    void dropsWhatItIsTold_data();
    void dropsWhatItIsTold();
    void delaysAnswersAndEvents_data();
    void delaysAnswersAndEvents();
    void badFaultOptionsStopTarget_data();
    void badFaultOptionsStopTarget();

private:
    void playFaultScript();
};

void TestSimTarget::measurementEvents_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("events");

    const QStringList select { "SelectAtom 29", "SelectEdge 0", "SetCurrentEnergy 8.979" };
    const QStringList moved { "_EvMovingCurTh 1", "_EvMovingCurTh 0" };
    QTest::newRow("step scan of user blocks") << select
            + QStringList { "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2",
                  "SetBlock 0 500 600 0 1 10", "SetBlock 1 600 700 0 2 20",
                  "Start" } << moved + QStringList { "_EvStartMeas", "_EvEndMeas" };
    QTest::newRow("quick scan of a standard set")
        << select + QStringList { "SetXafsMode 1", "SelectXafsMeasType 0", "Start" }
        << moved + QStringList { "_EvStartQMeas", "_EvEndQMeas" };
    QTest::newRow("step scan of XANES") << QStringList { "SelectAtom 26", "SelectEdge 0",
        "SetXafsMode 0", "SelectXafsMeasType 3", "Start" }
                                        << QStringList { "_EvStartMeas", "_EvEndMeas" };
    QTest::newRow("standard EXAFS at an L3 edge") << QStringList { "SelectAtom 78", "SelectEdge 3",
        "SelectXafsMeasType 2", "Start" } << QStringList { "_EvStartMeas", "_EvEndMeas" };
    QTest::newRow("points written in exponent form") << QStringList { "SelectAtom 29",
        "SetBlockUnit 1", "SetBlockNum 1", "SetBlock 0 8.9 9.1 0 0.5 1e+06",
        "Start" } << QStringList { "_EvStartMeas", "_EvEndMeas" };
    QTest::newRow("a standard type after blocks wins over them") << QStringList { "SelectAtom 29",
        "SetBlockNum 1", "SetBlock 0 500 500 0 1 10", "SelectXafsMeasType 0",
        "Start" } << QStringList { "_EvStartMeas", "_EvEndMeas" };
    QTest::newRow("a second move while moving ends once")
        << QStringList { "SetCurrentEnergy 8.9", "SetCurrentEnergy 9.1" }
        << QStringList { "_EvMovingCurTh 1", "_EvMovingCurTh 1", "_EvMovingCurTh 0" };
    QTest::newRow("an energy it cannot reach leaves the axis still")
        << QStringList { "SetCurrentEnergy -0.001" } << QStringList { "_EvMovingCurTh 0" };
    QTest::newRow("two measurements in a row") << QStringList { "SelectAtom 29",
        "SelectXafsMeasType 0", "Start" } << QStringList { "_EvStartMeas", "_EvEndMeas" };
}

void TestSimTarget::measurementEvents()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, events);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.startTarget());
    auto client = follower(sim);
    QVERIFY(client);

    QCOMPARE(runCommands(*client, commands, events.size()), events);
    QVERIFY(client->staysQuiet(150));
    QCOMPARE(sim.targetCommands(), commands);

    if (QByteArray(QTest::currentDataTag()) == "two measurements in a row") {
        // The set-up is kept: a second Start measures the same again.
        QCOMPARE(runCommands(*client, { QStringLiteral("Start") }, 2), events);
    }
}

void TestSimTarget::startItCannotPerform_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unknown element")
        << QStringList { "SelectAtom -1", "SelectXafsMeasType 0", "Start" } << "Unknown element -1";
    QTest::newRow("no element selected")
        << QStringList { "SelectXafsMeasType 0", "Start" } << "Unknown element 0";
    QTest::newRow("edge out of range")
        << QStringList { "SelectAtom 29", "SelectEdge 4", "SelectXafsMeasType 0", "Start" }
        << "Unknown edge 4";
    QTest::newRow("neither a standard type nor blocks")
        << QStringList { "SelectAtom 29", "Start" } << "No measurement type or blocks given";
    QTest::newRow("type that is no standard set") << QStringList { "SelectAtom 29",
        "SelectXafsMeasType 1", "Start" } << "Unknown measurement type 1";
    QTest::newRow("zero blocks") << QStringList { "SelectAtom 29", "SetBlockNum 0", "Start" }
                                 << "No blocks given";
    QTest::newRow("block left out")
        << QStringList { "SelectAtom 29", "SetBlockNum 2", "SetBlock 0 500 600 0 1 10", "Start" }
        << "Block 1 not given";
    QTest::newRow("block with no points")
        << QStringList { "SelectAtom 29", "SetBlockNum 1", "SetBlock 0 500 600 0 1 0", "Start" }
        << "Block 0 has no points";
    QTest::newRow("block that ends where it starts") << QStringList { "SelectAtom 29",
        "SetBlockNum 2", "SetBlock 0 500 600 0 1 10", "SetBlock 1 600 600 0 1 10", "Start" }
                                                     << "Block 1 ends where it starts";
    QTest::newRow("block with a negative time") << QStringList { "SelectAtom 29", "SetBlockNum 1",
        "SetBlock 0 500 600 0 -1 10", "Start" } << "Block 0 has a negative time";
    QTest::newRow("blocks given after a standard type replace it") << QStringList { "SelectAtom 29",
        "SelectXafsMeasType 0", "SetBlockNum 1", "SetBlock 0 500 500 0 1 10",
        "Start" } << "Block 0 ends where it starts";
    QTest::newRow("new block count forgets the old blocks") << QStringList { "SelectAtom 29",
        "SetBlockNum 1", "SetBlock 0 500 600 0 1 10", "SetBlockNum 1", "Start" }
                                                            << "Block 0 not given";
}

void TestSimTarget::startItCannotPerform()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, reason);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.startTarget());
    auto client = follower(sim);
    QVERIFY(client);

    QCOMPARE(runCommands(*client, commands, 1),
        QStringList { QStringLiteral("_EvErrStartXAFSMeas ") + reason });
    QVERIFY(client->staysQuiet(150));
}

void TestSimTarget::startWhileBusy_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("while measuring")
        << QStringList { "SelectAtom 29", "SelectXafsMeasType 0", "Start", "Start" }
        << QStringList { "_EvStartMeas", "_EvErrStartXAFSMeas A measurement is running",
               "_EvEndMeas" };
    QTest::newRow("while moving") << QStringList { "SelectAtom 29", "SelectXafsMeasType 0",
        "SetCurrentEnergy 9", "Start" }
                                  << QStringList { "_EvMovingCurTh 1",
                                         "_EvErrStartXAFSMeas Main axis is moving",
                                         "_EvMovingCurTh 0" };
}

void TestSimTarget::startWhileBusy()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, events);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.startTarget({ QStringLiteral("--move-ms"), QStringLiteral("400"),
        QStringLiteral("--meas-ms"), QStringLiteral("400") }));
    auto client = follower(sim);
    QVERIFY(client);

    // All at once, without waiting for the axis as the program would.
    for (const QString& c : commands)
        client->sendLine(QStringLiteral("pirsel>Dormik.remote ") + c);
    QCOMPARE(takeEvents(*client, events.size()), events);
}

void TestSimTarget::timesFromBlocksAndSpeed()
{
    // Without fixed times a move and a measurement take what the blocks say, divided by
    // the speed: 10 points of 1 s at speed 1000 is 10 ms.
    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.startTarget(
        { QStringLiteral("--move-ms"), QStringLiteral("-1"), QStringLiteral("--meas-ms"),
            QStringLiteral("-1"), QStringLiteral("--speed"), QStringLiteral("1000") }));
    auto client = follower(sim);
    QVERIFY(client);

    QCOMPARE(runCommands(*client,
                 { "SelectAtom 29", "SetCurrentEnergy 9", "SetXafsMode 0", "SetBlockNum 1",
                     "SetBlock 0 500 600 0 1 10", "Start" },
                 4),
        (QStringList { "_EvMovingCurTh 1", "_EvMovingCurTh 0", "_EvStartMeas", "_EvEndMeas" }));
}

void TestSimTarget::transcriptHoldsEveryLine()
{
    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.startTarget());
    auto client = follower(sim);
    QVERIFY(client);

    const QStringList lines { "pirsel>Dormik.remote RemoteOn", "pirsel>Dormik  Hello",
        "pirsel.x>Dormik.remote SetBlockUnit 0", "pirsel>Dormik @IsBusy 0" };
    for (const QString& l : lines)
        client->sendLine(l);
    QTRY_COMPARE(sim.transcript(), lines);
    QCOMPARE(sim.targetCommands(), (QStringList { "RemoteOn", "SetBlockUnit 0" }));
}

void TestSimTarget::answersWhatItDoesNotTake_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");

    QTest::newRow("greeting on any channel") << "pirsel>Dormik Hello"
                                             << "Dormik>pirsel @Hello Hello! I am Dormik.";
    QTest::newRow("unknown command") << "pirsel.x>Dormik.remote Fly"
                                     << "Dormik.remote>pirsel.x @Fly Er: Unknown Command";
    QTest::newRow("measurement command off its channel")
        << "pirsel>Dormik Start"
        << "Dormik>pirsel @Start Er: Unknown Command";
    QTest::newRow("bad number") << "pirsel>Dormik.remote SelectAtom Cu"
                                << "Dormik.remote>pirsel @SelectAtom Er: Bad argument [Cu]";
    QTest::newRow("block outside the count")
        << "pirsel>Dormik.remote SetBlock 3 1 2 0 1 1"
        << "Dormik.remote>pirsel @SetBlock Er: Bad block [3 1 2 0 1 1]";
    QTest::newRow("energy that is no number")
        << "pirsel>Dormik.remote SetCurrentEnergy nan"
        << "Dormik.remote>pirsel @SetCurrentEnergy Er: Bad energy [nan]";
}

void TestSimTarget::answersWhatItDoesNotTake()
{
    QFETCH(QString, line);
    QFETCH(QString, answer);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.startTarget());
    auto client = sim.connectNode(pirsel);
    QVERIFY(client);
    client->sendLine(line);
    QCOMPARE(client->nextLine(), answer);
}

void TestSimTarget::logsInAgainAfterRelayRestart()
{
    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.startTarget());
    const quint16 port = sim.port();
    QVERIFY(sim.restartRelay());
    QCOMPARE(sim.port(), port);

    sim.killRelay();
    QVERIFY(sim.startRelay());
    QVERIFY(sim.waitForTargetLogIns(3));
    auto client = sim.connectNode(pirsel);
    QVERIFY(client);
    client->sendLine(QStringLiteral("pirsel>System listnodes"));
    QCOMPARE(client->nextLine(), QStringLiteral("System>pirsel @listnodes Dormik pirsel"));
}

void TestSimTarget::refusedLogInEndsTarget()
{
    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.setKeys(QStringLiteral("Dormik-wrong"), { QStringLiteral("nope") }));
    QVERIFY(!sim.startTarget(
        { QStringLiteral("--key-file"), sim.dir() + QStringLiteral("/Dormik-wrong.key") }));
    QTRY_VERIFY(!sim.targetRunning());
    QVERIFY(sim.targetLog().contains(QStringLiteral("log-in refused")));
    QVERIFY(!sim.targetLog().contains(QStringLiteral("nope")));
    QVERIFY(!sim.relayLog().contains(QStringLiteral("nope")));
}

// Rows of "args" for the target and a "script" for play().
void TestSimTarget::playFaultScript()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, script);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.startTarget(args));
    auto client = follower(sim);
    QVERIFY(client);

    QCOMPARE(play(sim, *client, script), script);
    QVERIFY(client->staysQuiet(150));
}

void TestSimTarget::refusesWhatItIsTold_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("script");

    const QString refused = QStringLiteral("Er: Command refused");
    QTest::newRow("every move refused and none made")
        << QStringList { "--refuse", "SetCurrentEnergy" }
        << QStringList { sentCommand("SetCurrentEnergy 9"),
               targetAnswer("SetCurrentEnergy", refused),
               loggedLine("refusing command SetCurrentEnergy #1 (--refuse SetCurrentEnergy)"),
               sentCommand("SetCurrentEnergy 9.1"), targetAnswer("SetCurrentEnergy", refused),
               loggedLine("refusing command SetCurrentEnergy #2 (--refuse SetCurrentEnergy)") };
    QTest::newRow("only the second start refused")
        << QStringList { "--refuse", "Start:2" }
        << QStringList { sentCommand("SelectAtom 29"), sentCommand("SelectXafsMeasType 0"),
               sentCommand("Start"), targetEvent("_EvStartMeas"), targetEvent("_EvEndMeas"),
               sentCommand("Start"), targetAnswer("Start", refused),
               loggedLine("refusing command Start #2 (--refuse Start:2)"), sentCommand("Start"),
               targetEvent("_EvStartMeas"), targetEvent("_EvEndMeas") };
    QTest::newRow("a refused selection is not carried out")
        << QStringList { "--refuse", "SelectAtom,Start:1" }
        << QStringList { sentCommand("SelectAtom 29"), targetAnswer("SelectAtom", refused),
               sentCommand("SelectXafsMeasType 0"), sentCommand("Start"),
               targetAnswer("Start", refused), sentCommand("Start"),
               targetEvent("_EvErrStartXAFSMeas Unknown element 0") };
    QTest::newRow("repeated options refuse each of their arrivals")
        << QStringList { "--refuse", "SetXafsMode:1", "--refuse", "SetXafsMode:3" }
        << QStringList { sentCommand("SetXafsMode 1"), targetAnswer("SetXafsMode", refused),
               sentCommand("SetXafsMode 1"), sentCommand("SetXafsMode 1"),
               targetAnswer("SetXafsMode", refused),
               loggedLine("refusing command SetXafsMode #3 (--refuse SetXafsMode:3)") };
    QTest::newRow("a command off its channel is neither refused nor counted")
        << QStringList { "--refuse", "Start:1" }
        << QStringList { "pirsel>Dormik Start", "Dormik>pirsel @Start Er: Unknown Command",
               sentCommand("Start"), targetAnswer("Start", refused) };
}

void TestSimTarget::refusesWhatItIsTold()
{
    playFaultScript();
}

void TestSimTarget::dropsWhatItIsTold_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("script");

    const QStringList standardSet { sentCommand("SelectAtom 29"),
        sentCommand("SelectXafsMeasType 0") };
    QTest::newRow("end of a move dropped, the axis is free again")
        << QStringList { "--drop", "_EvMovingCurTh 0" }
        << standardSet
            + QStringList { sentCommand("SetCurrentEnergy 9"), targetEvent("_EvMovingCurTh 1"),
                  loggedLine("dropping event _EvMovingCurTh 0 #1 (--drop _EvMovingCurTh 0)"),
                  sentCommand("Start"), targetEvent("_EvStartMeas"), targetEvent("_EvEndMeas") };
    QTest::newRow("end of a measurement dropped, the next start is taken")
        << QStringList { "--drop", "_EvEndMeas" }
        << standardSet
            + QStringList { sentCommand("Start"), targetEvent("_EvStartMeas"),
                  loggedLine("dropping event _EvEndMeas #1 (--drop _EvEndMeas)"),
                  sentCommand("Start"), targetEvent("_EvStartMeas"),
                  loggedLine("dropping event _EvEndMeas #2 (--drop _EvEndMeas)") };
    QTest::newRow("only the first end of a quick scan dropped")
        << QStringList { "--drop", "_EvEndQMeas:1" }
        << standardSet
            + QStringList { sentCommand("SetXafsMode 1"), sentCommand("Start"),
                  targetEvent("_EvStartQMeas"),
                  loggedLine("dropping event _EvEndQMeas #1 (--drop _EvEndQMeas:1)"),
                  sentCommand("Start"), targetEvent("_EvStartQMeas"), targetEvent("_EvEndQMeas") };
    QTest::newRow("the word alone drops every value of the event")
        << QStringList { "--drop", "_EvMovingCurTh" }
        << QStringList { sentCommand("SetCurrentEnergy 9"),
               loggedLine("dropping event _EvMovingCurTh 1 #1 (--drop _EvMovingCurTh)"),
               loggedLine("dropping event _EvMovingCurTh 0 #2 (--drop _EvMovingCurTh)") }
            + standardSet
            + QStringList { sentCommand("Start"), targetEvent("_EvStartMeas"),
                  targetEvent("_EvEndMeas") };
    QTest::newRow("a start it cannot perform goes unreported")
        << QStringList { "--drop", "_EvStartMeas:2,_EvErrStartXAFSMeas" }
        << QStringList { sentCommand("Start"),
               loggedLine("dropping event _EvErrStartXAFSMeas Unknown element 0 #1 (--drop "
                          "_EvErrStartXAFSMeas)") }
            + standardSet
            + QStringList { sentCommand("Start"), targetEvent("_EvStartMeas"),
                  targetEvent("_EvEndMeas"), sentCommand("Start"),
                  loggedLine("dropping event _EvStartMeas #2 (--drop _EvStartMeas:2)"),
                  targetEvent("_EvEndMeas") };
}

void TestSimTarget::dropsWhatItIsTold()
{
    playFaultScript();
}

void TestSimTarget::delaysAnswersAndEvents_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("answer to a greeting")
        << QStringList { "pirsel>Dormik Hello" }
        << QStringList { "Dormik>pirsel @Hello Hello! I am Dormik." };
    QTest::newRow("answer and event in the order made")
        << QStringList { sentCommand("Fly"), sentCommand("Start") }
        << QStringList { targetAnswer("Fly", "Er: Unknown Command"),
               targetEvent("_EvErrStartXAFSMeas Unknown element 0") };
    QTest::newRow("events of a measurement") << QStringList {
        sentCommand("SelectAtom 29"), sentCommand("SelectXafsMeasType 0"), sentCommand("Start")
    } << QStringList { targetEvent("_EvStartMeas"), targetEvent("_EvEndMeas") };
}

void TestSimTarget::delaysAnswersAndEvents()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, lines);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(sim.startTarget({ QStringLiteral("--delay-ms"), QStringLiteral("1500") }));
    auto client = follower(sim);
    QVERIFY(client);

    for (const QString& c : commands)
        client->sendLine(c);
    // Well short of the delay, so a busy machine cannot make the lines look early.
    QVERIFY(client->staysQuiet(300));
    QStringList received;
    while (received.size() < lines.size()) {
        const QString line = client->nextLine();
        if (line.isNull())
            break;
        received << line;
    }
    QCOMPARE(received, lines);
}

void TestSimTarget::badFaultOptionsStopTarget_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("refusal of the zeroth arrival") << QStringList { "--refuse",
        "Start:0" } << "--refuse wants COMMAND or COMMAND:N with N from 1, not \"Start:0\"";
    QTest::newRow("arrival that is no number")
        << QStringList { "--refuse", "SelectAtom,Start:x" }
        << "--refuse wants COMMAND or COMMAND:N with N from 1, not \"Start:x\"";
    QTest::newRow("command with a blank") << QStringList { "--refuse",
        "Start now" } << "--refuse wants COMMAND or COMMAND:N with N from 1, not \"Start now\"";
    QTest::newRow("empty item in a list of events") << QStringList { "--drop",
        "_EvEndMeas," } << "--drop wants EVENT or EVENT:N with N from 1, not \"\"";
    QTest::newRow("negative delay")
        << QStringList { "--delay-ms", "-5" } << "--delay-ms wants a number of 0 or more";
}

void TestSimTarget::badFaultOptionsStopTarget()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    QVERIFY(!sim.startTarget(args));
    QTRY_VERIFY(!sim.targetRunning());
    QTRY_VERIFY(sim.targetLog().contains(message));
}

QTEST_GUILESS_MAIN(TestSimTarget)
#include "tst_simtarget.moc"
