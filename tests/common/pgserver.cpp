/*
 * Runs a private PostgreSQL server as a child process and talks to it through Qt's SQL classes.
 * start() makes the cluster on first use, launches the server and waits for its ready message.
 * exec() and rows(), and the methods built on exec(), open a connection for one call and drop it
 * again, so they need a running server. stop() ends the process but keeps data and port for a
 * later start(). A start or SQL call that fails leaves its text in m_problem.
 */
#include "pgserver.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <atomic>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs its program as the given user (when the test runs as root) and dies
// with the test program.
class ServerUserProcess : public QProcess
{
public:
    // A negative uid means that the child keeps the user of the test program.
    ServerUserProcess(int uid, int gid)
        : m_uid(uid)
        , m_gid(gid)
    {
    }

protected:
    void setupChildProcess() override
    {
        // Between fork and exec: only calls that are safe there.
        if (m_uid >= 0) {
            // The order matters: dropping the groups and setting the gid need root's rights, which
            // setuid() gives up. On failure _exit() leaves at once, without running the exit
            // handlers copied from the parent, and the program is never started as root.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(m_gid)) != 0
                || ::setuid(uid_t(m_uid)) != 0)
                _exit(126);
        }
        // Set after the change of user, which would clear it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    }

private:
    int m_uid;
    int m_gid;
};

// Qt replaces an existing connection when a name is used again, so each call counts up:
// pgserver-1, pgserver-2 and so on. The counter is atomic and shared by all PgServer objects.
QString connectionName()
{
    static std::atomic<int> count { 0 };
    return QStringLiteral("pgserver-%1").arg(++count);
}

} // namespace

namespace testsupport {

PgServer::PgServer()
{
    // The temporary folder was made by root, so it is handed over before initdb has to create the
    // cluster in it. For a test not run by root both ids stay -1 and ServerUserProcess changes
    // nothing.
    if (::getuid() == 0) {
        // The server refuses to run as root; "nobody" owns the cluster.
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody) {
            m_uid = int(nobody->pw_uid);
            m_gid = int(nobody->pw_gid);
            ::chown(QFile::encodeName(m_dir.path()).constData(), nobody->pw_uid, nobody->pw_gid);
        }
    }
}

PgServer::~PgServer()
{
    // Runs before the members are destroyed, so the server has ended by the time m_dir removes its
    // folder.
    stop();
}

QString PgServer::binDir()
{
    // The newest version installed.
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    const QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Goes through the names from last to first and takes the first folder that has both programs,
    // passing over one that lacks either.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const QString bin = versions.filePath(*it + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb"))
            && QFile::exists(bin + QStringLiteral("/postgres")))
            return bin;
    }
    return QString();
}

QString PgServer::dataDir() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

bool PgServer::runAsServerUser(
    QProcess& process, const QString& program, const QStringList& args, int timeoutMs)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // waitForFinished() is also false when the program could not be started, and exit code 126
    // from a failed change of user ends up here too. Merging the channels puts what the program
    // wrote to stderr into m_problem.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_problem
            = QStringLiteral("%1 failed: %2")
                  .arg(program, QString::fromLocal8Bit(process.readAll()) + process.errorString());
        return false;
    }
    return true;
}

bool PgServer::start(bool durable)
{
    const QString bin = binDir();
    if (bin.isEmpty()) {
        m_problem = QStringLiteral("the PostgreSQL server is not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary folder");
        return false;
    }
    // A server already running is left as it is, so durable has no effect until after a stop().
    if (isRunning())
        return true;
    if (!m_made) {
        ServerUserProcess initdb(m_uid, m_gid);
        if (!runAsServerUser(initdb, bin + QStringLiteral("/initdb"),
                { QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("tarvoq"),
                    QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                    QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
                    QStringLiteral("--no-sync") },
                120000))
            return false;
        // Set only after initdb succeeded, so a failed attempt is repeated by the next start().
        // Later starts reuse the cluster and the port, which keeps url() the same across a
        // restart.
        m_made = true;
        m_port = freePort();
    }
    QStringList args { QStringLiteral("-D"), dataDir(), QStringLiteral("-p"),
        QString::number(m_port), QStringLiteral("-k"), m_dir.path(), QStringLiteral("-c"),
        QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"),
        QStringLiteral("max_connections=40"), QStringLiteral("-c"),
        QStringLiteral("shared_buffers=16MB") };
    // What was committed survives the end of the server's processes either
    // way; without durable, not the end of the machine.
    if (!durable)
        args << QStringLiteral("-c") << QStringLiteral("fsync=off") << QStringLiteral("-c")
             << QStringLiteral("full_page_writes=off");
    m_server = new ServerUserProcess(m_uid, m_gid);
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // stop() leaves the old output in m_log; without clearing it, the ready message of the last
    // run would end the wait below at once.
    m_log.clear();
    m_server->start(bin + QStringLiteral("/postgres"), args);
    const bool ready = QTest::qWaitFor(
        [this] {
            m_log += QString::fromLocal8Bit(m_server->readAll());
            return m_log.contains(QLatin1String("ready to accept connections"))
                || m_server->state() == QProcess::NotRunning;
        },
        60000);
    // The wait also ends when the process exits, so ready alone does not mean success and the
    // state is checked as well.
    if (!ready || m_server->state() != QProcess::Running) {
        m_problem = QStringLiteral("the server did not start: ") + m_log;
        stop(true);
        return false;
    }
    return true;
}

