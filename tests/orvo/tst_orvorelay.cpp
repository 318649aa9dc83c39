/*
 * Runs an Orvo client against a relay started afresh for each test and checks both sides: the
 * signals the client emits and the lines that reach a second node, Dormik. init() moves into a
 * temporary directory and starts the relay, a test then fills the client's form with setUpClient()
 * or logs in with logIn(), and cleanup() undoes it in reverse. Lines have the form sender>receiver
 * word, the word being marked @ for an answer and _ for an event. Spies are set up before the step
 * that triggers a signal, since they record only what is emitted after that.
 */
#include "tests/common/testsupport.h"
#include "ui/orvo.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testsupport::LineClient;
using testsupport::SimFixture;

namespace {

// Compared character by character with the answer to Help, so order and single blanks count. The
// order is not that of the ids: RemoteOn stands before listnodes here, yet passedOnByKind_data()
// expects 12 for RemoteOn and 11 for listnodes.
const char* const commandList = "Commands : Hello Help IsBusy Connected Disconnected EvMovingCurTh "
                                "EvStartMeas EvEndMeas EvStartQMeas EvEndQMeas EvErrStartXAFSMeas "
                                "RemoteOn listnodes";

// A line Dormik sends after the one under test: its answer arriving next shows
// that nothing was sent back for the line before it.
const char* const sentinel = "Dormik>pirsel Help Hello";
// Belongs to the sentinel above and has to change together with it.
const char* const sentinelAnswer = "pirsel>Dormik @Help : Answer greeting message";

// Lives at file level because a Qt message handler is a plain function and cannot capture a local
// list.
QStringList debugOutput;

void captureDebug(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    debugOutput << msg;
}

} // namespace

// QtTest runs the private slots as tests and feeds a slot from its _data partner; setUpClient()
// and logIn() stay outside the slots so that they are not run as tests.
class TestOrvoRelay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logInWithRightKey();
    void refusedWithWrongKey();
    void confirmationForAnotherNode();
    void builtInAnswers_data();
    void builtInAnswers();
    void passedOnByKind_data();
    void passedOnByKind();
    void busyEvents();
    void sendingWhileNotLoggedIn();
    void relayGoneMeansNotReady();

private:
    // Points the client at the fixture's relay as node pirsel with its key file.
    void setUpClient(Orvo& orvo);
    // True when orvoIsReady arrived in time and the client's state is 2.
    bool logIn(Orvo& orvo);

    // Owns the relay of the running test; the other tests get their own, so nodes and keys do not
    // carry over.
    std::unique_ptr<SimFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_workDir;
    QString m_oldDir;
};

void TestOrvoRelay::initTestCase()
{
    // A QSignalSpy stores signal arguments as QVariant, so the spy on anyAsk in builtInAnswers()
    // needs the type registered first.
    qRegisterMetaType<AMsg>("AMsg");
}

void TestOrvoRelay::init()
{
    // The client writes its history file into the working directory.
    m_oldDir = QDir::currentPath();
    m_workDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_workDir->isValid());
    QVERIFY(QDir::setCurrent(m_workDir->path()));
    m_fixture = std::make_unique<SimFixture>();
    // On failure the relay's own log becomes the test message.
    QVERIFY2(m_fixture->startRelay(), qPrintable(m_fixture->relayLog()));
}

void TestOrvoRelay::cleanup()
{
    // The relay goes first, then the process leaves the temporary directory, and only then is that
    // directory removed. Removing it earlier would leave the process in a directory that no longer
    // exists.
    m_fixture.reset();
    QDir::setCurrent(m_oldDir);
    m_workDir.reset();
}

// Fills in the fields without connecting, so a test can still change one of them before it calls
// connectToOrvo().
void TestOrvoRelay::setUpClient(Orvo& orvo)
{
    orvo.nameOnOrvoLE->setText(QStringLiteral("pirsel"));
    orvo.keyFileLE->setText(m_fixture->keyFile(QStringLiteral("pirsel")));
    orvo.hostLE->setText(QStringLiteral("127.0.0.1"));
    orvo.portLE->setText(QString::number(m_fixture->port()));
}

