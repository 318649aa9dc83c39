#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>

class QTcpSocket;
class QTimer;

// A simulated measurement program: a node on the relay that takes the measurement
// commands on its channel "remote", moves its (imaginary) monochromator and measures,
// and reports both as events to the server, which passes them to its followers.
class SimTarget : public QObject
{
    Q_OBJECT

public:
    // A command to refuse or an event to leave out: every time (occurrence 0) or only its
    // occurrence-th time, counted from 1 over the whole run.
    struct Fault
    {
        QString name;
        int occurrence = 0;
    };

    struct Options
    {
        QString host = QStringLiteral("127.0.0.1");
        quint16 port = 6057;
        QString name = QStringLiteral("Dormik");
        QString keyFile; // empty: NAME.key in the working directory
        QString transcript; // empty: none
        double speed = 1; // computed times are divided by it
        int moveMs = -1; // fixed move time; -1: from the distance
        int measMs = -1; // fixed measurement time; -1: from the blocks
        int reconnectMs = 1000; // 0: stop when the connection is lost
        // Commands on "remote" answered "Er: Command refused" and not carried out.
        QVector<Fault> refuse;
        // Events not sent; a name is the event's word, or its word and first value
        // ("_EvMovingCurTh 0").
        QVector<Fault> drop;
        int delayMs = 0; // every answer and event leaves this much later
        // While it measures, floodEvent is sent this many times a second (0: never),
        // as a noisy program repeats a report that changes nothing.
        int floodRate = 0;
        QString floodEvent = QStringLiteral("_EvMovingCurTh 0");
    };

    // Appends the "NAME" and "NAME:N" items of values, each a comma list, to faults. False,
    // with the item in badItem, for an empty name, a blank in a name where blanks are not
    // allowed, or an N that is no whole number above 0.
    static bool parseFaults(const QStringList& values, bool blankAllowed, QVector<Fault>& faults,
        QString* badItem = nullptr);

    explicit SimTarget(const Options& options, QObject* parent = nullptr);
    ~SimTarget() override;

    // Opens the transcript; false (with a log line) when it cannot.
    bool open();
    void connectToRelay();

signals:
    // The target cannot go on (log-in refused, no key, connection lost without reconnect).
    void finished(int exitCode);

private:
    enum class LinkState { Down, AwaitChallenge, AwaitConfirmation, LoggedIn };
    enum class Source { None, Standard, Blocks };
    struct Block
    {
        bool given = false;
        double start = 0;
        double end = 0;
        double time = 0;
        double points = 0;
    };

    void readLines();
    void lost();
    void answerChallenge(const QString& line);
    void handleMessage(const QString& line);
    void handleCommand(
        const QString& from, const QString& to, const QString& word, const QStringList& params);
    void setCurrentEnergy(const QString& from, const QString& to, const QStringList& params);
    void setBlock(const QString& from, const QString& to, const QStringList& params);
    void start();
    QString cannotStart(QVector<Block>& blocks) const;
    void moveDone();
    void measurementDone();
    void sendEvent(const QString& event);
    void sendAnswer(
        const QString& from, const QString& to, const QString& word, const QString& text);
    void writeLine(const QString& line);
    void writeDueLines();
    void deliverLine(const QString& line);
    void startFlood();
    void floodTick();
    void stopFlood();

    Options m_options;
    QTcpSocket* m_socket;
    QTimer* m_reconnectTimer;
    QTimer* m_moveTimer;
    QTimer* m_measTimer;
    QTimer* m_delayTimer;
    QTimer* m_floodTimer;
    QFile m_transcript;
    QByteArray m_buffer;
    LinkState m_link = LinkState::Down;

    // Lines held back by --delay-ms, oldest first, with the clock time they are due.
    struct PendingLine
    {
        qint64 due;
        QString line;
    };
    QQueue<PendingLine> m_pending;
    QElapsedTimer m_clock;

    // The flood under way: when it began and how many lines it has sent.
    QElapsedTimer m_floodClock;
    qint64 m_floodSent = 0;
    qint64 m_floodLogged = 0;

    // How often each --refuse and --drop name has come up so far.
    QHash<QString, int> m_commandCounts;
    QHash<QString, int> m_eventCounts;

    // What the commands have set up.
    bool m_remote = false;
    int m_element = 0;
    int m_edge = 0;
    double m_energy = 0;
    double m_targetEnergy = 0;
    int m_mode = 0; // 1 Quick, 0 Step
    int m_unit = 0;
    Source m_source = Source::None;
    int m_standardType = 0;
    QVector<Block> m_blocks;

    bool m_moving = false;
    bool m_measuring = false;
    bool m_quickMeasurement = false;
};
