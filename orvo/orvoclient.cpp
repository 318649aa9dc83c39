/*
 * Carries text lines to and from the relay over one TCP socket, with m_state deciding what an
 * arriving line means. The first line, in state 0, is read as a number that picks a key; the next,
 * in state 1, as the verdict on the log-in; those in state 2 go to dispatchMsg(). Outgoing
 * commands, answers and events meet in sendMsg(), which writes only in state 2. Host and port are
 * read when connectToOrvo() runs, name and key file when the first line arrives, so they have to
 * be set by then. The socket's disconnected() signal brings the state back to 0.
 */
#include "orvo/orvoclient.h"

#include "text/items.h"
#include "text/logcategories.h"
#include "text/regularfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTextStream>

namespace {

// The wire carries Latin-1; a character outside it goes as '?'. A line end
// inside the text would start a second line on the wire, so it goes as a blank.
QByteArray wireBytes(QString text)
{
    // A NUL is replaced too, since receive() cuts a line at the first one it meets. Each replaced
    // character gives one blank, so "a\r\nb" goes out with two blanks between the letters.
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.isNull())
            c = QLatin1Char(' ');
    }
    return text.toLatin1();
}

} // namespace

OrvoClient::OrvoClient(QObject* parent)
    : QObject(parent)
{
    // Queued signal connections copy their arguments by registered type, so AMsg has to be known
    // before one carries it.
    qRegisterMetaType<AMsg>("AMsg");

    // dispatchMsg() finds the id of a received word in this table. A word entered without a
    // comment still counts as known to Help, which then answers with an empty description.
    addMsgDef(HelloMsg, QStringLiteral("Hello"), QStringLiteral("Answer greeting message"));
    addMsgDef(HelpMsg, QStringLiteral("Help"), QStringLiteral("Show help message"));
    addMsgDef(IsBusyMsg, QStringLiteral("IsBusy"), QStringLiteral("Answer if pirsel is busy"));
    addMsgDef(ConnectedMsg, QStringLiteral("Connected"), QString());
    addMsgDef(DisconnectedMsg, QStringLiteral("Disconnected"), QString());
    addMsgDef(EvMovingCurThMsg, QStringLiteral("EvMovingCurTh"), QString());
    addMsgDef(EvStartMeasMsg, QStringLiteral("EvStartMeas"), QString());
    addMsgDef(EvEndMeasMsg, QStringLiteral("EvEndMeas"), QString());
    addMsgDef(EvStartQMeasMsg, QStringLiteral("EvStartQMeas"), QString());
    addMsgDef(EvEndQMeasMsg, QStringLiteral("EvEndQMeas"), QString());
    addMsgDef(EvErrStartXAFSMeasMsg, QStringLiteral("EvErrStartXAFSMeas"), QString());
    // "RemoteOn" comes before "listnodes" in the Help list.
    addMsgDef(RemoteOnMsg, QStringLiteral("RemoteOn"), QString());
    addMsgDef(ListNodesMsg, QStringLiteral("listnodes"), QString());

    socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, this, &OrvoClient::connectedToOrvo);
    connect(socket, &QTcpSocket::disconnected, this, &OrvoClient::disconnectedFromOrvo);
    connect(socket, &QTcpSocket::readyRead, this, &OrvoClient::receive);
    // Reports only attempts that never got a TCP link. A link lost later shows up through
    // disconnectedFromOrvo() instead.
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_state == 0 && socket->state() != QAbstractSocket::ConnectedState)
            emit connectionFailed(socket->errorString());
    });
}

OrvoClient::~OrvoClient()
{
    // Closed here rather than on destroyed(), which comes after this destructor
    // has run; the socket's disconnected() must not reach a client on its way out.
    socket->disconnect(this);
    closeConnection();
}

int OrvoClient::state() const
{
    return m_state;
}

void OrvoClient::setState(int s)
{
    // Stored before the signal, so a slot that asks for state() or sends a message already works
    // with the new value.
    m_state = s;
    emit stateChanged(s);
}

void OrvoClient::connectedToOrvo()
{
    // Commands go out in bursts of short lines; holding them back for
    // coalescing would cost tens of milliseconds per schedule entry.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The state changes only when the server's first line arrives.
}

