/*
 * Turns one received line into the fields of an AMsg. parse() takes the head off the line, splits
 * it at '>' into sender and receiver, then cuts the remainder into items, the first of which is
 * the word whose prefix gives the kind. An early return leaves valid false, although fields filled
 * up to then keep their text.
 */
#include "amsg.h"

#include "text/items.h"

namespace {

// Splits "node.channel" at its first '.'; without a '.' the channel is empty.
void splitChannel(const QString& name, QString& node, QString& ch)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        node = name;
        ch.clear();
    } else {
        node = name.left(dot);
        ch = name.mid(dot + 1);
    }
}

} // namespace

bool AMsg::parse(const QString& aLine)
{
    // A record is filled from one line only; nothing of an earlier line stays.
    *this = AMsg();
    line = aLine;
    line.remove(QLatin1Char('\n'));
    line.remove(QLatin1Char('\r'));

    const QString s = line.simplified();
    QString rest = takeItem(s, head);
    body = rest.simplified();
    if (body.isEmpty() || !head.contains(QLatin1Char('>')))
        return valid;

    // The first '>' separates the two; a further one stays in to.
    const int gt = head.indexOf(QLatin1Char('>'));
    from = head.left(gt);
    to = head.mid(gt + 1);
    splitChannel(from, fromNode, fromCh);
    splitChannel(to, toNode, toCh);

    QStringList items;
    while (!rest.isEmpty()) {
        QString item;
        rest = takeItem(rest, item);
        items << item;
    }
    if (items.isEmpty())
        return valid;

    msg = items.first();
    // val is also the first of params: "_EvStartMeas 3 x" gives the event EvStartMeas with val "3"
    // and params "3", "x".
    if (items.size() >= 2) {
        val = items.at(1);
        params = items.mid(1);
    } else {
        val.clear();
        params.clear();
    }

    if (!msg.isEmpty()) {
        if (msg.startsWith(QLatin1Char('@'))) {
            msg.remove(0, 1);
            kind = Ans;
        } else if (msg.startsWith(QLatin1Char('_'))) {
            msg.remove(0, 1);
            kind = Event;
        } else {
            kind = Ask;
        }
        valid = true;
    }
    return valid;
}
