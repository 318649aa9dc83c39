/*
 * Keeps one schedule entry as plain values and applies the rules by which its fields depend on
 * each other. Rows hold their start as an energy in eV; the text is worked out from it, or read
 * into it, with the row's unit, edge and lattice spacing. An entry owns a quick and a step set;
 * changes of target, crystal, unit and count go to both, while the scan type decides which is
 * active and swaps the measuring times. getValues flattens the entry into a text list, and
 * setValues applies such a list in order, because earlier items reset later ones.
 */
#include "schedule/entryvalue.h"

#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Positions of the values list.
enum ValueIndex {
    // The order is that of the list getValues writes, so a position inserted here shifts the
    // fields of lines already saved. FirstBlockItem is 18, the number of fixed fields, and block i
    // takes three items from 18 + 3 * i: block 2 starts at item 24.
    HolderNoItem = 0,
    SampleIdItem,
    CommentItem,
    RefSampleItem,
    DataFileItem,
    TargetElmItem,
    TargetCoreItem,
    MeasDarkItem,
    TuningItem,
    MonoCrystalItem,
    ScanTypeItem,
    MeasModeItem,
    BlockDefTypeItem,
    StdBlockTypeItem,
    BlockDefFileItem,
    MeasTimesItem,
    BlocksItem,
    BlockUnitItem,
    FirstBlockItem
};

// The starts hold one position more than there are blocks, the last being the end of the last
// block. stepDeltas has one step per block, so its size is the block count.
struct StandardBlocks
{
    QStringList quickStarts;
    QStringList stepStarts;
    QVector<double> stepDeltas;
};

// The standard block types XAFS, XANES and EXAFS, relative to the edge in eV.
const StandardBlocks& standardBlocks(int type)
{
    // With the first type's steps, the 260 eV from R-300 to R-40 at 6.5 give 40 points, and the 90
    // eV from R-40 to R+50 at 0.3 give 300.
    static const StandardBlocks types[] = {
        { { QStringLiteral("R-300"), QStringLiteral("R+1100") },
            { QStringLiteral("R-300"), QStringLiteral("R-40"), QStringLiteral("R+50"),
                QStringLiteral("R+500"), QStringLiteral("R+1100") },
            { 6.5, 0.3, 2.5, 6.0 } },
        { { QStringLiteral("R-300"), QStringLiteral("R+500") },
            { QStringLiteral("R-300"), QStringLiteral("R-40"), QStringLiteral("R+50"),
                QStringLiteral("R+500") },
            { 6.5, 0.3, 10.0 } },
        { { QStringLiteral("R-300"), QStringLiteral("R+1100") },
            { QStringLiteral("R-300"), QStringLiteral("R-40"), QStringLiteral("R+50"),
                QStringLiteral("R+500"), QStringLiteral("R+1100") },
            { 6.5, 1.0, 2.5, 6.0 } },
    };
    // The index is not checked here; selectStdBlockType lets only 0 to 2 through.
    return types[type];
}

// In eV. Over the 1400 eV from R-300 to R+1100 it gives 4666 points, the fraction being cut off.
const double quickStandardDelta = 0.3;

// The context has to match the one in the QT_TRANSLATE_NOOP captions below, or those captions
// would not find their translations.
QString tr(const char* text)
{
    return QCoreApplication::translate("ScheduleEdit", text);
}

// The first choice of a table, as a filled combo box starts; -1 when empty.
int firstChoice(const OptionTable& table)
{
    return table.count() > 0 ? 0 : -1;
}

// The position a combo box filled from the table takes for the text: the
// table's choice, or no change when the box is empty.
int choiceFor(const OptionTable& table, const QString& text, int current)
{
    const int i = table.indexOf(text);
    return i < table.count() ? i : current;
}

// Records of the X-ray table, looked up without copying them; the default
// record (edge energies -1 keV) when there is none.
const ElementData& recordByNumber(int number)
{
    // Static, because the function returns a reference and the fallback must outlive the call.
    static const ElementData none;
    const QMap<int, ElementData>& map = xrayData.numberMap();
    const auto it = map.constFind(number);
    return it == map.constEnd() ? none : *it;
}

// The map compares keys with their case, so a symbol has to be spelt as the table spells it.
const ElementData& recordByName(const QString& symbol)
{
    static const ElementData none;
    const QMap<QString, ElementData>& map = xrayData.nameMap();
    const auto it = map.constFind(symbol);
    return it == map.constEnd() ? none : *it;
}

// The element of the target text, by symbol or atomic number.
const ElementData& targetRecord(const QString& targetElm)
{
    // The symbol is tried first, then the text as a number. A symbol that is found is looked up
    // again by its number, so that "Cu" and "29" end at the same record. Text that is neither
    // reads as number 0 and ends at the default record.
    const ElementData& bySymbol = recordByName(targetElm);
    if (bySymbol.number > 0)
        return recordByNumber(bySymbol.number);
    const ElementData& byNumber = recordByNumber(targetElm.toInt());
    return byNumber.number > 0 ? byNumber : recordByNumber(-1);
}

// The table holds keV, the sets work in eV. This edge serves a set from setup until setEdge gives
// it the target's.
double copperKEdge()
{
    return xrayData.byName(QStringLiteral("Cu")).edges[0].value * 1000.0;
}

} // namespace

