// The Orvo client against a hostile server played by this test on loopback:
// junk, negative and overlong challenges, an endless line of 64 MiB and lines
// of random bytes with NULs. The client must stay usable, must not buffer
// what it is flooded with, and must never write a key to any log.

#include "ui/orvo.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Resident memory of this process, from /proc/self/statm (pages).
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
}

// The debug output is checked for keys as it comes and passed on; what holds a
// key is kept. Junk lines draw diagnostics, so the rest is only counted.
QStringList secrets;
QStringList leakedToDebug;
int debugCount = 0;
QtMessageHandler previousHandler = nullptr;

void watchDebugOutput(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    ++debugCount;
    for (const QString& key : qAsConst(secrets))
        if (msg.contains(key) && leakedToDebug.size() < 5)
            leakedToDebug << msg.left(200);
    if (previousHandler)
        previousHandler(type, context, msg);
}

// How the hostile server goes on after the challenge.
enum class Attack {
    Refuse, // one junk line where the confirmation belongs
    EndlessLine, // 64 MiB without a line end
    RandomLines, // lines of random bytes and NULs
};

// A server that sends what it is told, fast, while keeping no more than a
// little of it queued: the flood must fill the client, not this process.
class HostileServer : public QObject
{
public:
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }

    bool waitForPeer()
    {
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
            return false;
        peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::bytesWritten, this, [this] { feed(); });
        return true;
    }

    void send(const QByteArray& bytes) { peer->write(bytes); }

    // The next line the client wrote, without its LF; a null array on timeout.
    QByteArray nextLine(int timeoutMs = 5000)
    {
        if (!QTest::qWaitFor([this] { return peer && peer->canReadLine(); }, timeoutMs))
            return QByteArray();
        QByteArray line = peer->readLine();
        line.chop(1);
        return line;
    }

    // Starts sending total bytes made by next (one chunk a call); stops early when the
    // client goes away.
    void flood(qint64 total, std::function<QByteArray()> next)
    {
        toSend = total;
        makeChunk = std::move(next);
        feed();
    }

    bool flooding() const { return toSend > 0 && isConnected(); }
    qint64 sent() const { return sentBytes; }
    bool isConnected() const { return peer && peer->state() == QAbstractSocket::ConnectedState; }

    bool waitForClientGone(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this] { return !isConnected(); }, timeoutMs);
    }

    QTcpServer server;
    QPointer<QTcpSocket> peer;

private:
    void feed()
    {
        constexpr qint64 queueLimit = 256 * 1024;
        while (toSend > 0 && isConnected() && peer->bytesToWrite() < queueLimit) {
            QByteArray chunk = makeChunk();
            if (chunk.size() > toSend)
                chunk.truncate(int(toSend));
            toSend -= chunk.size();
            sentBytes += chunk.size();
            peer->write(chunk);
        }
    }

    qint64 toSend = 0;
    qint64 sentBytes = 0;
    std::function<QByteArray()> makeChunk;
};

// What the client said: its log and verbose lines are checked for keys as they
// come and only counted, so that a flood of lines does not fill this process.
struct ClientWatch
{
    ClientWatch(Orvo& orvo, const QStringList& keys)
        : keys(keys)
    {
        QObject::connect(&orvo, &Orvo::log, [this](const QString& m, const QColor&) {
            lines << m;
            check(m);
        });
        QObject::connect(&orvo, &Orvo::vlog, [this](const QString& m, const QColor&) {
            ++verboseCount;
            check(m);
        });
    }

    void check(const QString& text)
    {
        for (const QString& key : keys)
            if (text.contains(key) && leaks.size() < 5)
                leaks << text.left(200);
    }

    QStringList keys;
    QStringList lines;
    int verboseCount = 0;
    QStringList leaks;
};

// A byte string with its NULs, from a literal.
template <int N> QByteArray bytesOf(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

const QByteArray overlongLog = "A line from Orvo is longer than 1048576 bytes; disconnecting.";

} // namespace

class TestFaultsClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void hostileServer_data();
    void hostileServer();

private:
    bool connectClient(Orvo& orvo, HostileServer& server);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldDir;
    QStringList m_keys;
};

