/*
 * Runs an Orvo client against a scripted server on the local host and checks both ends: the bytes
 * on the wire and the client's state, signals, labels and log texts. The server sends a number,
 * the client answers with its name and the key that number picks (state 0 to 1), and a
 * confirmation line brings state 2, in which messages flow. Fixture slots give each test row a
 * fresh working directory with a three-key file; connectClient stops before the challenge and
 * logIn goes through to state 2. Client and server share one thread, so progress depends on waits
 * that run the event loop.
 */
#include "tests/common/testsupport.h"
#include "text/regularfile.h"
#include "ui/orvo.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

using testsupport::ScriptedServer;

namespace {

// Collects everything the client logs, for checks on texts that must or must not appear.
struct LogCapture
{
    // Attach it before connecting when the log-in texts matter, since lines logged earlier are not
    // recovered.
    explicit LogCapture(Orvo& orvo)
    {
        // The lambdas hold this pointer and no context object, so the capture must stay where it
        // was built; a copy would not receive further lines.
        QObject::connect(&orvo, &Orvo::log, [this](const QString& m, const QColor& c) {
            lines << m;
            colors << c;
        });
        QObject::connect(
            &orvo, &Orvo::vlog, [this](const QString& m, const QColor&) { verbose << m; });
    }
    QStringList lines;
    // Filled in step with lines, but tests clear lines alone, so after a clear the indexes no
    // longer match and last() is the entry to compare.
    QList<QColor> colors;
    // Traffic texts such as "msg from orvo[17]", kept apart so that exact checks on lines are not
    // disturbed by what the server sends.
    QStringList verbose;
};

// Global because a Qt message handler is a plain function pointer and cannot carry an object to
// write to.
QStringList debugOutput;

// Stores the text and prints nothing, so while it is installed Qt's debug output does not reach
// the console.
void captureDebug(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    debugOutput << msg;
}

} // namespace

// Qt Test runs the private slots below as tests. A slot ending in _data supplies the rows for the
// slot of the same name without that ending, and init and cleanup run around every row, so rows
// share no files.
class TestOrvoProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void challengeChoosesKey_data();
    void challengeChoosesKey();
    void missingKeyFile();
    void refusedKeyFile_data();
    void refusedKeyFile();
    void keyFileReadAgainAtEveryChallenge();
    void confirmation_data();
    void confirmation();
    void refusalEndsReading();
    void splitLineHandledWhenLfArrives();
    void threeLinesInOneRead();
    void invalidLinesDropped();
    void endlessLineDisconnects_data();
    void endlessLineDisconnects();
    void longLineBelowLimitIsHandled();
    void sendFormats_data();
    void sendFormats();
    void sendLogging();
    void sendingWhileNotLoggedIn();
    void buttonWhileConnectingChangesNothing();
    void disconnectButtonWhileConnected();
    void refusedConnectionReportsNothing();
    void keyNeverLogged();
    void destroyingClosesConnection();

private:
    // Connects a client named pirsel to the scripted server; after it the
    // server has its peer and the client is in state 0.
    bool connectClient(Orvo& orvo, ScriptedServer& server);
    // Runs the whole log-in; the key line the client answered is returned.
    QByteArray logIn(Orvo& orvo, ScriptedServer& server, const QByteArray& challenge = "0\n");

    // Owns the directory the test runs in; resetting it deletes the directory with the key file
    // inside.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The directory to go back to, saved in init before the change and restored in cleanup.
    QString m_oldDir;
};

void TestOrvoProtocol::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariants, so AMsg has to be registered before the
    // first spy on anyEvent, anyAsk or anyAns.
    qRegisterMetaType<AMsg>("AMsg");
}

