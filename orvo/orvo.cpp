/*
 * Keeps one line-based TCP connection to the Orvo server and drives it through the states held in
 * connectStat. receive() cuts the incoming bytes into lines and, by state, answers the first with
 * a key, judges the second as the reply to the log-in, and dispatches the later ones as messages.
 * Answers, events and commands go out through the four-argument sendMsg(), which writes only in
 * state 2; the key is written directly, as it precedes that state.
 */
#include "orvo.h"

#include "orvo/connectstat.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTextStream>

namespace {

// A relative name, so the file is looked for in the current directory of the process.
const QString historyFileName = QStringLiteral("QMZHistory.dat");

// The wire carries Latin-1; a character outside it goes as '?'. A line end
// inside the text would start a second line on the wire, so it goes as a blank.
QByteArray wireBytes(QString text)
{
    // Characters are replaced one for one, so "a\nb" goes out as "a b". A null is blanked too;
    // receive() cuts an incoming line at one.
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.isNull())
            c = QLatin1Char(' ');
    }
    return text.toLatin1();
}

} // namespace

Orvo::Orvo(QWidget* parent)
    : QFrame(parent)
{
    // Registered by name so that an AMsg can be carried by queued signal connections.
    qRegisterMetaType<AMsg>("AMsg");

    setupUi(this);
    captionLabels << L01 << L02 << L03 << L04 << L05 << L06;

    // The order of these calls is the order in which msgList() names the words; the id plays no
    // part in it.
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

    connectStat = std::make_unique<ConnectStat>();
    connectStat->setup(statusL, connectB);
    connectStat->setState(0);
    connect(connectStat.get(), &ConnectStat::askConnect, this, &Orvo::connectToOrvo);
    // Both requests lead to the same slot, which decides by the state whether to open or to close.
    connect(connectStat.get(), &ConnectStat::askDisconnect, this, &Orvo::connectToOrvo);

    socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, this, &Orvo::connectedToOrvo);
    connect(socket, &QTcpSocket::disconnected, this, &Orvo::disconnectedFromOrvo);
    connect(socket, &QTcpSocket::readyRead, this, &Orvo::receive);
    connect(hostLE, &QLineEdit::editingFinished, this, &Orvo::newHost);
    connect(portLE, &QLineEdit::editingFinished, this, &Orvo::newPort);
}

Orvo::~Orvo()
{
    // Closed here rather than on destroyed(), which comes after this destructor
    // has run; the socket's disconnected() must not reach a client on its way out.
    socket->disconnect(this);
    closeConnection();
}

// 0 means not connected or still waiting for the first line, 1 waiting for the reply to the key, 2
// logged in.
int Orvo::state() const
{
    return connectStat->state();
}

void Orvo::connectedToOrvo()
{
    // Commands go out in bursts of short lines; holding them back for
    // coalescing would cost tens of milliseconds per schedule entry.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The state changes only when the server's first line arrives.
}

// Also follows the client's own close, disconnect and abort, so the code that ends a connection
// need not touch the state itself.
void Orvo::disconnectedFromOrvo()
{
    connectStat->setState(0);
    emit orvoIsNotReady();
}

void Orvo::closeConnection()
{
    socket->close();
}

