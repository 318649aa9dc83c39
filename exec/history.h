#pragma once

#include "text/localtimes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

class HistorySpool;
class QLockFile;
class QSqlQuery;
class QVariant;

// What every run did, kept in an SQLite file or on a PostgreSQL server
// (postgresql://USER@HOST[:PORT]/DBNAME): the run (when, which schedule file
// and its SHA-256, how it ended, who started it, on which beamline), each
// entry it ran with
// its values as a schedule CSV line, phase times, outcome and the target's
// reason, and every line sent to or received from the target.
//
// Each step (a run or entry begun, a phase, an end) is one transaction; the
// lines exchanged are kept in memory and written with the next step, or at
// the latest 500 ms after they came. The statements of the steps are prepared
// once when the file is opened. The file is in WAL mode with
// synchronous=NORMAL, so a step costs no flush to disk.
//
// A run must never depend on its history: once the file cannot be written
// (no folder, a corrupt file, a full disk) the problem is told once through
// problem() and every later call returns quietly. Nothing here throws.
//
// Runs left open by a program that died (a crash, kill -9) are closed as
// "interrupted" by the next open(), their running entry too. Each open
// history holds a lock file beside the database, so a run another living
// program is writing (the window and a command-line run at once) stays open.
//
// Times read back are in the system's local time, its zone read once per
// instance (see LocalTimes).
//
// A history on a server is written through a local spool (HistorySpool): a
// step costs what it costs in a file, whether the server is there or not,
// and the server gets it moments later. Reading reads the server, connecting
// when it is first asked and again after the server was lost.
//
// Use an instance from one thread, the one that opened it. Several instances
// may coexist: each has its own connection.
class RunHistory : public QObject
{
    Q_OBJECT

public:
    struct Run
    {
        qint64 id = -1;
        QDateTime started;
        QDateTime ended; // invalid while the run goes on
        QString scheduleFile;
        QString scheduleHash;
        // "running", "finished", "failed", "stopped" or "interrupted".
        QString outcome;
        QString startedBy; // "window" or "command line"
        QString beamline; // empty for runs recorded before beamlines were
    };

    // Where a run was measured: the relay as host:port, the target's node
    // on it and the beamline. What is learned of one station says nothing of
    // another.
    struct Station
    {
        QString relay;
        QString target;
        QString beamline;
    };

    struct Entry
    {
        qint64 run = -1;
        int index = 0; // the entry's step in its run
        QString values; // the entry as a line of its schedule file
        QDateTime started;
        QDateTime moveEnded;
        QDateTime measurementStarted;
        QDateTime measurementEnded;
        QDateTime ended;
        QString outcome; // "running" until entryEnded gives one
        QString reason;
        qint64 id = -1; // the entry's place in the file: later entries have larger ones
    };

    struct Message
    {
        qint64 run = -1;
        QDateTime time;
        QString direction; // "sent" or "received"
        QString line;
        qint64 id = -1; // later lines have larger ones
    };

    // Which runs a page of runs holds: those that ended with the outcome
    // (any when empty), measured on the beamline (any when empty) and
    // started at from or later and before until (no bound where the time is
    // not valid).
    struct RunFilter
    {
        QString outcome;
        QDateTime from;
        QDateTime until;
        QString beamline;
    };

    explicit RunHistory(QObject* parent = nullptr);
    // Writes the lines still kept in memory and closes the file.
    ~RunHistory() override;

    // history.sqlite in the application's data folder, which is created.
    static QString defaultPath();
    // The SHA-256 of a file's contents in hex; empty when it cannot be read.
    static QString fileHash(const QString& path);

    // Opens (or creates) the history at path and closes the runs dead
    // programs left open. On failure also tells problem(). For a server the
    // spool is opened, and the server is reached in the background.
    bool open(const QString& path, QString* error = nullptr);
    // Opens the history at path to read it only, from any thread that then
    // uses the instance: no table is made, no run closed, and the writing
    // calls do nothing. False when there is no such history.
    bool openToRead(const QString& path, QString* error = nullptr);
    void close();
    bool isOpen() const;
    // True once a problem was told: writing calls do nothing from then on.
    bool isBroken() const { return broken; }
    QString path() const { return filePath; }
    // Whether path names a server rather than a file.
    static bool isServer(const QString& path);
    // Waits at most msecs until what was written has reached the server;
    // true at once for a file.
    bool waitUntilSent(int msecs);

