/*
 * Runs the relay as a real program and checks its line protocol from outside, through clients
 * connected to its port. A connection first receives a challenge number, answers with a node name
 * and the matching key, and may then send "sender>addressee word ..." lines. These are passed on,
 * answered by System or refused. A test fixture holds the key files, the relay process and its
 * log, so keys must be in place before the relay starts, and nodes connect only after that.
 * Results are judged by the lines that clients receive, by dropped connections and by the log
 * text.
 */
#include "tests/common/testsupport.h"

#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <iterator>
#include <memory>
#include <sys/types.h>

using testsupport::LineClient;
using testsupport::SimFixture;

namespace {

const QString pirsel = QStringLiteral("pirsel");
const QString dormik = QStringLiteral("Dormik");

// Gives the key that a hand-written log-in has to send: the fixture's key file for the node is
// looked up with the challenge the relay has just sent. A key is therefore tied to one
// connection's challenge and has to be computed after reading it.
QString challengeKey(SimFixture& sim, const QString& node, const QString& challenge)
{
    return testsupport::keyForChallenge(sim.keyFile(node), challenge);
}

} // namespace

// QtTest runs the private slots as tests and pairs a test with its rows by name: logIn_data()
// fills the table from which logIn() fetches one row per run. Renaming one of a pair without the
// other breaks that link. Tests build their own fixture and relay, so no node, subscription or log
// text carries over between them.
class TestRelay : public QObject
{
    Q_OBJECT

private slots:
    void logIn_data();
    void logIn();
    void duplicateNameRefused();
    void demoKeysLogIn();
    void logInTimesOut();
    void relaysLinesUnchanged_data();
    void relaysLinesUnchanged();
    void forgedSenderRefused_data();
    void forgedSenderRefused();
    void absentAddressee_data();
    void absentAddressee();
    void listNodes();
    void systemCommandErrors_data();
    void systemCommandErrors();
    void followsEvents();
    void connectedAndDisconnectedReachFollowers();
    void lineBounds_data();
    void lineBounds();
    void floodingPeerDropped();
    void survivesHostileBytes();
    void stopsCleanlyOnSignal_data();
    void stopsCleanlyOnSignal();
};

// In the answer column %1 stands for the right key, filled in once the challenge is known. Rows
// without %1 send the same text whatever the challenge is.
void TestRelay::logIn_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("keys"); // empty: the fixture's random keys
    QTest::addColumn<QString>("answer"); // %1: the right key for the challenge
    QTest::addColumn<bool>("accepted");

    QTest::newRow("right key accepted") << pirsel << QStringList() << "pirsel %1" << true;
    // With a single key in the file the expected line is fixed: "pirsel only-key".
    QTest::newRow("one-key file accepted")
        << pirsel << QStringList { "only-key" } << "pirsel %1" << true;
    // The double blank belongs to the key, so the relay must take everything after the first blank
    // as it stands, without splitting or squeezing it.
    QTest::newRow("key of inner blanks accepted")
        << pirsel << QStringList { "two  words", "two  words" } << "pirsel %1" << true;
    // The right key with one more character behind it, so comparing only the beginning of the
    // answer would wrongly let it in.
    QTest::newRow("wrong key refused") << pirsel << QStringList() << "pirsel %1x" << false;
    // The three entries are equal, and B2 is none of them, so the refusal does not depend on which
    // challenge comes up.
    QTest::newRow("key of another index refused")
        << pirsel << QStringList { "A1", "A1", "A1" } << "pirsel B2" << false;
    QTest::newRow("unknown node refused") << "Ghost" << QStringList() << "Ghost %1" << false;
    QTest::newRow("name alone refused") << pirsel << QStringList() << "pirsel" << false;
    QTest::newRow("path in the name refused") << pirsel << QStringList() << "../pirsel %1" << false;
    QTest::newRow("System cannot log in") << "System" << QStringList() << "System %1" << false;
    QTest::newRow("empty key never accepted")
        << pirsel << QStringList { "", "", "" } << "pirsel " << false;
    QTest::newRow("empty line refused") << pirsel << QStringList() << "" << false;
}

