/*
 * Passes newline-ended text lines between TCP nodes that have logged in. accept makes a Peer for
 * each connection and sends it a number; readFrom cuts the input into lines and enforces the
 * limits; handleLine passes a line to the log-in, to the server's own commands or to another node.
 * m_peers owns the peers, while m_nodes lists just those logged in. Closing takes two steps: drop
 * or refuse sets closing at once, and reap frees the peer later from the event loop, so pointers
 * further up the call stack stay valid.
 */
#include "relayserver.h"

#include "sim/simsupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QString systemNode = QStringLiteral("System");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Alpha.motor gives Alpha; an address without a dot is the node name itself.
QString nodeOf(const QString& address)
{
    const int dot = address.indexOf(QLatin1Char('.'));
    return dot < 0 ? address : address.left(dot);
}

// The message word as answers name it: without the '@' or '_' that marks its kind.
QString bareWord(const QString& word)
{
    if (word.startsWith(QLatin1Char('@')) || word.startsWith(QLatin1Char('_')))
        return word.mid(1);
    return word;
}

bool isCommand(const QString& word)
{
    return !word.startsWith(QLatin1Char('@')) && !word.startsWith(QLatin1Char('_'));
}

} // namespace

void RelayServer::Bucket::setRate(double perSecond)
{
    m_rate = perSecond;
    // The bucket starts full, so a new peer may send one second's worth at once.
    m_level = perSecond;
    m_clock.start();
}

// The level refills with the time since the last call, up to one second's worth. At a rate of
// 5000, a level of 1000 rises to 2000 after 200 ms, and taking 1 leaves 1999. An amount above the
// rate can never be taken, however long the peer was idle.
bool RelayServer::Bucket::take(double amount)
{
    if (m_rate <= 0)
        return true;
    const qint64 ms = m_clock.restart();
    m_level = qMin(m_rate, m_level + m_rate * double(ms) / 1000.0);
    m_level -= amount;
    return m_level >= 0;
}

RelayServer::RelayServer(
    const QString& keysDir, const Limits& limits, bool verbose, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_keysDir(keysDir)
    , m_limits(limits)
    , m_verbose(verbose)
{
    connect(m_server, &QTcpServer::newConnection, this, &RelayServer::accept);
}

RelayServer::~RelayServer()
{
    m_server->close();
    for (auto& entry : m_peers) {
        // The socket's signals are cut first: abort emits disconnected, which would otherwise run
        // drop and reap while the server is being destroyed.
        entry.first->disconnect();
        entry.first->abort();
    }
}

bool RelayServer::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    sim::logLine(QStringLiteral("listening on %1:%2")
                     .arg(m_server->serverAddress().toString())
                     .arg(m_server->serverPort()));
    return true;
}

QString RelayServer::errorString() const
{
    return m_server->errorString();
}

quint16 RelayServer::port() const
{
    return m_server->serverPort();
}

void RelayServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto owned = std::make_unique<Peer>();
        Peer* peer = owned.get();
        m_peers[socket] = std::move(owned);
        peer->socket = socket;
        peer->serial = ++m_accepted;
        peer->address
            = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        peer->lines.setRate(m_limits.maxLinesPerSecond);
        peer->bytes.setRate(m_limits.maxBytesPerSecond);
        // Lines are small and interactive: no waiting to fill a segment.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, socket, [this, peer] { readFrom(peer); });
        // Runs for a close by the far end and for our own abort. In the second case closing is
        // already set, so drop returns at once and only reap has work to do.
        connect(socket, &QTcpSocket::disconnected, socket, [this, peer] {
            drop(peer, QString());
            reap();
        });

        // A connection that does not log in soon holds nothing for long.
        peer->logInTimer = new QTimer(socket);
        peer->logInTimer->setSingleShot(true);
        connect(peer->logInTimer, &QTimer::timeout, socket, [this, peer] {
            if (peer->closing)
                peer->socket->abort();
            else
                drop(peer, QStringLiteral("no log-in within %1 ms").arg(m_limits.logInTimeoutMs));
        });
        peer->logInTimer->start(m_limits.logInTimeoutMs);

        // The number, from 0 to 2147483646, decides in handleLogIn which key of the node's file is
        // asked for, so it has to be stored for the time the peer takes to answer.
        peer->challenge = QRandomGenerator::system()->bounded(2147483647u);
        sim::logLine(QStringLiteral("connection from %1").arg(peer->address));
        socket->write(QByteArray::number(peer->challenge) + '\n');
        // The new peer is already in m_peers and counts: with a limit of 16, the 17th waiting
        // connection makes the one with the lowest serial go.
        limitWaiting();
    }
}

