#include "exec.h"

#include "schedule/oneblock.h"
#include "schedule/oneblocks.h"

#include <QApplication>
#include <QMetaObject>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// A real number as C's "%g" writes it: six significant digits, trailing zeros
// dropped, exponent form with two digits at least. The target parses these.
QString realText(double v)
{
    return QString::number(v, 'g', 6);
}

// BlockDefType indexes, StdBlockType indexes and the ScanType of a Quick scan.
constexpr int standardBlocks = 0;
constexpr int blocksFromFile = 1;
constexpr int userBlocks = 2;
constexpr int xanesType = 1;
constexpr int exafsType = 2;
constexpr int quickScan = 0;

} // namespace

Exec::Exec(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<QVector<ScheduleEdit*>>("QVector<ScheduleEdit*>");
    qRegisterMetaType<Exec::ResumeMode>("Exec::ResumeMode");
}

Exec::~Exec() = default;

void Exec::setup(Orvo* s, const QString& targetChannel)
{
    if (orvo)
        disconnect(this, nullptr, orvo, nullptr);
    orvo = s;
    targetCh = targetChannel;
    if (orvo) {
        connect(this, &Exec::sendOk, orvo, &Orvo::sendOk);
        connect(this, &Exec::sendAns, orvo, &Orvo::sendAns);
        connect(this, &Exec::sendEvent, orvo, &Orvo::sendEvent);
        connect(this, &Exec::sendCmd, orvo, &Orvo::sendCmd);
        connect(this, &Exec::sendCmdV, orvo, &Orvo::sendCmdV);
    }
    running = false;
    current = 0;
    phase = 0;
    pendingRead = 0;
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
        connect(
            QThread::currentThread(), &QThread::finished, this,
            [this] {
                timer->stop();
                running = false;
            },
            Qt::DirectConnection);
    }
}

void Exec::start(const QVector<ScheduleEdit*>& newSs)
{
    if (running)
        return;
    if (!timer) {
        qWarning("Exec: a run was asked for before the executor was set up; ignored.");
        return;
    }
    running = true;
    ss = newSs;
    current = 0;
    QMetaObject::invokeMethod(
        &ctrl, [this, newSs] { guardEntries(newSs); }, Qt::QueuedConnection);
    ctrl.setInXafsMeas(false);
    ctrl.setMainThIsMoving(false);
    ctrl.setErrStartingXafsMeas(false);
    ctrl.setErrMsg(QString());
    emit execNext();
}

void Exec::startOneSchedule()
{
    if (current < ss.size()) {
        emit executing(current);
        ctrl.setErrStartingXafsMeas(false);
        ctrl.setErrMsg(QString());
        phase = 0;
        pendingRead = 0;
        timer->start();
    } else if (running) {
        running = false;
        if (timer)
            timer->stop();
        emit finished(true);
    }
}

void Exec::oneScheduleFinished()
{
    current += 1;
    emit execNext();
}