// Six significant digits: 12345.678 becomes 12345.7. The text is therefore coarser than the energy
// a row holds, and reading it back can move the position slightly.
QString formatBlockNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// Counts the steps of size delta that fit in the span. On false, points is left as it was; a delta
// of 0 ends there, since the quotient is not finite.
bool pointsInSpan(double span, double delta, int& points)
{
    double q = span / delta;
    if (!std::isfinite(q))
        return false;
    // Binary fractions can put a quotient such as 90 / 0.3 a hair below the whole number, and
    // cutting it off would lose a point. Within one part in 1e9 it is taken as the whole number,
    // here 300; 4666.67 stays and is cut to 4666.
    const double nearest = std::round(q);
    if (std::abs(q - nearest) <= 1e-9 * std::max(1.0, std::abs(q)))
        q = nearest;
    q = std::trunc(q);
    // Converting a double outside the range of int is undefined in C++, so the check comes before
    // the conversion.
    if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min())
        return false;
    points = int(q);
    return true;
}

// Commas and blanks both separate times, and repeated ones count once. A block past the end of the
// list takes the last time: "1,2" gives 2 for block 5, and "300" serves every block. Empty text
// still splits into one empty item, which reads as 0.
double measuringTime(const QString& times, int i)
{
    QString text = times;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList items = text.simplified().split(QLatin1Char(' '));
    if (i < 0)
        i = 0;
    return (i < items.size() ? items.at(i) : items.last()).toDouble();
}

// One row.

void BlockRowValue::showNode()
{
    // The text is worked out afresh from the energy, so repeated changes of unit do not add up
    // rounding errors in the position.
    double value = fromEv(startEnergy, unit, latticeSpacing);
    if (isRelative) {
        const double edge = fromEv(edgeEnergy, unit, latticeSpacing);
        value -= edge;
        // A position on the edge reads R0, not a rounding residue.
        if (std::abs(value) < 1e-9 * std::max(1.0, std::abs(edge)))
            value = 0.0;
        // A positive distance carries no plus sign: 1100 eV above the edge reads R1100, which
        // readStartPos takes just like R+1100.
        startText = QLatin1Char('R') + formatBlockNumber(value);
    } else {
        startText = formatBlockNumber(value);
    }
}

// The opposite of showNode: the text decides the energy and whether the row is relative, a leading
// R or r marking a distance from the edge. The text itself is left as typed until showNode runs.
void BlockRowValue::readStartPos()
{
    const QString text = startText.trimmed();
    isRelative = text.left(1).toUpper() == QLatin1String("R");
    if (isRelative) {
        const double v = text.mid(1).toDouble();
        if (unit == UnitAngstrom || unit == UnitDegree) {
            // Wavelength and angle are not linear in energy: the typed value
            // is the distance from the edge as this unit measures it, which
            // is what showNode shows.
            startEnergy = toEv(v + fromEv(edgeEnergy, unit, latticeSpacing), unit, latticeSpacing);
        } else {
            // An energy distance converts on its own: in eV, R-300 with an edge at 8980 gives
            // 8680.
            startEnergy = toEv(v, unit, latticeSpacing) + edgeEnergy;
        }
    } else {
        // Text that is not a number reads as 0, without any notice to the caller.
        startEnergy = toEv(text.toDouble(), unit, latticeSpacing);
    }
}

// Changes how the position is written, not where it is; the energy stays.
void BlockRowValue::setRelative(bool relative)
{
    isRelative = relative;
    showNode();
}

// Moves the row with the edge, whether it is shown relative or not: with the edge going from 8980
// to 7112 eV, a start at 8680 goes to 6812. The distance has to be taken before the old edge is
// overwritten.
void BlockRowValue::setEdge(double e)
{
    startEnergy = e + (startEnergy - edgeEnergy);
    edgeEnergy = e;
    showNode();
}

// The energy stays and the text follows, so an angle changes with the crystal while the measured
// position does not.
void BlockRowValue::setLatticeSpacing(double d)
{
    latticeSpacing = d;
    showNode();
}

double BlockRowValue::positionInUnit() const
{
    return fromEv(startEnergy, unit, latticeSpacing);
}

// Text that is not a whole number, such as "12.5", counts as 0, which the set treats as no points
// given.
int BlockRowValue::points() const
{
    return pointsText.toInt();
}

// Unreadable text gives 0 here too, and the set then derives nothing from it.
double BlockRowValue::delta() const
{
    return deltaText.toDouble();
}

bool BlockRowValue::operator==(const BlockRowValue& o) const
{
    // A NaN is unequal to itself, so without this a row holding one would differ from its own
    // copy.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return startText == o.startText && pointsText == o.pointsText && deltaText == o.deltaText
        && same(startEnergy, o.startEnergy) && same(edgeEnergy, o.edgeEnergy)
        && same(latticeSpacing, o.latticeSpacing) && unit == o.unit && isRelative == o.isRelative;
}

// One set.

void BlockSetValue::setup(int newMaxBlocks)
{
    // Throws away the rows there were and starts from fresh ones. The lattice spacing is not reset
    // but handed to the new rows, so it has to be set beforehand.
    edgeEnergy = copperKEdge();
    unit = 0;
    maxBlocks = std::max(0, newMaxBlocks);
    BlockRowValue fresh;
    fresh.latticeSpacing = latticeSpacing;
    // One row more than blocks, because a block ends at the start of the next row and the last
    // block needs one too.
    rows.assign(std::size_t(maxBlocks) + 1, fresh);
    for (BlockRowValue& r : rows)
        r.setEdge(edgeEnergy);
    // A count that no longer leaves room for an end row goes back to 0, which stands for no count
    // given.
    if (blockCount >= rowCount())
        blockCount = 0;
}

// Count n needs row n as its end row, so a count without that row is ignored and the old one
// stays. Rows behind the end keep their contents and come back when the count grows.
void BlockSetValue::setBlockCount(int n)
{
    if (n < 1 || n >= rowCount())
        return;
    blockCount = n;
}

