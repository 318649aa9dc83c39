// The executor under random orders: start, stop, the three resumes and the
// target's events in random interleavings, against the relay server and the
// simulated target on loopback.
//
// Every input reaches the executor through a blocking call that runs in the
// executor's thread and posts a "begin" and an "end" record around the slot it
// calls. The executor's own signals are posted to the same (GUI) thread, so the
// record is the exact order in which the executor handled its inputs and sent
// its commands, and a model of the executor checks it as it arrives. The
// target's events are passed on the same way (the world's own handling of them
// is replaced), so the model knows the moving and measuring flags exactly.
//
// The seed is printed; TARVOQ_EXECRANDOM_SEED replays a run and
// TARVOQ_EXECRANDOM_SEQUENCES changes the number of sequences.

#include "tests/exec/execworld.h"

#include "exec/exec.h"
#include "exec/racecheck.h"
#include "orvo/amsg.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "ui/orvo.h"

#include "tests/common/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr quint32 defaultSeed = 20261215;
constexpr int defaultSequences = 1000;
const QString targetName = QStringLiteral("Dormik");
const QString targetChannel = QStringLiteral("Dormik.remote");

quint32 seedFromEnvironment()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TARVOQ_EXECRANDOM_SEED").toUInt(&ok);
    return ok ? seed : defaultSeed;
}

int sequencesFromEnvironment()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TARVOQ_EXECRANDOM_SEQUENCES", &ok);
    return ok && n > 0 ? n : defaultSequences;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(1);
    }
    return true;
}

// One entry the sequences choose from, and the commands that describe it.
struct PoolEntry
{
    EntryValue entry;
    // Its id in the world's schedule, where every pool entry stands once.
    quint64 id = 0;
    QString atom;
    QString edge;
    QString energy;
    // Phase 1: the scan mode and the blocks or the standard type.
    QStringList setup;
    double firstPosition = 0;
};

// The commands an entry at index i of a schedule sends, with the indexes where
// phases 1 and 2 begin.
struct Expected
{
    QStringList commands;
    int phase1 = 0;
    int phase2 = 0;
    bool isPhaseStart(int pos) const { return pos == 0 || pos == phase1 || pos == phase2; }
};

Expected expectedFor(const std::vector<PoolEntry>& pool, const QVector<int>& schedule, int i)
{
    const PoolEntry& e = pool[std::size_t(schedule.at(i))];
    Expected x;
    x.commands << e.atom << e.edge;
    // Compared exactly, as the executor does: a move only for a new first position.
    if (i == 0 || !(pool[std::size_t(schedule.at(i - 1))].firstPosition == e.firstPosition))
        x.commands << e.energy;
    x.phase1 = x.commands.size();
    x.commands << e.setup;
    x.phase2 = x.commands.size();
    x.commands << QStringLiteral("Start");
    return x;
}

enum class Input { Start, Stop, Resume, Moving, Measuring, ErrStart, Ready };

struct Call
{
    Input what = Input::Start;
    int arg = 0;
    QVector<int> schedule;
    QString describe() const
    {
        switch (what) {
        case Input::Start: {
            QStringList items;
            for (int p : schedule)
                items << QString::number(p);
            return QStringLiteral("start[%1]").arg(items.join(QLatin1Char(',')));
        }
        case Input::Stop:
            return QStringLiteral("stop(%1)").arg(arg);
        case Input::Resume:
            return arg == Exec::FromHere ? QStringLiteral("resume(FromHere)")
                : arg == Exec::FromInit  ? QStringLiteral("resume(FromInit)")
                                         : QStringLiteral("resume(FromNext)");
        case Input::Moving:
            return QStringLiteral("moving(%1)").arg(arg);
        case Input::Measuring:
            return QStringLiteral("measuring(%1)").arg(arg);
        case Input::ErrStart:
            return QStringLiteral("errStart(%1)").arg(arg);
        case Input::Ready:
            return QStringLiteral("ready(%1)").arg(arg);
        }
        return QString();
    }
};

struct Record
{
    enum Kind { Executing, Finished, Command };
    Kind kind = Executing;
    int value = 0;
    QString text;
};

// What the executor must do, fed with its inputs and outputs in the order its
// thread handled them. The first violation is kept in error.
class Model
{
public:
    explicit Model(const std::vector<PoolEntry>& pool)
        : startsSent(int(pool.size()), 0)
        , pool(pool)
    {
    }

