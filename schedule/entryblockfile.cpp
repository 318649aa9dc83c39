// Block definition files of an entry value: writing its blocks and reading
// them back.
#include "schedule/entryvalue.h"

#include "physics/units.h"
#include "schedule/savefile.h"
#include "text/items.h"
#include "text/regularfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>

namespace {

enum BlockGroup { ActiveGroup = 0, QuickGroup = 1, StepGroup = 2, GroupCount = 3 };
const char* const groupTags[GroupCount] = { "B", "QB", "SB" };

struct BlockLine
{
    double position = 0.0; // in the file's unit
    int points = 0;
    double time = 0.0;
};

// The contents of a block definition file in the entry's own format.
struct BlockFileData
{
    int blockCount = -1; // the "N" line, -1 when absent
    int unit = -1;
    QVector<BlockLine> groups[GroupCount];
};

QString tr(const char* text)
{
    return QCoreApplication::translate("ScheduleEdit", text);
}

void writeGroup(QTextStream& out, const char* tag, const BlockSetValue& set, const QString& times)
{
    const int n = set.blockCount;
    for (int i = 0; i < n && i < set.rowCount(); ++i) {
        const BlockRowValue& r = set.rows[std::size_t(i)];
        out << tag << ' ' << i << ' ' << r.positionInUnit() << ' ' << r.points() << ' '
            << measuringTime(times, i) << '\n';
    }
    if (n >= 0 && n < set.rowCount())
        out << tag << ' ' << n << ' ' << set.rows[std::size_t(n)].positionInUnit() << " 0 0\n";
}

bool toInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

bool toFiniteDouble(const QString& text, double& value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// Reads the whole file; false with the reason when it is not one of ours.
bool parseBlockFile(QTextStream& in, int maxBlocks, BlockFileData& data, QString& reason)
{
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        const QString text = line.simplified();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        const QStringList items = text.split(QLatin1Char(' '));
        const QString& tag = items.at(0);
        const auto bad = [&](const QString& why) {
            reason = tr("line %1 \"%2\": %3").arg(lineNo).arg(line.left(80), why);
            return false;
        };

        if (tag == QLatin1String("N") || tag == QLatin1String("U")) {
            int value = 0;
            if (items.size() != 2 || !toInt(items.at(1), value))
                return bad(tr("expected one whole number"));
            if (tag == QLatin1String("N")) {
                data.blockCount = value;
            } else {
                if (value < UnitEv || value > UnitDegree)
                    return bad(tr("unknown unit"));
                data.unit = value;
            }
            continue;
        }

        int group = -1;
        for (int g = 0; g < GroupCount; ++g) {
            if (tag == QLatin1String(groupTags[g]))
                group = g;
        }
        if (group < 0)
            return bad(tr("unknown line"));
        BlockLine block;
        int index = -1;
        if (items.size() != 5 || !toInt(items.at(1), index)
            || !toFiniteDouble(items.at(2), block.position) || !toInt(items.at(3), block.points)
            || !toFiniteDouble(items.at(4), block.time))
            return bad(tr("expected index, position, points and time"));
        QVector<BlockLine>& rows = data.groups[group];
        if (index != rows.size())
            return bad(tr("block %1 expected").arg(rows.size()));
        if (index > maxBlocks)
            return bad(tr("more than %1 blocks").arg(maxBlocks));
        rows.append(block);
    }

    if (data.unit < 0) {
        reason = tr("no unit line \"U\"");
        return false;
    }
    bool anyGroup = false;
    for (int g = 0; g < GroupCount; ++g) {
        const QVector<BlockLine>& rows = data.groups[g];
        if (rows.isEmpty())
            continue;
        anyGroup = true;
        if (rows.size() < 2) {
            reason = tr("\"%1\" lines hold no block").arg(QLatin1String(groupTags[g]));
            return false;
        }
        for (const BlockLine& row : rows) {
            // Wavelengths and angles of a reachable energy are positive; the
            // file writes -1 for an angle the crystal cannot reach.
            // An angle of 90 degrees or more would be read as its supplement.
            if (((data.unit == UnitAngstrom || data.unit == UnitDegree) && row.position <= 0.0)
                || (data.unit == UnitDegree && row.position >= 90.0)) {
                reason = tr("\"%1\" lines hold a position the monochromator cannot reach")
                             .arg(QLatin1String(groupTags[g]));
                return false;
            }
        }
    }
    if (!anyGroup) {
        reason = tr("no block lines");
        return false;
    }
    return true;
}

bool sameRows(const QVector<BlockLine>& a, const QVector<BlockLine>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).position != b.at(i).position || a.at(i).points != b.at(i).points)
            return false;
    }
    return true;
}