// Key files and the history file go to a fresh working directory.
void TestOrvoProtocol::init()
{
    // Must be read before setCurrent, or cleanup would return to the temporary directory it is
    // about to delete.
    m_oldDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The relative name resolves inside the new directory because setCurrent came first. The file
    // is closed, and so flushed, when f goes out of scope, before the test body reads it.
    QFile f(QStringLiteral("pirsel.key"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("alpha\nbravo\ncharlie\n");
}

void TestOrvoProtocol::cleanup()
{
    // Leave the directory before it is removed; otherwise the process would stand in a deleted
    // directory and the next init would save that as its old one.
    QDir::setCurrent(m_oldDir);
    m_dir.reset();
}

// Fills in the client's own input fields and calls connectToOrvo, the route a user's entries take.
// The server has to listen first because its port goes into portLE. State 0 at the end shows that
// an open socket alone does not count as progress in the log-in.
bool TestOrvoProtocol::connectClient(Orvo& orvo, ScriptedServer& server)
{
    if (!server.listen())
        return false;
    orvo.nameOnOrvoLE->setText(QStringLiteral("pirsel"));
    orvo.keyFileLE->setText(QStringLiteral("pirsel.key"));
    orvo.hostLE->setText(QStringLiteral("127.0.0.1"));
    orvo.portLE->setText(QString::number(server.port()));
    orvo.connectToOrvo();
    return server.waitForPeer() && orvo.state() == 0;
}

// Plays the server's side in order: challenge, read the key line, confirm. Failure to connect or
// to become ready gives a null array, which is why callers test isNull().
QByteArray TestOrvoProtocol::logIn(Orvo& orvo, ScriptedServer& server, const QByteArray& challenge)
{
    if (!connectClient(orvo, server))
        return QByteArray();
    // QSignalSpy::wait counts just the signals that arrive while it runs, so the event loop must
    // not turn between sending the confirmation and calling ready.wait().
    QSignalSpy ready(&orvo, &Orvo::orvoIsReady);
    server.send(challenge);
    QByteArray key = server.nextLine();
    server.send("System>pirsel Ok: welcome\n");
    if (!ready.wait() || orvo.state() != 2)
        return QByteArray();
    return key;
}

// The expected index is the challenge modulo the number of keys, kept within 0 to count - 1. For
// 17 and three keys, 17 % 3 = 2, the third key. Text that does not convert to an int counts as 0.
void TestOrvoProtocol::challengeChoosesKey_data()
{
    QTest::addColumn<QByteArray>("keyFile");
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("index");

    QTest::newRow("17 with three keys takes the third")
        << QByteArray("alpha\nbravo\ncharlie\n") << QByteArray("17\n")
        << QByteArray("pirsel charlie") << 2;
    QTest::newRow("blanks around 5 read as 5")
        << QByteArray("k0\nk1\nk2\nk3\nk4\nk5\nk6\n") << QByteArray(" 5 \n")
        << QByteArray("pirsel k5") << 5;
    QTest::newRow("CR LF after the number")
        << QByteArray("alpha\nbravo\ncharlie\n") << QByteArray("4\r\n")
        << QByteArray("pirsel bravo") << 1;
    QTest::newRow("not a number takes the first key")
        << QByteArray("alpha\nbravo\ncharlie\n") << QByteArray("twelve\n")
        << QByteArray("pirsel alpha") << 0;
    QTest::newRow("number larger than an int takes the first key")
        << QByteArray("alpha\nbravo\ncharlie\n") << QByteArray("99999999999999999999\n")
        << QByteArray("pirsel alpha") << 0;
    // C++ gives -1 % 3 = -1, which is no valid index; adding the count gives 2, the last key.
    QTest::newRow("negative challenge counts back from the last key")
        << QByteArray("alpha\nbravo\ncharlie\n") << QByteArray("-1\n")
        << QByteArray("pirsel charlie") << 2;
    // Here -7 % 3 = -1, and -1 + 3 = 2. Adding the count before taking the remainder would leave
    // -4, still outside the list.
    QTest::newRow("negative challenge past the count stays in the list")
        << QByteArray("alpha\nbravo\ncharlie\n") << QByteArray("-7\n")
        << QByteArray("pirsel charlie") << 2;
    // This value cannot be negated within an int, so an approach through the absolute value would
    // overflow. The remainder is -2, and -2 + 3 = 1.
    QTest::newRow("most negative int stays in the list")
        << QByteArray("alpha\nbravo\ncharlie\n") << QByteArray("-2147483648\n")
        << QByteArray("pirsel bravo") << 1;
    // A blank line keeps its place in the numbering, so charlie stays at index 2. The answer still
    // carries the blank after the name, with an empty key behind it.
    QTest::newRow("blank second line is an empty key")
        << QByteArray("alpha\n\ncharlie\n") << QByteArray("1\n") << QByteArray("pirsel ") << 1;
    // 3 % 3 = 0 gives alpha; if the text after the last line end counted as a fourth key, 3 % 4
    // would pick an empty one.
    QTest::newRow("final line end adds no key")
        << QByteArray("alpha\nbravo\ncharlie\n") << QByteArray("3\n") << QByteArray("pirsel alpha")
        << 0;
    QTest::newRow("last key without line end")
        << QByteArray("alpha\nbravo") << QByteArray("1\n") << QByteArray("pirsel bravo") << 1;
    // Outer white space goes and inner runs shrink to one blank, so tabs and the CR of a CR LF
    // file do not reach the wire.
    QTest::newRow("key white space simplified")
        << QByteArray("  two   part\tkey  \r\n") << QByteArray("0\n")
        << QByteArray("pirsel two part key") << 0;
}

void TestOrvoProtocol::challengeChoosesKey()
{
    QFETCH(QByteArray, keyFile);
    QFETCH(QByteArray, challenge);
    QFETCH(QByteArray, answer);
    QFETCH(int, index);

    QFile f(QStringLiteral("pirsel.key"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(keyFile);
    // Closing flushes the new content; the client opens the file by name when the challenge
    // arrives and must find it complete.
    f.close();

    Orvo orvo;
    LogCapture logs(orvo);
    ScriptedServer server;
    QVERIFY(connectClient(orvo, server));
    server.send(challenge);
    QCOMPARE(server.nextLine(), answer);
    QCOMPARE(orvo.state(), 1);
    QCOMPARE(orvo.statusL->text(), QStringLiteral("Connecting"));
    const QString path = QFileInfo(QStringLiteral("pirsel.key")).absoluteFilePath();
    // The whole list is compared, so an additional log line fails the test. The log names the
    // index of the key and not its text.
    QCOMPARE(logs.lines,
        (QStringList { QStringLiteral("opening key file [%1]").arg(path),
            QStringLiteral("sending key [pirsel][%1]").arg(index) }));
    QCOMPARE(logs.verbose.size(), 1);
    // The logged challenge has its white space simplified too: " 5 " is shown as "5".
    QCOMPARE(logs.verbose.first(),
        QStringLiteral("msg from orvo[%1]").arg(QString::fromLatin1(challenge).simplified()));
}

void TestOrvoProtocol::missingKeyFile()
{
    QVERIFY(QFile::remove(QStringLiteral("pirsel.key")));
    Orvo orvo;
    LogCapture logs(orvo);
    ScriptedServer server;
    QVERIFY(connectClient(orvo, server));
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    server.send("3\n");
    // State 1 is reached even without a key to send: the client has taken the challenge and now
    // waits for the server's verdict.
    QTRY_COMPARE(orvo.state(), 1);
    const QString path = QFileInfo(QStringLiteral("pirsel.key")).absoluteFilePath();
    QCOMPARE(logs.lines,
        (QStringList { QStringLiteral("opening key file [%1]").arg(path),
            QStringLiteral("Can't open key file [%1]").arg(path),
            QStringLiteral("I have no key to exchange with Orvo.") }));
    // The server's refusal, not a key answer, is what follows.
    server.send("System>pirsel Er: no key\n");
    QVERIFY(notReady.wait());
    QCOMPARE(orvo.state(), 0);
    QVERIFY(server.peer);
    // Bytes from the client would be waiting unread here, so zero shows that it did not send even
    // its name.
    QCOMPARE(server.peer->bytesAvailable(), 0);
}

void TestOrvoProtocol::refusedKeyFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO is not waited on") << "fifo"
                                           << "it is a FIFO (named pipe), not a regular file";
    QTest::newRow("link to /dev/zero is not read without end")
        << "zero"
        << "it is a device, not a regular file";
    QTest::newRow("larger than a key file may be")
        << "oversize"
        << "it holds 64.0 KiB, more than the 64 KiB such a file may hold";
}

// Each kind replaces the ordinary key file with something that would hang or flood a plain read.
// The client must log the reason, send nothing and go on running its event loop.
void TestOrvoProtocol::refusedKeyFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString name = QStringLiteral("pirsel.key");
    QVERIFY(QFile::remove(name));
    if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
        // The client shares the test's thread, so such a block would stop the test itself.
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
    } else {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused. Rounded to one
        // decimal it still reads as 64.0 KiB, which is why the expected reason shows the same
        // figure twice.
        QVERIFY(f.resize(fileLimit::keyFile + 1));
    }

    Orvo orvo;
    LogCapture logs(orvo);
    ScriptedServer server;
    QVERIFY(connectClient(orvo, server));
    server.send("3\n");
    QTRY_COMPARE(logs.lines.size(), 3);
    const QString path = QFileInfo(name).absoluteFilePath();
    QCOMPARE(logs.lines,
        (QStringList { QStringLiteral("opening key file [%1]").arg(path),
            QStringLiteral("Can't read key file [%1]: %2").arg(path, reason),
            QStringLiteral("I have no key to exchange with Orvo.") }));
    QVERIFY(server.peer);
    QCOMPARE(server.peer->bytesAvailable(), 0);
}

void TestOrvoProtocol::keyFileReadAgainAtEveryChallenge()
{
    Orvo orvo;
    ScriptedServer server;
    QVERIFY(connectClient(orvo, server));
    server.send("1\n");
    QCOMPARE(server.nextLine(), QByteArray("pirsel bravo"));
    // A line other than the confirmation ends the log-in and closes the socket, which brings the
    // client back to state 0 for a second connection.
    server.send("No\n");
    QVERIFY(server.waitForClientGone());
    QTRY_COMPARE(orvo.state(), 0);

    QFile f(QStringLiteral("pirsel.key"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Two keys now, so challenge 1 gives 1 % 2 = 1 and new1. A list remembered from the first
    // connection would answer bravo.
    f.write("new0\nnew1\n");
    f.close();
    orvo.connectToOrvo();
    QVERIFY(server.waitForPeer());
    server.send("1\n");
    QCOMPARE(server.nextLine(), QByteArray("pirsel new1"));
}

// Acceptance depends on the line starting with exactly "System>pirsel Ok:", case and blanks
// included; what follows the colon is free. Other lines, even an empty one, count as a refusal
// while the client is in state 1.
void TestOrvoProtocol::confirmation_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("exact confirmation") << QByteArray("System>pirsel Ok:\n") << true;
    QTest::newRow("confirmation with more text")
        << QByteArray("System>pirsel Ok: hi there\n") << true;
    QTest::newRow("confirmation glued to text") << QByteArray("System>pirsel Ok:x\r\n") << true;
    QTest::newRow("longer node name is not us") << QByteArray("System>pirsel2 Ok:\n") << false;
    QTest::newRow("lower case system") << QByteArray("system>pirsel Ok:\n") << false;
    QTest::newRow("no colon") << QByteArray("System>pirsel Ok\n") << false;
    QTest::newRow("leading blank") << QByteArray(" System>pirsel Ok:\n") << false;
    QTest::newRow("refusal") << QByteArray("System>pirsel Er: bad key\n") << false;
    QTest::newRow("empty line") << QByteArray("\n") << false;
}

void TestOrvoProtocol::confirmation()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);

    Orvo orvo;
    LogCapture logs(orvo);
    ScriptedServer server;
    QVERIFY(connectClient(orvo, server));
    QSignalSpy ready(&orvo, &Orvo::orvoIsReady);
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    server.send("0\n");
    QCOMPARE(server.nextLine(), QByteArray("pirsel alpha"));
    QTRY_COMPARE(orvo.state(), 1);
    // Drops the two lines logged for the challenge, so the checks below see what the reply alone
    // caused.
    logs.lines.clear();
    if (accepted) {
        // The ready signal comes first, then the log line.
        connect(&orvo, &Orvo::orvoIsReady,
            [&logs] { QVERIFY(!logs.lines.contains(QStringLiteral("Connected To Orvo"))); });
    }
    server.send(reply);
    // A refusal must be silent in the ordinary log and show through orvoIsNotReady, the label and
    // the closed socket; an acceptance must not emit orvoIsNotReady at all.
    if (accepted) {
        QVERIFY(ready.wait());
        QCOMPARE(orvo.state(), 2);
        QCOMPARE(orvo.statusL->text(), QStringLiteral("Connected"));
        QCOMPARE(orvo.connectB->text(), QStringLiteral("Disconnect"));
        QCOMPARE(logs.lines, QStringList { QStringLiteral("Connected To Orvo") });
        QCOMPARE(notReady.count(), 0);
    } else {
        QVERIFY(notReady.wait());
        QVERIFY(server.waitForClientGone());
        QCOMPARE(orvo.state(), 0);
        QCOMPARE(orvo.statusL->text(), QStringLiteral("Disconnected"));
        QCOMPARE(ready.count(), 0);
        QVERIFY(logs.lines.isEmpty());
    }
}

