/*
 * Plays a measuring target that talks to the relay over one TCP socket. A connection runs from
 * connectToRelay through the challenge and its confirmation to the logged-in state, and m_link
 * decides what readLines does with the next line. Commands change stored settings, and Start
 * checks these together before it sets off a timed run. Moves and runs are single-shot timers
 * whose ends send events, so they go on while the connection is down. Answers and events leave
 * through writeLine, which may hold them back, while configured faults can refuse a command or
 * swallow an event.
 */
#include "simtarget.h"

#include "sim/simsupport.h"

#include <QTcpSocket>
#include <QTimer>

#include <cmath>

namespace {

// One row of a built-in table; cannotStart copies it into a Block, so a standard run and a run
// with blocks from the peer are timed by the same code.
struct StandardBlock
{
    double start; // eV from the edge
    double end;
    double time; // seconds a point (Step) or for the whole block (Quick)
    double points;
};

// The target's own block sets, chosen by "SelectXafsMeasType".
QVector<StandardBlock> standardSet(int type)
{
    // Steps follow from range and points: the first XAFS row covers 170 eV in 34 points, 5 eV
    // each. A type without a table gives an empty set, which cannotStart reports as unknown.
    switch (type) {
    case 0: // XAFS
        return { { -200, -30, 1, 34 }, { -30, 50, 1, 160 }, { 50, 400, 1, 175 },
            { 400, 1000, 2, 150 } };
    case 3: // XANES
        return { { -100, -20, 1, 40 }, { -20, 60, 1, 160 }, { 60, 150, 1, 45 } };
    case 2: // EXAFS
        return { { -200, -30, 1, 34 }, { -30, 400, 1, 215 }, { 400, 1200, 2, 200 } };
    default:
        return {};
    }
}

const int maxBlocks = 1000;
// Upper bound for a computed duration in milliseconds, about 11.6 days. It fits an int, so the
// casts that follow qMin cannot overflow on a long scan or a far move.
const double maxTimerMs = 1e9;

// Reads the first parameter only and leaves out untouched on failure, so a bad argument cannot
// change the caller's value.
bool toInt(const QStringList& params, int& out)
{
    if (params.isEmpty())
        return false;
    bool ok = false;
    const int v = params.first().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

bool toReal(const QString& text, double& out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Counts this arrival once for each fault name it matches and returns the fault it
// meets, if any.
template <typename Matches>
const SimTarget::Fault* countFault(
    const QVector<SimTarget::Fault>& faults, QHash<QString, int>& counts, Matches matches)
{
    // Names are gathered without repeats, so with the faults Start:1 and Start:3 one Start raises
    // the count by one, not two. The first Start then meets a fault, the second passes and the
    // third meets the other.
    QStringList names;
    for (const SimTarget::Fault& f : faults) {
        if (matches(f.name) && !names.contains(f.name))
            names << f.name;
    }
    for (const QString& name : qAsConst(names))
        ++counts[name];
    // Runs after all the counts are raised, so occurrence 1 means the very first arrival.
    // Occurrence 0 matches each arrival, and the earliest fitting entry in the list wins.
    for (const SimTarget::Fault& f : faults) {
        if (names.contains(f.name) && (f.occurrence == 0 || f.occurrence == counts.value(f.name)))
            return &f;
    }
    return nullptr;
}

// The fault as the option gave it, for the log.
QString faultText(const SimTarget::Fault& fault)
{
    if (fault.occurrence == 0)
        return fault.name;
    return fault.name + QLatin1Char(':') + QString::number(fault.occurrence);
}

} // namespace

// Splits each value at commas and appends the faults to the list: "Start:2,Hello" gives Start at
// its second arrival and Hello without a number. It stops at the first bad item, and faults read
// before that stay in the list.
bool SimTarget::parseFaults(
    const QStringList& values, bool blankAllowed, QVector<Fault>& faults, QString* badItem)
{
    for (const QString& value : values) {
        for (const QString& item : value.split(QLatin1Char(','))) {
            Fault fault;
            fault.name = item.simplified();
            const int colon = fault.name.indexOf(QLatin1Char(':'));
            bool ok = true;
            if (colon >= 0) {
                fault.occurrence = fault.name.mid(colon + 1).trimmed().toInt(&ok);
                fault.name = fault.name.left(colon).trimmed();
            }
            // A written number must be at least 1, because 0 stands for every arrival in
            // countFault. An empty item, as after a trailing comma, fails on its empty name.
            if (!ok || (colon >= 0 && fault.occurrence < 1) || fault.name.isEmpty()
                || (!blankAllowed && fault.name.contains(QLatin1Char(' ')))) {
                if (badItem)
                    *badItem = item;
                return false;
            }
            faults << fault;
        }
    }
    return true;
}

SimTarget::SimTarget(const Options& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_socket(new QTcpSocket(this))
    , m_reconnectTimer(new QTimer(this))
    , m_moveTimer(new QTimer(this))
    , m_measTimer(new QTimer(this))
    , m_delayTimer(new QTimer(this))
    , m_floodTimer(new QTimer(this))
{
    if (m_options.keyFile.isEmpty())
        m_options.keyFile = m_options.name + QStringLiteral(".key");
    m_reconnectTimer->setSingleShot(true);
    m_moveTimer->setSingleShot(true);
    m_measTimer->setSingleShot(true);
    // Moves and measurements take the time asked to the millisecond: a coarse
    // timer may be 5 % off, which estimates learned from a run would carry.
    m_moveTimer->setTimerType(Qt::PreciseTimer);
    m_measTimer->setTimerType(Qt::PreciseTimer);
    m_delayTimer->setSingleShot(true);
    m_delayTimer->setTimerType(Qt::PreciseTimer);
    m_clock.start();
    connect(m_reconnectTimer, &QTimer::timeout, this, &SimTarget::connectToRelay);
    connect(m_moveTimer, &QTimer::timeout, this, &SimTarget::moveDone);
    connect(m_measTimer, &QTimer::timeout, this, &SimTarget::measurementDone);
    connect(m_delayTimer, &QTimer::timeout, this, &SimTarget::writeDueLines);
    m_floodTimer->setInterval(10);
    m_floodTimer->setTimerType(Qt::PreciseTimer);
    connect(m_floodTimer, &QTimer::timeout, this, &SimTarget::floodTick);
    connect(m_socket, &QTcpSocket::readyRead, this, &SimTarget::readLines);
    // Small lines should leave at once instead of being gathered by the TCP stack. The option
    // belongs to the open socket, so it is set again for each connection.
    connect(m_socket, &QTcpSocket::connected, this,
        [this] { m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    // One failure can raise both signals; lost() acts on the first and ignores the second because
    // the link is then already down.
    connect(m_socket, &QTcpSocket::disconnected, this, &SimTarget::lost);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &SimTarget::lost);
}

SimTarget::~SimTarget()
{
    // Signals are cut before the abort, which could otherwise call lost() during destruction and
    // start a reconnect or emit finished.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool SimTarget::open()
{
    if (m_options.transcript.isEmpty())
        return true;
    m_transcript.setFileName(m_options.transcript);
    if (!m_transcript.open(QIODevice::WriteOnly | QIODevice::Append)) {
        sim::logLine(QStringLiteral("cannot open the transcript %1: %2")
                         .arg(m_options.transcript, m_transcript.errorString()));
        return false;
    }
    return true;
}

void SimTarget::connectToRelay()
{
    // On a reconnect the link is still Down here, so a signal raised by this abort is ignored by
    // lost(). Part of a line left from the old connection must go too, or it would be joined to
    // the new challenge.
    m_socket->abort();
    m_buffer.clear();
    m_link = LinkState::AwaitChallenge;
    sim::logLine(QStringLiteral("connecting to %1:%2").arg(m_options.host).arg(m_options.port));
    m_socket->connectToHost(m_options.host, m_options.port);
}

// Ends the current connection once, whatever state it was in, then either schedules a new attempt
// or emits finished(1). A running move or measurement keeps its timer, but the flood stops and a
// reconnect does not resume it.
void SimTarget::lost()
{
    if (m_link == LinkState::Down || m_reconnectTimer->isActive())
        return;
    const bool wasLoggedIn = m_link == LinkState::LoggedIn;
    m_link = LinkState::Down;
    if (wasLoggedIn)
        sim::logLine(QStringLiteral("connection to the relay lost"));
    else
        sim::logLine(QStringLiteral("cannot reach the relay: %1").arg(m_socket->errorString()));
    stopFlood();
    // Lines held back for this connection are lost with it, as lines already written are.
    m_delayTimer->stop();
    // The link is already Down, so deliverLine logs each line as dropped instead of writing it.
    while (!m_pending.isEmpty())
        deliverLine(m_pending.dequeue().line);
    if (m_options.reconnectMs > 0)
        m_reconnectTimer->start(m_options.reconnectMs);
    else
        emit finished(1);
}

// Cuts the received bytes into lines and hands each to the step the log-in has reached. An
// unfinished last line stays in the buffer until more data arrives.
void SimTarget::readLines()
{
    m_buffer += m_socket->readAll();
    int start = 0;
    // The state is tested before each line because handling one can close the link; lines that
    // came in the same read are then not handled.
    for (int lf = m_buffer.indexOf('\n'); lf >= 0 && m_link != LinkState::Down;
         lf = m_buffer.indexOf('\n', start)) {
        QByteArray raw = m_buffer.mid(start, lf - start);
        start = lf + 1;
        raw.replace('\r', QByteArray());
        const int nul = raw.indexOf('\0');
        const QString line = QString::fromUtf8(nul < 0 ? raw : raw.left(nul));
        switch (m_link) {
        case LinkState::AwaitChallenge:
            answerChallenge(line);
            break;
        case LinkState::AwaitConfirmation:
            if (line.startsWith(QStringLiteral("System>%1 Ok:").arg(m_options.name))) {
                m_link = LinkState::LoggedIn;
                sim::logLine(QStringLiteral("logged in as %1").arg(m_options.name));
            } else {
                sim::logLine(QStringLiteral("log-in refused: %1").arg(sim::printable(line)));
                // Down must be set before the abort, so that lost() returns early. A refused
                // log-in therefore ends with finished(2) and is not tried again.
                m_link = LinkState::Down;
                m_socket->abort();
                emit finished(2);
            }
            break;
        case LinkState::LoggedIn:
            handleMessage(line);
            break;
        case LinkState::Down:
            break;
        }
    }
    m_buffer.remove(0, start);
}

// Picks the key by the challenge and sends it with the node name. The key file is read anew at
// each log-in, so a changed file takes effect on the next connection; a missing or empty one ends
// with finished(2).
void SimTarget::answerChallenge(const QString& line)
{
    bool readable = false;
    const QStringList keys = sim::readKeyFile(m_options.keyFile, &readable);
    if (keys.isEmpty()) {
        sim::logLine(readable
                ? QStringLiteral("no key in %1").arg(m_options.keyFile)
                : QStringLiteral("cannot open the key file %1").arg(m_options.keyFile));
        m_link = LinkState::Down;
        m_socket->abort();
        emit finished(2);
        return;
    }
    const int index = sim::keyIndex(line, keys.size());
    // The log shows the key's index and file, not the key itself.
    sim::logLine(QStringLiteral("sending key %1 of %2").arg(index).arg(m_options.keyFile));
    m_link = LinkState::AwaitConfirmation;
    m_socket->write((m_options.name + QLatin1Char(' ') + keys.at(index)).toLatin1() + '\n');
}

void SimTarget::handleMessage(const QString& line)
{
    // Written before the line is parsed, so the transcript also holds lines ignored below. The
    // flush after each line keeps the file current while the program runs.
    if (m_transcript.isOpen()) {
        m_transcript.write(line.toUtf8() + '\n');
        m_transcript.flush();
    }
    const QStringList items = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (items.size() < 2)
        return;
    const QString& head = items.first();
    const int gt = head.indexOf(QLatin1Char('>'));
    if (gt < 0)
        return;
    const QString from = head.left(gt);
    const QString to = head.mid(gt + 1);
    const QString& word = items.at(1);
    // Answers start with '@' and events with '_'. They are logged but not answered, so two nodes
    // cannot keep answering each other's answers.
    if (word.startsWith(QLatin1Char('@')) || word.startsWith(QLatin1Char('_'))) {
        sim::logLine(QStringLiteral("from %1: %2").arg(from, sim::printable(line)));
        return;
    }
    handleCommand(from, to, word, items.mid(2));
}

// Carries out one command. Apart from Hello, a command that succeeds sends no answer; what comes
// back is an error answer or the events of a move or a run.
void SimTarget::handleCommand(
    const QString& from, const QString& to, const QString& word, const QStringList& params)
{
    sim::logLine(QStringLiteral("command %1 %2")
                     .arg(word, sim::printable(params.join(QLatin1Char(' '))))
                     .trimmed());
    if (word == QLatin1String("Hello")) {
        sendAnswer(from, to, word, QStringLiteral("Hello! I am %1.").arg(m_options.name));
        return;
    }
    // Only the channel "remote" takes commands, as in "A>B.remote Start"; without it just Hello
    // works. Such rejected lines return before countFault, so they do not use up an occurrence.
    const int dot = to.indexOf(QLatin1Char('.'));
    if (dot < 0 || to.mid(dot + 1) != QLatin1String("remote")) {
        sendAnswer(from, to, word, QStringLiteral("Er: Unknown Command"));
        return;
    }
    const Fault* refusal = countFault(
        m_options.refuse, m_commandCounts, [&](const QString& name) { return name == word; });
    if (refusal) {
        sim::logLine(QStringLiteral("refusing command %1 #%2 (--refuse %3)")
                         .arg(word, QString::number(m_commandCounts.value(refusal->name)),
                             faultText(*refusal)));
        sendAnswer(from, to, word, QStringLiteral("Er: Command refused"));
        return;
    }

    const auto badArgument = [&] {
        sendAnswer(from, to, word,
            QStringLiteral("Er: Bad argument [%1]").arg(params.join(QLatin1Char(' '))));
    };
    int n = 0;
    if (word == QLatin1String("RemoteOn")) {
        if (!m_remote)
            sim::logLine(QStringLiteral("under remote control"));
        m_remote = true;
    } else if (word == QLatin1String("SelectAtom")) {
        // Any integer is stored here and its range is checked at Start: after SelectAtom 200,
        // Start sends "_EvErrStartXAFSMeas Unknown element 200".
        if (toInt(params, n))
            m_element = n;
        else
            badArgument();
    } else if (word == QLatin1String("SelectEdge")) {
        if (toInt(params, n))
            m_edge = n;
        else
            badArgument();
    } else if (word == QLatin1String("SetCurrentEnergy")) {
        setCurrentEnergy(from, to, params);
    } else if (word == QLatin1String("SetXafsMode")) {
        if (toInt(params, n) && (n == 0 || n == 1))
            m_mode = n;
        else
            badArgument();
    } else if (word == QLatin1String("SelectXafsMeasType")) {
        if (toInt(params, n)) {
            // The latest choice decides what Start uses. Blocks already given are kept, and a
            // later valid SetBlock switches back to them.
            m_standardType = n;
            m_source = Source::Standard;
        } else {
            badArgument();
        }
    } else if (word == QLatin1String("SetBlockUnit")) {
        if (toInt(params, n) && n >= 0 && n <= 3)
            m_unit = n;
        else
            badArgument();
    } else if (word == QLatin1String("SetBlockNum")) {
        if (toInt(params, n) && n >= 0 && n <= maxBlocks) {
            // Replaces the whole list, so blocks set earlier are lost and must be given again. A
            // count of 0 is accepted here but refused at Start.
            m_blocks = QVector<Block>(n);
            m_source = Source::Blocks;
        } else {
            badArgument();
        }
    } else if (word == QLatin1String("SetBlock")) {
        setBlock(from, to, params);
    } else if (word == QLatin1String("Start")) {
        start();
    } else {
        sendAnswer(from, to, word, QStringLiteral("Er: Unknown Command"));
    }
}

// Starts a timed move, unless the energy is bad or a measurement runs. A new target during a move
// is allowed: it restarts the timer, so two start events are followed by one end event.
void SimTarget::setCurrentEnergy(const QString& from, const QString& to, const QStringList& params)
{
    const QString word = QStringLiteral("SetCurrentEnergy");
    double energy = 0;
    if (params.isEmpty() || !toReal(params.first(), energy) || energy < 0) {
        sendAnswer(from, to, word,
            QStringLiteral("Er: Bad energy [%1]").arg(params.join(QLatin1Char(' '))));
        // The axis stays where it is; say so, so that nobody waits for it.
        if (!m_moving)
            sendEvent(QStringLiteral("_EvMovingCurTh 0"));
        return;
    }
    if (m_measuring) {
        sendAnswer(from, to, word, QStringLiteral("Er: A measurement is running"));
        return;
    }
    m_targetEnergy = energy;
    int ms = m_options.moveMs;
    // A negative moveMs means the time depends on the distance: 10 eV at speed 1 takes 200 + 3000
    // = 3200 ms, at speed 10 it takes 320 ms. m_energy changes only in moveDone, so a redirected
    // move is measured from the old position.
    if (ms < 0)
        ms = int(qMin(maxTimerMs, (200 + 300 * std::abs(energy - m_energy)) / m_options.speed));
    m_moving = true;
    sendEvent(QStringLiteral("_EvMovingCurTh 1"));
    m_moveTimer->start(ms);
}

void SimTarget::setBlock(const QString& from, const QString& to, const QStringList& params)
{
    const QString word = QStringLiteral("SetBlock");
    double values[6] = {};
    bool ok = params.size() >= 6;
    for (int i = 0; ok && i < 6; ++i)
        ok = toReal(params.at(i), values[i]);
    const int index = int(values[0]);
    // An index with a fraction is refused: 2.5 becomes 2, which differs from the value read. The
    // upper bound is the size set by SetBlockNum, so that command has to come first.
    if (!ok || index != values[0] || index < 0 || index >= m_blocks.size()) {
        sendAnswer(from, to, word,
            QStringLiteral("Er: Bad block [%1]").arg(params.join(QLatin1Char(' '))));
        return;
    }
    Block& b = m_blocks[index];
    b.given = true;
    b.start = values[1];
    b.end = values[2];
    b.time = values[4];
    // Rounded down to whole points, so 0.9 becomes 0 and cannotStart refuses the block.
    b.points = std::floor(values[5]);
    m_source = Source::Blocks;
}

// Returns why a run cannot start, or an empty string with blocks filled in. On refusal blocks is
// left as it was. A running measurement or move is reported ahead of bad settings.
QString SimTarget::cannotStart(QVector<Block>& blocks) const
{
    if (m_measuring)
        return QStringLiteral("A measurement is running");
    if (m_moving)
        return QStringLiteral("Main axis is moving");
    if (m_element < 1 || m_element > 118)
        return QStringLiteral("Unknown element %1").arg(m_element);
    if (m_edge < 0 || m_edge > 3)
        return QStringLiteral("Unknown edge %1").arg(m_edge);
    if (m_source == Source::None)
        return QStringLiteral("No measurement type or blocks given");
    if (m_source == Source::Standard) {
        const QVector<StandardBlock> set = standardSet(m_standardType);
        if (set.isEmpty())
            return QStringLiteral("Unknown measurement type %1").arg(m_standardType);
        blocks.clear();
        for (const StandardBlock& s : set)
            blocks.append({ true, s.start, s.end, s.time, s.points });
        return QString();
    }
    if (m_blocks.isEmpty())
        return QStringLiteral("No blocks given");
    // Values are checked only now because SetBlock stores what it gets; the first bad block gives
    // the reason.
    for (int i = 0; i < m_blocks.size(); ++i) {
        const Block& b = m_blocks.at(i);
        if (!b.given)
            return QStringLiteral("Block %1 not given").arg(i);
        if (b.points < 1)
            return QStringLiteral("Block %1 has no points").arg(i);
        if (b.end == b.start)
            return QStringLiteral("Block %1 ends where it starts").arg(i);
        if (b.time < 0)
            return QStringLiteral("Block %1 has a negative time").arg(i);
    }
    blocks = m_blocks;
    return QString();
}

// Refusals go out as an event, not as an answer to the sender. Once started, the run ends only
// through m_measTimer.
void SimTarget::start()
{
    QVector<Block> blocks;
    const QString reason = cannotStart(blocks);
    if (!reason.isEmpty()) {
        sendEvent(QStringLiteral("_EvErrStartXAFSMeas ") + reason);
        return;
    }
    // Kept for the whole run, since SetXafsMode may change m_mode meanwhile and the end event must
    // match the start event.
    m_quickMeasurement = m_mode == 1;
    int ms = m_options.measMs;
    if (ms < 0) {
        // A Quick scan sweeps each block in its time; a Step scan waits its time at each point.
        double seconds = 0;
        // For standard type 0 a Step scan sums 34 + 160 + 175 + 300 = 669 s, a Quick scan 1 + 1 +
        // 1 + 2 = 5 s. At speed 100 the timer gets 6690 ms and 50 ms.
        for (const Block& b : qAsConst(blocks))
            seconds += m_quickMeasurement ? b.time : b.time * b.points;
        ms = int(qMin(maxTimerMs, seconds * 1000 / m_options.speed));
    }
    m_measuring = true;
    sendEvent(
        m_quickMeasurement ? QStringLiteral("_EvStartQMeas") : QStringLiteral("_EvStartMeas"));
    m_measTimer->start(ms);
    startFlood();
}

void SimTarget::moveDone()
{
    m_energy = m_targetEnergy;
    m_moving = false;
    sendEvent(QStringLiteral("_EvMovingCurTh 0"));
}

void SimTarget::measurementDone()
{
    // The flood stops first, so no flood line is written after the end event.
    stopFlood();
    m_measuring = false;
    sendEvent(m_quickMeasurement ? QStringLiteral("_EvEndQMeas") : QStringLiteral("_EvEndMeas"));
}

// Sends an event to System unless a drop fault takes it. Occurrences are counted before the link
// is looked at, so an event made while logged out counts too.
void SimTarget::sendEvent(const QString& event)
{
    // A name matches the whole event or its first words: "_EvMovingCurTh" meets both the 0 and the
    // 1 event, "_EvMovingCurTh 0" only the end of a move.
    const Fault* drop = countFault(m_options.drop, m_eventCounts, [&](const QString& name) {
        return event == name || event.startsWith(QString(name + QLatin1Char(' ')));
    });
    if (drop) {
        sim::logLine(
            QStringLiteral("dropping event %1 #%2 (--drop %3)")
                .arg(event, QString::number(m_eventCounts.value(drop->name)), faultText(*drop)));
        return;
    }
    sim::logLine(QStringLiteral("event %1").arg(event));
    // Without a channel: the followers compare the sender with the node name.
    writeLine(QStringLiteral("%1>System %2").arg(m_options.name, event));
}

void SimTarget::sendAnswer(
    const QString& from, const QString& to, const QString& word, const QString& text)
{
    // Sender and addressee swap places and the channel stays: "A>B.remote Foo" is answered with
    // "B.remote>A @Foo Er: Unknown Command".
    const QString line = QStringLiteral("%1>%2 @%3 %4").arg(to, from, word, text);
    sim::logLine(QStringLiteral("answer %1").arg(sim::printable(line)));
    writeLine(line);
}

void SimTarget::writeLine(const QString& line)
{
    // A line made while logged out is dropped now, not sent to a later connection.
    if (m_options.delayMs <= 0 || m_link != LinkState::LoggedIn) {
        deliverLine(line);
        return;
    }
    m_pending.enqueue({ m_clock.elapsed() + m_options.delayMs, line });
    // One timer serves the whole queue and is set for its head; restarting it for each new line
    // would push back the lines already waiting.
    if (!m_delayTimer->isActive())
        m_delayTimer->start(m_options.delayMs);
}

void SimTarget::writeDueLines()
{
    // One delay for every line keeps them in the order they were made.
    const qint64 now = m_clock.elapsed();
    while (!m_pending.isEmpty() && m_pending.head().due <= now)
        deliverLine(m_pending.dequeue().line);
    // With a delay of 50 ms, lines made at 100 and 120 are due at 150 and 170. The tick at 150
    // writes the first and waits 20 ms more. A tick that comes early writes nothing and waits for
    // the rest.
    if (!m_pending.isEmpty())
        m_delayTimer->start(int(m_pending.head().due - now));
}

// The last check before the socket; writeLine also passes lines here while logged out, so that
// they are logged as dropped.
void SimTarget::deliverLine(const QString& line)
{
    if (m_link != LinkState::LoggedIn) {
        sim::logLine(QStringLiteral("not logged in, dropped: %1").arg(line));
        return;
    }
    m_socket->write(line.toUtf8() + '\n');
}

void SimTarget::startFlood()
{
    if (m_options.floodRate <= 0)
        return;
    sim::logLine(QStringLiteral("flooding %1 at %2 lines a second (--flood)")
                     .arg(m_options.floodEvent)
                     .arg(m_options.floodRate));
    m_floodSent = 0;
    m_floodLogged = 0;
    m_floodClock.start();
    m_floodTimer->start();
}

// Writes straight to the socket, past the delay queue and the drop faults, so with a delay set
// flood lines can overtake the start event.
void SimTarget::floodTick()
{
    // As many lines as the rate asks for by now; a late tick makes up for the time lost,
    // at most a tenth of a second's worth at once.
    const qint64 due = m_floodClock.elapsed() * m_options.floodRate / 1000;
    // At 1000 lines a second, a tick at 500 ms with 10 sent owes 490 but writes 101; later ticks
    // catch up. The added 1 lets rates below 10 send at all. Due is worked out from the total
    // time, so rounding down loses no lines over a run.
    const qint64 count = qMin(due - m_floodSent, qint64(m_options.floodRate / 10 + 1));
    const QByteArray line
        = QStringLiteral("%1>System %2\n").arg(m_options.name, m_options.floodEvent).toUtf8();
    if (m_link == LinkState::LoggedIn) {
        for (qint64 i = 0; i < count; ++i)
            m_socket->write(line);
    }
    m_floodSent += count;
    // Every line of a flood in the log would be a flood of its own: a count each second.
    if (m_floodClock.elapsed() / 1000 > m_floodLogged) {
        // Stores the second just reported, so the next count waits for a later one; a stall of
        // several seconds gives one line, not several.
        m_floodLogged = m_floodClock.elapsed() / 1000;
        sim::logLine(QStringLiteral("flooded %1 lines").arg(m_floodSent));
    }
}

void SimTarget::stopFlood()
{
    // Both lost() and measurementDone() call this, so the second call, or a run without a flood,
    // must pass without logging an end.
    if (!m_floodTimer->isActive())
        return;
    m_floodTimer->stop();
    sim::logLine(QStringLiteral("flood ended after %1 lines").arg(m_floodSent));
}
