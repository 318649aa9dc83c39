#pragma once

#include "exec/history.h"
#include "exec/historydatabase.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <QVector>

#include <memory>

class QLockFile;

// The way a run's history reaches a server without ever waiting for it: each
// step is written at once to a local SQLite file (the spool, in WAL mode, as
// cheap as a history file) and a sender on a thread of its own hands the
// steps to the server in the order they were written, each batch in one
// transaction that also notes how far the spool has come, so that nothing
// arrives twice. What the server has taken leaves the spool. While the
// server is away the spool keeps everything, also across a restart of the
// program, and the sender tries again every second.
//
// Runs have numbers of the spool's own until the server gives them theirs;
// the server notes each run's spool and number beside it. Several programs
// on one machine may write one spool; one of them sends at a time.
//
// Once the server cannot be reached while steps wait, the user is told so
// once through notice(), and again when everything has reached it.
//
// Use from the thread that opened it.
class HistorySpool : public QObject
{
    Q_OBJECT

public:
    explicit HistorySpool(QObject* parent = nullptr);
    // Sends what waits for at most a moment when the server takes it, then
    // stops the sender; the rest is sent by the next program.
    ~HistorySpool() override;

    // The spool of the server in the application's data folder.
    static QString defaultPathFor(const historydb::ServerAddress& server);

    bool open(const QString& path, const historydb::ServerAddress& server, QString* error);
    bool isBroken() const { return broken; }
    QString path() const { return spoolPath; }

    qint64 beginRun(const QString& scheduleFile, const QString& scheduleHash,
        const QString& startedBy, const QDateTime& time, const RunHistory::Station& station);
    void entryStarted(qint64 run, int index, const QString& valuesLine, const QDateTime& time);
    void entryPhase(qint64 run, int index, const QString& phaseName, const QDateTime& time);
    void entryEnded(qint64 run, int index, const QString& outcome, const QString& reason,
        const QDateTime& time);
    void message(qint64 run, const QString& direction, const QString& line, const QDateTime& time);
    void endRun(qint64 run, const QString& outcome, const QDateTime& time);
    void flush();

    // Waits at most msecs until everything written has reached the server;
    // false when something is still held, at once when the server cannot be
    // reached. Notices due are told before it returns.
    bool waitUntilSent(int msecs);

signals:
    // The spool cannot be written (it is broken from then on), or the
    // server refuses what is sent.
    void problem(const QString& message);
    // holding: the server cannot be reached and the history is held in the
    // spool; else everything held has reached the server.
    void notice(const QString& message, bool holding);

private:
    struct Sender;
    struct PendingMessage
    {
        qint64 run;
        QString time;
        QString direction;
        QString line;
    };

    bool openFile(QString* error);
    bool closeDeadRuns(QString* error);
    // One transaction: the messages kept, then the op.
    bool write(const char* what, const QString& op, qint64 run, int index, const QString& time,
        const QStringList& fields, qint64* seq = nullptr);
    bool insertOp(const QString& op, qint64 run, const QVariant& index, const QString& time,
        const QStringList& fields, qint64* seq, QString* error);
    void fail(const QString& what);
    void wakeSender();
    // Reads what the sender last found and tells what is due.
    Q_INVOKABLE void takeReport();
    void stopSender(int drainMsecs);

    QString spoolPath;
    historydb::ServerAddress server;
    QString connectionName;
    QSqlDatabase db;
    QString owner;
    std::unique_ptr<QLockFile> ownerLock;
    std::unique_ptr<Sender> sender;
    QVector<PendingMessage> pending;
    QTimer flushTimer;
    bool broken = false;
    bool toldHolding = false;
    QString toldProblem;
};