// Performs the handshake by hand instead of using the client's log-in helper, because most rows
// send an answer that helper would not produce. An accepted client must stay connected, a refused
// one must get a System line first and then lose its connection.
void TestRelay::logIn()
{
    QFETCH(QString, node);
    QFETCH(QStringList, keys);
    QFETCH(QString, answer);
    QFETCH(bool, accepted);

    SimFixture sim;
    // Key files are prepared before the relay starts. The result of keyFile() is not needed here.
    // Ghost borrows pirsel's file, so its answer carries a key that is right for pirsel under a
    // name the relay does not know.
    if (!keys.isEmpty())
        QVERIFY(sim.setKeys(node, keys));
    else
        sim.keyFile(node == QLatin1String("Ghost") ? pirsel : node);
    QVERIFY(sim.startRelay());

    LineClient client;
    QVERIFY(client.connectTo(sim.port()));
    const QString challenge = client.nextLine();
    // The challenge has to be plain decimal digits with nothing around them; the received text is
    // printed if it is not.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+$")).match(challenge).hasMatch(),
        qPrintable(challenge));
    const QString key
        = challengeKey(sim, node == QLatin1String("Ghost") ? pirsel : node, challenge);
    // The replacement works on a copy because replace() changes the string it is called on. For
    // the row "wrong key refused" and a key K, "pirsel %1x" becomes "pirsel Kx".
    client.sendLine(QString(answer).replace(QStringLiteral("%1"), key));
    const QString reply = client.nextLine();
    QVERIFY(!reply.isNull());
    if (accepted) {
        // Both %1 take the node name, which gives "System>pirsel Ok: Logged in as pirsel" for
        // pirsel.
        QCOMPARE(reply, QStringLiteral("System>%1 Ok: Logged in as %1").arg(node));
        // Nothing may follow the welcome uninvited, and the connection must still be open after
        // this short wait.
        QVERIFY(client.staysQuiet(100));
        QVERIFY(client.isConnected());
    } else {
        // The wording of a refusal is left open; it only has to come from System and must not
        // contain the Ok mark.
        QVERIFY2(
            reply.startsWith(QStringLiteral("System>")) && !reply.contains(QStringLiteral(" Ok:")),
            qPrintable(reply));
        QVERIFY(client.waitForDisconnected());
    }

    // The keys, right or wrong, never reach the log.
    const QString log = sim.relayLog();
    for (const QString& k : sim.keys(node == QLatin1String("Ghost") ? pirsel : node)) {
        // Empty keys are skipped because every string contains the empty string, which would make
        // the check fail for any log.
        if (!k.isEmpty())
            QVERIFY2(!log.contains(k), qPrintable(log));
    }
    QVERIFY(log.contains(accepted ? QStringLiteral("logged in") : QStringLiteral("refused")));
}

// The second client answers its own challenge with the right key, so the name being in use is the
// only reason left to refuse it.
void TestRelay::duplicateNameRefused()
{
    SimFixture sim;
    QVERIFY(sim.startRelay());
    auto first = sim.connectNode(pirsel);
    QVERIFY(first);

    LineClient second;
    QVERIFY(second.connectTo(sim.port()));
    const QString challenge = second.nextLine();
    second.sendLine(pirsel + QLatin1Char(' ') + challengeKey(sim, pirsel, challenge));
    QCOMPARE(second.nextLine(), QStringLiteral("System>pirsel Er: pirsel is already logged in"));
    QVERIFY(second.waitForDisconnected());

    // The node that was there first keeps its place.
    QVERIFY(first->isConnected());
    // A listing answered on the first connection shows that the relay still routes to it and that
    // the name is registered once.
    first->sendLine(QStringLiteral("pirsel>System listnodes"));
    QCOMPARE(first->nextLine(), QStringLiteral("System>pirsel @listnodes pirsel"));
}

// The fixture is given no nodes of its own; the --keys option points the relay at the demo
// directory instead.
void TestRelay::demoKeysLogIn()
{
    // The demo starts the relay on the shipped key files; both demo nodes must get in.
    SimFixture sim { QStringList() };
    const QString keys = testsupport::demoDir() + QStringLiteral("/keys");
    QVERIFY(sim.startRelay({ QStringLiteral("--keys"), keys }));
    for (const QString& node : { pirsel, dormik }) {
        const QString keyFile = keys + QLatin1Char('/') + node + QStringLiteral(".key");
        // Checked before the log-in, so that a missing or unusable key file shows up here and not
        // as a refused node.
        QVERIFY(!testsupport::keyForChallenge(keyFile, QStringLiteral("0")).isEmpty());
        LineClient client;
        QVERIFY2(client.logIn(sim.port(), node, keyFile), qPrintable(sim.relayLog()));
    }
}

