#pragma once

#include "exec/entrysource.h"
#include "exec/exec.h"
#include "orvo/amsg.h"
#include "orvo/orvoclient.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "ui/execctrl.h"
#include "ui/orvo.h"

#include "tests/common/testsupport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <memory>

// Plays the main window's part around an executor: the Orvo client logged in to
// the relay as "pirsel" and following the target's events, the schedule as a
// list of entry values answering the executor's requests for entries, the
// executor in a thread of its own, the target's events turned into the four
// flags, and the executor's progress recorded in this (the GUI) thread.
class ExecWorld : public QObject
{
    Q_OBJECT

public:
    explicit ExecWorld(testsupport::SimFixture& fixture);
    // Ends the executor's thread and waits for it, as the main window does.
    ~ExecWorld() override;

    // Fills the process-wide tables an entry needs (X-ray data, crystals, options).
    static bool loadReferenceData();

    // Logs the client in, follows the target and sets the executor up.
    bool connectToRelay(int timeoutMs = 10000);

    // A new entry as the main window makes one, then chosen as a user would:
    // the element, Step scan, user-defined blocks in eV with the given starts
    // (one more than blocks) and points, and the times text.
    static EntryValue newEntry(const QStringList& starts, const QList<int>& points,
        const QString& times, const QString& element = QStringLiteral("Cu"));
    // Sets the rows of the entry's active set: starts as typed, points per block.
    static void setRows(EntryValue& entry, const QStringList& starts, const QList<int>& points);

    // Waits until the run has ended count times in all.
    bool waitForFinishes(int count, int timeoutMs = 10000);
    // Waits until the target has received count commands in all.
    bool waitForCommands(int count, int timeoutMs = 10000);
    QStringList commands() const { return fixture.targetCommands(); }

    Orvo orvo;
    // The schedule; source answers the executor's requests from it.
    ScheduleList list;
    EntrySource source;
    std::unique_ptr<Exec> exec;
    QThread thread;
    // The status panel, following the executor's flags.
    ExecCtrl panel;
    // Progress as the main window sees it, in arrival order.
    QList<int> executed;
    QList<bool> finishes;
    // Commands as the executor emitted them, received in this thread.
    QStringList emitted;

signals:
    void setupExec(OrvoClient* s, const QString& targetCh);
    void startExec(const QVector<quint64>& ss);
    void stopExec(bool ok);
    void resumeExec(Exec::ResumeMode mode);
    void setTargetIsReady(bool f);
    void setMainThIsMoving(bool f);
    void setInXafsMeas(bool f);
    void setErrStartingXAFSMeas(bool f, const QString& msg);

    void noticed();

private slots:
    void anyEvent(const AMsg& msg);
    void noticedExecuting(int idx);
    void noticedExecFinished(bool ok);

private:
    testsupport::SimFixture& fixture;
};
