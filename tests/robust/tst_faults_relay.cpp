// The relay server under hostile peers on loopback: endless lines, commands
// before the log-in, forged senders and a crowd of connections that dribble a
// byte a second. Each is dropped or refused, and a well-behaved pair of nodes
// keeps its round trip while it all goes on.

#include "tests/common/testsupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using testsupport::LineClient;
using testsupport::SimFixture;

namespace {

// A peer that sends bytes without a line end as fast as the relay takes them,
// keeping only a little queued here, until total bytes are out or it is dropped.
class EndlessSender : public QObject
{
public:
    explicit EndlessSender(QTcpSocket* socket, qint64 total)
        : socket(socket)
        , toSend(total)
    {
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { feed(); });
        connect(socket, &QTcpSocket::connected, this, [this] {
            wasConnected = true;
            feed();
        });
        wasConnected = connected();
        feed();
    }

    bool connected() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }
    qint64 sent() const { return sentBytes; }
    // Connected once, then closed (by the relay).
    bool finished() const { return wasConnected && !connected(); }

private:
    void feed()
    {
        static const QByteArray chunk(64 * 1024, 'x');
        while (toSend > 0 && connected() && socket->bytesToWrite() < 256 * 1024) {
            const QByteArray part = chunk.left(int(qMin<qint64>(chunk.size(), toSend)));
            socket->write(part);
            toSend -= part.size();
            sentBytes += part.size();
        }
    }

    QPointer<QTcpSocket> socket;
    qint64 toSend;
    qint64 sentBytes = 0;
    bool wasConnected = false;
};

// A byte string with its NULs, from a literal.
template <int N> QByteArray bytesOf(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// A raw TCP connection to the relay that has read its challenge.
std::unique_ptr<QTcpSocket> rawPeer(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000))
        return nullptr;
    if (!QTest::qWaitFor([&socket] { return socket->canReadLine(); }, 5000))
        return nullptr;
    socket->readLine();
    return socket;
}

