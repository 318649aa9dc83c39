/*
 * Starts the relay and the simulated target as child processes for a test and supplies peers that
 * talk to them in lines ended by LF. SimFixture owns the temporary directory whose key files the
 * relay, the target and LineClient all read, so a login answers a challenge with a key that both
 * sides know. startRelay has to come first, because it learns the port that startTarget and
 * connectNode use. What the processes write on standard error is gathered in two log strings, and
 * the waits search these while the event loop runs. ScriptedServer takes the relay's place when a
 * test needs control over the bytes sent.
 */
#include "testsupport.h"

#include "app/optiontable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

// The tables are shared by the whole program, so each is cleared before it is filled. A second
// call therefore gives the same choices again and no duplicates.
void fillOptionTables()
{
    const QPair<OptionTable*, QStringList> tables[] = {
        { &darkOptions, { "- Auto", "Y Yes", "N No" } },
        { &tuneOptions, { "- Auto", "Y Yes", "N No" } },
        { &scanTypeOptions, { "Quick QXAFS Q", "Step SXAFS S" } },
        { &measModeOptions, { "Trans T", "Fluo F" } },
        { &blkSetupOptions, { "Standard Std", "\"Def. File\" File", "\"Def. User\" User" } },
        { &stdTypeOptions, { "XAFS", "XANES", "EXAFS" } },
    };
    for (const auto& table : tables) {
        table.first->clear();
        for (const QString& line : table.second)
            table.first->addChoice(line);
    }
}

// Changes the soft limit and leaves the hard limit alone, so that the destructor can raise the
// soft one again without privileges. ok stays false when either system call fails, for example
// when bytes lies above the hard limit.
FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    // An unlimited value has all bits set on Linux. It becomes -1 here and turns back into the
    // same rlim_t when the destructor casts it.
    savedCurrent = qint64(limit.rlim_cur);
    saved = true;
    limit.rlim_cur = rlim_t(bytes);
    ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (!saved)
        return;
    // The limits are read again so that the hard limit is written back as it stands now, with just
    // the soft one replaced.
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(savedCurrent);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

namespace {

// Set TARVOQ_SIM_VERBOSE=1 to see what the relay and the target print while a test runs.
bool echoProcessOutput()
{
    return qEnvironmentVariableIntValue("TARVOQ_SIM_VERBOSE") != 0;
}

// A blank line stays in the list as an empty key, because dropping it would shift the index of the
// keys after it. The LF that ends the last line adds no further key. A file that cannot be opened
// gives an empty list.
QStringList readKeys(const QString& path)
{
    QStringList keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&f);
    while (!in.atEnd())
        keys << in.readLine().simplified();
    return keys;
}

QString randomKey()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString key;
    // The size of the array counts its closing NUL, which the -1 leaves out. bounded() excludes
    // its upper end, so the index stays within the letters and digits.
    for (int i = 0; i < 24; ++i)
        key += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return key;
}

} // namespace

QString demoDir()
{
    return QStringLiteral(TARVOQ_SOURCE_DIR "/demo");
}

QString relayBin()
{
    return QStringLiteral(TARVOQ_RELAY_BIN);
}

QString targetBin()
{
    return QStringLiteral(TARVOQ_TARGET_BIN);
}

// Port 0 lets the system pick a free port. The number has to be read before close(), since a
// server that no longer listens reports 0. A result of 0 means that listening failed.
quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

bool writeKeyFile(const QString& path, const QStringList& keys)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    for (const QString& k : keys)
        f.write(k.toUtf8() + '\n');
    // Writes are buffered, so an error such as a full disk may show up first when the buffer is
    // flushed. An empty key list leaves an empty file and still counts as written.
    return f.flush();
}

QString keyForChallenge(const QString& keyFilePath, const QString& challenge)
{
    const QStringList keys = readKeys(keyFilePath);
    if (keys.isEmpty())
        return QString();
    bool ok = false;
    qint64 n = challenge.trimmed().toLongLong(&ok);
    if (!ok)
        n = 0;
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again. With five keys, challenge 7 gives index 2, and -1 gives -1, then 4,
    // the last key. A challenge that is no number counts as 0 and picks the first key. The empty
    // list was turned away above, so there is no division by zero.
    const qint64 count = keys.size();
    return keys.at(int(((n % count) + count) % count));
}

// LineClient