// With 4 blocks, row 0 is the first, rows 1 to 3 are inner and row 4 is the end. Without a count
// there is no end row.
int BlockSetValue::rowKind(int i) const
{
    if (i == 0)
        return BlockRowValue::FirstRow;
    return i == blockCount && blockCount > 0 ? BlockRowValue::EndRow : BlockRowValue::InnerRow;
}

bool BlockSetValue::rowVisible(int i) const
{
    // Row 0 titles the set and is always shown; a set never given a count
    // shows every row, as the form does before its first count.
    return i == 0 || blockCount == 0 || i <= blockCount;
}

// The energies stay; texts and steps are rewritten in the new unit. For a block with points the
// step comes from its width, so the point count survives the change.
void BlockSetValue::setUnit(int newUnit)
{
    // Needed below to read a step without points as it was meant before the change.
    const int oldUnit = unit;
    unit = newUnit;
    for (BlockRowValue& r : rows) {
        r.unit = newUnit;
        r.showNode();
    }
    for (int i = 0; i < blockCount && i < rowCount(); ++i) {
        BlockRowValue& r = rows[std::size_t(i)];
        const int p = r.points();
        if (p != 0) {
            setDeltaFromPoints(i, p);
            continue;
        }
        // Without points the width gives no step: the step as it was is
        // converted at the block's start instead.
        const double d = r.delta();
        if (d == 0.0)
            continue;
        const double start = r.startEnergy;
        const double ls = latticeSpacing;
        // Takes the position one step after the start through eV into the new unit and subtracts
        // the start there. From 8680 eV a step of 5 eV becomes about -0.00082 angstrom: the sign
        // turns, as wavelength falls when energy rises.
        const double step = fromEv(toEv(fromEv(start, oldUnit, ls) + d, oldUnit, ls), newUnit, ls)
            - fromEv(start, newUnit, ls);
        // A result that is not finite leaves the old step text in place.
        if (std::isfinite(step))
            r.deltaText = formatBlockNumber(step);
    }
}

void BlockSetValue::setEdge(double e)
{
    edgeEnergy = e;
    for (BlockRowValue& r : rows)
        r.setEdge(e);
}

void BlockSetValue::setLatticeSpacing(double d)
{
    // The set and its rows both hold the spacing and have to agree: width works with the set's,
    // the texts with the row's.
    latticeSpacing = d;
    for (BlockRowValue& r : rows)
        r.setLatticeSpacing(d);
}

void BlockSetValue::setRelative(bool relative)
{
    for (BlockRowValue& r : rows)
        r.setRelative(relative);
}

void BlockSetValue::showNodes()
{
    for (BlockRowValue& r : rows)
        r.showNode();
}

// Fills the set from positions, points and steps given in eV, whatever unit it shows. A caller
// gives points or steps and the other is derived; where a block has both, a step other than 0 is
// applied last and decides the points.
void BlockSetValue::setBlocks(
    int n, const QStringList& starts, const QVector<int>& points, const QVector<double>& deltas)
{
    const int shownUnit = unit;
    // The texts below are read in the set's unit, so it has to be eV until they are in.
    setUnit(UnitEv);
    setBlockCount(n);
    // The starts come before points and steps, because the width of a block needs the start of the
    // following row.
    for (int i = 0; i < starts.size() && i < rowCount(); ++i) {
        BlockRowValue& r = rows[std::size_t(i)];
        r.startText = starts[i];
        r.readStartPos();
        // Brings the text into the row's own form: R+500 is kept as R500.
        r.showNode();
    }
    for (int i = 0; i < points.size() && i < rowCount(); ++i) {
        rows[std::size_t(i)].pointsText = QString::number(points[i]);
        if (points[i] != 0)
            setDeltaFromPoints(i, points[i]);
    }
    for (int i = 0; i < deltas.size() && i < rowCount(); ++i) {
        rows[std::size_t(i)].deltaText = formatBlockNumber(deltas[i]);
        if (deltas[i] != 0.0)
            setPointsFromDelta(i, deltas[i]);
    }
    // Besides going back to the unit shown, this works out the steps again from the points, even
    // when the unit was eV all along: a step of 0.3 over 1400 eV gives 4666 points and then reads
    // 0.300043.
    setUnit(shownUnit);
}

// To be called after the points text of a block has changed; the step follows. The end row has
// neither points nor step and is turned away, as are the rows behind it.
void BlockSetValue::pointsEdited(int i)
{
    if (i < 0 || i >= blockCount || i >= rowCount())
        return;
    const int p = rows[std::size_t(i)].points();
    if (p != 0)
        setDeltaFromPoints(i, p);
}

// The reverse of pointsEdited. The typed step stays as it is, even when the cut-off point count
// does not fill the block exactly.
void BlockSetValue::deltaEdited(int i)
{
    if (i < 0 || i >= blockCount || i >= rowCount())
        return;
    const double d = rows[std::size_t(i)].delta();
    if (d != 0.0)
        setPointsFromDelta(i, d);
}

// Signed, in the set's unit: where wavelength or angle falls from one row to the next, the width
// is negative, and so is the step made from it. A row without a successor has width 0.
double BlockSetValue::width(int i) const
{
    if (i < 0 || i + 1 >= rowCount())
        return 0.0;
    return fromEv(rows[std::size_t(i) + 1].startEnergy, unit, latticeSpacing)
        - fromEv(rows[std::size_t(i)].startEnergy, unit, latticeSpacing);
}

