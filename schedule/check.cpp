#include "schedule/check.h"

#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// The captions of the form's fields; the form's catalogue translates them.
const char* const holderField = QT_TRANSLATE_NOOP("ScheduleEdit", "Holder No.");
const char* const elementField = QT_TRANSLATE_NOOP("ScheduleEdit", "Target Elm.");
const char* const edgeField = QT_TRANSLATE_NOOP("ScheduleEdit", "Target Edge");
const char* const crystalField = QT_TRANSLATE_NOOP("ScheduleEdit", "Mono. Cryst.");
const char* const blocksField = QT_TRANSLATE_NOOP("ScheduleEdit", "Blocks");
const char* const timesField = QT_TRANSLATE_NOOP("ScheduleEdit", "Meas. Time(s)");
const char* const blockFileField = QT_TRANSLATE_NOOP("ScheduleEdit", "Def. File");
const char* const dataFileField = QT_TRANSLATE_NOOP("ScheduleEdit", "File Name");

QString tr(const char* text)
{
    return QCoreApplication::translate("Check", text);
}

QString number(double value)
{
    return formatBlockNumber(value);
}

// Collects the findings of one entry.
class Findings
{
public:
    Findings(int entry, QVector<CheckFinding>& out)
        : m_entry(entry)
        , m_out(out)
    {
    }

    void error(const char* field, const QString& message, int block = -1)
    {
        add(field, message, true, block);
    }
    void warning(const char* field, const QString& message) { add(field, message, false, -1); }

private:
    void add(const char* field, const QString& message, bool error, int block)
    {
        CheckFinding f;
        f.entry = m_entry;
        f.field = QString::fromLatin1(field);
        f.message = message;
        f.error = error;
        f.block = block;
        m_out.append(std::move(f));
    }

    int m_entry;
    QVector<CheckFinding>& m_out;
};

enum class Reach { Reached, OutOfRange, NoAngle };

// Whether the crystal measures at the energy: its configured range must hold
// the energy, and the Bragg condition must have a solution there.
Reach reach(const CrystalDef& crystal, double energy)
{
    if (!(crystal.minEnergy < energy && energy <= crystal.maxEnergy))
        return Reach::OutOfRange;
    if (!(crystal.d > 0.0 && Units::hc * 1000.0 / (2.0 * crystal.d * energy) <= 1.0))
        return Reach::NoAngle;
    return Reach::Reached;
}

// The crystal a run would use for the entry, or null when none is configured
// under the entry's choice (the finding is then already made).
const CrystalDef* checkCrystal(const EntryValue& e, double edge, Findings& out)
{
    if (crystals.isEmpty()) {
        out.error(crystalField,
            tr("No crystal is configured; add Crystal lines to the configuration file."));
        return nullptr;
    }
    if (e.monoCrystal < 0 || e.monoCrystal > crystals.count()) {
        out.error(crystalField,
            tr("The chosen crystal is not configured; choose \"-\" or a configured crystal."));
        return nullptr;
    }
    const QString edgeName = xrayData.edgeNames().value(e.edgeIndex());
    const bool automatic = e.monoCrystal == 0;
    const CrystalDef& crystal = *crystalOf(e);
    switch (reach(crystal, edge)) {
    case Reach::Reached:
        return &crystal;
    case Reach::OutOfRange:
        if (automatic)
            out.error(crystalField,
                tr("No crystal reaches the %1 edge at %2 eV; choose another edge or element.")
                    .arg(edgeName, number(edge)));
        else
            out.error(crystalField,
                tr("%1 does not reach the %2 edge at %3 eV (it covers %4 to %5 eV); choose "
                   "another crystal or \"-\".")
                    .arg(crystal.name, edgeName, number(edge), number(crystal.minEnergy),
                        number(crystal.maxEnergy)));
        return nullptr;
    case Reach::NoAngle:
        out.error(crystalField,
            tr("%1 has no Bragg angle at the %2 edge (%3 eV); choose another crystal.")
                .arg(crystal.name, edgeName, number(edge)));
        return nullptr;
    }
    return nullptr;
}

// The rows of the set a run depends on: rows 0..n of n blocks. Blocks that
// are sent are counted as the executor counts them; a standard set as shown.
int blocksOf(const EntryValue& e, const BlockSetValue& set, bool sent)
{
    const int n = sent ? e.blocks : set.blockCount;
    return std::max(0, std::min(n, set.rowCount() - 1));
}