    QString error;
    bool running = false;
    // Every command emitted, in order.
    QStringList commands;
    // Runs (Starts emitted) of each pool entry since the counts were reset.
    QVector<int> startsSent;
    // How resume(FromHere) went on: from phase 0, or at the phase it stopped in.
    int fromHereRestarts = 0;
    int fromHereContinues = 0;
    int finishesSeen = 0;
    // How often each user input came, and was ignored; runs that ended of their own.
    QMap<QString, int> tally;

    void begin(const Call& c)
    {
        if (inBracket)
            fail(QStringLiteral("an input began inside another"));
        inBracket = true;
        call = c;
        bracket.clear();
    }

    void end()
    {
        if (!inBracket) {
            fail(QStringLiteral("an input ended that never began"));
            return;
        }
        inBracket = false;
        QVector<Record> want;
        switch (call.what) {
        case Input::Start:
            if (!running) {
                ss = call.schedule;
                current = 0;
                moving = false;
                measuring = false;
                running = true;
                startEntry(want, false);
            }
            break;
        case Input::Stop:
            if (running) {
                running = false;
                want << Record { Record::Finished, call.arg, QString() };
            }
            break;
        case Input::Resume:
            if (!running) {
                if (call.arg != Exec::FromHere)
                    measuring = false;
                if (call.arg == Exec::FromNext)
                    current += 1;
                running = true;
                startEntry(want, call.arg == Exec::FromHere);
            }
            break;
        case Input::Moving:
            moving = call.arg != 0;
            break;
        case Input::Measuring:
            measuring = call.arg != 0;
            break;
        case Input::ErrStart:
            if (call.arg) {
                measuring = false;
                if (running) {
                    running = false;
                    want << Record { Record::Finished, 0, QString() };
                }
            }
            break;
        case Input::Ready:
            break;
        }
        if (!moving && !measuring)
            clearSince = true;
        if (call.what != Input::Moving && call.what != Input::Measuring
            && call.what != Input::Ready)
            ++tally[call.describe().section(QLatin1Char('['), 0, 0)
                + (want.isEmpty() ? QStringLiteral(" ignored") : QString())];
        if (!sameRecords(bracket, want)) {
            fail(QStringLiteral("%1 answered %2 where %3 was due")
                     .arg(call.describe(), describe(bracket), describe(want)));
        }
    }

    void record(const Record& r)
    {
        if (r.kind == Record::Finished)
            ++finishesSeen;
        if (inBracket) {
            bracket << r;
            return;
        }
        switch (r.kind) {
        case Record::Command:
            command(r.text);
            break;
        case Record::Executing:
            nextEntry(r.value);
            break;
        case Record::Finished:
            lastFinished(r.value != 0);
            break;
        }
    }

    void resetCounts() { std::fill(startsSent.begin(), startsSent.end(), 0); }

private:
    void fail(const QString& what)
    {
        if (error.isEmpty())
            error = what;
    }

    static QString describe(const QVector<Record>& records)
    {
        QStringList items;
        for (const Record& r : records) {
            if (r.kind == Record::Executing)
                items << QStringLiteral("executing(%1)").arg(r.value);
            else if (r.kind == Record::Finished)
                items << QStringLiteral("finished(%1)").arg(r.value);
            else
                items << QStringLiteral("\"%1\"").arg(r.text);
        }
        return QStringLiteral("[%1]").arg(items.join(QStringLiteral(", ")));
    }

