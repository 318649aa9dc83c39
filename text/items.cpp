/*
 * Splits lines of text into items and builds file names with another suffix. White-space separated
 * items are peeled off one at a time: takeItem hands back the rest of the line, which goes into
 * the next call. CSV items pass through csvItemAt, which works on positions, so taking one item
 * and splitting a whole line follow the same quoting rules. quoteCsvItem writes the form that
 * csvItemAt reads back. No state is kept between calls.
 */
#include "items.h"

#include "text/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString takeItem(const QString& line, QString& item)
{
    const int n = line.size();
    int start = 0;
    while (start < n && line.at(start).isSpace())
        ++start;
    if (start == n) {
        item.clear();
        return QString();
    }

    if (line.at(start) == QLatin1Char('"')) {
        const int close = line.indexOf(QLatin1Char('"'), start + 1);
        if (close < 0) {
            qCDebug(lcConfig).noquote() << QStringLiteral(
                "In a line [%1] item is started from quote but not ended by quote")
                                               .arg(line);
            item = line.mid(start + 1);
            return QString();
        }
        // The quotes are dropped: "a b" c gives the item a b, and the rest begins with the blank
        // before c, which the next call skips.
        item = line.mid(start + 1, close - start - 1);
        return line.mid(close + 1);
    }

    int end = start + 1;
    while (end < n && !line.at(end).isSpace())
        ++end;
    item = line.mid(start, end - start);
    if (item.endsWith(QLatin1Char('"'))) {
        qCDebug(lcConfig).noquote()
            << QStringLiteral("In a line [%1] item is started from not quote but ended by quote")
                   .arg(line);
    }
    return end < n ? line.mid(end) : QString();
}

QString stripComment(const QString& line)
{
    bool inQuote = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            inQuote = !inQuote;
        else if (c == QLatin1Char('#') && !inQuote)
            return line.left(i);
    }
    return line;
}

bool isBlankLine(const QString& line)
{
    return stripComment(line).simplified().isEmpty();
}

namespace {

// The item that starts at from, and where the next one starts (the line's
// size when none is left). Works on positions, so that a long line is never
// copied item by item.
int csvItemAt(QStringView line, int from, QString& item)
{
    // Cleared before line is read, so item must not be the string that line views.
    item.clear();
    const int n = int(line.size());
    if (from >= n)
        return n;
    if (line.at(from) == QLatin1Char(','))
        return from + 1;

    const QChar quote(QLatin1Char('"'));
    if (line.at(from) == quote) {
        int i = from + 1;
        while (i < n) {
            const int next = int(line.indexOf(quote, i));
            if (next < 0) {
                // The quote never closes: the rest of the line is the item.
                item += line.mid(i);
                return n;
            }
            item += line.mid(i, next - i);
            // A doubled quote stands for one and does not close: in "a""b" the first pass adds a
            // and a quote, the second adds b and finds the closing quote.
            if (next + 1 < n && line.at(next + 1) == quote) {
                item += quote;
                i = next + 2;
                continue;
            }
            // A closing quote: whatever stands between it and the next comma is dropped.
            const int comma = int(line.indexOf(QLatin1Char(','), next + 1));
            return comma < 0 ? n : comma + 1;
        }
        return n;
    }

    const int comma = int(line.indexOf(QLatin1Char(','), from));
    if (comma < 0) {
        item = line.mid(from).toString();
        return n;
    }
    item = line.mid(from, comma - from).toString();
    return comma + 1;
}

} // namespace

QString takeCsvItem(const QString& line, QString& item)
{
    const int next = csvItemAt(line, 0, item);
    return next < line.size() ? line.mid(next) : QString();
}

QStringList splitCsvLine(QStringView line)
{
    QStringList items;
    const int n = int(line.size());
    // At most one item per comma and one more: the list is never moved while it grows.
    items.reserve(int(std::count(line.begin(), line.end(), QLatin1Char(','))) + 1);
    // Each call returns a position past at, so the loop ends. For "a," the first call returns 2,
    // the line's size, and the list holds just a; "a,,b" gives three items, the middle one empty.
    for (int at = 0; at < n;) {
        QString item;
        at = csvItemAt(line, at, item);
        items.append(item);
    }
    return items;
}

QString quoteCsvItem(const QString& item)
{
    const QChar quote(QLatin1Char('"'));
    // Tested before the comma, since an item with both needs its quotes doubled too: a,"b is
    // written as "a,""b".
    if (item.contains(quote)) {
        QString doubled = item;
        doubled.replace(quote, QStringLiteral("\"\""));
        return quote + doubled + quote;
    }
    if (item.contains(QLatin1Char(',')))
        return quote + item + quote;
    return item;
}

QString withSuffix(const QString& fileName, const QString& suffix, bool keepOwnSuffix)
{
    const QFileInfo info(fileName);
    const QString own = info.suffix();
    // A name without a suffix gets the given one even with keepOwnSuffix. Only the last suffix is
    // replaced: run.1.csv with log becomes run.1.log.
    const QString use = (keepOwnSuffix && !own.isEmpty()) ? own : suffix;
    return QDir(info.absolutePath()).filePath(info.completeBaseName() + QLatin1Char('.') + use);
}