bool waitUntilClosed(QTcpSocket& socket, int timeoutMs = 10000)
{
    return QTest::qWaitFor(
        [&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

// Round trips of a command from one node to another and its answer back, one
// at a time, at most one a millisecond (a well-behaved node keeps far below the
// relay's flooding limit), until count are done or maxMs have passed; in
// microseconds. A round trip that is lost ends the series.
std::vector<double> roundTrips(LineClient& from, LineClient& to, int count, int maxMs)
{
    std::vector<double> times;
    times.reserve(std::size_t(count));
    const QString ping = QStringLiteral("%1>%2 Ping").arg(from.node(), to.node());
    const QString pong = QStringLiteral("%1>%2 @Ping").arg(to.node(), from.node());
    QMetaObject::Connection answerer = QObject::connect(
        &to, &LineClient::lineReceived, [&to, &pong, &ping](const QString& line) {
            if (line.startsWith(ping))
                to.sendLine(pong + line.mid(ping.size()));
        });
    QEventLoop loop;
    QElapsedTimer clock;
    QElapsedTimer total;
    total.start();
    int sent = 0;
    bool waiting = false;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (waiting)
            return;
        if (sent >= count || total.elapsed() >= maxMs) {
            loop.quit();
            return;
        }
        waiting = true;
        clock.start();
        from.sendLine(QStringLiteral("%1 %2").arg(ping).arg(++sent));
    });
    QMetaObject::Connection receiver
        = QObject::connect(&from, &LineClient::lineReceived, [&](const QString& line) {
              if (!waiting || line != QStringLiteral("%1 %2").arg(pong).arg(sent))
                  return;
              times.push_back(double(clock.nsecsElapsed()) / 1000.0);
              waiting = false;
          });
    QTimer lost;
    lost.setSingleShot(true);
    QObject::connect(&lost, &QTimer::timeout, &loop, &QEventLoop::quit);
    lost.start(maxMs + 5000);
    pace.start();
    loop.exec();
    QObject::disconnect(answerer);
    QObject::disconnect(receiver);
    return times;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

class TestFaultsRelay : public QObject
{
    Q_OBJECT

private slots:
    void endlessLineIsDropped_data();
    void endlessLineIsDropped();
    void messageBeforeLogInIsRefused_data();
    void messageBeforeLogInIsRefused();
    void forgedSenderIsRefused_data();
    void forgedSenderIsRefused();
    void dribblingConnectionsAreDropped();
    void roundTripUnderAttack();
};

void TestFaultsRelay::endlessLineIsDropped_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("before the log-in") << false;
    QTest::newRow("after the log-in") << true;
}

void TestFaultsRelay::endlessLineIsDropped()
{
    QFETCH(bool, loggedIn);

    SimFixture fx({ QStringLiteral("mallory"), QStringLiteral("watcher") });
    QVERIFY(fx.startRelay());
    auto watcher = fx.connectNode(QStringLiteral("watcher"));
    QVERIFY(watcher);

    std::unique_ptr<LineClient> node;
    std::unique_ptr<QTcpSocket> raw;
    QTcpSocket* socket = nullptr;
    if (loggedIn) {
        node = fx.connectNode(QStringLiteral("mallory"));
        QVERIFY(node);
        socket = node->findChild<QTcpSocket*>();
    } else {
        raw = rawPeer(fx.port());
        QVERIFY(raw);
        socket = raw.get();
    }
    QVERIFY(socket);

    const qint64 total = qint64(64) * 1024 * 1024;
    EndlessSender sender(socket, total);
    QVERIFY(waitUntilClosed(*socket, 20000));
    QVERIFY2(sender.sent() < total, qPrintable(QString::number(sender.sent())));
    qInfo("the relay cut the line after %lld bytes were sent", sender.sent());
    const QString reason = QStringLiteral("line longer than 65536 bytes");
    QTRY_VERIFY(fx.relayLog().contains(loggedIn ? QStringLiteral("mallory disconnected: ") + reason
                                                : QStringLiteral("dropped: ") + reason));
    // Nothing of it reached anyone, and the relay still serves the others.
    QVERIFY(watcher->pendingLines().isEmpty() || !loggedIn);
    watcher->sendLine(QStringLiteral("watcher>System listnodes"));
    QVERIFY(watcher->waitForLine(QStringLiteral("System>watcher @listnodes watcher")));
}

void TestFaultsRelay::messageBeforeLogInIsRefused_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
    QTest::newRow("command to the server")
        << QByteArray("mallory>System listnodes\n") << QStringLiteral("is no node name");
    QTest::newRow("command to a node")
        << QByteArray("mallory>watcher Hello\n") << QStringLiteral("is no node name");
    QTest::newRow("event in a logged-in node's name")
        << QByteArray("watcher>System _EvEndMeas\n") << QStringLiteral("is no node name");
    QTest::newRow("name of a logged-in node without its key")
        << QByteArray("watcher hello\n") << QStringLiteral("wrong key");
    QTest::newRow("bytes with a NUL")
        << bytesOf("\x01\0\xff>System listnodes\n") << QStringLiteral("is no node name");
}

void TestFaultsRelay::messageBeforeLogInIsRefused()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, why);

    SimFixture fx({ QStringLiteral("watcher") });
    QVERIFY(fx.startRelay());
    auto watcher = fx.connectNode(QStringLiteral("watcher"));
    QVERIFY(watcher);
    watcher->sendLine(QStringLiteral("watcher>System flgon watcher mallory"));
    QVERIFY(watcher->waitForLine(QStringLiteral("System>watcher @flgon Ok: watcher mallory")));

    auto raw = rawPeer(fx.port());
    QVERIFY(raw);
    raw->write(line);
    // Further lines after the refusal are not read as messages either.
    raw->write("mallory>watcher Hello\nwatcher>System _Connected\n");
    QVERIFY(QTest::qWaitFor([&raw] { return raw->canReadLine(); }, 5000));
    QVERIFY(raw->readLine().contains(" Er: Log-in refused"));
    QVERIFY(waitUntilClosed(*raw));
    QTRY_VERIFY(fx.relayLog().contains(why));
    QVERIFY(watcher->staysQuiet());
}

void TestFaultsRelay::forgedSenderIsRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer"); // empty: none
    QTest::newRow("command in another node's name")
        << QStringLiteral("watcher>watcher Hello")
        << QStringLiteral("System>mallory @Hello Er: Sender [watcher] is not mallory");
    QTest::newRow("command from another node's channel")
        << QStringLiteral("watcher.remote>watcher Start")
        << QStringLiteral("System>mallory @Start Er: Sender [watcher.remote] is not mallory");
    QTest::newRow("the target's event") << QStringLiteral("Dormik>System _EvEndMeas") << QString();
    QTest::newRow("answer in another node's name")
        << QStringLiteral("Dormik.remote>watcher @Start Ok:") << QString();
    QTest::newRow("own name as a prefix of another")
        << QStringLiteral("mallory2>watcher Hello")
        << QStringLiteral("System>mallory @Hello Er: Sender [mallory2] is not mallory");
}

