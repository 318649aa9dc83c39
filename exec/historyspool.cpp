/*
 * Records run history for a PostgreSQL server by way of a local SQLite outbox, so recording does
 * not wait for the network. HistorySpool appends numbered steps in the caller's thread and wakes a
 * Sender thread. The sender applies them in batches, each in one server transaction that also
 * stores the highest number applied, and then deletes them locally; that stored number lets a
 * batch be repeated without taking effect twice. The threads use separate connections and share
 * wishes and a Report under one mutex. open() comes before any recording, since it creates the
 * file and starts the sender.
 */
#include "exec/historyspool.h"

#include "app/privatefiles.h"
#include "exec/racecheck.h"
#include "text/logcategories.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <array>
#include <condition_variable>
#include <mutex>

namespace {

// Lines kept beyond this are written at once, whatever the timer says.
constexpr int pendingLimit = 2000;
// The first message kept starts this delay and later ones do not restart it, so a steady stream of
// messages cannot put off the write.
constexpr int flushDelayMs = 500;
// How often the sender tries a server that could not be reached.
constexpr int retryMs = 1000;
// How often it looks for steps another program wrote into the spool.
constexpr int idleMs = 1000;
// At most this many steps go in one transaction.
constexpr int batchSize = 512;
// What a program going away waits for the server at most.
constexpr int closeDrainMs = 3000;

// The spool: each step an op, numbered in the order written; a run is
// numbered by its "run" op. Runs still going, with the program writing them.
const char* const spoolSchema[] = {
    "CREATE TABLE IF NOT EXISTS spool_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS outbox ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " op TEXT NOT NULL,"
    " run INTEGER NOT NULL,"
    " entry_index INTEGER,"
    " time TEXT NOT NULL,"
    " a TEXT, b TEXT, c TEXT, d TEXT, e TEXT, f TEXT)",
    "CREATE TABLE IF NOT EXISTS open_runs (run INTEGER PRIMARY KEY, owner TEXT NOT NULL)",
};

using historydb::phaseColumns;
using historydb::phaseCount;
using historydb::phaseOf;

// Qt binds a null QString as SQL NULL, which NOT NULL columns such as messages.line or
// entries.reason would refuse; empty text is stored instead.
QString text(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// Used by both threads, each with its own connection name, because a Qt database connection may be
// used only in the thread that created it. After a failure db may still hold the connection, so
// the caller drops it either way.
bool openSpoolFile(QSqlDatabase& db, const QString& connection, const QString& path, QString* error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        *error = QStringLiteral("the SQLite driver of Qt is not installed");
        return false;
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // The sender and the writer take turns for a moment at most.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db.open()) {
        *error = historydb::describe(db.lastError());
        return false;
    }
    QSqlQuery query(db);
    // With a write-ahead log the sender can read while the spool writes; only two writes at once
    // have to take turns. In that mode NORMAL may lose the latest commits on a power cut but does
    // not damage the file.
    for (const char* pragma : { "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL" }) {
        if (!query.exec(QLatin1String(pragma))) {
            *error = historydb::describe(query.lastError());
            return false;
        }
    }
    return true;
}

void dropConnection(QSqlDatabase& db, const QString& name)
{
    if (!db.isValid())
        return;
    db.close();
    // removeDatabase() expects no handle to the connection to be left, so this one is emptied
    // first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// The sender's thread and what it shares with the spool's: the wishes of the
// spool (wake, stop) and the sender's report, both under mutex.
struct HistorySpool::Sender
{
    // Changed by the sender through publish() and read in the spool's thread by takeReport() and
    // waitUntilSent(). A round changes only the fields it knows about; the rest keep their earlier
    // values.
    struct Report
    {
        bool reached = false; // the server took the last batch, or had nothing to take
        bool unreachable = false; // the last try to reach the server failed
        bool pending = false; // the spool holds steps not yet on the server
        QString reason; // why the server could not be reached
        QString refusal; // why the server refused what was sent
        quint64 count = 0; // reports so far
    };

    // Set before the thread starts, read only after.
    QString spoolPath;
    historydb::ServerAddress server;
    QString spoolId;
    // Outlives the thread, since the spool's destructor waits for it in stopSender().
    HistorySpool* spool = nullptr;
    const QThread* spoolThread = nullptr;

    std::mutex mutex;
    // Serves both directions: the spool wakes the sender in pause(), and publish() wakes
    // waitUntilSent().
    std::condition_variable changed;
    bool woken = false;
    bool stopping = false;
    // Has a meaning only once stopping is set; a default QDeadlineTimer already counts as expired,
    // so stopping is tested first.
    QDeadlineTimer drainDeadline;
    Report report;

    QThread* thread = nullptr;

    void run();

private:
    // Done means committed. Lost means the connection no longer answers, Refused that it still
    // does and so the step itself was turned down. The difference sets the wait before the next
    // try and which text the report carries.
    enum class Applied { Done, Lost, Refused };
    // One outbox row. What the six fields hold depends on op. A "run" step carries 0 in run,
    // because its own seq becomes the number that later steps refer to.
    struct Op
    {
        qint64 seq;
        QString op;
        qint64 run;
        int index;
        QString time;
        std::array<QString, 6> fields;
    };
    struct Statements;

    // Waits until woken, asked to stop or msecs passed; true when the thread should end.
    bool pause(int msecs);
    bool shouldEnd();
    void publish(const std::function<void(Report&)>& change);
    bool connectServer(QString* error);
    void dropServer();
    bool serverAlive();
    bool readBatch(QVector<Op>* ops, QString* error);
    bool hasPending();
    Applied apply(const QVector<Op>& ops, QString* error);
    bool applyOp(const Op& op, QString* error);
    qint64 serverRun(qint64 localRun, QString* error);
    bool exec(QSqlQuery& query, QString* error);

    QString spoolConnection;
    QString serverConnection;
    QSqlDatabase spoolDb;
    QSqlDatabase serverDb;
    // Not null exactly while the server connection is ready for batches; run() connects when it is
    // null.
    std::unique_ptr<Statements> statements;
    // Local run number to the server's id. It is only a cache: serverRun() can find an entry again
    // through origin and origin_run.
    QHash<qint64, qint64> runIds;
};

// The queries of one server connection, prepared once and bound anew for each step. The phases are
// written out one by one to match phaseCount, so a further phase needs its own QSqlQuery(db) here.
struct HistorySpool::Sender::Statements
{
    explicit Statements(const QSqlDatabase& db)
        : progress(db)
        , saveProgress(db)
        , insertRun(db)
        , findRun(db)
        , insertEntry(db)
        , endEntry(db)
        , insertMessage(db)
        , endRun(db)
        , phases { QSqlQuery(db), QSqlQuery(db), QSqlQuery(db) }
    {
    }

    QSqlQuery progress;
    QSqlQuery saveProgress;
    QSqlQuery insertRun;
    QSqlQuery findRun;
    QSqlQuery insertEntry;
    QSqlQuery endEntry;
    QSqlQuery insertMessage;
    QSqlQuery endRun;
    std::array<QSqlQuery, phaseCount> phases;
};

bool HistorySpool::Sender::exec(QSqlQuery& query, QString* error)
{
    if (query.exec())
        return true;
    *error = historydb::describe(query.lastError());
    return false;
}

// A stop alone does not end the thread: until the drain deadline passes the loop goes on sending
// what is left.
bool HistorySpool::Sender::shouldEnd()
{
    std::lock_guard<std::mutex> lock(mutex);
    return stopping && drainDeadline.hasExpired();
}

// Once a stop has been asked for, the next call ends the thread at once; the loop gets here when
// nothing is left to send or a try has failed. A stop that arrives during the wait returns false
// while drain time remains, which gives the loop one more round for the spool's last flush.
bool HistorySpool::Sender::pause(int msecs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // A program going away does not wait for the server's next chance.
    if (stopping)
        return true;
    changed.wait_for(lock, std::chrono::milliseconds(msecs), [this] { return woken || stopping; });
    // Cleared under the mutex that guards its setting. A wake that came before the wait is not
    // lost, since wait_for() checks the condition first.
    woken = false;
    return stopping && drainDeadline.hasExpired();
}

// The change runs with the mutex held, so it must not lock it again or call anything that does.
// The count goes up even when no field changes, which is how waitUntilSent() tells a new report
// from an old one.
void HistorySpool::Sender::publish(const std::function<void(Report&)>& change)
{
    std::lock_guard<std::mutex> lock(mutex);
    change(report);
    ++report.count;
    changed.notify_all();
    // By name: the call's event is made inside Qt, after the hand-over.
    racecheck::handOverTo(spoolThread);
    // Queued, so takeReport() runs in the spool's thread. It copies the report as it stands then,
    // so several calls in a row may see the same newest state.
    QMetaObject::invokeMethod(spool, "takeReport", Qt::QueuedConnection);
}

// Opens the connection, brings the schema up to date and prepares every statement. On failure the
// connection may be left open on purpose: run() uses that to tell a refusal from an unreachable
// server, and then calls dropServer().
bool HistorySpool::Sender::connectServer(QString* error)
{
    if (!historydb::openServer(server, serverConnection, &serverDb, error)
        || !historydb::takeSchemaSteps(serverDb, true, error))
        return false;
    auto s = std::make_unique<Statements>(serverDb);
    // An index can occur more than once in a run, so an update goes to the newest row with it. If
    // rows 40 and 52 both hold entry 3, only row 52 changes.
    const QString byIndex = QStringLiteral(
        " WHERE id = (SELECT MAX(id) FROM entries WHERE run = ? AND entry_index = ?)");
    // The order of the placeholders here is the order of the bindValue() positions in applyOp(),
    // apply() and serverRun(); change them together. FOR UPDATE keeps this spool's progress row
    // locked until the batch ends, and RETURNING hands back the new run's id without a second
    // query.
    std::vector<std::pair<QSqlQuery*, QString>> texts {
        { &s->progress,
            QStringLiteral("SELECT last_seq FROM history_senders WHERE spool = ? FOR UPDATE") },
        { &s->saveProgress,
            QStringLiteral("INSERT INTO history_senders (spool, last_seq) VALUES (?, ?)"
                           " ON CONFLICT (spool) DO UPDATE SET last_seq = EXCLUDED.last_seq") },
        { &s->insertRun,
            QStringLiteral(
                "INSERT INTO runs (started, schedule_file, schedule_sha256, started_by, relay,"
                " target, beamline, origin, origin_run) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                " RETURNING id") },
        { &s->findRun, QStringLiteral("SELECT id FROM runs WHERE origin = ? AND origin_run = ?") },
        { &s->insertEntry,
            QStringLiteral("INSERT INTO entries (run, entry_index, values_line, started)"
                           " VALUES (?, ?, ?, ?)") },
        { &s->endEntry,
            QStringLiteral("UPDATE entries SET ended = ?, outcome = ?, reason = ?") + byIndex },
        { &s->insertMessage,
            QStringLiteral(
                "INSERT INTO messages (run, time, direction, line) VALUES (?, ?, ?, ?)") },
        { &s->endRun, QStringLiteral("UPDATE runs SET ended = ?, outcome = ? WHERE id = ?") },
    };
    // A column name cannot be bound as a value, so it is put into the text; it comes from the
    // fixed phaseColumns table.
    for (int i = 0; i < phaseCount; ++i)
        texts.push_back({ &s->phases[std::size_t(i)],
            QStringLiteral("UPDATE entries SET %1 = ?").arg(QLatin1String(phaseColumns[i]))
                + byIndex });
    for (auto& [query, sql] : texts) {
        if (!query->prepare(sql)) {
            *error = historydb::describe(query->lastError());
            return false;
        }
    }
    // Handed over only after every prepare has succeeded, because run() takes a non-null pointer
    // to mean a usable connection.
    statements = std::move(s);
    runIds.clear();
    return true;
}

void HistorySpool::Sender::dropServer()
{
    // The connection goes first: statements of a lost one are not freed on
    // the server, which is gone or has freed them with the session.
    dropConnection(serverDb, serverConnection);
    statements.reset();
}

// isOpen() alone does not show that the other end is still there, so a small query makes the round
// trip.
bool HistorySpool::Sender::serverAlive()
{
    if (!serverDb.isOpen())
        return false;
    QSqlQuery query(serverDb);
    return query.exec(QStringLiteral("SELECT 1")) && query.next();
}

// Looks for a single row instead of counting, so the cost does not grow with the backlog.
bool HistorySpool::Sender::hasPending()
{
    QSqlQuery query(spoolDb);
    return query.exec(QStringLiteral("SELECT 1 FROM outbox LIMIT 1")) && query.next();
}

// The order by seq matters: a run has to reach the server before its entries, and an entry before
// its phases and its end. A NULL entry_index, as stored for runs, messages and ends, reads as 0
// and is not used for those steps.
bool HistorySpool::Sender::readBatch(QVector<Op>* ops, QString* error)
{
    QSqlQuery query(spoolDb);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT seq, op, run, entry_index, time, a, b, c, d, e, f"
                                 " FROM outbox ORDER BY seq LIMIT ?"));
    query.addBindValue(batchSize);
    if (!exec(query, error))
        return false;
    while (query.next()) {
        Op op;
        op.seq = query.value(0).toLongLong();
        op.op = query.value(1).toString();
        op.run = query.value(2).toLongLong();
        op.index = query.value(3).toInt();
        op.time = query.value(4).toString();
        for (int i = 0; i < 6; ++i)
            op.fields[std::size_t(i)] = text(query.value(5 + i).toString());
        ops->append(op);
    }
    return true;
}

// Returns the server's id of a run, -1 when the server holds no such run, or -2 when the query
// failed. The lookup serves runs begun before this connection, or by another program on the same
// spool, for which the cache has no entry.
qint64 HistorySpool::Sender::serverRun(qint64 localRun, QString* error)
{
    const auto known = runIds.constFind(localRun);
    if (known != runIds.constEnd())
        return *known;
    QSqlQuery& query = statements->findRun;
    query.bindValue(0, spoolId);
    query.bindValue(1, localRun);
    if (!exec(query, error))
        return -2;
    const qint64 id = query.next() ? query.value(0).toLongLong() : -1;
    query.finish();
    // Only ids that were found are kept; a miss is asked again.
    if (id >= 0)
        runIds.insert(localRun, id);
    return id;
}

// Applies one step inside the transaction opened by apply(). False undoes the whole batch, so a
// step that cannot be placed is logged or skipped and returns true, which lets the steps behind it
// through.
bool HistorySpool::Sender::applyOp(const Op& op, QString* error)
{
    const auto& f = op.fields;
    if (op.op == QLatin1String("run")) {
        QSqlQuery& query = statements->insertRun;
        query.bindValue(0, op.time);
        // The six fields fill placeholders 1 to 6 in the order beginRun() lists them: schedule
        // file, hash, starter, relay, target, beamline.
        for (int i = 0; i < 6; ++i)
            query.bindValue(1 + i, f[std::size_t(i)]);
        query.bindValue(7, spoolId);
        // The step's own number becomes origin_run. If the "run" step has seq 41, its entries and
        // messages carry run 41 and find the row through it.
        query.bindValue(8, op.seq);
        if (!exec(query, error) || !query.next()) {
            // No text means that the insert itself went through but returned no row; apply() was
            // given an empty error to begin with.
            if (error->isEmpty())
                *error = QStringLiteral("the server gave the run no id");
            return false;
        }
        runIds.insert(op.seq, query.value(0).toLongLong());
        query.finish();
        return true;
    }
    const qint64 run = serverRun(op.run, error);
    if (run == -2)
        return false;
    if (run < 0) {
        // A run's first step always goes before its others; this cannot be
        // placed and is left out rather than stop everything after it.
        qCWarning(
            lcExec, "HistorySpool: step %lld of an unknown run %lld left out", op.seq, op.run);
        return true;
    }
    if (op.op == QLatin1String("entry")) {
        QSqlQuery& query = statements->insertEntry;
        query.bindValue(0, run);
        query.bindValue(1, op.index);
        query.bindValue(2, f[0]);
        query.bindValue(3, op.time);
        return exec(query, error);
    }
    if (op.op == QLatin1String("phase")) {
        // The name was checked when the step was written; one this program still does not know is
        // skipped without stopping the batch.
        const int phase = phaseOf(f[0]);
        if (phase < 0)
            return true;
        QSqlQuery& query = statements->phases[std::size_t(phase)];
        query.bindValue(0, op.time);
        query.bindValue(1, run);
        query.bindValue(2, op.index);
        return exec(query, error);
    }
    if (op.op == QLatin1String("entryEnd")) {
        QSqlQuery& query = statements->endEntry;
        query.bindValue(0, op.time);
        query.bindValue(1, f[0]);
        query.bindValue(2, f[1]);
        query.bindValue(3, run);
        query.bindValue(4, op.index);
        return exec(query, error);
    }
    if (op.op == QLatin1String("message")) {
        QSqlQuery& query = statements->insertMessage;
        query.bindValue(0, run);
        query.bindValue(1, op.time);
        query.bindValue(2, f[0]);
        query.bindValue(3, f[1]);
        return exec(query, error);
    }
    if (op.op == QLatin1String("end") || op.op == QLatin1String("interrupt")) {
        // A run whose program died ends at the last trace it left, as do
        // its entries still going.
        QString time = op.time;
        // The step's own time is when a later program noticed the death, perhaps hours after it.
        // If the last message came at 10:00:05 and the next program started at 14:00, the run ends
        // at 10:00:05. MAX works on the text because stamp() writes all times in UTC in one
        // format.
        if (op.op == QLatin1String("interrupt")) {
            QSqlQuery query(serverDb);
            query.prepare(
                QStringLiteral("SELECT MAX(t) FROM ("
                               " SELECT started AS t FROM runs WHERE id = ?"
                               " UNION ALL SELECT started FROM entries WHERE run = ?"
                               " UNION ALL SELECT move_ended FROM entries WHERE run = ?"
                               " UNION ALL SELECT measurement_started FROM entries WHERE run = ?"
                               " UNION ALL SELECT measurement_ended FROM entries WHERE run = ?"
                               " UNION ALL SELECT ended FROM entries WHERE run = ?"
                               " UNION ALL SELECT time FROM messages WHERE run = ?) AS traces"));
            // One placeholder for each of the seven SELECTs.
            for (int i = 0; i < 7; ++i)
                query.addBindValue(run);
            if (!exec(query, error))
                return false;
            if (query.next() && !query.value(0).isNull())
                time = query.value(0).toString();
            query.finish();
            query.prepare(QStringLiteral("UPDATE entries SET ended = ?, outcome = 'interrupted'"
                                         " WHERE run = ? AND ended IS NULL"));
            query.addBindValue(time);
            query.addBindValue(run);
            if (!exec(query, error))
                return false;
        }
        // Both kinds of ending share this update: "end" brings its outcome in the first field, an
        // interrupted run gets a fixed one.
        QSqlQuery& query = statements->endRun;
        query.bindValue(0, time);
        query.bindValue(1, op.op == QLatin1String("end") ? f[0] : QStringLiteral("interrupted"));
        query.bindValue(2, run);
        return exec(query, error);
    }
    qCWarning(lcExec, "HistorySpool: unknown step \"%s\" left out", qUtf8Printable(op.op));
    return true;
}

// Applies a batch in one transaction: read how far the spool came, apply the newer steps, store
// the new mark, commit. Any failure rolls all of it back, so steps and mark stay in agreement. ops
// must not be empty, since its last step gives the mark.
HistorySpool::Sender::Applied HistorySpool::Sender::apply(const QVector<Op>& ops, QString* error)
{
    bool ok = serverDb.transaction();
    if (!ok)
        *error = historydb::describe(serverDb.lastError());
    // Stays 0 for a spool the server has not met; outbox numbers start at 1, so every step then
    // counts as new.
    qint64 last = 0;
    if (ok) {
        QSqlQuery& query = statements->progress;
        query.bindValue(0, spoolId);
        ok = exec(query, error);
        if (ok && query.next())
            last = query.value(0).toLongLong();
        query.finish();
    }
    for (const Op& op : ops) {
        if (!ok)
            break;
        // What an earlier batch brought, whose answer was lost, is not brought twice.
        if (op.seq <= last)
            continue;
        // With last at 120 and a batch of 101 to 150, only steps 121 to 150 get this far.
        ok = applyOp(op, error);
    }
    if (ok) {
        QSqlQuery& query = statements->saveProgress;
        query.bindValue(0, spoolId);
        // When the whole batch had been applied before, last may lie beyond its end; the larger
        // value keeps the mark from moving back.
        query.bindValue(1, std::max(last, ops.last().seq));
        ok = exec(query, error);
    }
    if (ok && !serverDb.commit()) {
        *error = historydb::describe(serverDb.lastError());
        ok = false;
    }
    if (ok)
        return Applied::Done;
    // A lost connection has closed itself; there is nothing to roll back.
    if (serverDb.isOpen())
        serverDb.rollback();
    // Ids of runs inserted in this batch went with the rollback; keeping them would attach later
    // steps to rows that do not exist.
    runIds.clear();
    // Asked after the rollback, because PostgreSQL rejects even SELECT 1 inside a failed
    // transaction, and a refusal would then pass for a lost connection.
    return serverAlive() ? Applied::Refused : Applied::Lost;
}

// The thread's loop. Each round needs, in this order, the sender lock, a ready server connection
// and a batch; whichever is lacking is reported and waited for, and the loop starts over. Errors
// do not end it: steps stay in the outbox until the server has committed them. It ends on a stop,
// or at the start if the spool cannot be opened.
void HistorySpool::Sender::run()
{
    spoolConnection = historydb::newConnectionName("spool-read");
    serverConnection = historydb::newConnectionName("spool-server");
    QString error;
    if (!openSpoolFile(spoolDb, spoolConnection, spoolPath, &error)) {
        publish([&](Report& r) { r.refusal = error; });
        dropConnection(spoolDb, spoolConnection);
        return;
    }
    // One program sends a spool at a time; the others leave it to it.
    QLockFile sending(spoolPath + QStringLiteral(".sender.lock"));
    // Zero turns off expiry by age, so a program that sends for hours keeps its lock. QLockFile
    // still recognises a lock whose process has gone.
    sending.setStaleLockTime(0);
    bool mine = false;
    QDeadlineTimer nextTry(0);
    while (!shouldEnd()) {
        // Once taken, the lock is held until the thread ends. If the program that holds it goes
        // away, one of the others gets it here on a later round.
        mine = mine || sending.tryLock(0);
        if (!mine) {
            const bool waiting = hasPending();
            publish([&](Report& r) {
                r.pending = waiting;
                // This program does not try the server itself now, so it has nothing to say about
                // reaching it.
                r.unreachable = false;
            });
            if (pause(idleMs))
                break;
            continue;
        }
        if (!statements) {
            // New steps wake pause() early, but nextTry still holds the connection back, so busy
            // recording does not lead to more frequent attempts.
            if (!nextTry.hasExpired()) {
                if (pause(int(nextTry.remainingTime())))
                    break;
                continue;
            }
            nextTry.setRemainingTime(retryMs);
            error.clear();
            if (!connectServer(&error)) {
                // Has to be asked before dropServer() closes the connection. An open connection
                // that answers means the schema steps or a prepare failed. A rejected login never
                // opens it and so counts as unreachable.
                const bool refused = serverDb.isOpen() && serverAlive();
                dropServer();
                const bool waiting = hasPending();
                publish([&](Report& r) {
                    r.pending = waiting;
                    r.reached = false;
                    r.unreachable = !refused;
                    (refused ? r.refusal : r.reason) = error;
                });
                // A refusal waits up to 10 times 1000 ms, that is 10 s, an unreachable server up
                // to 1 s; a wake from the spool ends either wait sooner.
                if (pause(refused ? 10 * retryMs : retryMs))
                    break;
                continue;
            }
        }
        QVector<Op> ops;
        error.clear();
        if (!readBatch(&ops, &error)) {
            if (pause(retryMs))
                break;
            continue;
        }
        if (ops.isEmpty()) {
            publish([](Report& r) {
                r.pending = false;
                r.reached = true;
                r.unreachable = false;
                r.refusal.clear();
            });
            if (pause(idleMs))
                break;
            continue;
        }
        const Applied applied = apply(ops, &error);
        if (applied == Applied::Done) {
            // Deleted only after the server's commit. In the other order a failure between the two
            // would lose the steps.
            QSqlQuery query(spoolDb);
            query.prepare(QStringLiteral("DELETE FROM outbox WHERE seq <= ?"));
            query.addBindValue(ops.last().seq);
            // Kept when the delete fails: the server's note of how far the
            // spool came leaves them out the next time.
            query.exec();
            const bool waiting = hasPending();
            publish([&](Report& r) {
                r.pending = waiting;
                r.reached = true;
                r.unreachable = false;
                r.refusal.clear();
            });
            // Goes on without a pause, so a backlog leaves batch after batch: 1300 steps go as
            // 512, 512 and 276.
            continue;
        }
        // The connection is given up after a refusal too, so the next try starts with a fresh
        // session, fresh statements and an empty run cache.
        dropServer();
        nextTry.setRemainingTime(applied == Applied::Refused ? 10 * retryMs : retryMs);
        publish([&](Report& r) {
            // The batch is still in the outbox, so this needs no query.
            r.pending = true;
            r.reached = false;
            r.unreachable = applied == Applied::Lost;
            (applied == Applied::Lost ? r.reason : r.refusal) = error;
        });
    }
    dropServer();
    dropConnection(spoolDb, spoolConnection);
}

HistorySpool::HistorySpool(QObject* parent)
    : QObject(parent)
    , connectionName(historydb::newConnectionName("spool-write"))
{
    flushTimer.setSingleShot(true);
    flushTimer.setInterval(flushDelayMs);
    connect(&flushTimer, &QTimer::timeout, this, &HistorySpool::flush);
}

// The messages still in memory are written first, so the sender can take them along during its
// last seconds. Whatever it does not manage stays in the file for the next program that opens the
// spool.
HistorySpool::~HistorySpool()
{
    flushTimer.stop();
    if (!broken)
        flush();
    stopSender(closeDrainMs);
    dropConnection(db, connectionName);
}

QString HistorySpool::defaultPathFor(const historydb::ServerAddress& server)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    makePrivateFolder(dir);
    // One spool per server and database, whoever the program logs in as.
    const QByteArray key = QStringLiteral("%1:%2/%3")
                               .arg(server.host)
                               .arg(server.port)
                               .arg(server.database)
                               .toUtf8();
    // Hashing gives a file name free of the colons and slashes in the key. The first 16 hex digits
    // carry 64 bits, enough to tell servers apart. User and connection options are not in the key,
    // so changing them keeps the same spool.
    const QString hash
        = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
    return QDir(dir).filePath(QStringLiteral("history-spool-%1.sqlite").arg(hash.left(16)));
}

// The order matters: openFile() sets the owner that closeDeadRuns() compares with, and the
// interrupt steps are in the outbox before the sender starts. On false there is no sender, and the
// destructor closes what was opened.
bool HistorySpool::open(
    const QString& path, const historydb::ServerAddress& address, QString* error)
{
    spoolPath = path;
    server = address;
    QString spoolId;
    if (!openFile(error) || !closeDeadRuns(error))
        return false;
    {
        // The first id stored stays, and a later open ignores its own fresh one and reads the old
        // one back. The server knows the spool by it, in runs.origin and history_senders; a
        // changed id would make steps sent before look new.
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("INSERT OR IGNORE INTO spool_meta (key, value) VALUES ('id', ?)"));
        query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (!query.exec()
            || !query.exec(QStringLiteral("SELECT value FROM spool_meta WHERE key = 'id'"))
            || !query.next()) {
            *error = historydb::describe(query.lastError());
            return false;
        }
        spoolId = query.value(0).toString();
    }
    racecheck::watchEventDelivery();
    sender = std::make_unique<Sender>();
    // Filled in before the thread starts, because the sender reads these fields without the mutex.
    sender->spoolPath = spoolPath;
    sender->server = server;
    sender->spoolId = spoolId;
    sender->spool = this;
    sender->spoolThread = thread();
    Sender* s = sender.get();
    sender->thread = QThread::create([s] {
        s->run();
        racecheck::release(s);
    });
    sender->thread->start();
    return true;
}

