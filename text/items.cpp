#include "items.h"

#include "text/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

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

QString takeCsvItem(const QString& line, QString& item)
{
    item.clear();
    if (line.isEmpty())
        return QString();
    if (line.at(0) == QLatin1Char(','))
        return line.mid(1);

    if (line.at(0) == QLatin1Char('"')) {
        const int n = line.size();
        int i = 1;
        while (i < n) {
            const QChar c = line.at(i);
            if (c != QLatin1Char('"')) {
                item += c;
                ++i;
                continue;
            }
            if (i + 1 < n && line.at(i + 1) == QLatin1Char('"')) {
                item += c;
                i += 2;
                continue;
            }
            // A closing quote: whatever stands between it and the next comma is dropped.
            const int comma = line.indexOf(QLatin1Char(','), i + 1);
            return comma < 0 ? QString() : line.mid(comma + 1);
        }
        return QString();
    }

    const int comma = line.indexOf(QLatin1Char(','));
    if (comma < 0) {
        item = line;
        return QString();
    }
    item = line.left(comma);
    return line.mid(comma + 1);
}

QString quoteCsvItem(const QString& item)
{
    const QChar quote(QLatin1Char('"'));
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
    const QString use = (keepOwnSuffix && !own.isEmpty()) ? own : suffix;
    return QDir(info.absolutePath()).filePath(info.completeBaseName() + QLatin1Char('.') + use);
}
