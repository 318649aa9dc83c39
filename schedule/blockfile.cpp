// The block definition files of an entry: its file dialog, writing the
// entry's blocks and reading them back.
#include "schedule/scheduleedit.h"

#include "app/config.h"
#include "physics/units.h"
#include "schedule/fileselectdialog.h"
#include "schedule/oneblock.h"
#include "schedule/oneblocks.h"
#include "schedule/savefile.h"
#include "text/items.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>

namespace {

// Our own files are a few dozen short lines; anything far larger was picked
// by mistake and is not read into memory.
const qint64 maxBlockFileSize = qint64(64) * 1024;

// The values index both groupTags and BlockFileData::groups; GroupCount has to stay last, as it
// sizes the two arrays.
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
    // A group that passed parseBlockFile() holds one row more than its blocks, the last being the
    // end position, or no rows when the file lacks its tag.
    QVector<BlockLine> groups[GroupCount];
};

QString startDirectory()
{
    const QString home = QDir::homePath();
    QString dir
        = config.value(QStringLiteral("-root"), config.value(QStringLiteral("ROOT_DIR"), home));
    if (dir.isEmpty())
        dir = home;
    dir.replace(QLatin1Char('~'), home);
    return dir;
}

FileSelectDialog* newBlockFileDialog(QWidget* parent)
{
    auto* dialog = new FileSelectDialog(parent);
    dialog->setNameFilters({ QStringLiteral("Block Def (*.prm)"), QStringLiteral("9809 (*.dat)"),
        QStringLiteral("any (*, *.*)") });
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(startDirectory());
    return dialog;
}