bool TestOrvoRelay::logIn(Orvo& orvo)
{
    // Overwrites name, key file, host and port, so a test that needs other values has to connect
    // by itself.
    setUpClient(orvo);
    QSignalSpy ready(&orvo, &Orvo::orvoIsReady);
    orvo.connectToOrvo();
    // wait() returns true only for a signal emitted while it waits, so this relies on the log-in
    // being completed from the event loop and not inside connectToOrvo().
    return ready.wait() && orvo.state() == 2;
}

// Follows a log-in through the client's log line by line, then makes sure that none of the node's
// keys shows up in the log or in the debug output.
void TestOrvoRelay::logInWithRightKey()
{
    debugOutput.clear();
    // While captureDebug is installed no QVERIFY or QCOMPARE is used: a failing one returns at
    // once and would leave the handler in place for later tests. Results are gathered in locals
    // and checked after the handler is put back.
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    QStringList logged;
    bool loggedIn = false;
    QString nodes;
    {
        // The inner block destroys the client while debug output is still captured, so messages
        // from its destruction are searched for keys as well.
        Orvo orvo;
        orvo.setLogSendingMsg(true);
        // log and vlog feed the same list, which makes the order of lines across the two signals
        // testable below.
        connect(&orvo, &Orvo::log, [&logged](const QString& m, const QColor&) { logged << m; });
        connect(&orvo, &Orvo::vlog, [&logged](const QString& m, const QColor&) { logged << m; });
        loggedIn = logIn(orvo);
        if (loggedIn) {
            // The relay knows the node now.
            auto dormik = m_fixture->connectNode(QStringLiteral("Dormik"));
            // A failed connection leaves nodes empty, and the comparison after the block then
            // reports it.
            if (dormik) {
                dormik->sendLine(QStringLiteral("Dormik>System listnodes"));
                nodes = dormik->nextLine();
            }
        }
    }
    qInstallMessageHandler(previous);

    QVERIFY(loggedIn);
    // The relay itself lists pirsel, so the log-in is confirmed from the other side and not just
    // by the client's state.
    QCOMPARE(nodes, QStringLiteral("System>Dormik @listnodes pirsel Dormik"));
    const QString path = m_fixture->keyFile(QStringLiteral("pirsel"));
    // The relay's first message is a bare number, matched as digits because its value is not fixed
    // here. The anchors rule out further text on that line.
    static const QRegularExpression challenge(QStringLiteral("^msg from orvo\\[\\d+\\]$"));
    QVERIFY2(challenge.match(logged.at(0)).hasMatch(), qPrintable(logged.at(0)));
    QCOMPARE(logged.at(1), QStringLiteral("opening key file [%1]").arg(path));
    // Only the start is compared; what follows the second bracket is covered by the search for
    // keys below.
    QVERIFY(logged.at(2).startsWith(QStringLiteral("sending key [pirsel][")));
    QVERIFY(logged.at(3).startsWith(QStringLiteral("msg from orvo[System>pirsel Ok:")));
    QCOMPARE(logged.at(4), QStringLiteral("Connected To Orvo"));
    QCOMPARE(logged.size(), 5);
    // Takes each key of pirsel against both lists, whichever key was used for this log-in.
    for (const QString& key : m_fixture->keys(QStringLiteral("pirsel"))) {
        for (const QString& line : logged + debugOutput)
            QVERIFY2(!line.contains(key), qPrintable(line));
    }
}

// The name is known to the relay but the key file holds other keys. logIn() is of no use here, as
// it waits for the ready signal that must stay away.
void TestOrvoRelay::refusedWithWrongKey()
{
    const QString wrongKeys = m_workDir->filePath(QStringLiteral("wrong.key"));
    QVERIFY(testsupport::writeKeyFile(
        wrongKeys, { QStringLiteral("not-it-1"), QStringLiteral("not-it-2") }));
    Orvo orvo;
    setUpClient(orvo);
    // Has to come after setUpClient(), which would put the right key file back.
    orvo.keyFileLE->setText(wrongKeys);
    QSignalSpy ready(&orvo, &Orvo::orvoIsReady);
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    orvo.connectToOrvo();
    QVERIFY(notReady.wait());
    QCOMPARE(orvo.state(), 0);
    QCOMPARE(orvo.statusL->text(), QStringLiteral("Disconnected"));
    // Checked after the refusal, so a client that was ready for a moment and then dropped out
    // would fail too.
    QCOMPARE(ready.count(), 0);
}

