#include "exec/historydatabase.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <iterator>

namespace {

// The ids differ between the two: SQLite's rowids (AUTOINCREMENT for runs,
// so that an id is never given twice) and the server's sequences, which many
// programs draw from at once without ever meeting.
const char* const schema[] = {
    "CREATE TABLE IF NOT EXISTS runs ("
    " id {runid},"
    " started TEXT NOT NULL,"
    " ended TEXT,"
    " schedule_file TEXT NOT NULL,"
    " schedule_sha256 TEXT NOT NULL,"
    " outcome TEXT NOT NULL DEFAULT 'running',"
    " started_by TEXT NOT NULL,"
    " owner TEXT)",
    "CREATE TABLE IF NOT EXISTS entries ("
    " id {id},"
    " run {ref} NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
    " entry_index INTEGER NOT NULL,"
    " values_line TEXT NOT NULL,"
    " started TEXT NOT NULL,"
    " move_ended TEXT,"
    " measurement_started TEXT,"
    " measurement_ended TEXT,"
    " ended TEXT,"
    " outcome TEXT NOT NULL DEFAULT 'running',"
    " reason TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS entries_of_run ON entries(run, entry_index)",
    "CREATE TABLE IF NOT EXISTS messages ("
    " id {id},"
    " run {ref} NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
    " time TEXT NOT NULL,"
    " direction TEXT NOT NULL,"
    " line TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS messages_of_run ON messages(run)",
};

// The schema grows by numbered steps; schema_steps holds the steps a
// database has taken. Step 1 is the tables above, which files older than the
// step table already hold.
const char* const stepTwo[] = {
    // Where each run was measured: the relay (host:port) and the target's node.
    "ALTER TABLE runs ADD COLUMN relay TEXT",
    "ALTER TABLE runs ADD COLUMN target TEXT",
    "CREATE INDEX IF NOT EXISTS runs_of_station ON runs(relay, target, id)",
};
const char* const stepThree[] = {
    // The beamline of each run, and for runs a program's spool sent to a
    // server: the spool and the run's number in it, each run once.
    "ALTER TABLE runs ADD COLUMN beamline TEXT",
    "ALTER TABLE runs ADD COLUMN origin TEXT",
    "ALTER TABLE runs ADD COLUMN origin_run {ref}",
    "CREATE INDEX IF NOT EXISTS runs_of_beamline ON runs(beamline, id)",
    "CREATE UNIQUE INDEX IF NOT EXISTS runs_of_origin ON runs(origin, origin_run)",
    // How far each spool's records have reached the server.
    "CREATE TABLE IF NOT EXISTS history_senders ("
    " spool TEXT PRIMARY KEY,"
    " last_seq {ref} NOT NULL)",
};
// Step n is steps[n - 1]: the statements that take a database to it.
struct SchemaStep
{
    const char* const* first;
    const char* const* last;
};
const SchemaStep steps[] = {
    { std::begin(schema), std::end(schema) },
    { std::begin(stepTwo), std::end(stepTwo) },
    { std::begin(stepThree), std::end(stepThree) },
};
constexpr int knownSteps = int(std::size(steps));

QString inDialect(const char* statement, bool server)
{
    QString text = QLatin1String(statement);
    text.replace(QLatin1String("{runid}"),
        server ? QLatin1String("BIGSERIAL PRIMARY KEY")
               : QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT"));
    text.replace(QLatin1String("{id}"),
        server ? QLatin1String("BIGSERIAL PRIMARY KEY") : QLatin1String("INTEGER PRIMARY KEY"));
    text.replace(
        QLatin1String("{ref}"), server ? QLatin1String("BIGINT") : QLatin1String("INTEGER"));
    return text;
}

// Every program that opens the server takes the steps under this lock, so
// that two creating the tables at once do not collide.
constexpr qint64 schemaLock = 0x7461727671;

} // namespace

namespace historydb {

QString stamp(const QDateTime& time)
{
    const QDateTime t = time.isValid() ? time : QDateTime::currentDateTimeUtc();
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QString describe(const QSqlError& e)
{
    // The database's own words say what is wrong; Qt's only which call failed.
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    // The server's first line says it; those after it are advice.
    text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

bool isServerUrl(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

bool parseServerUrl(const QString& text, ServerAddress* address, QString* why)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const auto refuse = [&](const char* reason) {
        *why = QCoreApplication::translate("RunHistory", reason);
        return false;
    };
    // "USER:@HOST" too: an empty password is still one given in the URL.
    if (!url.password().isEmpty()
        || (text.contains(QLatin1Char('@'))
            && text.section(QLatin1Char('@'), 0, 0).count(QLatin1Char(':')) > 1))
        return refuse(QT_TRANSLATE_NOOP("RunHistory",
            "the URL holds a password; the password goes into the password file "
            "(~/.pgpass or the file PGPASSFILE names), never into the URL"));
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QT_TRANSLATE_NOOP(
            "RunHistory", "the URL is not of the form postgresql://USER@HOST[:PORT]/DBNAME"));
    const QString database = url.path().mid(1);
    if (database.isEmpty() || database.contains(QLatin1Char('/')))
        return refuse(QT_TRANSLATE_NOOP(
            "RunHistory", "the URL names no database: postgresql://USER@HOST[:PORT]/DBNAME"));
    address->host = url.host();
    address->port = url.port(5432);
    address->user = url.userName();
    address->database = database;
    QStringList options;
    QStringList given;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("password") || key == QLatin1String("passfile"))
            return refuse(QT_TRANSLATE_NOOP("RunHistory",
                "the URL holds a password; the password goes into the password file "
                "(~/.pgpass or the file PGPASSFILE names), never into the URL"));
        given << key;
        options << key + QLatin1Char('=') + value;
    }
    // A server that does not answer, or a machine that vanished, is found
    // within seconds instead of the system's minutes, unless the URL says otherwise.
    const char* const defaults[][2]
        = { { "connect_timeout", "5" }, { "keepalives_idle", "10" }, { "keepalives_interval", "5" },
              { "keepalives_count", "3" }, { "tcp_user_timeout", "30000" } };
    for (const auto& option : defaults) {
        if (!given.contains(QLatin1String(option[0])))
            options << QLatin1String(option[0]) + QLatin1Char('=') + QLatin1String(option[1]);
    }
    address->options = options.join(QLatin1Char(';'));
    address->shown = url.toString(QUrl::RemovePassword);
    return true;
}

bool openServer(
    const ServerAddress& address, const QString& connectionName, QSqlDatabase* db, QString* error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *error = QCoreApplication::translate("RunHistory",
            "the PostgreSQL driver of Qt is not installed (on Debian: libqt5sql5-psql)");
        return false;
    }
    *db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db->setHostName(address.host);
    db->setPort(address.port);
    db->setUserName(address.user);
    db->setDatabaseName(address.database);
    db->setConnectOptions(address.options);
    if (!db->open()) {
        *error = describe(db->lastError());
        return false;
    }
    // The server's notes ("already exists, skipping", "terminating
    // connection") would go to standard error; what fails is told anyway.
    QSqlQuery quiet(*db);
    quiet.exec(QStringLiteral("SET client_min_messages TO error"));
    return true;
}

