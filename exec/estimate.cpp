/*
 * Predicts how long schedule entries take and learns the overheads from timed runs. Each entry is
 * reduced to an EntryCost (moves, keV, nominal seconds, points), which the rates in Overheads then
 * turn into seconds. OverheadLearner keeps only running sums and refits the rates by least squares
 * after each entry. The five rates are kept in QSettings, while the standard scans come from the
 * configuration.
 */
#include "estimate.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "exec/scanplan.h"
#include "text/items.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Measurement types the executor sends for the entry's standard types.
constexpr int standardTypes = 3;

// The standard set the target measures, or nullptr when the entry sends blocks.
const StandardScan* standardScanOf(const EntryValue& e, const Overheads& o)
{
    if (e.blockDefType != EntryValue::StandardSetup)
        return nullptr;
    // The executor sends XAFS for any type it does not know.
    const int type = e.stdBlockType >= 0 && e.stdBlockType < standardTypes ? e.stdBlockType : 0;
    return &o.standardScans[std::size_t(type)];
}

// Leaves out untouched on failure, so callers keep their default. Empty text, negative numbers,
// infinities and NaN are refused.
bool readSeconds(const QString& text, double& out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        return false;
    out = v;
    return true;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("Estimate", text);
}

} // namespace

std::array<StandardScan, 3> Overheads::defaultStandardScans()
{
    // XAFS: 34, 160, 175 points of 1 s and 150 of 2 s; XANES: 40, 160 and 45
    // points of 1 s; EXAFS: 34 and 215 points of 1 s, 200 of 2 s. A Quick
    // scan sweeps each block in one point's time.
    return { { { 5, 669, 519 }, { 3, 245, 245 }, { 4, 649, 449 } } };
}

// A line holds type, quick seconds, step seconds and points; the type is an option name or its
// number, 0 to 2. A line with a bad item is skipped whole, and a later line for the same type
// wins.
void readStandardScans(const Config& store, Overheads& o)
{
    for (const QString& line : store.lines(QStringLiteral("STD_SCAN_TIME"))) {
        QStringList items;
        QString rest = line;
        while (!rest.trimmed().isEmpty()) {
            QString item;
            rest = takeItem(rest, item);
            items << item;
        }
        if (items.size() < 4)
            continue;
        bool found = false;
        int type = stdTypeOptions.indexOf(items.at(0), found);
        if (!found)
            type = items.at(0).toInt(&found);
        StandardScan scan;
        bool pointsOk = false;
        scan.stepPoints = items.at(3).toInt(&pointsOk);
        if (!found || type < 0 || type >= standardTypes
            || !readSeconds(items.at(1), scan.quickSeconds)
            || !readSeconds(items.at(2), scan.stepSeconds) || !pointsOk || scan.stepPoints < 0)
            continue;
        o.standardScans[std::size_t(type)] = scan;
    }
}

bool movesBefore(const EntryValue& e, const EntryValue* before)
{
    // As the executor decides: by the first row's position in the row's unit.
    if (!before || before->activeBlocks().rows.empty())
        return true;
    const std::vector<BlockRowValue>& rows = e.activeBlocks().rows;
    // An entry without rows counts as position 0.
    const double first = rows.empty() ? 0.0 : rows.front().positionInUnit();
    return !(before->activeBlocks().rows.front().positionInUnit() == first);
}

// Returns keV, or -1 when the distance is unknown. First rows at 7100 and 8300 give 1.2.
double moveDistance(const EntryValue& e, const EntryValue* before)
{
    if (!before)
        return -1;
    const auto firstEnergy = [](const EntryValue& v) {
        const std::vector<BlockRowValue>& rows = v.activeBlocks().rows;
        return rows.empty() ? 0.0 : rows.front().startEnergy;
    };
    const double keV = std::abs(firstEnergy(e) - firstEnergy(*before)) / 1000;
    return std::isfinite(keV) ? keV : -1;
}

double nominalMeasuringTime(const EntryValue& e, const Overheads& o)
{
    const bool quick = e.scanType == EntryValue::QuickScan;
    if (const StandardScan* standard = standardScanOf(e, o))
        return quick ? standard->quickSeconds : standard->stepSeconds;
    if (!sendsBlocks(e))
        return 0;
    // Set-ups that send no blocks leave the target with what it had, which
    // nothing here knows.
    double seconds = 0;
    for (int i = 0, n = blocksSent(e); i < n; ++i) {
        const BlockCommand block = blockCommand(e, i);
        // With 0.0 as the first argument, std::max turns NaN into 0 as well as negative times. An
        // infinite time passes and is caught by the check at the end.
        const double time = std::max(0.0, block.seconds);
        seconds += quick ? time : time * std::max(0, block.points);
    }
    return std::isfinite(seconds) ? seconds : 0;
}

