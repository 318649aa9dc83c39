#pragma once

#include "orvo/amsg.h"

#include "ui_orvo.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class ConnectStat;
class QLabel;
class QTcpSocket;

// The client of the Orvo message-relay server and, at the same time, the
// one-row panel holding its connection settings. It logs in with a key from
// the key file, answers "Hello", "Help" and "IsBusy" itself and passes every
// other received message on by its kind.
class Orvo : public QFrame, public Ui_Orvo
{
    Q_OBJECT

public:
    explicit Orvo(QWidget* parent = nullptr);
    ~Orvo() override;

    // The six caption labels L01 to L06, in that order.
    QList<QLabel*> captionLabels;

    // Connection state: 0 Disconnected, 1 Connecting, 2 Connected.
    int state() const;

    void addMsgDef(int id, const QString& msg, const QString& comment);
    int msgId(const QString& msg) const;
    QString msgComment(const QString& msg) const;
    QString msgList() const;
    const QVector<MsgDef>& messageTable() const { return msgDefs; }

    // A line longer than this (line end included) ends the connection.
    static constexpr int maxLineLength = 1024 * 1024;

public slots:
    void connectedToOrvo();
    void disconnectedFromOrvo();
    void closeConnection();
    void receive();
    void newHost();
    void newPort();
    void connectToOrvo();
    void setBusy(bool f);
    bool busy();
    void setLogSendingMsg(bool f);
    void sendOk(const AMsg& aMsg);
    void sendAns(const AMsg& aMsg, const QString& ans);
    void sendEvent(const QString& fromCh, const QString& event);
    void sendCmd(const QString& fromCh, const QString& to, const QString& cmd);
    void sendCmdV(const QString& fromCh, const QString& to, const QString& cmd, const QString& val);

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

private:
    QString sendMsg(
        const QString& fromNode, const QString& fromCh, const QString& to, const QString& text);
    QString sendMsg(const QString& fromCh, const QString& to, const QString& text);
    bool loginAccepted(const QString& line) const;
    void readKeyFile();
    void sendKey(const QString& line);
    void dispatchMsg(const QString& line);
    void answerHelp(const AMsg& m);
    void readHistory(QString& host, QString& port) const;
    void appendHistory(const QString& text) const;
    // Refuses a line without its end that has grown past maxLineLength.
    void dropOverlongLine();

    QTcpSocket* socket = nullptr;
    std::unique_ptr<ConnectStat> connectStat;
    QStringList keys;
    QVector<MsgDef> msgDefs;
    bool isBusy = false;
    bool logSendingMsg = false;
    const QColor sentColor = QColor(0, 200, 120);
};