void RelayServer::limitWaiting()
{
    // Every open connection costs each turn of the event loop, so connections that
    // never log in would slow down the nodes that did: only so many may wait.
    Peer* oldest = nullptr;
    int waiting = 0;
    for (const auto& entry : m_peers) {
        Peer* peer = entry.second.get();
        if (peer->loggedIn || peer->closing)
            continue;
        ++waiting;
        if (!oldest || peer->serial < oldest->serial)
            oldest = peer;
    }
    if (waiting > m_limits.maxWaitingLogIns)
        drop(oldest,
            QStringLiteral("more than %1 connections waiting to log in")
                .arg(m_limits.maxWaitingLogIns));
}

void RelayServer::readFrom(Peer* peer)
{
    if (peer->closing) {
        peer->socket->readAll();
        return;
    }
    peer->buffer += peer->socket->readAll();
    int start = 0;
    // handleLine can drop or refuse this very peer, so closing is tested before each line, and
    // what is left in the buffer is then ignored.
    while (!peer->closing) {
        const int lf = peer->buffer.indexOf('\n', start);
        if (lf < 0)
            break;
        const int length = lf - start;
        if (length > m_limits.maxLineBytes) {
            drop(peer, QStringLiteral("line longer than %1 bytes").arg(m_limits.maxLineBytes));
            return;
        }
        if (!peer->lines.take(1)) {
            drop(peer,
                QStringLiteral("flooding (more than %1 lines a second)")
                    .arg(QString::number(m_limits.maxLinesPerSecond, 'f', 0)));
            return;
        }
        if (!peer->bytes.take(length + 1)) {
            drop(peer,
                QStringLiteral("flooding (more than %1 bytes a second)")
                    .arg(QString::number(m_limits.maxBytesPerSecond, 'f', 0)));
            return;
        }
        handleLine(peer, peer->buffer.mid(start, length));
        start = lf + 1;
    }
    if (peer->closing)
        return;
    // The handled lines are cut off in one go, and the unfinished rest waits for the next read.
    // The size test keeps a peer that never sends a line feed from growing the buffer without end.
    peer->buffer.remove(0, start);
    if (peer->buffer.size() > m_limits.maxLineBytes)
        drop(peer, QStringLiteral("line longer than %1 bytes").arg(m_limits.maxLineBytes));
}

// The line Alpha.1>Beta.2 move 5 splits into the head Alpha.1>Beta.2 and the word move. The head
// gives the sender Alpha.1 and the target node Beta. What follows the word is not looked at for
// another node, and the line goes on byte for byte. A blank line is dropped without an answer.
void RelayServer::handleLine(Peer* peer, const QByteArray& line)
{
    if (!peer->loggedIn) {
        handleLogIn(peer, line);
        return;
    }

    int headStart = 0;
    while (headStart < line.size() && isBlank(line.at(headStart)))
        ++headStart;
    if (headStart == line.size())
        return;
    int headEnd = headStart;
    while (headEnd < line.size() && !isBlank(line.at(headEnd)))
        ++headEnd;
    int wordStart = headEnd;
    while (wordStart < line.size() && isBlank(line.at(wordStart)))
        ++wordStart;
    int wordEnd = wordStart;
    while (wordEnd < line.size() && !isBlank(line.at(wordEnd)))
        ++wordEnd;
    const QString head = QString::fromUtf8(line.mid(headStart, headEnd - headStart));
    const int gt = head.indexOf(QLatin1Char('>'));
    if (gt < 0 || wordStart == wordEnd) {
        sim::logLine(QStringLiteral("%1 sent a line that is no message: %2")
                         .arg(peer->name, sim::printable(line)));
        answer(peer, peer->name, QStringLiteral("Error"),
            QStringLiteral("Er: Not a message (sender>addressee word ...)"));
        return;
    }
    const QString from = head.left(gt);
    const QString to = head.mid(gt + 1);
    const QString word = QString::fromUtf8(line.mid(wordStart, wordEnd - wordStart));

    // A node speaks only for itself: the sender must be its own name, with any channel.
    if (nodeOf(from) != peer->name) {
        sim::logLine(QStringLiteral("refused a line from %1 that claims the sender %2")
                         .arg(peer->name, sim::printable(from)));
        if (isCommand(word))
            answer(peer, peer->name, word,
                QStringLiteral("Er: Sender [%1] is not %2").arg(sim::printable(from), peer->name));
        return;
    }

    const QString toNode = nodeOf(to);
    if (toNode == systemNode) {
        handleSystem(peer, line, headEnd, from,
            QString::fromUtf8(line.mid(headEnd)).simplified().split(QLatin1Char(' ')));
        return;
    }
    Peer* target = findNode(toNode);
    if (!target) {
        // One log line for a run of lines to the same missing node, not one each.
        if (m_verbose || (isCommand(word) && peer->lastMissing != toNode))
            sim::logLine(QStringLiteral("%1 wrote to %2, which is not connected")
                             .arg(peer->name, sim::printable(toNode)));
        peer->lastMissing = toNode;
        // Only commands get an answer: answering an answer or an event invites ping-pong.
        if (isCommand(word))
            answer(peer, from, word,
                QStringLiteral("Er: Node [%1] is not connected").arg(sim::printable(toNode)));
        return;
    }
    peer->lastMissing.clear();
    if (m_verbose)
        sim::logLine(QStringLiteral("relay %1").arg(sim::printable(line)));
    send(target, line + '\n');
}

