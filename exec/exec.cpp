#include "exec.h"

#include "exec/racecheck.h"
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
    , reader(box, *this)
{
    qRegisterMetaType<QVector<ScheduleEdit*>>("QVector<ScheduleEdit*>");
    qRegisterMetaType<Exec::ResumeMode>("Exec::ResumeMode");
    racecheck::watchEventDelivery();
}

Exec::~Exec()
{
    // The thread has ended and was waited for (see the finished hook in setup).
    racecheck::acquire(this);
}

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
        connect(QThread::currentThread(), SIGNAL(finished()), this, SLOT(threadFinishing()),
            Qt::DirectConnection);
    }
}

void Exec::threadFinishing()
{
    timer->stop();
    running = false;
    racecheck::release(this);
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
    {
        const std::lock_guard<std::mutex> lock(box.mutex);
        box.schedule = newSs;
    }
    racecheck::handOverTo(reader.thread());
    QMetaObject::invokeMethod(&reader, "takeSchedule", Qt::QueuedConnection);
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
        pendingRead = 0;
        timer->start();
    } else if (running) {
        running = false;
        if (timer)
            timer->stop();
        handOverToGui();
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
        requestRead("readTarget");
        break;
    case 1:
        requestRead("readSetup");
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
    handOverToGui();
    emit finished(ok);
}

void Exec::resume(Exec::ResumeMode mode)
{
    if (running)
        return;
    if (!timer) {
        qWarning("Exec: a run was asked for before the executor was set up; ignored.");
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

void Exec::requestRead(const char* slot)
{
    const quint64 id = ++readSerial;
    pendingRead = id;
    racecheck::handOverTo(reader.thread());
    QMetaObject::invokeMethod(
        &reader, slot, Qt::QueuedConnection, Q_ARG(int, current), Q_ARG(quint64, id));
}

void Exec::targetReadArrived(quint64 id)
{
    // A stop, resume or restart since the request makes its answer stale.
    if (!running || id != pendingRead)
        return;
    execdetail::TargetRead r;
    {
        const std::lock_guard<std::mutex> lock(box.mutex);
        if (box.targetId != id)
            return;
        r = box.target;
    }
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

void Exec::setupReadArrived(quint64 id)
{
    if (!running || id != pendingRead)
        return;
    execdetail::SetupRead r;
    {
        const std::lock_guard<std::mutex> lock(box.mutex);
        if (box.setupId != id)
            return;
        r = box.setup;
    }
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

namespace execdetail {

EntryReader::EntryReader(ReadBox& box, Exec& exec)
    : box(box)
    , exec(exec)
{
}

void EntryReader::takeSchedule()
{
    QVector<ScheduleEdit*> schedule;
    {
        const std::lock_guard<std::mutex> lock(box.mutex);
        schedule = box.schedule;
    }
    // The pointers were taken in this thread, but an entry may have been deleted
    // since: only an address that is still a live widget is looked at.
    const QWidgetList all = QApplication::allWidgets();
    const QSet<QWidget*> alive(all.cbegin(), all.cend());
    entries.clear();
    entries.reserve(schedule.size());
    for (ScheduleEdit* entry : qAsConst(schedule)) {
        QWidget* widget = entry;
        entries.append(alive.contains(widget) ? qobject_cast<ScheduleEdit*>(widget) : nullptr);
    }
}

ScheduleEdit* EntryReader::entryAt(int index) const
{
    return index >= 0 && index < entries.size() ? entries.at(index).data() : nullptr;
}

void EntryReader::readTarget(int index, quint64 id)
{
    TargetRead r;
    ScheduleEdit* entry = entryAt(index);
    // The file's blocks are loaded before anything is read, so that the move
    // goes to the first position of the blocks that are then measured.
    if (entry && entry->BlockDefType->currentIndex() == blocksFromFile) {
        const QString fname = entry->BlockDefFile->text();
        QMetaObject::invokeMethod(
            entry, "loadBlockFile", Qt::DirectConnection, Q_ARG(QString, fname));
        entry = entryAt(index);
    }
    const OneBlock* first = entry ? entry->activeBlocks()->row(0) : nullptr;
    if (first) {
        r.present = true;
        r.atom = entry->targetAtomicNumber();
        r.edge = entry->edgeIndex();
        r.firstPosition = first->positionInUnit();
        r.newPosition = true;
        if (ScheduleEdit* before = entryAt(index - 1)) {
            if (const OneBlock* beforeFirst = before->activeBlocks()->row(0))
                r.newPosition = !(beforeFirst->positionInUnit() == r.firstPosition);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(box.mutex);
        box.targetId = id;
        box.target = r;
    }
    racecheck::handOverTo(exec.thread());
    QMetaObject::invokeMethod(&exec, "targetReadArrived", Qt::QueuedConnection, Q_ARG(quint64, id));
}

void EntryReader::readSetup(int index, quint64 id)
{
    SetupRead r;
    if (ScheduleEdit* entry = entryAt(index)) {
        r.scanType = entry->ScanType->currentIndex();
        r.blockDefType = entry->BlockDefType->currentIndex();
        r.stdBlockType = entry->StdBlockType->currentIndex();
        r.blockUnit = entry->BlockUnit->currentIndex();
        const OneBlocks* set = entry->activeBlocks();
        // n blocks need rows 0..n; a count beyond the rows could not be described.
        const int requested = entry->Blocks->value();
        r.blocks = std::max(0, std::min({ requested, maxBlocks, set->rowCount() - 1 }));
        if (r.blocks != requested)
            qWarning("Exec: schedule entry %d asks for %d blocks; %d are sent.", index + 1,
                requested, r.blocks);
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
    }
    {
        const std::lock_guard<std::mutex> lock(box.mutex);
        box.setupId = id;
        box.setup = r;
    }
    racecheck::handOverTo(exec.thread());
    QMetaObject::invokeMethod(&exec, "setupReadArrived", Qt::QueuedConnection, Q_ARG(quint64, id));
}

} // namespace execdetail
