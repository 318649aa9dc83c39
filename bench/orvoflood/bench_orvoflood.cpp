// A flood of events into the Orvo client (no window) on loopback: how many
// lines a second it turns into messages, and how long its event loop goes
// without serving a 10 ms timer meanwhile (what a termination signal or the
// run's own timers would wait).
#include "orvo/orvoclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile keys(QStringLiteral("pirsel.key"));
    if (!keys.open(QIODevice::WriteOnly))
        return 1;
    keys.write("k0\nk1\n");
    keys.close();

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    OrvoClient client;
    client.setName(QStringLiteral("pirsel"));
    client.setKeyFile(QStringLiteral("pirsel.key"));
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(QString::number(server.serverPort()));
    client.connectToOrvo();
    if (!runUntil([&server] { return server.hasPendingConnections(); }, 3000))
        return 1;
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write("3\n");
    if (!runUntil([peer] { return peer->canReadLine(); }, 3000))
        return 1;
    peer->readLine();
    peer->write("System>pirsel Ok:\n");
    if (!runUntil([&client] { return client.state() == 2; }, 3000))
        return 1;

    const int count = 1000000;
    int events = 0;
    QObject::connect(&client, &OrvoClient::anyEvent, [&events](const AMsg&) { ++events; });
    const QByteArray line = "Dormik>pirsel _EvMovingCurTh 0\n";
    QByteArray chunk;
    for (int i = 0; i < 1000; ++i)
        chunk += line;

    // A timer that should fire every 10 ms: its longest gap during the flood.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer tick;
    tick.setInterval(10);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout,
        [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });

    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    tick.start();
    for (int i = 0; i < count / 1000; ++i)
        peer->write(chunk);
    if (!runUntil([&events] { return events == count; }, 120000))
        return 1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    tick.stop();
    longestGapMs = std::max(longestGapMs, sinceTick.elapsed());

    QTextStream out(stdout);
    out << count << " events written at once, " << OrvoClient::receiveBatch
        << " lines read per turn of the event loop\n";
    out << "received and dispatched: " << qRound(count / seconds) << " lines/s\n";
    out << "longest wait of a 10 ms timer meanwhile: " << longestGapMs << " ms\n";
    return 0;
}
