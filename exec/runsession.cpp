/*
 * Drives a run over the schedule lists: it turns what the relay and the target report into queued
 * signals to the executor, which works in its own thread, and follows the executor's reports back.
 * start collects entry ids in m_runIds, beginWhenReady holds until the target is ready and idle,
 * launch hands the ids over, and endRun closes the run. When relay or target is lost,
 * m_interrupted holds the position to redo until redoNow resumes the executor. Positions count
 * within m_runIds, not rows of a list, and the state here belongs to the session's own thread.
 */
#include "exec/runsession.h"

#include "app/config.h"
#include "app/notifier.h"
#include "exec/historylearning.h"
#include "exec/racecheck.h"
#include "orvo/amsg.h"
#include "orvo/orvoclient.h"
#include "text/items.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int msFromSeconds(double s)
{
    // Clamped before the cast, because converting a double outside int's range is undefined: 1.5 s
    // gives 1500, a negative time 0, and anything beyond about 24.8 days the largest int.
    return int(std::clamp(s * 1000.0, 0.0, double(std::numeric_limits<int>::max())));
}

// What entries taught is written to the user's settings at most this often
// while a run goes on (each write renews the settings file), and at its end.
constexpr qint64 learnedSaveIntervalMs = 30000;

// Events of other nodes than the target, or addressed to another node than
// ours, are kept in the history only this often per run.
constexpr int otherEventSample = 100;

} // namespace

RunSession::RunSession(OrvoClient* client, const RunSettings& settings,
    const QVector<ScheduleList*>& lists, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_settings(settings)
    , m_lists(lists)
    , m_exec(nullptr)
{
    // Queued connections copy their arguments into events, which needs these types registered
    // before the first such signal.
    qRegisterMetaType<QVector<quint64>>("QVector<quint64>");
    qRegisterMetaType<Exec::ResumeMode>("Exec::ResumeMode");
    qRegisterMetaType<OrvoClient*>("OrvoClient*");
    qRegisterMetaType<RunSession::Level>("RunSession::Level");
    qRegisterMetaType<RunSession::Outcome>("RunSession::Outcome");
    qRegisterMetaType<RunSession::Phase>("RunSession::Phase");

    m_source.setLists(m_lists);
    m_source.attach(&m_exec);
    // From here on slots of m_exec run in m_thread, so the connections to it below are queued: a
    // signal emitted here returns before the executor has acted on it.
    m_exec.moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);

    // What this thread wrote before a call to the executor goes with the call
    // (announced for ThreadSanitizer builds; connected first, so it runs first).
    const auto handOver = [this] { racecheck::handOverTo(&m_thread); };
    // These five share one signature and fit in one list; the other three take different arguments
    // and are connected one by one.
    for (const auto& sig :
        { &RunSession::stopExec, &RunSession::stopAfterExec, &RunSession::setTargetIsReady,
            &RunSession::setMainThIsMoving, &RunSession::setInXafsMeas })
        connect(this, sig, this, handOver, Qt::DirectConnection);
    connect(this, &RunSession::startExec, this, handOver, Qt::DirectConnection);
    connect(this, &RunSession::resumeExec, this, handOver, Qt::DirectConnection);
    connect(this, &RunSession::setErrStartingXAFSMeas, this, handOver, Qt::DirectConnection);

    connect(this, &RunSession::startExec, &m_exec, &Exec::start);
    connect(this, &RunSession::stopExec, &m_exec, &Exec::stop);
    connect(this, &RunSession::resumeExec, &m_exec, &Exec::resume);
    connect(this, &RunSession::stopAfterExec, &m_exec, &Exec::stopAfterCurrent);
    connect(this, &RunSession::setTargetIsReady, &m_exec, &Exec::setTargetIsReady);
    connect(this, &RunSession::setMainThIsMoving, &m_exec, &Exec::setMainThIsMoving);
    connect(this, &RunSession::setInXafsMeas, &m_exec, &Exec::setInXafsMeas);
    connect(this, &RunSession::setErrStartingXAFSMeas, &m_exec, &Exec::setErrStartingXAFSMeas);
    connect(&m_exec, &Exec::executing, this, &RunSession::noticedExecuting);
    connect(&m_exec, &Exec::entryFinished, this, &RunSession::noticedEntryFinished);
    connect(&m_exec, &Exec::finished, this, &RunSession::noticedExecFinished);
    handOver();
    // The executor gets its client in its own thread. The channel is worked out here and travels
    // as a copy, so that thread does not read m_settings for it.
    QMetaObject::invokeMethod(
        &m_exec,
        [this, channel = m_settings.targetChannel()] { m_exec.setupClient(m_client, channel); },
        Qt::QueuedConnection);

    m_recorder.setPath(m_settings.historyFile);
    m_recorder.setStation(station());
    // Where the history is while its server is away, told as the run's own news.
    connect(&m_recorder, &RunRecorder::notice, this,
        [this](const QString& text, bool holding) { say(text, holding ? Warning : Summary); });
    {
        // What earlier runs at this station taught the estimates, with the
        // configured scans.
        QSettings stored { QLatin1String(overheadsOrganization),
            QLatin1String(overheadsApplication) };
        m_overheads = loadOverheads(stored, stationKey());
        readStandardScans(config, m_overheads);
    }
    connect(m_client, &OrvoClient::orvoIsReady, this, &RunSession::relayUp);
    connect(m_client, &OrvoClient::orvoIsNotReady, this, &RunSession::relayDown);
    connect(m_client, &OrvoClient::connectionFailed, this, &RunSession::connectionFailed);
    connect(m_client, &OrvoClient::anyAns, this, &RunSession::anyAns);
    connect(m_client, &OrvoClient::anyEvent, this, &RunSession::anyEvent);
    connect(m_client, &OrvoClient::anyAsk, this, [this](const AMsg& msg) {
        m_client->sendAns(msg, QStringLiteral("Er: Unknown Command"));
        say(QStringLiteral("**** Er: %1").arg(msg.msg), Info);
    });
    connect(m_client, &OrvoClient::lineSent, &m_recorder, &RunRecorder::sent);
    // m_toldMoving and m_toldMeasuring hold the flag last sent to the executor, 0 or 1. anyEvent
    // compares them with a new report to recognise one that changes nothing.
    connect(this, &RunSession::setMainThIsMoving, this, [this](bool f) { m_toldMoving = f; });
    connect(this, &RunSession::setInXafsMeas, this, [this](bool f) { m_toldMeasuring = f; });
    // After these the executor's flags may differ from what it was last told. -1 equals neither 0
    // nor 1, so the next report is passed on even if it repeats the session's own state.
    const auto execMayChangeFlags = [this] {
        m_toldMoving = -1;
        m_toldMeasuring = -1;
    };
    connect(this, &RunSession::startExec, this, execMayChangeFlags);
    connect(this, &RunSession::resumeExec, this, execMayChangeFlags);
    connect(this, &RunSession::setErrStartingXAFSMeas, this, execMayChangeFlags);
    connect(m_client, &OrvoClient::lineSent, this, [this, execMayChangeFlags](const QString& line) {
        // Only the executor's commands to the target raise its flags.
        if (line.contains(QLatin1Char('>') + m_settings.targetChannel() + QLatin1Char(' ')))
            execMayChangeFlags();
    });

    // A value changed during a run changes the estimates of its entry and of
    // the one after it; entries gone or come back change them anywhere.
    for (ScheduleList* list : qAsConst(m_lists)) {
        connect(list, &ScheduleList::changed, this, [this, list](int i) { valueChanged(list, i); });
        connect(list, &ScheduleList::valuesChanged, this,
            [this, list](const QVector<int>& rows, bool findingsOnly) {
                if (findingsOnly)
                    return;
                // Many at once (a fill): the run's costs are read again in one go.
                if (rows.size() > 64)
                    listResized();
                else
                    for (const int i : rows)
                        valueChanged(list, i);
            });
        connect(list, &ScheduleList::inserted, this, &RunSession::listResized);
        connect(list, &ScheduleList::removed, this, &RunSession::listResized);
    }

    m_watchdog.setSingleShot(true);
    // Never before its time: a coarse timer may fire 5 % early.
    m_watchdog.setTimerType(Qt::PreciseTimer);
    // The single shot marks the first overrun; watchdogFired then starts m_watchdogRepeat, which
    // comes back to the same slot until something stops it.
    connect(&m_watchdog, &QTimer::timeout, this, &RunSession::watchdogFired);
    connect(&m_watchdogRepeat, &QTimer::timeout, this, &RunSession::watchdogFired);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &RunSession::reconnect);
    m_giveUp.setSingleShot(true);
    connect(&m_giveUp, &QTimer::timeout, this, &RunSession::giveUp);
    m_redo.setInterval(1000);
    connect(&m_redo, &QTimer::timeout, this, &RunSession::redoTick);
}