// The client reads the challenge and then says nothing. The short limit of 200 ms keeps the test
// quick, and the same number must appear in the log message.
void TestRelay::logInTimesOut()
{
    SimFixture sim;
    QVERIFY(sim.startRelay({ QStringLiteral("--login-timeout-ms"), QStringLiteral("200") }));
    LineClient silent;
    QVERIFY(silent.connectTo(sim.port()));
    QVERIFY(!silent.nextLine().isNull());
    QVERIFY(silent.waitForDisconnected());
    QVERIFY(sim.relayLog().contains(QStringLiteral("no log-in within 200 ms")));
}

void TestRelay::relaysLinesUnchanged_data()
{
    QTest::addColumn<QString>("line");

    QTest::newRow("command to a channel") << "pirsel>Dormik.remote SelectAtom 29";
    QTest::newRow("from a channel to a channel") << "pirsel.x>Dormik.remote Hello a b";
    QTest::newRow("node to node") << "pirsel>Dormik IsBusy";
    QTest::newRow("answer") << "pirsel.remote>Dormik @Hello Hello! I am pirsel.";
    QTest::newRow("event sent directly") << "pirsel>Dormik _EvEndMeas";
    // Blanks between words and inside quotes must survive, so the relay may not rebuild a line
    // from its split words.
    QTest::newRow("blanks kept") << "pirsel>Dormik  Cmd   1  \"a  b\"";
    QTest::newRow("channel with dots") << "pirsel.a.b>Dormik.c.d Go";
    // QStringLiteral stores these characters as UTF-16 at compile time, so the row does not depend
    // on the compiler's narrow character set.
    QTest::newRow("non-Latin-1 text") << QStringLiteral("pirsel>Dormik Say \u65e5\u672c");
}

// The addressee must get exactly the text that was sent, while the sender gets neither an echo nor
// a receipt.
void TestRelay::relaysLinesUnchanged()
{
    QFETCH(QString, line);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    auto from = sim.connectNode(pirsel);
    auto to = sim.connectNode(dormik);
    QVERIFY(from && to);

    from->sendLine(line);
    QCOMPARE(to->nextLine(), line);
    QVERIFY(from->staysQuiet(50));
}

void TestRelay::forgedSenderRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer"); // empty: refused without an answer

    QTest::newRow("another node's name")
        << "Dormik>Other Hello"
        << "System>pirsel @Hello Er: Sender [Dormik] is not pirsel";
    QTest::newRow("another node's channel")
        << "Dormik.remote>Other Start"
        << "System>pirsel @Start Er: Sender [Dormik.remote] is not pirsel";
    // pirsel2 begins with the real name, so the relay must compare the whole node name and not
    // just its start.
    QTest::newRow("own name as a prefix") << "pirsel2>Other Go"
                                          << "System>pirsel @Go Er: Sender [pirsel2] is not pirsel";
    QTest::newRow("the server's name") << "System>Other Go"
                                       << "System>pirsel @Go Er: Sender [System] is not pirsel";
    // Events, whose word starts with an underscore, are refused without a reply; the log is then
    // the only trace.
    QTest::newRow("forged event") << "Dormik>Other _EvEndMeas"
                                  << "";
}

