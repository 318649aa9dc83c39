/*
 * Runs an executor in a thread of its own against the fixture's relay and target, doing the part
 * of the main window that feeds it. Calls to the executor leave as signals and are queued to its
 * thread; its reports come back the same way and are recorded in lists that tests wait on. A test
 * loads the reference data, connects to the relay and then starts the executor. Events from the
 * target arrive through orvo and are turned into the state signals the executor listens to.
 */
#include "execworld.h"

#include "app/optiontable.h"
#include "exec/racecheck.h"
#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The resource initialiser lives at global scope.
static void initResources()
{
    // A resource linked in from a static library is not registered by itself, so this must run
    // before a path beginning with ":" is opened.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// Must equal SimFixture::targetName(), since events are filtered and commands addressed by it.
const QString targetName = QStringLiteral("Dormik");

// Runs the event loop until done() holds, looking every 5 ms. Unlike qWait,
// which sleeps between its rounds, the loop answers every event at once, as the
// main window's loop does, so the executor's round trips are not held up here.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    while (!done()) {
        // The clock is looked at after done() has failed, so a condition that became true in the
        // last round still counts as success. The timer is what ends each exec() below.
        if (clock.elapsed() > timeoutMs)
            return false;
        loop.exec();
    }
    return true;
}

} // namespace

// The lists, the panel and the executor are joined while all of them still live in this thread.
// The executor has no parent, which moveToThread requires.
ExecWorld::ExecWorld(testsupport::SimFixture& fixture)
    : exec(std::make_unique<Exec>())
    , fixture(fixture)
{
    source.setLists({ &list });
    source.attach(exec.get());
    panel.follow(exec.get());
    exec->moveToThread(&thread);
    thread.start();

    connect(&orvo, &Orvo::anyEvent, this, &ExecWorld::anyEvent);
    // Everything this thread wrote before a call to the executor is handed over
    // with the call (connected first, so it runs before the call is queued).
    const auto handOver = [this] { racecheck::handOverTo(&thread); };
    // A direct connection runs in the emitting thread, and slots run in the order they were
    // connected. A further signal to the executor needs both connections as well, with this one
    // first.
    connect(this, &ExecWorld::setupExec, this, handOver, Qt::DirectConnection);
    connect(this, &ExecWorld::startExec, this, handOver, Qt::DirectConnection);
    connect(this, &ExecWorld::stopExec, this, handOver, Qt::DirectConnection);
    connect(this, &ExecWorld::resumeExec, this, handOver, Qt::DirectConnection);
    connect(this, &ExecWorld::setTargetIsReady, this, handOver, Qt::DirectConnection);
    connect(this, &ExecWorld::setMainThIsMoving, this, handOver, Qt::DirectConnection);
    connect(this, &ExecWorld::setInXafsMeas, this, handOver, Qt::DirectConnection);
    connect(this, &ExecWorld::setErrStartingXAFSMeas, this, handOver, Qt::DirectConnection);
    // The executor lives in the other thread, so these calls are queued and run there in the order
    // they were emitted. An emit returns before the executor has acted on it.
    connect(this, &ExecWorld::setupExec, exec.get(), &Exec::setup);
    connect(this, &ExecWorld::startExec, exec.get(), &Exec::start);
    connect(this, &ExecWorld::stopExec, exec.get(), &Exec::stop);
    connect(this, &ExecWorld::resumeExec, exec.get(), &Exec::resume);
    connect(this, &ExecWorld::setTargetIsReady, exec.get(), &Exec::setTargetIsReady);
    connect(this, &ExecWorld::setMainThIsMoving, exec.get(), &Exec::setMainThIsMoving);
    connect(this, &ExecWorld::setInXafsMeas, exec.get(), &Exec::setInXafsMeas);
    connect(this, &ExecWorld::setErrStartingXAFSMeas, exec.get(), &Exec::setErrStartingXAFSMeas);
    // Reports travel back queued, so the lists grow just while this thread's event loop runs.
    connect(exec.get(), &Exec::executing, this, &ExecWorld::noticedExecuting);
    connect(exec.get(), &Exec::finished, this, &ExecWorld::noticedExecFinished);
    // Naming this as context makes the lambda run in this thread, so emitted needs no lock.
    connect(exec.get(), &Exec::sendCmd, this,
        [this](const QString&, const QString&, const QString& cmd) { emitted << cmd; });
}

// The thread has to be finished before the members are destroyed, because the executor must not be
// deleted while its thread may still be running its slots.
ExecWorld::~ExecWorld()
{
    thread.quit();
    thread.wait();
}