void checkPositions(const BlockSetValue& set, int n, const CrystalDef& crystal, Findings& out)
{
    for (int i = 0; i <= n; ++i) {
        const double energy = set.rows[std::size_t(i)].startEnergy;
        const Reach r = reach(crystal, energy);
        if (r == Reach::Reached)
            continue;
        // Row n holds only the end of the last block.
        const bool end = i == n && n > 0;
        const int block = end ? n : i + 1;
        if (r == Reach::OutOfRange) {
            const char* text = end
                ? QT_TRANSLATE_NOOP("Check",
                    "Block %1 ends at %2 eV, out of the range of %3 (%4 to %5 eV); change the "
                    "blocks or the crystal.")
                : QT_TRANSLATE_NOOP("Check",
                    "Block %1 starts at %2 eV, out of the range of %3 (%4 to %5 eV); change the "
                    "blocks or the crystal.");
            out.error(blocksField,
                tr(text).arg(QString::number(block), number(energy), crystal.name,
                    number(crystal.minEnergy), number(crystal.maxEnergy)),
                block - 1);
        } else {
            const char* text = end
                ? QT_TRANSLATE_NOOP("Check",
                    "Block %1 ends at %2 eV, where %3 has no Bragg angle; change the blocks or "
                    "the crystal.")
                : QT_TRANSLATE_NOOP("Check",
                    "Block %1 starts at %2 eV, where %3 has no Bragg angle; change the blocks or "
                    "the crystal.");
            out.error(blocksField,
                tr(text).arg(QString::number(block), number(energy), crystal.name), block - 1);
        }
    }
}

// Rows rise in energy, each block has points and a step up in energy. Only
// sent blocks are checked: a standard set is the target's own.
void checkSentBlocks(const BlockSetValue& set, int n, Findings& out)
{
    for (int i = 1; i <= n; ++i) {
        const double before = set.rows[std::size_t(i) - 1].startEnergy;
        const double here = set.rows[std::size_t(i)].startEnergy;
        if (here > before)
            continue;
        if (i == n)
            out.error(blocksField,
                tr("Block %1 ends at %2 eV, not above its start at %3 eV; blocks must rise in "
                   "energy.")
                    .arg(QString::number(n), number(here), number(before)),
                n - 1);
        else
            out.error(blocksField,
                tr("Block %1 starts at %2 eV, not above the start of block %3 at %4 eV; blocks "
                   "must rise in energy.")
                    .arg(QString::number(i + 1), number(here), QString::number(i), number(before)),
                i - 1);
    }
    // In A and deg a step up in energy is a step down in the unit.
    const bool falling = set.unit == UnitAngstrom || set.unit == UnitDegree;
    for (int i = 0; i < n; ++i) {
        const BlockRowValue& row = set.rows[std::size_t(i)];
        bool ok = false;
        const int points = row.pointsText.trimmed().toInt(&ok);
        if (!ok || points < 1)
            out.error(blocksField,
                tr("Block %1 has \"%2\" points; give a whole number of at least 1.")
                    .arg(QString::number(i + 1), row.pointsText),
                i);
        const double delta = row.deltaText.trimmed().toDouble(&ok);
        const bool up = ok && std::isfinite(delta) && (falling ? delta < 0.0 : delta > 0.0);
        if (up)
            continue;
        if (falling)
            out.error(blocksField,
                tr("Block %1 has the step \"%2\"; in %3 a step up in energy is a number below 0.")
                    .arg(QString::number(i + 1), row.deltaText, units.unitNames.value(set.unit)),
                i);
        else
            out.error(blocksField,
                tr("Block %1 has the step \"%2\"; give a number above 0.")
                    .arg(QString::number(i + 1), row.deltaText),
                i);
    }
}

void checkTimes(const EntryValue& e, Findings& out)
{
    // Items are separated as the executor separates them.
    QString text = e.measTimes;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList items = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (items.isEmpty()) {
        out.error(
            timesField, tr("No measuring time; give the seconds of each block, such as 1,1,2,4."));
        return;
    }
    for (const QString& item : items) {
        bool ok = false;
        const double seconds = item.toDouble(&ok);
        if (!ok)
            out.error(timesField,
                tr("Measuring time \"%1\" is not a number; give seconds, such as 2.5.").arg(item));
        else if (!(seconds > 0.0 && std::isfinite(seconds)))
            out.error(
                timesField, tr("Measuring time \"%1\" is not above 0; give seconds.").arg(item));
    }
    // The last time serves every block after it; a list of another length is
    // allowed but often a slip.
    if (items.size() < e.blocks)
        out.warning(timesField,
            tr("Times are given for %1 of %2 blocks; the last one is used for the others.")
                .arg(items.size())
                .arg(e.blocks));
    else if (items.size() > e.blocks)
        out.warning(timesField,
            tr("%1 times are given for %2 blocks; the extra ones are not used.")
                .arg(items.size())
                .arg(e.blocks));
}

