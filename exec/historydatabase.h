#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QSqlError;

// What the history's two kinds of database share: the SQLite file of one
// beamline and the PostgreSQL server of a facility. Both hold one schema,
// taken to the program's version by the same numbered steps.
namespace historydb {

// Times are kept as UTC ISO 8601 text with milliseconds: readable in any
// tool, and their text order is their time order. Not valid stands for now.
QString stamp(const QDateTime& time);
// The database's own words for an error, else Qt's.
QString describe(const QSqlError& error);

// Where a server history lives: postgresql://USER@HOST[:PORT]/DBNAME, with
// libpq's connection parameters as a query (?sslmode=require) when wanted.
// A password never comes with it: libpq reads it from the user's password
// file (~/.pgpass, or the file PGPASSFILE names).
struct ServerAddress
{
    QString host;
    int port = 5432;
    QString user;
    QString database;
    // libpq's parameters as Qt's driver takes them: "key=value;key=value".
    QString options;
    // The URL as it may be shown and logged.
    QString shown;
};

// Whether text names a server rather than a file.
bool isServerUrl(const QString& text);
// False with the reason when the URL cannot be used; the reason never holds
// a password the URL may have carried.
bool parseServerUrl(const QString& url, ServerAddress* address, QString* why);
// Opens a connection to the server under the connection name.
bool openServer(
    const ServerAddress& address, const QString& connectionName, QSqlDatabase* db, QString* error);

// Creates the tables or takes the steps the database lacks, in one
// transaction; a database that took a step this program does not know is
// refused and left as it is.
bool takeSchemaSteps(QSqlDatabase& db, bool server, QString* error);
// The steps this program knows.
int knownSchemaSteps();

// A name for a new database connection that no other has, in any thread:
// "tarvoq-<kind>-" and a fresh UUID.
QString newConnectionName(const char* kind);

// A LIMIT of count rows, none when negative, as either database takes it.
QVariant limitValue(int count, bool server);

// The phases of an entry a history records, and their columns in entries;
// the names come from this table, never from the caller.
constexpr int phaseCount = 3;
extern const char* const phaseNames[phaseCount];
extern const char* const phaseColumns[phaseCount];
// The phase with the name ("moveEnd", "measurementStart",
// "measurementEnd"), or -1.
int phaseOf(const QString& phaseName);

} // namespace historydb
