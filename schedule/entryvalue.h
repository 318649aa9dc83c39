#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include "physics/units.h"

#include <vector>

struct ElementData;

// One position of a block set as a value: the start position held in eV and
// as the text shown for it (in the row's unit, "R-300" when relative to the
// edge), with the points and step width of the block that starts here. The
// texts of points and step are their only storage, as typed. Angles are those
// of the crystal whose lattice spacing the row carries.
struct BlockRowValue
{
    // Kinds of a row in its set: 0 first row (its labels title the set),
    // 1 inner row, 2 end row (only its start matters).
    enum Kind { FirstRow = 0, InnerRow = 1, EndRow = 2 };

    QString startText;
    QString pointsText;
    QString deltaText;
    double startEnergy = 0.0;
    double edgeEnergy = 0.0;
    double latticeSpacing = Units::defaultD;
    int unit = 0;
    bool isRelative = false;

    // The start text from the energy, in the row's unit.
    void showNode();
    // The energy from the start text, as an edit of it would.
    void readStartPos();
    void setRelative(bool relative);
    // Moves the row with the edge: its distance to the edge in eV stays.
    void setEdge(double e);
    // Another crystal: the energy stays, the text follows (angles change).
    void setLatticeSpacing(double d);
    // The absolute start in the row's unit (-1 in "deg" when unreachable).
    double positionInUnit() const;
    // The points text as an integer, 0 when it is no number.
    int points() const;
    // The step text as a number, 0 when it is no number.
    double delta() const;

    bool operator==(const BlockRowValue& o) const;
    bool operator!=(const BlockRowValue& o) const { return !(*this == o); }
};

// An ordered set of block rows: n blocks use rows 0..n, row n holding only
// the end of the last block; rows above n keep their values while hidden.
// Points and step widths are kept consistent with each block's width.
struct BlockSetValue
{
    std::vector<BlockRowValue> rows;
    int maxBlocks = 0;
    int blockCount = 0;
    int unit = 0;
    double edgeEnergy = 0.0;
    double latticeSpacing = Units::defaultD;

    // Drops every row and makes maxBlocks + 1 new ones at copper's K edge.
    void setup(int maxBlocks);
    // Shows rows 0..n; needs 1 <= n < rowCount(), other counts are ignored.
    void setBlockCount(int n);
    // Every row in the unit; points stay, step widths follow.
    void setUnit(int unit);
    void setEdge(double e);
    // Every row measured with the crystal of this spacing; energies stay.
    void setLatticeSpacing(double d);
    void setRelative(bool relative);
    // A predefined set: n blocks, start texts read in eV ("R-300"), points
    // and step widths in eV; points follow the widths by truncation.
    void setBlocks(int n, const QStringList& starts, const QVector<int>& points,
        const QVector<double>& deltas);
    // Every start text again from the rows' energies.
    void showNodes();
    // The user gave block i new points: its step follows. Likewise a new step.
    void pointsEdited(int i);
    void deltaEdited(int i);

    int rowCount() const { return int(rows.size()); }
    // Width of block i in the set's unit: end minus start; 0 without row i+1.
    double width(int i) const;
    // Kind and visibility of row i under the current block count.
    int rowKind(int i) const;
    bool rowVisible(int i) const;

    bool operator==(const BlockSetValue& o) const;
    bool operator!=(const BlockSetValue& o) const { return !(*this == o); }

private:
    void setDeltaFromPoints(int i, int points);
    void setPointsFromDelta(int i, double delta);
};

// A problem of an imported values list that stays with the entry: a text that
// names none of a choice field's choices, or a line too short for the entry.
// A choice finding holds while the field still shows what the import left in
// it; one about the line as a whole (item -1) holds until the next import.
struct ImportFinding
{
    int item = -1; // position in the values list; -1 for the line as a whole
    QString field; // caption of the field's column, as the form's source text
    QString shown; // the field's text after the import
    QString message;

    bool operator==(const ImportFinding& o) const;
    bool operator!=(const ImportFinding& o) const { return !(*this == o); }
};

// One entry of the measurement schedule as a plain value: the 18 items of
// its values list, both block sets, what the entry keeps while its scan type
// is switched, and the findings of its last check. Every rule of an entry is
// a function here; the entry form only shows a value and edits it.
struct EntryValue
{
    enum ScanTypeIndex { QuickScan = 0, StepScan = 1 };
    enum BlockSetupIndex { StandardSetup = 0, FileSetup = 1, UserSetup = 2 };
    // The largest value of the Blocks field; a set has rows for one block less.
    static constexpr int blocksMaximum = 10;

    QString holderNo;
    QString sampleId;
    QString comment;
    QString refSample;
    QString dataFile;
    QString targetElm;
    QString targetCore;
    // Positions in the option tables; -1 while a table is empty.
    int measDark = -1;
    int tuning = -1;
    int monoCrystal = 0; // 0 is the automatic choice "-", then the crystals
    int scanType = -1;
    int measMode = -1;
    int blockDefType = -1;
    int stdBlockType = -1;
    QString blockDefFile;
    QString measTimes;
    int blocks = 4;
    int blockUnit = 0;
    bool exec = false;