// Reads the entry's block definition file into loaded; false when the file
// does not give blocks.
bool checkBlockFile(const EntryValue& e, EntryValue& loaded, Findings& out)
{
    if (e.blockDefFile.trimmed().isEmpty()) {
        out.error(blockFileField, tr("No block definition file; choose one with Sel."));
        return false;
    }
    const BlockFileOutcome outcome = loadBlockFile(loaded, e.blockDefFile);
    const QString shown = QDir::toNativeSeparators(outcome.path);
    switch (outcome.kind) {
    case BlockFileOutcome::Done:
        return true;
    case BlockFileOutcome::CannotOpen:
    case BlockFileOutcome::CannotWrite:
        out.error(blockFileField,
            tr("Cannot open the block definition file %1 (%2); choose an existing file.")
                .arg(shown, outcome.reason));
        return false;
    case BlockFileOutcome::NotBlockFile:
        out.error(blockFileField,
            tr("%1 is not a block definition file (%2); choose another file.")
                .arg(shown, outcome.reason));
        return false;
    case BlockFileOutcome::Format9809:
        out.error(blockFileField,
            tr("%1 is a 9809 data file, which gives no blocks; choose a block definition file.")
                .arg(shown));
        return false;
    }
    return false;
}

// The crystal for the edge and the blocks of the entry's active set.
void checkBlockSet(const EntryValue& e, bool edgeKnown, Findings& out)
{
    const bool sent
        = e.blockDefType == EntryValue::FileSetup || e.blockDefType == EntryValue::UserSetup;
    const CrystalDef* crystal = edgeKnown ? checkCrystal(e, e.edgeEnergy(), out) : nullptr;
    const BlockSetValue& set = e.activeBlocks();
    const int n = blocksOf(e, set, sent);
    if (!set.rows.empty()) {
        if (crystal)
            checkPositions(set, n, *crystal, out);
        if (sent)
            checkSentBlocks(set, n, out);
    }
}

// The findings of the import, as far as they still hold: the errors about an
// empty holder, sample or element are tested again on the values as they are
// now (the element by the check's own rule); a choice that named none of its
// field's choices holds while the field shows what the import put in its
// place; the others are reported as read.
void reportImport(const EntryValue& e, Findings& out)
{
    if (e.importErrors.isEmpty() && e.importWarnings.isEmpty())
        return;
    const QString holderMissing
        = QCoreApplication::translate("ScheduleEdit", "Holder No. or Sample ID must be specified.");
    const QString elementMissing
        = QCoreApplication::translate("ScheduleEdit", "Target Element must be specified.");
    QStringList own;
    for (const ImportFinding& f : e.importFindings)
        own << f.message;
    for (const QString& message : e.importErrors) {
        if (message == elementMissing || own.contains(message))
            continue;
        if (message == holderMissing) {
            if (e.holderNo.isEmpty() && e.sampleId.isEmpty())
                out.error(holderField, message);
            continue;
        }
        out.error("", message);
    }
    if (!e.importFindings.isEmpty()) {
        const QStringList now = e.getValues();
        for (const ImportFinding& f : e.importFindings) {
            if (f.item < 0 || now.value(f.item) == f.shown)
                out.error(f.field.toLatin1().constData(), f.message);
        }
    }
    // The import warns only about the block count and the block triples.
    for (const QString& message : e.importWarnings)
        out.warning(blocksField, message);
}

// A data file name is meant for the target's data folder: one that leaves it
// or holds control characters would be written somewhere else or garbled.
void checkDataFileName(const QString& name, Findings& out)
{
    // Either separator: the target may be on another system than the schedule.
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool driveLetter = path.size() >= 2 && path.at(0).isLetter()
        && path.at(1) == QLatin1Char(':') && path.at(0).unicode() < 128;
    if (QDir::isAbsolutePath(path) || driveLetter || path.startsWith(QLatin1Char('/'))) {
        out.warning(dataFileField,
            tr("The data file name \"%1\" is an absolute path; give a name inside the data "
               "folder.")
                .arg(name));
    } else if (path.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        out.warning(dataFileField,
            tr("The data file name \"%1\" climbs out of the data folder with \"..\"; give a "
               "name inside it.")
                .arg(name));
    }
    // Each control character is named by its code: printed as it is, it
    // would break the line it is shown in.
    QString shown;
    QStringList codes;
    for (const QChar c : name) {
        if (c.category() != QChar::Other_Control) {
            shown += c;
            continue;
        }
        const QString code
            = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        shown += QLatin1Char('<') + code + QLatin1Char('>');
        if (!codes.contains(code))
            codes << code;
    }
    if (!codes.isEmpty())
        out.warning(dataFileField,
            tr("The data file name \"%1\" holds control characters (%2); remove them.")
                .arg(shown, codes.join(QStringLiteral(", "))));
}

// The first two entries that use a data file name.
struct DataFileUse
{
    int first = -1;
    int second = -1;
};
using DataFileUses = QHash<QString, DataFileUse>;