QString timesText(const QVector<BlockLine>& rows)
{
    QStringList times;
    for (int i = 0; i + 1 < rows.size(); ++i)
        times << QString::number(rows.at(i).time);
    return times.join(QLatin1Char(','));
}

// Loads rows (positions in the unit, the end row last) into the set, keeping
// whether the set shows its rows relative to the edge.
void loadSet(BlockSetValue& set, const QVector<BlockLine>& rows, int unit)
{
    const bool relative = !set.rows.empty() && set.rows.front().isRelative;
    QStringList starts;
    QVector<int> points;
    for (const BlockLine& row : rows)
        starts << QString::number(toEv(row.position, unit, set.latticeSpacing), 'g', 17);
    for (int i = 0; i + 1 < rows.size(); ++i)
        points << rows.at(i).points;
    set.setBlocks(rows.size() - 1, starts, points, {});
    set.setRelative(relative);
}

bool readBlocksFromNormal(EntryValue& entry, QIODevice& file, BlockFileOutcome& outcome)
{
    QTextStream in(&file);
    BlockFileData data;
    // The sets hold one row more than blocks; the block count stays below its maximum.
    const int maxBlocks = std::min(EntryValue::blocksMaximum - 1, entry.quickBlocks.rowCount() - 1);
    if (!parseBlockFile(in, maxBlocks, data, outcome.reason)) {
        outcome.kind = BlockFileOutcome::NotBlockFile;
        return false;
    }

    // Each set takes its own lines. The "B" lines are the set that was shown
    // when the file was written, with the times then shown; the other set's
    // times are the ones last kept.
    QVector<BlockLine> quickRows = data.groups[QuickGroup];
    QVector<BlockLine> stepRows = data.groups[StepGroup];
    const QVector<BlockLine>& shownRows = data.groups[ActiveGroup];
    const bool stepActive = entry.scanType == EntryValue::StepScan;
    if (quickRows.isEmpty() && stepRows.isEmpty())
        (stepActive ? stepRows : quickRows) = shownRows;
    const bool shownIsStep = !shownRows.isEmpty() && sameRows(shownRows, stepRows);
    const bool shownIsQuick = !shownRows.isEmpty() && sameRows(shownRows, quickRows);
    QString quickTimes = timesText(quickRows);
    QString stepTimes = timesText(stepRows);
    if (shownIsStep && (!shownIsQuick || stepActive))
        stepTimes = timesText(shownRows);
    else if (shownIsQuick)
        quickTimes = timesText(shownRows);

    if (entry.blockUnit != data.unit)
        entry.selectBlockUnit(data.unit);
    if (!quickRows.isEmpty()) {
        loadSet(entry.quickBlocks, quickRows, data.unit);
        entry.keptQuickTimes = quickTimes;
    }
    if (!stepRows.isEmpty()) {
        loadSet(entry.stepBlocks, stepRows, data.unit);
        entry.keptStepTimes = stepTimes;
        entry.keptStepBlockCount = stepRows.size() - 1;
    }
    // What is loaded must be written back as it was read: a position whose
    // energy is out of reach of numbers (an angle of 1e-310 degrees) is not.
    for (const BlockSetValue* set : { &entry.quickBlocks, &entry.stepBlocks }) {
        const bool loaded = set == &entry.quickBlocks ? !quickRows.isEmpty() : !stepRows.isEmpty();
        for (int i = 0; loaded && i <= set->blockCount && i < set->rowCount(); ++i) {
            const BlockRowValue& row = set->rows[std::size_t(i)];
            const double position = row.positionInUnit();
            const bool angleOrWavelength = data.unit == UnitAngstrom || data.unit == UnitDegree;
            if (std::isfinite(row.startEnergy) && std::isfinite(position)
                && (!angleOrWavelength || (row.startEnergy > 0.0 && position > 0.0)))
                continue;
            outcome.kind = BlockFileOutcome::NotBlockFile;
            outcome.reason = tr("a position gives no energy the monochromator can reach");
            return false;
        }
    }
    const QVector<BlockLine>& activeRows = stepActive ? stepRows : quickRows;
    if (!activeRows.isEmpty()) {
        entry.requestBlocks(activeRows.size() - 1);
        entry.measTimes = stepActive ? stepTimes : quickTimes;
    }
    return true;
}