void OrvoClient::disconnectedFromOrvo()
{
    // State 0 comes first: slots of orvoIsNotReady() then find sending refused, and the first line
    // of the next connection is taken as a new challenge. The signal also follows a connection
    // that ended before its log-in was accepted.
    setState(0);
    emit orvoIsNotReady();
}

void OrvoClient::closeConnection()
{
    socket->close();
}

void OrvoClient::receive()
{
    // The socket state is checked again for each line because handling one may close the
    // connection, as a refused log-in does. Lines still buffered are then left unread.
    for (int n = 0; socket->state() == QAbstractSocket::ConnectedState; ++n) {
        // With 600 lines buffered, 256, 256 and 88 are handled in three turns. The flag keeps a
        // readyRead() arriving in between from queueing a second call.
        if (n == receiveBatch) {
            // More lines wait: they are read after what else the event loop has to do.
            if (!receiveQueued) {
                receiveQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        receiveQueued = false;
                        receive();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        if (!socket->canReadLine()) {
            // Without a line end canReadLine() stays false however much arrives, so the buffered
            // amount is what limits an unfinished line. A shorter one waits for the next
            // readyRead().
            if (socket->bytesAvailable() > maxLineLength)
                dropOverlongLine();
            return;
        }
        // A whole line is buffered here; the check above kept it to about one read past the limit.
        QByteArray bytes = socket->readLine();
        if (bytes.size() > maxLineLength) {
            dropOverlongLine();
            return;
        }
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        const QString line = QString::fromUtf8(bytes);

        emit vlog(QStringLiteral("msg from orvo[%1]").arg(line.simplified()), Qt::black);

        switch (m_state) {
        case 0:
            // The key goes out before the state moves on, as the relay's next line is its verdict
            // on that key.
            sendKey(line);
            setState(1);
            break;
        case 1:
            if (loginAccepted(line)) {
                // State 2 has to be set before orvoIsReady(), because sendMsg() refuses text in a
                // lower state and slots of that signal may send at once.
                setState(2);
                emit orvoIsReady();
                emit log(QStringLiteral("Connected To Orvo"), Qt::black);
            } else {
                // The relay's answer says why, as "Er: Log-in refused".
                const int blank = line.indexOf(QLatin1Char(' '));
                // Drops the address in front: "System>node Er: Log-in refused" gives "Er: Log-in
                // refused". A line without a blank is used whole, and the text is cut to 200
                // characters because the line itself may be far longer.
                const QString reason = blank < 0 ? line.trimmed() : line.mid(blank + 1).trimmed();
                emit connectionFailed(reason.isEmpty()
                        ? QStringLiteral("the relay refused the log-in")
                        : reason.left(200));
                socket->disconnectFromHost();
            }
            break;
        case 2:
            dispatchMsg(line);
            break;
        default:
            break;
        }
    }
}

void OrvoClient::dropOverlongLine()
{
    emit log(QStringLiteral("A line from Orvo is longer than %1 bytes; disconnecting.")
                 .arg(maxLineLength),
        Qt::black);
    // abort() drops the connection at once together with its buffers, where disconnectFromHost()
    // would first wait for pending writes.
    socket->abort();
}

void OrvoClient::connectToOrvo()
{
    // Works as a toggle: a call while logged in ends the connection and does not open a new one.
    if (m_state == 2) {
        socket->close();
        return;
    }
    // Asking again while a connection is under way would only draw a warning.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        return;
    socket->connectToHost(
        m_host, quint16(m_port.toInt()), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void OrvoClient::setLogSendingMsg(bool f)
{
    logSendingMsg = f;
}

void OrvoClient::sendOk(const AMsg& aMsg)
{
    sendAns(aMsg, QStringLiteral("Ok:"));
}

void OrvoClient::sendAns(const AMsg& aMsg, const QString& ans)
{
    // The address is turned round: the node and channel the command was sent to become the sender,
    // and its sender the receiver. The leading "@" marks an answer, so sendOk() on a "Stop"
    // command sends "@Stop Ok:".
    const QString result
        = sendMsg(aMsg.toNode, aMsg.toCh, aMsg.from, QStringLiteral("@%1 %2").arg(aMsg.msg, ans));
    emit sendingAnsToOrvo(result);
}

void OrvoClient::sendEvent(const QString& fromCh, const QString& event)
{
    // Events go to "System" and are marked by a leading "_".
    const QString result = sendMsg(fromCh, QStringLiteral("System"), QLatin1Char('_') + event);
    emit sendingEventToOrvo(result);
}

void OrvoClient::sendCmd(const QString& fromCh, const QString& to, const QString& cmd)
{
    sendCmdV(fromCh, to, cmd, QString());
}

void OrvoClient::sendCmdV(
    const QString& fromCh, const QString& to, const QString& cmd, const QString& val)
{
    QString text = cmd;
    if (!val.isEmpty())
        text += QLatin1Char(' ') + val;
    const QString result = sendMsg(fromCh, to, text);
    emit sendingAskToOrvo(result);
}

void OrvoClient::sendInitCmd(const QString& line)
{
    QString receiver;
    const QString cmd = takeItem(line, receiver);
    sendCmd(QString(), receiver, cmd);
}

// Returns an empty string once the line is handed to the socket, otherwise a text with the refused
// line. The callers pass this result on in their sending...ToOrvo() signals, so an empty argument
// there means the line was written. A refused line is not kept for later.
QString OrvoClient::sendMsg(
    const QString& fromNode, const QString& fromCh, const QString& to, const QString& text)
{
    QString from = fromNode;
    if (!fromCh.isEmpty())
        from += QLatin1Char('.') + fromCh;
    // The three-argument arg() fills all places in one pass, so a "%1" inside the text stays as it
    // is. Node "bl", channel "Main", receiver "PM" and text "Stop 1" give "bl.Main>PM Stop 1".
    const QString line = QStringLiteral("%1>%2 %3").arg(from, to, text);
    if (m_state != 2)
        return QStringLiteral("Orvo is not ready (") + line + QLatin1Char(')');

    // The line end is added after wireBytes(), which would turn it into a blank.
    socket->write(wireBytes(line) + '\n');
    emit lineSent(line);
    if (logSendingMsg)
        emit log(QStringLiteral("---- Snd %1").arg(line), sentColor);
    return QString();
}

QString OrvoClient::sendMsg(const QString& fromCh, const QString& to, const QString& text)
{
    return sendMsg(m_name, fromCh, to, text);
}

bool OrvoClient::loginAccepted(const QString& line) const
{
    // Only the start is compared, so the relay may add text after "Ok:". The name has to match in
    // case as well.
    const QString expected = QStringLiteral("System>%1 Ok:").arg(m_name);
    return line.startsWith(expected, Qt::CaseSensitive);
}

void OrvoClient::readKeyFile()
{
    // Emptied first, so a failed read leaves no keys from an earlier log-in. The file is read anew
    // for each log-in, and changes to it count from the next connection on.
    keys.clear();
    const QString path = QFileInfo(m_keyFile).absoluteFilePath();
    emit log(QStringLiteral("opening key file [%1]").arg(path), Qt::black);
    QByteArray bytes;
    QString why;
    if (!readRegularFile(m_keyFile, fileLimit::keyFile, bytes, why, QIODevice::Text)) {
        if (QFileInfo::exists(m_keyFile))
            emit log(QStringLiteral("Can't read key file [%1]: %2").arg(path, why), Qt::red);
        else
            emit log(QStringLiteral("Can't open key file [%1]").arg(path), Qt::black);
        return;
    }
    QTextStream in(&bytes, QIODevice::ReadOnly);
    QString line;
    // Blank lines are kept as empty keys: the relay picks a key by its position, and skipping a
    // line would shift those after it.
    while (in.readLineInto(&line))
        keys << line.simplified();
}

void OrvoClient::sendKey(const QString& line)
{
    readKeyFile();
    if (keys.isEmpty()) {
        emit log(QStringLiteral("I have no key to exchange with Orvo."), Qt::black);
        return;
    }
    const int count = keys.size();
    // Text that is no number reads as 0 and picks the first key. With 5 keys, 12 picks index 2,
    // and -7 leaves -2, which becomes 3.
    const int n = line.trimmed().toInt();
    // A negative challenge still names a key: the remainder is taken into 0..count-1.
    const int index = ((n % count) + count) % count;

    const QString name = m_name;
    // Logs the index, not the key itself.
    emit log(QStringLiteral("sending key [%1][%2]").arg(name).arg(index), Qt::black);
    socket->write(wireBytes(name + QLatin1Char(' ') + keys.at(index)) + '\n');
}

void OrvoClient::addMsgDef(int id, const QString& msg, const QString& comment)
{
    // The first entry wins: a later one repeating its id or its word is dropped with just a debug
    // message, which keeps lookups in both directions unambiguous.
    for (const MsgDef& d : qAsConst(msgDefs)) {
        if (d.id == id) {
            qCDebug(lcOrvo) << "Duplicated id" << id << msg << comment;
            return;
        }
        if (d.msg == msg) {
            qCDebug(lcOrvo) << "Duplicated msg" << id << msg << comment;
            return;
        }
    }
    msgDefs.append(MsgDef { id, msg, comment });
}

int OrvoClient::msgId(const QString& msg) const
{
    for (const MsgDef& d : msgDefs) {
        if (d.msg == msg)
            return d.id;
    }
    return NotInTable;
}

QString OrvoClient::msgComment(const QString& msg) const
{
    for (const MsgDef& d : msgDefs) {
        if (d.msg == msg)
            return d.comment;
    }
    return QString();
}

QString OrvoClient::msgList() const
{
    QStringList words;
    for (const MsgDef& d : msgDefs) {
        // Words with these prefixes are left out because "@" and "_" mark answers and events, not
        // commands to call.
        if (!d.msg.isEmpty() && !d.msg.startsWith(QLatin1Char('@'))
            && !d.msg.startsWith(QLatin1Char('_')))
            words << d.msg;
    }
    return words.join(QLatin1Char(' '));
}

void OrvoClient::dispatchMsg(const QString& line)
{
    AMsg m;
    m.parse(line);
    // Set before the message is passed on, so receivers of the signals can switch on the id; a
    // word outside the table carries NotInTable.
    m.id = msgId(m.msg);
    if (!m.valid)
        return;

    // Only a command is answered here; an answer or event carrying one of these
    // words is passed on, so two nodes never answer each other's answers.
    if (m.kind == AMsg::Ask) {
        switch (m.id) {
        case HelloMsg:
            sendAns(m, QStringLiteral("Hello! I am %1. Nice to meet you!").arg(m_name));
            return;
        case HelpMsg:
            answerHelp(m);
            return;
        case IsBusyMsg:
            sendAns(m, isBusy ? QStringLiteral("1") : QStringLiteral("0"));
            return;
        default:
            break;
        }
    }

    switch (m.kind) {
    case AMsg::Event:
        emit anyEvent(m);
        break;
    case AMsg::Ans:
        emit anyAns(m);
        break;
    case AMsg::Ask:
        emit anyAsk(m);
        break;
    default:
        break;
    }
}

void OrvoClient::answerHelp(const AMsg& m)
{
    if (m.params.isEmpty()) {
        sendAns(m, QStringLiteral("Commands : ") + msgList());
        return;
    }
    const QString word = m.val;
    // Tested by id because an empty comment can also belong to a known word.
    if (msgId(word) == NotInTable)
        sendAns(m, QStringLiteral("Er: Command [%1] not found.").arg(word));
    else
        sendAns(m, QStringLiteral(": ") + msgComment(word));
}

void OrvoClient::setBusy(bool f)
{
    // Only a change is announced, as "_ChangedIsBusy 1" or "_ChangedIsBusy 0". The flag is stored
    // after sending, and also when the event was refused for lack of a connection; IsBusy then
    // still answers with the current value.
    if (f != isBusy)
        sendEvent(QString(), QStringLiteral("ChangedIsBusy %1").arg(f ? 1 : 0));
    isBusy = f;
}

bool OrvoClient::busy()
{
    return isBusy;
}
