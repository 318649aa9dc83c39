#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <QVector>

#include <array>

// One emission line that ends on a hole in the named edge.
struct FluoLine
{
    QString line; // "Ka1", "Lb215", ...
    QString edge; // "K", "L1", ...
    double energy = -1.0; // keV
    double rate = -1.0; // relative rate as the table holds it
};

// One edge slot of a record: the edge's name and a value (an edge energy in
// keV, or a fluorescence yield). An empty slot has an empty name and -1.0.
struct EdgeSlot
{
    QString name;
    double value = -1.0;

    bool isEmpty() const { return name.isEmpty(); }
};

// The X-ray data of one element, copied out of the table by every lookup.
// A default record (what a failed lookup returns) has number -1 and every
// number at -1.0.
struct ElementData
{
    static constexpr int slotCount = 5;
    static constexpr int lineEnergyCount = 7;

    QString name;
    int number = -1;
    double weight = -1.0;
    // K, L1, L2, L3, M1 edge energies in keV; 0 or no number is -1.0.
    std::array<double, slotCount> edgeEnergy { { -1.0, -1.0, -1.0, -1.0, -1.0 } };
    std::array<double, slotCount> coefC { { -1.0, -1.0, -1.0, -1.0, -1.0 } };
    std::array<double, slotCount> coefD { { -1.0, -1.0, -1.0, -1.0, -1.0 } };
    // Ka2, Ka1, Kb, La2, La1, Lb1, Lb2 in keV (0 stays 0).
    std::array<double, lineEnergyCount> lineEnergy { { -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0 } };
    // Slot i belongs to edge name i of XrayData::edgeNames().
    std::array<EdgeSlot, slotCount> edges;
    std::array<EdgeSlot, slotCount> yields;
    std::array<QVector<FluoLine>, slotCount> fluoLines;
};

// The per-element X-ray table, read once at start-up from a comma-separated
// text file, then only looked up. read() touches nothing but the object it
// fills and needs no locale, so start-up reads the table on a thread of its
// own while the application object is built.
class XrayData
{
public:
    XrayData();

    // Fills the table from the file, which is UTF-8 (tools/make-xray-table.py
    // writes it so). A file that cannot be opened writes "Cannot open [name]"
    // to the debug output and returns false.
    bool read(const QString& fileName);

    // Copies of the record, or the default record when there is none.
    ElementData byName(const QString& symbol) const;
    ElementData byNumber(int number) const;

    // "K", "L1", "L2", "L3" in edge-index order.
    const QStringList& edgeNames() const { return m_edgeNames; }
    // Index of the name in edgeNames() (exact, case-sensitive), or -1.
    int edgeIndex(const QString& edgeName) const;

    const QMap<QString, ElementData>& nameMap() const { return m_byName; }
    const QMap<int, ElementData>& numberMap() const { return m_byNumber; }

    // Empties the maps; start-up never needs it, tests do.
    void clear();

private:
    // The items of one line, views into the line they were split from.
    using Items = QVarLengthArray<QStringView, 128>;
    // A column that fills an edge slot; slot is edgeIndex(edge).
    struct EdgeColumn
    {
        QString edge;
        int column = -1;
        int slot = -1;
    };
    struct LineDef
    {
        QString line;
        QString edge;
        int slot = -1;
        int energyColumn = -1;
        int rateColumn = -1;
    };
    struct ColumnDefs
    {
        QVector<EdgeColumn> absorptionEdges;
        QVector<EdgeColumn> yields;
        QVector<LineDef> lines;
    };

    void readDefinitionLine(const Items& items, ColumnDefs& defs) const;
    ElementData readElementRow(const Items& items, const ColumnDefs& defs) const;

    QMap<int, ElementData> m_byNumber;
    QMap<QString, ElementData> m_byName;
    QStringList m_edgeNames;
};

extern XrayData xrayData;