// The node name before the first dot of the sender must be the one the connection logged in with.
// The reply goes to that real name, not to the claimed one: "Dormik>Other Hello" is answered to
// pirsel, with the word Hello turned into @Hello.
void TestRelay::forgedSenderRefused()
{
    QFETCH(QString, line);
    QFETCH(QString, answer);

    SimFixture sim({ pirsel, QStringLiteral("Other") });
    QVERIFY(sim.startRelay());
    auto liar = sim.connectNode(pirsel);
    auto other = sim.connectNode(QStringLiteral("Other"));
    QVERIFY(liar && other);

    liar->sendLine(line);
    if (!answer.isEmpty())
        QCOMPARE(liar->nextLine(), answer);
    // Besides showing that nothing leaked, this wait gives the relay time to write the log entry
    // checked next, which matters for the row that has no answer to wait for.
    QVERIFY(other->staysQuiet(200));
    QVERIFY(sim.relayLog().contains(QStringLiteral("refused a line from pirsel")));
    // The liar stays connected: a refused line is no reason to drop a node.
    liar->sendLine(QStringLiteral("pirsel>Other Hello"));
    // This must also be the first line Other receives, so a forged line that arrived late would be
    // noticed here.
    QCOMPARE(other->nextLine(), QStringLiteral("pirsel>Other Hello"));
}

void TestRelay::absentAddressee_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer"); // empty: dropped without an answer

    QTest::newRow("command answered with an error")
        << "pirsel>Ghost Hello"
        << "System>pirsel @Hello Er: Node [Ghost] is not connected";
    // The reply is addressed to the full sender, channel included, but the error names only the
    // node: Ghost, not Ghost.remote.
    QTest::newRow("answer goes back to the sender's channel")
        << "pirsel.x>Ghost.remote Start"
        << "System>pirsel.x @Start Er: Node [Ghost] is not connected";
    // Answers and events to an absent node vanish silently; only commands earn an error.
    QTest::newRow("answer line not answered") << "pirsel>Ghost @Hello hi"
                                              << "";
    QTest::newRow("event not answered") << "pirsel>Ghost _EvEndMeas"
                                        << "";
    // There is no sender to reply to and no word to repeat, so the reply goes to the logged-in
    // name and uses @Error as its word.
    QTest::newRow("line that is no message")
        << "just words"
        << "System>pirsel @Error Er: Not a message (sender>addressee word ...)";
    // Dormik is not connected in this test either, yet the reply complains about the form: a line
    // is checked for being a message before its addressee is looked up.
    QTest::newRow("address without a word")
        << "pirsel>Dormik"
        << "System>pirsel @Error Er: Not a message (sender>addressee word ...)";
}

void TestRelay::absentAddressee()
{
    QFETCH(QString, line);
    QFETCH(QString, answer);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    auto client = sim.connectNode(pirsel);
    QVERIFY(client);
    client->sendLine(line);
    if (answer.isEmpty())
        QVERIFY(client->staysQuiet(200));
    else
        QCOMPARE(client->nextLine(), answer);
}

void TestRelay::listNodes()
{
    SimFixture sim({ pirsel, dormik, QStringLiteral("Third") });
    QVERIFY(sim.startRelay());
    auto a = sim.connectNode(dormik);
    auto b = sim.connectNode(pirsel);
    auto c = sim.connectNode(QStringLiteral("Third"));
    QVERIFY(a && b && c);

    b->sendLine(QStringLiteral("pirsel>System listnodes"));
    QCOMPARE(b->nextLine(), QStringLiteral("System>pirsel @listnodes Dormik pirsel Third"));

    c->disconnectFromRelay();
    QVERIFY(c->waitForDisconnected());
    // The client seeing its socket closed does not mean the relay has handled it. Without waiting
    // for the log entry, the next listing could still contain Third.
    QTRY_VERIFY(sim.relayLog().contains(QStringLiteral("Third logged out")));
    // Asking from a channel must bring the list back to that channel, here pirsel.ch.
    b->sendLine(QStringLiteral("pirsel.ch>System listnodes"));
    QCOMPARE(b->nextLine(), QStringLiteral("System>pirsel.ch @listnodes Dormik pirsel"));
}

void TestRelay::systemCommandErrors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer"); // empty: no answer

    QTest::newRow("unknown command") << "pirsel>System reboot"
                                     << "System>pirsel @reboot Er: Unknown command";
    QTest::newRow("flgon without a node") << "pirsel>System flgon"
                                          << "System>pirsel @flgon Er: Missing node name";
    // The > separates sender and addressee in a line, so a name containing it could never be
    // addressed.
    QTest::newRow("flgon with a bad name") << "pirsel>System flgon a>b"
                                           << "System>pirsel @flgon Er: [a>b] is no node name";
    // An event sent to System is meant for followers; with none there is nothing to deliver and
    // nothing to report to the sender.
    QTest::newRow("event nobody follows") << "pirsel>System _ChangedIsBusy 1"
                                          << "";
    QTest::newRow("answer to the server") << "pirsel>System @Hello hi"
                                          << "";
}

