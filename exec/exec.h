#pragma once

#include "exec/execctrl.h"
#include "orvo/amsg.h"
#include "orvo/orvo.h"
#include "schedule/scheduleedit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <array>
#include <mutex>

class QTimer;
class Exec;

namespace execdetail {

// What phase 0 sends, read from an entry in the GUI thread.
struct TargetRead
{
    bool present = false;
    int atom = -1;
    int edge = 0;
    double firstPosition = 0.0;
    // The first entry, or one whose first block starts elsewhere than that of
    // the entry before it.
    bool newPosition = true;
};

// The largest number of blocks an entry can ask for (its Blocks field).
constexpr int maxBlocks = 10;

// What phase 1 sends, read likewise.
struct SetupRead
{
    bool present = false;
    int scanType = 0;
    int blockDefType = 0;
    int stdBlockType = 0;
    int blockUnit = 0;
    int blocks = 0;
    std::array<double, maxBlocks + 1> positions {};
    std::array<double, maxBlocks> times {};
    std::array<int, maxBlocks> points {};
};

// Where the two threads hand the schedule and the reads to each other; every
// field is touched only under the mutex.
struct ReadBox
{
    std::mutex mutex;
    QVector<ScheduleEdit*> schedule;
    quint64 targetId = 0;
    TargetRead target;
    quint64 setupId = 0;
    SetupRead setup;
};

// The executor's reader of entries, living in the GUI thread: it keeps a
// guard for each entry of the run, so that an entry deleted meanwhile reads as
// gone, and answers each read request with a queued call to the executor.
class EntryReader : public QObject
{
    Q_OBJECT

public:
    EntryReader(ReadBox& box, Exec& exec);

public slots:
    void takeSchedule();
    void readTarget(int index, quint64 id);
    void readSetup(int index, quint64 id);

private:
    ScheduleEdit* entryAt(int index) const;

    ReadBox& box;
    Exec& exec;
    QVector<QPointer<ScheduleEdit>> entries;
};

} // namespace execdetail

// Runs a schedule against the target measurement program: for each entry in
// turn it sends the commands that select element and edge, move the
// monochromator, describe the blocks and start the measurement, waiting
// between them while the target reports its main axis moving or a
// measurement running. A 10 ms timer advances four phases per entry.
//
// The executor lives in a thread of its own and is driven by queued calls.
// The entries and the status panel are widgets of the GUI thread: every read
// of an entry is carried out there and its result comes back as a queued
// call, which the executor waits for before it sends what depends on it. No
// call ever blocks on the GUI thread, so the thread can be stopped at any
// moment. The owner stops and waits for the thread, then destroys the
// executor in the GUI thread (the panel and the reader are members of it).
class Exec : public QObject
{
    Q_OBJECT

public:
    enum ResumeMode { FromHere = 0, FromInit = 1, FromNext = 2 };
    Q_ENUM(ResumeMode)

    static constexpr int maxBlocks = execdetail::maxBlocks;

    // Create in the GUI thread, then move to the executor's thread.
    explicit Exec(QObject* parent = nullptr);
    ~Exec() override;

    // The status panel, a window of the GUI thread.
    ExecCtrl* statusPanel() { return &ctrl; }

signals:
    void execNext();
    void finished(bool ok);
    void executing(int step);
    void sendOk(const AMsg& aMsg);
    void sendAns(const AMsg& aMsg, const QString& ans);
    void sendEvent(const QString& fromCh, const QString& event);
    void sendCmd(const QString& fromCh, const QString& to, const QString& cmd);
    void sendCmdV(const QString& fromCh, const QString& to, const QString& cmd, const QString& val);

private slots:
    void startOneSchedule();
    void oneScheduleFinished();
    void ticExec();
    // The GUI thread has read an entry for the request id.
    void targetReadArrived(quint64 id);
    void setupReadArrived(quint64 id);
    // Runs in this thread as it ends.
    void threadFinishing();

public slots:
    // May also be called in the GUI thread: it only shows or hides the panel.
    void showExecStat(bool f);
    void setTargetIsReady(bool f);
    void setMainThIsMoving(bool f);
    void setInXafsMeas(bool f);
    void setErrStartingXAFSMeas(bool f, const QString& msg);
    void setup(Orvo* s, const QString& targetChannel);
    void start(const QVector<ScheduleEdit*>& ss);
    void stop(bool ok);
    void resume(Exec::ResumeMode mode);

private:
    void sendToTarget(const QString& cmd);
    // Before a signal to the GUI thread.
    void handOverToGui();
    void requestRead(const char* slot);
    void skipGoneEntry();

    Orvo* orvo = nullptr;
    QString targetCh;
    bool running = false;
    int current = 0;
    QVector<ScheduleEdit*> ss;
    QTimer* timer = nullptr;
    int phase = 0;
    ExecCtrl ctrl;

    // Serial number of the read the executor waits for; 0 when it waits for none.
    quint64 pendingRead = 0;
    quint64 readSerial = 0;
    execdetail::ReadBox box;
    execdetail::EntryReader reader;
};

Q_DECLARE_METATYPE(Exec::ResumeMode)