// Opens the writer's connection, creates the tables in one transaction and takes a lock file that
// marks this program as alive.
bool HistorySpool::openFile(QString* error)
{
    // The spool holds sample names as the history does: its owner's alone.
    makePrivateFile(spoolPath);
    if (!openSpoolFile(db, connectionName, spoolPath, error))
        return false;
    if (!db.transaction()) {
        *error = historydb::describe(db.lastError());
        return false;
    }
    QSqlQuery query(db);
    for (const char* statement : spoolSchema) {
        if (!query.exec(QLatin1String(statement))) {
            *error = historydb::describe(query.lastError());
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *error = historydb::describe(db.lastError());
        db.rollback();
        return false;
    }
    // New at each open, so runs left by an earlier session are told apart from this one's even for
    // the same user and machine.
    owner = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Held as long as this object keeps it; closeDeadRuns() in another program takes a held lock
    // as a sign that the owner's runs are still going.
    ownerLock = std::make_unique<QLockFile>(
        spoolPath + QStringLiteral(".owner-") + owner + QStringLiteral(".lock"));
    ownerLock->setStaleLockTime(0);
    ownerLock->tryLock(0);
    return true;
}

// Finds runs whose program went away without ending them. Each open run names its owner, and an
// owner whose lock file can be taken is gone. Such a run gets an "interrupt" step, which the
// sender later turns into an end time on the server.
bool HistorySpool::closeDeadRuns(QString* error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT run, owner FROM open_runs WHERE owner <> ?"));
    query.addBindValue(owner);
    if (!query.exec()) {
        *error = historydb::describe(query.lastError());
        return false;
    }
    QVector<qint64> dead;
    while (query.next()) {
        QLockFile lock(spoolPath + QStringLiteral(".owner-") + query.value(1).toString()
            + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        // Only a living program holds its lock.
        if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError)
            continue;
        dead << query.value(0).toLongLong();
    }
    // The runs are collected first and the query closed, so open_runs is not changed while it is
    // being read.
    query.finish();
    for (qint64 run : dead) {
        // The server ends the run at the last trace it has of it.
        const QString time = historydb::stamp(QDateTime());
        // The step and the removal from open_runs go together. Apart, a crash between them could
        // leave the run open for good or have it interrupted twice.
        if (!db.transaction()) {
            *error = historydb::describe(db.lastError());
            return false;
        }
        QSqlQuery drop(db);
        drop.prepare(QStringLiteral("DELETE FROM open_runs WHERE run = ?"));
        drop.addBindValue(run);
        if (!insertOp(QStringLiteral("interrupt"), run, QVariant(), time, {}, nullptr, error)
            || !drop.exec() || !db.commit()) {
            if (error->isEmpty())
                *error = historydb::describe(db.lastError());
            db.rollback();
            return false;
        }
    }
    return true;
}

// Adds one row to the outbox within the caller's transaction; it neither begins nor commits one.
// Fields beyond those given are stored as NULL. seq may be null when the caller does not need the
// number.
bool HistorySpool::insertOp(const QString& op, qint64 run, const QVariant& index,
    const QString& time, const QStringList& fields, qint64* seq, QString* error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO outbox (op, run, entry_index, time, a, b, c, d, e, f)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(op);
    query.addBindValue(run);
    query.addBindValue(index);
    query.addBindValue(time);
    for (int i = 0; i < 6; ++i)
        query.addBindValue(i < fields.size() ? text(fields.at(i)) : QVariant());
    if (!query.exec()) {
        *error = historydb::describe(query.lastError());
        return false;
    }
    // The key of the new row, which is the step's seq.
    if (seq)
        *seq = query.lastInsertId().toLongLong();
    return true;
}

// Works once: with broken set, write() and message() return at once, so a full disk gives one
// problem and not one per message. The sender is left running and still sends what the file
// already holds.
void HistorySpool::fail(const QString& what)
{
    if (broken)
        return;
    broken = true;
    pending.clear();
    flushTimer.stop();
    emit problem(tr("The history's local spool %1 cannot be written (%2); runs go on without "
                    "a history.")
                     .arg(QDir::toNativeSeparators(spoolPath), what));
}

// The one way from recording calls into the file: the messages kept in memory, then the step
// itself, in one transaction. An empty op writes the messages alone. A negative index is stored as
// NULL. For "run", seq must not be null, since the new number also goes into open_runs.
bool HistorySpool::write(const char* what, const QString& op, qint64 run, int index,
    const QString& time, const QStringList& fields, qint64* seq)
{
    if (broken || !db.isOpen())
        return false;
    QString error;
    bool ok = db.transaction();
    if (!ok)
        error = historydb::describe(db.lastError());
    // Messages go in ahead of the step, so those that came before an entry's end also get lower
    // numbers than that end.
    for (const PendingMessage& m : qAsConst(pending)) {
        if (!ok)
            break;
        ok = insertOp(QStringLiteral("message"), m.run, QVariant(), m.time,
            { text(m.direction), text(m.line) }, nullptr, &error);
    }
    if (ok && !op.isEmpty()) {
        ok = insertOp(op, run, index < 0 ? QVariant() : QVariant(index), time, fields, seq, &error);
        // Recorded with the step itself, so a run cannot be in the outbox without an owner that
        // closeDeadRuns() can check.
        if (ok && op == QLatin1String("run")) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO open_runs (run, owner) VALUES (?, ?)"));
            query.addBindValue(*seq);
            query.addBindValue(owner);
            ok = query.exec();
            if (!ok)
                error = historydb::describe(query.lastError());
        } else if (ok && op == QLatin1String("end")) {
            // A run that has ended must no longer be listed, or a later program would take it for
            // one left by a dead owner.
            QSqlQuery query(db);
            query.prepare(QStringLiteral("DELETE FROM open_runs WHERE run = ?"));
            query.addBindValue(run);
            ok = query.exec();
            if (!ok)
                error = historydb::describe(query.lastError());
        }
    }
    if (ok && !db.commit()) {
        error = historydb::describe(db.lastError());
        ok = false;
    }
    if (!ok) {
        db.rollback();
        fail(QStringLiteral("%1: %2").arg(QLatin1String(what), error));
        return false;
    }
    // Cleared only after the commit. The timer has nothing left to write until the next message
    // starts it again.
    pending.clear();
    flushTimer.stop();
    wakeSender();
    return true;
}