bool PgServer::stop(bool immediate)
{
    // True means that the server is down without force, including when none was started. The
    // process object is deleted in either case, and after an immediate stop the next start()
    // recovers from the write-ahead log.
    if (!m_server)
        return true;
    // SIGINT: fast shutdown; SIGQUIT: immediate, without a checkpoint.
    if (m_server->state() != QProcess::NotRunning)
        ::kill(pid_t(m_server->processId()), immediate ? SIGQUIT : SIGINT);
    // The state is tested first because waitForFinished() returns false for a process that has
    // already ended.
    const bool ended
        = m_server->state() == QProcess::NotRunning || m_server->waitForFinished(30000);
    if (!ended) {
        m_server->kill();
        m_server->waitForFinished();
    }
    m_log += QString::fromLocal8Bit(m_server->readAll());
    delete m_server;
    m_server = nullptr;
    return ended;
}

bool PgServer::isRunning() const
{
    return m_server && m_server->state() == QProcess::Running;
}

QString PgServer::url(const QString& database, const QString& user) const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user).arg(m_port).arg(database);
}

bool PgServer::connect(const QString& database, QSqlDatabase* db)
{
    *db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName());
    db->setHostName(QStringLiteral("127.0.0.1"));
    db->setPort(m_port);
    db->setUserName(QStringLiteral("tarvoq"));
    db->setDatabaseName(database);
    // The connection is registered under its name even when opening fails, so callers must remove
    // it in both cases.
    if (!db->open()) {
        m_problem = db->lastError().text();
        return false;
    }
    return true;
}

// Stops at the first failing statement. Without a BEGIN among them, the statements before it stay
// committed, since each runs as its own transaction.
bool PgServer::exec(const QString& database, const QStringList& statements)
{
    QString name;
    bool ok = true;
    {
        QSqlDatabase db;
        ok = connect(database, &db);
        name = db.connectionName();
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            if (!ok)
                break;
            ok = query.exec(statement);
            if (!ok)
                m_problem = statement + QStringLiteral(": ") + query.lastError().text();
        }
        db.close();
    }
    // The inner block has ended, so no QSqlDatabase or QSqlQuery still refers to the connection;
    // Qt requires that before removal, hence the name saved outside.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QStringList PgServer::rows(const QString& database, const QString& text)
{
    QString name;
    QStringList out;
    bool ok = true;
    {
        QSqlDatabase db;
        ok = connect(database, &db);
        name = db.connectionName();
        QSqlQuery query(db);
        if (ok && query.exec(text)) {
            while (query.next()) {
                QStringList columns;
                for (int i = 0; i < query.record().count(); ++i)
                    columns << query.value(i).toString();
                out << columns.join(QLatin1Char('|'));
            }
        } else if (ok) {
            // Reached only when the query failed; after a failed connection the message from
            // connect() is kept. A query without rows gives an empty list as well, and a NULL
            // column an empty text, so 1 and NULL become "1|".
            m_problem = text + QStringLiteral(": ") + query.lastError().text();
            ok = false;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok ? out : QStringList();
}

bool PgServer::createDatabase(const QString& name, const QString& owner)
{
    // CREATE DATABASE needs a session in some existing database, and initdb makes "postgres". The
    // quotes keep capitals in the names, and the owner must exist already.
    return exec(QStringLiteral("postgres"),
        { QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\"").arg(name, owner) });
}

bool PgServer::requireInHba(const QString& line)
{
    QFile hba(dataDir() + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::ReadOnly)) {
        m_problem = hba.errorString();
        return false;
    }
    const QByteArray before = hba.readAll();
    hba.close();
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_problem = hba.errorString();
        return false;
    }
    // PostgreSQL uses the first line that matches a connection, so the new one must stand before
    // those from initdb. Rewriting the file in place keeps its owner.
    hba.write(line.toUtf8() + '\n' + before);
    hba.close();
    // This connection is still judged by the old rules, as the server has not read the file again;
    // later ones, including those of exec(), come under the new line.
    return exec(QStringLiteral("postgres"), { QStringLiteral("SELECT pg_reload_conf()") });
}

} // namespace testsupport