void TestFaultsClient::initTestCase()
{
    qRegisterMetaType<AMsg>("AMsg");
    previousHandler = qInstallMessageHandler(watchDebugOutput);
}

void TestFaultsClient::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
}

// Key file and history file in a fresh working directory; five long random keys,
// so that a key found in any output cannot be a coincidence.
void TestFaultsClient::init()
{
    m_oldDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_keys.clear();
    const QByteArray alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray file;
    for (int k = 0; k < 5; ++k) {
        QByteArray key;
        for (int i = 0; i < 24; ++i)
            key += alphabet.at(int(QRandomGenerator::global()->bounded(alphabet.size())));
        m_keys << QString::fromLatin1(key);
        file += key + '\n';
    }
    QFile f(QStringLiteral("pirsel.key"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    secrets = m_keys;
    leakedToDebug.clear();
    debugCount = 0;
}

void TestFaultsClient::cleanup()
{
    QDir::setCurrent(m_oldDir);
    m_dir.reset();
}

bool TestFaultsClient::connectClient(Orvo& orvo, HostileServer& server)
{
    orvo.nameOnOrvoLE->setText(QStringLiteral("pirsel"));
    orvo.keyFileLE->setText(QStringLiteral("pirsel.key"));
    orvo.hostLE->setText(QStringLiteral("127.0.0.1"));
    orvo.portLE->setText(QString::number(server.port()));
    orvo.connectToOrvo();
    return server.waitForPeer();
}

void TestFaultsClient::hostileServer_data()
{
    QTest::addColumn<QByteArray>("challenge"); // empty: the attack comes first
    QTest::addColumn<int>("keyIndex"); // the key the challenge names; -1 no answer
    QTest::addColumn<bool>("confirm"); // the log-in is confirmed before the attack
    QTest::addColumn<int>("attack");
    QTest::addColumn<qint64>("bytes");

    const auto refuse = int(Attack::Refuse);
    const auto endless = int(Attack::EndlessLine);
    const auto random = int(Attack::RandomLines);
    const qint64 mib = 1024 * 1024;

    QTest::newRow("junk challenge")
        << bytesOf("\x01 junk%s\xff\r\n") << 0 << false << refuse << qint64(0);
    QTest::newRow("negative challenge") << QByteArray("-13\n") << 2 << false << refuse << qint64(0);
    QTest::newRow("30-digit challenge")
        << QByteArray("123456789012345678901234567890\n") << 0 << false << refuse << qint64(0);
    QTest::newRow("challenge of random bytes with a NUL")
        << bytesOf("7\0\xfe\x80garbage\n") << 2 << false << refuse << qint64(0);
    QTest::newRow("64 MiB without line end in place of the challenge")
        << QByteArray() << -1 << false << endless << 64 * mib;
    QTest::newRow("64 MiB without line end in place of the confirmation")
        << QByteArray("3\n") << 3 << false << endless << 64 * mib;
    QTest::newRow("64 MiB without line end after the log-in")
        << QByteArray("4\n") << 4 << true << endless << 64 * mib;
    QTest::newRow("random lines with NULs in place of the confirmation")
        << QByteArray("1\n") << 1 << false << random << 8 * mib;
    QTest::newRow("random lines with NULs after the log-in")
        << QByteArray("1\n") << 1 << true << random << 8 * mib;
}

void TestFaultsClient::hostileServer()
{
    QFETCH(QByteArray, challenge);
    QFETCH(int, keyIndex);
    QFETCH(bool, confirm);
    QFETCH(int, attack);
    QFETCH(qint64, bytes);

    Orvo orvo;
    orvo.setLogSendingMsg(true);
    ClientWatch watch(orvo, m_keys);
    QSignalSpy notReady(&orvo, &Orvo::orvoIsNotReady);
    HostileServer server;
    QVERIFY(server.listen());
    QVERIFY(connectClient(orvo, server));

    QStringList expectedLog;
    const QString keyPath = QFileInfo(QStringLiteral("pirsel.key")).absoluteFilePath();
    if (!challenge.isEmpty()) {
        server.send(challenge);
        const QByteArray answer = server.nextLine();
        QCOMPARE(answer, "pirsel " + m_keys.at(keyIndex).toLatin1());
        expectedLog << QStringLiteral("opening key file [%1]").arg(keyPath)
                    << QStringLiteral("sending key [pirsel][%1]").arg(keyIndex);
    }
    if (confirm) {
        QSignalSpy ready(&orvo, &Orvo::orvoIsReady);
        server.send("System>pirsel Ok: welcome\n");
        QVERIFY(ready.wait());
        expectedLog << QStringLiteral("Connected To Orvo");
    }
    QCOMPARE(orvo.state(), confirm ? 2 : challenge.isEmpty() ? 0 : 1);

    // Settle before the first measurement, so that it holds what a connection costs.
    QTest::qWait(50);
    const qint64 before = residentBytes();
    QVERIFY(before > 0);

    QRandomGenerator random(20261215);
    switch (Attack(attack)) {
    case Attack::Refuse:
        server.send("7 ?? \x02 no such confirmation\n");
        break;
    case Attack::EndlessLine: {
        const QByteArray chunk(64 * 1024, 'x');
        server.flood(bytes, [chunk] { return chunk; });
        expectedLog << QString::fromLatin1(overlongLog);
        break;
    }
    case Attack::RandomLines:
        // Random bytes make lines of a few hundred bytes on average; one in 64
        // is a NUL, and now and then a line end comes as CR LF.
        server.flood(bytes, [&random] {
            QByteArray chunk(64 * 1024, '\0');
            for (char& c : chunk) {
                const quint32 r = random.generate();
                c = (r & 63) == 0 ? '\0' : char(r >> 8);
            }
            return chunk;
        });
        break;
    }

    if (confirm && Attack(attack) == Attack::RandomLines) {
        // Logged in, junk lines are only dropped: the client stays connected and
        // answers a command that arrives after all of them.
        QTRY_VERIFY_WITH_TIMEOUT(!server.flooding(), 30000);
        QVERIFY(server.isConnected());
        server.send("\nprobe>pirsel IsBusy\n");
        const QRegularExpression answer(QStringLiteral("^pirsel>probe @IsBusy 0$"));
        QByteArray line;
        while (!(line = server.nextLine()).isNull()
            && !answer.match(QString::fromLatin1(line)).hasMatch()) { }
        QVERIFY2(!line.isNull(), "no answer to IsBusy after the random lines");
        QCOMPARE(orvo.state(), 2);
        expectedLog << QStringLiteral("---- Snd pirsel>probe @IsBusy 0");
        server.peer->disconnectFromHost();
    }
    QVERIFY(server.waitForClientGone(30000));
    QTRY_COMPARE(orvo.state(), 0);
    QCOMPARE(notReady.count(), 1);
    // The flood was cut short: the client stopped reading soon after its line limit.
    if (Attack(attack) == Attack::EndlessLine)
        QVERIFY2(server.sent() < bytes, qPrintable(QString::number(server.sent())));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 after = residentBytes();
    const qint64 growth = after - before;
    qInfo("resident memory grew by %lld KiB (%lld bytes sent, %d debug messages)", growth / 1024,
        server.sent(), debugCount);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // AddressSanitizer keeps freed memory in quarantine and ThreadSanitizer
    // shadows every byte touched, so resident size says nothing about the
    // client there; the normal build checks the bound.
    Q_UNUSED(growth)
#else
    QVERIFY2(
        growth < 2 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth / 1024)));
#endif

    // One log line at most says why the connection ended; junk is never logged
    // but on the verbose view.
    QCOMPARE(watch.lines, expectedLog);
    QVERIFY2(watch.leaks.isEmpty(), qPrintable(watch.leaks.join(QLatin1Char('\n'))));
    QVERIFY2(leakedToDebug.isEmpty(), qPrintable(leakedToDebug.join(QLatin1Char('\n'))));

    // Still usable: the same client logs in to a server that behaves.
    HostileServer good;
    QVERIFY(good.listen());
    QVERIFY(connectClient(orvo, good));
    good.send("2\n");
    QCOMPARE(good.nextLine(), "pirsel " + m_keys.at(2).toLatin1());
    good.send("System>pirsel Ok: welcome\n");
    QTRY_COMPARE(orvo.state(), 2);
}

QTEST_MAIN(TestFaultsClient)
#include "tst_faults_client.moc"
