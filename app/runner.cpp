/*
 * Runs or checks a schedule from the command line and turns the outcome into an exit status.
 * runCommandLine decides whether the arguments ask for this, loads the configuration and tables,
 * then either prints the findings or drives a HeadlessRun inside an event loop. start() reads and
 * checks the schedule, builds client and session, wires their signals and connects last. From then
 * on signals, the connect timer and stop() drive the run, and each way out leads to finish(),
 * which emits done once.
 */
#include "app/runner.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "app/startup.h"
#include "app/termsignals.h"
#include "orvo/amsg.h"
#include "orvo/orvoclient.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/check.h"
#include "schedule/csv.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTime>

namespace {

// The longest wait, in milliseconds, that finish() grants the recorder.
constexpr int historySendWaitMs = 5000;

// An entry with neither element nor edge is shown as "? (auto)".
QString entryName(const EntryValue& e)
{
    const QString edge = e.targetCore.isEmpty() ? QStringLiteral("(auto)") : e.targetCore;
    return QStringLiteral("%1 %2").arg(
        e.targetElm.isEmpty() ? QStringLiteral("?") : e.targetElm, edge);
}

QString phaseWord(RunSession::Phase phase)
{
    switch (phase) {
    case RunSession::EntryStarted:
        return QStringLiteral("start");
    case RunSession::Moved:
        return QStringLiteral("moved");
    case RunSession::Measuring:
        return QStringLiteral("measuring");
    case RunSession::EntryDone:
        return QStringLiteral("done");
    case RunSession::EntryFailed:
        return QStringLiteral("failed");
    case RunSession::EntryInterrupted:
        return QStringLiteral("interrupted");
    }
    // Reached only by a value outside the cases above; with no default label, a compiler can warn
    // when a phase is added.
    return QString();
}

} // namespace

// Only prepares the timer. The handler uses session and client without a null test, which holds
// because start() creates both before it starts the timer.
HeadlessRun::HeadlessRun(const Options& options, FILE* out, FILE* err)
    : options(options)
    , out(out)
    , err(err)
{
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        if (everReady || finished)
            return;
        const RunSettings& s = session->settings();
        // State 2 selects the message that blames the target; any other state blames the
        // connection to the relay.
        complain(client->state() == 2
                ? QStringLiteral("the target %1 is not on the relay").arg(s.targetName)
                : QStringLiteral("no connection to the relay at %1:%2").arg(s.host, s.port));
        finish(BadInputOrNoConnection);
    });
}

HeadlessRun::~HeadlessRun() = default;

// Flushed per line, so a reader behind a pipe or a log file sees each step as it happens.
void HeadlessRun::say(const QString& line)
{
    std::fprintf(out, "%s\n", line.toLocal8Bit().constData());
    std::fflush(out);
}

void HeadlessRun::complain(const QString& line)
{
    std::fprintf(err, "tarvoq: %s\n", line.toLocal8Bit().constData());
    std::fflush(err);
}

void HeadlessRun::finish(int status)
{
    // A timeout, a failed connection, the session's end and a stop can follow one another; the
    // first status counts and later ones are dropped.
    if (finished)
        return;
    finished = true;
    connectTimer.stop();
    // What the run recorded reaches a history server before the program
    // ends, when the server takes it at once; else it waits in the spool.
    if (session)
        session->recorder().waitUntilSent(historySendWaitMs);
    // Last, because the receiver may leave the event loop on it.
    emit done(status);
}

