// How many received lines per second the Orvo client turns into messages on
// loopback, and how fast it answers "IsBusy" commands sent in a burst.
#include "ui/orvo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace {

// Client, server and peer share this one thread, so waiting has to pump the event loop or the
// sockets would stand still. The condition is tested before the clock, so one that already holds
// returns true without handling any event.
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

// The server owns the socket it hands out, so peer is valid only as long as server lives.
struct LoggedIn
{
    QTcpServer server;
    QTcpSocket* peer = nullptr;
};

// Plays the server's half of the login with fixed text: it sends one line, waits for the client's
// reply and discards it unchecked, then sends the Ok line and waits for state 2. The key file name
// is relative, so main changes directory and writes that file first.
bool logIn(Orvo& orvo, LoggedIn& s)
{
    if (!s.server.listen(QHostAddress::LocalHost, 0))
        return false;
    orvo.nameOnOrvoLE->setText(QStringLiteral("pirsel"));
    orvo.keyFileLE->setText(QStringLiteral("pirsel.key"));
    orvo.hostLE->setText(QStringLiteral("127.0.0.1"));
    orvo.portLE->setText(QString::number(s.server.serverPort()));
    orvo.connectToOrvo();
    if (!runUntil([&s] { return s.server.hasPendingConnections(); }, 3000))
        return false;
    s.peer = s.server.nextPendingConnection();
    s.peer->write("3\n");
    if (!runUntil([&s] { return s.peer->canReadLine(); }, 3000))
        return false;
    s.peer->readLine();
    s.peer->write("System>pirsel Ok:\n");
    return runUntil([&orvo] { return orvo.state() == 2; }, 3000);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable while QApplication is constructed, so it must be set earlier;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile keys(QStringLiteral("pirsel.key"));
    if (!keys.open(QIODevice::WriteOnly))
        return 1;
    keys.write("k0\nk1\n");
    keys.close();

    QTextStream out(stdout);
    const int count = 200000;
    {
        Orvo orvo;
        LoggedIn s;
        if (!logIn(orvo, s))
            return 1;
        int events = 0;
        QObject::connect(&orvo, &Orvo::anyEvent, [&events](const AMsg&) { ++events; });
        const QByteArray line = "Dormik.remote>pirsel _EvEndMeas 1 \"quoted text\" 8979.0\n";
        QByteArray chunk;
        for (int i = 0; i < 1000; ++i)
            chunk += line;
        QElapsedTimer timer;
        timer.start();
        // Writing only queues: 200 chunks of 1000 lines wait in the peer's buffer and leave while
        // runUntil pumps events. Together they make exactly 200,000 lines, which the equality test
        // below relies on.
        for (int i = 0; i < count / 1000; ++i)
            s.peer->write(chunk);
        if (!runUntil([&events] { return events == count; }, 60000))
            return 1;
        out << "events received and dispatched: "
            << qRound(double(count) / (double(timer.nsecsElapsed()) / 1e9)) << " lines/s\n";
    }
    {
        Orvo orvo;
        LoggedIn s;
        if (!logIn(orvo, s))
            return 1;
        const int asks = 50000;
        QByteArray chunk;
        for (int i = 0; i < 1000; ++i)
            chunk += "Dormik>pirsel IsBusy\n";
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < asks / 1000; ++i)
            s.peer->write(chunk);
        int answers = 0;
        if (!runUntil(
                [&] {
                    // Drains every complete line per check, as many answers may arrive in one turn
                    // of the loop. Each line counts as an answer whatever its text.
                    while (s.peer->canReadLine()) {
                        s.peer->readLine();
                        ++answers;
                    }
                    return answers == asks;
                },
                60000))
            return 1;
        out << "IsBusy commands answered: "
            << qRound(double(asks) / (double(timer.nsecsElapsed()) / 1e9)) << " lines/s\n";
    }
    return 0;
}
