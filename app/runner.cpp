#include "app/runner.h"

#include "app/config.h"
#include "app/notifier.h"
#include "app/optiontable.h"
#include "app/startup.h"
#include "app/termsignals.h"
#include "exec/racecheck.h"
#include "orvo/amsg.h"
#include "orvo/orvoclient.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/check.h"
#include "schedule/csv.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <QTime>

namespace {

QString entryName(const EntryValue& e)
{
    const QString edge = e.targetCore.isEmpty() ? QStringLiteral("(auto)") : e.targetCore;
    return QStringLiteral("%1 %2").arg(
        e.targetElm.isEmpty() ? QStringLiteral("?") : e.targetElm, edge);
}

} // namespace

HeadlessRun::HeadlessRun(const Options& options, FILE* out, FILE* err)
    : options(options)
    , out(out)
    , err(err)
{
    qRegisterMetaType<QVector<quint64>>("QVector<quint64>");
    qRegisterMetaType<Exec::ResumeMode>("Exec::ResumeMode");
    qRegisterMetaType<OrvoClient*>("OrvoClient*");
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        if (running || finished)
            return;
        complain(targetIsReady ? QStringLiteral("the target did not answer")
                : client && client->state() == 2
                ? QStringLiteral("the target %1 is not on the relay").arg(targetName)
                : QStringLiteral("no connection to the relay at %1:%2")
                      .arg(config.value(QStringLiteral("ORVO_IP"), QStringLiteral("localhost")),
                          config.value(QStringLiteral("ORVO_PORT"), QStringLiteral("6057"))));
        finish(BadInputOrNoConnection);
    });
}

HeadlessRun::~HeadlessRun()
{
    if (exec) {
        racecheck::handOverTo(&execThread);
        QMetaObject::invokeMethod(
            exec.get(),
            [this] {
                exec->stop(true);
                execThread.quit();
            },
            Qt::QueuedConnection);
        while (!execThread.wait(10))
            QCoreApplication::sendPostedEvents();
    }
}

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
    if (finished)
        return;
    finished = true;
    connectTimer.stop();
    emit done(status);
}

void HeadlessRun::start()
{
    QVector<EntryValue> entries;
    Csv csv;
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
    if (hasErrors(findings) && !options.force) {
        complain(QStringLiteral("the check found errors; nothing was sent (--force runs anyway)"));
        finish(BadInputOrNoConnection);
        return;
    }
    list.appendValues(entries);
    ids = list.ids();
    recorder.setPath(options.historyFile.isEmpty()
            ? config.value(QStringLiteral("HISTORY_FILE"), QString())
            : options.historyFile);
    connect(&recorder, &RunRecorder::problem, this,
        [this](const QString& text) { complain(QStringLiteral("history: %1").arg(text)); });

    {
        // What runs in the window have learned.
        QSettings settings { QLatin1String(overheadsOrganization),
            QLatin1String(overheadsApplication) };
        overheads = loadOverheads(settings);
    }
    // The runs recorded so far teach the estimates.
    if (RunHistory* history = recorder.openedHistory()) {
        if (!history->runs().isEmpty())
            overheads = overheadsFromHistory(*history, overheads);
    }
    readStandardScans(config, overheads);

    targetName = config.value(QStringLiteral("TARGET_NAME_ON_ORVO"), QStringLiteral("Dormik"));
    targetCh = QStringLiteral("%1.remote").arg(targetName);
    initCmdsOnOrvo = config.lines(QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_ORVO"));
    initCmdsOnTarget = config.lines(QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_TARGET"));

    client = std::make_unique<OrvoClient>();
    client->setHost(config.value(QStringLiteral("ORVO_IP"), QStringLiteral("localhost")));
    client->setPort(config.value(QStringLiteral("ORVO_PORT"), QStringLiteral("6057")));
    client->setName(config.value(QStringLiteral("NAME_ON_ORVO"), QStringLiteral("pirsel")));
    client->setKeyFile(config.value(QStringLiteral("KEY_ON_ORVO"), QStringLiteral("pirsel.key")));
    connect(client.get(), &OrvoClient::orvoIsReady, this, &HeadlessRun::orvoReady);
    // What went out during the run goes into the history.
    connect(client.get(), &OrvoClient::lineSent, &recorder, &RunRecorder::sent);
    connect(client.get(), &OrvoClient::orvoIsNotReady, this, &HeadlessRun::relayLost);
    connect(client.get(), &OrvoClient::connectionFailed, this, [this](const QString& reason) {
        if (running || finished)
            return;
        complain(QStringLiteral("no connection to the relay at %1:%2 (%3)")
                     .arg(client->host(), client->port(), reason));
        finish(BadInputOrNoConnection);
    });
    connect(client.get(), &OrvoClient::anyAns, this, &HeadlessRun::anyAns);
    connect(client.get(), &OrvoClient::anyEvent, this, &HeadlessRun::anyEvent);
    connect(client.get(), &OrvoClient::anyAsk, this,
        [this](const AMsg& msg) { client->sendAns(msg, QStringLiteral("Er: Unknown Command")); });

    exec = std::make_unique<Exec>();
    source.setLists({ &list });
    source.attach(exec.get());
    connect(&source, &EntrySource::log, this,
        [this](const QString& msg, const QColor&) { complain(msg); });
    connect(exec.get(), &Exec::executing, this, &HeadlessRun::executing);
    connect(exec.get(), &Exec::entryFinished, this, &HeadlessRun::entryFinished);
    connect(exec.get(), &Exec::finished, this, &HeadlessRun::execFinished);
    exec->moveToThread(&execThread);
    execThread.start();
    racecheck::handOverTo(&execThread);
    QMetaObject::invokeMethod(exec.get(), "setupClient", Qt::QueuedConnection,
        Q_ARG(OrvoClient*, client.get()), Q_ARG(QString, targetCh));

    say(QStringLiteral("%1 schedule %2: %3 entries, estimated %4")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), options.scheduleFile)
            .arg(list.size())
            .arg(formatDuration(estimateFrom(0))));
    connectTimer.start(options.connectTimeoutMs);
    client->connectToOrvo();
}

