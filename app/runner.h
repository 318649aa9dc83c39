#pragma once

#include "exec/entrysource.h"
#include "exec/estimate.h"
#include "exec/exec.h"
#include "exec/runrecorder.h"
#include "schedule/schedulelist.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

class AMsg;
class Notifier;
class OrvoClient;

// Runs a schedule without a display: it reads the schedule, checks it, logs
// in to the relay as the window would, waits for the target, runs the entries
// with the same executor and prints a line per step. The process's exit
// status tells how it ended (see Status).
class HeadlessRun : public QObject
{
    Q_OBJECT

public:
    enum Status { AllRan = 0, FailedOrStopped = 1, BadInputOrNoConnection = 2 };

    struct Options
    {
        QString scheduleFile;
        bool force = false; // run although the check found errors
        QString historyFile; // empty: the default; "-": none
        int connectTimeoutMs = 15000;
    };

    // The configuration and the reference tables must be loaded.
    HeadlessRun(const Options& options, FILE* out = stdout, FILE* err = stderr);
    ~HeadlessRun() override;

    // Starts; the outcome comes with done(status).
    void start();
    // Stops the run as Stop does (the entry running is recorded as stopped).
    void stop();
    // SIGINT and SIGTERM call stop(); once per process.
    void stopOnSignals();

signals:
    void done(int status);

private:
    void finish(int status);
    void say(const QString& line);
    void complain(const QString& line);
    void step(int position, const QString& phase);
    void orvoReady();
    void targetReady();
    void anyAns(const AMsg& msg);
    void anyEvent(const AMsg& msg);
    void executing(int position);
    void entryFinished(int position);
    void execFinished(bool ok);
    void relayLost();
    void notify(const QString& event, const QString& summary, const QString& body);
    double estimateFrom(int position) const;

    Options options;
    FILE* out;
    FILE* err;
    ScheduleList list;
    EntrySource source;
    std::unique_ptr<OrvoClient> client;
    std::unique_ptr<Exec> exec;
    QThread execThread;
    std::unique_ptr<Notifier> notifier;
    RunRecorder recorder;
    QTimer connectTimer;
    QString targetName;
    QString targetCh;
    QStringList initCmdsOnOrvo;
    QStringList initCmdsOnTarget;
    QVector<quint64> ids;
    Overheads overheads;
    bool targetIsReady = false;
    bool running = false;
    bool stopRequested = false;
    bool relayWasLost = false;
    bool finished = false;
    int position = -1;
    int entriesDone = 0;
    QDateTime runStarted;
    QElapsedTimer entryClock;
    QString lastError;
};

// The command line of the program beyond its single-dash options: --run,
// --check, --history, --force, --help, --version. Returns -1 when none of
// them is given (the window starts as before), else the exit status.
int runCommandLine(int argc, char** argv);