RunSession::~RunSession()
{
    // m_exec and m_thread are members: the thread must have ended before they are destroyed.
    shutDown();
}

void RunSession::shutDown()
{
    // May be called ahead of the destructor, which calls it again; the second call returns here.
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_watchdog.stop();
    m_watchdogRepeat.stop();
    m_reconnect.stop();
    m_giveUp.stop();
    m_redo.stop();
    if (m_learnedUnsaved)
        saveLearned();
    // A run still going is stopped in the executor's own thread, so that its
    // timer is stopped there, and the thread leaves its loop right after.
    racecheck::handOverTo(&m_thread);
    QMetaObject::invokeMethod(
        &m_exec,
        [this] {
            m_exec.stop(true);
            m_thread.quit();
        },
        Qt::QueuedConnection);
    // The executor may be waiting for this thread to read an entry: keep
    // serving such calls until its thread has ended.
    while (!m_thread.wait(10))
        QCoreApplication::sendPostedEvents();
}

// Stores the figures under this station's key, then restarts the clock that noticedEntryFinished
// checks against the save interval and clears the flag that endRun and shutDown look at.
void RunSession::saveLearned()
{
    QSettings settings { QLatin1String(overheadsOrganization),
        QLatin1String(overheadsApplication) };
    saveOverheads(settings, m_overheads, stationKey());
    m_learnedSaved.start();
    m_learnedUnsaved = false;
}

void RunSession::setOverheads(const Overheads& o)
{
    m_overheads = o;
    overheadsSet();
}

RunHistory::Station RunSession::station() const
{
    return { m_settings.host + QLatin1Char(':') + m_settings.port, m_settings.targetName,
        m_settings.beamline };
}

QString RunSession::stationKey() const
{
    const RunHistory::Station s = station();
    // The key has the form host:port/target. The beamline is left out, so changing it alone keeps
    // the learned figures.
    return s.relay + QLatin1Char('/') + s.target;
}

// False means there is no history to read. True says nothing about the result: with Learning::Now
// the figures are in place on return if there were any, otherwise they arrive later through
// HistoryLearning.
bool RunSession::learnFromHistory(Learning how)
{
    RunHistory* history = m_recorder.openedHistory();
    if (!history)
        return false;
    const auto take = [this](const Overheads& learned) {
        m_overheads = learned;
        readStandardScans(config, m_overheads);
        overheadsSet();
        // The learner was built on the figures just replaced. Without it the next finished entry
        // makes a new one from m_overheads.
        m_learner.reset();
        emit overheadsChanged();
    };
    if (how == Learning::Now) {
        const RunHistory::Station here = station();
        const OverheadLearner learner
            = learnerFromHistory(*history, m_overheads, 20, nullptr, &here);
        if (learner.entriesLearned() > 0)
            take(learner.overheads());
        return true;
    }
    // Learning goes on after this call returns, so the object is owned by the session and deletes
    // itself once it has reported.
    auto* learning = new HistoryLearning(this);
    connect(learning, &HistoryLearning::learned, this,
        [this, learning, take](const Overheads& learned, int entries) {
            learning->deleteLater();
            // An entry run meanwhile has taught the figures already.
            if (entries > 0 && !m_learner)
                take(learned);
        });
    const RunHistory::Station here = station();
    learning->start(history->path(), m_overheads, 20, &here);
    return true;
}

// The relay.

void RunSession::connectToRelay()
{
    // Asking for a connection takes back an earlier wish to disconnect; otherwise reconnect and
    // relayDown would go on holding off new attempts.
    m_userDisconnecting = false;
    if (m_client->state() == 0)
        m_client->connectToOrvo();
}

void RunSession::setUserDisconnecting(bool on)
{
    // To be set before the connection is dropped: relayDown reads it to tell a wanted end from a
    // loss and then starts no new attempts.
    m_userDisconnecting = on;
    if (on)
        m_reconnect.stop();
}

void RunSession::relayUp()
{
    // Both timers belong to the outage that ends here, and the delay goes back to 1 s so that the
    // next outage is tried again quickly. The target does not count as ready yet: that follows
    // from the answer to listnodes or from its own event.
    m_reconnect.stop();
    m_giveUp.stop();
    m_reconnectDelayMs = 1000;
    m_userDisconnecting = false;
    m_client->sendCmd(QString(), QStringLiteral("System"), QStringLiteral("listnodes"));
    m_client->sendCmd(
        QString(), QStringLiteral("System"), QStringLiteral("flgon %1").arg(m_settings.targetName));
    for (const QString& line : qAsConst(m_settings.initCmdsOnOrvo))
        m_client->sendInitCmd(line);
}