void HeadlessRun::orvoReady()
{
    client->sendCmd(QString(), QStringLiteral("System"), QStringLiteral("listnodes"));
    client->sendCmd(
        QString(), QStringLiteral("System"), QStringLiteral("flgon %1").arg(targetName));
    for (const QString& line : qAsConst(initCmdsOnOrvo))
        client->sendInitCmd(line);
}

void HeadlessRun::targetReady()
{
    if (targetIsReady || finished)
        return;
    targetIsReady = true;
    if (!running && !recorder.inRun())
        recorder.beginRun(options.scheduleFile, QStringLiteral("command line"));
    client->sendCmd(QString(), targetCh, QStringLiteral("RemoteOn"));
    for (const QString& line : qAsConst(initCmdsOnTarget))
        client->sendInitCmd(line);
    racecheck::handOverTo(&execThread);
    QMetaObject::invokeMethod(
        exec.get(), "setTargetIsReady", Qt::QueuedConnection, Q_ARG(bool, true));
    if (running)
        return;
    connectTimer.stop();
    running = true;
    runStarted = QDateTime::currentDateTime();
    racecheck::handOverTo(&execThread);
    QMetaObject::invokeMethod(
        exec.get(), "start", Qt::QueuedConnection, Q_ARG(QVector<quint64>, ids));
}

void HeadlessRun::anyAns(const AMsg& msg)
{
    if (msg.fromNode == targetName)
        recorder.received(msg.line);
    if (msg.id == ListNodesMsg) {
        if (msg.params.contains(targetName))
            targetReady();
        return;
    }
    if (msg.fromNode == targetName && msg.val.startsWith(QLatin1String("Er"))) {
        lastError = QStringLiteral("the target refused \"%1\": %2")
                        .arg(msg.msg, msg.params.mid(1).join(QLatin1Char(' ')));
        complain(lastError);
        if (running) {
            racecheck::handOverTo(&execThread);
            QMetaObject::invokeMethod(exec.get(), "setErrStartingXAFSMeas", Qt::QueuedConnection,
                Q_ARG(bool, true), Q_ARG(QString, lastError));
        }
    }
}

