#pragma once

#include "exec/entrysource.h"
#include "exec/estimate.h"
#include "exec/exec.h"
#include "exec/runrecorder.h"
#include "exec/runsettings.h"
#include "schedule/schedulelist.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

class AMsg;
class Notifier;
class OrvoClient;

// One run of a schedule from Start to its end, the same for the window and
// for the run without a display: it owns the executor and its thread, follows
// the relay and the target (readiness, moves, measurements, errors, the
// target or the relay going away and coming back), marks the entries, keeps
// the history, the estimates and the watchdog, connects again after a loss,
// measures an interrupted entry again once the target is back, and tells the
// user what needs attention. The faces configure it, start and stop it, and
// show what it reports.
class RunSession : public QObject
{
    Q_OBJECT

public:
    enum Outcome { Finished, Failed, Stopped, Interrupted };
    Q_ENUM(Outcome)
    // Summary: the words that end a run, once per run.
    enum Level { Info, Progress, Warning, Error, Summary };
    Q_ENUM(Level)
    // The steps of an entry the session reports.
    enum Phase { EntryStarted, Moved, Measuring, EntryDone, EntryFailed, EntryInterrupted };
    Q_ENUM(Phase)

    // The client must outlive the session. lists: the schedule first, then
    // any other list a run's entries may be moved to (the cut buffer).
    RunSession(OrvoClient* client, const RunSettings& settings, const QVector<ScheduleList*>& lists,
        QObject* parent = nullptr);
    // Stops a run still going and waits for the executor's thread.
    ~RunSession() override;
    // The same before destruction, while the owner still stands whole; once.
    void shutDown();

    const RunSettings& settings() const { return m_settings; }
    Exec* executor() { return &m_exec; }
    EntrySource* entrySource() { return &m_source; }
    RunRecorder& recorder() { return m_recorder; }
    const Overheads& overheads() const { return m_overheads; }
    // Sets the estimates' figures (learned ones, the configured scans).
    void setOverheads(const Overheads& o);
    // How learnFromHistory learns: at once, or on a thread of its own, the
    // figures arriving later through overheadsChanged (unless an entry run
    // meanwhile has taught them already).
    enum class Learning { Now, InBackground };
    // The estimates learn from the runs in the history; opening it also marks
    // a run a crash cut short as interrupted. False without a history.
    bool learnFromHistory(Learning how = Learning::Now);
    // Where this session measures: the relay and the target's node. Runs are
    // recorded with it, and estimates learn from its runs only.
    RunHistory::Station station() const;
    QString stationKey() const;
    // The number the schedule shows for the entry at a position of the run
    // (the position past it when the entry has left the schedule).
    int numberOf(int position) const;
    // Where notifications go without a notification service: a window's tray
    // icon (Notifier::TrayMessage); true when the message was shown.
    void setTrayMessage(std::function<bool(const QString&, const QString&, bool)> show)
    {
        m_trayMessage = std::move(show);
    }
    // Entries that finish teach the estimates, kept in the user's settings.
    void setLearning(bool on) { m_learning = on; }
    // What the history records of the runs: the schedule's file and who started them.
    void setRunSource(const QString& scheduleFile, const QString& startedBy)
    {
        m_scheduleFile = scheduleFile;
        m_startedBy = startedBy;
    }

    // A run is going (or waits to go on after an interruption).
    bool isActive() const { return m_active; }
    // Start was asked for and waits for the target.
    bool isStartPending() const { return m_startPending; }
    // The position in the run being measured; -1 before the first.
    int position() const { return m_position; }
    const QVector<quint64>& runIds() const { return m_runIds; }
    // The list and index of the entry at position i of the run (nullptr, -1: none).
    ScheduleList* runEntry(int i, int& index) const;
    bool targetReady() const { return m_targetReady; }
    bool targetMoving() const { return m_targetMoving; }
    bool targetMeasuring() const { return m_targetMeasuring; }
    // What the run is doing or waiting for, in words ("" while idle).
    QString status() const { return m_status; }
    QDateTime started() const { return m_runStarted; }
    // Seconds the entry at position i is expected to take, after the one before.
    double estimateOfPosition(int i) const;
    // Seconds the run still needs: the entries after the current one, and the
    // current one unless it is over, less the time it has run (an entry
    // interrupted and waiting to be measured again counts in full).
    double remaining() const;
    // Seconds left before an interrupted entry is measured again; -1 when none waits.
    int redoSecondsLeft() const { return m_redoLeft; }
    // The entry the last interruption stopped; -1 when none waits to be redone.
    int interruptedPosition() const { return m_interrupted; }

public slots:
    // Logs in to the relay; a loss the user did not ask for is followed by
    // new attempts, each waiting longer.
    void connectToRelay();
    // The user disconnects: no attempt follows until the user connects.
    void setUserDisconnecting(bool on);
    // Runs the first list's entries from index on, once the target is ready
    // and idle.
    void start(int index = 0);
    void stop();
    void stopAfterCurrent();
    void resume(Exec::ResumeMode mode);
    // Calls off the redo counted down: the run ends interrupted.
    void cancelRedo();
    // Measures the interrupted entry again now, without waiting for the countdown.
    void redoNow();
    // The executor's reports: an entry began, an entry's measurement ended, the run ended.
    void noticedExecuting(int position);
    void noticedEntryFinished(int position);
    void noticedExecFinished(bool ok);

signals:
    // To the executor, in its thread; the window shows them as its own.
    void startExec(const QVector<quint64>& ids);
    void stopExec(bool ok);
    void resumeExec(Exec::ResumeMode mode);
    void stopAfterExec(bool f);
    void setTargetIsReady(bool f);
    void setMainThIsMoving(bool f);
    void setInXafsMeas(bool f);
    void setErrStartingXAFSMeas(bool f, const QString& msg);

