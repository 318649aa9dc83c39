#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

struct ElementData;

// One monochromator crystal as the configuration names it.
struct CrystalDef
{
    QString name;
    double d = 0.0; // lattice spacing in A
    double minEnergy = 0.0; // eV, exclusive
    double maxEnergy = 0.0; // eV, inclusive
    // Every name the crystal is recognised by: its aliases, then name.
    QStringList names;
};

// The monochromator crystals in configuration order.
class CrystalList
{
public:
    // Appends the crystal of one "Crystal" line: name, d, min, max, aliases...
    void addLine(const QString& restOfLine);
    // The first crystal with the text among its names (case-sensitive), or -1.
    int indexOfName(const QString& name) const;
    // The first crystal with minEnergy < edgeEnergy <= maxEnergy, else 0.
    int autoChoice(double edgeEnergy) const;
    // The highest edge of the element below maxEnergy, else 0 (the K edge).
    int defaultEdgeIndex(const ElementData& element) const;

    int count() const { return m_defs.size(); }
    bool isEmpty() const { return m_defs.isEmpty(); }
    const CrystalDef& at(int i) const { return m_defs.at(i); }
    const QVector<CrystalDef>& defs() const { return m_defs; }
    // Empties the list; start-up never needs it, tests do.
    void clear();

    // The largest upper limit of all crystals in eV; 0 while the list is empty.
    double maxEnergy = 0.0;

private:
    QVector<CrystalDef> m_defs;
};

extern CrystalList crystals;
