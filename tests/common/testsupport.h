#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

class QTcpSocket;

// Helpers shared by the test programs.
namespace testsupport {

// A directory with the project's demo files (config, keys, schedules).
QString demoDir();

// Paths of the relay server and the simulated target built beside the tests.
QString relayBin();
QString targetBin();

// A TCP port on 127.0.0.1 that was free a moment ago (for "nobody listens here" tests;
// the relay itself picks its port without a race, see SimFixture::startRelay).
quint16 freePort();

// Lowers this process's file-size limit while it lives: a write past it fails with
// EFBIG, as a write to a full disk fails. The caller ignores SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok = false;

private:
    qint64 savedCurrent = 0;
    bool saved = false;
};

// Sets this process's umask while it lives, for tests of the modes files are
// made with.
class Umask
{
public:
    explicit Umask(int mask);
    ~Umask();
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    int m_saved;
};

// The permission bits of path (as 0600), or -1 when it cannot be looked at.
int fileMode(const QString& path);

// Empties the six option tables and fills them with a site's usual choices
// (labels and synonyms as the demo configuration lists them).
void fillOptionTables();

// Writes a key file (one key a line) and returns true when it was written.
bool writeKeyFile(const QString& path, const QStringList& keys);

// The key a node answers to a challenge, read from a key file as the client reads it:
// each line simplified, an empty line an empty key, the index challenge modulo the count.
QString keyForChallenge(const QString& keyFilePath, const QString& challenge);

// A raw line client acting as one node on the relay, so a test can play a peer without
// the real client. Lines are sent and kept without their LF; waits run the event loop.
class LineClient : public QObject
{
    Q_OBJECT

public:
    explicit LineClient(QObject* parent = nullptr);
    ~LineClient() override;

    // Opens the TCP connection only; the relay's first line is its challenge.
    bool connectTo(
        quint16 port, const QString& host = QStringLiteral("127.0.0.1"), int timeoutMs = 5000);
    // Connects, answers the challenge with the key chosen from keyFilePath and waits for
    // the relay's confirmation "System>NODE Ok:...". The confirmation is consumed.
    bool logIn(quint16 port, const QString& node, const QString& keyFilePath, int timeoutMs = 5000);
    QString node() const { return m_node; }

    // Writes line + LF (UTF-8); sendRaw writes bytes as they are.
    void sendLine(const QString& line);
    void sendRaw(const QByteArray& bytes);

    // The next line not yet taken by nextLine/waitForLine...; a null string on timeout.
    QString nextLine(int timeoutMs = 5000);
    // Takes lines until one equals line (true), or the time runs out (false).
    bool waitForLine(const QString& line, int timeoutMs = 5000);
    // Takes lines until one matches re; returns it, or a null string on timeout.
    QString waitForLineMatching(const QRegularExpression& re, int timeoutMs = 5000);
    // True when no further line arrives within ms (for "nothing is relayed" checks).
    bool staysQuiet(int ms = 300);
    // Every line received since the connection was made, taken or not.
    QStringList lines() const { return m_lines; }
    // Lines received but not yet taken.
    QStringList pendingLines() const { return m_lines.mid(m_taken); }

    bool isConnected() const;
    bool waitForDisconnected(int timeoutMs = 5000);
    void disconnectFromRelay();

signals:
    void lineReceived(const QString& line);
    void disconnected();

private:
    void readLines();

    QTcpSocket* m_socket;
    QByteArray m_buffer;
    QStringList m_lines;
    int m_taken = 0;
    QString m_node;
};

// A child process that ends with the test program, even when the test crashes or is
// killed, so that no relay or target outlives its test.
class ChildProcess : public QProcess
{
public:
    ChildProcess();

protected:
    void setupChildProcess() override;

private:
    qint64 m_parentPid;
};

// Plays the Orvo server by hand, one scripted step at a time, so a test can
// decide exactly which bytes reach the client in which read.
class ScriptedServer
{
public:
    bool listen();
    quint16 port() const { return server.serverPort(); }
    bool waitForPeer();
    void send(const QByteArray& bytes);
    // The next line the client wrote, without its LF; a null array on timeout.
    QByteArray nextLine(int timeoutMs = 5000);
    bool waitForClientGone();
    // Takes the client's connection, challenges it and accepts whatever key it
    // answers, as the relay accepts a node called name.
    bool acceptLogIn(const QString& name);

