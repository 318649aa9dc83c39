/*
 * Builds the crystal table one line at a time and finds entries by name or energy; maxEnergy grows
 * with each line, so defaultEdgeIndex() depends on the lines added before it and gives 0 for an
 * empty list.
 */
#include "crystallist.h"

#include "physics/xraydata.h"
#include "text/items.h"

#include <cmath>

CrystalList crystals;

namespace {

// Locale-independent; a missing, malformed or non-finite number reads as 0.
double number(const QString& item)
{
    const double v = item.toDouble();
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

void CrystalList::addLine(const QString& restOfLine)
{
    QString rest = restOfLine;
    QString items[4];
    for (QString& item : items)
        rest = takeItem(rest, item);

    CrystalDef def;
    def.name = items[0];
    def.d = number(items[1]);
    def.minEnergy = number(items[2]);
    def.maxEnergy = number(items[3]);
    while (!rest.isEmpty()) {
        QString alias;
        rest = takeItem(rest, alias);
        def.names << alias;
    }
    def.names << def.name;

    m_defs.append(def);
    maxEnergy = qMax(maxEnergy, def.maxEnergy);
}

int CrystalList::indexOfName(const QString& name) const
{
    for (int i = 0; i < m_defs.size(); ++i) {
        if (m_defs.at(i).names.contains(name))
            return i;
    }
    return -1;
}

int CrystalList::autoChoice(double edgeEnergy) const
{
    for (int i = 0; i < m_defs.size(); ++i) {
        const CrystalDef& def = m_defs.at(i);
        // The half-open range lets neighbours share a limit: with 2000 to 5000 and 5000 to 9000,
        // an edge at 5000 picks the first.
        if (def.minEnergy < edgeEnergy && edgeEnergy <= def.maxEnergy)
            return i;
    }
    return 0;
}

int CrystalList::defaultEdgeIndex(const ElementData& element) const
{
    int best = 0;
    double bestEnergy = 0.0;
    for (int i = 0; i < ElementData::slotCount; ++i) {
        const EdgeSlot& slot = element.edges[i];
        // An empty slot becomes -1000 eV and can't beat the starting 0. With maxEnergy 20000,
        // slots of 25.5 and 3.8 keV choose the second.
        const double energy = (slot.isEmpty() ? -1.0 : slot.value) * 1000.0;
        if (energy < maxEnergy && energy > bestEnergy) {
            best = i;
            bestEnergy = energy;
        }
    }
    return best;
}

void CrystalList::clear()
{
    m_defs.clear();
    maxEnergy = 0.0;
}
