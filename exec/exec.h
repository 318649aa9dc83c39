#pragma once

#include "orvo/amsg.h"
#include "schedule/entryvalue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class QThread;
class QTimer;
class Exec;

class OrvoClient;

// The four flags the executor acts on, kept by the executor's thread. Every
// change, and the target's last error text, is told by the executor's
// signals, which a status panel follows.
class ExecFlags
{
public:
    explicit ExecFlags(Exec* owner);

    bool targetIsReady() const { return m_targetIsReady; }
    bool mainThIsMoving() const { return m_mainThIsMoving; }
    bool inXafsMeas() const { return m_inXafsMeas; }
    bool errStartingXafsMeas() const { return m_errStartingXafsMeas; }
    void setTargetIsReady(bool f);
    void setMainThIsMoving(bool f);
    void setInXafsMeas(bool f);
    void setErrStartingXafsMeas(bool f);
    void setErrMsg(const QString& msg);
    void showPanel(bool f);
    // The thread the flags were made in, the GUI thread of a window.
    QThread* thread() const { return m_thread; }

private:
    Exec* m_owner;
    QThread* m_thread;
    bool m_targetIsReady = false;
    bool m_mainThIsMoving = false;
    bool m_inXafsMeas = false;
    bool m_errStartingXafsMeas = false;
};

// An entry as the executor receives it for one phase: a copy of the entry's
// value at that moment and of the entry run before it.
struct EntryRead
{
    quint64 serial = 0;
    bool present = false;
    EntryValue entry;
    bool beforePresent = false;
    EntryValue before;
};
Q_DECLARE_METATYPE(EntryRead)

// Runs a schedule against the target measurement program: for each entry in
// turn it sends the commands that select element and edge, move the
// monochromator, describe the blocks and start the measurement, waiting
// between them while the target reports its main axis moving or a
// measurement running. A 10 ms timer advances four phases per entry.
//
// The executor lives in a thread of its own and is driven by queued calls.
// A run is a list of entry ids; when a phase needs an entry the executor asks
// the schedule's owner for it (entryWanted) and waits for a copy of the
// entry's current value (entryArrived), so an edit made before the phase is
// what is sent. No call ever blocks on another thread, so the thread can be
// stopped at any moment. The owner stops and waits for the thread, then
// destroys the executor in the thread it was made in.
class Exec : public QObject
{
    Q_OBJECT

public:
    enum ResumeMode { FromHere = 0, FromInit = 1, FromNext = 2 };
    Q_ENUM(ResumeMode)

    // The largest number of blocks an entry can ask for (its Blocks field).
    static constexpr int maxBlocks = EntryValue::blocksMaximum;

    // Create in the GUI thread, then move to the executor's thread.
    explicit Exec(QObject* parent = nullptr);
    ~Exec() override;

signals:
    void execNext();
    void finished(bool ok);
    void executing(int step);
    void sendOk(const AMsg& aMsg);
    void sendAns(const AMsg& aMsg, const QString& ans);
    void sendEvent(const QString& fromCh, const QString& event);
    void sendCmd(const QString& fromCh, const QString& to, const QString& cmd);
    void sendCmdV(const QString& fromCh, const QString& to, const QString& cmd, const QString& val);
    // The entry with the id is needed, with the one run before it (0: none);
    // the answer goes to entryArrived with the same serial. For the first
    // phase of an entry whose blocks come from a file, the file is loaded
    // into the entry first.
    void entryWanted(quint64 serial, quint64 id, quint64 beforeId, bool firstPhase);
    // The entry at this step of the run has ended: its measurement is over.
    void entryFinished(int step);
    // The flags as they are set, each time, and the target's error text (empty:
    // none), for a status panel; emitted in the executor's thread.
    void targetIsReadyChanged(bool f);
    void mainThIsMovingChanged(bool f);
    void inXafsMeasChanged(bool f);
    void errStartingXafsMeasChanged(bool f);
    void errMsgChanged(const QString& msg);
    // showExecStat: the status panel is to be shown or hidden.
    void execStatShown(bool f);

private slots:
    void startOneSchedule();
    void oneScheduleFinished();
    void ticExec();
    // Runs in this thread as it ends.
    void threadFinishing();

public slots:
    // May also be called in the GUI thread: it only asks a status panel to
    // show or hide itself (execStatShown).
    void showExecStat(bool f);
    void setTargetIsReady(bool f);
    void setMainThIsMoving(bool f);
    void setInXafsMeas(bool f);
    void setErrStartingXAFSMeas(bool f, const QString& msg);
    // The client the commands go through, the target's channel on the relay.
    void setup(OrvoClient* s, const QString& targetChannel);
    // The same; the name the run session calls.
    void setupClient(OrvoClient* s, const QString& targetChannel);
    void start(const QVector<quint64>& ss);
    // The answer to entryWanted.
    void entryArrived(const EntryRead& read);
    void stop(bool ok);
    void resume(Exec::ResumeMode mode);
    // A stop that lets the running entry finish: the run then ends on it as a
    // stop does, so that Resume with Next goes on after it. False takes it back.
    void stopAfterCurrent(bool f);

private:
    void sendToTarget(const QString& cmd);
    // Before a signal to the GUI thread.
    void handOverToGui();
    void requestEntry(bool firstPhase);
    void sendTarget(const EntryRead& r);
    void sendSetup(const EntryRead& r);
    void skipGoneEntry();

    OrvoClient* orvo = nullptr;
    QString targetCh;
    bool running = false;
    bool stopAfterThis = false;
    int current = 0;
    QVector<quint64> ss;
    QTimer* timer = nullptr;
    int phase = 0;
    ExecFlags ctrl;

    // Serial number of the entry the executor waits for; 0 when it waits for none.
    quint64 pendingRead = 0;
    quint64 readSerial = 0;
};

Q_DECLARE_METATYPE(Exec::ResumeMode)