int measuredPoints(const EntryValue& e, const Overheads& o)
{
    if (e.scanType == EntryValue::QuickScan)
        return 0;
    if (const StandardScan* standard = standardScanOf(e, o))
        return standard->stepPoints;
    if (!sendsBlocks(e))
        return 0;
    // Summed in 64 bits and capped on return, so that large point counts cannot overflow int.
    qint64 points = 0;
    for (int i = 0, n = blocksSent(e); i < n; ++i)
        points += std::max(0, blockCommand(e, i).points);
    return int(std::min<qint64>(points, std::numeric_limits<int>::max()));
}

EntryCost& EntryCost::operator+=(const EntryCost& c)
{
    entries += c.entries;
    moves += c.moves;
    movedKeV += c.movedKeV;
    nominal += c.nominal;
    points += c.points;
    return *this;
}

EntryCost& EntryCost::operator-=(const EntryCost& c)
{
    entries -= c.entries;
    moves -= c.moves;
    movedKeV -= c.movedKeV;
    nominal -= c.nominal;
    points -= c.points;
    return *this;
}

// A move of unknown length still counts as a move but adds 0 keV, since -1 would shorten the
// total.
EntryCost entryCost(const EntryValue& e, const EntryValue* before, const Overheads& o)
{
    EntryCost c;
    c.entries = 1;
    if (movesBefore(e, before)) {
        c.moves = 1;
        c.movedKeV = std::max(0.0, moveDistance(e, before));
    }
    c.nominal = nominalMeasuringTime(e, o);
    c.points = measuredPoints(e, o);
    return c;
}

// entryCost() reads nothing else from Overheads, so costs worked out with a stay valid for b when
// this returns true.
bool sameStandardScans(const Overheads& a, const Overheads& b)
{
    for (std::size_t i = 0; i < a.standardScans.size(); ++i) {
        const StandardScan& x = a.standardScans[i];
        const StandardScan& y = b.standardScans[i];
        if (!(x.quickSeconds == y.quickSeconds && x.stepSeconds == y.stepSeconds
                && x.stepPoints == y.stepPoints))
            return false;
    }
    return true;
}

double estimateEntry(const EntryValue& e, const EntryValue* before, const Overheads& o)
{
    return entryCost(e, before, o).seconds(o);
}

// The first entry has none before it, so it counts as a move of unknown length.
double estimateSchedule(const QVector<EntryValue>& entries, const Overheads& o)
{
    double seconds = 0;
    for (int i = 0; i < entries.size(); ++i)
        seconds += estimateEntry(entries.at(i), i > 0 ? &entries.at(i - 1) : nullptr, o);
    return seconds;
}

OverheadLearner::OverheadLearner(const Overheads& start)
    : initial(start)
    , current(start)
{
}

// The times share one origin, the entry's beginning. With the move ending at 12 s, the start at 15
// s and the end at 75 s, 12 s go to the move, 3 s to the entry and 60 s to the measurement.
void OverheadLearner::learn(const EntryValue& entry, const EntryTiming& t)
{
    // A reversed or non-finite interval counts as 0, because one NaN would spoil the running sums
    // for good.
    const auto span = [](double from, double to) {
        const double s = to - from;
        return std::isfinite(s) ? std::max(0.0, s) : 0.0;
    };
    ++entries;

    const double commandsEnd = t.moved ? t.toMoveEnd : 0;
    entrySum += span(commandsEnd, t.toStart);
    current.perEntry = entrySum / entries;

    if (t.moved) {
        const double seconds = span(0, t.toMoveEnd);
        if (t.movedKeV >= 0 && std::isfinite(t.movedKeV)) {
            ++moves;
            moveX += t.movedKeV;
            moveY += seconds;
            moveXX += t.movedKeV * t.movedKeV;
            moveXY += t.movedKeV * seconds;
        } else {
            ++unknownMoves;
            unknownMoveSum += seconds;
        }
        fitMoves();
    }

    // Only the standard scans of current matter here, so the learned rates do not feed back into
    // their own fit.
    const double nominal = nominalMeasuringTime(entry, current);
    const double points = measuredPoints(entry, current);
    if (nominal > 0 || points > 0) {
        const double seconds = span(t.toStart, t.toEnd);
        ++measurements;
        measNN += nominal * nominal;
        measNP += nominal * points;
        measPP += points * points;
        measNY += nominal * seconds;
        measPY += points * seconds;
        fitMeasurements();
    }
}

