/*
 * Starts the relay from its command line: it reads the options, turns them into limits, opens the
 * listening port and hands control to the event loop, where the connections are served. The
 * options are checked before the server is built, and a bad value or a failed listen logs a line
 * and ends the process with 1.
 */
#include "sim/relayserver.h"
#include "sim/simsupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// An option that was not given leaves out as it is and counts as success, so the caller's value
// serves as the default. With min 1024, both 512 and text that is no number are refused.
bool readNumber(const QCommandLineParser& parser, const QString& option, double min, double& out)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const double value = parser.value(option).toDouble(&ok);
    if (!ok || value < min) {
        sim::logLine(QStringLiteral("--%1 wants a number of at least %2").arg(option).arg(min));
        return false;
    }
    out = value;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvo-relay"));
    sim::setLogName(QStringLiteral("orvo-relay"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Relays text lines between named nodes. A node logs in with a key from its key file "
        "NAME.key in the keys directory; the node System is this server."));
    parser.addHelpOption();
    // Only listen, port and keys have a default in the parser. The numbers shown for the limit
    // options are just help text: the values in force come from RelayServer::Limits, so a change
    // there needs a change here too.
    parser.addOptions({
        { QStringLiteral("listen"), QStringLiteral("Address to listen on (127.0.0.1)."),
            QStringLiteral("addr"), QStringLiteral("127.0.0.1") },
        { QStringLiteral("port"), QStringLiteral("Port to listen on, 0 for any (6057)."),
            QStringLiteral("port"), QStringLiteral("6057") },
        { QStringLiteral("keys"), QStringLiteral("Directory of the key files NAME.key (keys)."),
            QStringLiteral("dir"), QStringLiteral("keys") },
        { QStringLiteral("max-line-rate"),
            QStringLiteral("Lines a second one node may send before it counts as flooding, "
                           "0 for no limit (5000)."),
            QStringLiteral("n") },
        { QStringLiteral("max-byte-rate"),
            QStringLiteral("Bytes a second one node may send, 0 for no limit (8388608)."),
            QStringLiteral("n") },
        { QStringLiteral("max-queue"),
            QStringLiteral("Bytes waiting for a node that does not read before it is dropped "
                           "(16777216)."),
            QStringLiteral("n") },
        { QStringLiteral("login-timeout-ms"),
            QStringLiteral("Time a new connection has to log in (10000)."), QStringLiteral("ms") },
        { QStringLiteral("max-waiting"),
            QStringLiteral("Connections that may wait to log in at one time; a new one makes "
                           "the oldest go (16)."),
            QStringLiteral("n") },
        { QStringLiteral("verbose"), QStringLiteral("Also log every relayed line.") },
        { QStringLiteral("quiet"), QStringLiteral("Log nothing.") },
    });
    // This call ends the process itself on --help or an unknown option. The quiet setting follows
    // at once so that the messages below obey it.
    parser.process(app);
    sim::setQuiet(parser.isSet(QStringLiteral("quiet")));

    QHostAddress address;
    // Only a numeric address parses; a host name is refused, as no lookup is made.
    if (!address.setAddress(parser.value(QStringLiteral("listen")))) {
        sim::logLine(QStringLiteral("--listen wants an IP address"));
        return 1;
    }
    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    // The upper bound matters for the cast to quint16 below: 65536 would wrap to 0, which asks for
    // any free port.
    if (!portOk || port > 65535) {
        sim::logLine(QStringLiteral("--port wants a number from 0 to 65535"));
        return 1;
    }
    const QString keysDir = parser.value(QStringLiteral("keys"));
    if (!QDir(keysDir).exists()) {
        sim::logLine(QStringLiteral("no keys directory %1").arg(QDir(keysDir).absolutePath()));
        return 1;
    }

    RelayServer::Limits limits;
    // readNumber writes doubles, so the integer limits pass through these copies and are cast back
    // once all have been read.
    double queue = double(limits.maxQueuedBytes);
    double timeout = limits.logInTimeoutMs;
    double waiting = limits.maxWaitingLogIns;
    if (!readNumber(parser, QStringLiteral("max-line-rate"), 0, limits.maxLinesPerSecond)
        || !readNumber(parser, QStringLiteral("max-byte-rate"), 0, limits.maxBytesPerSecond)
        || !readNumber(parser, QStringLiteral("max-queue"), 1024, queue)
        || !readNumber(parser, QStringLiteral("login-timeout-ms"), 1, timeout)
        || !readNumber(parser, QStringLiteral("max-waiting"), 1, waiting))
        return 1;
    limits.maxQueuedBytes = qint64(queue);
    // The caps apply before the cast: 5000000000 ms would not fit an int and becomes 3600000, one
    // hour.
    limits.logInTimeoutMs = int(qMin(timeout, 3600000.0));
    limits.maxWaitingLogIns = int(qMin(waiting, 1000000.0));

    RelayServer server(keysDir, limits, parser.isSet(QStringLiteral("verbose")));
    if (!server.listen(address, quint16(port))) {
        sim::logLine(QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(server.errorString()));
        return 1;
    }
    sim::quitOnTerminationSignals();
    return app.exec();
}
