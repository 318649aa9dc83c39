// Parsing throughput in lines per second, beside the raw rate at which
// QTcpSocket::readLine hands out lines on loopback.
#include "orvo/amsg.h"
#include "text/items.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

#include <functional>

namespace {

// The clock is read once per pass over the list, so done counts whole passes. With 3 lines and
// 100,000 passes in 0.5 s the result is 600,000. The call through std::function is part of the
// measured cost.
double linesPerSecond(const QStringList& lines, const std::function<void(const QString&)>& parse)
{
    // Repeat until at least half a second has passed, to smooth out the timer.
    QElapsedTimer timer;
    timer.start();
    qint64 done = 0;
    while (timer.elapsed() < 500) {
        for (const QString& line : lines)
            parse(line);
        done += lines.size();
    }
    return double(done) / (double(timer.nsecsElapsed()) / 1e9);
}

// Runs both ends in one thread without an event loop, so the blocking waitFor calls and flush do
// the socket work. A result of 0 means the connection could not be set up, and main then leaves
// out the ratios.
double socketReadLineRate(int count)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    QTcpSocket writer;
    writer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!writer.waitForConnected(3000) || !server.waitForNewConnection(3000))
        return 0;
    QTcpSocket* reader = server.nextPendingConnection();

    const QByteArray line = "Dormik.remote>pirsel _EvEndMeas 1 \"quoted text\" 8979.0\n";
    QByteArray chunk;
    for (int i = 0; i < 1000; ++i)
        chunk += line;

    QElapsedTimer timer;
    timer.start();
    int written = 0;
    int read = 0;
    // Writing and reading take turns because one thread serves both ends. Lines go out in whole
    // chunks, so a count of 1500 sends 2000 and read may pass count; the rate therefore uses read.
    while (read < count) {
        if (written < count) {
            writer.write(chunk);
            written += 1000;
            writer.flush();
        }
        reader->waitForReadyRead(100);
        while (reader->canReadLine()) {
            reader->readLine();
            ++read;
        }
    }
    return double(read) / (double(timer.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const QStringList configLines {
        QStringLiteral("Crystal Si(111) 3.13553 2000 20000 \"Si 111\" S111"),
        QStringLiteral("  DARK \"-\" DEPENDS  # depending on the situation"),
        QStringLiteral("Dormik.remote>pirsel _EvEndMeas 1 \"quoted text\" 8979.0"),
    };
    const QStringList csvLines {
        QStringLiteral("1,Cu foil,\"comment, with comma\",,cu_k.dat,Cu,K,Si(111),Step,Trans,-,-,"
                       "Def. User,XAFS,eV,3,2 ,3,R-300,10,1,R-30,60,1,R30,100,2,R800"),
    };

    // takeItem returns the text left after one item, and the loop ends only when the line is used
    // up. The figure is thus for whole lines, not items.
    const double items = linesPerSecond(configLines, [](const QString& line) {
        QString rest = line;
        QString item;
        while (!rest.isEmpty())
            rest = takeItem(rest, item);
    });
    // This list holds a single line, so the clock is read after every line and weighs more here
    // than in the other figures.
    const double csv = linesPerSecond(csvLines, [](const QString& line) {
        QString rest = line;
        QString item;
        while (!rest.isEmpty())
            rest = takeCsvItem(rest, item);
    });
    // What the Orvo client receives: answers, events and commands, some quoted.
    const QStringList orvoLines {
        QStringLiteral("Dormik.remote>pirsel _EvEndMeas 1 \"quoted text\" 8979.0\n"),
        QStringLiteral("Dormik.remote>pirsel @MoveCurTh Ok: 8979.0\n"),
        QStringLiteral("System>pirsel _Connected Dormik\n"),
        QStringLiteral("pirsel.qxafs>Dormik.remote SetBlocks 4 -300 -40 50 500 40 300 180 100\n"),
    };
    // A fresh AMsg for each line means its construction is timed along with the parsing.
    const double amsg = linesPerSecond(orvoLines, [](const QString& line) {
        AMsg msg;
        msg.parse(line);
    });
    const double raw = socketReadLineRate(200000);

    // Each parser beside the socket's rate: above 1 the parser keeps up with
    // whatever the socket can deliver.
    const auto row = [&out, raw](const char* what, double rate) {
        out << what << qRound64(rate) << " lines/s";
        // Avoids dividing by zero when the reference run failed. A parser at 3,000,000 lines/s
        // beside a socket at 2,000,000 prints 1.50.
        if (raw > 0)
            out << "   " << QString::number(rate / raw, 'f', 2) << " x readLine";
        out << '\n';
    };
    row("takeItem (whole line):       ", items);
    row("takeCsvItem (whole line):    ", csv);
    row("AMsg::parse (received line): ", amsg);
    out << "reference QTcpSocket::readLine on loopback: " << qRound64(raw) << " lines/s\n";
    return 0;
}