void TestRelay::systemCommandErrors()
{
    QFETCH(QString, line);
    QFETCH(QString, answer);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    auto client = sim.connectNode(pirsel);
    QVERIFY(client);
    client->sendLine(line);
    if (answer.isEmpty())
        QVERIFY(client->staysQuiet(200));
    else
        QCOMPARE(client->nextLine(), answer);
}

// flgon subscribes a node to another node's events. An event sent to System is then delivered with
// the follower in place of System: "Dormik>System _EvMovingCurTh 1" arrives as "Dormik>pirsel
// _EvMovingCurTh 1".
void TestRelay::followsEvents()
{
    SimFixture sim({ pirsel, dormik, QStringLiteral("Bystander") });
    QVERIFY(sim.startRelay());
    auto follower = sim.connectNode(pirsel);
    auto target = sim.connectNode(dormik);
    auto bystander = sim.connectNode(QStringLiteral("Bystander"));
    QVERIFY(follower && target && bystander);

    follower->sendLine(QStringLiteral("pirsel>System flgon Dormik"));
    QCOMPARE(follower->nextLine(), QStringLiteral("System>pirsel @flgon Ok: Dormik"));

    target->sendLine(QStringLiteral("Dormik>System _EvMovingCurTh 1"));
    QCOMPARE(follower->nextLine(), QStringLiteral("Dormik>pirsel _EvMovingCurTh 1"));
    // Only the addressee may change. The two blanks before the event word and inside its text must
    // reach the follower.
    target->sendLine(QStringLiteral("Dormik>System  _EvErrStartXAFSMeas No  beam"));
    QCOMPARE(follower->nextLine(), QStringLiteral("Dormik>pirsel  _EvErrStartXAFSMeas No  beam"));
    // The follower's own events are not sent back to it, and nobody else gets any.
    follower->sendLine(QStringLiteral("pirsel>System _ChangedIsBusy 1"));
    QVERIFY(bystander->staysQuiet(200));
    // No further waiting is needed, since the 200 ms spent on the bystander have passed for this
    // client too.
    QVERIFY(target->staysQuiet(0));

    follower->sendLine(QStringLiteral("pirsel>System flgoff Dormik"));
    // An echo of the follower's own event would be queued ahead of this answer and make the
    // comparison fail.
    QCOMPARE(follower->nextLine(), QStringLiteral("System>pirsel @flgoff Ok: Dormik"));
    target->sendLine(QStringLiteral("Dormik>System _EvEndMeas"));
    QVERIFY(follower->staysQuiet(200));
}

// The relay itself produces _Connected and _Disconnected in the name of the followed node. The
// subscription outlives the target's connections: one flgon covers both the client's visit and
// that of the target program.
void TestRelay::connectedAndDisconnectedReachFollowers()
{
    SimFixture sim;
    QVERIFY(sim.startRelay());
    auto follower = sim.connectNode(pirsel);
    QVERIFY(follower);
    // Following a node that is not there yet is what the client does right after log-in.
    follower->sendLine(QStringLiteral("pirsel>System flgon Dormik"));
    QVERIFY(follower->waitForLine(QStringLiteral("System>pirsel @flgon Ok: Dormik")));

    auto target = sim.connectNode(dormik);
    QVERIFY(target);
    QCOMPARE(follower->nextLine(), QStringLiteral("Dormik>pirsel _Connected"));
    target->disconnectFromRelay();
    // Reading this line also shows that the relay has let go of the name, which the target program
    // needs for its own log-in as Dormik.
    QCOMPARE(follower->nextLine(), QStringLiteral("Dormik>pirsel _Disconnected"));

    // A target that dies without closing its connection is noticed as well.
    QVERIFY(sim.startTarget());
    QCOMPARE(follower->nextLine(), QStringLiteral("Dormik>pirsel _Connected"));
    sim.killTarget();
    QCOMPARE(follower->nextLine(), QStringLiteral("Dormik>pirsel _Disconnected"));
}

