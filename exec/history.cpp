/*
 * Records runs, their entries and the lines exchanged, and reads them back in pages. Writes take
 * one of two ways: into a local SQLite file through step, which commits each change together with
 * the waiting messages, or, for a server address, into a spool. Reads use db in both cases; after
 * open, a server is connected at the first read and dropped when a query fails. A failed write to
 * the file sets broken, and later writes are ignored until the next open, so a run is not held up.
 * The id from beginRun goes into the later calls, which do nothing when it is negative.
 */
#include "history.h"

#include "app/privatefiles.h"
#include "exec/historydatabase.h"
#include "exec/historyspool.h"
#include "schedule/csv.h"
#include "text/items.h"
#include "text/logcategories.h"
#include "text/regularfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Lines kept beyond this are written at once, whatever the timer says.
constexpr int pendingLimit = 2000;
// Counted from the first waiting line. Later lines do not restart the timer, so a steady stream
// cannot put the write off.
constexpr int flushDelayMs = 500;

using historydb::describe;
using historydb::stamp;

using historydb::phaseColumns;
using historydb::phaseCount;
using historydb::phaseOf;

// An entry's row: by its id, or the latest of its run with its index.
const char* const entryByRow = " WHERE id = ?";
const char* const entryByIndex
    = " WHERE id = (SELECT MAX(id) FROM entries WHERE run = ? AND entry_index = ?)";

// A null QString binds as SQL NULL; the text columns want text.
QString text(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QString csvField(const QString& field)
{
    // Line breaks become spaces so that an entry stays on one line of the file: "a", line feed,
    // "b" is written as "a b".
    QString oneLine = field;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return quoteCsvItem(oneLine);
}

// The columns runOf and entryOf read, in their order.
const char* const runColumns
    = "id, started, ended, schedule_file, schedule_sha256, outcome, started_by, beamline";
const char* const entryColumns = "run, entry_index, values_line, started, move_ended,"
                                 " measurement_started, measurement_ended, ended, outcome,"
                                 " reason, id";

} // namespace

// What the steps write, prepared once for the connection.
struct RunHistory::Statements
{
    // Ties the queries to the connection; their SQL is set in prepareStatements. The object must
    // be destroyed before the connection is removed, which close does in that order.
    explicit Statements(const QSqlDatabase& db)
        : begin(db)
        , commit(db)
        , rollback(db)
        , insertRun(db)
        , endRun(db)
        , insertEntry(db)
        , endEntryByRow(db)
        , endEntryByIndex(db)
        , insertMessage(db)
        , phaseByRow { QSqlQuery(db), QSqlQuery(db), QSqlQuery(db) }
        , phaseByIndex { QSqlQuery(db), QSqlQuery(db), QSqlQuery(db) }
    {
    }

    QSqlQuery begin;
    QSqlQuery commit;
    QSqlQuery rollback;
    QSqlQuery insertRun;
    QSqlQuery endRun;
    QSqlQuery insertEntry;
    QSqlQuery endEntryByRow;
    QSqlQuery endEntryByIndex;
    QSqlQuery insertMessage;
    // One query for each phase column, at the number phaseOf gives. A column name cannot be bound
    // like a value, so the phases cannot share a statement.
    std::array<QSqlQuery, phaseCount> phaseByRow;
    std::array<QSqlQuery, phaseCount> phaseByIndex;
};

RunHistory::RunHistory(QObject* parent)
    : QObject(parent)
    // Each instance its own connection, so that several may share one thread.
    , connectionName(historydb::newConnectionName("history"))
{
    flushTimer.setSingleShot(true);
    flushTimer.setInterval(flushDelayMs);
    connect(&flushTimer, &QTimer::timeout, this, &RunHistory::flush);
}

RunHistory::~RunHistory()
{
    close();
}

QString RunHistory::defaultPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    makePrivateFolder(dir);
    return QDir(dir).filePath(QStringLiteral("history.sqlite"));
}

