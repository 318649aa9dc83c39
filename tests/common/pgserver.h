#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace testsupport {

// A PostgreSQL server of the test's own: a cluster made by initdb in a
// temporary folder, listening on 127.0.0.1 only on a port of its own, with a
// superuser "tarvoq" that loopback connections need no password for. The
// server is stopped when the object goes, and killed with the test program
// when that dies. A root test runs it as "nobody", since the server refuses
// to run as root.
class PgServer
{
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // The folder of the server's programs (initdb, postgres); empty when
    // they are not installed.
    static QString binDir();

    // Makes the cluster on the first call, then starts the server and waits
    // until it accepts connections. durable: every commit is flushed to disk,
    // as a facility's server does; else the disk is spared, and only what
    // was committed before the machine itself stopped would be lost.
    bool start(bool durable = false);
    // A fast shutdown (the server ends its sessions and stops), or an
    // immediate one (the server vanishes, as a crashed machine's would).
    bool stop(bool immediate = false);
    bool isRunning() const;
    // What went wrong last, with the server's own output.
    QString problem() const { return m_problem; }

    quint16 port() const { return m_port; }
    QString dataDir() const;
    // postgresql://USER@127.0.0.1:PORT/DATABASE
    QString url(const QString& database, const QString& user = QStringLiteral("tarvoq")) const;

    // Creates a database owned by owner.
    bool createDatabase(const QString& name, const QString& owner = QStringLiteral("tarvoq"));
    // Runs statements as the superuser in database; false with problem() on
    // the first that fails.
    bool exec(const QString& database, const QStringList& statements);
    // The rows of a query, each row's columns joined by '|'; a null list on failure.
    QStringList rows(const QString& database, const QString& query);
    // Writes line at the top of pg_hba.conf and has the server read it again.
    bool requireInHba(const QString& line);

private:
    bool connect(const QString& database, QSqlDatabase* db);
    bool runAsServerUser(
        QProcess& process, const QString& program, const QStringList& args, int timeoutMs);

    QTemporaryDir m_dir;
    QProcess* m_server = nullptr;
    QString m_log;
    QString m_problem;
    quint16 m_port = 0;
    bool m_made = false;
    int m_uid = -1;
    int m_gid = -1;
};

} // namespace testsupport