// Returns the step's number in the spool, which the caller passes as run to the other methods; it
// is not the server's id, which may not exist yet. Returns -1 when the spool cannot be written.
qint64 HistorySpool::beginRun(const QString& scheduleFile, const QString& scheduleHash,
    const QString& startedBy, const QDateTime& time, const RunHistory::Station& station)
{
    qint64 seq = -1;
    if (!write("beginning a run", QStringLiteral("run"), 0, -1, historydb::stamp(time),
            { scheduleFile, scheduleHash, startedBy, station.relay, station.target,
                station.beamline },
            &seq))
        return -1;
    return seq;
}

void HistorySpool::entryStarted(
    qint64 run, int index, const QString& valuesLine, const QDateTime& time)
{
    write("starting an entry", QStringLiteral("entry"), run, index, historydb::stamp(time),
        { valuesLine });
}

void HistorySpool::entryPhase(
    qint64 run, int index, const QString& phaseName, const QDateTime& time)
{
    // Stopped here so that only names applyOp() can match to a column get into the outbox.
    if (phaseOf(phaseName) < 0) {
        qCWarning(lcExec, "RunHistory: unknown phase \"%s\" ignored", qUtf8Printable(phaseName));
        return;
    }
    write("recording an entry's phase", QStringLiteral("phase"), run, index, historydb::stamp(time),
        { phaseName });
}

