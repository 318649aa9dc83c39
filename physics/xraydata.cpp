/*
 * Turns a comma-separated X-ray table into element records that can be looked up by name or by
 * number. read() takes the text a line at a time: definition lines tell which columns hold edges,
 * yields and emission lines, and element rows are read with the definitions gathered so far, so a
 * definition has to stand above the rows it describes. The finished record goes into both maps,
 * from which lookups hand out copies. The maps have no lock, so lookups must wait until a read()
 * running on another thread has returned.
 */
#include "xraydata.h"

#include "text/logcategories.h"
#include "text/regularfile.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>

#include <cmath>

XrayData xrayData;

namespace {

// The decimal forms the table is written in ("4.0026", "-12", "9e-05"), read
// without QString::toDouble()'s copy to Latin-1 and general converter: a
// significand of at most 15 digits and a power of ten of at most 22 make one
// exact multiplication or division, which rounds as the converter does.
// Anything else (zero, a sign "+", ".5", "inf", more digits) is left to
// toDouble(); false then.
bool plainDecimal(QStringView item, double& value)
{
    // Powers of ten up to 1e22 are exact in a double; 1e23 would already be rounded, and the
    // single division or multiplication below would then round twice.
    static constexpr double powers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    const int n = int(item.size());
    int i = 0;
    const bool negative = n > 0 && item[0] == QLatin1Char('-');
    if (negative)
        ++i;
    quint64 significand = 0;
    int digits = 0;
    int scale = 0;
    // Leading zeros do not count as digits of the significand.
    const auto take = [&](ushort c) {
        if (significand == 0 && c == '0')
            return true;
        if (++digits > 15)
            return false;
        significand = significand * 10 + (c - '0');
        return true;
    };
    const auto isDigit = [&](int at) {
        return at < n && item[at] >= QLatin1Char('0') && item[at] <= QLatin1Char('9');
    };

    const int integerStart = i;
    for (; isDigit(i); ++i) {
        if (!take(item[i].unicode()))
            return false;
    }
    if (i == integerStart)
        return false;
    if (i < n && item[i] == QLatin1Char('.')) {
        const int fractionStart = ++i;
        // Each fraction digit, a leading zero too, lowers the scale by one: "0.0026" ends with
        // significand 26 and scale -4, thus 26 / 1e4.
        for (; isDigit(i); ++i, --scale) {
            if (!take(item[i].unicode()))
                return false;
        }
        if (i == fractionStart)
            return false;
    }
    if (i < n && (item[i] == QLatin1Char('e') || item[i] == QLatin1Char('E'))) {
        ++i;
        const bool negativeExponent = i < n && item[i] == QLatin1Char('-');
        if (i < n && (item[i] == QLatin1Char('-') || item[i] == QLatin1Char('+')))
            ++i;
        const int exponentStart = i;
        int exponent = 0;
        // Four digits keep the exponent well inside int; a fifth stays unread, and the i != n test
        // below then refuses the item.
        for (; isDigit(i) && i - exponentStart < 4; ++i)
            exponent = exponent * 10 + (item[i].unicode() - '0');
        if (i == exponentStart)
            return false;
        scale += negativeExponent ? -exponent : exponent;
    }
    if (i != n || significand == 0 || scale < -22 || scale > 22)
        return false;
    const double magnitude
        = scale < 0 ? double(significand) / powers[-scale] : double(significand) * powers[scale];
    value = negative ? -magnitude : magnitude;
    return true;
}

// Locale-independent; anything that is not a finite number reads as 0.
double number(QStringView item)
{
    double v = 0.0;
    if (plainDecimal(item, v))
        return v;
    if (item.isEmpty() || item == QLatin1String("="))
        return 0.0;
    v = item.toString().toDouble();
    return std::isfinite(v) ? v : 0.0;
}

// The next line as QIODevice::readLine() gives it, read into a buffer kept
// from line to line; returns its length.
int readLineInto(QIODevice& device, QByteArray& buffer)
{
    constexpr int chunk = 16384;
    qint64 length = 0;
    for (;;) {
        // QIODevice::readLine() stores at most its size argument less one and then a NUL, hence
        // the extra byte. The buffer does not shrink, so bytes of earlier lines can lie past the
        // returned length.
        if (buffer.size() < length + chunk + 1)
            buffer.resize(int(length + chunk + 1));
        const qint64 n = device.readLine(buffer.data() + length, chunk + 1);
        if (n <= 0)
            break;
        length += n;
        // A short piece means the line or the data ended; a full one ends the line if its last
        // byte is a newline. A 20000-byte line comes as 16384 and then 3616 bytes.
        if (n < chunk || buffer.at(int(length - 1)) == '\n')
            break;
    }
    return int(length);
}

// number() gives 0 for a blank or unreadable item too, so those become -1.0 along with a written
// zero; negative numbers pass unchanged.
double zeroAsMissing(double v)
{
    return v == 0.0 ? -1.0 : v;
}

} // namespace