BlockFileOutcome outcomeOf(BlockFileOutcome::Kind kind, const QString& path, const QString& reason)
{
    BlockFileOutcome outcome;
    outcome.kind = kind;
    outcome.path = path;
    outcome.reason = reason;
    return outcome;
}

} // namespace

BlockFileOutcome saveBlockFile(const EntryValue& entry, const QString& path)
{
    // A save file replaces the old file only once the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return outcomeOf(BlockFileOutcome::CannotOpen, path, file.errorString());
    QTextStream out(&file);
    out << "N " << entry.blocks << '\n';
    out << "U " << entry.blockUnit << '\n';
    writeGroup(out, groupTags[ActiveGroup], entry.activeBlocks(), entry.measTimes);
    writeGroup(out, groupTags[QuickGroup], entry.quickBlocks, entry.keptQuickTimes);
    writeGroup(out, groupTags[StepGroup], entry.stepBlocks, entry.keptStepTimes);
    const QString reason = commitSaveFile(file, out);
    return outcomeOf(
        reason.isEmpty() ? BlockFileOutcome::Done : BlockFileOutcome::CannotWrite, path, reason);
}

namespace {

// A regular file refused for its size is no block file of ours; anything
// else could not be opened as one.
BlockFileOutcome refusedFile(const QString& path, const QString& why)
{
    const QFileInfo info(path);
    const bool tooLarge = info.isFile() && info.isReadable();
    return outcomeOf(
        tooLarge ? BlockFileOutcome::NotBlockFile : BlockFileOutcome::CannotOpen, path, why);
}

BlockFileOutcome readNormalBlockText(EntryValue& entry, const QString& path, QByteArray& bytes)
{
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    BlockFileOutcome outcome = outcomeOf(BlockFileOutcome::Done, path, QString());
    // Parsed into a copy, so that a refused file leaves the entry as it was.
    EntryValue loaded = entry;
    if (readBlocksFromNormal(loaded, file, outcome))
        entry = std::move(loaded);
    return outcome;
}

} // namespace

BlockFileOutcome readNormalBlockFile(EntryValue& entry, const QString& path)
{
    QByteArray bytes;
    QString why;
    if (!readRegularFile(path, fileLimit::blockFile, bytes, why, QIODevice::Text))
        return refusedFile(path, why);
    return readNormalBlockText(entry, path, bytes);
}

BlockFileOutcome loadBlockFile(EntryValue& entry, const QString& fname)
{
    // A name saved without a suffix was written with ".prm" added.
    QString path = fname;
    if (!fname.isEmpty() && !QFileInfo(path).isFile()) {
        const QString withPrm = withSuffix(fname, QStringLiteral("prm"), true);
        if (QFileInfo(withPrm).isFile())
            path = withPrm;
    }
    QByteArray bytes;
    QString why;
    if (!readRegularFile(path, fileLimit::blockFile, bytes, why, QIODevice::Text))
        return refusedFile(path, why);
    QString firstLine;
    {
        QBuffer file(&bytes);
        file.open(QIODevice::ReadOnly);
        QTextStream in(&file);
        firstLine = in.readLine();
    }
    if (firstLine.contains(QLatin1String("9809")))
        return outcomeOf(BlockFileOutcome::Format9809, path, QString());
    return readNormalBlockText(entry, path, bytes);
}