// The line is the name, a blank and the key; the key may itself contain blanks, as just the first
// one splits. One '\r' is removed because it would otherwise count as part of the key. Each
// failing check ends in refuse, so a connection gets a single try.
void RelayServer::handleLogIn(Peer* peer, const QByteArray& line)
{
    QString text = QString::fromLatin1(line);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const int blank = text.indexOf(QLatin1Char(' '));
    const QString name = blank < 0 ? text : text.left(blank);
    const QString key = blank < 0 ? QString() : text.mid(blank + 1);
    const QString refused = QStringLiteral("Er: Log-in refused");

    // This has to come before the key file is opened, because the name becomes part of its path.
    if (!sim::isValidNodeName(name)) {
        refuse(peer, QStringLiteral("?"), refused,
            QStringLiteral("%1 is no node name").arg(sim::printable(name, 64)));
        return;
    }
    bool readable = false;
    const QStringList keys
        = sim::readKeyFile(QDir(m_keysDir).filePath(name + QStringLiteral(".key")), &readable);
    // An unknown node and a wrong key get the same answer; only the log tells them apart. From
    // here on keys holds at least one key to pick from.
    if (!readable || keys.isEmpty()) {
        refuse(peer, name, refused, QStringLiteral("unknown node"));
        return;
    }
    const int index = sim::keyIndex(QString::number(peer->challenge), keys.size());
    // A blank line in a key file would let anyone in with the name alone.
    if (keys.at(index).isEmpty()) {
        refuse(peer, name, refused,
            QStringLiteral("key %1 of %2.key is empty and never accepted").arg(index).arg(name));
        return;
    }
    if (!sim::sameSecret(keys.at(index).toUtf8(), key.toUtf8())) {
        refuse(peer, name, refused, QStringLiteral("wrong key"));
        return;
    }
    // Tested after the key, so only a holder of the key learns that the name is in use. It also
    // keeps the names in m_nodes unique, which findNode relies on.
    if (findNode(name)) {
        refuse(peer, name, QStringLiteral("Er: %1 is already logged in").arg(name),
            QStringLiteral("already logged in"));
        return;
    }

    // name and loggedIn are set before anything is sent, because send may call drop, which uses
    // both. The timer has to stop, or it would drop the node later.
    peer->loggedIn = true;
    peer->name = name;
    peer->logInTimer->stop();
    m_nodes.append(peer);
    sim::logLine(QStringLiteral("%1 logged in from %2").arg(name, peer->address));
    send(peer, QStringLiteral("System>%1 Ok: Logged in as %1\n").arg(name).toUtf8());
    tellFollowers(name, name.toUtf8(), " _Connected");
}

void RelayServer::refuse(Peer* peer, const QString& name, const QString& answer, const QString& why)
{
    sim::logLine(QStringLiteral("refused log-in from %1: %2").arg(peer->address, why));
    // closing makes send() skip this peer, so the answer is written to the socket directly.
    // disconnectFromHost lets the waiting bytes go out first; abort would throw the answer away.
    peer->closing = true;
    peer->socket->write(QStringLiteral("System>%1 %2\n").arg(name, answer).toUtf8());
    peer->socket->disconnectFromHost();
    // The log-in timer now only ends a peer that never lets the connection close.
    peer->logInTimer->start(qMin(m_limits.logInTimeoutMs, 5000));
}

