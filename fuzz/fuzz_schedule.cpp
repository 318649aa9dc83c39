// A schedule file read into entries: any file loads without a crash, one
// entry per line, each exporting its 18 fields and three per block; a binary
// file is refused whole; and the loaded schedule, saved and loaded again,
// gives entries with the same fields (and saves to the same bytes).
#include "referencedata.h"

#include "schedule/csv.h"
#include "schedule/entryvalue.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Lines are read one by one, each into an entry of its own, so a few dozen
// lines reach every path; longer files only repeat them, three times over.
const int maxLines = 64;

using Entries = QVector<EntryValue>;

QList<QStringList> valuesOf(const Entries& ses)
{
    QList<QStringList> all;
    for (const EntryValue& e : ses)
        all << e.getValues();
    return all;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    if (bytes.count('\n') > maxLines)
        return 0;
    ensureReferenceData();
    static QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.csv"));
    const QString second = dir.filePath(QStringLiteral("second.csv"));
    const QString third = dir.filePath(QStringLiteral("third.csv"));
    FUZZ_CHECK(writeBytes(first, bytes));

    // The text as the file's stream gives it.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream stream(&buffer);
    const QString text = stream.readAll();
    int lines = 0;
    {
        QString t = text;
        QTextStream in(&t, QIODevice::ReadOnly);
        while (!in.atEnd()) {
            in.readLine();
            ++lines;
        }
    }

    Csv csv;
    Entries loaded;
    const bool ok = csv.readCsv(first, loaded);
    FUZZ_CHECK(ok != text.contains(QChar(0)));
    if (!ok) {
        FUZZ_CHECK(loaded.isEmpty());
        return 0;
    }
    FUZZ_CHECK(loaded.size() == lines);
    const QList<QStringList> values = valuesOf(loaded);
    for (const QStringList& v : values) {
        FUZZ_CHECK(v.size() >= 18);
        FUZZ_CHECK(v.size() == 18 + 3 * v.at(16).toInt());
    }

    FUZZ_CHECK(csv.writeCsv(second, loaded));
    Entries reloaded;
    FUZZ_CHECK(csv.readCsv(second, reloaded));
    const QList<QStringList> back = valuesOf(reloaded);
    FUZZ_CHECK(back.size() == values.size());
    for (int i = 0; i < back.size(); ++i) {
        if (back.at(i) != values.at(i)) {
            std::fprintf(stderr, "entry %d: saved [%s]\n  loaded again [%s]\n", i,
                qPrintable(values.at(i).join(QLatin1Char('|'))),
                qPrintable(back.at(i).join(QLatin1Char('|'))));
        }
        FUZZ_CHECK(back.at(i) == values.at(i));
    }
    FUZZ_CHECK(csv.writeCsv(third, reloaded));
    FUZZ_CHECK(readBytes(second) == readBytes(third));

    return 0;
}