void HeadlessRun::start()
{
    QVector<EntryValue> entries;
    Csv csv;
    // Connected before readCsv so that what it reports while reading is printed.
    connect(&csv, &Csv::fileProblem, this, [this](const QString& text) { complain(text); });
    connect(&csv, &Csv::loadNote, this, [this](const QString& text, bool warning) {
        if (warning)
            complain(text);
    });
    if (!csv.readCsv(options.scheduleFile, entries)) {
        finish(BadInputOrNoConnection);
        return;
    }
    // The load has said that the file holds no entries.
    if (entries.isEmpty()) {
        finish(BadInputOrNoConnection);
        return;
    }
    const QVector<CheckFinding> findings = checkSchedule(entries);
    for (const CheckFinding& f : findings)
        complain(QStringLiteral("entry %1, %2: %3 (%4)")
                     .arg(f.entry + 1)
                     .arg(f.field, f.message,
                         f.error ? QStringLiteral("error") : QStringLiteral("warning")));
    // Warnings alone do not hold the run back, and with force neither do errors; the findings have
    // been printed in either case.
    if (hasErrors(findings) && !options.force) {
        complain(QStringLiteral("the check found errors; nothing was sent (--force runs anyway)"));
        finish(BadInputOrNoConnection);
        return;
    }
    list.appendValues(entries);

    RunSettings settings = RunSettings::fromConfig(config);
    // An empty option keeps the configured history file.
    if (!options.historyFile.isEmpty())
        settings.historyFile = options.historyFile;
    // Nobody watches the screen: an interrupted entry is measured again at once.
    settings.redoCountdownS = 0;
    client = std::make_unique<OrvoClient>();
    client->setHost(settings.host);
    client->setPort(settings.port);
    client->setName(settings.nodeName);
    client->setKeyFile(settings.keyFile);
    // The session works on raw pointers to the client and the list. Both members are declared
    // before session, so they are destroyed after it; keep that order.
    session
        = std::make_unique<RunSession>(client.get(), settings, QVector<ScheduleList*> { &list });
    session->setRunSource(options.scheduleFile, QStringLiteral("command line"));
    connect(&session->recorder(), &RunRecorder::problem, this,
        [this](const QString& text) { complain(QStringLiteral("history: %1").arg(text)); });
    // The entry source's log lines go to the error stream, apart from the step lines on the
    // output.
    connect(session->entrySource(), &EntrySource::log, this,
        [this](const QString& msg, const QColor&) { complain(msg); });

    // The runs recorded so far teach the estimates.
    session->learnFromHistory();

    connect(session.get(), &RunSession::message, this,
        [this](const QString& text, RunSession::Level level) {
            // What the run does beside its steps (a redo, a stop after
            // the entry, a grown estimate and why) is told as the window tells it.
            if (level == RunSession::Summary || level == RunSession::Progress)
                say(QStringLiteral("%1 %2").arg(
                    QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text));
            else if (level == RunSession::Warning || level == RunSession::Error)
                complain(text);
        });
    connect(session.get(), &RunSession::entryPhase, this, &HeadlessRun::step);
    // everReady is set once and not taken back. Losing the target later therefore does not end the
    // run through the timer or the two connection handlers below; what follows is up to the
    // session.
    connect(session.get(), &RunSession::targetReadyChanged, this, [this](bool ready) {
        if (ready) {
            everReady = true;
            connectTimer.stop();
        }
    });
    // Any outcome but Finished gives status 1, a stop by the user included.
    connect(session.get(), &RunSession::finished, this, [this](RunSession::Outcome outcome) {
        finish(outcome == RunSession::Finished ? AllRan : FailedOrStopped);
    });
    // Before the first log-in a relay that refuses or closes ends the run at once.
    connect(client.get(), &OrvoClient::connectionFailed, this, [this](const QString& reason) {
        if (everReady || finished)
            return;
        complain(QStringLiteral("no connection to the relay at %1:%2 (%3)")
                     .arg(client->host(), client->port(), reason));
        finish(BadInputOrNoConnection);
    });
    connect(client.get(), &OrvoClient::orvoIsNotReady, this, [this] {
        if (everReady || finished)
            return;
        complain(QStringLiteral("the relay closed the connection"));
        finish(BadInputOrNoConnection);
    });

    say(QStringLiteral("%1 schedule %2: %3 entries, estimated %4")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), options.scheduleFile)
            .arg(list.size())
            .arg(formatDuration(estimateSchedule(list.values(), session->overheads()))));
    // The timer and all handlers are in place before connectToRelay, so a failure reported at once
    // is still caught. With the default of 15000 the target has 15 seconds to become ready.
    connectTimer.start(options.connectTimeoutMs);
    session->start(0);
    session->connectToRelay();
}