    static bool sameRecords(const QVector<Record>& a, const QVector<Record>& b)
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i) {
            if (a[i].kind != b[i].kind || a[i].value != b[i].value || a[i].text != b[i].text)
                return false;
        }
        return true;
    }

    // A run starts the entry at current, or ends at once past the last one.
    void startEntry(QVector<Record>& want, bool fromHere)
    {
        if (current < ss.size()) {
            want << Record { Record::Executing, current, QString() };
            QVector<int> from { 0 };
            // Going on at the phase where the run stopped is also sound for FromHere.
            if (fromHere && segmentEntry == current) {
                for (int p : qAsConst(positions)) {
                    if (p != 0)
                        from << p;
                }
            }
            beginSegment(from, fromHere);
        } else {
            running = false;
            want << Record { Record::Finished, 1, QString() };
        }
    }

    void beginSegment(const QVector<int>& from, bool fromHere)
    {
        segmentEntry = current;
        expected = expectedFor(pool, ss, current);
        positions = from;
        segmentFromHere = fromHere;
        clearSince = !moving && !measuring;
    }

    bool segmentComplete() const { return positions.contains(expected.commands.size()); }

    void command(const QString& text)
    {
        if (!running) {
            fail(QStringLiteral("\"%1\" was sent while the executor was idle").arg(text));
            return;
        }
        QVector<int> next;
        bool allPhaseStarts = true;
        for (int p : qAsConst(positions)) {
            if (p < expected.commands.size() && expected.commands.at(p) == text) {
                next << p + 1;
                allPhaseStarts = allPhaseStarts && expected.isPhaseStart(p);
            }
        }
        if (next.isEmpty()) {
            QStringList due;
            for (int p : qAsConst(positions))
                due << expected.commands.value(p, QStringLiteral("(nothing)"));
            fail(QStringLiteral("entry %1 sent \"%2\" where %3 was due (its commands: %4)")
                     .arg(current)
                     .arg(text, due.join(QStringLiteral(" or ")),
                         expected.commands.join(QStringLiteral(" | "))));
            return;
        }
        if (allPhaseStarts && !clearSince) {
            fail(QStringLiteral("entry %1 sent \"%2\" while the target reported %3")
                     .arg(current)
                     .arg(text,
                         moving ? QStringLiteral("its axis moving")
                                : QStringLiteral("a measurement running")));
        }
        if (segmentFromHere && positions.size() > 1) {
            if (next.contains(1))
                ++fromHereRestarts;
            else
                ++fromHereContinues;
        }
        positions = next;
        segmentFromHere = false;
        commands << text;
        if (text.startsWith(QLatin1String("SetCurrentEnergy ")))
            moving = true;
        if (text == QLatin1String("Start")) {
            measuring = true;
            ++startsSent[ss.at(current)];
            ++tally[QStringLiteral("Start sent")];
        }
        clearSince = !moving && !measuring;
    }

    // Phase 3 of the current entry starts the next one.
    void nextEntry(int index)
    {
        if (!running) {
            fail(QStringLiteral("executing(%1) while the executor was idle").arg(index));
            return;
        }
        if (index != current + 1 || index >= ss.size()) {
            fail(QStringLiteral("executing(%1) after entry %2 of %3")
                     .arg(index)
                     .arg(current)
                     .arg(ss.size()));
            return;
        }
        checkEntryDone();
        current = index;
        beginSegment({ 0 }, false);
    }

    // Phase 3 of the last entry ends the run.
    void lastFinished(bool ok)
    {
        if (!running) {
            fail(QStringLiteral("finished(%1) while the executor was idle").arg(ok));
            return;
        }
        if (!ok || current + 1 != ss.size()) {
            fail(QStringLiteral("finished(%1) of its own after entry %2 of %3")
                     .arg(ok)
                     .arg(current)
                     .arg(ss.size()));
            return;
        }
        checkEntryDone();
        ++tally[QStringLiteral("run finished of its own")];
        running = false;
        current = ss.size();
        segmentEntry = -1;
    }

    void checkEntryDone()
    {
        if (!segmentComplete()) {
            fail(QStringLiteral("entry %1 was left after %2 of its commands %3")
                     .arg(current)
                     .arg(positions.value(0))
                     .arg(expected.commands.join(QStringLiteral(" | "))));
        }
        if (!clearSince) {
            fail(QStringLiteral("entry %1 was left while the target reported %2")
                     .arg(current)
                     .arg(moving ? QStringLiteral("its axis moving")
                                 : QStringLiteral("a measurement running")));
        }
    }

    const std::vector<PoolEntry>& pool;
    bool inBracket = false;
    Call call;
    QVector<Record> bracket;

    QVector<int> ss;
    int current = 0;
    bool moving = false;
    bool measuring = false;
    // Both flags were clear at some moment since the last command (a tick may
    // have seen them clear just before a flag was raised).
    bool clearSince = true;

    int segmentEntry = -1;
    Expected expected;
    // Where the entry's commands may go on; more than one only right after FromHere.
    QVector<int> positions;
    bool segmentFromHere = false;
};

// The commands the target received, read from its transcript as it grows.
class TranscriptReader
{
public:
    explicit TranscriptReader(const QString& path)
        : file(path)
    {
    }