void TestRelay::lineBounds_data()
{
    QTest::addColumn<int>("length"); // of the text before LF
    QTest::addColumn<bool>("withLineEnd");
    QTest::addColumn<bool>("relayed");

    // The limit is 65536 bytes without the LF, and a line of exactly that length still passes.
    QTest::newRow("64 KiB line relayed") << 64 * 1024 << true << true;
    QTest::newRow("one byte over 64 KiB dropped") << 64 * 1024 + 1 << true << false;
    QTest::newRow("1 MiB line dropped") << 1024 * 1024 << true << false;
    // 204800 bytes with no LF must end the connection as well, so the relay has to apply the limit
    // to unfinished input instead of buffering until a line end comes.
    QTest::newRow("endless line without LF dropped") << 200 * 1024 << false << false;
}

void TestRelay::lineBounds()
{
    QFETCH(int, length);
    QFETCH(bool, withLineEnd);
    QFETCH(bool, relayed);

    SimFixture sim({ pirsel, dormik, QStringLiteral("Third") });
    QVERIFY(sim.startRelay());
    auto sender = sim.connectNode(pirsel);
    auto receiver = sim.connectNode(dormik);
    auto third = sim.connectNode(QStringLiteral("Third"));
    QVERIFY(sender && receiver && third);

    // The head counts towards the length. It has 18 bytes, so the 65536-byte row adds 65518 times
    // x.
    const QByteArray head = "pirsel>Dormik Say ";
    QByteArray line = head + QByteArray(length - head.size(), 'x');
    sender->sendRaw(withLineEnd ? line + '\n' : line);
    if (relayed) {
        QCOMPARE(receiver->nextLine(), QString::fromLatin1(line));
        QVERIFY(sender->isConnected());
    } else {
        QVERIFY(sender->waitForDisconnected());
        QVERIFY(sim.relayLog().contains(
            QStringLiteral("pirsel disconnected: line longer than 65536 bytes")));
        // Not even a shortened piece of the long line may reach the addressee.
        QVERIFY(receiver->staysQuiet(100));
    }
    // The server goes on serving the others.
    third->sendLine(QStringLiteral("Third>Dormik Hello"));
    QCOMPARE(receiver->nextLine(), QStringLiteral("Third>Dormik Hello"));
}

// Sends 5000 lines at once against a limit of 1000 a second, then checks that the same node may
// return and work normally.
void TestRelay::floodingPeerDropped()
{
    SimFixture sim;
    QVERIFY(sim.startRelay({ QStringLiteral("--max-line-rate"), QStringLiteral("1000") }));
    auto flooder = sim.connectNode(pirsel);
    auto receiver = sim.connectNode(dormik);
    QVERIFY(flooder && receiver);
    // The subscription makes the relay announce the flooder's end, which marks the point where the
    // receiver's lines can be counted.
    receiver->sendLine(QStringLiteral("Dormik>System flgon pirsel"));
    QVERIFY(receiver->waitForLine(QStringLiteral("System>Dormik @flgon Ok: pirsel")));

    QByteArray burst;
    for (int i = 0; i < 5000; ++i)
        burst += "pirsel>Dormik Tick " + QByteArray::number(i) + '\n';
    flooder->sendRaw(burst);
    QVERIFY(flooder->waitForDisconnected());
    QVERIFY(sim.relayLog().contains(
        QStringLiteral("pirsel disconnected: flooding (more than 1000 lines a second)")));
    // At most the one-second allowance got through, then the node was gone.
    QVERIFY(receiver->waitForLine(QStringLiteral("pirsel>Dormik _Disconnected")));
    // The bound lies above 1000 to leave room for other lines and for timing, but far below the
    // 5000 sent.
    QVERIFY(receiver->lines().size() <= 1500);

    // A node that stays within the rate is never dropped.
    auto calm = sim.connectNode(pirsel);
    QVERIFY(calm);
    // Fifty lines in one go are well within 1000 a second, so a short burst alone must not count
    // as flooding.
    for (int i = 0; i < 50; ++i)
        calm->sendLine(QStringLiteral("pirsel>Dormik Tick %1").arg(i));
    QVERIFY(receiver->waitForLine(QStringLiteral("pirsel>Dormik Tick 49")));
    QVERIFY(calm->isConnected());
}

