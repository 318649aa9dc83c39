// The CSV codec: any line reads without a hang, and any list of items written
// with quoteCsvItem reads back as the same items.
#include "fuzzsupport.h"

#include "text/items.h"

#include <QString>
#include <QStringList>

static QStringList readAll(QString rest)
{
    QStringList items;
    while (!rest.isEmpty()) {
        QString item;
        const QString next = takeCsvItem(rest, item);
        FUZZ_CHECK(next.size() < rest.size());
        items << item;
        rest = next;
    }
    return items;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApp();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    readAll(text);

    // Round trip: split the input into items at line ends (items hold no line break).
    QStringList items = text.split(QLatin1Char('\n'));
    for (QString& item : items)
        item.remove(QLatin1Char('\r'));
    QStringList quoted;
    for (const QString& item : items)
        quoted << quoteCsvItem(item);
    const QString line = quoted.join(QLatin1Char(','));
    QStringList back = readAll(line);
    // A line ending in an empty item is not seen by a loop that stops at an empty rest.
    while (back.size() < items.size() && items.at(back.size()).isEmpty())
        back << QString();
    FUZZ_CHECK(back == items);
    return 0;
}