QString RunHistory::fileHash(const QString& path)
{
    // The schedule that was loaded; anything a schedule could not be is not read.
    QByteArray bytes;
    QString why;
    // The result is 64 hexadecimal digits, or an empty string when the file is refused. The reason
    // in why is dropped.
    if (!readRegularFile(path, fileLimit::schedule, bytes, why))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool RunHistory::isServer(const QString& path)
{
    return historydb::isServerUrl(path);
}

// Opens the history for writing. For a file the steps depend on each other and stop at the first
// failure: openDatabase sets the owner that closeDeadRuns compares with, and the statements can be
// prepared only once the tables exist. For a server the spool is opened here, and the connection
// for reading waits until readable is called.
bool RunHistory::open(const QString& path, QString* error)
{
    close();
    broken = false;
    filePath = path;
    server = isServer(path);
    // This form goes into messages, so the password is left out.
    serverUrl = QUrl(path).toString(QUrl::RemovePassword);
    QString why;
    if (server ? openServer(&why)
               : openDatabase(&why) && historydb::takeSchemaSteps(db, false, &why)
                && closeDeadRuns(&why) && prepareStatements(&why))
        return true;
    close();
    if (error)
        *error = why;
    // Comes after close and sets broken, so beginRun returns -1 and the calls given that id do
    // nothing.
    fail(why);
    return false;
}

// Opens for reading alone: it takes no owner lock, changes no schema, closes no dead runs and
// prepares no statements, so writable stays false. A failure is returned without the problem
// signal. Unlike open, it connects to a server at once.
bool RunHistory::openToRead(const QString& path, QString* error)
{
    close();
    broken = false;
    // Must follow close, which resets it to false.
    readOnly = true;
    filePath = path;
    server = isServer(path);
    serverUrl = QUrl(path).toString(QUrl::RemovePassword);
    QString why;
    historydb::ServerAddress address;
    if (server
            ? historydb::parseServerUrl(path, &address, &why)
                && historydb::openServer(address, connectionName, &db, &why)
            : addConnection(QStringLiteral("QSQLITE_BUSY_TIMEOUT=250;QSQLITE_OPEN_READONLY"), &why))
        return true;
    close();
    if (error)
        *error = why;
    return false;
}

// A failed open leaves the named connection registered; the callers remove it through close. error
// must not be null.
bool RunHistory::addConnection(const QString& options, QString* error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        *error = tr("the SQLite driver of Qt is not installed");
        return false;
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(filePath);
    db.setConnectOptions(options);
    if (!db.open()) {
        *error = describe(db.lastError());
        return false;
    }
    return true;
}

bool RunHistory::openDatabase(QString* error)
{
    // The history holds sample names: a new file is its owner's alone, and
    // SQLite gives its journal the file's own mode. Whatever goes wrong here
    // shows in the open.
    makePrivateFile(filePath);
    // A busy file must not hold a run up for long.
    if (!addConnection(QStringLiteral("QSQLITE_BUSY_TIMEOUT=250"), error))
        return false;
    QSqlQuery query(db);
    // SQLite does not report an error when it cannot switch to WAL. It answers with the mode in
    // force, which is why the answer is compared below. In WAL mode others can read while this
    // connection writes.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        *error = describe(query.lastError());
        return false;
    }
    if (!query.next()
        || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = tr("the file cannot be put in WAL mode");
        return false;
    }
    // Both settings belong to the connection and are not kept in the file, so they are made at
    // each open. SQLite leaves foreign keys unchecked by default. With NORMAL in WAL mode a power
    // failure may lose the last commits but does not damage the file.
    for (const char* pragma : { "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON" }) {
        if (!query.exec(QLatin1String(pragma))) {
            *error = describe(query.lastError());
            return false;
        }
    }

    // Each open gets an owner of its own, stored with its runs and used in the name of the lock
    // file. Another program tests that lock to see whether the runs are still being written.
    owner = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ownerLock = std::make_unique<QLockFile>(lockPathOf(owner));
    // With 0 a lock does not go stale by age, only when the process that made it is gone. A run
    // may last far longer than the 30 seconds Qt allows by default.
    ownerLock->setStaleLockTime(0);
    // Without its lock (a folder without write access) the history still
    // works; another program would only take our open run for a dead one.
    ownerLock->tryLock(0);
    return true;
}