LineClient::LineClient(QObject* parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &LineClient::readLines);
    connect(m_socket, &QTcpSocket::disconnected, this, &LineClient::disconnected);
}

LineClient::~LineClient() = default;

// Resets the buffer, the lines and the count of taken lines, so one client can connect several
// times without seeing lines of an earlier connection.
bool LineClient::connectTo(quint16 port, const QString& host, int timeoutMs)
{
    m_buffer.clear();
    m_lines.clear();
    m_taken = 0;
    m_socket->abort();
    m_socket->connectToHost(host, port);
    return QTest::qWaitFor(
               [this] {
                   // connectToHost leaves the unconnected state at once, so finding that state
                   // here means the attempt has failed. The wait then ends early instead of using
                   // up the timeout, and the check after it tells the two outcomes apart.
                   return m_socket->state() == QAbstractSocket::ConnectedState
                       || m_socket->state() == QAbstractSocket::UnconnectedState;
               },
               timeoutMs)
        && m_socket->state() == QAbstractSocket::ConnectedState;
}

// The relay speaks first, so the challenge is read before anything is sent. For node pirsel the
// reply has to begin with "System>pirsel Ok:". The timeout applies to the connection, the
// challenge and the reply in turn, so a failing login can take up to three times timeoutMs.
bool LineClient::logIn(quint16 port, const QString& node, const QString& keyFilePath, int timeoutMs)
{
    m_node = node;
    if (!connectTo(port, QStringLiteral("127.0.0.1"), timeoutMs))
        return false;
    const QString challenge = nextLine(timeoutMs);
    if (challenge.isNull())
        return false;
    sendLine(node + QLatin1Char(' ') + keyForChallenge(keyFilePath, challenge));
    const QString reply = nextLine(timeoutMs);
    return reply.startsWith(QStringLiteral("System>") + node + QStringLiteral(" Ok:"));
}

void LineClient::sendLine(const QString& line)
{
    sendRaw(line.toUtf8() + '\n');
}

void LineClient::sendRaw(const QByteArray& bytes)
{
    m_socket->write(bytes);
    // Hands the bytes to the system now, as far as it takes them, instead of waiting for the next
    // turn of the event loop.
    m_socket->flush();
}

// TCP may split or join lines as it likes, so the bytes are collected and cut at each LF. If
// "ab\r\ncd" has arrived, "ab" becomes a line and "cd" stays in the buffer for the next read.
// Decoding whole lines also keeps a UTF-8 character that was split between two reads intact.
void LineClient::readLines()
{
    m_buffer += m_socket->readAll();
    int start = 0;
    for (int lf = m_buffer.indexOf('\n'); lf >= 0; lf = m_buffer.indexOf('\n', start)) {
        QByteArray raw = m_buffer.mid(start, lf - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        start = lf + 1;
        const QString line = QString::fromUtf8(raw);
        // The line is stored before the signal goes out, so a slot already finds it in lines().
        m_lines << line;
        emit lineReceived(line);
    }
    m_buffer.remove(0, start);
}

// Taking a line moves m_taken forward and leaves the line in m_lines, which is why lines() still
// has the full record. Callers test for null and not for empty, because an empty line is a valid
// line.
QString LineClient::nextLine(int timeoutMs)
{
    if (!QTest::qWaitFor([this] { return m_taken < m_lines.size(); }, timeoutMs))
        return QString();
    return m_lines.at(m_taken++);
}

bool LineClient::waitForLine(const QString& line, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The time limit covers the whole search, so each round gets what is left: with 5000 ms
        // and 1200 ms gone, the next line has 3800 ms. Once nothing is left the wait is 0, which
        // still takes lines that have already arrived. Lines passed over count as taken.
        const int left = timeoutMs - int(clock.elapsed());
        const QString next = nextLine(qMax(left, 0));
        if (next.isNull())
            return false;
        if (next == line)
            return true;
    }
}

QString LineClient::waitForLineMatching(const QRegularExpression& re, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int left = timeoutMs - int(clock.elapsed());
        QString next = nextLine(qMax(left, 0));
        // A null string from the timeout and a matching line leave by the same return, so the
        // caller tells them apart with isNull(). The expression may match anywhere in the line
        // unless it is anchored.
        if (next.isNull() || re.match(next).hasMatch())
            return next;
    }
}

