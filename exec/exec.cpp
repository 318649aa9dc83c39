/*
 * Sends a schedule to the target one entry at a time, as a state machine stepped by a timer. A
 * tick does nothing while the axis moves, a measurement runs or a requested entry has not come.
 * Otherwise phase decides: 0 fetches the entry and sends element, edge and move, 1 fetches it
 * again and sends mode and blocks, 2 sends Start, 3 closes the entry. The flags that hold ticks
 * back are raised here with the command and lowered through the public setters. setup must run
 * before start or resume, as it makes the timer.
 */
#include "exec.h"

#include "exec/racecheck.h"
#include "exec/scanplan.h"
#include "orvo/orvoclient.h"
#include "text/logcategories.h"

#include <QThread>
#include <QTimer>

ExecFlags::ExecFlags(Exec* owner)
    : m_owner(owner)
    , m_thread(QThread::currentThread())
{
}

// As in the other flag setters, the value is stored before the signal, so a directly connected
// slot already reads the new one. The signal also goes out when the value has not changed.
void ExecFlags::setTargetIsReady(bool f)
{
    m_targetIsReady = f;
    racecheck::handOverTo(m_thread);
    emit m_owner->targetIsReadyChanged(f);
}

void ExecFlags::setMainThIsMoving(bool f)
{
    m_mainThIsMoving = f;
    racecheck::handOverTo(m_thread);
    emit m_owner->mainThIsMovingChanged(f);
}

void ExecFlags::setInXafsMeas(bool f)
{
    m_inXafsMeas = f;
    racecheck::handOverTo(m_thread);
    emit m_owner->inXafsMeasChanged(f);
}

void ExecFlags::setErrStartingXafsMeas(bool f)
{
    m_errStartingXafsMeas = f;
    racecheck::handOverTo(m_thread);
    emit m_owner->errStartingXafsMeasChanged(f);
}

void ExecFlags::setErrMsg(const QString& msg)
{
    racecheck::handOverTo(m_thread);
    emit m_owner->errMsgChanged(msg);
}

void ExecFlags::showPanel(bool f)
{
    racecheck::handOverTo(m_thread);
    emit m_owner->execStatShown(f);
}

namespace {

// A real number as C's "%g" writes it: six significant digits, trailing zeros
// dropped, exponent form with two digits at least. The target parses these.
QString realText(double v)
{
    // For example 12.34567 becomes "12.3457", 8.5 stays "8.5" and 1000000 becomes "1e+06".
    return QString::number(v, 'g', 6);
}

// BlockDefType indexes, StdBlockType indexes and the ScanType of a Quick scan.
constexpr int standardBlocks = 0;
constexpr int xanesType = 1;
constexpr int exafsType = 2;
constexpr int quickScan = 0;

} // namespace

Exec::Exec(QObject* parent)
    : QObject(parent)
    , ctrl(this)
{
    // Queued calls copy their arguments, which Qt can do only for types registered by name.
    qRegisterMetaType<QVector<quint64>>("QVector<quint64>");
    qRegisterMetaType<EntryRead>("EntryRead");
    qRegisterMetaType<Exec::ResumeMode>("Exec::ResumeMode");
    racecheck::watchEventDelivery();
}

Exec::~Exec()
{
    // The thread has ended and was waited for (see the finished hook in setup).
    racecheck::acquire(this);
}

void Exec::setup(OrvoClient* s, const QString& targetChannel)
{
    setupClient(s, targetChannel);
}

// A second call swaps the client and puts the run back to idle without emitting finished. It must
// run in the executor's thread, where the timer has to live.
void Exec::setupClient(OrvoClient* s, const QString& targetChannel)
{
    // Without this, setting up the same client again would send each command twice.
    if (orvo)
        disconnect(this, nullptr, orvo, nullptr);
    orvo = s;
    targetCh = targetChannel;
    if (orvo) {
        connect(this, &Exec::sendOk, orvo, &OrvoClient::sendOk);
        connect(this, &Exec::sendAns, orvo, &OrvoClient::sendAns);
        connect(this, &Exec::sendEvent, orvo, &OrvoClient::sendEvent);
        connect(this, &Exec::sendCmd, orvo, &OrvoClient::sendCmd);
        connect(this, &Exec::sendCmdV, orvo, &OrvoClient::sendCmdV);
    }
    running = false;
    current = 0;
    phase = 0;
    pendingRead = 0;
    // Direct, so emitting execNext runs startOneSchedule before the emit returns; unique, so a
    // repeated setup does not make it run twice.
    connect(this, &Exec::execNext, this, &Exec::startOneSchedule,
        Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));

    ctrl.setTargetIsReady(false);
    ctrl.setMainThIsMoving(false);
    ctrl.setInXafsMeas(false);
    ctrl.setErrStartingXafsMeas(false);
    ctrl.setErrMsg(QString());

    if (!timer) {
        timer = new QTimer(this);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, &Exec::ticExec);
        // The owner destroys the executor from the GUI thread once this thread
        // has ended; a timer still registered then could not be stopped.
        connect(QThread::currentThread(), SIGNAL(finished()), this, SLOT(threadFinishing()),
            Qt::DirectConnection);
    }
}