bool RunHistory::openServer(QString* error)
{
    historydb::ServerAddress address;
    if (!historydb::parseServerUrl(filePath, &address, error))
        return false;
    serverUrl = address.shown;
    spool = std::make_unique<HistorySpool>();
    // Connected before the spool is opened, so that what it reports while opening is passed on
    // too.
    connect(spool.get(), &HistorySpool::notice, this, &RunHistory::notice);
    connect(spool.get(), &HistorySpool::problem, this, [this](const QString& message) {
        // The spool that cannot be written ends the history's writing; a
        // server's refusal leaves the steps in the spool.
        if (spool->isBroken())
            broken = true;
        emit problem(message);
    });
    if (!spool->open(HistorySpool::defaultPathFor(address), address, error)) {
        *error = tr("its local spool %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(spool->path()), *error);
        spool.reset();
        return false;
    }
    return true;
}

// Tells whether db can be queried, connecting to a server if necessary. For a file it just reports
// whether the file is open.
bool RunHistory::readable()
{
    if (!server || db.isOpen())
        return db.isOpen();
    // A server that is away is not asked again at every read.
    if (lastConnect.isValid() && !lastConnect.hasExpired(2000))
        return false;
    // The 2000 ms count from the start of a try, whether it succeeds or not. A connection lost 500
    // ms after its try began is therefore not tried again for another 1500 ms.
    lastConnect.start();
    historydb::ServerAddress address;
    QString why;
    if (historydb::parseServerUrl(filePath, &address, &why)
        && historydb::openServer(address, connectionName, &db, &why))
        return true;
    qCDebug(lcExec, "RunHistory: the server %s cannot be read: %s", qUtf8Printable(serverUrl),
        qUtf8Printable(why));
    // The member has to let go of the connection before removeDatabase, which otherwise finds it
    // still in use. A half-open connection must not stay either, as the next try uses the same
    // name.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    return false;
}

// Drops a server's connection so that a later read makes a new one. A file stays open after a
// failed read, because the write statements are prepared on the same connection.
void RunHistory::readFailed()
{
    if (!server || !db.isValid())
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

// The statements are built in a local object and moved to the member once the last one is
// prepared, so writable does not see an incomplete set.
bool RunHistory::prepareStatements(QString* error)
{
    auto s = std::make_unique<Statements>(db);
    // Positions count from 0: the end, outcome and reason take 0 to 2, and the condition added
    // below starts at 3. In the phase updates it starts at 1. The callers of entryUpdate pass
    // these numbers.
    const QString endEntry
        = QStringLiteral("UPDATE entries SET ended = ?, outcome = ?, reason = ?");
    std::vector<std::pair<QSqlQuery*, QString>> texts {
        { &s->begin, QStringLiteral("BEGIN") },
        { &s->commit, QStringLiteral("COMMIT") },
        { &s->rollback, QStringLiteral("ROLLBACK") },
        { &s->insertRun,
            QStringLiteral(
                "INSERT INTO runs (started, schedule_file, schedule_sha256, started_by, owner,"
                " relay, target, beamline) VALUES (?, ?, ?, ?, ?, ?, ?, ?)") },
        { &s->endRun, QStringLiteral("UPDATE runs SET ended = ?, outcome = ? WHERE id = ?") },
        { &s->insertEntry,
            QStringLiteral("INSERT INTO entries (run, entry_index, values_line, started)"
                           " VALUES (?, ?, ?, ?)") },
        { &s->endEntryByRow, endEntry + QLatin1String(entryByRow) },
        { &s->endEntryByIndex, endEntry + QLatin1String(entryByIndex) },
        { &s->insertMessage,
            QStringLiteral(
                "INSERT INTO messages (run, time, direction, line) VALUES (?, ?, ?, ?)") },
    };
    for (int i = 0; i < phaseCount; ++i) {
        const QString set
            = QStringLiteral("UPDATE entries SET %1 = ?").arg(QLatin1String(phaseColumns[i]));
        texts.push_back({ &s->phaseByRow[std::size_t(i)], set + QLatin1String(entryByRow) });
        texts.push_back({ &s->phaseByIndex[std::size_t(i)], set + QLatin1String(entryByIndex) });
    }
    for (auto& [query, sql] : texts) {
        if (!query->prepare(sql)) {
            *error = describe(query->lastError());
            return false;
        }
    }
    statements = std::move(s);
    // The remembered row belongs to whatever file was open before, and its id could name another
    // entry in this one.
    lastEntryRun = -1;
    lastEntryIndex = -1;
    lastEntryRow = -1;
    return true;
}

QString RunHistory::lockPathOf(const QString& runOwner) const
{
    // The lock lies beside the history, so programs sharing the file look in the same place:
    // "history.sqlite" with owner "abc" gives "history.sqlite.owner-abc.lock".
    return filePath + QStringLiteral(".owner-") + runOwner + QStringLiteral(".lock");
}

// Finds runs without an end whose program no longer runs and marks them interrupted. A run without
// an owner has no lock to test and counts as dead.
bool RunHistory::closeDeadRuns(QString* error)
{
    QSqlQuery query(db);
    // IS NOT also matches rows whose owner is NULL; with <> the comparison would give NULL and
    // those runs would be missed.
    query.prepare(
        QStringLiteral("SELECT id, owner FROM runs WHERE ended IS NULL AND owner IS NOT ?"));
    query.addBindValue(owner);
    if (!exec(query, error))
        return false;
    QVector<qint64> dead;
    while (query.next()) {
        const QString runOwner = query.value(1).toString();
        if (!runOwner.isEmpty()) {
            QLockFile lock(lockPathOf(runOwner));
            lock.setStaleLockTime(0);
            // Only a living program holds its lock: a dead one's lock file is
            // stale and taken over here, then removed.
            if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError)
                continue;
        }
        dead << query.value(0).toLongLong();
    }
    // The ids are collected first and the select is finished here, so that no open read stands in
    // the way of the transactions in closeRun.
    query.finish();
    for (qint64 run : dead) {
        if (!closeRun(run, error))
            return false;
    }
    return true;
}

// Entries and run are closed in one transaction. If a step fails, neither is changed, and the run
// is found again at the next open.
bool RunHistory::closeRun(qint64 run, QString* error)
{
    if (!db.transaction()) {
        *error = describe(db.lastError());
        return false;
    }
    // The run ends at the last moment it left a trace.
    QSqlQuery query(db);
    // MAX passes over NULL, and the times are text whose order is their order in time. A run
    // started at 09:00, with a measurement started at 09:12 and its last message at 09:15, ends at
    // 09:15; one that left nothing but its start ends at its start.
    query.prepare(QStringLiteral("SELECT MAX(t) FROM ("
                                 " SELECT started AS t FROM runs WHERE id = ?"
                                 " UNION ALL SELECT started FROM entries WHERE run = ?"
                                 " UNION ALL SELECT move_ended FROM entries WHERE run = ?"
                                 " UNION ALL SELECT measurement_started FROM entries WHERE run = ?"
                                 " UNION ALL SELECT measurement_ended FROM entries WHERE run = ?"
                                 " UNION ALL SELECT ended FROM entries WHERE run = ?"
                                 " UNION ALL SELECT time FROM messages WHERE run = ?)"));
    // One value for each of the seven selects above; a select added there needs one more here.
    for (int i = 0; i < 7; ++i)
        query.addBindValue(run);
    bool ok = exec(query, error) && query.next();
    const QString last = ok ? query.value(0).toString() : QString();
    query.finish();
    if (ok) {
        query.prepare(QStringLiteral("UPDATE entries SET ended = ?, outcome = 'interrupted'"
                                     " WHERE run = ? AND ended IS NULL"));
        query.addBindValue(last);
        query.addBindValue(run);
        ok = exec(query, error);
    }
    if (ok) {
        query.prepare(
            QStringLiteral("UPDATE runs SET ended = ?, outcome = 'interrupted' WHERE id = ?"));
        query.addBindValue(last);
        query.addBindValue(run);
        ok = exec(query, error);
    }
    if (ok && !db.commit()) {
        *error = describe(db.lastError());
        ok = false;
    }
    if (!ok)
        db.rollback();
    return ok;
}

// Also works when nothing is open. The order counts: waiting messages are written while the
// statements exist, the statements go before their connection, and the lock goes after it, since
// until then the runs must look alive to other programs. A run still open is left without an end,
// and the next open for writing marks it interrupted.
void RunHistory::close()
{
    flushTimer.stop();
    if (db.isOpen() && !broken)
        flush();
    pending.clear();
    statements.reset();
    spool.reset();
    lastConnect.invalidate();
    if (db.isValid()) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
    ownerLock.reset();
    readOnly = false;
}

bool RunHistory::isOpen() const
{
    // With a server this is true as soon as the spool exists, whether or not the server can be
    // reached.
    return spool || db.isOpen();
}

bool RunHistory::waitUntilSent(int msecs)
{
    // A local file has no spool and nothing to send, so the answer is true at once.
    return !spool || spool->waitUntilSent(msecs);
}

// Concerns the local file. With a server the statements are not prepared, so this is false and the
// writers use the spool instead.
bool RunHistory::writable() const
{
    return !broken && !readOnly && statements && db.isOpen();
}

bool RunHistory::exec(QSqlQuery& query, QString* error)
{
    if (query.exec())
        return true;
    *error = describe(query.lastError());
    return false;
}

// Reports the first failure and stays quiet afterwards, as broken is cleared only by opening
// again. Messages still waiting are lost. db is left open, so what was written before can still be
// read.
void RunHistory::fail(const QString& what)
{
    if (broken)
        return;
    broken = true;
    pending.clear();
    flushTimer.stop();
    statements.reset();
    emit problem(tr("The run history %1 cannot be written (%2); runs go on without it.")
                     .arg(server ? serverUrl : QDir::toNativeSeparators(filePath), what));
}

// Runs work inside one transaction, after the waiting messages, so the file holds both or neither.
// work returns false with the error filled in when it fails, which ends the history's writing. It
// must not call step itself, as SQLite refuses a BEGIN within a transaction. The label what stands
// before the error in the report.
template <typename Work> void RunHistory::step(const char* what, Work work)
{
    if (!writable())
        return;
    QString error;
    if (exec(statements->begin, &error) && writePending(&error) && work(&error)
        && exec(statements->commit, &error)) {
        // Cleared only after the commit; until then the lines exist nowhere else for certain.
        pending.clear();
        flushTimer.stop();
        return;
    }
    // Must come before fail, which destroys the statements, this one included.
    statements->rollback.exec();
    fail(QStringLiteral("%1: %2").arg(QLatin1String(what), error));
}

// Picks the statement for an entry and binds its condition, starting at position first; the caller
// binds the values before it. The entry inserted last is addressed by its row id, others by run
// and index, where the newest matching row is taken. For entryEnded, first is 3: either the row id
// goes to 3, or the run to 3 and the index to 4.
QSqlQuery& RunHistory::entryUpdate(
    QSqlQuery& byRow, QSqlQuery& byIndex, qint64 run, int index, int first)
{
    if (run == lastEntryRun && index == lastEntryIndex) {
        byRow.bindValue(first, lastEntryRow);
        return byRow;
    }
    byIndex.bindValue(first, run);
    byIndex.bindValue(first + 1, index);
    return byIndex;
}

// Runs inside the transaction of step and leaves pending as it is, for step to clear after the
// commit. The lines are inserted in the order they came, which gives the ids that messagesAfter
// sorts by.
bool RunHistory::writePending(QString* error)
{
    if (pending.isEmpty())
        return true;
    QSqlQuery& query = statements->insertMessage;
    for (const PendingMessage& m : qAsConst(pending)) {
        query.bindValue(0, m.run);
        query.bindValue(1, m.time);
        query.bindValue(2, text(m.direction));
        query.bindValue(3, text(m.line));
        if (!exec(query, error))
            return false;
    }
    return true;
}

qint64 RunHistory::beginRun(const QString& scheduleFile, const QString& scheduleHash,
    const QString& startedBy, const QDateTime& time, const Station& station)
{
    if (spool)
        return broken ? -1 : spool->beginRun(scheduleFile, scheduleHash, startedBy, time, station);
    qint64 id = -1;
    step("beginning a run", [&](QString* error) {
        QSqlQuery& query = statements->insertRun;
        query.bindValue(0, stamp(time));
        query.bindValue(1, text(scheduleFile));
        query.bindValue(2, text(scheduleHash));
        query.bindValue(3, text(startedBy));
        // Links the run to our lock file, so another program that opens the history leaves it
        // alone while the lock is held.
        query.bindValue(4, owner);
        query.bindValue(5, text(station.relay));
        query.bindValue(6, text(station.target));
        query.bindValue(7, text(station.beamline));
        if (!exec(query, error))
            return false;
        id = query.lastInsertId().toLongLong();
        return true;
    });
    // A step can set id and then fail at the commit. The row is gone in that case, so broken
    // decides and not the id.
    return broken ? -1 : id;
}

void RunHistory::entryStarted(
    qint64 run, int index, const QString& valuesLine, const QDateTime& time)
{
    if (run < 0)
        return;
    if (spool) {
        if (!broken)
            spool->entryStarted(run, index, valuesLine, time);
        return;
    }
    step("starting an entry", [&](QString* error) {
        QSqlQuery& query = statements->insertEntry;
        query.bindValue(0, run);
        query.bindValue(1, index);
        query.bindValue(2, text(valuesLine));
        query.bindValue(3, stamp(time));
        if (!exec(query, error))
            return false;
        // The phases and the end of this entry can now be written by row id, without a search.
        lastEntryRun = run;
        lastEntryIndex = index;
        lastEntryRow = query.lastInsertId().toLongLong();
        return true;
    });
}

void RunHistory::entryPhase(qint64 run, int index, const QString& phaseName, const QDateTime& time)
{
    if (run < 0)
        return;
    if (spool) {
        if (!broken)
            spool->entryPhase(run, index, phaseName, time);
        return;
    }
    // Checked before step is called, because a failure inside step would end the writing for good.
    // An unknown name costs no more than a warning.
    const int phase = phaseOf(phaseName);
    if (phase < 0) {
        qCWarning(lcExec, "RunHistory: unknown phase \"%s\" ignored", qUtf8Printable(phaseName));
        return;
    }
    step("recording an entry's phase", [&](QString* error) {
        QSqlQuery& query = entryUpdate(statements->phaseByRow[std::size_t(phase)],
            statements->phaseByIndex[std::size_t(phase)], run, index, 1);
        query.bindValue(0, stamp(time));
        return exec(query, error);
    });
}

void RunHistory::entryEnded(
    qint64 run, int index, const QString& outcome, const QString& reason, const QDateTime& time)
{
    if (run < 0)
        return;
    if (spool) {
        if (!broken)
            spool->entryEnded(run, index, outcome, reason, time);
        return;
    }
    step("ending an entry", [&](QString* error) {
        QSqlQuery& query
            = entryUpdate(statements->endEntryByRow, statements->endEntryByIndex, run, index, 3);
        query.bindValue(0, stamp(time));
        query.bindValue(1, text(outcome));
        query.bindValue(2, text(reason));
        return exec(query, error);
    });
}

// With a local file the line waits in pending until the timer fires, the limit is reached, a read
// asks for a flush or another step is written, so that a busy exchange does not need a transaction
// for each line. The time is stamped now and does not show the delay. Lines still waiting are lost
// if the program dies.
void RunHistory::message(
    qint64 run, const QString& direction, const QString& line, const QDateTime& time)
{
    if (spool && run >= 0 && !broken) {
        spool->message(run, direction, line, time);
        return;
    }
    if (run < 0 || !writable())
        return;
    pending.append({ run, stamp(time), direction, line });
    // The 2000th waiting line is written at once along with those before it, also when the event
    // loop is too busy to run the timer.
    if (pending.size() >= pendingLimit)
        flush();
    else if (!flushTimer.isActive())
        flushTimer.start();
}

// Changes the run's own row and none of its entries. Entries have to be ended through entryEnded
// first, because closeDeadRuns looks only at runs without an end and would not find them later.
void RunHistory::endRun(qint64 run, const QString& outcome, const QDateTime& time)
{
    if (run < 0)
        return;
    if (spool) {
        if (!broken)
            spool->endRun(run, outcome, time);
        return;
    }
    step("ending a run", [&](QString* error) {
        QSqlQuery& query = statements->endRun;
        query.bindValue(0, stamp(time));
        query.bindValue(1, text(outcome));
        query.bindValue(2, run);
        return exec(query, error);
    });
}

void RunHistory::flush()
{
    if (spool && !broken)
        spool->flush();
    if (pending.isEmpty())
        return;
    // The work is empty on purpose: step itself writes the waiting messages before calling it.
    step("writing messages", [](QString*) { return true; });
}

QDateTime RunHistory::timeOf(const QVariant& v)
{
    // NULL, as in the end of a run still going on, becomes an invalid time.
    return v.isNull() ? QDateTime() : localTimes.fromUtcText(v.toString());
}

RunHistory::Run RunHistory::runOf(const QSqlQuery& query)
{
    Run r;
    r.id = query.value(0).toLongLong();
    r.started = timeOf(query.value(1));
    r.ended = timeOf(query.value(2));
    r.scheduleFile = query.value(3).toString();
    r.scheduleHash = query.value(4).toString();
    r.outcome = query.value(5).toString();
    r.startedBy = query.value(6).toString();
    r.beamline = query.value(7).toString();
    return r;
}

// Reads by position, so the numbers must follow entryColumns, where the id stands last at 10. The
// same holds for runOf and runColumns.
RunHistory::Entry RunHistory::entryOf(const QSqlQuery& query)
{
    Entry e;
    e.run = query.value(0).toLongLong();
    e.index = query.value(1).toInt();
    e.values = query.value(2).toString();
    e.started = timeOf(query.value(3));
    e.moveEnded = timeOf(query.value(4));
    e.measurementStarted = timeOf(query.value(5));
    e.measurementEnded = timeOf(query.value(6));
    e.ended = timeOf(query.value(7));
    e.outcome = query.value(8).toString();
    e.reason = query.value(9).toString();
    e.id = query.value(10).toLongLong();
    return e;
}

QVector<RunHistory::Run> RunHistory::runs()
{
    return runsBefore(-1, -1);
}

QVector<RunHistory::Run> RunHistory::runsBefore(qint64 before, int limit)
{
    return runsBefore(before, limit, RunFilter());
}

// Newest first. The next page is asked for with the last id received: with runs 1 to 10 and a
// limit of 4 the first call gives 10 to 7, and before = 7 then gives 6 to 3. Runs added meanwhile
// do not shift the pages, as they would with an offset. Empty filter fields set no condition. An
// empty result can also mean that the read failed.
QVector<RunHistory::Run> RunHistory::runsBefore(qint64 before, int limit, const RunFilter& filter)
{
    flush();
    QVector<Run> out;
    if (!readable())
        return out;
    // Each condition binds its value; the text of the query is ours alone.
    QStringList conditions;
    QVariantList values;
    if (before >= 0) {
        conditions << QStringLiteral("id < ?");
        values << before;
    }
    if (!filter.outcome.isEmpty()) {
        conditions << QStringLiteral("outcome = ?");
        values << filter.outcome;
    }
    if (!filter.beamline.isEmpty()) {
        conditions << QStringLiteral("beamline = ?");
        values << filter.beamline;
    }
    // The times are kept as UTC text of one form, whose order is their order.
    if (filter.from.isValid()) {
        conditions << QStringLiteral("started >= ?");
        values << stamp(filter.from);
    }
    // The start of the span is included and its end is not, so a run on the border of two
    // adjoining spans is counted once.
    if (filter.until.isValid()) {
        conditions << QStringLiteral("started < ?");
        values << stamp(filter.until);
    }
    QSqlQuery query(db);
    // The rows are read once from first to last, so the driver need not keep them for going back.
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ") + QLatin1String(runColumns)
        + QStringLiteral(" FROM runs")
        + (conditions.isEmpty()
                ? QString()
                : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")))
        + QStringLiteral(" ORDER BY id DESC LIMIT ?"));
    // Values are matched to the marks by position, so they must be in the order of the conditions,
    // with the limit last.
    for (const QVariant& v : qAsConst(values))
        query.addBindValue(v);
    query.addBindValue(historydb::limitValue(limit, server));
    if (!query.exec()) {
        readFailed();
        return out;
    }
    while (query.next())
        out << runOf(query);
    return out;
}

QVector<RunHistory::Entry> RunHistory::entries(qint64 run)
{
    return entriesAfter(run, -1, -1);
}

// Pages run upwards here, from the oldest entry; after is the last id already received, and -1
// starts at the beginning. The ids order the rows, not the index, so an entry recorded twice in a
// run appears twice.
QVector<RunHistory::Entry> RunHistory::entriesAfter(qint64 run, qint64 after, int limit)
{
    flush();
    QVector<Entry> out;
    if (!readable())
        return out;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ") + QLatin1String(entryColumns)
        + QStringLiteral(" FROM entries WHERE run = ? AND id > ? ORDER BY id LIMIT ?"));
    query.addBindValue(run);
    query.addBindValue(after);
    query.addBindValue(historydb::limitValue(limit, server));
    if (!query.exec()) {
        readFailed();
        return out;
    }
    while (query.next())
        out << entryOf(query);
    return out;
}

