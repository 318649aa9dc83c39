// The X-ray table reader on any file: it reads without a crash, and every
// record it keeps is well formed (stored under its own symbol and number,
// filled slots of known edges with positive finite values, nothing in the
// fifth slot).
#include "fuzzsupport.h"

#include "physics/xraydata.h"

#include <QTemporaryDir>

#include <cmath>

namespace {

// Holds one record against table.edgeNames(): slot k of edges and yields is either empty or
// carries the k-th edge name. A slot beyond the end of that list has no name to carry, so it must
// be empty.
void checkRecord(const XrayData& table, const ElementData& e)
{
    FUZZ_CHECK(std::isfinite(e.weight));
    for (int k = 0; k < ElementData::slotCount; ++k) {
        // Energy and both coefficients are checked in filled and empty slots alike, so an empty
        // slot must hold nonzero numbers too.
        FUZZ_CHECK(std::isfinite(e.edgeEnergy[k]) && e.edgeEnergy[k] != 0.0);
        FUZZ_CHECK(std::isfinite(e.coefC[k]) && e.coefC[k] != 0.0);
        FUZZ_CHECK(std::isfinite(e.coefD[k]) && e.coefD[k] != 0.0);
        const bool known = k < table.edgeNames().size();
        const EdgeSlot& edge = e.edges[k];
        const EdgeSlot& yield = e.yields[k];
        // An empty slot must hold exactly -1.0. For a filled one, known is tested first, which
        // keeps at(k) within the list.
        FUZZ_CHECK(
            edge.isEmpty() ? edge.value == -1.0 : known && edge.name == table.edgeNames().at(k));
        FUZZ_CHECK(edge.isEmpty() || (std::isfinite(edge.value) && edge.value > 0.0));
        FUZZ_CHECK(
            yield.isEmpty() ? yield.value == -1.0 : known && yield.name == table.edgeNames().at(k));
        FUZZ_CHECK(yield.isEmpty() || (std::isfinite(yield.value) && yield.value > 0.0));
        // Without a name for slot k there may be no lines, so the loop below never asks for at(k)
        // out of range.
        FUZZ_CHECK(known || e.fluoLines[k].isEmpty());
        for (const FluoLine& line : e.fluoLines[k]) {
            FUZZ_CHECK(line.edge == table.edgeNames().at(k));
            FUZZ_CHECK(std::isfinite(line.energy) && line.energy > 0.0);
            FUZZ_CHECK(std::isfinite(line.rate) && line.rate > 0.0);
        }
    }
    // Only finiteness is asked here; zero and negative values pass.
    for (const double v : e.lineEnergy)
        FUZZ_CHECK(std::isfinite(v));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApp();
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("xray.txt"));
    FUZZ_CHECK(writeBytes(name, QByteArray(reinterpret_cast<const char*>(data), int(size))));

    XrayData table;
    // read() must succeed on any bytes, malformed ones included.
    FUZZ_CHECK(table.read(name));
    for (auto it = table.nameMap().cbegin(); it != table.nameMap().cend(); ++it) {
        FUZZ_CHECK(it.value().name == it.key());
        FUZZ_CHECK(table.byName(it.key()).number == it.value().number);
        checkRecord(table, it.value());
    }
    // Walked as well as the name map, so that a record reached only by its number is checked too.
    for (auto it = table.numberMap().cbegin(); it != table.numberMap().cend(); ++it) {
        FUZZ_CHECK(it.value().number == it.key());
        checkRecord(table, it.value());
    }
    return 0;
}