// Lines that came with the refusal are not read as a new challenge.
void TestOrvoProtocol::refusalEndsReading()
{
    Orvo orvo;
    LogCapture logs(orvo);
    ScriptedServer server;
    QVERIFY(connectClient(orvo, server));
    server.send("0\n");
    QCOMPARE(server.nextLine(), QByteArray("pirsel alpha"));
    QTRY_COMPARE(orvo.state(), 1);
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    logs.lines.clear();
    // All three lines go out in one write, so the last two can already be in the client's buffer
    // when it handles the refusal. Going on would answer "2" with another key.
    server.send("System>pirsel Er: refused\n2\nSystem>pirsel Ok:\n");
    QVERIFY(notReady.wait());
    QVERIFY(server.waitForClientGone());
    QCOMPARE(orvo.state(), 0);
    QCOMPARE(notReady.count(), 1);
    QVERIFY(logs.lines.isEmpty());
    // One entry for the challenge and one for the refusal; a third would mean that reading went on
    // past the refusal.
    QCOMPARE(logs.verbose.size(), 2);
    QVERIFY(server.peer);
    QCOMPARE(server.peer->bytesAvailable(), 0);
}

void TestOrvoProtocol::splitLineHandledWhenLfArrives()
{
    Orvo orvo;
    ScriptedServer server;
    QVERIFY(!logIn(orvo, server).isNull());
    QSignalSpy events(&orvo, &Orvo::anyEvent);
    auto* socket = orvo.findChild<QTcpSocket*>();
    QVERIFY(socket);

    server.send("Dormik>pirsel _EvSt");
    // The 19 bytes of the unfinished line stay in the socket's own buffer. Taking them out early
    // would mean a fragment has to be kept elsewhere and joined later.
    QTRY_COMPARE(socket->bytesAvailable(), qint64(19));
    QCOMPARE(events.count(), 0);
    // This completes the first line and starts another, so exactly one event may come out while
    // the 20 bytes of the new fragment wait for their own line end.
    server.send("artMeas 1 2\nDormik>pirsel _EvEnd");
    QVERIFY(events.wait());
    QCOMPARE(events.count(), 1);
    const AMsg m = events.at(0).at(0).value<AMsg>();
    QCOMPARE(m.msg, QStringLiteral("EvStartMeas"));
    QCOMPARE(m.params, (QStringList { QStringLiteral("1"), QStringLiteral("2") }));
    QCOMPARE(m.id, 6);
    QTRY_COMPARE(socket->bytesAvailable(), qint64(20));
    server.send("Meas\n");
    QVERIFY(events.wait());
    QCOMPARE(events.at(1).at(0).value<AMsg>().msg, QStringLiteral("EvEndMeas"));
}