namespace {

// "?, ?, ?" for count values.
QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace

QVector<RunHistory::Entry> RunHistory::entriesEndedAs(
    qint64 run, const QStringList& outcomes, qint64 after, int limit)
{
    flush();
    QVector<Entry> out;
    // No outcomes would leave "IN ()" in the query, which not every database accepts. Nothing can
    // match, so the answer is given here.
    if (outcomes.isEmpty() || !readable())
        return out;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ") + QLatin1String(entryColumns)
        + QStringLiteral(" FROM entries WHERE run = ? AND id > ? AND outcome IN (")
        + placeholders(outcomes.size()) + QStringLiteral(") ORDER BY id LIMIT ?"));
    query.addBindValue(run);
    query.addBindValue(after);
    for (const QString& outcome : outcomes)
        query.addBindValue(outcome);
    query.addBindValue(historydb::limitValue(limit, server));
    if (!query.exec()) {
        readFailed();
        return out;
    }
    while (query.next())
        out << entryOf(query);
    return out;
}

// LIMIT 1 lets the database stop at the first match. False can also mean that the history could
// not be read.
bool RunHistory::hasEntryEndedAs(qint64 run, const QStringList& outcomes)
{
    flush();
    if (outcomes.isEmpty() || !readable())
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT 1 FROM entries WHERE run = ? AND outcome IN (")
        + placeholders(outcomes.size()) + QStringLiteral(") LIMIT 1"));
    query.addBindValue(run);
    for (const QString& outcome : outcomes)
        query.addBindValue(outcome);
    if (query.exec())
        return query.next();
    readFailed();
    return false;
}

