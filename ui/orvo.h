#pragma once

#include "orvo/amsg.h"

#include "ui_orvo.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class OrvoClient;
class QLabel;

// The one-row panel of the Orvo client: its connection settings, state and
// Connect button. It holds the client (OrvoClient), whose settings are the
// panel's fields, and passes its slots and signals on, so that the panel can
// stand for the client wherever one is needed.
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
    const QVector<MsgDef>& messageTable() const;

    // The client the panel shows; a run may talk to it directly.
    OrvoClient* client() const { return m_client; }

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
    void readHistory(QString& host, QString& port) const;
    void appendHistory(const QString& text) const;

    OrvoClient* m_client;
};
