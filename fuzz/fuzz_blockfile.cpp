// A block definition file loaded into an entry: any file loads without a
// crash and leaves an entry that still exports itself whole, or is refused
// and leaves the entry unchanged; what the entry then writes loads into a
// fresh entry of the same kind with the same fixed fields, and from then on
// writing and loading again changes nothing.
//
// Input: one flag byte (bit 0: a Step entry, else a Quick one), then the file.
#include "referencedata.h"

#include "schedule/entryvalue.h"

#include <QTemporaryDir>

namespace {

EntryValue newEntry(bool step)
{
    EntryValue entry = EntryValue::newEntry();
    const QStringList quick { "1", "S001", "", "", "a.dat", "Cu", "K", "-", "-", "-", "Quick",
        "Trans", "Def. File", "XAFS", "MyBlock.prm", "300", "1", "eV", "R-300", "4666",
        "0.300043" };
    const QStringList stepped { "3", "S003", "", "", "b.dat", "Fe", "K", "Y", "-", "-", "Step",
        "Trans", "Def. File", "XAFS", "MyBlock.prm", "1,1,2,4", "4", "eV", "R-200", "34", "5",
        "R-30", "100", "0.5", "R20", "40", "3", "R140", "70", "10" };
    QStringList errors;
    QStringList warnings;
    entry.setValues(step ? stepped : quick, errors, warnings);
    FUZZ_CHECK(errors.isEmpty());
    return entry;
}

// True when the file was read into the entry.
bool load(EntryValue& entry, const QString& path)
{
    return loadBlockFile(entry, path).kind == BlockFileOutcome::Done;
}

void save(const EntryValue& entry, const QString& path)
{
    FUZZ_CHECK(saveBlockFile(entry, path).kind == BlockFileOutcome::Done);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void checkWhole(const EntryValue& entry)
{
    const QStringList v = entry.getValues();
    FUZZ_CHECK(v.size() >= 18);
    FUZZ_CHECK(v.size() == 18 + 3 * v.at(16).toInt());
}

// The same fields; with blocksToo false only the fixed columns and the block
// count, since the file keeps positions to six digits.
void checkSameFields(const EntryValue& a, const EntryValue& b, bool blocksToo)
{
    QStringList va = a.getValues();
    QStringList vb = b.getValues();
    if (!blocksToo) {
        va = va.mid(0, 18);
        vb = vb.mid(0, 18);
    }
    if (va != vb) {
        std::fprintf(stderr, "fields [%s]\n  loaded back [%s]\n",
            qPrintable(va.join(QLatin1Char('|'))), qPrintable(vb.join(QLatin1Char('|'))));
    }
    FUZZ_CHECK(va == vb);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ensureReferenceData();
    static QTemporaryDir dir;
    const bool step = data[0] & 1;
    const QString given = dir.filePath(QStringLiteral("given.prm"));
    const QString saved = dir.filePath(QStringLiteral("saved.prm"));
    const QString again = dir.filePath(QStringLiteral("again.prm"));
    const QString last = dir.filePath(QStringLiteral("last.prm"));
    FUZZ_CHECK(
        writeBytes(given, QByteArray(reinterpret_cast<const char*>(data + 1), int(size - 1))));

    EntryValue entry = newEntry(step);
    const EntryValue before = entry;
    const bool loaded = load(entry, given);
    checkWhole(entry);
    if (!loaded) {
        // A refused file leaves the entry as it was.
        FUZZ_CHECK(entry == before);
        return 0;
    }
    save(entry, saved);

    // The file keeps the active set's times twice (as shown and as last
    // kept) and positions to six digits; loading settles both, so from the
    // second generation on nothing may change.
    EntryValue fresh = newEntry(step);
    FUZZ_CHECK(load(fresh, saved));
    checkWhole(fresh);
    checkSameFields(entry, fresh, false);
    save(fresh, again);

    EntryValue third = newEntry(step);
    FUZZ_CHECK(load(third, again));
    checkSameFields(fresh, third, true);
    save(third, last);
    const QByteArray second = readBytes(again);
    const QByteArray settled = readBytes(last);
    if (second != settled) {
        std::fprintf(stderr, "written:\n%s\nloaded and written again:\n%s\n", second.constData(),
            settled.constData());
    }
    FUZZ_CHECK(second == settled);
    return 0;
}