    void poll()
    {
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return;
        pending += file.readAll();
        int start = 0;
        for (int lf = pending.indexOf('\n'); lf >= 0; lf = pending.indexOf('\n', start)) {
            const QString line = QString::fromUtf8(pending.mid(start, lf - start));
            start = lf + 1;
            const int blank = line.indexOf(QLatin1Char(' '));
            if (blank < 0)
                continue;
            const QString head = line.left(blank);
            const int gt = head.indexOf(QLatin1Char('>'));
            if (gt >= 0 && head.mid(gt + 1) == targetChannel)
                commands << line.mid(blank + 1);
        }
        pending.remove(0, start);
    }

    QStringList commands;

private:
    QFile file;
    QByteArray pending;
};

} // namespace

class TestExecRandom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void randomOrders();

private:
    void buildPool();
    void input(const Call& call);
    // Waits until the executor has done what it is doing and takes its record in.
    void syncWithExecutor();
    void targetEvent(const AMsg& msg);
    QVector<int> randomSchedule(std::mt19937& rng);
    // False (with failure) when the model or the transcript found a fault.
    bool checked(const QString& where);
    bool runSequence(int index, std::mt19937& rng);

    std::vector<PoolEntry> pool;
    std::unique_ptr<testsupport::SimFixture> fixture;
    std::unique_ptr<ExecWorld> world;
    std::unique_ptr<Model> model;
    std::unique_ptr<TranscriptReader> transcript;
    QObject recorder;
    quint32 seed = defaultSeed;
    QStringList actions;
    bool targetMeasuring = false;
    int transcriptChecked = 0;
};

void TestExecRandom::initTestCase()
{
    QVERIFY(ExecWorld::loadReferenceData());
    buildPool();
    model = std::make_unique<Model>(pool);

    fixture = std::make_unique<testsupport::SimFixture>();
    QVERIFY(fixture->startRelay());
    // Moves and measurements shorter than a tick, so that a sequence is quick but
    // a stop can still land while the target measures.
    QVERIFY(fixture->startTarget({ "--move-ms", "2", "--meas-ms", "6" }));
    transcript = std::make_unique<TranscriptReader>(fixture->transcriptPath());
    world = std::make_unique<ExecWorld>(*fixture);
    for (PoolEntry& e : pool)
        e.id = world->list.append(e.entry);
    QVERIFY(world->connectToRelay());

    // The target's events reach the executor through input(), so that the model
    // sees them in the executor's order.
    QVERIFY(QObject::disconnect(&world->orvo, &Orvo::anyEvent, world.get(), nullptr));
    connect(
        &world->orvo, &Orvo::anyEvent, &recorder, [this](const AMsg& msg) { targetEvent(msg); });

    Exec* exec = world->exec.get();
    connect(exec, &Exec::executing, &recorder, [this](int step) {
        model->record({ Record::Executing, step, QString() });
    });
    connect(exec, &Exec::finished, &recorder, [this](bool ok) {
        model->record({ Record::Finished, ok ? 1 : 0, QString() });
    });
    connect(exec, &Exec::sendCmd, &recorder,
        [this](const QString& fromCh, const QString& to, const QString& cmd) {
            if (!fromCh.isEmpty() || to != targetChannel)
                model->error
                    = QStringLiteral("\"%1\" was sent from \"%2\" to \"%3\"").arg(cmd, fromCh, to);
            model->record({ Record::Command, 0, cmd });
        });
}

void TestExecRandom::cleanupTestCase()
{
    world.reset();
    fixture.reset();
    pool.clear();
}