// The position in this list is the slot number that edgeIndex() hands to the column definitions,
// so the order must match that of the fixed edge columns in ElementData.
XrayData::XrayData()
    : m_edgeNames { QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"),
        QStringLiteral("L3") }
{
}

bool XrayData::read(const QString& fileName)
{
    QByteArray contents;
    QString why;
    if (!readRegularFile(fileName, fileLimit::xrayTable, contents, why, QIODevice::Text)) {
        if (QFileInfo::exists(fileName))
            qCDebug(lcPhysics).noquote()
                << QStringLiteral("Cannot read [%1]: %2").arg(fileName, why);
        else
            qCDebug(lcPhysics).noquote() << QStringLiteral("Cannot open [%1]").arg(fileName);
        return false;
    }
    // QBuffer works on contents itself, not on a copy, so contents must outlive it.
    QBuffer file(&contents);
    file.open(QIODevice::ReadOnly);

    ColumnDefs defs;
    QByteArray bytes;
    Items items;
    while (!file.atEnd()) {
        const int length = readLineInto(file, bytes);
        // The line up to a NUL, simplified; its items are the pieces between
        // commas without the blank around them (the same as splitting at
        // "\\s*,\\s*"), empty items kept.
        const QString line
            = QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(length))))
                  .simplified();
        items.clear();
        const QStringView rest(line);
        for (qsizetype start = 0;;) {
            const qsizetype comma = rest.indexOf(QLatin1Char(','), start);
            // The views point into line, which dies at the end of this pass; whatever a record or
            // definition keeps has to be copied with toString().
            items.append((comma < 0 ? rest.mid(start) : rest.mid(start, comma - start)).trimmed());
            if (comma < 0)
                break;
            start = comma + 1;
        }
        if (items.size() < 3 || items.at(0).isEmpty())
            continue;
        if (items.at(0) == QLatin1String("#")) {
            if (items.at(1) == QLatin1String("IDLINE"))
                readDefinitionLine(items, defs);
            continue;
        }
        const ElementData element = readElementRow(items, defs);
        // A later row with the same name or number replaces the earlier one in that map. The maps
        // are not emptied first, so a second read() adds to what is there.
        m_byName.insert(element.name, element);
        m_byNumber.insert(element.number, element);
    }
    return true;
}