void checkOne(const EntryValue& e, int index, const DataFileUses* uses, QVector<CheckFinding>& all)
{
    Findings out(index, all);

    const double edge = e.edgeEnergy();
    bool edgeKnown = false;
    if (e.targetElm.trimmed().isEmpty()) {
        out.error(elementField,
            tr("No target element; give a symbol such as Cu or an atomic number such as 29."));
    } else if (e.targetAtomicNumber() < 0) {
        out.error(elementField,
            tr("Unknown element \"%1\"; give a symbol such as Cu or an atomic number such as 29.")
                .arg(e.targetElm));
    } else {
        const int g = e.edgeIndex();
        const QString edgeName = xrayData.edgeNames().value(g);
        if (!e.targetCore.trimmed().isEmpty() && xrayData.edgeIndex(e.targetCore) < 0) {
            bool isNumber = false;
            const int n = e.targetCore.trimmed().toInt(&isNumber);
            if (!isNumber || n < 0 || n >= xrayData.edgeNames().size())
                out.warning(edgeField,
                    tr("Edge \"%1\" is unknown, so the %2 edge is used; give K, L1, L2, L3 or 0 "
                       "to 3.")
                        .arg(e.targetCore, edgeName));
        }
        if (!(edge > 0.0)) {
            out.error(edgeField,
                tr("%1 has no %2 edge; choose another edge.")
                    .arg(e.targetElement().name, edgeName));
        } else {
            edgeKnown = true;
        }
    }

    // A run reads the file first and measures its blocks and times.
    EntryValue loaded;
    const EntryValue* measured = &e;
    if (e.blockDefType == EntryValue::FileSetup) {
        loaded = e;
        if (checkBlockFile(e, loaded, out))
            measured = &loaded;
    }

    checkBlockSet(*measured, edgeKnown, out);
    checkTimes(*measured, out);

    if (e.dataFile.isEmpty()) {
        out.warning(dataFileField,
            tr("No data file name; give one, or a name is made up when the entry is measured."));
    } else {
        checkDataFileName(e.dataFile, out);
    }
    if (!e.dataFile.isEmpty() && uses) {
        const DataFileUse use = uses->value(e.dataFile);
        const int other = use.first == index ? use.second : use.first;
        if (other >= 0)
            out.error(dataFileField,
                tr("The data file name \"%1\" is also used by entry %2; give each entry a name "
                   "of its own.")
                    .arg(e.dataFile, QString::number(other + 1)));
    }

    reportImport(e, out);
}

} // namespace

bool CheckFinding::operator==(const CheckFinding& o) const
{
    return entry == o.entry && field == o.field && message == o.message && error == o.error
        && block == o.block;
}

QVector<CheckFinding> checkEntry(const EntryValue& e, int index)
{
    QVector<CheckFinding> findings;
    checkOne(e, index, nullptr, findings);
    return findings;
}

QVector<CheckFinding> checkBlocks(const EntryValue& e, int index)
{
    QVector<CheckFinding> findings;
    Findings out(index, findings);
    checkBlockSet(e, e.targetAtomicNumber() >= 0 && e.edgeEnergy() > 0.0, out);
    return findings;
}

const CrystalDef* crystalOf(const EntryValue& e)
{
    if (crystals.isEmpty() || e.monoCrystal < 0 || e.monoCrystal > crystals.count())
        return nullptr;
    return &crystals.at(
        e.monoCrystal == 0 ? crystals.autoChoice(e.edgeEnergy()) : e.monoCrystal - 1);
}

bool crystalReaches(const CrystalDef& crystal, double energy)
{
    return reach(crystal, energy) == Reach::Reached;
}

QVector<CheckFinding> checkSchedule(const QVector<EntryValue>& entries)
{
    DataFileUses uses;
    uses.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QString& name = entries.at(i).dataFile;
        if (name.isEmpty())
            continue;
        DataFileUse& use = uses[name];
        if (use.first < 0)
            use.first = i;
        else if (use.second < 0)
            use.second = i;
    }
    QVector<CheckFinding> findings;
    for (int i = 0; i < entries.size(); ++i)
        checkOne(entries.at(i), i, &uses, findings);
    return findings;
}

void applyFindings(QVector<EntryValue>& entries, const QVector<CheckFinding>& findings)
{
    QVector<QStringList> errors(entries.size());
    QVector<QStringList> warnings(entries.size());
    for (const CheckFinding& f : findings) {
        if (f.entry < 0 || f.entry >= entries.size())
            continue;
        (f.error ? errors : warnings)[f.entry] << f.message;
    }
    for (int i = 0; i < entries.size(); ++i) {
        EntryValue& e = entries[i];
        e.errors = errors.at(i);
        e.warnings = warnings.at(i);
    }
}

bool hasErrors(const QVector<CheckFinding>& findings)
{
    return std::any_of(
        findings.cbegin(), findings.cend(), [](const CheckFinding& f) { return f.error; });
}