void TestFaultsRelay::forgedSenderIsRefused()
{
    QFETCH(QString, line);
    QFETCH(QString, answer);

    SimFixture fx(
        { QStringLiteral("mallory"), QStringLiteral("watcher"), QStringLiteral("Dormik") });
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget());
    auto watcher = fx.connectNode(QStringLiteral("watcher"));
    QVERIFY(watcher);
    watcher->sendLine(QStringLiteral("watcher>System flgon Dormik"));
    QVERIFY(watcher->waitForLine(QStringLiteral("System>watcher @flgon Ok: Dormik")));
    auto mallory = fx.connectNode(QStringLiteral("mallory"));
    QVERIFY(mallory);
    const int transcriptBefore = fx.transcript().size();

    mallory->sendLine(line);
    if (!answer.isEmpty())
        QCOMPARE(mallory->nextLine(), answer);
    QVERIFY(mallory->staysQuiet());
    QVERIFY(watcher->staysQuiet());
    QCOMPARE(fx.transcript().size(), transcriptBefore);
    QVERIFY(fx.relayLog().contains(QStringLiteral("refused a line from mallory")));
    // Refused, not dropped: the node may still speak for itself.
    QVERIFY(mallory->isConnected());
    mallory->sendLine(QStringLiteral("mallory>watcher Hello"));
    QVERIFY(watcher->waitForLine(QStringLiteral("mallory>watcher Hello")));
}

// 200 connections that dribble bytes without ever finishing a line: the relay
// keeps 16 of them waiting at most, the oldest going for each newcomer, and
// drops the rest when their time to log in is up. A node logs in meanwhile.
void TestFaultsRelay::dribblingConnectionsAreDropped()
{
    SimFixture fx({ QStringLiteral("watcher") });
    QVERIFY(fx.startRelay({ QStringLiteral("--login-timeout-ms"), QStringLiteral("1500") }));

    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 200; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->connectToHost(QHostAddress::LocalHost, fx.port());
    }
    QTimer dribble;
    connect(&dribble, &QTimer::timeout, [&peers] {
        for (auto& peer : peers)
            if (peer->state() == QAbstractSocket::ConnectedState)
                peer->write("a");
    });
    dribble.start(200);
    const QRegularExpression accepted(
        QStringLiteral("connection from \\S+$"), QRegularExpression::MultilineOption);
    QTRY_COMPARE(fx.relayLog().count(accepted), 200);
    const QString evicted = QStringLiteral("dropped: more than 16 connections waiting to log in");
    QTRY_COMPARE(fx.relayLog().count(evicted), 184);

    auto watcher = fx.connectNode(QStringLiteral("watcher"));
    QVERIFY(watcher);
    for (auto& peer : peers)
        QVERIFY(waitUntilClosed(*peer, 5000));
    const QString timedOut = QStringLiteral("dropped: no log-in within 1500 ms");
    QTRY_COMPARE(fx.relayLog().count(evicted) + fx.relayLog().count(timedOut), 200);
    QCOMPARE(fx.relayLog().count(evicted), 185);
    QVERIFY(watcher->isConnected());
    watcher->sendLine(QStringLiteral("watcher>System listnodes"));
    QVERIFY(watcher->waitForLine(QStringLiteral("System>watcher @listnodes watcher")));
}