// The relay confirms the name the key line gave ("pirsel2"), but the field says
// "pirsel" by the time the confirmation arrives: a longer name is not ours.
void TestOrvoRelay::confirmationForAnotherNode()
{
    // pirsel2 gets a key the relay accepts, so the refusal expected below comes from the client's
    // own check of the name.
    QVERIFY(m_fixture->setKeys(QStringLiteral("pirsel2"), { QStringLiteral("k2") }));
    Orvo orvo;
    setUpClient(orvo);
    orvo.nameOnOrvoLE->setText(QStringLiteral("pirsel2"));
    orvo.keyFileLE->setText(m_fixture->keyFile(QStringLiteral("pirsel2")));
    // The log line about the key marks the moment between using the name and receiving the
    // confirmation. The lambda runs inside the emitting call, so the field has changed before the
    // relay's answer can be handled.
    connect(&orvo, &Orvo::log, [&orvo](const QString& m, const QColor&) {
        if (m.startsWith(QStringLiteral("sending key [pirsel2]")))
            orvo.nameOnOrvoLE->setText(QStringLiteral("pirsel"));
    });
    QStringList received;
    connect(&orvo, &Orvo::vlog, [&received](const QString& m, const QColor&) { received << m; });
    QSignalSpy ready(&orvo, &Orvo::orvoIsReady);
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    orvo.connectToOrvo();
    QVERIFY(notReady.wait());
    QCOMPARE(ready.count(), 0);
    QCOMPARE(orvo.state(), 0);
    // The two messages are the relay's first one and its confirmation, which shows that the relay
    // had accepted pirsel2.
    QCOMPARE(received.size(), 2);
    QVERIFY(received.at(1).startsWith(QStringLiteral("msg from orvo[System>pirsel2 Ok:")));
}

// Rows pair a line sent by Dormik with the whole line expected back: sender and receiver change
// places and the word gets an @.
void TestOrvoRelay::builtInAnswers_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("answer");

    QTest::newRow("Hello") << "Dormik>pirsel Hello"
                           << "pirsel>Dormik @Hello Hello! I am pirsel. Nice to meet you!";
    // The part after the dot is kept: a question to pirsel.remote is answered in the name of
    // pirsel.remote, and one from Dormik.remote goes back there.
    QTest::newRow("Hello to a channel answers from it")
        << "Dormik>pirsel.remote Hello"
        << "pirsel.remote>Dormik @Hello Hello! I am pirsel. Nice to meet you!";
    QTest::newRow("Help from and to channels")
        << "Dormik.remote>pirsel.x Help"
        << QStringLiteral("pirsel.x>Dormik.remote @Help ") + QLatin1String(commandList);
    QTest::newRow("Help lists the commands")
        << "Dormik>pirsel Help"
        << QStringLiteral("pirsel>Dormik @Help ") + QLatin1String(commandList);
    QTest::newRow("Help IsBusy") << "Dormik>pirsel Help IsBusy"
                                 << "pirsel>Dormik @Help : Answer if pirsel is busy";
    QTest::newRow("Help ignores further words") << "Dormik>pirsel Help IsBusy Hello"
                                                << "pirsel>Dormik @Help : Answer if pirsel is busy";
    // A known word without a comment gives an empty text after the colon, unlike an unknown word,
    // which gives Er: in the next row.
    QTest::newRow("Help for a word without comment") << "Dormik>pirsel Help Connected"
                                                     << "pirsel>Dormik @Help : ";
    QTest::newRow("Help for a word not in the table")
        << "Dormik>pirsel Help Nothing"
        << "pirsel>Dormik @Help Er: Command [Nothing] not found.";
    QTest::newRow("IsBusy answers 0") << "Dormik>pirsel IsBusy"
                                      << "pirsel>Dormik @IsBusy 0";
    // Extra blanks and the CR become neither part of the word nor a parameter.
    QTest::newRow("IsBusy with blanks and CR") << "Dormik>pirsel   IsBusy  \r"
                                               << "pirsel>Dormik @IsBusy 0";
}