void HistorySpool::entryEnded(
    qint64 run, int index, const QString& outcome, const QString& reason, const QDateTime& time)
{
    write("ending an entry", QStringLiteral("entryEnd"), run, index, historydb::stamp(time),
        { outcome, reason });
}

// Only keeps the line in memory, since a transaction for each message would be costly. The time is
// fixed now, not at the later write. The lines reach the file with the next step of any kind, when
// the timer fires, or at once when 2000 have gathered.
void HistorySpool::message(
    qint64 run, const QString& direction, const QString& line, const QDateTime& time)
{
    if (broken)
        return;
    pending.append({ run, historydb::stamp(time), direction, line });
    if (pending.size() >= pendingLimit)
        flush();
    else if (!flushTimer.isActive())
        flushTimer.start();
}

void HistorySpool::endRun(qint64 run, const QString& outcome, const QDateTime& time)
{
    write("ending a run", QStringLiteral("end"), run, -1, historydb::stamp(time), { outcome });
}

// An empty op tells write() to store just the messages.
void HistorySpool::flush()
{
    if (pending.isEmpty())
        return;
    write("writing messages", QString(), 0, -1, QString(), {});
}

// The sender is null until open() has started it and after stopSender(). Steps written without a
// wake are not lost, since each round reads the outbox itself.
void HistorySpool::wakeSender()
{
    if (!sender)
        return;
    {
        std::lock_guard<std::mutex> lock(sender->mutex);
        // Set under the mutex, so it cannot fall between the sender's check of the condition and
        // the start of its wait.
        sender->woken = true;
    }
    sender->changed.notify_all();
}