void TestOrvoProtocol::threeLinesInOneRead()
{
    Orvo orvo;
    ScriptedServer server;
    QVERIFY(!logIn(orvo, server).isNull());
    QStringList order;
    // One list shared by three signals makes the order between different kinds of message
    // checkable, which separate spies would not. A leading underscore on the wire leads to
    // anyEvent, "@" to anyAns and neither to anyAsk; the mark is removed from msg, so the second
    // lambda puts "@" back.
    connect(&orvo, &Orvo::anyEvent, [&order](const AMsg& m) { order << m.msg; });
    connect(&orvo, &Orvo::anyAns, [&order](const AMsg& m) { order << QLatin1Char('@') + m.msg; });
    connect(&orvo, &Orvo::anyAsk, [&order](const AMsg& m) { order << m.msg; });
    QSignalSpy asks(&orvo, &Orvo::anyAsk);

    server.send("Dormik>pirsel _EvMovingCurTh\nSystem>pirsel @listnodes a b\r\nDormik>pirsel Go\n");
    QVERIFY(asks.wait());
    // All three were handled in the pass that delivered the first.
    QCOMPARE(order,
        (QStringList {
            QStringLiteral("EvMovingCurTh"), QStringLiteral("@listnodes"), QStringLiteral("Go") }));
}