// Built-in questions are answered by the client itself: anyAsk stays silent, and sendingAnsToOrvo
// comes once with an empty string, which stands for no error.
void TestOrvoRelay::builtInAnswers()
{
    QFETCH(QString, sent);
    QFETCH(QString, answer);

    Orvo orvo;
    QVERIFY(logIn(orvo));
    QSignalSpy asks(&orvo, &Orvo::anyAsk);
    QSignalSpy answers(&orvo, &Orvo::sendingAnsToOrvo);
    auto dormik = m_fixture->connectNode(QStringLiteral("Dormik"));
    QVERIFY(dormik);
    dormik->sendLine(sent);
    QCOMPARE(dormik->nextLine(), answer);
    QCOMPARE(asks.count(), 0);
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toString(), QString());
}

// An unmarked word is a question, @ an answer and _ an event; msg is expected without the mark.
// Words the client does not know carry id 14.
void TestOrvoRelay::passedOnByKind_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("params");

    QTest::newRow("lower case hello is an unknown command")
        << "Dormik>pirsel hello" << int(AMsg::Ask) << "hello" << 14 << QStringList();
    // Quotes join words and are dropped: to "the moon" gives the two parameters to and the moon.
    QTest::newRow("unknown command with params")
        << "Dormik>pirsel Fly to \"the moon\"" << int(AMsg::Ask) << "Fly" << 14
        << QStringList { "to", "the moon" };
    QTest::newRow("RemoteOn from another node")
        << "Dormik>pirsel RemoteOn" << int(AMsg::Ask) << "RemoteOn" << 12 << QStringList();
    QTest::newRow("event EvEndMeas")
        << "Dormik>pirsel _EvEndMeas" << int(AMsg::Event) << "EvEndMeas" << 7 << QStringList();
    QTest::newRow("answer to listnodes") << "Dormik>pirsel @listnodes a b" << int(AMsg::Ans)
                                         << "listnodes" << 11 << QStringList { "a", "b" };
    QTest::newRow("answer Hello is not answered")
        << "Dormik>pirsel @Hello Hello! I am Dormik." << int(AMsg::Ans) << "Hello" << 0
        << QStringList { "Hello!", "I", "am", "Dormik." };
    QTest::newRow("answer IsBusy is not answered")
        << "Dormik>pirsel @IsBusy 1" << int(AMsg::Ans) << "IsBusy" << 2 << QStringList { "1" };
    QTest::newRow("answer Help is not answered")
        << "Dormik.remote>pirsel @Help : x" << int(AMsg::Ans) << "Help" << 1
        << QStringList { ":", "x" };
    QTest::newRow("event Hello is not answered")
        << "Dormik>pirsel _Hello" << int(AMsg::Event) << "Hello" << 0 << QStringList();
    QTest::newRow("event Help is not answered")
        << "Dormik>pirsel _Help me" << int(AMsg::Event) << "Help" << 1 << QStringList { "me" };
    QTest::newRow("event IsBusy is not answered")
        << "Dormik>pirsel _IsBusy" << int(AMsg::Event) << "IsBusy" << 2 << QStringList();
}

// Checks that a message comes out of exactly one signal, the one for its kind, and that nothing is
// sent back. The sentinel adds nothing to the list, because Help is answered inside the client.
void TestOrvoRelay::passedOnByKind()
{
    QFETCH(QString, sent);
    QFETCH(int, kind);
    QFETCH(QString, msg);
    QFETCH(int, id);
    QFETCH(QStringList, params);

    Orvo orvo;
    QVERIFY(logIn(orvo));
    QList<AMsg> passed;
    QList<int> kinds;
    // kinds records which signal fired, separately from the kind stored in the message, so a
    // mismatch between the two is caught.
    connect(&orvo, &Orvo::anyAsk, [&](const AMsg& m) { passed << m, kinds << int(AMsg::Ask); });
    connect(&orvo, &Orvo::anyAns, [&](const AMsg& m) { passed << m, kinds << int(AMsg::Ans); });
    connect(&orvo, &Orvo::anyEvent, [&](const AMsg& m) { passed << m, kinds << int(AMsg::Event); });
    auto dormik = m_fixture->connectNode(QStringLiteral("Dormik"));
    QVERIFY(dormik);
    dormik->sendLine(sent);
    dormik->sendLine(QString::fromLatin1(sentinel));
    QCOMPARE(dormik->nextLine(), QString::fromLatin1(sentinelAnswer));

    QCOMPARE(passed.size(), 1);
    QCOMPARE(kinds.first(), kind);
    const AMsg& m = passed.first();
    QCOMPARE(m.kind, kind);
    QCOMPARE(m.msg, msg);
    QCOMPARE(m.id, id);
    QCOMPARE(m.params, params);
    // The channel is cut off: the row sent from Dormik.remote also expects Dormik.
    QCOMPARE(m.fromNode, QStringLiteral("Dormik"));
    QVERIFY(m.valid);
}

