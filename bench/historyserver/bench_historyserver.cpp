// A command-line run (tarvoq --run) as a user starts it, through our relay
// against a simulated target whose moves and measurements take no time, with
// its history on a PostgreSQL server on loopback, in a file, and without one.
// Per entry: the wall time from the first entry's start to the run's end.
// For the server also the time from the run's end (the program's line that
// says so) until the run's end is on the server: the last of its records,
// since the spool sends them in the order they were written.
//
//   bench_historyserver [entries, default 1000] [pairs, default 3]
//
// The runs of each kind alternate, so that a load of the machine meets all of
// them alike; the median of the runs of each kind is given. The server is a
// cluster of the benchmark's own that flushes every commit to disk, as a
// facility's server does.

#include "bench/common/benchschedule.h"
#include "tests/common/pgserver.h"
#include "tests/common/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double floorMs = 4 * 10.0;

struct Figures
{
    bool ok = false;
    double wallPerEntryMs = 0; // first entry's start to the run's end
    double toServerMs = -1; // the run's end to its end on the server
};

// Whether the run numbered run on the server has ended there.
bool endedOnServer(QSqlDatabase& db, int run)
{
    QSqlQuery query(db);
    return query.exec(
               QStringLiteral("SELECT 1 FROM runs WHERE id = %1 AND ended IS NOT NULL").arg(run))
        && query.next();
}

Figures runOnce(const QString& config, const QString& schedule, int count, const QString& history,
    QSqlDatabase* server, int serverRun)
{
    Figures f;
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    p.setProcessEnvironment(env);
    const QString historyFile = history == QLatin1String("file")
        ? home.filePath(QStringLiteral("history.sqlite"))
        : history;
    static const QRegularExpression firstStart(QStringLiteral("^\\S+ entry 1/\\d+ .* start "));
    double firstMs = -1;
    double endMs = -1;
    QElapsedTimer clock;
    QString err;
    QObject::connect(&p, &QProcess::readyReadStandardError,
        [&] { err = QString(err + QString::fromLocal8Bit(p.readAllStandardError())).right(4000); });
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] {
        while (p.canReadLine()) {
            const QString line = QString::fromLocal8Bit(p.readLine());
            if (firstMs < 0 && firstStart.match(line).hasMatch())
                firstMs = double(clock.nsecsElapsed()) / 1e6;
            else if (endMs < 0 && line.contains(QLatin1String("The run finished")))
                endMs = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    clock.start();
    p.start(QStringLiteral(TARVOQ_PROGRAM_BIN),
        { QStringLiteral("-c"), config, QStringLiteral("--run"), schedule,
            QStringLiteral("--force"), QStringLiteral("--history"), historyFile });
    if (!QTest::qWaitFor([&] { return endMs >= 0 || p.state() == QProcess::NotRunning; },
            (count + 100) * 1000)) {
        std::fprintf(stderr, "bench_historyserver: the run did not end\n");
        return f;
    }
    if (server) {
        // Looked at as often as a query on loopback allows.
        QElapsedTimer waited;
        waited.start();
        while (!endedOnServer(*server, serverRun) && waited.elapsed() < 60000)
            QCoreApplication::processEvents();
        f.toServerMs = double(clock.nsecsElapsed()) / 1e6 - endMs;
    }
    p.waitForFinished(60000);
    if (firstMs < 0 || endMs < 0 || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_historyserver: the run failed\n%s\n", qPrintable(err));
        return f;
    }
    f.wallPerEntryMs = (endMs - firstMs) / count;
    f.ok = true;
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!benchsupport::loadReferenceData()) {
        std::fprintf(stderr, "bench_historyserver: cannot load the X-ray table\n");
        return 1;
    }
    testsupport::PgServer pg;
    if (!pg.start(true) || !pg.createDatabase(QStringLiteral("history"))) {
        std::fprintf(
            stderr, "bench_historyserver: no PostgreSQL server: %s\n", qPrintable(pg.problem()));
        return 1;
    }
    QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"));
    server.setHostName(QStringLiteral("127.0.0.1"));
    server.setPort(pg.port());
    server.setUserName(QStringLiteral("tarvoq"));
    server.setDatabaseName(QStringLiteral("history"));
    if (!server.open()) {
        std::fprintf(stderr, "bench_historyserver: cannot read the server\n");
        return 1;
    }

    testsupport::SimFixture fx;
    QProcess target;
    if (fx.startRelay()) {
        target.setProcessChannelMode(QProcess::ForwardedChannels);
        target.start(QStringLiteral(TARVOQ_TARGET_BIN),
            { QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                QString::number(fx.port()), QStringLiteral("--name"), fx.targetName(),
                QStringLiteral("--key-file"), fx.keyFile(fx.targetName()),
                QStringLiteral("--move-ms"), QStringLiteral("0"), QStringLiteral("--meas-ms"),
                QStringLiteral("0"), QStringLiteral("--quiet") });
    }
    if (!target.waitForStarted(5000)
        || !QTest::qWaitFor(
            [&fx] { return fx.relayLog().contains(QLatin1String("Dormik logged in")); }, 10000)) {
        std::fprintf(stderr, "bench_historyserver: cannot start the relay or the target\n");
        return 1;
    }
    const QString config
        = testsupport::writeDemoConfig(fx.dir(), &fx, 0, { QStringLiteral("BEAMLINE BENCH") });
    const QString schedule = QDir(fx.dir()).filePath(QStringLiteral("schedule.csv"));
    if (config.isEmpty() || !benchsupport::writeSchedule(schedule, count)) {
        std::fprintf(stderr, "bench_historyserver: cannot write the configuration\n");
        return 1;
    }

    std::printf("tarvoq --run, %d entries, target with zero move and measurement times; "
                "median of %d runs of each kind, alternated\n",
        count, pairs);
    std::vector<double> none, file, onServer, toServer;
    for (int i = 0; i < pairs; ++i) {
        const Figures a = runOnce(config, schedule, count, QStringLiteral("-"), nullptr, 0);
        const Figures b = runOnce(config, schedule, count, QStringLiteral("file"), nullptr, 0);
        const Figures c
            = runOnce(config, schedule, count, pg.url(QStringLiteral("history")), &server, i + 1);
        if (!a.ok || !b.ok || !c.ok)
            return 1;
        none.push_back(a.wallPerEntryMs);
        file.push_back(b.wallPerEntryMs);
        onServer.push_back(c.wallPerEntryMs);
        toServer.push_back(c.toServerMs);
        std::printf("  run %d: without %.2f, file %.2f, server %.2f ms per entry; on the server "
                    "%.0f ms after the run's end\n",
            i + 1, a.wallPerEntryMs, b.wallPerEntryMs, c.wallPerEntryMs, c.toServerMs);
    }
    const double base = median(none);
    std::printf(
        "without a history:    %.2f ms wall per entry (%.3f x four ticks)\n", base, base / floorMs);
    std::printf("history in a file:    %.2f ms wall per entry = %.3f x without\n", median(file),
        median(file) / base);
    std::printf("history on a server:  %.2f ms wall per entry = %.3f x without (at most 1.05)\n",
        median(onServer), median(onServer) / base);
    std::printf("run's end to every record on the server: %.0f ms (at most 2000), worst %.0f ms\n",
        median(toServer), *std::max_element(toServer.begin(), toServer.end()));
    QSqlQuery count2(server);
    if (count2.exec(QStringLiteral("SELECT count(*) FROM entries")) && count2.next())
        std::printf("entries on the server: %lld (%d expected)\n", count2.value(0).toLongLong(),
            count * pairs);
    target.terminate();
    target.waitForFinished(3000);
    return 0;
}
