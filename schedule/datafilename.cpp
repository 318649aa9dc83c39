/*
 * Builds a free name by counting up the number that ends the stem, or by adding a counter, and
 * tests the candidates against the given set alone, not the disk.
 */
#include "schedule/datafilename.h"

#include <QRegularExpression>

QString nextFreeDataFile(const QString& name, const QSet<QString>& taken)
{
    if (name.trimmed().isEmpty())
        return name;
    // The stem's number is the last run of digits before the extension.
    const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)(\\.[^./\\\\]*)?$"));
    const QRegularExpression extension(QStringLiteral("^(.*?)(\\.[^./\\\\]*)?$"));
    QString head;
    QString tail;
    qulonglong number = 1;
    int width = 4;
    const QRegularExpressionMatch m = numbered.match(name);
    bool ok = false;
    if (m.hasMatch())
        number = m.captured(2).toULongLong(&ok);
    // A run of digits from 999999999999 upwards is not counted; it stays in the stem, and a
    // counter starting at 0002 follows after a hyphen.
    if (ok && number < 999999999999ULL) {
        head = m.captured(1);
        tail = m.captured(3);
        width = m.captured(2).size();
    } else {
        const QRegularExpressionMatch e = extension.match(name);
        head = e.captured(1) + QLatin1Char('-');
        tail = e.captured(2);
        number = 1;
    }
    for (;;) {
        ++number;
        const QString candidate
            = head + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')) + tail;
        if (!taken.contains(candidate))
            return candidate;
    }
}
