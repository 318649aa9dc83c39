/*
 * Turns the command line into the settings of one SimTarget and runs it until it reports that it
 * is finished or the program is told to stop. Option text passes through QCommandLineParser into
 * SimTarget::Options, and the numbers, the node name, the flood event and the fault lists are
 * checked on the way. The first value that fails is logged and ends the program with code 1,
 * before a target exists. The target is built from the filled options, opened, connected to the
 * exit path and only then sent to the relay; the event loop does the rest.
 */
#include "sim/simsupport.h"
#include "sim/simtarget.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sim-target"));
    sim::setLogName(QStringLiteral("sim-target"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated measurement program. It logs in to the relay as a node and takes the "
        "measurement commands on its channel \"remote\". A move takes 0.2 s plus 0.3 s per "
        "unit of energy moved; a Step measurement the sum over its blocks of points times "
        "time, a Quick one the sum of the block times; both divided by --speed, unless "
        "--move-ms or --meas-ms fix them. --refuse, --drop, --delay-ms and --flood make it "
        "misbehave on purpose; it logs every command it refuses and every event it drops."));
    parser.addHelpOption();
    // A fourth string is the option's default. These defaults repeat the ones in
    // SimTarget::Options and win over them, since the values are copied across below, so change
    // both together. Options without one give an empty string when absent, which for the key file
    // and the transcript is the "not given" value that Options describes.
    parser.addOptions({
        { QStringLiteral("host"), QStringLiteral("Relay host (127.0.0.1)."), QStringLiteral("host"),
            QStringLiteral("127.0.0.1") },
        { QStringLiteral("port"), QStringLiteral("Relay port (6057)."), QStringLiteral("port"),
            QStringLiteral("6057") },
        { QStringLiteral("name"), QStringLiteral("Node name (Dormik)."), QStringLiteral("name"),
            QStringLiteral("Dormik") },
        { QStringLiteral("key-file"), QStringLiteral("Key file (NAME.key)."),
            QStringLiteral("file") },
        { QStringLiteral("transcript"),
            QStringLiteral("Append every line received after the log-in to this file."),
            QStringLiteral("file") },
        { QStringLiteral("speed"),
            QStringLiteral("Divide the computed move and measurement times by this; below 1 "
                           "makes them longer (1)."),
            QStringLiteral("factor"), QStringLiteral("1") },
        { QStringLiteral("move-ms"),
            QStringLiteral("Fixed time of every move; -1 for one from the distance."),
            QStringLiteral("ms") },
        { QStringLiteral("meas-ms"),
            QStringLiteral("Fixed time of every measurement; -1 for one from the blocks."),
            QStringLiteral("ms") },
        { QStringLiteral("reconnect-ms"),
            QStringLiteral("Try the relay again after this long when the connection is lost "
                           "or refused; 0 to stop instead (1000)."),
            QStringLiteral("ms"), QStringLiteral("1000") },
        { QStringLiteral("refuse"),
            QStringLiteral("Answer COMMAND on channel remote \"Er: Command refused\" instead of "
                           "carrying it out; with :N only the N-th time it arrives (from 1). "
                           "Repeatable; items may also be joined by ','."),
            QStringLiteral("command[:n]") },
        { QStringLiteral("drop"),
            QStringLiteral("Never send EVENT, although the work it reports is done; with :N "
                           "only its N-th time (from 1). EVENT is the event's word "
                           "(_EvEndMeas) or its word and first value (\"_EvMovingCurTh 0\"). "
                           "Repeatable; items may also be joined by ','."),
            QStringLiteral("event[:n]") },
        { QStringLiteral("delay-ms"),
            QStringLiteral("Send every answer and event this much later than it is made, in "
                           "order; the target itself does not wait (0)."),
            QStringLiteral("ms"), QStringLiteral("0") },
        { QStringLiteral("flood"),
            QStringLiteral("While measuring, send the --flood-event this many times a second, "
                           "as a noisy program repeats a report; it logs a count each second "
                           "(0)."),
            QStringLiteral("lines"), QStringLiteral("0") },
        { QStringLiteral("flood-event"),
            QStringLiteral("The event --flood repeats, its word and values "
                           "(\"_EvMovingCurTh 0\")."),
            QStringLiteral("event"), QStringLiteral("_EvMovingCurTh 0") },
        { QStringLiteral("quiet"), QStringLiteral("Log nothing.") },
    });
    // Ends the program itself on --help or an unknown option, so the code below sees only a
    // command line that could be parsed.
    parser.process(app);
    // Set ahead of the checks, so that it already holds for their messages; the exit code still
    // tells of a refused value.
    sim::setQuiet(parser.isSet(QStringLiteral("quiet")));

    SimTarget::Options options;
    options.host = parser.value(QStringLiteral("host"));
    options.name = parser.value(QStringLiteral("name"));
    options.keyFile = parser.value(QStringLiteral("key-file"));
    options.transcript = parser.value(QStringLiteral("transcript"));
    // This flag is reused by each conversion below, so it has to be tested before the next one
    // overwrites it.
    bool ok = sim::isValidNodeName(options.name);
    if (!ok) {
        sim::logLine(QStringLiteral("--name wants letters, digits, '_' or '-'"));
        return 1;
    }
    // Read as a wider type than the port has, so that 70000 is caught by the range check and the
    // cast to quint16 below loses nothing.
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        sim::logLine(QStringLiteral("--port wants a number from 1 to 65535"));
        return 1;
    }
    options.port = quint16(port);
    options.speed = parser.value(QStringLiteral("speed")).toDouble(&ok);
    if (!ok || !(options.speed > 0)) {
        sim::logLine(QStringLiteral("--speed wants a number above 0"));
        return 1;
    }
    // Pairs each option with the field it fills, so the three share one check and the value is
    // written through the pointer.
    for (const auto& [option, out] :
        { std::pair<QString, int*>(QStringLiteral("move-ms"), &options.moveMs),
            std::pair<QString, int*>(QStringLiteral("meas-ms"), &options.measMs),
            std::pair<QString, int*>(QStringLiteral("reconnect-ms"), &options.reconnectMs) }) {
        // The move and measurement options have no default text, and converting their empty value
        // would fail; skipping them leaves the -1 set in Options. The reconnect option has one and
        // can be read either way.
        if (!parser.isSet(option) && option != QLatin1String("reconnect-ms"))
            continue;
        // -1 gives the move and measurement times back to the computed ones.
        const int value = parser.value(option).toInt(&ok);
        // The lower bound depends on the option: --move-ms=-1 passes, while --reconnect-ms=-1 ends
        // the program, because there 0 is already the value for stopping.
        if (!ok || value < (option == QLatin1String("reconnect-ms") ? 0 : -1)) {
            sim::logLine(QStringLiteral("--%1 wants a number of 0 or more").arg(option));
            return 1;
        }
        *out = value;
    }

    options.delayMs = parser.value(QStringLiteral("delay-ms")).toInt(&ok);
    if (!ok || options.delayMs < 0) {
        sim::logLine(QStringLiteral("--delay-ms wants a number of 0 or more"));
        return 1;
    }
    options.floodRate = parser.value(QStringLiteral("flood")).toInt(&ok);
    if (!ok || options.floodRate < 0) {
        sim::logLine(QStringLiteral("--flood wants a number of 0 or more"));
        return 1;
    }
    // Trims the ends and turns each inner run of blanks or line breaks into one space, so "
    // _EvMovingCurTh   0 " becomes "_EvMovingCurTh 0" and the event stays on one line.
    options.floodEvent = parser.value(QStringLiteral("flood-event")).simplified();
    if (!options.floodEvent.startsWith(QLatin1Char('_'))) {
        sim::logLine(QStringLiteral("--flood-event wants an event word, which begins with '_'"));
        return 1;
    }
    QString badItem;
    // A command is named by its word alone, so blanks are not allowed here. values() returns every
    // repetition of the option, and parseFaults() splits the comma lists inside them.
    if (!SimTarget::parseFaults(
            parser.values(QStringLiteral("refuse")), false, options.refuse, &badItem)) {
        sim::logLine(QStringLiteral("--refuse wants COMMAND or COMMAND:N with N from 1, not \"%1\"")
                         .arg(badItem));
        return 1;
    }
    // Blanks are allowed because an event may be named with its first value: "_EvMovingCurTh 0:2"
    // drops only the second such event.
    if (!SimTarget::parseFaults(
            parser.values(QStringLiteral("drop")), true, options.drop, &badItem)) {
        sim::logLine(
            QStringLiteral("--drop wants EVENT or EVENT:N with N from 1, not \"%1\"").arg(badItem));
        return 1;
    }

    // Declared after the application object and so destroyed before it.
    SimTarget target(options);
    if (!target.open())
        return 1;
    // Connected before the relay is tried, so that no end goes unheard. The code passed with the
    // signal becomes the result of exec() and thus of the process.
    QObject::connect(&target, &SimTarget::finished, &app, &QCoreApplication::exit);
    sim::quitOnTerminationSignals();
    target.connectToRelay();
    return app.exec();
}
