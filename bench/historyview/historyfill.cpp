/*
 * Fills an SQLite history file with generated runs, entries and messages in two stages. RunHistory
 * first opens the file, then a separate connection named "fill" inserts the rows within one
 * transaction. A single flag, ok, carries the outcome through the nested loops, so the first
 * insert that fails ends the work and skips the commit. Times all count up from one fixed start,
 * so they do not depend on the clock.
 */
#include "historyfill.h"

#include "exec/history.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdio>

namespace benchsupport {

namespace {

// The list is never empty: a missing file, or one with only blank lines, yields one built-in line.
// fillHistory takes an index modulo the list size and would otherwise divide by zero.
QStringList demoLines()
{
    QFile file(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv"));
    QStringList lines;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.isEmpty())
                lines << line;
        }
    }
    if (lines.isEmpty())
        lines << QStringLiteral("1,S001,Cu foil,,Cu-foil-0001.dat,Cu,K");
    return lines;
}

// UTC with fixed-width fields, such as 2026-06-01T08:00:00.000Z, so the stored texts sort in time
// order.
QString stamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

bool run(QSqlQuery& q)
{
    if (q.exec())
        return true;
    std::fprintf(stderr, "fillHistory: %s\n", qPrintable(q.lastError().text()));
    return false;
}

} // namespace

bool fillHistory(const QString& path, int runs, int entriesPerRun)
{
    {
        RunHistory schema;
        if (!schema.open(path))
            return false;
    }
    const QStringList lines = demoLines();
    bool ok = true;
    {
        // The inner block ends the life of db and the three queries before removeDatabase, because
        // Qt warns when a connection is removed while still in use.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery runInsert(db);
        QSqlQuery entryInsert(db);
        QSqlQuery messageInsert(db);
        runInsert.prepare(QStringLiteral(
            "INSERT INTO runs (id, started, ended, schedule_file, schedule_sha256, outcome,"
            " started_by) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        entryInsert.prepare(QStringLiteral(
            "INSERT INTO entries (run, entry_index, values_line, started, move_ended,"
            " measurement_started, measurement_ended, ended, outcome) VALUES"
            " (?, ?, ?, ?, ?, ?, ?, ?, 'finished')"));
        messageInsert.prepare(QStringLiteral(
            "INSERT INTO messages (run, time, direction, line) VALUES (?, ?, ?, ?)"));
        // Half a year back, an entry every 40 s, runs an hour apart.
        qint64 t = QDateTime(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
        for (int r = 1; ok && r <= runs; ++r) {
            const qint64 runStart = t;
            // The cast keeps the product out of int, which would overflow from 53,688 entries on.
            // With 3 entries the run lasts 121,000 ms and its last entry ends at 119,500.
            const qint64 runEnd = runStart + qint64(entriesPerRun) * 40000 + 1000;
            runInsert.bindValue(0, r);
            runInsert.bindValue(1, stamp(runStart));
            runInsert.bindValue(2, stamp(runEnd));
            runInsert.bindValue(3, QStringLiteral("schedules/run-%1.csv").arg(r));
            runInsert.bindValue(4, QStringLiteral("%1").arg(r, 64, 16, QLatin1Char('0')));
            runInsert.bindValue(5, QStringLiteral("finished"));
            runInsert.bindValue(
                6, r % 3 ? QStringLiteral("window") : QStringLiteral("command line"));
            ok = run(runInsert);
            for (int e = 0; ok && e < entriesPerRun; ++e) {
                const qint64 s = runStart + 500 + qint64(e) * 40000;
                entryInsert.bindValue(0, r);
                entryInsert.bindValue(1, e);
                entryInsert.bindValue(2, lines.at(e % lines.size()));
                // The remainders vary the phase lengths without breaking their order: the move
                // ends at most 2600 ms after s, the measurement starts at 3000 to 3200 and ends by
                // 38100, and the entry ends at 39000, one second before the next begins.
                entryInsert.bindValue(3, stamp(s));
                entryInsert.bindValue(4, stamp(s + 2000 + (e % 7) * 100));
                entryInsert.bindValue(5, stamp(s + 3000 + (e % 5) * 50));
                entryInsert.bindValue(6, stamp(s + 38000 + (e % 11) * 10));
                entryInsert.bindValue(7, stamp(s + 39000));
                ok = run(entryInsert);
                for (int m = 0; ok && m < 2; ++m) {
                    messageInsert.bindValue(0, r);
                    messageInsert.bindValue(1, stamp(s + m));
                    messageInsert.bindValue(
                        2, m ? QStringLiteral("received") : QStringLiteral("sent"));
                    messageInsert.bindValue(3,
                        m ? QStringLiteral("Dormik.remote>pirsel Ok: Start")
                          : QStringLiteral("pirsel>Dormik.remote Start"));
                    ok = run(messageInsert);
                }
            }
            t = runEnd + 3600 * 1000;
        }
        // After a failed insert the commit is skipped, and closing the connection discards the
        // open transaction.
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

} // namespace benchsupport
