#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The relay: nodes log in with a key from their key file, then every line
// "from>to[.ch] word ..." goes to the node it names; the node "System" is the server itself.
class RelayServer : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        int maxLineBytes = 64 * 1024;
        double maxLinesPerSecond = 5000; // 0: no limit
        double maxBytesPerSecond = 8 * 1024 * 1024; // 0: no limit
        qint64 maxQueuedBytes = 16 * 1024 * 1024; // unread output to one node
        int logInTimeoutMs = 10000;
        // Connections waiting to log in at one time; a new one makes the oldest go.
        int maxWaitingLogIns = 16;
    };

    RelayServer(
        const QString& keysDir, const Limits& limits, bool verbose, QObject* parent = nullptr);
    ~RelayServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const;
    quint16 port() const;

private:
    // A budget that refills at a steady rate and holds at most one second of it.
    class Bucket
    {
    public:
        void setRate(double perSecond);
        bool take(double amount);

    private:
        double m_rate = 0;
        double m_level = 0;
        QElapsedTimer m_clock;
    };

    struct Peer
    {
        QTcpSocket* socket = nullptr;
        QString address;
        QByteArray buffer;
        qint64 challenge = 0;
        bool loggedIn = false;
        bool closing = false;
        QString name;
        QStringList follows;
        QString lastMissing; // the absent addressee last logged for this node
        Bucket lines;
        Bucket bytes;
        QTimer* logInTimer = nullptr;
        quint64 serial = 0; // order of acceptance
    };

    void accept();
    void readFrom(Peer* peer);
    void handleLine(Peer* peer, const QByteArray& line);
    void handleLogIn(Peer* peer, const QByteArray& line);
    void refuse(Peer* peer, const QString& name, const QString& answer, const QString& why);
    void handleSystem(Peer* peer, const QByteArray& line, int headEnd, const QString& from,
        const QStringList& items);
    void answer(Peer* peer, const QString& to, const QString& word, const QString& text);
    void tellFollowers(const QString& node, const QByteArray& from, const QByteArray& rest);
    void send(Peer* peer, const QByteArray& line);
    void drop(Peer* peer, const QString& why);
    void limitWaiting();
    void reap();
    Peer* findNode(const QString& name) const;

    QTcpServer* m_server;
    QString m_keysDir;
    Limits m_limits;
    bool m_verbose;
    std::map<QTcpSocket*, std::unique_ptr<Peer>> m_peers;
    QList<Peer*> m_nodes; // logged-in nodes in log-in order
    bool m_reapQueued = false;
    quint64 m_accepted = 0;
};