void TestExecRandom::buildPool()
{
    const auto add = [this](const EntryValue& entry, const QString& atom, const QString& energy,
                         const QStringList& setup) {
        PoolEntry e;
        e.entry = entry;
        e.atom = atom;
        e.edge = QStringLiteral("SelectEdge %1").arg(entry.edgeIndex());
        e.energy = energy;
        e.setup = setup;
        e.firstPosition = entry.activeBlocks().rows.front().positionInUnit();
        pool.push_back(std::move(e));
    };
    add(ExecWorld::newEntry(
            { "500", "600", "700" }, { 10, 20 }, QStringLiteral("1, 2"), QStringLiteral("Fe")),
        QStringLiteral("SelectAtom 26"), QStringLiteral("SetCurrentEnergy 0.5"),
        { "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 2", "SetBlock 0 500 600 0 1 10",
            "SetBlock 1 600 700 0 2 20" });
    // Starts where the first one does: after it, no move.
    add(ExecWorld::newEntry({ "500", "550" }, { 5 }, QStringLiteral("1"), QStringLiteral("Ni")),
        QStringLiteral("SelectAtom 28"), QStringLiteral("SetCurrentEnergy 0.5"),
        { "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 1", "SetBlock 0 500 550 0 1 5" });
    // A standard XANES Quick scan of copper: 300 eV below its K edge.
    EntryValue standard = EntryValue::newEntry();
    standard.selectScanType(EntryValue::QuickScan);
    standard.selectBlockDefType(EntryValue::StandardSetup);
    standard.selectStdBlockType(1);
    add(standard, QStringLiteral("SelectAtom 29"), QStringLiteral("SetCurrentEnergy 8.68436"),
        { "SetXafsMode 1", "SelectXafsMeasType 3" });
    // An element nobody knows: the target refuses to start it.
    add(ExecWorld::newEntry({ "600", "700" }, { 3 }, QStringLiteral("2"), QStringLiteral("Xx")),
        QStringLiteral("SelectAtom -1"), QStringLiteral("SetCurrentEnergy 0.6"),
        { "SetXafsMode 0", "SetBlockUnit 0", "SetBlockNum 1", "SetBlock 0 600 700 0 2 3" });
}

void TestExecRandom::syncWithExecutor()
{
    Exec* exec = world->exec.get();
    racecheck::handOverTo(&world->thread);
    QMetaObject::invokeMethod(
        exec, [exec] { racecheck::release(exec); }, Qt::BlockingQueuedConnection);
    racecheck::acquire(exec);
    QCoreApplication::sendPostedEvents();
}

void TestExecRandom::input(const Call& call)
{
    Exec* exec = world->exec.get();
    QObject* rec = &recorder;
    Model* m = model.get();

    QVector<quint64> ss;
    for (int p : call.schedule)
        ss << pool[std::size_t(p)].id;
    // Blocking is safe: the executor never waits for the GUI thread.
    racecheck::handOverTo(&world->thread);
    QMetaObject::invokeMethod(
        exec,
        [call, ss, exec, rec, m] {
            racecheck::handOverTo(rec->thread());
            QMetaObject::invokeMethod(
                rec, [m, call] { m->begin(call); }, Qt::QueuedConnection);
            switch (call.what) {
            case Input::Start:
                exec->start(ss);
                break;
            case Input::Stop:
                exec->stop(call.arg != 0);
                break;
            case Input::Resume:
                exec->resume(Exec::ResumeMode(call.arg));
                break;
            case Input::Moving:
                exec->setMainThIsMoving(call.arg != 0);
                break;
            case Input::Measuring:
                exec->setInXafsMeas(call.arg != 0);
                break;
            case Input::ErrStart:
                exec->setErrStartingXAFSMeas(
                    call.arg != 0, call.arg ? QStringLiteral("Random failure") : QString());
                break;
            case Input::Ready:
                exec->setTargetIsReady(call.arg != 0);
                break;
            }
            racecheck::handOverTo(rec->thread());
            QMetaObject::invokeMethod(
                rec, [m] { m->end(); }, Qt::QueuedConnection);
            racecheck::release(m);
        },
        Qt::BlockingQueuedConnection);
    racecheck::acquire(m);
}

// As the main window turns the target's events into the executor's flags.
void TestExecRandom::targetEvent(const AMsg& msg)
{
    if (msg.from != targetName)
        return;
    const QString& word = msg.msg;
    Call c;
    if (word == QLatin1String("Connected") || word == QLatin1String("Disconnected")) {
        c = { Input::Ready, word == QLatin1String("Connected") ? 1 : 0, {} };
    } else if (word == QLatin1String("EvMovingCurTh")) {
        c = { Input::Moving, msg.params.value(0).toInt() == 1 ? 1 : 0, {} };
    } else if (word == QLatin1String("EvStartMeas") || word == QLatin1String("EvStartQMeas")) {
        targetMeasuring = true;
        c = { Input::Measuring, 1, {} };
    } else if (word == QLatin1String("EvEndMeas") || word == QLatin1String("EvEndQMeas")) {
        targetMeasuring = false;
        c = { Input::Measuring, 0, {} };
    } else if (word == QLatin1String("EvErrStartXAFSMeas")) {
        c = { Input::ErrStart, 1, {} };
    } else {
        return;
    }
    actions << QStringLiteral("target:") + c.describe();
    input(c);
}