void RunSession::relayDown()
{
    // The awaited report can no longer come over this connection. m_interrupted stays set, so
    // targetUp schedules the redo instead.
    m_awaitIdle = false;
    // The run stops before the flags the lost reports leave are cleared: the
    // other way round, the executor could take the cleared flags for the
    // measurement's end and mark the entry done.
    if (m_active && m_interrupted < 0)
        interrupt(tr("Relay lost at entry %1").arg(numberOf(positionInterruptedNow())));
    else if (!m_userDisconnecting)
        say(tr("Relay lost."), Error);
    // The target's reports went with the connection.
    const bool wasReady = m_targetReady;
    // The old value is kept above so that targetReadyChanged tells of a real change only.
    m_targetReady = false;
    m_targetMoving = false;
    m_targetMeasuring = false;
    emit setTargetIsReady(false);
    emit setMainThIsMoving(false);
    emit setInXafsMeas(false);
    if (wasReady)
        emit targetReadyChanged(false);
    if (m_userDisconnecting)
        return;
    if (!m_reconnect.isActive()) {
        say(tr("Connecting again in %1 s.").arg(m_reconnectDelayMs / 1000), Info);
        m_reconnect.start(m_reconnectDelayMs);
    }
    // The limit runs from the start of the outage: later failed attempts find the timer active and
    // do not extend it. A setting of 10 gives 600 s.
    if ((m_active || m_startPending) && !m_giveUp.isActive())
        m_giveUp.start(msFromSeconds(m_settings.relayGiveUpMin * 60));
}

void RunSession::connectionFailed(const QString& reason)
{
    const QString text = tr("No connection to the relay at %1:%2: %3")
                             .arg(m_settings.host, m_settings.port, reason);
    say(text, Error);
    setStatus(text);
    // Tries again by itself only for a run, going or waiting to start. The timer is usually
    // running already, as reconnect starts it along with the attempt.
    if (!m_userDisconnecting && !m_reconnect.isActive() && (m_active || m_startPending))
        m_reconnect.start(m_reconnectDelayMs);
}

void RunSession::reconnect()
{
    // Returning here leaves the timer off; a later relayDown or connectionFailed can start it
    // again.
    if (m_client->state() != 0 || m_userDisconnecting)
        return;
    m_client->connectToOrvo();
    // Should this attempt fail too, the next one waits longer.
    m_reconnectDelayMs = std::min(m_reconnectDelayMs * 2, 30000);
    // Started with the attempt itself, so a silent failure is followed up too; relayUp stops it on
    // success. From the 1 s set there the waits are 1, 2, 4, 8, 16 and then 30 s.
    m_reconnect.start(m_reconnectDelayMs);
}

void RunSession::giveUp()
{
    if (m_client->state() == 2 || !(m_active || m_startPending))
        return;
    const QString text = tr("No relay for %1 minutes; the run ends.")
                             .arg(QString::number(m_settings.relayGiveUpMin));
    say(text, Error);
    // Cleared so that the run ends as a whole and no redo is left waiting for the target.
    m_interrupted = -1;
    endRun(Interrupted);
}

// The target.

void RunSession::anyAns(const AMsg& msg)
{
    if (msg.toNode != m_settings.nodeName)
        return;
    // The answer to the listnodes that relayUp sends. It finds a target that is already on the
    // relay, and notices when one believed ready is missing.
    if (msg.id == ListNodesMsg) {
        if (msg.params.contains(m_settings.targetName)) {
            for (const QString& node : qAsConst(msg.params))
                if (node == m_settings.targetName)
                    targetUp();
        } else if (m_targetReady) {
            targetDown(tr("the target %1 is not on the relay").arg(m_settings.targetName));
        }
        return;
    }
    if (msg.fromNode != m_settings.targetName)
        return;
    m_recorder.received(msg.line);
    // A command of ours the target refused: during a run the entry fails as
    // an error report would fail it, rather than waiting for what never comes.
    if (msg.val.startsWith(QLatin1String("Er"))) {
        const QString text = tr("The target refused \"%1\": %2")
                                 .arg(msg.msg, msg.params.mid(1).join(QLatin1Char(' ')));
        // While the target finishes its earlier work a refusal is recorded and changes nothing:
        // the redo waits for the end report.
        if (m_awaitIdle)
            return;
        // Nothing has confirmed the redo yet, so the refusal is taken to mean that the target is
        // still busy. The entry waits for it instead of failing.
        if (m_redoProbe && m_active && m_interrupted < 0) {
            awaitIdle(text);
            return;
        }
        say(text, Error);
        // m_lastError is what endRun gives as the reason, should the executor end the run because
        // of this.
        if (m_active) {
            m_lastError = text;
            emit setErrStartingXAFSMeas(true, text);
        }
    }
}

void RunSession::anyEvent(const AMsg& msg)
{
    // Only the target's own events, addressed to this program, move a run on.
    if (msg.from != m_settings.targetName || msg.toNode != m_settings.nodeName) {
        m_recorder.receivedOther(msg.line, otherEventSample);
        return;
    }
    switch (msg.id) {
    case ConnectedMsg:
        m_recorder.received(msg.line);
        targetUp();
        break;
    case DisconnectedMsg:
        m_recorder.received(msg.line);
        targetDown(tr("the target %1 left the relay").arg(m_settings.targetName));
        break;
    case EvMovingCurThMsg: {
        // A missing or unreadable parameter counts as 0, and any number but 1 means not moving.
        const int p = msg.params.isEmpty() ? 0 : msg.params.first().toInt();
        const bool moving = p == 1;
        // The axis reported as it was already known, to this session and to the
        // executor, changes nothing: a target repeating it goes with the unused lines.
        if (moving == m_targetMoving && m_toldMoving == int(moving) && !m_redoProbe
            && !(m_awaitIdle && !moving)) {
            m_recorder.receivedOther(msg.line, otherEventSample);
            break;
        }
        m_recorder.received(msg.line);
        const bool wasMoving = m_targetMoving;
        m_targetMoving = moving;
        // Comes before the phase below, so that a start held back during a redo is in the history
        // ahead of the entry's phases.
        if (m_active && m_interrupted < 0)
            confirmStart();
        if (!moving && wasMoving && m_active && m_interrupted < 0) {
            m_recorder.phase(m_position, QStringLiteral("moveEnd"));
            // Only the first end of a move is timed, and only for an entry that needs one; a later
            // end finds toMoveEnd above 0.
            if (m_timing.moved && m_timing.toMoveEnd <= 0 && m_entryClock.isValid())
                m_timing.toMoveEnd = m_entryClock.elapsed() / 1000.0;
            emit entryPhase(m_position, Moved);
        }
        emit setMainThIsMoving(moving);
        // The executor is told first that the move has ended; its queued calls keep their order,
        // so the resume from redoNow comes after it.
        if (!moving && m_awaitIdle)
            redoNow();
        break;
    }
    case EvStartMeasMsg:
    case EvStartQMeasMsg:
        // In a redo even a repeated start goes through, because confirmStart needs it as the sign
        // that the target took the entry.
        if (m_targetMeasuring && m_toldMeasuring == 1 && !m_redoProbe) {
            m_recorder.receivedOther(msg.line, otherEventSample);
            break;
        }
        m_recorder.received(msg.line);
        m_targetMeasuring = true;
        if (m_active && m_interrupted < 0) {
            confirmStart();
            m_recorder.phase(m_position, QStringLiteral("measurementStart"));
            if (m_entryClock.isValid())
                m_timing.toStart = m_entryClock.elapsed() / 1000.0;
            emit entryPhase(m_position, Measuring);
        }
        emit setInXafsMeas(true);
        break;
    case EvEndMeasMsg:
    case EvEndQMeasMsg:
        // An end while nothing is measured, as far as anyone here knows.
        if (!m_targetMeasuring && m_toldMeasuring == 0 && !m_awaitIdle) {
            m_recorder.receivedOther(msg.line, otherEventSample);
            break;
        }
        m_recorder.received(msg.line);
        m_targetMeasuring = false;
        if (m_active && m_interrupted < 0) {
            m_recorder.phase(m_position, QStringLiteral("measurementEnd"));
            if (m_entryClock.isValid())
                m_timing.toEnd = m_entryClock.elapsed() / 1000.0;
        }
        // Sent before any start or redo below. Queued calls arrive in order, so the executor finds
        // the flag lowered when it begins.
        emit setInXafsMeas(false);
        if (m_startPending)
            beginWhenReady();
        if (m_awaitIdle)
            redoNow();
        break;
    case EvErrStartXAFSMeasMsg: {
        m_recorder.received(msg.line);
        m_lastError = msg.params.join(QLatin1Char(' '));
        if (m_active && m_interrupted < 0)
            confirmStart();
        say(tr("The target could not start: %1").arg(m_lastError), Error);
        emit setErrStartingXAFSMeas(true, m_lastError);
        break;
    }
    default:
        m_recorder.receivedOther(msg.line, otherEventSample);
        break;
    }
}