QStringList RunHistory::beamlines()
{
    flush();
    QStringList out;
    if (!readable())
        return out;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT DISTINCT beamline FROM runs"
                                   " WHERE beamline IS NOT NULL AND beamline <> ''"
                                   " ORDER BY beamline"))) {
        readFailed();
        return out;
    }
    while (query.next())
        out << query.value(0).toString();
    return out;
}

// Visits the newest run first, but the entries within a run in the order they were recorded.
// maxRuns is applied after the station's condition, so runs of other stations do not use it up.
// visit returns false to stop early, which still counts as success. It is called while the query
// is open and must not close the history.
bool RunHistory::readLatestEntries(
    int maxRuns, const std::function<bool(const Entry&)>& visit, const Station* station)
{
    flush();
    if (!readable())
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ") + QLatin1String(entryColumns)
        + QStringLiteral(" FROM entries WHERE run IN (SELECT id FROM runs")
        + (station ? QStringLiteral(" WHERE relay = ? AND target = ?"
                                    " AND (beamline = ? OR beamline IS NULL)")
                   : QString())
        + QStringLiteral(" ORDER BY id DESC LIMIT ?) ORDER BY run DESC, id"));
    // A run whose beamline is NULL is taken for any beamline at the same relay and target, since =
    // does not match NULL.
    if (station) {
        query.addBindValue(text(station->relay));
        query.addBindValue(text(station->target));
        query.addBindValue(text(station->beamline));
    }
    query.addBindValue(historydb::limitValue(maxRuns, server));
    if (!query.exec()) {
        readFailed();
        return false;
    }
    while (query.next()) {
        if (!visit(entryOf(query)))
            break;
    }
    return true;
}