void XrayData::readDefinitionLine(const Items& items, ColumnDefs& defs) const
{
    const auto defineEdgeColumn = [this](QVector<EdgeColumn>& columns, const QString& edge,
                                      int column, const char* duplicate) {
        for (const EdgeColumn& known : columns) {
            if (known.edge == edge) {
                qCDebug(lcPhysics).noquote() << QStringLiteral("%1 %2 %3 %4")
                                                    .arg(QLatin1String(duplicate), edge)
                                                    .arg(known.column)
                                                    .arg(column);
                return;
            }
        }
        // An edge outside edgeNames() gets slot -1: it still counts in the duplicate test but
        // fills nothing in readElementRow().
        columns.append({ edge, column, edgeIndex(edge) });
    };
    const auto defineLineColumn = [this, &defs](const QString& edge, const QString& line,
                                      int column, bool isEnergy) {
        // An energy and a rate column of the same edge and line share one LineDef, whichever comes
        // first: "E-K-Ka1" in column 40 and "Rate-K-Ka1" in column 41 give slot 0, energyColumn 40
        // and rateColumn 41.
        for (LineDef& known : defs.lines) {
            if (known.edge != edge || known.line != line)
                continue;
            int& slot = isEnergy ? known.energyColumn : known.rateColumn;
            if (slot >= 0) {
                qCDebug(lcPhysics).noquote() << QStringLiteral("Duplicate line-def %1 %2 %3 %4")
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
        def.slot = edgeIndex(edge);
        (isEnergy ? def.energyColumn : def.rateColumn) = column;
        defs.lines.append(def);
    };

    // Items 0 and 1 are "#" and "IDLINE"; from 2 on, an item's position is the column it describes
    // in the element rows.
    for (int column = 2; column < items.size(); ++column) {
        // The item is simplified already: it comes from a simplified line.
        const QStringList parts = items.at(column).toString().split(QLatin1Char('-'));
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
            qCDebug(lcPhysics).noquote() << QStringLiteral("unknow type of f-line definition ")
                    + items.at(column).toString();
    }
}

ElementData XrayData::readElementRow(const Items& items, const ColumnDefs& defs) const
{
    const int n = items.size();
    ElementData e;
    e.name = items.at(0).toString();
    e.number = items.at(1).toInt(nullptr, 10);
    e.weight = number(items.at(2));

    for (int k = 0; k < ElementData::slotCount; ++k) {
        // Slot k uses columns 3, 5 and 6 plus 4k. A row that ends before the last of them keeps
        // -1.0 in this slot and those after it: 12 items fill slots 0 and 1.
        if (n <= 6 + 4 * k)
            break;
        e.edgeEnergy[k] = zeroAsMissing(number(items.at(3 + 4 * k)));
        e.coefC[k] = zeroAsMissing(number(items.at(5 + 4 * k)));
        e.coefD[k] = zeroAsMissing(number(items.at(6 + 4 * k)));
    }
    // The division gives keV. A column the row lacks stays -1.0, while a blank one becomes 0.
    for (int j = 25; j < 25 + ElementData::lineEnergyCount && j < n; ++j)
        e.lineEnergy[j - 25] = number(items.at(j)) / 1000.0;

    const auto fillSlots = [&](const QVector<EdgeColumn>& columns,
                               std::array<EdgeSlot, ElementData::slotCount>& filled) {
        for (const EdgeColumn& def : columns) {
            if (def.column >= n || def.slot < 0 || def.slot >= ElementData::slotCount)
                continue;
            const double value = number(items.at(def.column));
            if (value > 0.0)
                filled[def.slot] = EdgeSlot { def.edge, value };
        }
    };
    fillSlots(defs.absorptionEdges, e.edges);
    fillSlots(defs.yields, e.yields);

    for (const LineDef& def : defs.lines) {
        // A line needs both its columns, so a definition with an energy but no rate adds nothing.
        if (def.energyColumn < 0 || def.rateColumn < 0 || def.energyColumn >= n
            || def.rateColumn >= n || def.slot < 0 || def.slot >= ElementData::slotCount)
            continue;
        const double energy = number(items.at(def.energyColumn));
        const double rate = number(items.at(def.rateColumn));
        if (energy > 0.0 && rate > 0.0)
            e.fluoLines[def.slot].append(FluoLine { def.line, def.edge, energy / 1000.0, rate });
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
    // The edge names stay, so read() can fill the object again.
    m_byName.clear();
    m_byNumber.clear();
}