// A pair of nodes measure their round trip alone and while 200 connections
// dribble a byte a second without a line end, peers keep sending endless lines,
// others send commands before logging in and a logged-in node forges senders.
// Quiet and attacked rounds take turns, so that what else the machine does
// weighs on both alike. The attackers run in a process of their own (this
// program, see main), so that their work does not land on the measuring nodes.
void TestFaultsRelay::roundTripUnderAttack()
{
    SimFixture fx({ QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("mallory") });
    QVERIFY(fx.startRelay({ QStringLiteral("--login-timeout-ms"), QStringLiteral("1000") }));
    auto alice = fx.connectNode(QStringLiteral("alice"));
    auto bob = fx.connectNode(QStringLiteral("bob"));
    QVERIFY(alice && bob);

    testsupport::ChildProcess attackers;
    attackers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    attackers.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--attack"), QString::number(fx.port()),
            fx.keyFile(QStringLiteral("mallory")) });
    QVERIFY(attackers.waitForStarted());
    const auto stopAttackers = qScopeGuard([&attackers] {
        attackers.kill();
        attackers.waitForFinished(5000);
    });
    QString report;
    const auto reported = [&attackers, &report](const QString& text) {
        return QTest::qWaitFor(
            [&] {
                report += QString::fromLatin1(attackers.readAllStandardOutput());
                return report.contains(text);
            },
            15000);
    };
    QVERIFY2(reported(QStringLiteral("ready\n")), qPrintable(report));

    roundTrips(*alice, *bob, 200, 300); // warm-up
    constexpr int rounds = 4;
    std::vector<double> alone;
    std::vector<double> attacked;
    for (int round = 1; round <= rounds; ++round) {
        const std::vector<double> quiet = roundTrips(*alice, *bob, 100000, 500);
        alone.insert(alone.end(), quiet.begin(), quiet.end());
        attackers.write("on\n");
        QVERIFY2(reported(QStringLiteral("crowd in %1\n").arg(round)), qPrintable(report));
        const std::vector<double> loud = roundTrips(*alice, *bob, 100000, 500);
        attacked.insert(attacked.end(), loud.begin(), loud.end());
        if (round < rounds) {
            attackers.write("off\n");
            QVERIFY2(reported(QStringLiteral("off %1\n").arg(round)), qPrintable(report));
        }
    }
    QVERIFY2(alone.size() >= 300, qPrintable(QString::number(alone.size())));
    QVERIFY2(attacked.size() >= 300, qPrintable(QString::number(attacked.size())));
    const double baseline = median(alone);
    const double underAttack = median(attacked);
    qInfo("round trip median alone %.0f us (%d samples), under attack %.0f us (%d samples)",
        baseline, int(alone.size()), underAttack, int(attacked.size()));

    // Each kind of attacker was dropped or refused: the last crowd is left to the
    // relay, which lets only so many wait and those not beyond the log-in time.
    QVERIFY2(reported(QStringLiteral("crowd closed %1\n").arg(rounds)), qPrintable(report));
    report += QString::fromLatin1(attackers.readAllStandardOutput());
    QVERIFY2(report.contains(QStringLiteral("endless line cut\n")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("log-in refused\n")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("forged sender refused\n")), qPrintable(report));
    const QString log = fx.relayLog();
    QVERIFY(log.contains(QStringLiteral("dropped: more than 16 connections waiting to log in")));
    QVERIFY(log.contains(QStringLiteral("dropped: no log-in within 1000 ms")));
    QVERIFY(log.contains(QStringLiteral("dropped: line longer than 65536 bytes")));
    QVERIFY(log.contains(QStringLiteral("refused a line from mallory")));
    // Nothing forged or sent before a log-in reached the honest nodes.
    const QRegularExpression attackWords(QStringLiteral("Stop|Start|EvEndMeas|mallory"));
    for (const QString& line : alice->lines() + bob->lines())
        QVERIFY2(!line.contains(attackWords), qPrintable(line));

    QVERIFY2(underAttack <= 2 * baseline,
        qPrintable(QStringLiteral("median round trip %1 us under attack, %2 us alone")
                       .arg(underAttack, 0, 'f', 0)
                       .arg(baseline, 0, 'f', 0)));
}

namespace {

// The attackers of roundTripUnderAttack, run as "--attack PORT MALLORY_KEY_FILE".
// "on" on standard input starts a round of attacks, "off" ends it at once. On
// standard output they say when they are ready, when a round's crowd is in,
// when all of it has been closed by the relay, when a round is off, and the
// first time each other kind was cut off.
class Attackers : public QObject
{
public:
    Attackers(quint16 port, const QString& keyFile)
        : port(port)
        , keyFile(keyFile)
        , input(0, QSocketNotifier::Read)
    {
    }

    bool start()
    {
        if (!mallory.logIn(port, QStringLiteral("mallory"), keyFile))
            return false;
        connect(&mallory, &LineClient::lineReceived, this, [this](const QString& line) {
            if (line.contains(QStringLiteral("Er: Sender [")))
                once(QStringLiteral("forged sender refused"));
        });
        connect(&input, &QSocketNotifier::activated, this, [this] { readCommands(); });
        connect(&dribble, &QTimer::timeout, this, [this] {
            for (QTcpSocket* peer : qAsConst(crowd))
                if (peer->state() == QAbstractSocket::ConnectedState)
                    peer->write("z");
        });
        connect(&others, &QTimer::timeout, this, [this] { tick(); });
        say(QStringLiteral("ready"));
        return true;
    }

private:
    void readCommands()
    {
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        commands += QByteArray(buffer, int(n));
        for (int lf = commands.indexOf('\n'); lf >= 0; lf = commands.indexOf('\n')) {
            const QByteArray command = commands.left(lf);
            commands.remove(0, lf + 1);
            if (command == "on")
                on();
            else if (command == "off")
                off();
        }
    }

