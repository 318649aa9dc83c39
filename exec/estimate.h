#pragma once

#include "schedule/entryvalue.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <array>

class Config;
class QSettings;

// What the target measures when it is only told a standard set's type
// (SelectXafsMeasType): its own blocks, not the entry's, so their length
// has to be known apart from the entry.
struct StandardScan
{
    double quickSeconds = 0; // the sum of its block times
    double stepSeconds = 0; // the sum over its blocks of points times time
    int stepPoints = 0;
};

// What a run costs beyond the measuring times the entries ask for, learned
// from entries actually run. Defaults: nothing beyond the nominal times.
struct Overheads
{
    double perMove = 0; // seconds a move takes whatever its length
    double perKeV = 0; // further seconds per keV moved
    double perPoint = 0; // seconds a Step scan adds at each point
    double perEntry = 0; // seconds of commands and answers around each entry
    double timeScale = 1; // actual measuring time / nominal measuring time

    // The target's standard sets XAFS, XANES and EXAFS, by the entry's
    // standard type. Not learned: they come from the configuration
    // (STD_SCAN_TIME), else the sets our target is known to use.
    std::array<StandardScan, 3> standardScans = defaultStandardScans();

    static std::array<StandardScan, 3> defaultStandardScans();
};

// Reads the lines "STD_SCAN_TIME type quick-seconds step-seconds step-points",
// the type as the STD_TYPE table spells it or its index. A line that does
// not read as that is ignored; types without a line keep their values.
void readStandardScans(const Config& store, Overheads& o);

// True when the executor moves the axis before the entry: for the first entry
// of a run (no entry before) and whenever the first block starts elsewhere.
bool movesBefore(const EntryValue& e, const EntryValue* before);
// The length of that move in keV; -1 when there is no entry before, as the
// axis may then stand anywhere.
double moveDistance(const EntryValue& e, const EntryValue* before);

// The seconds the target measures for, as the entry asks (time scale 1): for
// a Step scan the sum over its blocks of points times time, for a Quick scan
// the sum of the block times. Blocks are counted as the executor sends them.
double nominalMeasuringTime(const EntryValue& e, const Overheads& o);
// The points a Step scan stops at; 0 for a Quick scan.
int measuredPoints(const EntryValue& e, const Overheads& o);

// What an entry's estimate is made of, apart from the overheads' figures:
// sums of such parts give the estimate of many entries under any figures
// without reading the entries again. The standard sets are read into the
// parts, so parts taken under other sets must be taken again.
struct EntryCost
{
    qint64 entries = 0;
    qint64 moves = 0;
    double movedKeV = 0; // over the moves of known length
    double nominal = 0; // nominal measuring seconds
    double points = 0; // points of Step scans

    // Seconds under the overheads' figures.
    double seconds(const Overheads& o) const
    {
        return o.perEntry * double(entries) + (o.perMove * double(moves) + o.perKeV * movedKeV)
            + (o.timeScale * nominal + o.perPoint * points);
    }
    EntryCost& operator+=(const EntryCost& c);
    EntryCost& operator-=(const EntryCost& c);
};

// The parts of the entry's estimate after the one before it (nullptr for the
// first entry of a run).
EntryCost entryCost(const EntryValue& e, const EntryValue* before, const Overheads& o);
// True when parts taken under a are the parts under b.
bool sameStandardScans(const Overheads& a, const Overheads& b);

// Seconds the entry is expected to take after the one before it (nullptr for
// the first entry of a run), overheads included.
double estimateEntry(const EntryValue& e, const EntryValue* before, const Overheads& o);
// Seconds for running the entries in order from the first.
double estimateSchedule(const QVector<EntryValue>& entries, const Overheads& o);

// What one entry took, in seconds from its start (the executor's "executing").
struct EntryTiming
{
    bool moved = false;
    double movedKeV = -1; // the move's length; negative when not known
    double toMoveEnd = 0; // to the target's report that the axis stopped
    // To the measurement's start. Best taken at the target's start event: the
    // start and end events then travel alike, and the measuring time between
    // them holds no time on the way.
    double toStart = 0;
    double toEnd = 0; // to the target's report that the measurement ended
};

// Learns overheads from entries as they are run. Each quantity is fitted to
// every entry fed so far (means, and least squares where two quantities
// share one observed time); a quantity the entries cannot tell apart yet
// keeps the value it started with.
class OverheadLearner
{
public:
    explicit OverheadLearner(const Overheads& start = Overheads());

    void learn(const EntryValue& entry, const EntryTiming& timing);
    const Overheads& overheads() const { return current; }
    int entriesLearned() const { return entries; }

private:
    void fitMoves();
    void fitMeasurements();

    Overheads initial;
    Overheads current;
    int entries = 0;

    // Per-entry overheads: a mean.
    double entrySum = 0;
    // Moves of known length: sums for a line through (keV, seconds).
    int moves = 0;
    double moveX = 0, moveY = 0, moveXX = 0, moveXY = 0;
    // Moves from an unknown position: a mean.
    int unknownMoves = 0;
    double unknownMoveSum = 0;
    // Measurements: sums for seconds = scale * nominal + perPoint * points.
    int measurements = 0;
    double measNN = 0, measNP = 0, measPP = 0, measNY = 0, measPY = 0;
};

// Learned overheads kept between sessions, in the group "estimates" of the
// settings QSettings(overheadsOrganization, overheadsApplication), under the
// station they were learned at ("host:port/target"): a simulated target does
// not teach a beamline's figures.
constexpr const char* overheadsOrganization = "Tarvoq";
constexpr const char* overheadsApplication = "tarvoq";
// Values missing, negative or no number read as the defaults; the standard
// sets are not kept there (see readStandardScans).
Overheads loadOverheads(QSettings& settings, const QString& station = QString());
void saveOverheads(QSettings& settings, const Overheads& o, const QString& station = QString());

// A duration for people: "12 s", "4 min 10 s", "1 h 05 min", rounded to the
// last unit shown.
QString formatDuration(double seconds);
// The clock time `seconds` after `from`, to the nearest minute: "14:35" on
// the same day, else with its date ("2026-12-16 09:10").
QString formatExpectedEnd(const QDateTime& from, double seconds);
