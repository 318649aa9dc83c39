#pragma once

#include "exec/runsession.h"
#include "schedule/schedulelist.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <memory>

class OrvoClient;

// Runs a schedule without a display: it reads the schedule, checks it, logs
// in to the relay as the window would, and runs the entries through the same
// run session as the window, printing a line per step. The process's exit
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
        QString historyFile; // empty: the configured one or the default; "-": none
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
    void step(int position, RunSession::Phase phase);

    Options options;
    FILE* out;
    FILE* err;
    ScheduleList list;
    std::unique_ptr<OrvoClient> client;
    std::unique_ptr<RunSession> session;
    QTimer connectTimer;
    bool everReady = false;
    bool finished = false;
};

// The command line of the program beyond its single-dash options: --run,
// --check, --history, --force, --help, --version. Returns -1 when none of
// them is given (the window starts as before), else the exit status.
int runCommandLine(int argc, char** argv);