QVector<RunHistory::Message> RunHistory::messages(qint64 run)
{
    return messagesAfter(run, -1, -1);
}

QVector<RunHistory::Message> RunHistory::messagesAfter(qint64 run, qint64 after, int limit)
{
    // Writes the waiting lines first, so that the reader also gets those received a moment ago.
    flush();
    QVector<Message> out;
    if (!readable())
        return out;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT time, direction, line, id FROM messages"
                                 " WHERE run = ? AND id > ? ORDER BY id LIMIT ?"));
    query.addBindValue(run);
    query.addBindValue(after);
    query.addBindValue(historydb::limitValue(limit, server));
    if (!query.exec()) {
        readFailed();
        return out;
    }
    while (query.next()) {
        Message m;
        m.run = run;
        m.time = timeOf(query.value(0));
        m.direction = query.value(1).toString();
        m.line = query.value(2).toString();
        m.id = query.value(3).toLongLong();
        out << m;
    }
    return out;
}

// Keeps the rows in memory until the last page, because the number of columns is known only then.
// A run without entries gives a header of the five fixed columns.
bool RunHistory::exportRunCsv(qint64 run, const QString& path)
{
    if (!readable())
        return false;
    // The run is read a page at a time; its widest line decides the columns.
    constexpr int page = 256;
    QVector<QStringList> rows;
    int widest = 0;
    const auto timeText = [](const QDateTime& t) {
        // The wall-clock time with the offset it had then, also where Qt
        // would leave the offset out.
        return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs)
                           : QString();
    };
    qint64 after = -1;
    for (;;) {
        const QVector<Entry> list = entriesAfter(run, after, page);
        for (const Entry& e : list) {
            const QStringList fields = Csv::fieldsOfLine(e.values);
            widest = std::max(widest, int(fields.size()));
            rows << (QStringList { QString::number(e.index + 1), timeText(e.started),
                         timeText(e.ended), e.outcome, e.reason }
                + fields);
        }
        // A page that is not full is the last one: 600 entries come as 256, 256 and 88, while 512
        // need a third, empty read.
        if (list.size() < page)
            break;
        after = list.last().id;
    }
    QStringList header { QStringLiteral("index"), QStringLiteral("started"),
        QStringLiteral("ended"), QStringLiteral("outcome"), QStringLiteral("reason") };
    const QStringList captions = Csv::headerCaptions();
    for (int i = 0; i < widest; ++i) {
        if (i < captions.size()) {
            header << captions.at(i);
            continue;
        }
        // Each block after the fixed fields: its start, points and step.
        const int block = (i - captions.size()) / 3 + 1;
        // If there were 10 captions, i = 13 would give block (13 - 10) / 3 + 1 = 2 with remainder
        // 0, thus "Start Pos. 2", and i = 14 "Points 2".
        switch ((i - captions.size()) % 3) {
        case 0:
            header << QStringLiteral("Start Pos. %1").arg(block);
            break;
        case 1:
            header << QStringLiteral("Points %1").arg(block);
            break;
        default:
            header << QStringLiteral("Delta %1").arg(block);
            break;
        }
    }
    const int columns = header.size();
    QString text;
    // Rows shorter than the header are filled up with empty fields, so the lines have the same
    // number of columns.
    const auto addRow = [&text, columns](const QStringList& fields) {
        for (int i = 0; i < columns; ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            if (i < fields.size())
                text += csvField(fields.at(i));
        }
        text += QLatin1Char('\n');
    };
    addRow(header);
    for (const QStringList& row : qAsConst(rows))
        addRow(row);
    // QSaveFile writes to a temporary file and replaces path at the commit, so a failed export
    // leaves an earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(text.toUtf8());
    // Also fails when the write before it failed, which is why that result is not looked at.
    return file.commit();
}

// SQLite answers with the single row "ok" when it finds nothing wrong, otherwise with a row for
// each problem, joined here by line breaks. A caller has to compare the text with "ok", as other
// failures come back as text too.
QString RunHistory::integrityCheck()
{
    flush();
    if (!db.isOpen())
        return tr("not open");
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")))
        return describe(query.lastError());
    QStringList lines;
    while (query.next())
        lines << query.value(0).toString();
    return lines.join(QLatin1Char('\n'));
}