void HeadlessRun::anyEvent(const AMsg& msg)
{
    if (msg.from != targetName)
        return;
    recorder.received(msg.line);
    const auto flag = [this](const char* slot, bool f) {
        racecheck::handOverTo(&execThread);
        QMetaObject::invokeMethod(exec.get(), slot, Qt::QueuedConnection, Q_ARG(bool, f));
    };
    switch (msg.id) {
    case ConnectedMsg:
        targetReady();
        break;
    case DisconnectedMsg:
        targetIsReady = false;
        flag("setTargetIsReady", false);
        break;
    case EvMovingCurThMsg: {
        const bool moving = !msg.params.isEmpty() && msg.params.first().toInt() == 1;
        flag("setMainThIsMoving", moving);
        if (!moving && running) {
            recorder.phase(position, QStringLiteral("moveEnd"));
            step(position, QStringLiteral("moved"));
        }
        break;
    }
    case EvStartMeasMsg:
    case EvStartQMeasMsg:
        flag("setInXafsMeas", true);
        recorder.phase(position, QStringLiteral("measurementStart"));
        step(position, QStringLiteral("measuring"));
        break;
    case EvEndMeasMsg:
    case EvEndQMeasMsg:
        flag("setInXafsMeas", false);
        recorder.phase(position, QStringLiteral("measurementEnd"));
        break;
    case EvErrStartXAFSMeasMsg:
        lastError = msg.params.join(QLatin1Char(' '));
        complain(QStringLiteral("the target could not start: %1").arg(lastError));
        racecheck::handOverTo(&execThread);
        QMetaObject::invokeMethod(exec.get(), "setErrStartingXAFSMeas", Qt::QueuedConnection,
            Q_ARG(bool, true), Q_ARG(QString, lastError));
        break;
    default:
        break;
    }
}

double HeadlessRun::estimateFrom(int from) const
{
    double total = 0;
    for (int i = std::max(0, from); i < list.size(); ++i)
        total += estimateEntry(list.at(i), i > 0 ? &list.at(i - 1) : nullptr, overheads);
    return total;
}

void HeadlessRun::step(int at, const QString& phase)
{
    if (at < 0 || at >= list.size())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const double elapsed = runStarted.isValid() ? runStarted.msecsTo(now) / 1000.0 : 0.0;
    double remaining = estimateFrom(phase == QLatin1String("done") ? at + 1 : at);
    if (phase != QLatin1String("done") && entryClock.isValid())
        remaining = std::max(0.0, remaining - entryClock.elapsed() / 1000.0);
    say(QStringLiteral("%1 entry %2/%3 %4 %5 elapsed %6 ends ~%7")
            .arg(now.toString(QStringLiteral("HH:mm:ss")))
            .arg(at + 1)
            .arg(list.size())
            .arg(entryName(list.at(at)), phase, formatDuration(elapsed),
                formatExpectedEnd(now, remaining)));
}

void HeadlessRun::executing(int at)
{
    position = at;
    entryClock.start();
    if (at >= 0 && at < list.size())
        recorder.entryStarted(at, list.at(at));
    step(at, QStringLiteral("start"));
}

void HeadlessRun::entryFinished(int at)
{
    ++entriesDone;
    recorder.entryEnded(at, QStringLiteral("finished"), QString());
    step(at, QStringLiteral("done"));
}

void HeadlessRun::execFinished(bool ok)
{
    running = false;
    const bool all = ok && !stopRequested && !relayWasLost && entriesDone >= list.size();
    const QString summary = all
        ? QStringLiteral("The run finished: %1 entries in %2.")
              .arg(list.size())
              .arg(formatDuration(runStarted.msecsTo(QDateTime::currentDateTime()) / 1000.0))
        : relayWasLost
        ? QStringLiteral("Relay lost at entry %1; the run is stopped.").arg(position + 1)
        : stopRequested ? QStringLiteral("The run was stopped at entry %1.").arg(position + 1)
                        : QStringLiteral("The run failed at entry %1.").arg(position + 1);
    say(QStringLiteral("%1 %2").arg(
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), summary));
    // The entry the run ended on, unless it had finished.
    if (position >= entriesDone && position < list.size())
        recorder.entryEnded(position,
            relayWasLost        ? QStringLiteral("interrupted")
                : stopRequested ? QStringLiteral("stopped")
                                : QStringLiteral("failed"),
            lastError);
    recorder.endRun(all                     ? QStringLiteral("finished")
            : stopRequested || relayWasLost ? QStringLiteral("stopped")
                                            : QStringLiteral("failed"));
    if (all)
        notify(QStringLiteral("finished"), summary, QString());
    else if (!stopRequested && !relayWasLost)
        notify(QStringLiteral("failed"), summary, lastError);
    finish(all ? AllRan : FailedOrStopped);
}