    // Writing. A time that is not valid stands for now. A run of -1 (what
    // beginRun returns on a broken history) is ignored. On a server the run
    // beginRun gives is the spool's number for it, for the calls that write
    // it; runs read back carry the ids the server gave them.
    qint64 beginRun(const QString& scheduleFile, const QString& scheduleHash,
        const QString& startedBy, const QDateTime& time, const Station& station = Station());
    void entryStarted(qint64 run, int index, const QString& valuesLine, const QDateTime& time);
    // phaseName: "moveEnd", "measurementStart" or "measurementEnd". Applies
    // to the latest entry of the run with the index, as do entryEnded.
    void entryPhase(qint64 run, int index, const QString& phaseName, const QDateTime& time);
    // outcome: "finished", "failed", "stopped" or "interrupted".
    void entryEnded(qint64 run, int index, const QString& outcome, const QString& reason,
        const QDateTime& time);
    // direction: "sent" or "received". Kept in memory until the next step.
    void message(qint64 run, const QString& direction, const QString& line, const QDateTime& time);
    // outcome: "finished", "failed" or "stopped".
    void endRun(qint64 run, const QString& outcome, const QDateTime& time);
    // Writes the lines kept in memory now.
    void flush();

    // Reading; the lines kept in memory are written first. Runs come newest
    // first, entries and messages in the order they were written.
    QVector<Run> runs();
    QVector<Entry> entries(qint64 run);
    QVector<Message> messages(qint64 run);
    // A page of runs, newest first: up to limit runs older than the run
    // before, from the newest when before is negative.
    QVector<Run> runsBefore(qint64 before, int limit);
    QVector<Run> runsBefore(qint64 before, int limit, const RunFilter& filter);
    // A page of a run's entries in the order they were written: up to limit
    // entries written after the entry with the id after (from the first when
    // it is negative).
    QVector<Entry> entriesAfter(qint64 run, qint64 after, int limit);
    // The same for the run's entries that ended with one of the outcomes.
    QVector<Entry> entriesEndedAs(qint64 run, const QStringList& outcomes, qint64 after, int limit);
    // The beamlines of the runs, in their order.
    QStringList beamlines();
    // Whether the run has an entry that ended with one of the outcomes.
    bool hasEntryEndedAs(qint64 run, const QStringList& outcomes);
    // A page of the lines a run exchanged, in the order they were written: up
    // to limit lines written after the line with the id after.
    QVector<Message> messagesAfter(qint64 run, qint64 after, int limit);
    // The entries of the latest maxRuns runs, newest run first and each run's
    // entries in the order they were written, handed to visit one by one
    // from one query; visit returns false to stop. False when the history
    // cannot be read.
    // With a station, only the runs measured there count; on its beamline,
    // or before beamlines were recorded.
    bool readLatestEntries(int maxRuns, const std::function<bool(const Entry&)>& visit,
        const Station* station = nullptr);
    // The run's entries as CSV with a header line: index (counted from 1 as
    // the schedule's entries are), started and ended in local time with its
    // offset from UTC (ISO 8601), outcome, reason, then the fields of the
    // entry's schedule line, each in a column under its caption.
    bool exportRunCsv(qint64 run, const QString& path);
    // The answer of PRAGMA integrity_check: "ok" for a sound file.
    QString integrityCheck();

signals:
    void problem(const QString& message);
    // Of a server: holding, the server cannot be reached and the history is
    // held locally; else what was held has reached it.
    void notice(const QString& message, bool holding);

private:
    struct PendingMessage
    {
        qint64 run;
        QString time;
        QString direction;
        QString line;
    };

    struct Statements;

    bool openDatabase(QString* error);
    bool openServer(QString* error);
    // For a server: connected, or connecting now unless it was tried a moment ago.
    bool readable();
    // A read failed: a server connection is dropped, to be made again.
    void readFailed();
    bool prepareStatements(QString* error);
    bool closeDeadRuns(QString* error);
    bool closeRun(qint64 run, QString* error);
    QString lockPathOf(const QString& owner) const;
    // True when a write may go ahead.
    bool writable() const;
    // Runs work() and writes the kept lines in one transaction; a failure
    // makes the history broken.
    template <typename Work> void step(const char* what, Work work);
    // Of two statements updating the latest entry of the run with the index,
    // the one by the entry's row when this history began it, else the one
    // searching it; either with the entry bound from the value first on.
    QSqlQuery& entryUpdate(QSqlQuery& byRow, QSqlQuery& byIndex, qint64 run, int index, int first);
    bool writePending(QString* error);
    void fail(const QString& what);
    bool exec(QSqlQuery& query, QString* error);
    bool addConnection(const QString& options, QString* error);
    Run runOf(const QSqlQuery& query);
    Entry entryOf(const QSqlQuery& query);
    QDateTime timeOf(const QVariant& v);

    QString connectionName;
    QString filePath;
    bool server = false;
    QString serverUrl; // what may be shown of the server's address
    std::unique_ptr<HistorySpool> spool;
    QElapsedTimer lastConnect;
    QSqlDatabase db;
    std::unique_ptr<Statements> statements;
    // The entry this history began last, to find its row without a search.
    qint64 lastEntryRun = -1;
    int lastEntryIndex = -1;
    qint64 lastEntryRow = -1;
    QString owner;
    std::unique_ptr<QLockFile> ownerLock;
    bool broken = false;
    bool readOnly = false;
    LocalTimes localTimes;
    QVector<PendingMessage> pending;
    QTimer flushTimer;
};
