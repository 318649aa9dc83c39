/*
 * Keeps one log name and one quiet flag for the whole process, and turns peer text, key files,
 * challenges and node names into values its callers can use. The two setters affect only the lines
 * logged after them, and a termination signal logs a line before it quits the event loop.
 */
#include "simsupport.h"

#include "app/termsignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace sim {

namespace {

QString logName = QStringLiteral("sim");
bool quietLog = false;

} // namespace

void setLogName(const QString& name)
{
    logName = name;
}

void setQuiet(bool quiet)
{
    quietLog = quiet;
}

void logLine(const QString& text)
{
    if (quietLog)
        return;
    const QByteArray line = (logName + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString printable(const QByteArray& text, int max)
{
    return printable(QString::fromUtf8(text), max);
}

QString printable(const QString& text, int max)
{
    QString out;
    for (const QChar c : text) {
        // The limit is tested before a character is added, so an escape can carry the text past
        // max, and the three dots come on top.
        if (out.size() >= max) {
            out += QStringLiteral("...");
            break;
        }
        if (c.isPrint() || c == QLatin1Char(' '))
            out += c;
        else
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QStringList readKeyFile(const QString& path, bool* ok)
{
    QStringList keys;
    QFile f(path);
    const bool opened = f.open(QIODevice::ReadOnly | QIODevice::Text);
    if (ok)
        *ok = opened;
    if (!opened)
        return keys;
    QTextStream in(&f);
    while (!in.atEnd())
        keys << in.readLine().simplified();
    return keys;
}

int keyIndex(const QString& challenge, int keyCount)
{
    if (keyCount <= 0)
        return -1;
    bool ok = false;
    qint64 n = challenge.trimmed().toLongLong(&ok);
    if (!ok)
        n = 0;
    // The remainder takes the sign of n: with 5 keys, -7 gives -2, then 3 after adding 5, while 7
    // stays at 2.
    return int(((n % keyCount) + keyCount) % keyCount);
}

bool isValidNodeName(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return name != QLatin1String("System") && allowed.match(name).hasMatch();
}

bool sameSecret(const QByteArray& a, const QByteArray& b)
{
    // A length mismatch sets a bit that the OR below cannot clear, so padding the shorter text
    // with zeros never makes it equal.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const int n = qMax(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const char x = i < a.size() ? a.at(i) : 0;
        const char y = i < b.size() ? b.at(i) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

void quitOnTerminationSignals()
{
    handleTerminationSignals(QCoreApplication::instance(), [](int) {
        logLine(QStringLiteral("stopping"));
        QCoreApplication::quit();
    });
}

} // namespace sim