// A width of 260 with 40 points gives 6.5. A result that is not finite, as from 0 points, leaves
// the step text alone.
void BlockSetValue::setDeltaFromPoints(int i, int points)
{
    if (i + 1 >= rowCount())
        return;
    const double d = width(i) / points;
    if (std::isfinite(d))
        rows[std::size_t(i)].deltaText = formatBlockNumber(d);
}

// The points text stays as it was when the span and the step give no usable count.
void BlockSetValue::setPointsFromDelta(int i, double delta)
{
    if (i + 1 >= rowCount())
        return;
    int p = 0;
    if (pointsInSpan(width(i), delta, p))
        rows[std::size_t(i)].pointsText = QString::number(p);
}

bool BlockSetValue::operator==(const BlockSetValue& o) const
{
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return rows == o.rows && maxBlocks == o.maxBlocks && blockCount == o.blockCount
        && unit == o.unit && same(edgeEnergy, o.edgeEnergy)
        && same(latticeSpacing, o.latticeSpacing);
}

// One entry.

EntryValue EntryValue::newEntry()
{
    EntryValue e;
    e.holderNo = QString();
    e.sampleId = QStringLiteral("S001");
    e.comment = QStringLiteral("Cu Reference");
    e.dataFile = QStringLiteral("Cu-0001.dat");
    e.targetElm = QStringLiteral("Cu");
    e.blockDefFile = QStringLiteral("MyBlock.prm");
    // Times and count begin with the step scan's values, because selectScanType puts them away as
    // such when the first scan type is the quick one.
    e.measTimes = QStringLiteral("1,1,1,1");
    e.blocks = 4;
    e.blockUnit = UnitEv;

    e.measDark = firstChoice(darkOptions);
    e.tuning = firstChoice(tuneOptions);
    e.scanType = firstChoice(scanTypeOptions);
    e.measMode = firstChoice(measModeOptions);
    e.blockDefType = firstChoice(blkSetupOptions);
    e.stdBlockType = firstChoice(stdTypeOptions);
    e.monoCrystal = 0;

    e.keptStepTimes = QStringLiteral("1,1,1,1");
    e.keptQuickTimes = QStringLiteral("300");
    e.keptStepBlockCount = 4;

    // setup hands the spacing to the rows it makes, so it comes first.
    e.stepBlocks.latticeSpacing = e.latticeSpacing();
    e.quickBlocks.latticeSpacing = e.latticeSpacing();
    e.stepBlocks.setup(blocksMaximum);
    e.quickBlocks.setup(blocksMaximum);

    // From here the entry goes through the same methods as a later change of its fields, so that
    // flags, sets and kept values agree from the start.
    e.targetChanged();
    e.selectScanType(e.scanType);
    e.selectBlockDefType(e.blockDefType);
    e.selectStdBlockType(e.stdBlockType);
    e.quickBlocks.setUnit(e.blockUnit);
    e.stepBlocks.setUnit(e.blockUnit);
    // The standard type has given the two sets counts of their own; this puts both on the entry's
    // count.
    e.requestBlocks(e.blocks);
    return e;
}

int EntryValue::targetAtomicNumber() const
{
    const int number = targetRecord(targetElm).number;
    return number > 0 ? number : -1;
}

ElementData EntryValue::targetElement() const
{
    return targetRecord(targetElm);
}

int EntryValue::defaultEdgeIndex() const
{
    return crystals.defaultEdgeIndex(targetRecord(targetElm));
}

int EntryValue::edgeIndex() const
{
    // Tries the text as an edge name, then as a number, then falls back to the default edge of the
    // element. Unreadable text ends there just like empty text; setValues uses isEdgeText to tell
    // the two apart.
    const int byName = xrayData.edgeIndex(targetCore);
    if (byName >= 0)
        return byName;
    // The form's help offers the edge numbers 0 to 3 as well as the names.
    bool isNumber = false;
    const int number = targetCore.trimmed().toInt(&isNumber);
    if (isNumber && number >= 0 && number < xrayData.edgeNames().size())
        return number;
    return defaultEdgeIndex();
}

double EntryValue::edgeEnergy() const
{
    const ElementData& element = targetRecord(targetElm);
    const int g = edgeIndex();
    // The same value a record without edges gives, -1 keV times 1000, so callers see one mark for
    // no edge.
    if (g < 0 || g >= ElementData::slotCount)
        return -1000.0;
    return element.edges[std::size_t(g)].value * 1000.0;
}

// Anything but the step scan means the quick set, also the -1 of an empty scan type table.
const BlockSetValue& EntryValue::activeBlocks() const
{
    return scanType == StepScan ? stepBlocks : quickBlocks;
}

BlockSetValue& EntryValue::activeBlocks()
{
    return scanType == StepScan ? stepBlocks : quickBlocks;
}

// value() returns empty text for an index outside the labels, such as -1; the other label texts
// below rely on this too.
QString EntryValue::measDarkText() const
{
    return darkOptions.labels.value(measDark);
}

QString EntryValue::tuningText() const
{
    return tuneOptions.labels.value(tuning);
}

QString EntryValue::monoCrystalText() const
{
    // The index is one above the crystal's place in the list: 0 is the automatic choice, written
    // "-", and 1 is the first crystal.
    if (monoCrystal == 0)
        return QStringLiteral("-");
    return monoCrystal > 0 && monoCrystal - 1 < crystals.count() ? crystals.at(monoCrystal - 1).name
                                                                 : QString();
}

QString EntryValue::scanTypeText() const
{
    return scanTypeOptions.labels.value(scanType);
}

QString EntryValue::measModeText() const
{
    return measModeOptions.labels.value(measMode);
}

