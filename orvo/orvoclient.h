#pragma once

#include "orvo/amsg.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QTcpSocket;

// The client of the Orvo message-relay server, without a window: it logs in
// with a key from the key file, answers "Hello", "Help" and "IsBusy" itself
// and passes every other received message on by its kind. The settings panel
// (Orvo) shows and edits one; a run without a display uses one alone.
class OrvoClient : public QObject
{
    Q_OBJECT

public:
    explicit OrvoClient(QObject* parent = nullptr);
    ~OrvoClient() override;

    // Where to connect and who to log in as.
    void setHost(const QString& host) { m_host = host; }
    void setPort(const QString& port) { m_port = port; }
    void setName(const QString& name) { m_name = name; }
    void setKeyFile(const QString& keyFile) { m_keyFile = keyFile; }
    const QString& host() const { return m_host; }
    const QString& port() const { return m_port; }
    const QString& name() const { return m_name; }
    const QString& keyFile() const { return m_keyFile; }

    // Connection state: 0 Disconnected, 1 Connecting, 2 Connected.
    int state() const;

    void addMsgDef(int id, const QString& msg, const QString& comment);
    int msgId(const QString& msg) const;
    QString msgComment(const QString& msg) const;
    QString msgList() const;
    const QVector<MsgDef>& messageTable() const { return msgDefs; }

    // A line longer than this (line end included) ends the connection.
    static constexpr int maxLineLength = 1024 * 1024;
    // Lines taken from the socket in one go; the rest wait for the event loop's
    // next turn, so that timers and signals are served under a flood of lines.
    static constexpr int receiveBatch = 256;

public slots:
    void connectedToOrvo();
    void disconnectedFromOrvo();
    void closeConnection();
    void receive();
    void connectToOrvo();
    void setBusy(bool f);
    bool busy();
    void setLogSendingMsg(bool f);
    void sendOk(const AMsg& aMsg);
    void sendAns(const AMsg& aMsg, const QString& ans);
    void sendEvent(const QString& fromCh, const QString& event);
    void sendCmd(const QString& fromCh, const QString& to, const QString& cmd);
    void sendCmdV(const QString& fromCh, const QString& to, const QString& cmd, const QString& val);
    // Sends one configured init command line: a receiver, then the command,
    // which keeps the white space that stood before it on its line.
    void sendInitCmd(const QString& line);

signals:
    void orvoIsReady();
    void orvoIsNotReady();
    void anyAns(const AMsg& amsg);
    void anyEvent(const AMsg& amsg);
    void anyAsk(const AMsg& amsg);
    void log(const QString& msg, const QColor& c = QColor(Qt::black));
    void vlog(const QString& msg, const QColor& c = QColor(Qt::black));
    void sendingAnsToOrvo(const QString& ans);
    void sendingEventToOrvo(const QString& msg);
    void sendingAskToOrvo(const QString& msg);
    // A message line went out to the server (never the log-in's key).
    void lineSent(const QString& line);
    // A connection asked for could not be made (refused, no such host).
    void connectionFailed(const QString& reason);
    // The connection state changed (set again to the same value too).
    void stateChanged(int state);

private:
    void setState(int s);
    QString sendMsg(
        const QString& fromNode, const QString& fromCh, const QString& to, const QString& text);
    QString sendMsg(const QString& fromCh, const QString& to, const QString& text);
    bool loginAccepted(const QString& line) const;
    void readKeyFile();
    void sendKey(const QString& line);
    void dispatchMsg(const QString& line);
    void answerHelp(const AMsg& m);
    // Refuses a line without its end that has grown past maxLineLength.
    void dropOverlongLine();

    QString m_host;
    QString m_port;
    QString m_name;
    QString m_keyFile;
    QTcpSocket* socket = nullptr;
    int m_state = 0;
    QStringList keys;
    QVector<MsgDef> msgDefs;
    bool isBusy = false;
    // A call to receive() waits in the event loop for the lines left buffered.
    bool receiveQueued = false;
    bool logSendingMsg = false;
    const QColor sentColor = QColor(0, 200, 120);
};