// Connected directly to the thread's finished signal: a queued call would find no event loop left
// to run it. The release pairs with the acquire in the destructor.
void Exec::threadFinishing()
{
    timer->stop();
    running = false;
    racecheck::release(this);
}

void Exec::start(const QVector<quint64>& newSs)
{
    if (running)
        return;
    if (!timer) {
        qCWarning(lcExec, "Exec: a run was asked for before the executor was set up; ignored.");
        return;
    }
    // Set before execNext, because an empty list goes straight to the end of the run, where
    // finished(true) is emitted only if running is set.
    running = true;
    stopAfterThis = false;
    ss = newSs;
    current = 0;
    ctrl.setInXafsMeas(false);
    ctrl.setMainThIsMoving(false);
    ctrl.setErrStartingXafsMeas(false);
    ctrl.setErrMsg(QString());
    emit execNext();
}

void Exec::startOneSchedule()
{
    if (current < ss.size()) {
        handOverToGui();
        emit executing(current);
        ctrl.setErrStartingXafsMeas(false);
        ctrl.setErrMsg(QString());
        phase = 0;
        // An answer still on its way to an earlier request no longer matches and is dropped by
        // entryArrived.
        pendingRead = 0;
        timer->start();
    } else if (running) {
        // Cleared before the signal, so that a directly connected slot can start another run;
        // start refuses while running is set.
        running = false;
        if (timer)
            timer->stop();
        handOverToGui();
        emit finished(true);
    }
}

// Reached from phase 3 and from skipGoneEntry. On the last entry a deferred stop is not needed:
// with three entries and current 2, 2 + 1 < 3 fails and startOneSchedule ends the run normally.
void Exec::oneScheduleFinished()
{
    handOverToGui();
    emit entryFinished(current);
    // A deferred stop ends the run on the entry just finished, so that Resume
    // with Next goes on with the entry after it.
    if (stopAfterThis && running && current + 1 < ss.size()) {
        stopAfterThis = false;
        stop(true);
        return;
    }
    current += 1;
    emit execNext();
}

void Exec::stopAfterCurrent(bool f)
{
    stopAfterThis = f && running;
}

// Takes at most one step per tick. Phases 0 and 1 move on in sendTarget and sendSetup, once the
// entry has arrived.
void Exec::ticExec()
{
    if (ctrl.mainThIsMoving() || ctrl.inXafsMeas())
        return;
    // The entry is on its way from the schedule's owner.
    if (pendingRead != 0)
        return;
    if (!running || current < 0 || current >= ss.size())
        return;

    switch (phase) {
    case 0:
        requestEntry(true);
        break;
    case 1:
        requestEntry(false);
        break;
    case 2:
        sendToTarget(QStringLiteral("Start"));
        // Raised without waiting for the target's report; otherwise the next tick would find phase
        // 3 and close the entry before its measurement had begun.
        ctrl.setInXafsMeas(true);
        phase = 3;
        break;
    case 3:
        oneScheduleFinished();
        break;
    default:
        break;
    }
}

void Exec::showExecStat(bool f)
{
    ctrl.showPanel(f);
}

void Exec::setTargetIsReady(bool f)
{
    ctrl.setTargetIsReady(f);
}

void Exec::setMainThIsMoving(bool f)
{
    ctrl.setMainThIsMoving(f);
}

void Exec::setInXafsMeas(bool f)
{
    ctrl.setInXafsMeas(f);
}

// An error ends the run with current still at the failed entry, so FromInit repeats it and
// FromNext passes over it. With f false the run goes on.
void Exec::setErrStartingXAFSMeas(bool f, const QString& msg)
{
    ctrl.setErrStartingXafsMeas(f);
    ctrl.setErrMsg(msg);
    if (f) {
        ctrl.setInXafsMeas(false);
        stop(false);
    }
}

// Sends no command to the target. current keeps its value for resume, and a second call emits
// nothing.
void Exec::stop(bool ok)
{
    if (!running)
        return;
    running = false;
    timer->stop();
    handOverToGui();
    emit finished(ok);
}