// Even rounds send junk in place of the log-in answer, odd rounds send it as a logged-in node.
// Success means that the relay still runs and still answers a bystander that was connected all
// along.
void TestRelay::survivesHostileBytes()
{
    SimFixture sim;
    QVERIFY(sim.startRelay());
    auto watcher = sim.connectNode(dormik);
    QVERIFY(watcher);
    // The fixed seed repeats the same bytes on every run, so a failure can be reproduced.
    QRandomGenerator random(4711);
    const QByteArray specials[] = { ">", ".", " ", "\t", "\r", "\0", "@", "_", "System", "pirsel",
        "Dormik", "\xff\xfe", "\xe6\x97", "\"" };

    // Junk before the log-in and after it, in many small connections.
    for (int round = 0; round < 40; ++round) {
        QByteArray junk;
        for (int i = 0; i < 200; ++i) {
            // About one piece in four comes from the list of protocol fragments, so that the junk
            // gets further into the parser than random bytes alone would.
            if (random.bounded(4) == 0)
                junk += specials[random.bounded(int(std::size(specials)))];
            else
                junk += char(random.bounded(256));
        }
        LineClient client;
        if (round % 2 == 0) {
            QVERIFY(client.connectTo(sim.port()));
        } else {
            QVERIFY(client.logIn(sim.port(), pirsel, sim.keyFile(pirsel)));
            // With the true sender in front, the first line can pass the sender check and reach
            // the code behind it.
            junk.prepend("pirsel>");
        }
        client.sendRaw(junk + '\n');
        // The first send may fall apart into several lines, as the junk can contain LF. Here each
        // LF becomes a blank, in place, so that the same junk arrives as one long line.
        client.sendRaw(junk.replace('\n', ' ') + '\n');
        client.disconnectFromRelay();
        QVERIFY(client.waitForDisconnected());
    }
    QVERIFY(sim.relayRunning());
    watcher->sendLine(QStringLiteral("Dormik>System listnodes"));
    // Junk from pirsel may have been relayed to Dormik, so the listing need not be the next line.
    // Its node list is left open.
    QVERIFY(
        !watcher
             ->waitForLineMatching(QRegularExpression(QStringLiteral("^System>Dormik @listnodes")))
             .isNull());
    QVERIFY(watcher->isConnected());
}

void TestRelay::stopsCleanlyOnSignal_data()
{
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("SIGTERM") << false;
    QTest::newRow("SIGINT") << true;
}

// Tries the signal on the relay program and then on the target program. Both must catch it and
// leave through a normal exit with code 0.
void TestRelay::stopsCleanlyOnSignal()
{
    QFETCH(bool, interrupt);

    SimFixture sim;
    QVERIFY(sim.startRelay());
    for (const QString& program : { testsupport::relayBin(), testsupport::targetBin() }) {
        QProcess p;
        // Port 0 lets the system choose a free port, so this second relay does not collide with
        // the fixture's. The target logs in to the fixture's relay as Dormik.
        const QStringList args = program == testsupport::relayBin()
            ? QStringList { "--port", "0", "--keys", sim.dir() }
            : QStringList { "--port", QString::number(sim.port()), "--key-file",
                  sim.keyFile(dormik) };
        p.start(program, args);
        QVERIFY(p.waitForStarted());
        QString err;
        // The macro evaluates this expression repeatedly, and each read empties the buffer, so the
        // pieces are collected in err; a message split across two reads is still found. Waiting
        // for it ensures that the program is up before the signal is sent.
        QTRY_VERIFY(
            (err += QString::fromUtf8(p.readAllStandardError()))
                .contains(program == testsupport::relayBin() ? QStringLiteral("listening")
                                                             : QStringLiteral("logged in")));
        ::kill(pid_t(p.processId()), interrupt ? SIGINT : SIGTERM);
        QVERIFY(p.waitForFinished(5000));
        // A process ended by the signal's default action would be reported as CrashExit, so this
        // tells a handled signal from a fatal one.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
}

// The guiless variant creates a QCoreApplication, so the tests have an event loop for sockets and
// processes but need no display.
QTEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