QVector<int> TestExecRandom::randomSchedule(std::mt19937& rng)
{
    QVector<int> all;
    for (int i = 0; i < int(pool.size()); ++i)
        all << i;
    std::shuffle(all.begin(), all.end(), rng);
    // Mostly one to three entries; now and then an empty schedule.
    const int n = std::uniform_int_distribution<int>(0, 19)(rng) == 0
        ? 0
        : std::uniform_int_distribution<int>(1, 3)(rng);
    return all.mid(0, n);
}

bool TestExecRandom::checked(const QString& where)
{
    // What the client wrote was emitted before. The executor may still be in the
    // middle of that emission (its call to the client queued, the one to the
    // model not yet), so the transcript is read first, then the executor is
    // let finish what it is doing and its record is taken in.
    transcript->poll();
    const int received = transcript->commands.size();
    syncWithExecutor();
    QString fault = model->error;
    // The target can only have received what the executor emitted, in its order.
    const QStringList& got = transcript->commands;
    if (fault.isEmpty() && received > model->commands.size()) {
        fault = QStringLiteral("the target received %1 commands, the executor emitted %2")
                    .arg(received)
                    .arg(model->commands.size());
    }
    for (; fault.isEmpty() && transcriptChecked < received; ++transcriptChecked) {
        if (got.at(transcriptChecked) != model->commands.at(transcriptChecked)) {
            fault = QStringLiteral("the target received \"%1\" as command %2, the executor "
                                   "emitted \"%3\"")
                        .arg(got.at(transcriptChecked))
                        .arg(transcriptChecked)
                        .arg(model->commands.at(transcriptChecked));
        }
    }
    if (fault.isEmpty())
        return true;
    QTest::qFail(qPrintable(QStringLiteral("%1 (seed %2, %3); inputs: %4")
                                .arg(fault, QString::number(seed), where,
                                    actions.join(QStringLiteral(" ")))),
        __FILE__, __LINE__);
    return false;
}