QString EntryValue::blockDefTypeText() const
{
    return blkSetupOptions.labels.value(blockDefType);
}

QString EntryValue::stdBlockTypeText() const
{
    return stdTypeOptions.labels.value(stdBlockType);
}

QString EntryValue::blockUnitText() const
{
    return units.unitNames.value(blockUnit);
}

void EntryValue::showAllNodes()
{
    quickBlocks.showNodes();
    stepBlocks.showNodes();
}

void EntryValue::targetChanged()
{
    // The set that is not active follows too, so that it fits when the scan type changes. An
    // unknown element gives -1000 eV and the rows move along, but their distances from the edge
    // are kept, and the next known target brings them back.
    const double e = edgeEnergy();
    quickBlocks.setEdge(e);
    stepBlocks.setEdge(e);
    // The automatic crystal follows the edge, and angles follow the crystal.
    if (monoCrystal == 0)
        selectCrystalForTarget();
}

double EntryValue::latticeSpacing() const
{
    // Without a valid chosen crystal, the spacing comes from the crystal chosen for the edge
    // energy, and from the default when the list offers none.
    if (monoCrystal > 0 && monoCrystal - 1 < crystals.count())
        return crystals.at(monoCrystal - 1).d;
    if (crystals.isEmpty())
        return Units::defaultD;
    const int i = crystals.autoChoice(edgeEnergy());
    return i >= 0 && i < crystals.count() ? crystals.at(i).d : Units::defaultD;
}

void EntryValue::selectCrystalForTarget()
{
    const double d = latticeSpacing();
    quickBlocks.setLatticeSpacing(d);
    stepBlocks.setLatticeSpacing(d);
}

void EntryValue::selectCrystal(int idx)
{
    monoCrystal = idx;
    selectCrystalForTarget();
}

void EntryValue::setCrystalByName(const QString& name)
{
    // An unknown name comes back as -1 and so turns into 0, the automatic choice.
    const int idx = crystals.indexOfName(name) + 1;
    if (idx != monoCrystal)
        selectCrystal(idx);
}

// Puts away the times of the scan type being left and takes out those of the new one. Call it only
// on a real change: choosing the quick scan twice would store the quick scan's times and count as
// the step scan's.
void EntryValue::selectScanType(int idx)
{
    // Set first, because requestBlocks derives the visible set from it.
    scanType = idx;
    if (idx == QuickScan) {
        if (measModeOptions.count() > 0)
            measMode = 0;
        measModeEnabled = false;
        // Saved before requestBlocks(1) overwrites it. The quick scan's count has no such copy, as
        // a switch to it starts with one block.
        keptStepBlockCount = blocks;
        requestBlocks(1);
        // With a new entry's values, "1,1,1,1" is put away and "300" comes into use; the step
        // branch does the reverse.
        keptStepTimes = measTimes;
        measTimes = keptQuickTimes;
    } else if (idx == StepScan) {
        measModeEnabled = true;
        requestBlocks(keptStepBlockCount);
        keptQuickTimes = measTimes;
        measTimes = keptStepTimes;
    }
}

void EntryValue::requestBlocks(int val)
{
    // Each set has rows for one block less than the Blocks field allows.
    if (val < 1 || val >= blocksMaximum)
        return;
    // Both sets get the count, so that blocks holds for whichever is active. A refused value
    // leaves count and visibility untouched.
    blocks = val;
    quickVisible = scanType == QuickScan;
    quickBlocks.setBlockCount(val);
    stepVisible = scanType == StepScan;
    stepBlocks.setBlockCount(val);
}

void EntryValue::selectBlockDefType(int idx)
{
    blockDefType = idx;
    // Only the state of the frames changes here; blocks and file name stay, so going back to an
    // earlier setup loses nothing. An index that is none of the three leaves the frames as they
    // were.
    switch (idx) {
    case StandardSetup:
        stdFrameEnabled = true;
        fileFrameVisible = false;
        userFrameEnabled = false;
        break;
    case FileSetup:
        stdFrameEnabled = false;
        fileFrameVisible = true;
        userFrameEnabled = false;
        break;
    case UserSetup:
        stdFrameEnabled = true;
        fileFrameVisible = false;
        userFrameEnabled = true;
        break;
    default:
        break;
    }
}

void EntryValue::selectStdBlockType(int idx)
{
    stdBlockType = idx;
    // Such an index, -1 for an empty table for instance, is remembered but leaves the blocks
    // alone.
    if (idx < 0 || idx > 2)
        return;
    const StandardBlocks& type = standardBlocks(idx);
    // Overwrites the rows of both sets. The point lists are empty, so the steps decide the points.
    // The entry's own count does not change here, and the callers apply it afterwards.
    quickBlocks.setBlocks(1, type.quickStarts, {}, { quickStandardDelta });
    stepBlocks.setBlocks(type.stepDeltas.size(), type.stepStarts, {}, type.stepDeltas);
}

void EntryValue::selectBlockUnit(int idx)
{
    blockUnit = idx;
    quickBlocks.setUnit(idx);
    stepBlocks.setUnit(idx);
}

void EntryValue::setRelative(bool relative)
{
    quickBlocks.setRelative(relative);
    stepBlocks.setRelative(relative);
}

double EntryValue::measuringTimeOf(int i) const
{
    return measuringTime(measTimes, i);
}