void RelayServer::handleSystem(
    Peer* peer, const QByteArray& line, int headEnd, const QString& from, const QStringList& items)
{
    const QString& word = items.first();
    // An event goes to the sender's followers with its text unchanged: Alpha.1>System _Moved 5
    // reaches Beta as Alpha.1>Beta _Moved 5.
    if (word.startsWith(QLatin1Char('_'))) {
        tellFollowers(peer->name, from.toUtf8(), line.mid(headEnd));
        return;
    }
    if (word.startsWith(QLatin1Char('@'))) {
        if (m_verbose)
            sim::logLine(QStringLiteral("answer to System ignored: %1").arg(sim::printable(line)));
        return;
    }

    if (word == QLatin1String("listnodes")) {
        QStringList names;
        for (const Peer* node : qAsConst(m_nodes))
            names << node->name;
        answer(peer, from, word, names.join(QLatin1Char(' ')));
    } else if (word == QLatin1String("flgon") || word == QLatin1String("flgoff")) {
        const QStringList nodes = items.mid(1);
        if (nodes.isEmpty()) {
            answer(peer, from, word, QStringLiteral("Er: Missing node name"));
            return;
        }
        // All names are checked before any is applied, so one bad name leaves the follow list as
        // it was.
        for (const QString& node : nodes) {
            if (!sim::isValidNodeName(node)) {
                answer(peer, from, word,
                    QStringLiteral("Er: [%1] is no node name").arg(sim::printable(node, 64)));
                return;
            }
        }
        const bool on = word == QLatin1String("flgon");
        // Removing first keeps a repeated flgon from listing a name twice. A node may be followed
        // before it connects, since names are kept, not peers.
        for (const QString& node : nodes) {
            peer->follows.removeAll(node);
            if (on)
                peer->follows.append(node);
        }
        sim::logLine(QStringLiteral("%1 %2 the events of %3")
                         .arg(peer->name, on ? QStringLiteral("follows") : QStringLiteral("leaves"),
                             nodes.join(QLatin1Char(' '))));
        answer(peer, from, word, QStringLiteral("Ok: ") + nodes.join(QLatin1Char(' ')));
    } else {
        answer(peer, from, word, QStringLiteral("Er: Unknown command"));
    }
}

// The word's own mark gives way to '@', so an answer never carries two. For the command move from
// Beta.2 the line starts System>Beta.2 @move.
void RelayServer::answer(Peer* peer, const QString& to, const QString& word, const QString& text)
{
    QString line = QStringLiteral("System>%1 @%2").arg(to, bareWord(word));
    if (!text.isEmpty())
        line += QLatin1Char(' ') + text;
    send(peer, line.toUtf8() + '\n');
}

void RelayServer::tellFollowers(const QString& node, const QByteArray& from, const QByteArray& rest)
{
    // A copy: a follower that cannot take the line is dropped on the way.
    const QList<Peer*> nodes = m_nodes;
    for (Peer* follower : nodes) {
        if (follower->closing || follower->name == node || !follower->follows.contains(node))
            continue;
        send(follower, from + '>' + follower->name.toUtf8() + rest + '\n');
    }
}

void RelayServer::send(Peer* peer, const QByteArray& line)
{
    if (peer->closing)
        return;
    peer->socket->write(line);
    // Checked after each write, because the socket buffers what the far end does not read, and the
    // queue would otherwise grow without end.
    if (peer->socket->bytesToWrite() > m_limits.maxQueuedBytes)
        drop(peer,
            QStringLiteral("not reading (more than %1 bytes waiting)")
                .arg(m_limits.maxQueuedBytes));
}

void RelayServer::drop(Peer* peer, const QString& why)
{
    if (peer->closing)
        return;
    // Set before everything else: tellFollowers can drop another peer through send, and abort
    // emits disconnected, which calls drop again. The flag ends both chains, so a peer goes
    // through the steps below once.
    peer->closing = true;
    peer->logInTimer->stop();
    if (peer->loggedIn) {
        m_nodes.removeAll(peer);
        sim::logLine(why.isEmpty() ? QStringLiteral("%1 logged out").arg(peer->name)
                                   : QStringLiteral("%1 disconnected: %2").arg(peer->name, why));
        tellFollowers(peer->name, peer->name.toUtf8(), " _Disconnected");
    } else {
        sim::logLine(why.isEmpty()
                ? QStringLiteral("connection from %1 closed before log-in").arg(peer->address)
                : QStringLiteral("connection from %1 dropped: %2").arg(peer->address, why));
    }
    peer->socket->abort();
}

void RelayServer::reap()
{
    if (m_reapQueued)
        return;
    m_reapQueued = true;
    // Later: a peer may be dropped in the middle of handling another one's line.
    QTimer::singleShot(0, this, [this] {
        m_reapQueued = false;
        for (auto it = m_peers.begin(); it != m_peers.end();) {
            QTcpSocket* socket = it->first;
            // A refused peer can be closing while its answer is still going out. It stays until
            // its socket is unconnected, when the disconnected signal queues another pass.
            if (it->second->closing && socket->state() == QAbstractSocket::UnconnectedState) {
                // The lambdas on the socket and the timer hold the raw peer pointer, and the
                // socket lives on until deleteLater takes effect, so they are cut before the peer
                // is erased. The timer is the socket's child and goes with it.
                socket->disconnect();
                it->second->logInTimer->disconnect();
                socket->deleteLater();
                it = m_peers.erase(it);
            } else {
                ++it;
            }
        }
    });
}

// Names compare exactly, case included. Log-in admits a name once at a time, so the first match is
// the only one.
RelayServer::Peer* RelayServer::findNode(const QString& name) const
{
    for (Peer* node : m_nodes) {
        if (node->name == name)
            return node;
    }
    return nullptr;
}