// Data and crystals are cleared before they are filled, so a repeated call adds no duplicates. If
// the resource cannot be read, the crystals and option tables keep their earlier contents.
bool ExecWorld::loadReferenceData()
{
    initResources();
    xrayData.clear();
    if (!xrayData.read(QStringLiteral(":XrayDataBase2.txt")))
        return false;
    crystals.clear();
    crystals.addLine(QStringLiteral("Si(111) 3.13553 4000 20000 Si111"));
    crystals.addLine(QStringLiteral("Si(311) 1.63747 20000 40000 Si311"));
    crystals.addLine(QStringLiteral("Si(511) 1.04517 40000 70000 Si511"));
    testsupport::fillOptionTables();
    return true;
}

// The relay must be running, as its port is read here. The timeout applies to the login and to the
// flgon answer separately, so a failure can take twice timeoutMs.
bool ExecWorld::connectToRelay(int timeoutMs)
{
    orvo.hostLE->setText(QStringLiteral("127.0.0.1"));
    orvo.portLE->setText(QString::number(fixture.port()));
    orvo.nameOnOrvoLE->setText(QStringLiteral("pirsel"));
    orvo.keyFileLE->setText(fixture.keyFile(QStringLiteral("pirsel")));
    QSignalSpy ready(&orvo, &Orvo::orvoIsReady);
    orvo.connectToOrvo();
    if (!ready.wait(timeoutMs))
        return false;

    // The spy is in place before the command is sent, so the answer cannot slip past. Other
    // answers may arrive first, which is why the whole list is searched.
    QSignalSpy answers(&orvo, &Orvo::anyAns);
    orvo.sendCmd(QString(), QStringLiteral("System"), QStringLiteral("flgon %1").arg(targetName));
    const bool following = waitUntil(
        [&answers] {
            for (const QList<QVariant>& args : answers) {
                const AMsg m = args.at(0).value<AMsg>();
                if (m.msg == QLatin1String("flgon") && m.val == QLatin1String("Ok:"))
                    return true;
            }
            return false;
        },
        timeoutMs);
    if (!following)
        return false;

    // Queued to the executor, so it may not have run when this returns. A startExec emitted later
    // still comes after it.
    emit setupExec(orvo.client(), targetName + QStringLiteral(".remote"));
    return true;
}

EntryValue ExecWorld::newEntry(const QStringList& starts, const QList<int>& points,
    const QString& times, const QString& element)
{
    EntryValue entry = EntryValue::newEntry();
    entry.targetElm = element;
    entry.targetChanged();
    entry.selectScanType(EntryValue::StepScan);
    entry.selectBlockDefType(EntryValue::UserSetup);
    entry.selectBlockUnit(UnitEv);
    // The rows are requested before setRows fills them, since setRows writes to existing rows by
    // index.
    entry.requestBlocks(points.size());
    setRows(entry, starts, points);
    entry.measTimes = times;
    return entry;
}

// The two lists are walked separately and may differ in length. Rows beyond the end of a list keep
// what they had.
void ExecWorld::setRows(EntryValue& entry, const QStringList& starts, const QList<int>& points)
{
    BlockSetValue& set = entry.activeBlocks();
    for (int i = 0; i < starts.size(); ++i) {
        BlockRowValue& row = set.rows.at(std::size_t(i));
        row.startText = starts.at(i);
        row.readStartPos();
    }
    for (int i = 0; i < points.size(); ++i)
        set.rows.at(std::size_t(i)).pointsText = QString::number(points.at(i));
}

// Compares with the whole list, so a test that has already seen one run finish waits for 2, unless
// it empties the list in between.
bool ExecWorld::waitForFinishes(int count, int timeoutMs)
{
    return waitUntil([this, count] { return finishes.size() >= count; }, timeoutMs);
}

bool ExecWorld::waitForCommands(int count, int timeoutMs)
{
    return waitUntil([this, count] { return commands().size() >= count; }, timeoutMs);
}

// Events of other nodes are dropped, and so are words not named below.
void ExecWorld::anyEvent(const AMsg& msg)
{
    if (msg.from != targetName)
        return;
    const QString& word = msg.msg;
    if (word == QLatin1String("Connected"))
        emit setTargetIsReady(true);
    else if (word == QLatin1String("Disconnected"))
        emit setTargetIsReady(false);
    else if (word == QLatin1String("EvMovingCurTh"))
        emit setMainThIsMoving(msg.params.value(0).toInt() == 1);
    else if (word == QLatin1String("EvStartMeas") || word == QLatin1String("EvStartQMeas"))
        emit setInXafsMeas(true);
    else if (word == QLatin1String("EvEndMeas") || word == QLatin1String("EvEndQMeas"))
        emit setInXafsMeas(false);
    else if (word == QLatin1String("EvErrStartXAFSMeas"))
        emit setErrStartingXAFSMeas(true, msg.params.join(QLatin1Char(' ')));
}

void ExecWorld::noticedExecuting(int idx)
{
    executed << idx;
    emit noticed();
}

void ExecWorld::noticedExecFinished(bool ok)
{
    // Stored before noticed goes out, so a listener already finds the new result in the list.
    finishes << ok;
    emit noticed();
}