void HeadlessRun::relayLost()
{
    if (finished)
        return;
    if (!running) {
        complain(QStringLiteral("the relay closed the connection"));
        finish(BadInputOrNoConnection);
        return;
    }
    relayWasLost = true;
    complain(QStringLiteral("relay lost at entry %1").arg(position + 1));
    notify(QStringLiteral("relay-lost"),
        QStringLiteral("Relay lost at entry %1; the run is stopped.").arg(position + 1), QString());
    racecheck::handOverTo(&execThread);
    QMetaObject::invokeMethod(exec.get(), "stop", Qt::QueuedConnection, Q_ARG(bool, false));
}

void HeadlessRun::stop()
{
    if (finished)
        return;
    if (!running) {
        complain(QStringLiteral("stopped before the run began"));
        finish(FailedOrStopped);
        return;
    }
    stopRequested = true;
    racecheck::handOverTo(&execThread);
    QMetaObject::invokeMethod(exec.get(), "stop", Qt::QueuedConnection, Q_ARG(bool, true));
}

void HeadlessRun::stopOnSignals()
{
    handleTerminationSignals(this, [this] {
        complain(QStringLiteral("stopping on a signal"));
        stop();
    });
}

void HeadlessRun::notify(const QString& event, const QString& summary, const QString& body)
{
    if (!notifier) {
        notifier = std::make_unique<Notifier>();
        connect(notifier.get(), &Notifier::log, this,
            [this](const QString& msg, const QColor&) { complain(msg); });
    }
    notifier->notify(event, summary, body);
}

// The command line.

namespace {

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
    std::printf("%d entries, %d findings\n", int(entries.size()), int(findings.size()));
    return hasErrors(findings) ? HeadlessRun::FailedOrStopped : HeadlessRun::AllRan;
}

} // namespace

int runCommandLine(int argc, char** argv)
{
    bool ours = false;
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
    parser.addOptions({
        { QStringLiteral("run"), QStringLiteral("Runs the schedule FILE without a display."),
            QStringLiteral("FILE") },
        { QStringLiteral("check"),
            QStringLiteral("Prints the findings of the check of the schedule FILE."),
            QStringLiteral("FILE") },
        { QStringLiteral("force"),
            QStringLiteral("With --run: run although the check found errors.") },
        { QStringLiteral("history"),
            QStringLiteral("The run history file to write (default: in the user's data folder)."),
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
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "tarvoq: %s\n", parser.errorText().toLocal8Bit().constData());
        return HeadlessRun::BadInputOrNoConnection;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.isSet(QStringLiteral("run")) && !parser.isSet(QStringLiteral("check"))) {
        std::fprintf(stderr, "tarvoq: --force and --history go with --run\n");
        return HeadlessRun::BadInputOrNoConnection;
    }

    config.readArgs(argc, argv);
    config.readFile(configFileName(config));
    if (!loadReferenceTables())
        return HeadlessRun::BadInputOrNoConnection;

    if (parser.isSet(QStringLiteral("check")))
        return checkOnly(parser.value(QStringLiteral("check")));

    HeadlessRun::Options options;
    options.scheduleFile = parser.value(QStringLiteral("run"));
    options.force = parser.isSet(QStringLiteral("force"));
    options.historyFile = parser.value(QStringLiteral("history"));
    HeadlessRun run(options);
    int status = HeadlessRun::BadInputOrNoConnection;
    QObject::connect(&run, &HeadlessRun::done, &app, [&status](int s) {
        status = s;
        QCoreApplication::exit(s);
    });
    run.stopOnSignals();
    QTimer::singleShot(0, &run, &HeadlessRun::start);
    app.exec();
    return status;
}