// Returns at once: the box is not modal and deletes itself when closed.
void tellUser(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning,
        QCoreApplication::translate("ScheduleEdit", "Block definition file"), text,
        QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

// Writes the blocks with their points and times, then row n as the end position. Two blocks give
// lines numbered 0, 1 and 2, the third ending in "0 0"; parseBlockFile() expects this numbering
// from 0 without gaps.
void writeGroup(QTextStream& out, const char* tag, const OneBlocks* set, const QString& times)
{
    const int n = set->blockCount();
    for (int i = 0; i < n; ++i) {
        const OneBlock* r = set->row(i);
        out << tag << ' ' << i << ' ' << r->positionInUnit() << ' ' << r->points() << ' '
            << measuringTime(times, i) << '\n';
    }
    if (const OneBlock* end = set->row(n))
        out << tag << ' ' << n << ' ' << end->positionInUnit() << " 0 0\n";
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
        // The quoted line and the reason go into one arg() call, so a "%3" within the line is not
        // taken for the reason's place.
        const auto bad = [&](const QString& why) {
            reason = QCoreApplication::translate("ScheduleEdit", "line %1 \"%2\": %3")
                         .arg(lineNo)
                         .arg(line.left(80), why);
            return false;
        };

        if (tag == QLatin1String("N") || tag == QLatin1String("U")) {
            int value = 0;
            if (items.size() != 2 || !toInt(items.at(1), value))
                return bad(
                    QCoreApplication::translate("ScheduleEdit", "expected one whole number"));
            if (tag == QLatin1String("N")) {
                data.blockCount = value;
            } else {
                // The number later becomes the index of the BlockUnit box and selects the
                // conversion to eV, so it must lie in the known range.
                if (value < UnitEv || value > UnitDegree)
                    return bad(QCoreApplication::translate("ScheduleEdit", "unknown unit"));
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
            return bad(QCoreApplication::translate("ScheduleEdit", "unknown line"));
        BlockLine block;
        int index = -1;
        if (items.size() != 5 || !toInt(items.at(1), index)
            || !toFiniteDouble(items.at(2), block.position) || !toInt(items.at(3), block.points)
            || !toFiniteDouble(items.at(4), block.time))
            return bad(QCoreApplication::translate(
                "ScheduleEdit", "expected index, position, points and time"));
        QVector<BlockLine>& rows = data.groups[group];
        // Within a group the index must equal the number of rows read so far, which refuses gaps,
        // repeats and a wrong order. Lines of different groups may be mixed.
        if (index != rows.size())
            return bad(
                QCoreApplication::translate("ScheduleEdit", "block %1 expected").arg(rows.size()));
        // Index maxBlocks is still allowed, as the end row: with maxBlocks 19, indexes 0 to 19 are
        // 19 blocks and their end, and 20 is refused.
        if (index > maxBlocks)
            return bad(
                QCoreApplication::translate("ScheduleEdit", "more than %1 blocks").arg(maxBlocks));
        rows.append(block);
    }

    // The "U" line may stand below the blocks, so this test and the one on positions wait until
    // the whole file is read.
    if (data.unit < 0) {
        reason = QCoreApplication::translate("ScheduleEdit", "no unit line \"U\"");
        return false;
    }
    bool anyGroup = false;
    for (int g = 0; g < GroupCount; ++g) {
        const QVector<BlockLine>& rows = data.groups[g];
        if (rows.isEmpty())
            continue;
        anyGroup = true;
        // A single row is an end position with no block before it; accepting it would make
        // loadSet() ask for zero blocks.
        if (rows.size() < 2) {
            reason = QCoreApplication::translate("ScheduleEdit", "\"%1\" lines hold no block")
                         .arg(QLatin1String(groupTags[g]));
            return false;
        }
        for (const BlockLine& row : rows) {
            // Wavelengths and angles of a reachable energy are positive; the
            // file writes -1 for an angle the crystal cannot reach.
            if ((data.unit == UnitAngstrom || data.unit == UnitDegree) && row.position <= 0.0) {
                reason = QCoreApplication::translate(
                    "ScheduleEdit", "\"%1\" lines hold a position the monochromator cannot reach")
                             .arg(QLatin1String(groupTags[g]));
                return false;
            }
        }
    }
    if (!anyGroup) {
        reason = QCoreApplication::translate("ScheduleEdit", "no block lines");
        return false;
    }
    return true;
}

// Leaves out the times, as the "B" lines carry the shown times and the other lines the kept ones.
// Exact comparison of doubles works here since equal text reads as equal numbers. Two empty lists
// count as the same, so the caller tests for that first.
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

// The end row is left out: rows with times 1, 2.5 and 0 give "1,2.5".
QString timesText(const QVector<BlockLine>& rows)
{
    QStringList times;
    for (int i = 0; i + 1 < rows.size(); ++i)
        times << QString::number(rows.at(i).time);
    return times.join(QLatin1Char(','));
}

// Loads rows (positions in the unit, the end row last) into the set, keeping
// whether the set shows its rows relative to the edge.
void loadSet(OneBlocks* set, const QVector<BlockLine>& rows, int unit)
{
    // Taken before setBlocks() and set again after it, so the load keeps it whatever setBlocks()
    // does to the rows.
    const bool relative = set->row(0) && set->row(0)->isRelative();
    QStringList starts;
    QVector<int> points;
    // Positions are handed over in eV as text; 17 significant digits bring a double back
    // unchanged.
    for (const BlockLine& row : rows)
        starts << QString::number(toEv(row.position, unit), 'g', 17);
    for (int i = 0; i + 1 < rows.size(); ++i)
        points << rows.at(i).points;
    // starts has one entry more than points, the end position. rows must not be empty, or the
    // count would be -1.
    set->setBlocks(rows.size() - 1, starts, points, {});
    set->setRelative(relative);
}

} // namespace

// The dialog is made when it is first asked for: a file dialog with its file
// system model and watcher thread is costly, and a loaded schedule holds
// hundreds of entries of which few ever open it.
void ScheduleEdit::setupBlockFileDialog()
{
    connect(BlockDefFileSelect, &QPushButton::clicked, this, &ScheduleEdit::selectBlockDefFile);
    connect(BlockDefFileSave, &QPushButton::clicked, this, &ScheduleEdit::saveBlockDefFile);
}

void ScheduleEdit::selectBlockDefFile()
{
    // The load and save buttons share one dialog. Whichever is clicked first makes it and connects
    // it once, so one choice does not call blockFileSelected() twice.
    if (!blockFileDialog) {
        blockFileDialog = newBlockFileDialog(parentWidget());
        connect(
            blockFileDialog, &QFileDialog::fileSelected, this, &ScheduleEdit::blockFileSelected);
    }
    blockFileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    blockFileDialog->setFileMode(QFileDialog::ExistingFile);
    blockFileDialog->selectFile(BlockDefFile->text());
    blockFileDialog->show();
    // show() does not wait for a choice, so the flag is set in time for blockFileSelected(), which
    // reads it to tell loading from saving.
    savingBlockFile = false;
}

void ScheduleEdit::saveBlockDefFile()
{
    if (!blockFileDialog) {
        blockFileDialog = newBlockFileDialog(parentWidget());
        connect(
            blockFileDialog, &QFileDialog::fileSelected, this, &ScheduleEdit::blockFileSelected);
    }
    // The dialog may still be in load mode from an earlier click. AnyFile lets the user name a
    // file that does not exist yet.
    blockFileDialog->setAcceptMode(QFileDialog::AcceptSave);
    blockFileDialog->setFileMode(QFileDialog::AnyFile);
    blockFileDialog->selectFile(BlockDefFile->text());
    blockFileDialog->show();
    savingBlockFile = true;
}

void ScheduleEdit::blockFileSelected(QString fname)
{
    // The field keeps the name as chosen, even if saving adds a suffix; loadBlockFile() allows for
    // that.
    BlockDefFile->setText(fname);
    if (savingBlockFile)
        saveBlockFile(fname);
    else
        loadBlockFile(fname);
}

void ScheduleEdit::saveBlockFile(QString fname)
{
    const QString path = withSuffix(fname, QStringLiteral("prm"), true);
    const QString shown = QDir::toNativeSeparators(path);
    // A save file replaces the old file only once the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << "Can't open block-file" << path;
        const QString text
            = tr("Can't open block file %1 to write: %2").arg(shown, file.errorString());
        emit log(text, Qt::red);
        tellUser(text);
        return;
    }
    QTextStream out(&file);
    out << "N " << Blocks->value() << '\n';
    // The unit is stored as its position in the box, which must therefore keep the order of the
    // unit constants parseBlockFile() checks against.
    out << "U " << BlockUnit->currentIndex() << '\n';
    // The shown set is written twice: here as "B" with the times in the field, and below under its
    // own tag with the kept times. readBlockFromNormal() compares the rows to find which set was
    // shown.
    writeGroup(out, groupTags[ActiveGroup], activeBlocks(), MeasTimes->text());
    writeGroup(out, groupTags[QuickGroup], quickBlocks, keptQuickTimes);
    writeGroup(out, groupTags[StepGroup], stepBlocks, keptStepTimes);

    const QString reason = commitSaveFile(file, out);
    if (!reason.isEmpty()) {
        qDebug() << "Can't write block-file" << path << ":" << reason;
        const QString text
            = tr("Can't write block file %1: %2. The file was left as it was.").arg(shown, reason);
        emit log(text, Qt::red);
        tellUser(text);
    }
}