void Exec::ticExec()
{
    if (ctrl.mainThIsMoving() || ctrl.inXafsMeas())
        return;
    // A read of the entry is under way in the GUI thread.
    if (pendingRead != 0)
        return;
    if (!running || current < 0 || current >= ss.size())
        return;

    switch (phase) {
    case 0:
        requestTargetRead();
        break;
    case 1:
        requestSetupRead();
        break;
    case 2:
        sendToTarget(QStringLiteral("Start"));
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

void Exec::setErrStartingXAFSMeas(bool f, const QString& msg)
{
    ctrl.setErrStartingXafsMeas(f);
    ctrl.setErrMsg(msg);
    if (f) {
        ctrl.setInXafsMeas(false);
        stop(false);
    }
}

void Exec::stop(bool ok)
{
    if (!running)
        return;
    running = false;
    timer->stop();
    emit finished(ok);
}

void Exec::resume(Exec::ResumeMode mode)
{
    if (running)
        return;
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
    if (!timer) {
        qWarning("Exec: a run was asked for before the executor was set up; ignored.");
        return;
    }
    running = true;
    emit execNext();
}

void Exec::sendToTarget(const QString& cmd)
{
    emit sendCmd(QString(), targetCh, cmd);
}

void Exec::requestTargetRead()
{
    const quint64 id = ++readSerial;
    const int index = current;
    pendingRead = id;
    QMetaObject::invokeMethod(
        &ctrl,
        [this, id, index] {
            const TargetRead r = readTarget(index);
            QMetaObject::invokeMethod(
                this, [this, id, r] { targetReadArrived(id, r); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void Exec::requestSetupRead()
{
    const quint64 id = ++readSerial;
    const int index = current;
    pendingRead = id;
    QMetaObject::invokeMethod(
        &ctrl,
        [this, id, index] {
            const SetupRead r = readSetup(index);
            QMetaObject::invokeMethod(
                this, [this, id, r] { setupReadArrived(id, r); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void Exec::targetReadArrived(quint64 id, const TargetRead& r)
{
    // A stop, resume or restart since the request makes its answer stale.
    if (!running || id != pendingRead)
        return;
    pendingRead = 0;
    if (!r.present) {
        skipGoneEntry();
        return;
    }
    sendToTarget(QStringLiteral("SelectAtom %1").arg(r.atom));
    sendToTarget(QStringLiteral("SelectEdge %1").arg(r.edge));
    if (current == 0 || r.newPosition) {
        ctrl.setMainThIsMoving(true);
        sendToTarget(QStringLiteral("SetCurrentEnergy %1").arg(realText(r.firstPosition / 1000)));
    }
    phase = 1;
}

void Exec::setupReadArrived(quint64 id, const SetupRead& r)
{
    if (!running || id != pendingRead)
        return;
    pendingRead = 0;
    if (!r.present) {
        skipGoneEntry();
        return;
    }
    sendToTarget(QStringLiteral("SetXafsMode %1").arg(r.scanType == quickScan ? 1 : 0));
    if (r.blockDefType == standardBlocks) {
        const int type = r.stdBlockType == xanesType ? 3 : r.stdBlockType == exafsType ? 2 : 0;
        sendToTarget(QStringLiteral("SelectXafsMeasType %1").arg(type));
    } else if (r.blockDefType == blocksFromFile || r.blockDefType == userBlocks) {
        sendToTarget(QStringLiteral("SetBlockUnit %1").arg(r.blockUnit));
        sendToTarget(QStringLiteral("SetBlockNum %1").arg(r.blocks));
        for (int i = 0; i < r.blocks; ++i) {
            const std::size_t b = std::size_t(i);
            sendToTarget(QStringLiteral("SetBlock %1 %2 %3 0 %4 %5")
                             .arg(i)
                             .arg(realText(r.positions[b]), realText(r.positions[b + 1]),
                                 realText(r.times[b]), realText(double(r.points[b]))));
        }
    }
    phase = 2;
}

void Exec::skipGoneEntry()
{
    qWarning("Exec: schedule entry %d no longer exists; going on with the next one.", current + 1);
    oneScheduleFinished();
}

void Exec::guardEntries(const QVector<ScheduleEdit*>& entries)
{
    // The pointers were taken in this thread, but an entry may have been deleted
    // since: only an address that is still a live widget is looked at.
    const QWidgetList all = QApplication::allWidgets();
    const QSet<QWidget*> alive(all.cbegin(), all.cend());
    entryGuards.clear();
    entryGuards.reserve(entries.size());
    for (ScheduleEdit* entry : entries) {
        QWidget* widget = entry;
        entryGuards.append(alive.contains(widget) ? qobject_cast<ScheduleEdit*>(widget) : nullptr);
    }
}

ScheduleEdit* Exec::guardedEntry(int index) const
{
    return index >= 0 && index < entryGuards.size() ? entryGuards.at(index).data() : nullptr;
}

Exec::TargetRead Exec::readTarget(int index) const
{
    TargetRead r;
    ScheduleEdit* entry = guardedEntry(index);
    if (!entry)
        return r;
    // The file's blocks are loaded before anything is read, so that the move
    // goes to the first position of the blocks that are then measured.
    if (entry->BlockDefType->currentIndex() == blocksFromFile) {
        const QString fname = entry->BlockDefFile->text();
        QMetaObject::invokeMethod(
            entry, "loadBlockFile", Qt::DirectConnection, Q_ARG(QString, fname));
        entry = guardedEntry(index);
        if (!entry)
            return r;
    }
    const OneBlock* first = entry->activeBlocks()->row(0);
    if (!first)
        return r;
    r.present = true;
    r.atom = entry->targetAtomicNumber();
    r.edge = entry->edgeIndex();
    r.firstPosition = first->positionInUnit();
    r.newPosition = true;
    if (ScheduleEdit* before = guardedEntry(index - 1)) {
        if (const OneBlock* beforeFirst = before->activeBlocks()->row(0))
            r.newPosition = !(beforeFirst->positionInUnit() == r.firstPosition);
    }
    return r;
}

Exec::SetupRead Exec::readSetup(int index) const
{
    SetupRead r;
    ScheduleEdit* entry = guardedEntry(index);
    if (!entry)
        return r;
    r.scanType = entry->ScanType->currentIndex();
    r.blockDefType = entry->BlockDefType->currentIndex();
    r.stdBlockType = entry->StdBlockType->currentIndex();
    r.blockUnit = entry->BlockUnit->currentIndex();
    const OneBlocks* set = entry->activeBlocks();
    // n blocks need rows 0..n; a count beyond the rows could not be described.
    const int requested = entry->Blocks->value();
    r.blocks = std::max(0, std::min({ requested, maxBlocks, set->rowCount() - 1 }));
    if (r.blocks != requested)
        qWarning("Exec: schedule entry %d asks for %d blocks; %d are sent.", index + 1, requested,
            r.blocks);
    const QString times = entry->MeasTimes->text();
    for (int i = 0; i <= r.blocks; ++i) {
        const OneBlock* row = set->row(i);
        const std::size_t b = std::size_t(i);
        r.positions[b] = row->positionInUnit();
        if (i < r.blocks) {
            r.times[b] = measuringTime(times, i);
            r.points[b] = row->points();
        }
    }
    r.present = true;
    return r;
}
