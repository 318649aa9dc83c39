/*
 * Keeps settings as an ordered list of entries, fed by command-line words and by the lines of a
 * file. Both readers end in add(), which also files the entry's position under its exact and its
 * upper-case key, so the source read first wins the single-value lookups. lines() scans the list
 * itself and so returns repeated keys too.
 */
#include "config.h"

#include "text/items.h"
#include "text/logcategories.h"
#include "text/regularfile.h"

#include <QBuffer>
#include <QDebug>

Config config;

void Config::readArgs(int argc, const char* const* argv)
{
    const auto isOption = [](const QString& arg) { return arg.startsWith(QLatin1Char('-')); };
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    int i = 0;
    while (i < args.size()) {
        const QString option = args.at(i++);
        if (!isOption(option))
            continue;
        // Every word up to the next one with a leading dash belongs to the option: "-f a b" gives
        // firstValue "a" and restOfLine "a b". A value such as -5 therefore starts an entry of its
        // own.
        QStringList values;
        while (i < args.size() && !isOption(args.at(i)))
            values << args.at(i++);
        add(option, values.value(0), values.join(QLatin1Char(' ')));
    }
}

bool Config::readFile(const QString& fileName, QString* error)
{
    QByteArray bytes;
    QString why;
    if (!readRegularFile(fileName, fileLimit::configuration, bytes, why, QIODevice::Text)) {
        qCDebug(lcConfig).noquote() << QStringLiteral("Can't open config file : ") + fileName;
        if (error)
            *error = why;
        return false;
    }
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        const QString line = stripComment(QString::fromLocal8Bit(raw));
        if (isBlankLine(line))
            continue;
        QString key;
        const QString rest = takeItem(line, key);
        QString firstValue;
        // The remainder is dropped here: rest keeps the first value as well, just as readArgs()
        // stores it.
        takeItem(rest, firstValue);
        add(key, firstValue, rest);
    }
    return true;
}

void Config::add(const QString& key, const QString& firstValue, const QString& restOfLine)
{
    const Entry entry { key, key.toUpper(), firstValue, restOfLine };
    const int index = m_entries.size();
    m_entries.append(entry);
    // Only the first entry with a key is indexed, by position, which stays valid when the vector
    // grows.
    if (!m_exactIndex.contains(entry.key))
        m_exactIndex.insert(entry.key, index);
    if (!m_upperIndex.contains(entry.upperKey))
        m_upperIndex.insert(entry.upperKey, index);
}

bool Config::hasExactKey(const QString& key) const
{
    return m_exactIndex.contains(key);
}

QString Config::exactValue(const QString& key, const QString& defaultValue) const
{
    const auto it = m_exactIndex.constFind(key);
    return it == m_exactIndex.constEnd() ? defaultValue : m_entries.at(*it).firstValue;
}

QString Config::value(const QString& key, const QString& defaultValue) const
{
    const auto it = m_upperIndex.constFind(key.toUpper());
    // The default stands in only for a missing key; a key given without a value yields an empty
    // string.
    return it == m_upperIndex.constEnd() ? defaultValue : m_entries.at(*it).firstValue;
}

QStringList Config::lines(const QString& key) const
{
    const QString upper = key.toUpper();
    QStringList result;
    for (const Entry& entry : m_entries) {
        if (entry.upperKey == upper)
            result << entry.restOfLine;
    }
    return result;
}

void Config::clear()
{
    m_entries.clear();
    m_exactIndex.clear();
    m_upperIndex.clear();
}
