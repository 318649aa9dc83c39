/*
 * Lets a target play the server by hand: the constructor points a new client at the listening port
 * and records its log signals, and connect() then sets the peer that send() and received() work
 * on, so it comes before them. logIn() carries on from there to state 2. The server and the
 * directory are shared by all instances in the process, while client, peer and recorded text
 * belong to one.
 */
#pragma once

// One Orvo client against a hand-played server on loopback, for the targets
// that reach the client's reading only through its socket.
#include "fuzzsupport.h"

#include "orvo/orvoclient.h"

#include <QDir>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

class OrvoLoop
{
public:
    static constexpr const char* nodeName = "pirsel";

    OrvoLoop()
    {
        ensureApp();
        FUZZ_CHECK(dir().isValid());
        // Port 0 lets the system pick a free port; serverPort() below passes it on to each client.
        if (!server().isListening())
            FUZZ_CHECK(server().listen(QHostAddress::LocalHost, 0));
        orvo = std::make_unique<OrvoClient>();
        orvo->setName(QLatin1String(nodeName));
        orvo->setKeyFile(keyFilePath());
        orvo->setHost(QStringLiteral("127.0.0.1"));
        orvo->setPort(QString::number(server().serverPort()));
        QObject::connect(orvo.get(), &OrvoClient::log,
            [this](const QString& m, const QColor&) { logLines << m; });
        QObject::connect(orvo.get(), &OrvoClient::vlog,
            [this](const QString& m, const QColor&) { verboseLines << m; });
    }

    ~OrvoLoop()
    {
        // The client goes first by hand: as a member declared before the log lists it would
        // outlive them, and its signals append to them.
        orvo.reset();
        if (peer)
            peer->abort();
        // The peer is a child of the static server and would otherwise stay until the process
        // ends.
        delete peer;
    }

    static QTemporaryDir& dir()
    {
        static QTemporaryDir d;
        return d;
    }
    static QString keyFilePath() { return dir().filePath(QStringLiteral("pirsel.key")); }

    // Connects the client; the server side then holds its peer.
    void connect()
    {
        orvo->connectToOrvo();
        FUZZ_CHECK(waitUntil([] { return server().hasPendingConnections(); }));
        peer = server().nextPendingConnection();
        FUZZ_CHECK(peer);
        FUZZ_CHECK(waitUntil(
            [this] { return clientSocket()->state() == QAbstractSocket::ConnectedState; }));
        // A connection alone leaves the state at 0; the first line moves it.
        FUZZ_CHECK(orvo->state() == 0);
    }

    void send(const QByteArray& bytes)
    {
        peer->write(bytes);
        peer->flush();
    }

    // Everything the client wrote so far.
    QByteArray received()
    {
        if (peer)
            written += peer->readAll();
        return written;
    }

    // A whole log-in with the challenge 0; the client is then in state 2.
    void logIn()
    {
        // Needs a key file with at least one key, since without one no answer comes and the wait
        // below fails.
        send("0\n");
        FUZZ_CHECK(waitUntil([this] { return received().contains('\n'); }));
        send("System>pirsel Ok: welcome\n");
        FUZZ_CHECK(waitUntil([this] { return orvo->state() == 2; }));
    }

    QTcpSocket* clientSocket() const { return orvo->findChild<QTcpSocket*>(); }

    std::unique_ptr<OrvoClient> orvo;
    QPointer<QTcpSocket> peer;
    QByteArray written;
    QStringList logLines;
    QStringList verboseLines;

private:
    static QTcpServer& server()
    {
        static QTcpServer s;
        return s;
    }
};