void RunSession::targetUp()
{
    const bool was = m_targetReady;
    m_targetReady = true;
    // Each time the target is found, it is put under remote control again.
    m_client->sendCmd(QString(), m_settings.targetChannel(), QStringLiteral("RemoteOn"));
    for (const QString& line : qAsConst(m_settings.initCmdsOnTarget))
        m_client->sendInitCmd(line);
    // The remote command and the init lines are handed to the client before the executor learns
    // that the target is ready, so they are ahead of what it sends in answer to this signal.
    emit setTargetIsReady(true);
    if (!was)
        emit targetReadyChanged(true);
    // If the executor has not yet reported its stop, scheduleRedo returns and noticedExecFinished
    // calls it later.
    if (m_active && m_interrupted >= 0)
        scheduleRedo();
    if (m_startPending)
        beginWhenReady();
}

void RunSession::targetDown(const QString& why)
{
    // As in relayDown, the end report is no longer awaited, and interrupt goes out before the
    // flags are lowered.
    m_awaitIdle = false;
    const bool was = m_targetReady;
    m_targetReady = false;
    if (m_active && m_interrupted < 0)
        interrupt(tr("At entry %1, %2").arg(numberOf(positionInterruptedNow())).arg(why));
    else
        say(why, Warning);
    m_targetMoving = false;
    m_targetMeasuring = false;
    emit setTargetIsReady(false);
    emit setMainThIsMoving(false);
    emit setInXafsMeas(false);
    if (was)
        emit targetReadyChanged(false);
    m_redo.stop();
    // A value of 0 or more means that a countdown is being shown; -1 takes it down. m_interrupted
    // stays, so the target's return starts a new countdown.
    if (m_redoLeft >= 0) {
        m_redoLeft = -1;
        emit redoCountdown(m_interrupted, -1);
    }
}

// Starting, stopping, resuming.

void RunSession::start(int index)
{
    if (m_active || m_startPending)
        return;
    const int from = std::max(0, index);
    // Set before the work below, so that a second start returns at the check above while this one
    // waits for the target.
    m_startPending = true;
    // The entries to run show as queued from the Start on.
    ScheduleList* schedule = m_lists.value(0);
    for (ScheduleList* list : qAsConst(m_lists))
        list->clearMarks();
    // Entries ticked "Exec" are the run when there are any; else all are.
    const int size = schedule ? schedule->size() : 0;
    // Ticks are looked for in the whole list, also before the starting row: with rows 1 and 3
    // ticked and index 2, only row 3 is run.
    bool chosen = false;
    for (int i = 0; i < size && !chosen; ++i)
        chosen = schedule->at(i).exec;
    m_runIds.clear();
    for (int i = from; i < size; ++i) {
        if (chosen && !schedule->at(i).exec)
            continue;
        // Ids rather than rows are kept, because entries can be moved, added or removed while the
        // run goes on.
        m_runIds.append(schedule->idAt(i));
        schedule->setMark(i, ScheduleList::Queued);
    }
    // What goes out from here on belongs to the run.
    m_recorder.beginRun(m_scheduleFile, m_startedBy);
    // The wait for the target has a watchdog of its own.
    startWatchdog(m_settings.watchdogMarginS);
    beginWhenReady();
}

// Called again whenever something it waits for may have changed: from start, from targetUp and at
// the end of a measurement. Each call checks everything afresh, and the first that finds the
// target ready and idle launches the run.
void RunSession::beginWhenReady()
{
    if (!m_startPending)
        return;
    if (!m_targetReady) {
        setStatus(tr("Waiting for the target %1 to be ready before starting.")
                      .arg(m_settings.targetName));
        return;
    }
    // After a Stop the target may still be measuring: commands sent now would
    // be refused, so the run waits for that measurement's end.
    if (m_targetMeasuring) {
        const QString text = tr("Waiting for the measurement in progress to end before starting.");
        // The status text serves as the memory that this wait was announced, so repeated calls do
        // not repeat the message.
        if (m_status != text) {
            setStatus(text);
            say(text, Progress);
        }
        return;
    }
    launch();
}

void RunSession::launch()
{
    // Cleared before the executor is told, so that a target coming back or a measurement ending
    // later does not launch the run twice.
    m_startPending = false;
    m_watchdog.stop();
    m_watchdogRepeat.stop();
    m_position = -1;
    m_interrupted = -1;
    m_interruptions.clear();
    m_stopRequested = false;
    m_interrupting = false;
    m_skipping = false;
    m_redoProbe = false;
    m_awaitIdle = false;
    m_failedEntries = 0;
    m_lastError.clear();
    m_active = !m_runIds.isEmpty();
    m_positionOver = false;
    m_runningId = 0;
    // m_position has to be -1 by now: the sum of the costs still ahead then covers the whole run.
    takeCosts();
    m_runStarted = QDateTime::currentDateTime();
    setStatus(QString());
    // A run without entries is closed in the history here, because endRun records an end only for
    // an active run. startExec is sent all the same.
    if (!m_active)
        m_recorder.endRun(QStringLiteral("finished"));
    m_execRunning = !m_runIds.isEmpty();
    emit startExec(m_runIds);
}

void RunSession::stop()
{
    // A start still waiting is undone here: its timers stop, the history closes it as stopped, and
    // marks still at Queued are taken off.
    if (m_startPending) {
        m_startPending = false;
        m_watchdog.stop();
        m_watchdogRepeat.stop();
        setStatus(tr("Start called off."));
        m_recorder.endRun(QStringLiteral("stopped"));
        for (ScheduleList* list : qAsConst(m_lists)) {
            for (int i = 0; i < list->size(); ++i) {
                if (list->markAt(i) == ScheduleList::Queued)
                    list->setMark(i, ScheduleList::Unmarked);
            }
        }
    }
    // With the entry waiting for its redo there is no end of the executor to wait for, so the run
    // is closed directly.
    if (m_active && m_interrupted >= 0) {
        // Nothing runs: the run waited to redo an entry.
        m_stopRequested = true;
        endRun(Stopped);
        return;
    }
    // Remembered until the executor reports its end: noticedExecFinished then neither marks the
    // running entry as finished nor takes the run for complete.
    m_stopRequested = m_active;
    emit stopExec(true);
}