// Fits seconds = perMove + perKeV x distance. Moves of 1 keV in 12 s and 3 keV in 16 s have means
// 2 and 14 and spread 1, giving slope 2 and intercept 10.
void OverheadLearner::fitMoves()
{
    // learn() has counted a move of one kind before calling, so unknownMoves is at least 1 here.
    if (moves == 0) {
        // Only moves from an unknown position: their length cannot be told.
        current.perMove = unknownMoveSum / unknownMoves;
        return;
    }
    const double meanX = moveX / moves;
    const double meanY = moveY / moves;
    const double spread = moveXX / moves - meanX * meanX;
    // Below a spread of 0.1 keV the slope would be noise.
    if (moves >= 2 && spread > 0.01) {
        double slope = (moveXY / moves - meanX * meanY) / spread;
        double intercept = meanY - slope * meanX;
        // Neither rate may be negative: a falling line becomes the plain mean, and a negative
        // intercept becomes a line through the origin.
        if (slope < 0) {
            slope = 0;
            intercept = meanY;
        } else if (intercept < 0) {
            intercept = 0;
            slope = moveXY / moveXX;
        }
        current.perKeV = slope;
        current.perMove = intercept;
        return;
    }
    // Too little variation for a slope: the starting perKeV stays and the rest of the mean goes to
    // perMove.
    current.perKeV = initial.perKeV;
    current.perMove = std::max(0.0, meanY - initial.perKeV * meanX);
}

// Fits seconds = timeScale x nominal + perPoint x points, without a constant. Entries of 100 s and
// 200 s with 100 points each, taking 130 s and 230 s, give scale 1 and 0.3 s per point.
void OverheadLearner::fitMeasurements()
{
    // Zero when nominal time and points stay proportional, as when each entry uses 1 s per point.
    // The limit below is relative, so it does not depend on how many entries were summed.
    const double det = measNN * measPP - measNP * measNP;
    // Nominal times and points must vary apart before both can be fitted.
    if (measNN > 0 && measPP > 0 && det > 1e-6 * measNN * measPP) {
        double scale = (measNY * measPP - measPY * measNP) / det;
        double perPoint = (measPY * measNN - measNY * measNP) / det;
        // A negative rate is set to 0 and the other fitted alone.
        if (perPoint < 0) {
            perPoint = 0;
            scale = measNY / measNN;
        } else if (scale < 0) {
            scale = 0;
            perPoint = measPY / measPP;
        }
        current.timeScale = scale;
        current.perPoint = perPoint;
        return;
    }
    if (measNN > 0) {
        current.perPoint = initial.perPoint;
        current.timeScale = std::max(0.0, (measNY - initial.perPoint * measNP) / measNN);
        return;
    }
    // Reached only while each nominal time so far was 0.
    if (measPP > 0) {
        current.timeScale = initial.timeScale;
        current.perPoint = std::max(0.0, (measPY - initial.timeScale * measNP) / measPP);
    }
}

namespace {

// The order must match fieldsOf(): key i names field i when loading and saving.
const char* const overheadKeys[] = { "perMove", "perKeV", "perPoint", "perEntry", "timeScale" };

std::array<double*, 5> fieldsOf(Overheads& o)
{
    return { &o.perMove, &o.perKeV, &o.perPoint, &o.perEntry, &o.timeScale };
}

} // namespace

namespace {

QString estimatesGroup(const QString& station)
{
    return station.isEmpty() ? QStringLiteral("estimates") : QStringLiteral("estimates/") + station;
}

} // namespace

Overheads loadOverheads(QSettings& settings, const QString& station)
{
    Overheads o;
    const std::array<double*, 5> fields = fieldsOf(o);
    settings.beginGroup(estimatesGroup(station));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        double v = 0;
        // A missing key reads as empty text, which readSeconds() refuses, so the default stays.
        if (readSeconds(settings.value(QLatin1String(overheadKeys[i])).toString(), v))
            *fields[i] = v;
    }
    settings.endGroup();
    return o;
}

void saveOverheads(QSettings& settings, const Overheads& o, const QString& station)
{
    // fieldsOf() needs a non-const object to point into.
    Overheads copy = o;
    const std::array<double*, 5> fields = fieldsOf(copy);
    settings.beginGroup(estimatesGroup(station));
    for (std::size_t i = 0; i < fields.size(); ++i)
        settings.setValue(QLatin1String(overheadKeys[i]), *fields[i]);
    settings.endGroup();
}

QString formatDuration(double seconds)
{
    // The cap keeps the rounded value within qint64.
    const qint64 total
        = std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(std::min(seconds, 1e15))) : 0;
    if (total < 60)
        return tr("%1 s").arg(total);
    if (total < 3600)
        return tr("%1 min %2 s").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
    // Rounded before the split, so the minutes never show 60: 7170 s gives 120 minutes, "2 h 00
    // min".
    const qint64 minutes = (total + 30) / 60;
    return tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString formatExpectedEnd(const QDateTime& from, double seconds)
{
    const qint64 ms
        = std::isfinite(seconds) && seconds > 0 ? qint64(std::min(seconds, 1e12) * 1000) : 0;
    // Adding 30 s and then dropping the seconds rounds to the nearest minute. 23:59:40 becomes
    // 00:00 of the next day, which is then shown with its date.
    QDateTime end = from.addMSecs(ms + 30000);
    end.setTime(QTime(end.time().hour(), end.time().minute()));
    if (end.date() == from.date())
        return end.toString(QStringLiteral("HH:mm"));
    return end.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