    QTcpServer server;
    QPointer<QTcpSocket> peer;
};

// One test's world: a temporary directory with key files, the relay server on a port of
// its own on 127.0.0.1 and, when asked, the simulated target logged in as "Dormik".
// Everything is stopped and removed when the fixture goes.
class SimFixture
{
public:
    // Writes key files for the given nodes at once (more are created on demand).
    explicit SimFixture(
        const QStringList& nodes = { QStringLiteral("pirsel"), QStringLiteral("Dormik") });
    ~SimFixture();
    SimFixture(const SimFixture&) = delete;
    SimFixture& operator=(const SimFixture&) = delete;

    // The temporary directory; also the relay's --keys directory.
    QString dir() const;
    // Path of NODE.key, created with five random keys if it does not exist yet.
    QString keyFile(const QString& node);
    // The keys of NODE.key in file order (creates the file like keyFile).
    QStringList keys(const QString& node);
    // Replaces NODE.key with the given keys.
    bool setKeys(const QString& node, const QStringList& keys);

    // Starts orvo-relay on 127.0.0.1 (port chosen by the relay, or the previous port on a
    // restart) with --keys dir(); true once it accepts connections. extraArgs come last,
    // so they win (e.g. --keys DIR, --max-line-rate N, --login-timeout-ms N, --verbose).
    bool startRelay(const QStringList& extraArgs = {});
    // Stops the relay (SIGTERM) and starts it again on the same port with the same
    // arguments; when the target runs, also waits until it has logged in again.
    bool restartRelay();
    // Hard kill (SIGKILL), for fault tests; stopRelay ends it cleanly (SIGTERM). A stand-in
    // that does not end cleanly on SIGTERM is reported with qWarning and its last output.
    void killRelay();
    void stopRelay();
    bool relayRunning() const;
    quint16 port() const { return m_port; }
    // All the relay has written on standard error so far (one line per event, e.g.
    // "orvo-relay: pirsel logged in from ..."; set TARVOQ_SIM_VERBOSE=1 to see it live).
    QString relayLog();

    // Starts sim-target as node "Dormik" with its key file from dir(), --transcript
    // transcriptPath(), --move-ms 20 --meas-ms 50 --reconnect-ms 100 (extraArgs come last,
    // so a later option wins); true once it has logged in to the relay.
    bool startTarget(const QStringList& extraArgs = {});
    // Hard kill (SIGKILL); stopTarget ends it cleanly (SIGTERM).
    void killTarget();
    void stopTarget();
    bool targetRunning() const;
    // Waits until the target has logged in count times in all (1 after startTarget).
    bool waitForTargetLogIns(int count, int timeoutMs = 5000);
    QString targetLog();
    QString targetName() const { return QStringLiteral("Dormik"); }

    // The target's transcript: every line it received after logging in, as received
    // (without LF), e.g. "pirsel>Dormik.remote SelectAtom 29".
    QString transcriptPath() const;
    QStringList transcript() const;
    // The command texts of the transcript lines addressed to "Dormik.remote", e.g.
    // "SelectAtom 29" (the text after the address and one blank).
    QStringList targetCommands() const;

    // A LineClient logged in as node with the fixture's key file (null on failure).
    std::unique_ptr<LineClient> connectNode(const QString& node, int timeoutMs = 5000);

private:
    bool waitForLog(QProcess& p, QString& log, const QString& text, int count, int timeoutMs);
    void stop(QProcess& p, QString& log, bool hard);

    QTemporaryDir m_dir;
    ChildProcess m_relay;
    ChildProcess m_target;
    QString m_relayLog;
    QString m_targetLog;
    QStringList m_relayArgs;
    quint16 m_port = 0;
};

// A configuration file config.cfg in dir: the demo's, its relay keys
// pointing at the fixture's relay (at port on loopback without a fixture),
// with the extra lines first (the first line of a key wins).
QString writeDemoConfig(
    const QString& dir, SimFixture* fx, quint16 port = 0, const QStringList& extraLines = {});

} // namespace testsupport