void RunSession::stopAfterCurrent()
{
    if (!m_active)
        return;
    const QString text = tr("Stopping after entry %1.").arg(numberOf(m_position));
    setStatus(text);
    say(text, Progress);
    // m_stopRequested stays false, so the current entry may still count as finished. With entries
    // left after it, noticedExecFinished ends the run as Stopped.
    emit stopAfterExec(true);
}

void RunSession::resume(Exec::ResumeMode mode)
{
    // Allowed when no run is active or when one waits for a redo; a run in progress is left alone.
    if (m_active && m_interrupted < 0)
        return;
    if (m_runIds.isEmpty())
        return;
    // Resuming after an end is a new run in the history over the same ids. The costs are read
    // again only if the lists or the standard scans changed in between.
    if (!m_active) {
        m_active = true;
        m_stopRequested = false;
        m_recorder.beginRun(m_scheduleFile, m_startedBy);
        if (m_costsStale)
            takeCosts();
    }
    // Cleared before the executor goes on, as noticedExecuting ignores a report for the position
    // held here.
    m_interrupted = -1;
    m_redo.stop();
    m_redoLeft = -1;
    m_execRunning = true;
    emit resumeExec(mode);
}

void RunSession::cancelRedo()
{
    if (m_interrupted < 0 || m_redoLeft < 0)
        return;
    m_redo.stop();
    m_redoLeft = -1;
    // m_redoLeft is -1 already, so endRun does not announce the end of the countdown a second
    // time.
    emit redoCountdown(m_interrupted, -1);
    say(tr("Redo of entry %1 called off.").arg(numberOf(m_interrupted)), Progress);
    endRun(Interrupted);
}

// Following the executor.

ScheduleList* RunSession::runEntry(int i, int& index) const
{
    // Finds the entry by its id in each list in turn, so it is still found after moving within a
    // list or to another. A position outside the run, or an entry gone from the lists, gives
    // nullptr; callers must check before using index.
    index = -1;
    if (i < 0 || i >= m_runIds.size())
        return nullptr;
    for (ScheduleList* list : m_lists) {
        index = list->indexOfId(m_runIds.at(i));
        if (index >= 0)
            return list;
    }
    return nullptr;
}

// The number shown to the user is the row in the first list plus one. In a run of rows 4 and 7,
// position 1 is therefore entry 8; were it held by another list or by none, it would be entry 2.
int RunSession::numberOf(int position) const
{
    int k = -1;
    ScheduleList* holder = runEntry(position, k);
    return holder && holder == m_lists.value(0) ? k + 1 : position + 1;
}

QString RunSession::entryWords(int position) const
{
    int k = -1;
    ScheduleList* holder = runEntry(position, k);
    if (holder && holder == m_lists.value(0))
        return tr("entry %1 (%2)").arg(k + 1).arg(holder->at(k).targetElm);
    return tr("entry %1").arg(position + 1);
}

void RunSession::noticedExecuting(int position)
{
    // The executor began the entry just before it heard of the interruption
    // that falls on it: the entry waits for its redo.
    if (m_interrupted >= 0 && position == m_interrupted)
        return;
    // Shifts the sum of the remaining costs along with the position, so it has to come before
    // estimates are asked for.
    moveTo(position);
    // The entry run is marked wherever it was moved since the start; the one
    // marked before, should it still show as running, no longer does. An
    // entry left running by an earlier stop keeps the state it ended in.
    int k = -1;
    ScheduleList* holder = runEntry(position, k);
    const quint64 id = m_runIds.value(position);
    if (m_runningId != 0 && m_runningId != id) {
        for (ScheduleList* list : qAsConst(m_lists)) {
            const int i = list->indexOfId(m_runningId);
            if (i >= 0 && list->markAt(i) == ScheduleList::Running)
                list->setMark(i, ScheduleList::Unmarked);
        }
    }
    m_runningId = holder ? id : 0;
    // Clock and timing start together: the times to the move's end, the measurement's start and
    // its end are all counted from here.
    m_entryClock.start();
    m_timing = EntryTiming();
    if (holder) {
        holder->markStarted(k, ScheduleList::Running, QDateTime::currentDateTime());
        // A redo may yet be refused, so its start is held back with its time. confirmStart writes
        // it at the first sign that the target took the entry; awaitIdle drops it.
        if (m_redoProbe)
            m_deferredStart = QDateTime::currentDateTimeUtc();
        else
            m_recorder.entryStarted(position, holder->at(k));
        // What counts is the entry before it in the run, not the row above it in the list. At
        // position 0 there is none, and previous stays null.
        int before = -1;
        ScheduleList* beforeList = runEntry(position - 1, before);
        const EntryValue* previous = beforeList ? &beforeList->at(before) : nullptr;
        m_timing.moved = movesBefore(holder->at(k), previous);
        m_timing.movedKeV = m_timing.moved ? moveDistance(holder->at(k), previous) : 0;
    }
    m_watchdogRepeat.stop();
    // The limit grows with the estimate: 600 s with a factor of 1.5 and a margin of 120 s gives
    // 1020 s. The repeating timer is stopped above so that an earlier overrun does not warn about
    // this entry.
    startWatchdog(
        estimateOfPosition(position) * m_settings.watchdogFactor + m_settings.watchdogMarginS);
    emit entryPhase(position, EntryStarted);
}

void RunSession::noticedEntryFinished(int position)
{
    // An entry can end with its start still held back; the start must be in the history before the
    // end.
    confirmStart();
    m_watchdog.stop();
    m_watchdogRepeat.stop();
    int k = -1;
    ScheduleList* holder = runEntry(position, k);
    m_recorder.entryEnded(position, QStringLiteral("finished"), QString());
    // Until the next entry begins, remaining() leaves this one out instead of counting its
    // estimate again.
    if (position == m_position)
        m_positionOver = true;
    if (holder) {
        holder->markEnded(k, ScheduleList::Finished, QDateTime::currentDateTime());
        holder->setNote(k, QString());
        // What this entry took teaches the estimates of the next ones.
        if (m_learning && m_entryClock.isValid()) {
            // Without a report of the measurement's end, the time up to now stands in for it.
            if (m_timing.toEnd <= 0)
                m_timing.toEnd = m_entryClock.elapsed() / 1000.0;
            if (!m_learner)
                m_learner = std::make_unique<OverheadLearner>(m_overheads);
            // Taken while m_overheads still holds the old figures, so that the difference below
            // comes from what was learned.
            const double before = remaining();
            m_learner->learn(holder->at(k), m_timing);
            m_overheads = m_learner->overheads();
            readStandardScans(config, m_overheads);
            overheadsSet();
            // The time still needed grows only with a reason told.
            const double after = remaining();
            // The growth must exceed a minute or a tenth, whichever is more: from 300 s it is told
            // above 360 s, from 7200 s above 7920 s.
            if (after > before + std::max(60.0, 0.1 * before)) {
                say(tr("What entry %1 took puts the time still needed at ~%2 (it was ~%3).")
                        .arg(numberOf(position))
                        .arg(formatDuration(after), formatDuration(before)),
                    Progress);
            }
            m_learnedUnsaved = true;
            // The first entry learned is saved at once, later ones when the interval has passed;
            // what is left over is written by endRun or shutDown.
            if (!m_learnedSaved.isValid() || m_learnedSaved.hasExpired(learnedSaveIntervalMs))
                saveLearned();
            emit overheadsChanged();
        }
    }
    // Between entries no time is running: late reports then set no timing, and remaining()
    // subtracts nothing.
    m_entryClock.invalidate();
    emit entryPhase(position, EntryDone);
}

