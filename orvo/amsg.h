#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One line received from the Orvo server, split into its parts:
// "<from>><to> <word>[ <param>...]", where a word beginning with '@' is an
// answer, one beginning with '_' an event, and any other word a command.
class AMsg
{
public:
    enum Kind { Ans = 0, Event = 1, Ask = 2, NoKind = 3 };

    // Fills the record from a received line; returns valid.
    bool parse(const QString& aLine);

    bool valid = false;
    QString line;
    QString head;
    QString body;
    QString from;
    QString to;
    QString fromNode;
    QString fromCh;
    QString toNode;
    QString toCh;
    QString msg;
    QString val;
    QStringList params;
    int kind = NoKind;
    // Number of msg in the client's message table; set by the dispatcher.
    int id = 14;
};

Q_DECLARE_METATYPE(AMsg)

// One row of the client's message table.
struct MsgDef
{
    int id = 0;
    QString msg;
    QString comment;
};

// Numbers of the words in the message table. NotInTable stands for a word
// the table does not hold.
enum MsgIds {
    HelloMsg = 0,
    HelpMsg = 1,
    IsBusyMsg = 2,
    ConnectedMsg = 3,
    DisconnectedMsg = 4,
    EvMovingCurThMsg = 5,
    EvStartMeasMsg = 6,
    EvEndMeasMsg = 7,
    EvStartQMeasMsg = 8,
    EvEndQMeasMsg = 9,
    EvErrStartXAFSMeasMsg = 10,
    ListNodesMsg = 11,
    RemoteOnMsg = 12,
    NotInTable = 14
};