// Prints one line per phase change of an entry. Positions count from 0 and are shown from 1:
// position 0 of 3 entries reads "entry 1/3".
void HeadlessRun::step(int at, RunSession::Phase phase)
{
    if (at < 0 || at >= list.size())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime started = session->started();
    // Milliseconds to seconds: 90500 gives 90.5. Before the session has a start time the elapsed
    // time is 0.
    const double elapsed = started.isValid() ? started.msecsTo(now) / 1000.0 : 0.0;
    const double remaining = session->remaining();
    int k = -1;
    // runEntry returns the list that holds the entry and sets k to its place there; with no list
    // the name is printed as "?" and k is not used.
    const ScheduleList* holder = session->runEntry(at, k);
    say(QStringLiteral("%1 entry %2/%3 %4 %5 elapsed %6 ends ~%7")
            .arg(now.toString(QStringLiteral("HH:mm:ss")))
            .arg(at + 1)
            .arg(list.size())
            .arg(holder ? entryName(holder->at(k)) : QStringLiteral("?"), phaseWord(phase),
                formatDuration(elapsed), formatExpectedEnd(now, remaining)));
}

// For an active session this only asks it to stop; finish() follows from its finished signal, so
// the program keeps running until then. Without an active session this function ends the run
// itself with status 1. Once finished, a further call does nothing.
void HeadlessRun::stop()
{
    if (finished)
        return;
    if (!session || !session->isActive()) {
        if (session)
            session->stop();
        complain(QStringLiteral("stopped before the run began"));
        finish(FailedOrStopped);
        return;
    }
    session->stop();
}

void HeadlessRun::stopOnSignals()
{
    // The handler is called from the event loop, not from the signal handler itself, so printing
    // and stopping the session are allowed here.
    handleTerminationSignals(this, [this](int) {
        complain(QStringLiteral("stopping on a signal"));
        stop();
    });
}

// The command line.

namespace {

// Prints one tab-separated line per finding and a closing count on stdout, while file problems go
// to stderr. Returns 2 for a file that cannot be read, 1 for one without entries or with errors,
// and 0 otherwise: three warnings and no error still give 0.
int checkOnly(const QString& file)
{
    QVector<EntryValue> entries;
    Csv csv;
    QObject::connect(&csv, &Csv::fileProblem, [](const QString& text) {
        std::fprintf(stderr, "tarvoq: %s\n", text.toLocal8Bit().constData());
    });
    if (!csv.readCsv(file, entries))
        return HeadlessRun::BadInputOrNoConnection;
    // A file without entries is no schedule that could be run.
    if (entries.isEmpty()) {
        std::fprintf(stderr, "tarvoq: %s holds no entries\n", file.toLocal8Bit().constData());
        std::printf("no entries\n");
        return HeadlessRun::FailedOrStopped;
    }
    const QVector<CheckFinding> findings = checkSchedule(entries);
    for (const CheckFinding& f : findings)
        std::printf("%d\t%s\t%s\t%s\n", f.entry + 1, f.error ? "error" : "warning",
            f.field.toLocal8Bit().constData(), f.message.toLocal8Bit().constData());
    // The casts match %d whatever integer type size() returns.
    std::printf("%d entries, %d findings\n", int(entries.size()), int(findings.size()));
    return hasErrors(findings) ? HeadlessRun::FailedOrStopped : HeadlessRun::AllRan;
}

} // namespace