// Compares the number of lines received, so older lines that nobody has taken yet do not disturb
// the result. It runs for the full time even if a line comes early.
bool LineClient::staysQuiet(int ms)
{
    const int before = m_lines.size();
    QTest::qWait(ms);
    return m_lines.size() == before;
}

bool LineClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool LineClient::waitForDisconnected(int timeoutMs)
{
    return QTest::qWaitFor(
        [this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

void LineClient::disconnectFromRelay()
{
    // Starts an orderly close in which Qt first sends what is still waiting to be written. It
    // returns at once; waitForDisconnected tells when the close is complete.
    m_socket->disconnectFromHost();
}

// ChildProcess

ChildProcess::ChildProcess()
    : m_parentPid(QCoreApplication::applicationPid())
{
}

// This code runs in a forked copy of the test program, so it should keep to plain system calls and
// stay away from Qt objects and memory allocation.
void ChildProcess::setupChildProcess()
{
    // Runs in the child between fork and exec; the test may already be gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that ends after the prctl call. If it ended earlier, the
    // child already has another parent, and the pid stored by the constructor no longer matches.
    // _exit skips the exit handlers inherited from the test program.
    if (qint64(getppid()) != m_parentPid)
        _exit(1);
}

// umask() sets the new mask and returns the old one in a single call, so this also saves the value
// for the destructor. The mask belongs to the whole process and affects files made by other
// threads too. With 077, a file requested as 0666 is made as 0600.
Umask::Umask(int mask)
    : m_saved(int(::umask(mode_t(mask & 0777))))
{
}

Umask::~Umask()
{
    ::umask(mode_t(m_saved));
}

int fileMode(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Removes the file type from the mode: a regular file with 0100600 gives 0600. The setuid,
    // setgid and sticky bits are kept. stat follows symbolic links, so the mode is that of the
    // link's destination.
    return int(st.st_mode & 07777);
}

// SimFixture

SimFixture::SimFixture(const QStringList& nodes)
{
    for (const QString& n : nodes)
        keyFile(n);
    // Reading takes the bytes out of the process, so each piece enters the log once. The handlers
    // run from the event loop, so a log grows while a test waits or processes events.
    const auto collect = [](QProcess& p, QString& log) {
        const QByteArray bytes = p.readAllStandardError();
        log += QString::fromUtf8(bytes);
        if (echoProcessOutput())
            std::fputs(bytes.constData(), stderr);
    };
    QObject::connect(&m_relay, &QProcess::readyReadStandardError, &m_relay,
        [this, collect] { collect(m_relay, m_relayLog); });
    QObject::connect(&m_target, &QProcess::readyReadStandardError, &m_target,
        [this, collect] { collect(m_target, m_targetLog); });
}

// The target is stopped while its relay still runs, so it does not lose its connection on the way
// out. Both processes have ended before the members, and with them the temporary directory, are
// destroyed.
SimFixture::~SimFixture()
{
    stop(m_target, m_targetLog, false);
    stop(m_relay, m_relayLog, false);
}

QString SimFixture::dir() const
{
    return m_dir.path();
}

QString SimFixture::keyFile(const QString& node)
{
    QString path = m_dir.filePath(node + QStringLiteral(".key"));
    // An existing file is left as it is, so repeated calls agree on the keys, and keys written by
    // setKeys survive.
    if (!QFile::exists(path)) {
        QStringList keys;
        for (int i = 0; i < 5; ++i)
            keys << randomKey();
        writeKeyFile(path, keys);
    }
    return path;
}

QStringList SimFixture::keys(const QString& node)
{
    return readKeys(keyFile(node));
}

bool SimFixture::setKeys(const QString& node, const QStringList& keys)
{
    return writeKeyFile(m_dir.filePath(node + QStringLiteral(".key")), keys);
}

// A process that has ended can write nothing more, so its end stops the wait early. The count is
// checked once more afterwards, so text written just before the exit still passes.
bool SimFixture::waitForLog(
    QProcess& p, QString& log, const QString& text, int count, int timeoutMs)
{
    return QTest::qWaitFor(
               [&] { return log.count(text) >= count || p.state() == QProcess::NotRunning; },
               timeoutMs)
        && log.count(text) >= count;
}

void SimFixture::stop(QProcess& p, QString& log, bool hard)
{
    if (p.state() == QProcess::NotRunning)
        return;
    if (hard)
        p.kill();
    else
        p.terminate();
    // A process that ignores SIGTERM for five seconds is killed. It then counts as not ended
    // normally, so the check below reports it although the caller asked for a clean stop.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    // Picks up what was still unread when the process ended, so that the log and the warning below
    // hold the last output.
    log += QString::fromUtf8(p.readAllStandardError());
    // A stand-in that does not stop cleanly (a crash, a sanitizer report) is worth a look.
    if (!hard && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)) {
        qWarning().noquote() << QFileInfo(p.program()).fileName() << "ended with status"
                             << p.exitCode() << "; its last output:\n"
                             << log.right(2000);
    }
}

bool SimFixture::startRelay(const QStringList& extraArgs)
{
    stop(m_relay, m_relayLog, false);
    // Kept for restartRelay, which passes this same list back in; assigning it to itself does no
    // harm.
    m_relayArgs = extraArgs;
    QStringList args { QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
        QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--keys"), dir() };
    args += extraArgs;
    // An old "listening on" line would end the wait below before the new relay is ready, so the
    // log starts empty.
    m_relayLog.clear();
    m_relay.start(relayBin(), args);
    if (!m_relay.waitForStarted(5000))
        return false;
    static const QRegularExpression listening(QStringLiteral("listening on [^ ]+:(\\d+)"));
    if (!waitForLog(m_relay, m_relayLog, QStringLiteral("listening on"), 1, 5000))
        return false;
    m_port = quint16(listening.match(m_relayLog).captured(1).toUInt());
    return m_port != 0;
}

bool SimFixture::restartRelay()
{
    stop(m_relay, m_relayLog, false);
    // The target's log is not cleared by a relay restart, so old logins still count. With one
    // login so far, the wait below is for the second. Without a running target there is nothing to
    // wait for.
    const int logIns = m_targetLog.count(QStringLiteral("logged in as"));
    if (!startRelay(m_relayArgs))
        return false;
    return !targetRunning() || waitForTargetLogIns(logIns + 1);
}

void SimFixture::killRelay()
{
    stop(m_relay, m_relayLog, true);
}

void SimFixture::stopRelay()
{
    stop(m_relay, m_relayLog, false);
}

bool SimFixture::relayRunning() const
{
    return m_relay.state() != QProcess::NotRunning;
}

QString SimFixture::relayLog()
{
    // Lets output that has already arrived reach the log before it is returned.
    QCoreApplication::processEvents();
    return m_relayLog;
}

bool SimFixture::startTarget(const QStringList& extraArgs)
{
    stop(m_target, m_targetLog, false);
    QStringList args { QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
        QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--name"), targetName(),
        QStringLiteral("--key-file"), keyFile(targetName()), QStringLiteral("--transcript"),
        transcriptPath(), QStringLiteral("--move-ms"), QStringLiteral("20"),
        QStringLiteral("--meas-ms"), QStringLiteral("50"), QStringLiteral("--reconnect-ms"),
        QStringLiteral("100") };
    args += extraArgs;
    // Clearing the log makes the login count start anew, so the wait for one login below cannot be
    // met by an earlier run.
    m_targetLog.clear();
    m_target.start(targetBin(), args);
    if (!m_target.waitForStarted(5000))
        return false;
    return waitForTargetLogIns(1);
}

bool SimFixture::waitForTargetLogIns(int count, int timeoutMs)
{
    return waitForLog(m_target, m_targetLog, QStringLiteral("logged in as"), count, timeoutMs);
}

void SimFixture::killTarget()
{
    stop(m_target, m_targetLog, true);
}

void SimFixture::stopTarget()
{
    stop(m_target, m_targetLog, false);
}

bool SimFixture::targetRunning() const
{
    return m_target.state() != QProcess::NotRunning;
}

QString SimFixture::targetLog()
{
    QCoreApplication::processEvents();
    return m_targetLog;
}

QString SimFixture::transcriptPath() const
{
    return m_dir.filePath(QStringLiteral("transcript.txt"));
}

QStringList SimFixture::transcript() const
{
    QStringList lines;
    QFile f(transcriptPath());
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = f.readAll();
    // Only whole lines: the target may be writing the next one.
    const int end = all.lastIndexOf('\n');
    if (end < 0)
        return lines;
    // Cutting before the last LF keeps split() from adding an empty entry at the end. From
    // "a\nb\nc" the result is "a" and "b", while the unfinished "c" is left for a later call.
    for (const QByteArray& l : all.left(end).split('\n'))
        lines << QString::fromUtf8(l);
    return lines;
}

// Takes "pirsel>Dormik.remote SelectAtom 29" apart at the first blank, then looks for '>' in the
// part before it. The address after '>' matches, so "SelectAtom 29" is kept. A '>' inside the
// command text plays no part, and lines without a blank are skipped.
QStringList SimFixture::targetCommands() const
{
    QStringList commands;
    for (const QString& line : transcript()) {
        const int blank = line.indexOf(QLatin1Char(' '));
        if (blank < 0)
            continue;
        const QString head = line.left(blank);
        const int gt = head.indexOf(QLatin1Char('>'));
        if (gt >= 0 && head.mid(gt + 1) == targetName() + QStringLiteral(".remote"))
            commands << line.mid(blank + 1);
    }
    return commands;
}

// The relay must have been started, since its port is used here. A client whose login fails is
// destroyed on return, which closes its connection.
std::unique_ptr<LineClient> SimFixture::connectNode(const QString& node, int timeoutMs)
{
    auto client = std::make_unique<LineClient>();
    if (!client->logIn(m_port, node, keyFile(node), timeoutMs))
        return nullptr;
    return client;
}

} // namespace testsupport

namespace testsupport {

bool ScriptedServer::listen()
{
    return server.listen(QHostAddress::LocalHost, 0);
}

bool ScriptedServer::waitForPeer()
{
    if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
        return false;
    // The socket remains a child of the server, and the QPointer becomes null if it is deleted. A
    // later call replaces peer with the next connection, for instance after the client has
    // reconnected.
    peer = server.nextPendingConnection();
    return peer != nullptr;
}

// Needs a peer taken by waitForPeer.
void ScriptedServer::send(const QByteArray& bytes)
{
    peer->write(bytes);
    peer->flush();
}

QByteArray ScriptedServer::nextLine(int timeoutMs)
{
    // Waits for a complete line, so the last byte removed below is the LF. A CR before it would
    // stay.
    if (!QTest::qWaitFor([this] { return peer && peer->canReadLine(); }, timeoutMs))
        return QByteArray();
    QByteArray line = peer->readLine();
    line.chop(1);
    return line;
}

bool ScriptedServer::waitForClientGone()
{
    return QTest::qWaitFor(
        [this] { return !peer || peer->state() == QAbstractSocket::UnconnectedState; }, 5000);
}

bool ScriptedServer::acceptLogIn(const QString& name)
{
    if (!waitForPeer())
        return false;
    send("0\n");
    // The answer is read without being compared with a key. Taking it here means that the next
    // call of nextLine returns what the client sends after its login.
    if (nextLine().isNull())
        return false;
    send(QStringLiteral("System>%1 Ok:\n").arg(name).toUtf8());
    return true;
}

QString writeDemoConfig(
    const QString& dir, SimFixture* fx, quint16 port, const QStringList& extraLines)
{
    QFile demo(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg"));
    if (!demo.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString text = extraLines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Lines of the demo with these keys are dropped, whatever their letter case. The two INIT_CMDS
    // keys are not written again below, so they appear just when extraLines holds them.
    const QStringList serverKeys { QStringLiteral("ORVO_IP"), QStringLiteral("ORVO_PORT"),
        QStringLiteral("NAME_ON_ORVO"), QStringLiteral("KEY_ON_ORVO"),
        QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_ORVO"),
        QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_TARGET") };
    for (const QString& line : QString::fromUtf8(demo.readAll()).split(QLatin1Char('\n'))) {
        const QString key = line.simplified().section(QLatin1Char(' '), 0, 0).toUpper();
        if (!serverKeys.contains(key))
            text += line + QLatin1Char('\n');
    }
    // The fixture's port takes precedence over the port argument. Without a fixture there is no
    // key file to name, so no KEY_ON_ORVO line is added.
    text += QStringLiteral("ORVO_IP 127.0.0.1\nORVO_PORT %1\nNAME_ON_ORVO pirsel\n")
                .arg(fx ? fx->port() : port);
    if (fx)
        text += QStringLiteral("KEY_ON_ORVO \"%1\"\n").arg(fx->keyFile(QStringLiteral("pirsel")));
    const QString path = QDir(dir).filePath(QStringLiteral("config.cfg"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    // The file is flushed and closed when out goes out of scope on return, so the caller can read
    // it at once.
    out.write(text.toUtf8());
    return path;
}

} // namespace testsupport