void TestOrvoProtocol::invalidLinesDropped()
{
    Orvo orvo;
    LogCapture logs(orvo);
    ScriptedServer server;
    QVERIFY(!logIn(orvo, server).isNull());
    QSignalSpy asks(&orvo, &Orvo::anyAsk);
    QSignalSpy events(&orvo, &Orvo::anyEvent);
    QSignalSpy answers(&orvo, &Orvo::anyAns);
    // The log-in has left its own verbose entries; without this the indexes 0 and 4 below would
    // point at other lines.
    logs.verbose.clear();

    QByteArray lines("Dormik>pirsel\nno address here\n\n\"\" x\nDormik>pirsel Bad");
    // The NUL is added on its own because a QByteArray built from a plain C string stops at the
    // first NUL. The client cuts the line there too, so "tail" is lost and "Bad" remains a valid
    // message.
    lines += '\0';
    lines += "tail\nDormik>pirsel Last\n";
    server.send(lines);
    QVERIFY(asks.wait());
    QTRY_COMPARE(asks.count(), 2);
    QCOMPARE(asks.at(0).at(0).value<AMsg>().msg, QStringLiteral("Bad"));
    QCOMPARE(asks.at(1).at(0).value<AMsg>().msg, QStringLiteral("Last"));
    QCOMPARE(events.count(), 0);
    QCOMPARE(answers.count(), 0);
    // Every line is logged before it is judged: four that are dropped, among them the empty one,
    // and two that are delivered.
    QCOMPARE(logs.verbose.size(), 6);
    QCOMPARE(logs.verbose.at(0), QStringLiteral("msg from orvo[Dormik>pirsel]"));
    QCOMPARE(logs.verbose.at(4), QStringLiteral("msg from orvo[Dormik>pirsel Bad]"));
    // Nothing is answered to lines that are not messages.
    QVERIFY(server.peer);
    QCOMPARE(server.peer->bytesAvailable(), 0);
}

void TestOrvoProtocol::endlessLineDisconnects_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("lineEnd");
    QTest::newRow("endless line before the challenge") << false << false;
    QTest::newRow("endless line after the log-in") << true << false;
    QTest::newRow("overlong line with its end in one write") << true << true;
}