// Turns the sender's state into messages for the user, saying each thing once however often it is
// reported. It copies the report under the lock and emits without it, so slots do not hold up the
// sender. A queued call may arrive after the sender has gone, hence the null check.
void HistorySpool::takeReport()
{
    if (!sender)
        return;
    Sender::Report r;
    {
        std::lock_guard<std::mutex> lock(sender->mutex);
        r = sender->report;
    }
    const QString shown = server.shown;
    // A refusal comes back with every retry; only a text that differs from the last one told is
    // passed on.
    if (!r.refusal.isEmpty() && r.refusal != toldProblem) {
        toldProblem = r.refusal;
        emit problem(tr("The history server %1 refuses the history (%2); it is held locally in "
                        "%3.")
                         .arg(shown, r.refusal, QDir::toNativeSeparators(spoolPath)));
    }
    // The two notices come in pairs: one when steps are first held back, the other once the server
    // has been reached and nothing is left. An unreachable server with nothing waiting is not
    // mentioned.
    if (r.unreachable && r.pending && !toldHolding) {
        toldHolding = true;
        emit notice(tr("The history server %1 cannot be reached (%2); the history is held "
                       "locally and sent when the server is back.")
                        .arg(shown, r.reason.isEmpty() ? tr("no answer") : r.reason),
            true);
    } else if (toldHolding && r.reached && !r.pending) {
        toldHolding = false;
        emit notice(tr("The history held locally has reached the server %1.").arg(shown), false);
    }
}