    int keptStepBlockCount = 4;
    QString keptStepTimes;
    QString keptQuickTimes;
    BlockSetValue stepBlocks;
    BlockSetValue quickBlocks;

    // What the form enables and shows, as the rules last left it.
    bool measModeEnabled = true;
    bool quickVisible = true;
    bool stepVisible = true;
    bool stdFrameEnabled = true;
    bool fileFrameVisible = true;
    bool userFrameEnabled = true;

    QStringList errors;
    QStringList warnings;
    // What the last import of a values list found, kept apart from the check
    // results above, which a later check replaces.
    QStringList importErrors;
    QStringList importWarnings;
    // The errors of importErrors that concern a choice field or the length of
    // the list, with what a later check needs to tell whether they still hold.
    QVector<ImportFinding> importFindings;

    // A new entry: the form's defaults, the configured first choices, copper's
    // K edge with the first standard blocks, measured with its own crystal.
    static EntryValue newEntry();

    // Holder, sample, comment, reference, file, element, edge, dark, tuning,
    // crystal, scan type, mode, block set-up, standard type, block file,
    // times, block count, unit (18 items), then start, points and delta of
    // each block of the active set.
    QStringList getValues() const;
    // Whether the two give the same values list (what a schedule file keeps
    // of them), whatever their check findings: mostly told from the members
    // alone, without making either list.
    bool sameValues(const EntryValue& o) const;
    // Applies a values list as far as it goes, appends its findings to the
    // two lists, keeps them as the entry's check results and as its import
    // findings, and returns true without errors.
    bool setValues(const QStringList& values, QStringList& errors, QStringList& warnings);
    // The same for the list of a line of a schedule (counted from 1): its new
    // findings name the line. A choice text that names none of the field's
    // choices, a list shorter than 18 items, and a Def. User list without
    // the texts of every block are errors; the entry takes what can be read.
    bool setValues(const QStringList& values, int line, QStringList& errors, QStringList& warnings);

    int targetAtomicNumber() const;
    ElementData targetElement() const;
    int defaultEdgeIndex() const;
    // The edge named by targetCore ("K".."L3" or 0-3), else the default edge.
    int edgeIndex() const;
    // The energy of the target's edge in eV (-1000 for an unknown element).
    double edgeEnergy() const;
    // The lattice spacing of this entry's crystal: the one chosen, or for
    // "-" the configured crystal that reaches its edge; Units::defaultD
    // without configured crystals.
    double latticeSpacing() const;
    const BlockSetValue& activeBlocks() const;
    BlockSetValue& activeBlocks();
    // Texts of the options as the form's combo boxes show them.
    QString measDarkText() const;
    QString tuningText() const;
    QString monoCrystalText() const;
    QString scanTypeText() const;
    QString measModeText() const;
    QString blockDefTypeText() const;
    QString stdBlockTypeText() const;
    QString blockUnitText() const;

    // The rules, named after what the user does in the form. Each takes
    // effect unconditionally; the import applies a choice only when it
    // differs from the one in place, as a combo box does.
    void targetChanged();
    void selectCrystal(int idx);
    void setCrystalByName(const QString& name);
    // Gives both block sets the lattice spacing of the entry's crystal.
    void selectCrystalForTarget();
    void selectScanType(int idx);
    void requestBlocks(int val);
    void selectBlockDefType(int idx);
    void selectStdBlockType(int idx);
    void selectBlockUnit(int idx);
    void setRelative(bool relative);
    void showAllNodes();

    // The measuring time of block i of the times now in the entry.
    double measuringTimeOf(int i) const;

    bool operator==(const EntryValue& o) const;
    bool operator!=(const EntryValue& o) const { return !(*this == o); }
};

// The measuring time of block i from a times text ("1, 1, 5, 10"): item i,
// or the last item when there are fewer; 0 for an empty text.
double measuringTime(const QString& times, int i);

// Formats a position or step width as the rows show it: six significant
// digits, the shorter of fixed and exponent notation.
QString formatBlockNumber(double value);

// The number of steps of the given width in the span, truncated toward zero;
// a quotient that misses a whole number only by rounding noise counts as it.
// False when there is no finite answer.
bool pointsInSpan(double span, double delta, int& points);

// What reading or writing a block definition file of an entry did.
struct BlockFileOutcome
{
    enum Kind { Done, CannotOpen, CannotWrite, NotBlockFile, Format9809 };
    Kind kind = Done;
    QString path; // the file actually read or written
    QString reason; // for every kind but Done and Format9809
};

// Writes the entry's blocks: the count, the unit, the active set and both
// sets, each with its times. The old file stays until the new one is whole.
BlockFileOutcome saveBlockFile(const EntryValue& entry, const QString& path);
// Reads a block definition file into the entry; the entry is unchanged unless
// the outcome is Done. A name saved without a suffix finds its ".prm" file.
BlockFileOutcome loadBlockFile(EntryValue& entry, const QString& fname);
// Reads a file of the entry's own format, without looking at its first line.
BlockFileOutcome readNormalBlockFile(EntryValue& entry, const QString& path);

Q_DECLARE_METATYPE(EntryValue)