// The bound has to hold in state 0 as well as in state 2, and for a line whose end does arrive. In
// each case the client reports once, closes and delivers no part of the line as a message.
void TestOrvoProtocol::endlessLineDisconnects()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, lineEnd);

    Orvo orvo;
    LogCapture logs(orvo);
    ScriptedServer server;
    if (loggedIn)
        QVERIFY(!logIn(orvo, server).isNull());
    else
        QVERIFY(connectClient(orvo, server));
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    QSignalSpy asks(&orvo, &Orvo::anyAsk);
    logs.lines.clear();

    const QByteArray chunk(64 * 1024, 'x');
    server.send("Dormik>pirsel Say ");
    // The line is complete but 1000 bytes and more over the bound, so finding a line end must not
    // be enough to accept it.
    if (lineEnd)
        server.send(QByteArray(Orvo::maxLineLength + 1000, 'z') + '\n');
    // Keep sending until the client gives up; a client without a bound never would.
    for (int i = 0;
         i < 64 && server.peer && server.peer->state() == QAbstractSocket::ConnectedState; ++i) {
        server.send(chunk);
        // Wait until the chunk has left the server, so that unsent data does not pile up. The peer
        // may vanish during the wait, hence the null test, and a stall of one second ends the
        // loop.
        if (!QTest::qWaitFor(
                [&server] { return !server.peer || server.peer->bytesToWrite() == 0; }, 1000))
            break;
    }
    QVERIFY(server.waitForClientGone());
    QTRY_COMPARE(orvo.state(), 0);
    QCOMPARE(notReady.count(), 1);
    QCOMPARE(asks.count(), 0);
    QCOMPARE(logs.lines,
        QStringList { QStringLiteral("A line from Orvo is longer than 1048576 bytes; "
                                     "disconnecting.") });
    auto* socket = orvo.findChild<QTcpSocket*>();
    QVERIFY(socket);
    // What was already received is thrown away with the connection, so it cannot be read as the
    // start of a later session.
    QCOMPARE(socket->bytesAvailable(), 0);
}

void TestOrvoProtocol::longLineBelowLimitIsHandled()
{
    Orvo orvo;
    ScriptedServer server;
    QVERIFY(!logIn(orvo, server).isNull());
    QSignalSpy asks(&orvo, &Orvo::anyAsk);
    // 921600 bytes plus 18 for the address and command stay below 1048576. The value must arrive
    // at full length, so the line may need many reads before its end is seen.
    const QByteArray word(900 * 1024, 'y');
    server.send("Dormik>pirsel Say " + word + '\n');
    QVERIFY(asks.wait());
    QCOMPARE(asks.at(0).at(0).value<AMsg>().val.size(), word.size());
    QCOMPARE(orvo.state(), 2);
}

// The first argument is the channel: empty gives "pirsel>", while "x" gives "pirsel.x>". Events
// carry no target argument; they go to System with an underscore in front.
void TestOrvoProtocol::sendFormats_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("command to the server") << "sendCmd" << QStringList { "", "System", "listnodes" }
                                           << QByteArray("pirsel>System listnodes");
    QTest::newRow("command from a channel")
        << "sendCmd" << QStringList { "x", "Dormik.remote", "Start" }
        << QByteArray("pirsel.x>Dormik.remote Start");
    QTest::newRow("command with a value")
        << "sendCmdV" << QStringList { "", "Dormik.remote", "SetCurrentEnergy", "8979.0" }
        << QByteArray("pirsel>Dormik.remote SetCurrentEnergy 8979.0");
    QTest::newRow("command with an empty value has no trailing blank")
        << "sendCmdV" << QStringList { "", "Dormik.remote", "Start", "" }
        << QByteArray("pirsel>Dormik.remote Start");
    QTest::newRow("event to the server") << "sendEvent" << QStringList { "", "ChangedIsBusy 1" }
                                         << QByteArray("pirsel>System _ChangedIsBusy 1");
    QTest::newRow("event from a channel")
        << "sendEvent" << QStringList { "ch", "Ready" } << QByteArray("pirsel.ch>System _Ready");
    // Each character outside Latin-1 becomes one question mark, while é is sent as the single byte
    // E9 and not as UTF-8.
    QTest::newRow("Latin-1 text and a character outside it")
        << "sendCmd"
        << QStringList { "", "Dormik", QString::fromUtf8("Say \u00e9t\u00e9 \u2192 \u6e2c") }
        << QByteArray("pirsel>Dormik Say \xe9t\xe9 ? ?");
    // Both LF and CR turn into blanks, so one call yields one line. Left in, the text after the LF
    // would reach the server as a separate message with a sender of its own.
    QTest::newRow("line end inside the text cannot start a second line")
        << "sendCmd" << QStringList { "", "Dormik", "Say a\nDormik>System killall\r" }
        << QByteArray("pirsel>Dormik Say a Dormik>System killall ");
}

void TestOrvoProtocol::sendFormats()
{
    QFETCH(QString, slot);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, wire);

    Orvo orvo;
    ScriptedServer server;
    QVERIFY(!logIn(orvo, server).isNull());
    QSignalSpy asks(&orvo, &Orvo::sendingAskToOrvo);
    QSignalSpy events(&orvo, &Orvo::sendingEventToOrvo);
    if (slot == QLatin1String("sendCmd"))
        orvo.sendCmd(args.at(0), args.at(1), args.at(2));
    else if (slot == QLatin1String("sendCmdV"))
        orvo.sendCmdV(args.at(0), args.at(1), args.at(2), args.at(3));
    else
        orvo.sendEvent(args.at(0), args.at(1));
    QCOMPARE(server.nextLine(), wire);
    QSignalSpy& result = slot == QLatin1String("sendEvent") ? events : asks;
    QCOMPARE(result.count(), 1);
    // The signal's text is an error message, so empty means the line was sent.
    QCOMPARE(result.at(0).at(0).toString(), QString());
}

