// The configuration reader on arbitrary file contents: never crashes, and
// every lookup answers.
#include "fuzzsupport.h"

#include "app/config.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApp();
    // Made once per process and removed at its end; each input overwrites the same file in it.
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("config.cfg"));
    {
        // The block ends the life of f, which flushes and closes the file before readFile() opens
        // the same path.
        QFile f(name);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    Config store;
    store.readFile(name);
    for (const Config::Entry& e : store.entries()) {
        FUZZ_CHECK(store.hasExactKey(e.key));
        FUZZ_CHECK(!store.lines(e.key).isEmpty());
        store.value(e.key, QStringLiteral("d"));
    }
    return 0;
}