// Must be called before another application object exists, since it may create its own. The
// configuration goes into the global config, which the tables and the run then read.
int runCommandLine(int argc, char** argv)
{
    bool ours = false;
    // A plain scan, because returning -1 has to leave the caller free to create its own
    // application object. "--run=a.csv" counts, "-c a.cfg" alone does not.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--run" || arg == "--check" || arg == "--help" || arg == "-h"
            || arg == "--version" || arg == "--history" || arg == "--force"
            || arg.startsWith("--run=") || arg.startsWith("--check="))
            ours = true;
    }
    if (!ours)
        return -1;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvoq"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVOQ_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds and runs measurement schedules for an XAFS beamline. Without --run or --check "
        "the window opens."));
    // The program's own options keep their single dash: -c FILE, -config FILE, -e, -j,
    // -root DIR, -schedule FILE.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    // The single-dash options are listed so that parse() accepts them and the help shows them;
    // their values are not taken from the parser here.
    parser.addOptions({
        { QStringLiteral("run"), QStringLiteral("Runs the schedule FILE without a display."),
            QStringLiteral("FILE") },
        { QStringLiteral("check"),
            QStringLiteral("Prints the findings of the check of the schedule FILE."),
            QStringLiteral("FILE") },
        { QStringLiteral("force"),
            QStringLiteral("With --run: run although the check found errors.") },
        { QStringLiteral("history"),
            QStringLiteral("The run history file to write (default: in the user's data folder), "
                           "or a server's postgresql://USER@HOST[:PORT]/DBNAME."),
            QStringLiteral("FILE") },
        { { QStringLiteral("c"), QStringLiteral("config") },
            QStringLiteral("The configuration file (default config.cfg)."),
            QStringLiteral("FILE") },
        { QStringLiteral("e"), QStringLiteral("English messages.") },
        { QStringLiteral("j"), QStringLiteral("Accepted, no effect.") },
        { QStringLiteral("root"), QStringLiteral("Start folder of the file dialogs."),
            QStringLiteral("DIR") },
        { QStringLiteral("schedule"), QStringLiteral("A schedule the window opens with."),
            QStringLiteral("FILE") },
    });
    // parse() rather than process(), which would end the program itself with status 1 on a bad
    // option instead of returning 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "tarvoq: %s\n", parser.errorText().toLocal8Bit().constData());
        return HeadlessRun::BadInputOrNoConnection;
    }
    // showHelp and showVersion end the process, so nothing below runs after them.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // Gets here when, for example, --force was given alone: it counted as ours in the scan but
    // names no schedule.
    if (!parser.isSet(QStringLiteral("run")) && !parser.isSet(QStringLiteral("check"))) {
        std::fprintf(stderr, "tarvoq: --force and --history go with --run\n");
        return HeadlessRun::BadInputOrNoConnection;
    }

    // The arguments come first because configFileName looks for -c and -config among them; the
    // tables come after the file because they are filled from its lines.
    config.readArgs(argc, argv);
    const QString configFile = configFileName(config);
    QString refused;
    // A missing configuration is allowed as ever; one that is there but
    // cannot be read would run with tables other than the user's.
    if (!config.readFile(configFile, &refused) && QFileInfo::exists(configFile)) {
        std::fprintf(stderr, "tarvoq: can't read the configuration %s: %s\n",
            QDir::toNativeSeparators(configFile).toLocal8Bit().constData(),
            refused.toLocal8Bit().constData());
        return HeadlessRun::BadInputOrNoConnection;
    }
    if (!loadReferenceTables())
        return HeadlessRun::BadInputOrNoConnection;

    // When both --check and --run are given, the check wins and nothing is run.
    if (parser.isSet(QStringLiteral("check")))
        return checkOnly(parser.value(QStringLiteral("check")));

    HeadlessRun::Options options;
    options.scheduleFile = parser.value(QStringLiteral("run"));
    options.force = parser.isSet(QStringLiteral("force"));
    options.historyFile = parser.value(QStringLiteral("history"));
    HeadlessRun run(options);
    // Stands if the event loop ends without done.
    int status = HeadlessRun::BadInputOrNoConnection;
    // status is captured by reference, which holds because app.exec() returns before this function
    // does.
    QObject::connect(&run, &HeadlessRun::done, &app, [&status](int s) {
        status = s;
        QCoreApplication::exit(s);
    });
    run.stopOnSignals();
    // start() can fail at once, and an exit() called before exec() would have no effect. Queued
    // this way it runs inside the loop, where the exit counts.
    QTimer::singleShot(0, &run, &HeadlessRun::start);
    app.exec();
    return status;
}