void TestOrvoProtocol::sendLogging()
{
    Orvo orvo;
    LogCapture logs(orvo);
    ScriptedServer server;
    QVERIFY(!logIn(orvo, server).isNull());
    logs.lines.clear();
    // Logging of sent messages is off until setLogSendingMsg(true), so this command must reach the
    // server without a log line.
    orvo.sendCmd(QString(), QStringLiteral("System"), QStringLiteral("quiet"));
    QCOMPARE(server.nextLine(), QByteArray("pirsel>System quiet"));
    QVERIFY(logs.lines.isEmpty());

    orvo.setLogSendingMsg(true);
    orvo.sendCmd(QString(), QStringLiteral("System"), QStringLiteral("listnodes"));
    QCOMPARE(server.nextLine(), QByteArray("pirsel>System listnodes"));
    QCOMPARE(logs.lines, QStringList { QStringLiteral("---- Snd pirsel>System listnodes") });
    QCOMPARE(logs.colors.last(), QColor(0, 200, 120));
}

// In states 0 and 1 a send is refused at once: the matching signal carries the complete line in
// its error text, nothing is logged although logging is on, and the message is not kept for later.
void TestOrvoProtocol::sendingWhileNotLoggedIn()
{
    Orvo orvo;
    orvo.setLogSendingMsg(true);
    LogCapture logs(orvo);
    QSignalSpy asks(&orvo, &Orvo::sendingAskToOrvo);
    QSignalSpy answers(&orvo, &Orvo::sendingAnsToOrvo);
    QSignalSpy events(&orvo, &Orvo::sendingEventToOrvo);

    // Not connected at all.
    orvo.nameOnOrvoLE->setText(QStringLiteral("pirsel"));
    orvo.sendCmd(QString(), QStringLiteral("System"), QStringLiteral("listnodes"));
    QCOMPARE(asks.count(), 1);
    QCOMPARE(
        asks.at(0).at(0).toString(), QStringLiteral("Orvo is not ready (pirsel>System listnodes)"));

    // Connected, key sent, log-in not yet confirmed.
    ScriptedServer server;
    QVERIFY(connectClient(orvo, server));
    server.send("0\n");
    QCOMPARE(server.nextLine(), QByteArray("pirsel alpha"));
    QTRY_COMPARE(orvo.state(), 1);
    logs.lines.clear();
    orvo.sendCmd(QString(), QStringLiteral("System"), QStringLiteral("listnodes"));
    QCOMPARE(
        asks.at(1).at(0).toString(), QStringLiteral("Orvo is not ready (pirsel>System listnodes)"));
    orvo.sendCmdV(
        QStringLiteral("c"), QStringLiteral("Dormik"), QStringLiteral("Go"), QStringLiteral("1"));
    QCOMPARE(
        asks.at(2).at(0).toString(), QStringLiteral("Orvo is not ready (pirsel.c>Dormik Go 1)"));
    // The busy flag changes even though the event announcing it cannot be sent; busy() reports the
    // client's own state, not what the server was told.
    orvo.setBusy(true);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).toString(),
        QStringLiteral("Orvo is not ready (pirsel>System _ChangedIsBusy 1)"));
    QVERIFY(orvo.busy());
    AMsg m;
    QVERIFY(m.parse(QStringLiteral("Dormik.r>pirsel.x Ping")));
    // The reply swaps the two addresses with their channels, so Dormik.r>pirsel.x becomes
    // pirsel.x>Dormik.r, and puts "@" before the command it answers.
    orvo.sendOk(m);
    QCOMPARE(answers.at(0).at(0).toString(),
        QStringLiteral("Orvo is not ready (pirsel.x>Dormik.r @Ping Ok:)"));
    QVERIFY(logs.lines.isEmpty());

    // The first line the server sees after the confirmation is the first one sent after it.
    server.send("System>pirsel Ok:\n");
    QTRY_COMPARE(orvo.state(), 2);
    // Had any of the refused messages been queued, it would be the next line at the server instead
    // of this one.
    orvo.sendCmd(QString(), QStringLiteral("System"), QStringLiteral("after"));
    QCOMPARE(server.nextLine(), QByteArray("pirsel>System after"));
}

void TestOrvoProtocol::buttonWhileConnectingChangesNothing()
{
    Orvo orvo;
    ScriptedServer server;
    QVERIFY(connectClient(orvo, server));
    server.send("0\n");
    QCOMPARE(server.nextLine(), QByteArray("pirsel alpha"));
    QTRY_COMPARE(orvo.state(), 1);
    QTest::mouseClick(orvo.connectB, Qt::LeftButton);
    QCOMPARE(orvo.state(), 1);
    auto* socket = orvo.findChild<QTcpSocket*>();
    QVERIFY(socket);
    QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    // A reconnect would leave a second connection waiting at the server, even if the client's
    // socket looked connected again.
    QVERIFY(!server.server.hasPendingConnections());
    // Still the same connection: the confirmation logs in.
    server.send("System>pirsel Ok:\n");
    QTRY_COMPARE(orvo.state(), 2);
}