void ScheduleEdit::loadBlockFile(QString fname)
{
    // A name saved without a suffix was written with ".prm" added.
    QString path = fname;
    // The suffix is tried when the name as given is no file. If that fails too, path stays as
    // given, so the error below names what the user chose.
    if (!fname.isEmpty() && !QFileInfo(path).isFile()) {
        const QString withPrm = withSuffix(fname, QStringLiteral("prm"), true);
        if (QFileInfo(withPrm).isFile())
            path = withPrm;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Can't open block-file" << path << "to read";
        const QString text = tr("Can't open block file %1 to read: %2; the entry keeps its blocks.")
                                 .arg(QDir::toNativeSeparators(path), file.errorString());
        emit log(text, Qt::red);
        tellUser(text);
        return;
    }
    QTextStream in(&file);
    // The first line alone picks the reader; readBlockFromNormal() opens the path itself and
    // starts again from the top.
    const QString firstLine = in.readLine();
    file.close();
    if (firstLine.contains(QLatin1String("9809")))
        readBlockFrom9809(path);
    else
        readBlockFromNormal(path);
}

void ScheduleEdit::readBlockFromNormal(QString fname)
{
    const QString shown = QDir::toNativeSeparators(fname);
    // Reports to the log without a message box and changes nothing, so returning after it leaves
    // the blocks as they were.
    const auto refuse = [&](const QString& why) {
        qDebug() << "Block-file not read:" << fname << why;
        emit log(tr("%1 is not a block definition file (%2); the entry keeps its blocks.")
                     .arg(shown, why),
            Qt::red);
    };

    QFile file(fname);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString text = tr("Can't open block file %1 to read: %2; the entry keeps its blocks.")
                                 .arg(shown, file.errorString());
        emit log(text, Qt::red);
        tellUser(text);
        return;
    }
    if (file.size() > maxBlockFileSize) {
        refuse(tr("%1 bytes is too long").arg(file.size()));
        return;
    }
    QTextStream in(&file);
    BlockFileData data;
    QString reason;
    // The sets hold one row more than blocks; the block count stays below its maximum.
    const int maxBlocks = std::min(Blocks->maximum() - 1, quickBlocks->rowCount() - 1);
    // The file is parsed and checked as a whole before any set or field is touched, so a bad last
    // line cannot leave half a load behind.
    if (!parseBlockFile(in, maxBlocks, data, reason)) {
        refuse(reason);
        return;
    }

    // Each set takes its own lines. The "B" lines are the set that was shown
    // when the file was written, with the times then shown; the other set's
    // times are the ones last kept.
    QVector<BlockLine> quickRows = data.groups[QuickGroup];
    QVector<BlockLine> stepRows = data.groups[StepGroup];
    const QVector<BlockLine>& shownRows = data.groups[ActiveGroup];
    const bool stepActive = activeBlocks() == stepBlocks;
    // A file with "B" lines alone goes to the set now active in the entry; the other set stays as
    // it is.
    if (quickRows.isEmpty() && stepRows.isEmpty())
        (stepActive ? stepRows : quickRows) = shownRows;
    // Finds which set was shown at writing. "B" rows that match neither set are not used.
    const bool shownIsStep = !shownRows.isEmpty() && sameRows(shownRows, stepRows);
    const bool shownIsQuick = !shownRows.isEmpty() && sameRows(shownRows, quickRows);
    QString quickTimes = timesText(quickRows);
    QString stepTimes = timesText(stepRows);
    // When both sets hold the same rows, the shown times go to the set active in this entry: with
    // quick active, quickTimes takes those of "B" and stepTimes keeps those of "SB".
    if (shownIsStep && (!shownIsQuick || stepActive))
        stepTimes = timesText(shownRows);
    else if (shownIsQuick)
        quickTimes = timesText(shownRows);

    if (BlockUnit->currentIndex() != data.unit)
        BlockUnit->setCurrentIndex(data.unit);
    // A group missing from the file leaves its set and kept times alone.
    if (!quickRows.isEmpty()) {
        loadSet(quickBlocks, quickRows, data.unit);
        keptQuickTimes = quickTimes;
    }
    if (!stepRows.isEmpty()) {
        loadSet(stepBlocks, stepRows, data.unit);
        keptStepTimes = stepTimes;
        keptStepBlockCount = stepRows.size() - 1;
    }
    const QVector<BlockLine>& activeRows = stepActive ? stepRows : quickRows;
    // Empty when the file has lines for the other set only; the shown count and times then stay.
    if (!activeRows.isEmpty()) {
        newRequestedBlocks(activeRows.size() - 1);
        // Set after newRequestedBlocks(), so the file's times are what remains in the field.
        MeasTimes->setText(stepActive ? stepTimes : quickTimes);
    }
    emit log(tr("Blocks loaded from %1.").arg(shown), Qt::black);
}

// Reports and changes nothing; the file is not opened here.
void ScheduleEdit::readBlockFrom9809(QString fname)
{
    qDebug() << "Block-file of the 9809 format is not read:" << fname;
    emit log(tr("%1 is a 9809 data file; blocks are not read from such files, the entry keeps "
                "its blocks.")
                 .arg(QDir::toNativeSeparators(fname)),
        Qt::red);
}