// Writes the items in the order of ValueIndex, then three per block of the active set; with 4
// blocks that makes 30. The inactive set is left out, and so is the end position, which
// placeEndRow works out again on reading. The edge is written by its name even where the entry
// chose it, so reading the list back fixes that choice.
QStringList EntryValue::getValues() const
{
    const ElementData& element = targetRecord(targetElm);
    QStringList values;
    values.reserve(FirstBlockItem + 3 * blocks);
    values << holderNo << sampleId << comment << refSample
           << dataFile
           // The symbol, also for an element typed by number: reading the
           // list back must find the element again.
           << (element.number > 0 ? element.name : QString())
           << xrayData.edgeNames().value(edgeIndex()) << measDarkText() << tuningText()
           << monoCrystalText() << scanTypeText() << measModeText() << blockDefTypeText()
           << stdBlockTypeText() << blockDefFile << measTimes << QString::number(blocks)
           << blockUnitText();
    const BlockSetValue& set = activeBlocks();
    for (int i = 0; i < blocks && i < set.rowCount(); ++i) {
        const BlockRowValue& r = set.rows[std::size_t(i)];
        values << r.startText << r.pointsText << r.deltaText;
    }
    return values;
}

// Tells whether both entries would write the same list, building the lists only when the members
// leave it open. The inactive set, kept values, frame flags and import messages do not count.
bool EntryValue::sameValues(const EntryValue& o) const
{
    // A field written as it is that differs makes the lists differ.
    if (holderNo != o.holderNo || sampleId != o.sampleId || comment != o.comment
        || refSample != o.refSample || dataFile != o.dataFile || blockDefFile != o.blockDefFile
        || measTimes != o.measTimes || blocks != o.blocks)
        return false;
    // Equal members make equal lists.
    if (targetElm == o.targetElm && targetCore == o.targetCore && measDark == o.measDark
        && tuning == o.tuning && monoCrystal == o.monoCrystal && scanType == o.scanType
        && measMode == o.measMode && blockDefType == o.blockDefType
        && stdBlockType == o.stdBlockType && blockUnit == o.blockUnit
        && activeBlocks() == o.activeBlocks())
        return true;
    // Members that differ may still be written alike (an element by its
    // symbol or its number, say).
    return getValues() == o.getValues();
}

namespace {

// The last block of an imported set ends where its points and step take it.
void placeEndRow(BlockSetValue& set, int count)
{
    // count is also the index of the end row, which has to exist.
    if (count < 1 || count >= set.rowCount())
        return;
    const BlockRowValue& last = set.rows[std::size_t(count) - 1];
    BlockRowValue& end = set.rows[std::size_t(count)];
    bool pointsOk = false;
    bool deltaOk = false;
    const int points = last.pointsText.toInt(&pointsOk);
    const double delta = last.deltaText.toDouble(&deltaOk);
    // Without a readable step and at least one point there is no end to work out, and the end row
    // stays where it was. A negative step is fine, as for angles that fall.
    if (!pointsOk || !deltaOk || points <= 0 || !std::isfinite(delta))
        return;
    // A last block from 9480 eV with 100 points of 6 ends at 10080; with the edge at 8980 that
    // reads R1100.
    const double endInUnit = last.positionInUnit() + points * delta;
    if (!std::isfinite(endInUnit))
        return;
    if (last.isRelative) {
        const double edgeInUnit = fromEv(last.edgeEnergy, last.unit, last.latticeSpacing);
        end.startText = QLatin1Char('R') + formatBlockNumber(endInUnit - edgeInUnit);
    } else {
        end.startText = formatBlockNumber(endInUnit);
    }
    // The energy is taken from the rounded text, as for the rows that are read from the list.
    end.readStartPos();
}

// Captions of the columns of the choice fields, as the form shows them.
const char* itemCaption(int item)
{
    // QT_TRANSLATE_NOOP only marks a caption for translation and returns it as it stands. A
    // finding keeps this plain form as its field, while the message shows it translated.
    switch (item) {
    case TargetCoreItem:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "Target Edge");
    case MeasDarkItem:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "M. Dark");
    case TuningItem:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "Tuning");
    case MonoCrystalItem:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "Mono. Cryst.");
    case ScanTypeItem:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "Scan Type");
    case MeasModeItem:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "Meas. Mode");
    case BlockDefTypeItem:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "Block Def. Type");
    case StdBlockTypeItem:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "Std. Type");
    case BlockUnitItem:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "Unit");
    default:
        return QT_TRANSLATE_NOOP("ScheduleEdit", "Blocks");
    }
}

// Whether a table names the text: one of its spellings, or, for a table
// without choices, the empty text such an entry writes.
bool namedBy(const OptionTable& table, const QString& text)
{
    if (table.count() == 0)
        return text.isEmpty();
    bool found = false;
    table.indexOf(text, found);
    return found;
}

// The edge texts an entry takes: an edge name, an edge number, or none (the
// entry chooses).
bool isEdgeText(const QString& text)
{
    // Accepts what edgeIndex understands, and the two have to change together: otherwise an edge
    // the entry uses would be reported, or an ignored one passed over in silence.
    if (text.trimmed().isEmpty() || xrayData.edgeIndex(text) >= 0)
        return true;
    bool isNumber = false;
    const int number = text.trimmed().toInt(&isNumber);
    return isNumber && number >= 0 && number < xrayData.edgeNames().size();
}

QStringList crystalChoices()
{
    // "-" comes first, as it stands for index 0 in monoCrystal.
    QStringList names { QStringLiteral("-") };
    for (int i = 0; i < crystals.count(); ++i)
        names << crystals.at(i).name;
    return names;
}

} // namespace

bool EntryValue::setValues(const QStringList& values, QStringList& errors, QStringList& warnings)
{
    return setValues(values, 0, errors, warnings);
}