bool TestExecRandom::runSequence(int index, std::mt19937& rng)
{
    actions.clear();
    model->resetCounts();
    const int transcriptStart = transcript->commands.size();
    const QString where = QStringLiteral("sequence %1").arg(index);
    const auto pick
        = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto stopCall = [&pick] { return Call { Input::Stop, pick(0, 4) == 0 ? 0 : 1, {} }; };
    const auto resumeCall = [&pick] { return Call { Input::Resume, pick(0, 2), {} }; };
    const auto doInput = [this](const Call& c) {
        actions << c.describe();
        input(c);
    };

    doInput({ Input::Start, 0, randomSchedule(rng) });
    const int steps = pick(3, 6);
    for (int step = 0; step < steps; ++step) {
        // Time spent waiting only matters while a run is active: an idle
        // executor mostly gets the user's orders, now and then a short wait in
        // which nothing may reach the target.
        QCoreApplication::sendPostedEvents();
        int r = pick(0, 99);
        if (!model->running)
            r = r < 5 ? 0 : std::uniform_int_distribution<int>(26, 89)(rng);
        if (r < 18) {
            const int ms = pick(0, 15);
            actions << QStringLiteral("wait(%1)").arg(ms);
            QTest::qWait(ms);
        } else if (r < 26) {
            // Until the executor does something of its own.
            actions << QStringLiteral("waitForOutput");
            const int seen = model->commands.size() + model->finishesSeen;
            waitUntil([&] { return model->commands.size() + model->finishesSeen != seen; }, 30);
        } else if (r < 37) {
            doInput(stopCall());
        } else if (r < 53) {
            doInput(resumeCall());
        } else if (r < 58) {
            doInput({ Input::Start, 0, randomSchedule(rng) });
        } else if (r < 65) {
            doInput({ Input::Moving, pick(0, 1), {} });
        } else if (r < 73) {
            doInput({ Input::Measuring, pick(0, 1), {} });
        } else if (r < 78) {
            doInput({ Input::ErrStart, pick(0, 2) == 0 ? 0 : 1, {} });
        } else if (r < 80) {
            doInput({ Input::Ready, pick(0, 1), {} });
        } else if (r < 90) {
            // The GUI thread is held up (the user drags a window), so the reads the
            // executor asks for meanwhile wait; then the user's order comes first.
            const int ms = pick(5, 15);
            actions << QStringLiteral("busy(%1)").arg(ms);
            QThread::msleep(ulong(ms));
            const int which = pick(0, 2);
            doInput(which == 0   ? stopCall()
                    : which == 1 ? resumeCall()
                                 : Call { Input::Start, 0, randomSchedule(rng) });
        } else {
            actions << QStringLiteral("waitForFinish");
            QCoreApplication::sendPostedEvents();
            waitUntil([this] { return !model->running; }, 60);
        }
        if (!checked(where))
            return false;
    }

    // The last finish: either the run ends of its own, or the user stops it.
    QCoreApplication::sendPostedEvents();
    if (model->running && pick(0, 3) == 0) {
        actions << QStringLiteral("waitForFinish");
        waitUntil([this] { return !model->running; }, 80);
    }
    doInput({ Input::Stop, 1, {} });
    QCoreApplication::sendPostedEvents();
    if (!checked(where))
        return false;
    if (model->running) {
        QTest::qFail(qPrintable(QStringLiteral("the model still runs after a stop (seed %1, %2)")
                                    .arg(seed)
                                    .arg(where)),
            __FILE__, __LINE__);
        return false;
    }

    // Idle now: the target gets what was emitted, and nothing more.
    const int emitted = model->commands.size();
    if (!waitUntil(
            [&] {
                transcript->poll();
                return transcript->commands.size() >= emitted;
            },
            5000)) {
        QTest::qFail(
            qPrintable(QStringLiteral("the target received %1 of %2 commands (seed %3, %4)")
                           .arg(transcript->commands.size())
                           .arg(emitted)
                           .arg(seed)
                           .arg(where)),
            __FILE__, __LINE__);
        return false;
    }
    if (!checked(where))
        return false;

    // Every entry's Start, as the target saw it, once per run of the entry.
    QVector<int> startsReceived(int(pool.size()), 0);
    int entry = -1;
    for (int i = transcriptStart; i < transcript->commands.size(); ++i) {
        const QString& cmd = transcript->commands.at(i);
        for (int p = 0; p < int(pool.size()); ++p) {
            if (cmd == pool[std::size_t(p)].atom)
                entry = p;
        }
        if (cmd == QLatin1String("Start")) {
            if (entry < 0) {
                QTest::qFail(qPrintable(QStringLiteral("a Start before any entry (seed %1, %2)")
                                            .arg(seed)
                                            .arg(where)),
                    __FILE__, __LINE__);
                return false;
            }
            ++startsReceived[entry];
        }
    }
    if (startsReceived != model->startsSent) {
        QStringList got;
        QStringList sent;
        for (int p = 0; p < int(pool.size()); ++p) {
            got << QString::number(startsReceived.at(p));
            sent << QString::number(model->startsSent.at(p));
        }
        QTest::qFail(
            qPrintable(QStringLiteral("Starts received %1, runs %2 (seed %3, %4); "
                                      "inputs: %5")
                           .arg(got.join(QLatin1Char(',')), sent.join(QLatin1Char(',')),
                               QString::number(seed), where, actions.join(QStringLiteral(" ")))),
            __FILE__, __LINE__);
        return false;
    }
    // A target still measuring would refuse the next sequence's move; let it end.
    waitUntil([this] { return !targetMeasuring; }, 200);
    return true;
}

void TestExecRandom::randomOrders()
{
    seed = seedFromEnvironment();
    const int sequences = sequencesFromEnvironment();
    qInfo("seed %u, %d sequences (set TARVOQ_EXECRANDOM_SEED / TARVOQ_EXECRANDOM_SEQUENCES "
          "to change)",
        seed, sequences);

    // Warnings of the executor's own (none expected) would fail below.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < sequences; ++i) {
        std::seed_seq seq { seed, quint32(i) };
        std::mt19937 rng(seq);
        if (!runSequence(i, rng))
            return;
    }
    qInfo("%d sequences in %lld ms; %d commands; resume(FromHere) went on from phase 0 %d "
          "times and at its phase %d times",
        sequences, clock.elapsed(), int(model->commands.size()), model->fromHereRestarts,
        model->fromHereContinues);
    QStringList tally;
    for (auto it = model->tally.cbegin(); it != model->tally.cend(); ++it)
        tally << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    qInfo("%s", qPrintable(tally.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestExecRandom)
#include "tst_execrandom.moc"