    // The entry at the position reached the phase.
    void entryPhase(int position, RunSession::Phase phase);
    // The run ended at the position.
    void finished(RunSession::Outcome outcome, int position);
    // Something for the user: the log, stderr.
    void message(const QString& text, RunSession::Level level);
    void statusChanged(const QString& status);
    // An interrupted entry is measured again in secondsLeft s; -1: not any more.
    void redoCountdown(int position, int secondsLeft);
    void targetReadyChanged(bool ready);
    // An entry finished and taught the estimates.
    void overheadsChanged();

private:
    void relayUp();
    void relayDown();
    void connectionFailed(const QString& reason);
    void anyAns(const AMsg& msg);
    void anyEvent(const AMsg& msg);
    void targetUp();
    void targetDown(const QString& why);
    void beginWhenReady();
    void launch();
    void interrupt(const QString& why);
    // The position an interruption now falls on.
    int positionInterruptedNow() const;
    void scheduleRedo();
    void redoTick();
    // The target took the redone entry's first command: its attempt counts.
    void confirmStart();
    // The target answered the redone entry as still busy with earlier work.
    void awaitIdle(const QString& why);
    void startWatchdog(double limitS);
    void watchdogFired();
    void reconnect();
    void giveUp();
    void endRun(Outcome outcome);
    void setStatus(const QString& text);
    void say(const QString& text, Level level);
    void notify(const QString& event, const QString& summary, const QString& body);
    QString entryWords(int position) const;
    void markAt(int position, ScheduleList::Mark mark, const QString& outcome, const QString& why);
    // The run's estimates, kept as they change rather than summed again at
    // each step: the parts of each position's estimate, and their sum over
    // the positions after the current one.
    EntryCost costOfPosition(int i) const;
    void takeCosts();
    void retakeCost(int i);
    void valueChanged(ScheduleList* list, int index);
    void listResized();
    void overheadsSet();
    // Writes the learned figures to the user's settings.
    void saveLearned();
    // The current position becomes position; the sum follows.
    void moveTo(int position);

    OrvoClient* m_client;
    RunSettings m_settings;
    QVector<ScheduleList*> m_lists;
    EntrySource m_source;
    Exec m_exec;
    QThread m_thread;
    RunRecorder m_recorder;
    std::unique_ptr<Notifier> m_notifier;
    std::function<bool(const QString&, const QString&, bool)> m_trayMessage;
    Overheads m_overheads;
    QVector<EntryCost> m_costs;
    QHash<quint64, int> m_positionOfId;
    EntryCost m_costAfter;
    // The standard sets the parts were taken under.
    Overheads m_costsUnder;
    // The parts were not followed while no run went on.
    bool m_costsStale = true;
    // The entry at the current position is over: finished, or failed for good.
    bool m_positionOver = false;
    // The entry this session marked running last.
    quint64 m_runningId = 0;
    std::unique_ptr<OverheadLearner> m_learner;
    bool m_learning = true;
    bool m_learnedUnsaved = false;
    QElapsedTimer m_learnedSaved;
    bool m_shutDown = false;

    QVector<quint64> m_runIds;
    int m_position = -1;
    bool m_active = false;
    bool m_startPending = false;
    bool m_stopRequested = false;
    // The executor was started or resumed and has not reported its end.
    bool m_execRunning = false;
    // The executor was stopped by an interruption: its end is not the run's.
    bool m_interrupting = false;
    int m_interrupted = -1;
    QHash<quint64, int> m_interruptions;
    // The entry the watchdog gave up on: its end fails it, not the run.
    bool m_skipping = false;
    // A redone entry not yet taken by the target (it may still be busy with
    // the work the interruption hid): its start is recorded once it is taken.
    bool m_redoProbe = false;
    QDateTime m_deferredStart;
    // The redo waits for the target's end of a move or measurement.
    bool m_awaitIdle = false;
    int m_failedEntries = 0;
    QString m_lastError;
    QString m_status;
    QString m_scheduleFile;
    QString m_startedBy;

    bool m_targetReady = false;
    bool m_targetMoving = false;
    bool m_targetMeasuring = false;
    bool m_userDisconnecting = false;
    // What the executor was last told of the axis and the measurement: 0 or 1,
    // -1 when it may have changed its flags itself since (it raises them as
    // it sends, and lowers them as it starts, resumes or fails).
    int m_toldMoving = -1;
    int m_toldMeasuring = -1;

    QDateTime m_runStarted;
    QElapsedTimer m_entryClock;
    EntryTiming m_timing;
    QTimer m_watchdog;
    QTimer m_watchdogRepeat;
    QTimer m_reconnect;
    int m_reconnectDelayMs = 1000;
    QTimer m_giveUp;
    QTimer m_redo;
    int m_redoLeft = -1;
};
