#include "xraydata.h"

#include <QDebug>
#include <QFile>

#include <cmath>

XrayData xrayData;

namespace {

// Locale-independent; anything that is not a finite number reads as 0.
double number(const QString& item)
{
    const double v = item.toDouble();
    return std::isfinite(v) ? v : 0.0;
}

// The items of a line: simplified, then split at each comma and the white
// space around it; empty items are kept.
QStringList splitRow(const QString& line)
{
    // Trimming each piece of the simplified line is the same as splitting
    // at "\\s*,\\s*", without a regular expression per line.
    QStringList items = line.simplified().split(QLatin1Char(','));
    for (QString& item : items)
        item = item.trimmed();
    return items;
}

double zeroAsMissing(double v)
{
    return v == 0.0 ? -1.0 : v;
}

} // namespace

XrayData::XrayData()
    : m_edgeNames { QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"),
        QStringLiteral("L3") }
{
}

bool XrayData::read(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("Cannot open [%1]").arg(fileName);
        return false;
    }

    ColumnDefs defs;
    while (!file.atEnd()) {
        const QStringList items = splitRow(QString::fromLocal8Bit(file.readLine()));
        if (items.size() < 3 || items.at(0).isEmpty())
            continue;
        if (items.at(0) == QLatin1String("#")) {
            if (items.at(1) == QLatin1String("IDLINE"))
                readDefinitionLine(items, defs);
            continue;
        }
        const ElementData element = readElementRow(items, defs);
        m_byName.insert(element.name, element);
        m_byNumber.insert(element.number, element);
    }
    return true;
}

void XrayData::readDefinitionLine(const QStringList& items, ColumnDefs& defs) const
{
    const auto defineEdgeColumn = [](QVector<QPair<QString, int>>& columns, const QString& edge,
                                      int column, const char* duplicate) {
        for (const auto& known : columns) {
            if (known.first == edge) {
                qDebug().noquote() << QStringLiteral("%1 %2 %3 %4")
                                          .arg(QLatin1String(duplicate), edge)
                                          .arg(known.second)
                                          .arg(column);
                return;
            }
        }
        columns.append({ edge, column });
    };
    const auto defineLineColumn
        = [&defs](const QString& edge, const QString& line, int column, bool isEnergy) {
              for (LineDef& known : defs.lines) {
                  if (known.edge != edge || known.line != line)
                      continue;
                  int& slot = isEnergy ? known.energyColumn : known.rateColumn;
                  if (slot >= 0) {
                      qDebug().noquote() << QStringLiteral("Duplicate line-def %1 %2 %3 %4")
                                                .arg(edge, line)
                                                .arg(slot)
                                                .arg(column);
                      return;
                  }
                  slot = column;
                  return;
              }
              LineDef def;
              def.line = line;
              def.edge = edge;
              (isEnergy ? def.energyColumn : def.rateColumn) = column;
              defs.lines.append(def);
          };

    for (int column = 2; column < items.size(); ++column) {
        const QStringList parts = items.at(column).simplified().split(QLatin1Char('-'));
        const QString& kind = parts.at(0);
        if (kind == QLatin1String("#"))
            continue;
        if (kind == QLatin1String("AE") && parts.size() == 2)
            defineEdgeColumn(defs.absorptionEdges, parts.at(1), column, "Duplicate AE-def");
        else if (kind == QLatin1String("w") && parts.size() == 2)
            defineEdgeColumn(defs.yields, parts.at(1), column, "Duplicate w-def");
        else if (kind == QLatin1String("E") && parts.size() == 3)
            defineLineColumn(parts.at(1), parts.at(2), column, true);
        else if (kind == QLatin1String("Rate") && parts.size() == 3)
            defineLineColumn(parts.at(1), parts.at(2), column, false);
        else
            qDebug().noquote() << QStringLiteral("unknow type of f-line definition ")
                    + items.at(column);
    }
}

ElementData XrayData::readElementRow(const QStringList& items, const ColumnDefs& defs) const
{
    const int n = items.size();
    ElementData e;
    e.name = items.at(0);
    e.number = items.at(1).toInt(nullptr, 10);
    e.weight = number(items.at(2));

    for (int k = 0; k < ElementData::slotCount; ++k) {
        if (n <= 6 + 4 * k)
            break;
        e.edgeEnergy[k] = zeroAsMissing(number(items.at(3 + 4 * k)));
        e.coefC[k] = zeroAsMissing(number(items.at(5 + 4 * k)));
        e.coefD[k] = zeroAsMissing(number(items.at(6 + 4 * k)));
    }
    for (int j = 25; j < 25 + ElementData::lineEnergyCount && j < n; ++j)
        e.lineEnergy[j - 25] = number(items.at(j)) / 1000.0;

    const auto fillSlots = [&](const QVector<QPair<QString, int>>& columns,
                               std::array<EdgeSlot, ElementData::slotCount>& filled) {
        for (const auto& def : columns) {
            if (def.second >= n)
                continue;
            const double value = number(items.at(def.second));
            const int index = edgeIndex(def.first);
            if (value > 0.0 && index >= 0 && index < ElementData::slotCount)
                filled[index] = EdgeSlot { def.first, value };
        }
    };
    fillSlots(defs.absorptionEdges, e.edges);
    fillSlots(defs.yields, e.yields);

    for (const LineDef& def : defs.lines) {
        if (def.energyColumn < 0 || def.rateColumn < 0 || def.energyColumn >= n
            || def.rateColumn >= n)
            continue;
        const double energy = number(items.at(def.energyColumn));
        const double rate = number(items.at(def.rateColumn));
        const int index = edgeIndex(def.edge);
        if (energy > 0.0 && rate > 0.0 && index >= 0 && index < ElementData::slotCount)
            e.fluoLines[index].append(FluoLine { def.line, def.edge, energy / 1000.0, rate });
    }
    return e;
}

ElementData XrayData::byName(const QString& symbol) const
{
    return m_byName.value(symbol);
}

ElementData XrayData::byNumber(int number) const
{
    return m_byNumber.value(number);
}

int XrayData::edgeIndex(const QString& edgeName) const
{
    return m_edgeNames.indexOf(edgeName);
}

void XrayData::clear()
{
    m_byName.clear();
    m_byNumber.clear();
}