// Blocks the calling thread until the outbox is empty, the time is up, or a report says that the
// server cannot be reached or refuses. True only when nothing is left to send.
bool HistorySpool::waitUntilSent(int msecs)
{
    if (!sender)
        return false;
    flush();
    const QDeadlineTimer deadline(msecs);
    quint64 since = 0;
    {
        std::lock_guard<std::mutex> lock(sender->mutex);
        // Reports up to this count are ignored. With 7 so far, the wait looks at number 8 and
        // later.
        since = sender->report.count;
        sender->woken = true;
    }
    sender->changed.notify_all();
    bool sent = false;
    {
        std::unique_lock<std::mutex> lock(sender->mutex);
        // A report after the wish: the sender has looked at everything written so far.
        sender->changed.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(), [&] {
            const Sender::Report& r = sender->report;
            return r.count > since && (!r.pending || r.unreachable || !r.refusal.isEmpty());
        });
        sent = sender->report.count > since && !sender->report.pending;
    }
    // Called directly, because the queued calls cannot run while this thread is blocked here.
    takeReport();
    return sent;
}

// Asks the sender to finish and waits for its thread. The sender goes on until the outbox is
// empty, a try fails or drainMsecs have passed, whichever comes first.
void HistorySpool::stopSender(int drainMsecs)
{
    if (!sender)
        return;
    {
        std::lock_guard<std::mutex> lock(sender->mutex);
        sender->stopping = true;
        sender->drainDeadline.setRemainingTime(drainMsecs);
        // Cuts short a wait in pause(), so the drain begins at once instead of after the idle or
        // retry time.
        sender->woken = true;
    }
    sender->changed.notify_all();
    // A call to the server the sender is in ends within the connection's
    // timeouts (see historydb::parseServerUrl): a server that never answers
    // holds the program's end for seconds, not for ever.
    sender->thread->wait();
    racecheck::acquire(sender.get());
    // Deleted only after wait() has returned, and before the Sender whose fields the thread was
    // using.
    delete sender->thread;
    sender.reset();
}