void RunSession::noticedExecFinished(bool ok)
{
    // The executor reports its end in the same way whether it was interrupted, told to skip an
    // entry or really done. The two flags checked below tell these cases apart, and each is used
    // up by one report.
    m_execRunning = false;
    if (m_interrupting) {
        // The executor stopped for an interruption; the run waits for the target.
        m_interrupting = false;
        if (m_awaitIdle)
            return;
        // If the target is still away neither branch applies, and the run stays interrupted until
        // targetUp schedules the redo.
        if (m_settings.onInterrupt == RunSettings::InterruptAction::Stop)
            endRun(Interrupted);
        else if (m_targetReady && m_interrupted >= 0)
            scheduleRedo();
        return;
    }
    if (m_skipping) {
        // The watchdog gave up on the entry: the run goes on with the next one.
        m_skipping = false;
        // The entry given up on may have left these raised. They are sent ahead of the resume so
        // that the next entry does not inherit them.
        emit setMainThIsMoving(false);
        emit setInXafsMeas(false);
        m_execRunning = true;
        emit resumeExec(Exec::FromNext);
        return;
    }
    // In a run of 5 entries the end is reached at position 4. An orderly end before that, as after
    // stopAfterCurrent, becomes Stopped below.
    const bool reachedEnd
        = ok && !m_stopRequested && m_position >= 0 && m_position + 1 >= m_runIds.size();
    // An entry the executor left without a stop asked for ended as it should.
    int k = -1;
    ScheduleList* holder = runEntry(m_position, k);
    if (ok && !m_stopRequested && holder && holder->markAt(k) == ScheduleList::Running)
        markAt(m_position, ScheduleList::Finished, QStringLiteral("finished"), QString());
    endRun(!ok ? Failed : reachedEnd ? Finished : Stopped);
}

// Gives an entry its end in the list and in the history together. An entry no longer in any list
// has no mark to set, but its end is still recorded.
void RunSession::markAt(
    int position, ScheduleList::Mark mark, const QString& outcome, const QString& why)
{
    int k = -1;
    ScheduleList* holder = runEntry(position, k);
    if (holder)
        holder->markEnded(k, mark, QDateTime::currentDateTime());
    // An interrupted entry is measured again; any other end is its last.
    if (position == m_position && mark != ScheduleList::Interrupted)
        m_positionOver = true;
    m_recorder.entryEnded(position, outcome, why);
}

void RunSession::endRun(Outcome outcome)
{
    // Each way a run can end comes through here, also a start that never launched. For that one
    // m_active is false, so the notices and the history's end are skipped, while finished() is
    // still emitted.
    m_watchdog.stop();
    m_watchdogRepeat.stop();
    m_redo.stop();
    m_giveUp.stop();
    if (m_redoLeft >= 0) {
        m_redoLeft = -1;
        emit redoCountdown(m_interrupted, -1);
    }
    const bool wasActive = m_active;
    m_active = false;
    m_startPending = false;
    int k = -1;
    ScheduleList* holder = runEntry(m_position, k);
    // An entry already marked as failed, interrupted or finished keeps that mark; only one still
    // shown as running gets its end from the outcome.
    if (holder && holder->markAt(k) == ScheduleList::Running) {
        switch (outcome) {
        case Failed:
            markAt(m_position, ScheduleList::Failed, QStringLiteral("failed"), m_lastError);
            break;
        case Stopped:
            markAt(m_position, ScheduleList::Stopped, QStringLiteral("stopped"), QString());
            break;
        case Interrupted:
            markAt(
                m_position, ScheduleList::Interrupted, QStringLiteral("interrupted"), m_lastError);
            break;
        case Finished:
            markAt(m_position, ScheduleList::Finished, QStringLiteral("finished"), QString());
            break;
        }
    }
    // Changed after the marking above, so the last entry can count as finished while entries that
    // failed earlier make the whole run Failed.
    if (outcome == Finished && m_failedEntries > 0)
        outcome = Failed;
    const QString where = entryWords(m_position);
    QString text;
    switch (outcome) {
    case Finished:
        text
            = tr("The run finished: %1 entries in %2.")
                  .arg(m_runIds.size())
                  .arg(formatDuration(m_runStarted.msecsTo(QDateTime::currentDateTime()) / 1000.0));
        say(text, Summary);
        if (wasActive)
            notify(QStringLiteral("finished"), text, QString());
        break;
    case Failed:
        // Two ways to fail: the run got to its last entry with some failed, as in 2 of 5, or it
        // broke off at the entry named.
        text = m_failedEntries > 0 && m_position + 1 >= m_runIds.size()
            ? tr("The run ended: %1 of %2 entries failed.")
                  .arg(m_failedEntries)
                  .arg(m_runIds.size())
            : tr("The run failed at %1.").arg(where);
        say(text, Summary);
        if (wasActive)
            notify(QStringLiteral("failed"), text, m_lastError);
        break;
    case Stopped:
        text = tr("The run was stopped at %1.").arg(where);
        if (wasActive)
            say(text, Summary);
        break;
    case Interrupted:
        text = tr("The run ended at %1, which was interrupted.").arg(where);
        say(text, Summary);
        if (wasActive)
            notify(QStringLiteral("failed"), text, m_lastError);
        break;
    }
    if (wasActive)
        setStatus(text);
    // Cleared only now, as the countdown signal above still names the interrupted entry.
    m_interrupted = -1;
    m_stopRequested = false;
    m_awaitIdle = false;
    m_redoProbe = false;
    if (m_learnedUnsaved)
        saveLearned();
    if (wasActive) {
        // Comes after the entry's own end was recorded, because the recorder takes nothing more
        // once its run is closed.
        m_recorder.endRun(outcome == Finished ? QStringLiteral("finished")
                : outcome == Failed           ? QStringLiteral("failed")
                : outcome == Stopped          ? QStringLiteral("stopped")
                                              : QStringLiteral("interrupted"));
    }
    // Emitted last, so that a slot starting or resuming a run finds this one fully closed.
    emit finished(outcome, m_position);
}

// Interruptions and redoing.

int RunSession::positionInterruptedNow() const
{
    // Between two entries the one just finished keeps its state: the loss
    // falls on the next, which the executor was about to begin.
    int k = -1;
    ScheduleList* holder = runEntry(m_position, k);
    const bool between = m_position < 0 || (holder && holder->markAt(k) != ScheduleList::Running);
    // In a run of 5: before the first entry the answer is 0, with entry 2 running it is 2, with
    // entry 2 finished it is 3. After the last one, 4, there is no next and it stays 4.
    return between && m_position + 1 < m_runIds.size() ? m_position + 1 : std::max(0, m_position);
}