void TestOrvoProtocol::disconnectButtonWhileConnected()
{
    Orvo orvo;
    ScriptedServer server;
    QVERIFY(!logIn(orvo, server).isNull());
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    QTest::mouseClick(orvo.connectB, Qt::LeftButton);
    // No wait is needed: the signal, the state and the button text have all changed by the time
    // the click returns.
    QCOMPARE(notReady.count(), 1);
    QCOMPARE(orvo.state(), 0);
    QCOMPARE(orvo.connectB->text(), QStringLiteral("Connect"));
    QVERIFY(server.waitForClientGone());

    // The button connects again; a new challenge starts a new log-in.
    QTest::mouseClick(orvo.connectB, Qt::LeftButton);
    QVERIFY(server.waitForPeer());
    QSignalSpy ready(&orvo, &Orvo::orvoIsReady);
    server.send("2\n");
    QCOMPARE(server.nextLine(), QByteArray("pirsel charlie"));
    server.send("System>pirsel Ok:\n");
    QVERIFY(ready.wait());
}

void TestOrvoProtocol::refusedConnectionReportsNothing()
{
    Orvo orvo;
    LogCapture logs(orvo);
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    // Binding to port 0 lets the system choose a free port. The probe closes at the end of the
    // block, which leaves a number with nobody listening, so connecting fails promptly.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    orvo.hostLE->setText(QStringLiteral("127.0.0.1"));
    orvo.portLE->setText(QString::number(port));
    auto* socket = orvo.findChild<QTcpSocket*>();
    QVERIFY(socket);
    QSignalSpy errors(socket, &QAbstractSocket::errorOccurred);
    orvo.connectToOrvo();
    QVERIFY(errors.wait());
    QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(orvo.state(), 0);
    QVERIFY(logs.lines.isEmpty());
    // orvoIsNotReady reports the loss of a connection; this attempt never had one, so there is
    // nothing to announce.
    QCOMPARE(notReady.count(), 0);

    orvo.portLE->setText(QStringLiteral("not a port"));
    orvo.connectToOrvo();
    QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(orvo.state(), 0);
}

void TestOrvoProtocol::keyNeverLogged()
{
    const QByteArray secret = "S3cr3t-Key-7f9c";
    QFile f(QStringLiteral("pirsel.key"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Both keys contain the secret, so a leak of the key that was not chosen is found as well.
    f.write("first-" + secret + "\nsecond-" + secret + "\n");
    f.close();

    debugOutput.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    QByteArray answered;
    // The results are carried out of the block and checked after the handler is restored. A
    // failing QVERIFY returns at once, and inside the block it would leave captureDebug installed
    // for the tests that follow.
    QStringList logged;
    {
        Orvo orvo;
        orvo.setLogSendingMsg(true);
        LogCapture logs(orvo);
        ScriptedServer server;
        answered = logIn(orvo, server, "1\n");
        orvo.sendCmd(QString(), QStringLiteral("System"), QStringLiteral("listnodes"));
        server.nextLine();
        server.send("Dormik>pirsel Hello\n");
        // Called for its wait and not for a result: the client needs the event loop to read and
        // log the message just sent.
        server.nextLine();
        logged = logs.lines + logs.verbose;
    }
    // The client is already destroyed here, so debug output from its destruction was captured too.
    qInstallMessageHandler(previous);

    QCOMPARE(answered, "pirsel second-" + secret);
    // These two texts prove that logging was active; without them the search for the secret could
    // pass on an empty log.
    QVERIFY(logged.contains(QStringLiteral("sending key [pirsel][1]")));
    QVERIFY(logged.contains(QStringLiteral("---- Snd pirsel>System listnodes")));
    for (const QString& line : logged + debugOutput)
        QVERIFY2(!line.contains(QString::fromLatin1(secret)), qPrintable(line));
}

void TestOrvoProtocol::destroyingClosesConnection()
{
    auto orvo = std::make_unique<Orvo>();
    ScriptedServer server;
    QVERIFY(!logIn(*orvo, server).isNull());
    // Declared outside the client's lifetime so that a signal sent during destruction would still
    // have a valid counter to raise.
    int notReady = 0;
    connect(orvo.get(), &Orvo::orvoIsNotReady, [&notReady] { ++notReady; });
    orvo.reset();
    QVERIFY(server.waitForClientGone());
    // A client on its way out tells nobody that it went.
    QCOMPARE(notReady, 0);
}

QTEST_MAIN(TestOrvoProtocol)
#include "tst_orvoprotocol.moc"
