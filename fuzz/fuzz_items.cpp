// Line items and comment stripping: every loop over takeItem ends, and the
// items never hold more than the line did.
#include "fuzzsupport.h"

#include "text/items.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApp();
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));

    const QString stripped = stripComment(line);
    FUZZ_CHECK(line.startsWith(stripped));
    FUZZ_CHECK(isBlankLine(line) == stripped.simplified().isEmpty());

    QString rest = line;
    int rounds = 0;
    while (!rest.isEmpty()) {
        QString item;
        const QString next = takeItem(rest, item);
        FUZZ_CHECK(next.size() < rest.size());
        FUZZ_CHECK(item.size() <= rest.size());
        rest = next;
        FUZZ_CHECK(++rounds <= line.size() + 1);
    }
    return 0;
}