    void on()
    {
        ++round;
        crowdIn = 0;
        crowdClosed = 0;
        connectCrowd(round, 200);
        dribble.start(1000);
        others.start(20);
    }

    // Connects count peers of the crowd of a round, a few at a time, so that they do
    // not overflow the relay's queue of connections not yet accepted.
    void connectCrowd(int thisRound, int count)
    {
        if (thisRound != round)
            return;
        const int batch = qMin(count, 25);
        for (int i = 0; i < batch; ++i) {
            auto* peer = new QTcpSocket(this);
            connect(peer, &QTcpSocket::connected, this, [this, thisRound] {
                if (thisRound == round && ++crowdIn == 200)
                    say(QStringLiteral("crowd in %1").arg(round));
            });
            connect(peer, &QTcpSocket::disconnected, this, [this, thisRound] {
                if (thisRound == round && ++crowdClosed == 200)
                    say(QStringLiteral("crowd closed %1").arg(round));
            });
            peer->connectToHost(QHostAddress::LocalHost, port);
            crowd.append(peer);
        }
        if (count > batch)
            QTimer::singleShot(5, this,
                [this, thisRound, count, batch] { connectCrowd(thisRound, count - batch); });
    }

    void off()
    {
        dribble.stop();
        others.stop();
        for (QTcpSocket* peer : qAsConst(crowd)) {
            peer->disconnect(this);
            peer->abort();
            peer->deleteLater();
        }
        crowd.clear();
        qDeleteAll(floods);
        floods.clear();
        say(QStringLiteral("off %1").arg(round));
    }

    void tick()
    {
        // An endless line at all times, replaced once the relay cuts it.
        for (int i = floods.size() - 1; i >= 0; --i) {
            if (floods.at(i)->finished()) {
                once(QStringLiteral("endless line cut"));
                delete floods.takeAt(i);
            }
        }
        while (floods.isEmpty()) {
            auto* socket = new QTcpSocket;
            floods.append(new EndlessSender(socket, qint64(1) << 30));
            socket->setParent(floods.last());
            socket->connectToHost(QHostAddress::LocalHost, port);
        }
        // A command instead of a log-in.
        auto* early = new QTcpSocket(this);
        connect(early, &QTcpSocket::connected, early,
            [early] { early->write("mallory>alice Start\nalice>bob Stop\n"); });
        connect(early, &QTcpSocket::readyRead, early, [this, early] {
            while (early->canReadLine())
                if (early->readLine().contains("Er: Log-in refused"))
                    once(QStringLiteral("log-in refused"));
        });
        connect(early, &QTcpSocket::disconnected, early, &QObject::deleteLater);
        early->connectToHost(QHostAddress::LocalHost, port);
        // Lines in other nodes' names.
        mallory.sendLine(QStringLiteral("alice>bob Stop"));
        mallory.sendLine(QStringLiteral("bob>System _EvEndMeas"));
    }

    void once(const QString& text)
    {
        if (said.contains(text))
            return;
        said << text;
        say(text);
    }

    static void say(const QString& text)
    {
        std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    }

    quint16 port;
    QString keyFile;
    QSocketNotifier input;
    QByteArray commands;
    LineClient mallory;
    int round = 0;
    QList<QTcpSocket*> crowd;
    int crowdIn = 0;
    int crowdClosed = 0;
    QList<EndlessSender*> floods;
    QTimer dribble;
    QTimer others;
    QStringList said;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--attack") == 0) {
        // The attackers stand for peers on other machines: their own work must not
        // take the processor from the relay and the measuring nodes on this one.
        ::setpriority(PRIO_PROCESS, 0, 19);
        QCoreApplication app(argc, argv);
        Attackers attackers(quint16(QByteArray(argv[2]).toUInt()), QString::fromLocal8Bit(argv[3]));
        if (!attackers.start())
            return 1;
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestFaultsRelay test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults_relay.moc"