int knownSchemaSteps()
{
    return knownSteps;
}

bool takeSchemaSteps(QSqlDatabase& db, bool server, QString* error)
{
    if (!db.transaction()) {
        *error = describe(db.lastError());
        return false;
    }
    QSqlQuery query(db);
    const auto fail = [&](const QSqlError& e) {
        *error = describe(e);
        query.finish();
        db.rollback();
        return false;
    };
    const auto run = [&](const QString& statement) { return query.exec(statement); };
    if (server && !run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(schemaLock)))
        return fail(query.lastError());
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_steps ("
                            " step INTEGER PRIMARY KEY, applied TEXT NOT NULL)")))
        return fail(query.lastError());
    if (!run(QStringLiteral("SELECT COALESCE(MAX(step), 0) FROM schema_steps")) || !query.next())
        return fail(query.lastError());
    const int taken = query.value(0).toInt();
    query.finish();
    if (taken > knownSteps) {
        db.rollback();
        *error = QCoreApplication::translate("RunHistory",
            "it was written by a newer version of the program (schema step %1; this one "
            "knows steps up to %2)")
                     .arg(taken)
                     .arg(knownSteps);
        return false;
    }
    const auto took = [&](int step) {
        query.prepare(QStringLiteral("INSERT INTO schema_steps (step, applied) VALUES (?, ?)"));
        query.addBindValue(step);
        query.addBindValue(stamp(QDateTime()));
        return query.exec();
    };
    for (int step = taken + 1; step <= knownSteps; ++step) {
        for (auto statement = steps[step - 1].first; statement != steps[step - 1].last;
             ++statement) {
            if (!run(inDialect(*statement, server)))
                return fail(query.lastError());
        }
        if (!took(step))
            return fail(query.lastError());
    }
    // A write at every open: a file that takes no writes is found now, not
    // in the middle of the first run.
    if ((!server && !run(QStringLiteral("PRAGMA user_version=1"))) || !db.commit()) {
        *error = describe(query.lastError().isValid() ? query.lastError() : db.lastError());
        query.finish();
        db.rollback();
        return false;
    }
    return true;
}

const char* const phaseNames[phaseCount] = { "moveEnd", "measurementStart", "measurementEnd" };
const char* const phaseColumns[phaseCount]
    = { "move_ended", "measurement_started", "measurement_ended" };

int phaseOf(const QString& phaseName)
{
    for (int i = 0; i < phaseCount; ++i) {
        if (phaseName == QLatin1String(phaseNames[i]))
            return i;
    }
    return -1;
}

QString newConnectionName(const char* kind)
{
    return QStringLiteral("tarvoq-%1-%2")
        .arg(QLatin1String(kind), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

QVariant limitValue(int count, bool server)
{
    // A negative LIMIT is no limit to SQLite; the server wants NULL.
    if (count >= 0 || !server)
        return count;
    return QVariant(QVariant::LongLong);
}

} // namespace historydb
