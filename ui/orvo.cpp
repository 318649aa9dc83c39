/*
 * Joins the panel's fields, status label and button to an OrvoClient and passes the client's
 * signals on as its own. The constructor does the wiring and copies the fields' first texts into
 * the client; afterwards the fields' change signals keep it up to date. Calls such as sendCmd() go
 * straight to the client. The panel itself keeps a text file of hosts and ports: when editing of
 * one ends, the last recorded value is read back and the new one is appended if it differs.
 */
#include "ui/orvo.h"

#include "orvo/orvoclient.h"
#include "text/regularfile.h"
#include "ui/connectstat.h"

#include <QFile>
#include <QTextStream>

namespace {

const QString historyFileName = QStringLiteral("QMZHistory.dat");

} // namespace

Orvo::Orvo(QWidget* parent)
    : QFrame(parent)
    , m_client(new OrvoClient(this))
{
    setupUi(this);
    captionLabels << L01 << L02 << L03 << L04 << L05 << L06;
    // The client's state on the status label and the connect button.
    auto* connectStat = new ConnectStat(this);
    connectStat->setup(statusL, connectB);
    // stateChanged() tells only of later changes, so the label and button are given the present
    // state first.
    connectStat->setState(m_client->state());
    connect(m_client, &OrvoClient::stateChanged, connectStat, &ConnectStat::setState);
    connect(connectStat, &ConnectStat::askConnect, m_client, &OrvoClient::connectToOrvo);
    connect(connectStat, &ConnectStat::askDisconnect, m_client, &OrvoClient::connectToOrvo);

    // The fields are the client's settings.
    connect(hostLE, &QLineEdit::textChanged, m_client, &OrvoClient::setHost);
    connect(portLE, &QLineEdit::textChanged, m_client, &OrvoClient::setPort);
    connect(nameOnOrvoLE, &QLineEdit::textChanged, m_client, &OrvoClient::setName);
    connect(keyFileLE, &QLineEdit::textChanged, m_client, &OrvoClient::setKeyFile);
    // textChanged() fires only on a change, so the texts setupUi() put in before the connections
    // were made must be passed by hand.
    m_client->setHost(hostLE->text());
    m_client->setPort(portLE->text());
    m_client->setName(nameOnOrvoLE->text());
    m_client->setKeyFile(keyFileLE->text());
    // editingFinished() comes on Return or when the field loses focus, so the history gets whole
    // entries, not one per key typed.
    connect(hostLE, &QLineEdit::editingFinished, this, &Orvo::newHost);
    connect(portLE, &QLineEdit::editingFinished, this, &Orvo::newPort);

    connect(m_client, &OrvoClient::orvoIsReady, this, &Orvo::orvoIsReady);
    connect(m_client, &OrvoClient::orvoIsNotReady, this, &Orvo::orvoIsNotReady);
    connect(m_client, &OrvoClient::anyAns, this, &Orvo::anyAns);
    connect(m_client, &OrvoClient::anyEvent, this, &Orvo::anyEvent);
    connect(m_client, &OrvoClient::anyAsk, this, &Orvo::anyAsk);
    connect(m_client, &OrvoClient::log, this, &Orvo::log);
    connect(m_client, &OrvoClient::vlog, this, &Orvo::vlog);
    connect(m_client, &OrvoClient::sendingAnsToOrvo, this, &Orvo::sendingAnsToOrvo);
    connect(m_client, &OrvoClient::sendingEventToOrvo, this, &Orvo::sendingEventToOrvo);
    connect(m_client, &OrvoClient::sendingAskToOrvo, this, &Orvo::sendingAskToOrvo);
}

// The client is a Qt child of the panel and is deleted with it.
Orvo::~Orvo() = default;

int Orvo::state() const
{
    return m_client->state();
}

void Orvo::addMsgDef(int id, const QString& msg, const QString& comment)
{
    m_client->addMsgDef(id, msg, comment);
}

int Orvo::msgId(const QString& msg) const
{
    return m_client->msgId(msg);
}

QString Orvo::msgComment(const QString& msg) const
{
    return m_client->msgComment(msg);
}

QString Orvo::msgList() const
{
    return m_client->msgList();
}

const QVector<MsgDef>& Orvo::messageTable() const
{
    return m_client->messageTable();
}

void Orvo::connectedToOrvo()
{
    m_client->connectedToOrvo();
}

void Orvo::disconnectedFromOrvo()
{
    m_client->disconnectedFromOrvo();
}

void Orvo::closeConnection()
{
    m_client->closeConnection();
}

void Orvo::receive()
{
    m_client->receive();
}

void Orvo::connectToOrvo()
{
    m_client->connectToOrvo();
}

void Orvo::setBusy(bool f)
{
    m_client->setBusy(f);
}

bool Orvo::busy()
{
    return m_client->busy();
}

void Orvo::setLogSendingMsg(bool f)
{
    m_client->setLogSendingMsg(f);
}

void Orvo::sendOk(const AMsg& aMsg)
{
    m_client->sendOk(aMsg);
}

void Orvo::sendAns(const AMsg& aMsg, const QString& ans)
{
    m_client->sendAns(aMsg, ans);
}

void Orvo::sendEvent(const QString& fromCh, const QString& event)
{
    m_client->sendEvent(fromCh, event);
}

void Orvo::sendCmd(const QString& fromCh, const QString& to, const QString& cmd)
{
    m_client->sendCmd(fromCh, to, cmd);
}

void Orvo::sendCmdV(
    const QString& fromCh, const QString& to, const QString& cmd, const QString& val)
{
    m_client->sendCmdV(fromCh, to, cmd, val);
}

void Orvo::newHost()
{
    QString host;
    QString port;
    // Both strings stay empty when the history can't be read, so a non-empty host then counts as
    // new.
    readHistory(host, port);
    if (host != hostLE->text())
        appendHistory(QStringLiteral("A: %1\n").arg(hostLE->text()));
}

void Orvo::newPort()
{
    QString host;
    QString port;
    readHistory(host, port);
    // Compared with the last recorded port only: after 5000 and 5001, going back to 5000 adds a
    // third line.
    if (port != portLE->text())
        appendHistory(QStringLiteral("P: %1\n").arg(portLE->text()));
}

void Orvo::readHistory(QString& host, QString& port) const
{
    QByteArray bytes;
    QString why;
    if (!readRegularFile(
            historyFileName, fileLimit::connectionHistory, bytes, why, QIODevice::Text))
        return;
    // Cleared only after a successful read: on failure the caller's strings stay as they were.
    host.clear();
    port.clear();
    QTextStream in(&bytes, QIODevice::ReadOnly);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList items = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A mark with no value, as written for an emptied field, is skipped, so the value of an
        // earlier line stands.
        if (items.size() < 2)
            continue;
        const QString kind = items.at(0).toUpper();
        // A later line replaces an earlier one, so the last host and the last port in the file are
        // returned.
        if (kind == QLatin1String("A:"))
            host = items.at(1);
        else if (kind == QLatin1String("P:"))
            port = items.at(1);
    }
}

void Orvo::appendHistory(const QString& text) const
{
    QFile f(historyFileName);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    // Declared after the file, so it is destroyed first and flushes its text while the file is
    // still open.
    QTextStream out(&f);
    out << text;
}