// FromInit and FromNext clear inXafsMeas, since a flag left by an interrupted measurement would
// block the ticks. The moving flag stays, so the run still waits for the axis. FromNext after the
// last entry ends the run at once.
void Exec::resume(Exec::ResumeMode mode)
{
    if (running)
        return;
    if (!timer) {
        qCWarning(lcExec, "Exec: a run was asked for before the executor was set up; ignored.");
        return;
    }
    switch (mode) {
    case FromInit:
        phase = 0;
        ctrl.setInXafsMeas(false);
        break;
    case FromNext:
        phase = 0;
        ctrl.setInXafsMeas(false);
        current += 1;
        break;
    case FromHere:
        break;
    }
    running = true;
    stopAfterThis = false;
    emit execNext();
}

void Exec::sendToTarget(const QString& cmd)
{
    handOverToGui();
    emit sendCmd(QString(), targetCh, cmd);
}

void Exec::handOverToGui()
{
    racecheck::handOverTo(ctrl.thread());
}

void Exec::requestEntry(bool firstPhase)
{
    const quint64 serial = ++readSerial;
    // Set before the signal, as an owner connected directly may answer during the emit. Serials
    // start at 1, which leaves 0 for "none".
    pendingRead = serial;
    const quint64 before = current > 0 && current - 1 < ss.size() ? ss.at(current - 1) : 0;
    handOverToGui();
    emit entryWanted(serial, ss.at(current), before, firstPhase);
}

void Exec::entryArrived(const EntryRead& r)
{
    // A stop, resume or restart since the request makes its answer stale.
    if (!running || r.serial == 0 || r.serial != pendingRead)
        return;
    pendingRead = 0;
    if (!r.present) {
        skipGoneEntry();
        return;
    }
    if (phase == 0)
        sendTarget(r);
    else if (phase == 1)
        sendSetup(r);
}

// Skips the move when the entry before starts at exactly the same position. The first entry is
// moved to regardless, and so is one whose predecessor is gone or has no rows. The position is
// divided by 1000: 8979 is sent as "8.979".
void Exec::sendTarget(const EntryRead& r)
{
    const EntryValue& entry = r.entry;
    const BlockSetValue& set = entry.activeBlocks();
    const double first = set.rows.empty() ? 0.0 : set.rows.front().positionInUnit();
    bool newPosition = true;
    if (r.beforePresent && !r.before.activeBlocks().rows.empty())
        newPosition = !(r.before.activeBlocks().rows.front().positionInUnit() == first);
    sendToTarget(QStringLiteral("SelectAtom %1").arg(entry.targetAtomicNumber()));
    sendToTarget(QStringLiteral("SelectEdge %1").arg(entry.edgeIndex()));
    if (current == 0 || newPosition) {
        // Raised before the command, so phase 1 waits until the axis is reported to have stopped.
        ctrl.setMainThIsMoving(true);
        sendToTarget(QStringLiteral("SetCurrentEnergy %1").arg(realText(first / 1000)));
    }
    phase = 1;
}

void Exec::sendSetup(const EntryRead& r)
{
    const EntryValue& entry = r.entry;
    sendToTarget(QStringLiteral("SetXafsMode %1").arg(entry.scanType == quickScan ? 1 : 0));
    if (entry.blockDefType == standardBlocks) {
        // The target numbers the sets differently: index 1 is sent as 3, index 2 as 2 and the
        // others as 0.
        const int type = entry.stdBlockType == xanesType ? 3
            : entry.stdBlockType == exafsType            ? 2
                                                         : 0;
        sendToTarget(QStringLiteral("SelectXafsMeasType %1").arg(type));
    } else if (sendsBlocks(entry)) {
        // A count beyond the rows could not be described.
        const int requested = entry.blocks;
        const int blocks = blocksSent(entry);
        if (blocks != requested)
            qCWarning(lcExec, "Exec: schedule entry %d asks for %d blocks; %d are sent.",
                current + 1, requested, blocks);
        sendToTarget(QStringLiteral("SetBlockUnit %1").arg(entry.blockUnit));
        sendToTarget(QStringLiteral("SetBlockNum %1").arg(blocks));
        for (int i = 0; i < blocks; ++i) {
            // Block 0 from 8800 to 8950 with 30 points of 1 s gives "SetBlock 0 8800 8950 0 1 30".
            const BlockCommand block = blockCommand(entry, i);
            sendToTarget(QStringLiteral("SetBlock %1 %2 %3 0 %4 %5")
                             .arg(i)
                             .arg(realText(block.start), realText(block.end),
                                 realText(block.seconds), realText(double(block.points))));
        }
    }
    phase = 2;
}

// Counts as a finished entry: entryFinished is emitted and a deferred stop can take effect. It may
// happen in phase 1, after the axis has moved.
void Exec::skipGoneEntry()
{
    qCWarning(lcExec, "Exec: schedule entry %d no longer exists; going on with the next one.",
        current + 1);
    oneScheduleFinished();
}