// Applies the items that are there and leaves the entry's values for the rest; an error does not
// stop the reading or undo what was applied. Messages are added to the caller's lists, so errors
// already in them also make the result false.
bool EntryValue::setValues(
    const QStringList& values, int line, QStringList& errors, QStringList& warnings)
{
    const int size = values.size();
    auto has = [size](int i) { return i < size; };
    // Items whose text names none of their field's choices, with the choices.
    QVector<QPair<int, QStringList>> unread;
    const auto readChoice = [&](int item, bool named, const QStringList& choices) {
        if (!named)
            unread.append({ item, choices });
    };

    if (has(HolderNoItem))
        holderNo = values[HolderNoItem];
    if (has(SampleIdItem))
        sampleId = values[SampleIdItem];
    // value() gives empty text past the end, so a list that is too short is reported like an empty
    // field. One of the two names is enough.
    if (values.value(HolderNoItem).isEmpty() && values.value(SampleIdItem).isEmpty())
        errors << tr("Holder No. or Sample ID must be specified.");
    if (has(CommentItem))
        comment = values[CommentItem];
    if (has(RefSampleItem))
        refSample = values[RefSampleItem];
    if (has(DataFileItem))
        dataFile = values[DataFileItem];
    if (has(TargetElmItem))
        targetElm = values[TargetElmItem];
    if (values.value(TargetElmItem).isEmpty())
        errors << tr("Target Element must be specified.");
    if (has(TargetCoreItem)) {
        targetCore = values[TargetCoreItem];
        readChoice(TargetCoreItem, isEdgeText(targetCore), xrayData.edgeNames());
    }
    // After element and edge, as the energy depends on both, and before the block rows: setEdge
    // moves absolute positions as well and would shift starts already read.
    targetChanged();

    // A choice takes effect only when it differs from the one in place.
    if (has(MeasDarkItem)) {
        measDark = choiceFor(darkOptions, values[MeasDarkItem], measDark);
        readChoice(MeasDarkItem, namedBy(darkOptions, values[MeasDarkItem]), darkOptions.labels);
    }
    if (has(TuningItem)) {
        tuning = choiceFor(tuneOptions, values[TuningItem], tuning);
        readChoice(TuningItem, namedBy(tuneOptions, values[TuningItem]), tuneOptions.labels);
    }
    if (has(MonoCrystalItem)) {
        const QString& name = values[MonoCrystalItem];
        setCrystalByName(name);
        readChoice(MonoCrystalItem, name == QLatin1String("-") || crystals.indexOfName(name) >= 0,
            crystalChoices());
    }
    // Comes before mode, times and count, because a switch resets them: the quick scan sets mode
    // 0, one block and its kept times, which the items below then replace.
    if (has(ScanTypeItem)) {
        const int idx = choiceFor(scanTypeOptions, values[ScanTypeItem], scanType);
        if (idx != scanType)
            selectScanType(idx);
        readChoice(
            ScanTypeItem, namedBy(scanTypeOptions, values[ScanTypeItem]), scanTypeOptions.labels);
    }
    if (has(MeasModeItem)) {
        measMode = choiceFor(measModeOptions, values[MeasModeItem], measMode);
        readChoice(
            MeasModeItem, namedBy(measModeOptions, values[MeasModeItem]), measModeOptions.labels);
    }
    if (has(BlockDefTypeItem)) {
        const int idx = choiceFor(blkSetupOptions, values[BlockDefTypeItem], blockDefType);
        if (idx != blockDefType)
            selectBlockDefType(idx);
        readChoice(BlockDefTypeItem, namedBy(blkSetupOptions, values[BlockDefTypeItem]),
            blkSetupOptions.labels);
    }
    // A new standard type rewrites the rows of both sets, so it has to come before the count and
    // the rows of the list.
    if (has(StdBlockTypeItem)) {
        const int idx = choiceFor(stdTypeOptions, values[StdBlockTypeItem], stdBlockType);
        if (idx != stdBlockType)
            selectStdBlockType(idx);
        readChoice(StdBlockTypeItem, namedBy(stdTypeOptions, values[StdBlockTypeItem]),
            stdTypeOptions.labels);
    }
    if (has(BlockDefFileItem))
        blockDefFile = values[BlockDefFileItem];
    if (has(MeasTimesItem))
        measTimes = values[MeasTimesItem];

    bool countAccepted = true;
    if (has(BlocksItem)) {
        const int requested = values[BlocksItem].toInt();
        // Text that is not a whole number reads as 0 and is caught here too. It is a warning, not
        // an error, since the entry goes on with the count it had.
        if (requested < 1 || requested >= blocksMaximum) {
            countAccepted = false;
            warnings << tr("Block count \"%1\" is out of range 1 to %2; %3 blocks kept.")
                            .arg(values[BlocksItem])
                            .arg(blocksMaximum - 1)
                            .arg(blocks);
        } else {
            requestBlocks(requested);
        }
    }
    // The unit comes before the rows, because their positions are read in it and a later change
    // would rewrite the texts. The name has to match exactly, including case.
    if (has(BlockUnitItem)) {
        const int u = units.unitNames.indexOf(values[BlockUnitItem]);
        if (u >= 0 && u != blockUnit)
            selectBlockUnit(u);
        readChoice(BlockUnitItem, u >= 0, units.unitNames);
    }

    QVector<ImportFinding> found;
    const auto lineFinding = [&found](const QString& field, const QString& message) {
        ImportFinding f;
        f.field = field;
        f.message = message;
        found.append(f);
    };
    if (size < FirstBlockItem) {
        // Without its fixed fields a line describes no measurement: the
        // entry's own values would stand in for what the line leaves out.
        if (line > 0) {
            lineFinding(QString(),
                tr("Line %1 holds %2 of the %3 fields of a schedule line; the missing "
                   "fields keep a new entry's values.")
                    .arg(line)
                    .arg(size)
                    .arg(int(FirstBlockItem)));
        } else {
            lineFinding(QString(),
                tr("The values list holds %1 of the %2 fields of a schedule line; the "
                   "missing fields keep their values.")
                    .arg(size)
                    .arg(int(FirstBlockItem)));
        }
    }

    BlockSetValue& set = activeBlocks();
    // Keeps the index of the end row inside the set.
    const int count = std::min(blocks, set.rowCount() - 1);
    if (has(BlocksItem) && countAccepted && size < FirstBlockItem + 3 * count) {
        // Counts complete blocks: 25 items leave 7 after the fixed fields, which makes 2. The loop
        // below still applies the single item of the third. After a refused count this check is
        // skipped, because the list was not written for the count that was kept.
        const int given = std::max(0, size - FirstBlockItem) / 3;
        if (blockDefType == UserSetup && size >= FirstBlockItem) {
            // Blocks of the user's own are sent as they stand.
            lineFinding(QString::fromLatin1(itemCaption(BlocksItem)),
                line > 0 ? tr("Line %1 holds %2 of %3 blocks; the other blocks keep a new entry's "
                              "values.")
                               .arg(line)
                               .arg(given)
                               .arg(count)
                         : tr("The values list holds %1 of %2 blocks; the other blocks keep their "
                              "values.")
                               .arg(given)
                               .arg(count));
        } else if (size >= FirstBlockItem) {
            // For the other setups missing blocks are a warning, which leaves the result true,
            // while a finding would turn it false.
            warnings << tr("The values list holds %1 of %2 blocks; the other blocks keep their "
                           "values.")
                            .arg(given)
                            .arg(count);
        }
    }
    // Points and step are taken as they stand, without deriving one from the other, and the start
    // text is not reformatted, so that getValues writes back what was read.
    for (int i = 0; i < count; ++i) {
        const int at = FirstBlockItem + 3 * i;
        BlockRowValue& r = set.rows[std::size_t(i)];
        if (has(at)) {
            r.startText = values[at];
            r.readStartPos();
        }
        if (has(at + 1))
            r.pointsText = values[at + 1];
        if (has(at + 2))
            r.deltaText = values[at + 2];
    }
    // The list carries no end position: the last block ends where its points
    // and step take it, not wherever the entry's end row stood before.
    if (count > 0 && has(FirstBlockItem + 3 * count - 1))
        placeEndRow(set, count);

    if (!unread.isEmpty()) {
        // What the entry shows instead is known once every item is applied.
        const QStringList now = getValues();
        for (const auto& u : qAsConst(unread)) {
            ImportFinding f;
            // The item is the position in both lists: in values it finds the text that was given,
            // in now the one in force.
            f.item = u.first;
            f.field = QString::fromLatin1(itemCaption(u.first));
            f.shown = now.value(u.first);
            const QString choices = u.second.join(QStringLiteral(", "));
            f.message = line > 0
                ? tr("Line %1, %2: \"%3\" is not one of the choices (%4); \"%5\" is shown "
                     "instead.")
                      .arg(QString::number(line), tr(itemCaption(u.first)), values[u.first],
                          choices, f.shown)
                : tr("%1: \"%2\" is not one of the choices (%3); \"%4\" is shown instead.")
                      .arg(tr(itemCaption(u.first)), values[u.first], choices, f.shown);
            found.append(std::move(f));
        }
    }
    // Findings count as errors too, so the result is false for them and a caller that looks at
    // errors alone misses none.
    for (const ImportFinding& f : qAsConst(found))
        errors << f.message;

    // The parameters hide the members of the same names, hence this->.
    this->errors = errors;
    this->warnings = warnings;
    importErrors = errors;
    importWarnings = warnings;
    importFindings = found;
    return errors.isEmpty();
}