// One readyRead() may stand for several lines or for part of one, so all complete lines are
// handled and a partial one stays in the socket's buffer.
void Orvo::receive()
{
    // Tested again before each line: handling one may end the connection, and lines still buffered
    // must then be left alone.
    while (socket->state() == QAbstractSocket::ConnectedState) {
        if (!socket->canReadLine()) {
            // A server that never sends a line end would otherwise make the buffer grow without
            // limit.
            if (socket->bytesAvailable() > maxLineLength)
                dropOverlongLine();
            return;
        }
        // A whole line is buffered here; the check above kept it to about one read past the limit.
        QByteArray bytes = socket->readLine();
        // A line can pass the limit together with its end in a single read, so a complete line is
        // measured too; the size includes the '\n'.
        if (bytes.size() > maxLineLength) {
            dropOverlongLine();
            return;
        }
        // Text from the first null on is ignored: "2\0abc" counts as "2".
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        const QString line = QString::fromUtf8(bytes);

        emit vlog(QStringLiteral("msg from orvo[%1]").arg(line.simplified()), Qt::black);

        switch (connectStat->state()) {
        case 0:
            // Any first line is taken as the challenge. The state moves on even if there was no
            // key to send, so the next line is judged as a log-in reply in either case.
            sendKey(line);
            connectStat->setState(1);
            break;
        case 1:
            if (loginAccepted(line)) {
                // Set before orvoIsReady() is emitted, so that a slot connected to it can send at
                // once; sendMsg() refuses in any lower state.
                connectStat->setState(2);
                emit orvoIsReady();
                emit log(QStringLiteral("Connected To Orvo"), Qt::black);
            } else {
                // This takes the socket out of ConnectedState, which ends the loop;
                // disconnectedFromOrvo() sets the state back.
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

void Orvo::dropOverlongLine()
{
    emit log(QStringLiteral("A line from Orvo is longer than %1 bytes; disconnecting.")
                 .arg(maxLineLength),
        Qt::black);
    // Closes at once and discards what is buffered, so the rest of the long line is never read.
    socket->abort();
}

// editingFinished() can come without a change of text, so a line is added only if the host differs
// from the last one recorded.
void Orvo::newHost()
{
    QString host;
    QString port;
    readHistory(host, port);
    if (host != hostLE->text())
        appendHistory(QStringLiteral("A: %1\n").arg(hostLE->text()));
}

void Orvo::newPort()
{
    QString host;
    QString port;
    readHistory(host, port);
    if (port != portLE->text())
        appendHistory(QStringLiteral("P: %1\n").arg(portLE->text()));
}

// Lines are only ever appended, so the last one of each kind counts: "A: h1", "P: 10", "A: h2"
// give host h2 and port 10. If the file can't be opened, both arguments keep their values.
void Orvo::readHistory(QString& host, QString& port) const
{
    QFile f(historyFileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    host.clear();
    port.clear();
    QTextStream in(&f);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList items = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A mark without a value does not replace an earlier entry.
        if (items.size() < 2)
            continue;
        const QString kind = items.at(0).toUpper();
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
    QTextStream out(&f);
    out << text;
}

// Logged in, this closes the connection; with an idle socket it opens one. In state 1 the socket
// is already connected, so the call does nothing.
void Orvo::connectToOrvo()
{
    if (connectStat->state() == 2) {
        socket->close();
        return;
    }
    // Asking again while a connection is under way would only draw a warning.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        return;
    const quint16 port = quint16(portLE->text().toInt());
    // Returns before the connection is made; connectedToOrvo() is called once it stands.
    socket->connectToHost(
        hostLE->text(), port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void Orvo::setLogSendingMsg(bool f)
{
    logSendingMsg = f;
}

void Orvo::sendOk(const AMsg& aMsg)
{
    sendAns(aMsg, QStringLiteral("Ok:"));
}

// Swaps the two ends of the question: "A.x>pirsel IsBusy" is answered with "pirsel>A.x @IsBusy 0".
// The '@' is put back because AMsg::parse() takes prefixes off msg.
void Orvo::sendAns(const AMsg& aMsg, const QString& ans)
{
    const QString result
        = sendMsg(aMsg.toNode, aMsg.toCh, aMsg.from, QStringLiteral("@%1 %2").arg(aMsg.msg, ans));
    // Emitted after a successful send as well, then with an empty string.
    emit sendingAnsToOrvo(result);
}

// The '_' marks the word as an event for the receiving side, and the receiver is always System.
void Orvo::sendEvent(const QString& fromCh, const QString& event)
{
    const QString result = sendMsg(fromCh, QStringLiteral("System"), QLatin1Char('_') + event);
    emit sendingEventToOrvo(result);
}

void Orvo::sendCmd(const QString& fromCh, const QString& to, const QString& cmd)
{
    sendCmdV(fromCh, to, cmd, QString());
}

void Orvo::sendCmdV(
    const QString& fromCh, const QString& to, const QString& cmd, const QString& val)
{
    QString text = cmd;
    // The blank is added only with a value, so a bare command has none at its end.
    if (!val.isEmpty())
        text += QLatin1Char(' ') + val;
    const QString result = sendMsg(fromCh, to, text);
    emit sendingAskToOrvo(result);
}

// Returns an empty string once the line is handed to the socket; otherwise nothing is written or
// queued, and the unsent line comes back inside the notice.
QString Orvo::sendMsg(
    const QString& fromNode, const QString& fromCh, const QString& to, const QString& text)
{
    QString from = fromNode;
    if (!fromCh.isEmpty())
        from += QLatin1Char('.') + fromCh;
    // All three are filled in by one arg() call, so a "%1" inside the text is not taken for a
    // placeholder.
    const QString line = QStringLiteral("%1>%2 %3").arg(from, to, text);
    if (connectStat->state() != 2)
        return QStringLiteral("Orvo is not ready (") + line + QLatin1Char(')');

    // The line end is added after wireBytes(), which would turn it into a blank.
    socket->write(wireBytes(line) + '\n');
    if (logSendingMsg)
        emit log(QStringLiteral("---- Snd %1").arg(line), sentColor);
    return QString();
}

// Sends under the name in the name field. sendAns() uses the other form, so that an answer carries
// the name the question was addressed to.
QString Orvo::sendMsg(const QString& fromCh, const QString& to, const QString& text)
{
    return sendMsg(nameOnOrvoLE->text(), fromCh, to, text);
}

// Only the beginning is compared, with case: for the name pirsel, "System>pirsel Ok: welcome"
// passes whatever follows the colon.
bool Orvo::loginAccepted(const QString& line) const
{
    const QString expected = QStringLiteral("System>%1 Ok:").arg(nameOnOrvoLE->text());
    return line.startsWith(expected, Qt::CaseSensitive);
}

void Orvo::readKeyFile()
{
    // Emptied before the file is opened, so a failed open leaves no keys from an earlier log-in,
    // and sendKey() then sends none.
    keys.clear();
    const QString path = QFileInfo(keyFileLE->text()).absoluteFilePath();
    emit log(QStringLiteral("opening key file [%1]").arg(path), Qt::black);
    QFile f(keyFileLE->text());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emit log(QStringLiteral("Can't open key file [%1]").arg(path), Qt::black);
        return;
    }
    QTextStream in(&f);
    QString line;
    // A blank line is kept as an empty key; skipping it would shift the index of every key after
    // it.
    while (in.readLineInto(&line))
        keys << line.simplified();
}

void Orvo::sendKey(const QString& line)
{
    // Read anew for each log-in, so a changed file counts from the next connection on.
    readKeyFile();
    if (keys.isEmpty()) {
        emit log(QStringLiteral("I have no key to exchange with Orvo."), Qt::black);
        return;
    }
    const int count = keys.size();
    // Text that is not a number gives 0 and so the first key. With 3 keys, 7 picks index 1, and -4
    // picks 2: the remainder is -1, plus 3 is 2.
    const int n = line.trimmed().toInt();
    // A negative challenge still names a key: the remainder is taken into 0..count-1.
    const int index = ((n % count) + count) % count;

    const QString name = nameOnOrvoLE->text();
    // The log gets the index only; the key itself must not appear there.
    emit log(QStringLiteral("sending key [%1][%2]").arg(name).arg(index), Qt::black);
    socket->write(wireBytes(name + QLatin1Char(' ') + keys.at(index)) + '\n');
}

// The first definition wins: a row repeating an id or a word is reported and left out, which keeps
// the lookups by word unambiguous.
void Orvo::addMsgDef(int id, const QString& msg, const QString& comment)
{
    for (const MsgDef& d : qAsConst(msgDefs)) {
        if (d.id == id) {
            qDebug() << "Duplicated id" << id << msg << comment;
            return;
        }
        if (d.msg == msg) {
            qDebug() << "Duplicated msg" << id << msg << comment;
            return;
        }
    }
    msgDefs.append(MsgDef { id, msg, comment });
}

// The match is exact, case included, and expects the word without its '@' or '_'.
int Orvo::msgId(const QString& msg) const
{
    for (const MsgDef& d : msgDefs) {
        if (d.msg == msg)
            return d.id;
    }
    return NotInTable;
}

// Empty both for an unknown word and for one without a comment; answerHelp() therefore asks
// msgId() first.
QString Orvo::msgComment(const QString& msg) const
{
    for (const MsgDef& d : msgDefs) {
        if (d.msg == msg)
            return d.comment;
    }
    return QString();
}

QString Orvo::msgList() const
{
    QStringList words;
    for (const MsgDef& d : msgDefs) {
        if (!d.msg.isEmpty() && !d.msg.startsWith(QLatin1Char('@'))
            && !d.msg.startsWith(QLatin1Char('_')))
            words << d.msg;
    }
    return words.join(QLatin1Char(' '));
}

void Orvo::dispatchMsg(const QString& line)
{
    AMsg m;
    m.parse(line);
    // The prefix is already gone, so "@Hello" gets the same id as "Hello"; only kind tells them
    // apart.
    m.id = msgId(m.msg);
    if (!m.valid)
        return;

    // Only a command is answered here; an answer or event carrying one of these
    // words is passed on, so two nodes never answer each other's answers.
    if (m.kind == AMsg::Ask) {
        switch (m.id) {
        case HelloMsg:
            sendAns(
                m, QStringLiteral("Hello! I am %1. Nice to meet you!").arg(nameOnOrvoLE->text()));
            return;
        case HelpMsg:
            answerHelp(m);
            return;
        case IsBusyMsg:
            sendAns(m, isBusy ? QStringLiteral("1") : QStringLiteral("0"));
            return;
        // Other commands, in the table or not, go on to anyAsk().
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

void Orvo::answerHelp(const AMsg& m)
{
    if (m.params.isEmpty()) {
        sendAns(m, QStringLiteral("Commands : ") + msgList());
        return;
    }
    // Only the first parameter is looked up: "Help IsBusy" is answered with ": Answer if pirsel is
    // busy".
    const QString word = m.val;
    if (msgId(word) == NotInTable)
        sendAns(m, QStringLiteral("Er: Command [%1] not found.").arg(word));
    else
        sendAns(m, QStringLiteral(": ") + msgComment(word));
}

void Orvo::setBusy(bool f)
{
    // Only a change is announced, as "_ChangedIsBusy 1" or "_ChangedIsBusy 0".
    if (f != isBusy)
        sendEvent(QString(), QStringLiteral("ChangedIsBusy %1").arg(f ? 1 : 0));
    // Kept even if the event could not go out, so an IsBusy asked after a later log-in gets the
    // current value.
    isBusy = f;
}

bool Orvo::busy()
{
    return isBusy;
}