void RunSession::interrupt(const QString& why)
{
    // The executor's report of its stop is not the run's end; when it runs
    // no more, no report comes.
    m_interrupting = m_execRunning;
    emit stopExec(false);
    m_watchdog.stop();
    m_watchdogRepeat.stop();
    m_lastError = why;
    // Read from the marks as they stand, so it has to be settled before markAt below changes them.
    m_interrupted = positionInterruptedNow();
    if (m_interrupted != m_position)
        moveTo(m_interrupted);
    m_positionOver = false;
    emit entryPhase(m_position, EntryInterrupted);
    const quint64 id = m_runIds.value(m_position);
    // Counted by id, so each entry has its own tally within a run. With a limit of 3, the first
    // three interruptions lead to a redo and the fourth fails the entry.
    const int count = ++m_interruptions[id];
    QString text;
    if (m_settings.onInterrupt == RunSettings::InterruptAction::Stop) {
        text = tr("%1; the run is stopped.").arg(why);
        markAt(m_position, ScheduleList::Interrupted, QStringLiteral("interrupted"), why);
    } else if (count > m_settings.redoLimit) {
        text
            = tr("%1; the entry was interrupted %2 times and fails, the run goes on with the next.")
                  .arg(why)
                  .arg(count);
        // Although the entry has failed, m_interrupted stays set. Once the target is back, redoNow
        // makes the same comparison with the limit and resumes at the next entry.
        markAt(m_position, ScheduleList::Failed, QStringLiteral("failed"),
            tr("interrupted %1 times: %2").arg(count).arg(why));
        ++m_failedEntries;
    } else {
        text = tr("%1; it is measured again once the target is back.").arg(why);
        markAt(m_position, ScheduleList::Interrupted, QStringLiteral("interrupted"), why);
    }
    setStatus(text);
    say(text, Error);
    notify(QStringLiteral("relay-lost"), text, QString());
    // With the executor already idle no report will come to end the run. Otherwise
    // noticedExecFinished ends it, after the executor has stopped.
    if (!m_interrupting && m_settings.onInterrupt == RunSettings::InterruptAction::Stop)
        endRun(Interrupted);
}

void RunSession::scheduleRedo()
{
    // A redo needs both the executor's stop and the target's return, in whichever order they come.
    // Both callers end up here, the earlier one returns, and a countdown already running is not
    // started again.
    if (m_interrupting || m_redo.isActive() || m_interrupted < 0)
        return;
    m_redoLeft = m_settings.redoCountdownS;
    // With no countdown configured the redo begins at once.
    if (m_redoLeft <= 0) {
        redoNow();
        return;
    }
    emit redoCountdown(m_interrupted, m_redoLeft);
    m_redo.start();
}

void RunSession::redoTick()
{
    // From 3, the signal carries 3 at once, then 2 and 1 a second apart; the third tick sends -1
    // and starts the redo.
    if (--m_redoLeft > 0) {
        emit redoCountdown(m_interrupted, m_redoLeft);
        return;
    }
    m_redo.stop();
    emit redoCountdown(m_interrupted, -1);
    redoNow();
}

void RunSession::redoNow()
{
    m_redoLeft = -1;
    m_awaitIdle = false;
    const int position = m_interrupted;
    // If the target has gone again, m_interrupted is kept, so that its next return can schedule
    // the redo.
    if (position < 0 || !m_targetReady)
        return;
    // Must be cleared before the resume, or noticedExecuting would ignore the report of this very
    // entry.
    m_interrupted = -1;
    // Marks the redo as unconfirmed: a refusal now leads to awaitIdle, while a move or measurement
    // report, or the entry's end, confirms it.
    m_redoProbe = true;
    const bool failed = m_interruptions.value(m_runIds.value(position)) > m_settings.redoLimit;
    // The flags the lost connection left are stale: the entry starts afresh.
    emit setMainThIsMoving(false);
    emit setInXafsMeas(false);
    if (failed) {
        setStatus(tr("Going on after entry %1.").arg(numberOf(position)));
        // Set before the signal, so that an interruption right after it waits for the executor's
        // report.
        m_execRunning = true;
        emit resumeExec(Exec::FromNext);
    } else {
        const QString text = tr("Measuring entry %1 again.").arg(numberOf(position));
        setStatus(text);
        say(text, Progress);
        m_execRunning = true;
        emit resumeExec(Exec::FromInit);
    }
}

void RunSession::confirmStart()
{
    if (!m_redoProbe)
        return;
    m_redoProbe = false;
    int k = -1;
    // The time written is the one at which the executor began the entry, not that of the
    // confirming report.
    if (ScheduleList* holder = runEntry(m_position, k))
        m_recorder.entryStarted(m_position, holder->at(k), m_deferredStart);
}

void RunSession::awaitIdle(const QString& why)
{
    m_redoProbe = false;
    m_awaitIdle = true;
    // The executor's report of this stop must not end the run; noticedExecFinished sees
    // m_awaitIdle and leaves the redo to the target's end report. This wait does not count against
    // the redo limit.
    m_interrupting = m_execRunning;
    m_interrupted = m_position;
    emit stopExec(false);
    // Assumed without a report of it: if the user stops now and starts again, beginWhenReady still
    // waits for the target to report an end.
    m_targetMeasuring = true;
    const QString text = tr("%1: the target is still busy with what it did before the "
                            "interruption; entry %2 is measured again once it reports the end.")
                             .arg(why)
                             .arg(numberOf(m_position));
    setStatus(text);
    say(text, Progress);
    m_watchdogRepeat.stop();
    // The earlier work has no known length, so the wait gets the time limit of the entry itself.
    startWatchdog(
        estimateOfPosition(m_position) * m_settings.watchdogFactor + m_settings.watchdogMarginS);
}

// The watchdog.

void RunSession::startWatchdog(double limitS)
{
    m_watchdog.stop();
    m_watchdog.start(msFromSeconds(limitS));
}