bool ImportFinding::operator==(const ImportFinding& o) const
{
    return item == o.item && field == o.field && shown == o.shown && message == o.message;
}

// Stricter than sameValues: kept values, the inactive set, frame flags and messages count as well,
// so entries that write the same list can differ here. A member added to the entry needs a place
// in this comparison.
bool EntryValue::operator==(const EntryValue& o) const
{
    return holderNo == o.holderNo && sampleId == o.sampleId && comment == o.comment
        && refSample == o.refSample && dataFile == o.dataFile && targetElm == o.targetElm
        && targetCore == o.targetCore && measDark == o.measDark && tuning == o.tuning
        && monoCrystal == o.monoCrystal && scanType == o.scanType && measMode == o.measMode
        && blockDefType == o.blockDefType && stdBlockType == o.stdBlockType
        && blockDefFile == o.blockDefFile && measTimes == o.measTimes && blocks == o.blocks
        && blockUnit == o.blockUnit && exec == o.exec && keptStepBlockCount == o.keptStepBlockCount
        && keptStepTimes == o.keptStepTimes && keptQuickTimes == o.keptQuickTimes
        && stepBlocks == o.stepBlocks && quickBlocks == o.quickBlocks
        && measModeEnabled == o.measModeEnabled && quickVisible == o.quickVisible
        && stepVisible == o.stepVisible && stdFrameEnabled == o.stdFrameEnabled
        && fileFrameVisible == o.fileFrameVisible && userFrameEnabled == o.userFrameEnabled
        && errors == o.errors && warnings == o.warnings && importErrors == o.importErrors
        && importWarnings == o.importWarnings && importFindings == o.importFindings;
}