// An event goes out when the busy state changes, not on each call: three calls of setBusy() give
// two events.
void TestOrvoRelay::busyEvents()
{
    Orvo orvo;
    QVERIFY(logIn(orvo));
    auto dormik = m_fixture->connectNode(QStringLiteral("Dormik"));
    QVERIFY(dormik);
    // The request to System comes first, since Dormik is expected to receive pirsel's events from
    // then on.
    dormik->sendLine(QStringLiteral("Dormik>System flgon pirsel"));
    QCOMPARE(dormik->nextLine(), QStringLiteral("System>Dormik @flgon Ok: pirsel"));
    QSignalSpy results(&orvo, &Orvo::sendingEventToOrvo);

    orvo.setBusy(true);
    QCOMPARE(dormik->nextLine(), QStringLiteral("pirsel>Dormik _ChangedIsBusy 1"));
    orvo.setBusy(true);
    QVERIFY(orvo.busy());
    dormik->sendLine(QStringLiteral("Dormik>pirsel IsBusy"));
    // The second setBusy(true) sent nothing: the answer comes next.
    QCOMPARE(dormik->nextLine(), QStringLiteral("pirsel>Dormik @IsBusy 1"));
    orvo.setBusy(false);
    QCOMPARE(dormik->nextLine(), QStringLiteral("pirsel>Dormik _ChangedIsBusy 0"));
    QVERIFY(!orvo.busy());
    QCOMPARE(results.count(), 2);
    QCOMPARE(results.at(0).at(0).toString(), QString());
}

// A command sent before the log-in is refused and not kept for later. The refusal is read right
// after sendCmd(), so the signal has to be emitted inside that call.
void TestOrvoRelay::sendingWhileNotLoggedIn()
{
    auto dormik = m_fixture->connectNode(QStringLiteral("Dormik"));
    QVERIFY(dormik);
    Orvo orvo;
    setUpClient(orvo);
    QSignalSpy results(&orvo, &Orvo::sendingAskToOrvo);
    orvo.sendCmd(QString(), QStringLiteral("Dormik"), QStringLiteral("early"));
    QCOMPARE(
        results.at(0).at(0).toString(), QStringLiteral("Orvo is not ready (pirsel>Dormik early)"));

    QVERIFY(logIn(orvo));
    orvo.sendCmd(QString(), QStringLiteral("Dormik"), QStringLiteral("late"));
    QCOMPARE(results.at(1).at(0).toString(), QString());
    // The first line Dormik gets from pirsel is the one sent after the log-in.
    QCOMPARE(dormik->nextLine(), QStringLiteral("pirsel>Dormik late"));
}

// Losing the relay takes the client back to state 0, and sending is then refused with the same
// text as before a log-in.
void TestOrvoRelay::relayGoneMeansNotReady()
{
    Orvo orvo;
    QVERIFY(logIn(orvo));
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    m_fixture->killRelay();
    QVERIFY(notReady.wait());
    QCOMPARE(orvo.state(), 0);
    QSignalSpy results(&orvo, &Orvo::sendingAskToOrvo);
    orvo.sendCmd(QString(), QStringLiteral("System"), QStringLiteral("listnodes"));
    QCOMPARE(results.at(0).at(0).toString(),
        QStringLiteral("Orvo is not ready (pirsel>System listnodes)"));
}

// The client has widget fields, so the test needs a full application object and not the guiless
// main of the physics tests.
QTEST_MAIN(TestOrvoRelay)
#include "tst_orvorelay.moc"