void RunSession::watchdogFired()
{
    // The first firing starts the reminders: 30 gives one every 1800 s, while 0 leaves it at a
    // single warning for each wait.
    if (!m_watchdogRepeat.isActive() && m_settings.watchdogRepeatMin > 0)
        m_watchdogRepeat.start(msFromSeconds(m_settings.watchdogRepeatMin * 60));
    if (m_startPending) {
        const QString text
            = tr("Start is waiting longer than expected: awaiting %1.")
                  .arg(m_targetReady ? tr("the end of the measurement")
                                     : tr("the target %1").arg(m_settings.targetName));
        setStatus(text);
        say(text, Warning);
        notify(QStringLiteral("watchdog"), tr("Start is waiting longer than expected"), text);
        return;
    }
    if (m_awaitIdle) {
        const QString text = tr("Entry %1 waits longer than expected for the target to end its "
                                "earlier move or measurement.")
                                 .arg(numberOf(m_interrupted));
        setStatus(text);
        say(text, Warning);
        notify(QStringLiteral("watchdog"), text, QString());
        return;
    }
    // Nothing is awaited from the executor, so the reminders started above are stopped again.
    if (!m_active || m_interrupted >= 0) {
        m_watchdogRepeat.stop();
        return;
    }
    int k = -1;
    ScheduleList* holder = runEntry(m_position, k);
    // A move is named before a measurement; with neither flag set, the target has yet to report
    // anything for this entry.
    const QString awaited = m_targetMoving ? tr("the end of the move")
        : m_targetMeasuring                ? tr("the end of the measurement")
                                           : tr("the target's next report");
    const QString note = tr("waiting longer than expected");
    const QString text = tr("Entry %1 is %2 (estimate %3): awaiting %4.")
                             .arg(numberOf(m_position))
                             .arg(note)
                             .arg(formatDuration(estimateOfPosition(m_position)))
                             .arg(awaited);
    setStatus(text);
    say(text, Warning);
    notify(
        QStringLiteral("watchdog"), tr("Entry %1 is %2").arg(numberOf(m_position)).arg(note), text);
    if (m_settings.watchdogAction == RunSettings::WatchdogAction::Next) {
        m_watchdogRepeat.stop();
        m_lastError = tr("no end of measurement");
        markAt(m_position, ScheduleList::Failed, QStringLiteral("failed"), m_lastError);
        if (holder)
            holder->setNote(k, m_lastError);
        ++m_failedEntries;
        emit entryPhase(m_position, EntryFailed);
        // Set before the executor is asked to stop, so that its report leads on to the next entry
        // instead of ending the run. markAt above has already taken the entry out of the remaining
        // time.
        m_skipping = true;
        emit stopExec(false);
        return;
    }
    // When the watchdog only warns, the entry goes on with this note, which noticedEntryFinished
    // clears.
    if (holder)
        holder->setNote(k, note);
}

// Figures and words.

double RunSession::estimateOfPosition(int i) const
{
    // The stored cost holds the parts of an entry, and seconds() turns them into time with the
    // current figures. Newly learned figures therefore take effect here without reading the costs
    // again.
    if (!m_costsStale && i >= 0 && i < m_costs.size())
        return m_costs.at(i).seconds(m_overheads);
    return costOfPosition(i).seconds(m_overheads);
}

double RunSession::remaining() const
{
    if (!m_active)
        return 0;
    // The entries ahead plus what is left of the current one: 3600 s ahead and 600 s estimated
    // with 200 s gone give 4000 s. While the entry is interrupted its elapsed time is not
    // subtracted, since it will be measured from the beginning.
    double total = m_costAfter.seconds(m_overheads);
    if (m_position >= 0 && !m_positionOver) {
        total += estimateOfPosition(m_position);
        if (m_entryClock.isValid() && m_interrupted < 0)
            total -= m_entryClock.elapsed() / 1000.0;
    }
    return std::max(0.0, total);
}

EntryCost RunSession::costOfPosition(int i) const
{
    int k = -1;
    ScheduleList* holder = runEntry(i, k);
    if (!holder)
        return EntryCost();
    // Compared with the entry before it in the run, so a cost depends on two entries and changes
    // with either.
    int b = -1;
    ScheduleList* beforeList = runEntry(i - 1, b);
    return entryCost(holder->at(k), beforeList ? &beforeList->at(b) : nullptr, m_overheads);
}

void RunSession::takeCosts()
{
    m_positionOfId.clear();
    m_positionOfId.reserve(m_runIds.size());
    m_costs.resize(m_runIds.size());
    // m_costAfter is kept equal to the sum of m_costs beyond m_position. It is built here and then
    // adjusted by retakeCost and moveTo, so remaining() need not add up the run each time.
    m_costAfter = EntryCost();
    for (int i = 0; i < m_runIds.size(); ++i) {
        m_positionOfId.insert(m_runIds.at(i), i);
        m_costs[i] = costOfPosition(i);
        if (i > m_position)
            m_costAfter += m_costs.at(i);
    }
    // Kept for overheadsSet, which compares the standard scans the costs were read with against
    // new ones.
    m_costsUnder = m_overheads;
    m_costsStale = false;
}

void RunSession::retakeCost(int i)
{
    if (i < 0 || i >= m_costs.size())
        return;
    const EntryCost cost = costOfPosition(i);
    // Swaps the old share for the new one, but only for an entry still ahead; the current and
    // earlier ones are not in the sum. The old cost must be taken off before it is overwritten.
    if (i > m_position) {
        m_costAfter -= m_costs.at(i);
        m_costAfter += cost;
    }
    m_costs[i] = cost;
}

void RunSession::valueChanged(ScheduleList* list, int index)
{
    if (!m_active) {
        // Without a run nothing is worked out yet: launch, or a resume that finds the flag, reads
        // the costs again.
        m_costsStale = true;
        return;
    }
    if (index < 0 || index >= list->size())
        return;
    // An entry that is not part of the run gives -1 and changes nothing.
    const int position = m_positionOfId.value(list->idAt(index), -1);
    if (position < 0)
        return;
    retakeCost(position);
    // Past the last entry retakeCost returns by itself.
    retakeCost(position + 1);
}

void RunSession::listResized()
{
    // Which of the run's entries went or came back is not told: all are read again.
    if (m_active)
        takeCosts();
    else
        m_costsStale = true;
}

void RunSession::overheadsSet()
{
    // The learned figures apply to the parts as they are; other standard
    // sets change the parts themselves.
    if (sameStandardScans(m_costsUnder, m_overheads))
        return;
    if (m_active)
        takeCosts();
    else
        m_costsStale = true;
}

void RunSession::moveTo(int position)
{
    // Going from 1 to 3 takes the costs of 2 and 3 off the sum; going back from 3 to 1 adds them
    // again. One of the two loops is always empty, and staying in place changes nothing but
    // m_positionOver.
    for (int i = m_position + 1; i <= position; ++i) {
        if (i >= 0 && i < m_costs.size())
            m_costAfter -= m_costs.at(i);
    }
    for (int i = position + 1; i <= m_position; ++i) {
        if (i >= 0 && i < m_costs.size())
            m_costAfter += m_costs.at(i);
    }
    m_position = position;
    m_positionOver = false;
}

void RunSession::setStatus(const QString& text)
{
    // The same text again emits nothing, so callers may set the status freely.
    if (m_status == text)
        return;
    m_status = text;
    emit statusChanged(text);
}

void RunSession::say(const QString& text, Level level)
{
    emit message(text, level);
}

void RunSession::notify(const QString& event, const QString& summary, const QString& body)
{
    // Made at the first notice, so a run that has nothing to notify of creates none; what the
    // notifier logs goes out as the session's own messages.
    if (!m_notifier) {
        m_notifier = std::make_unique<Notifier>();
        m_notifier->setTrayMessage(m_trayMessage);
        connect(m_notifier.get(), &Notifier::log, this,
            [this](const QString& msg, const QColor&) { say(msg, Info); });
    }
    m_notifier->notify(event, summary, body);
}
