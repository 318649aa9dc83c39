/*
 * Turns stored runs, entries and exchanged lines into table cells for three views. A reload sets
 * what to read and calls restart, which reads the first page through readAfter; scrolling brings
 * further pages by fetchMore and the same readAfter. The data methods answer from the rows in
 * memory and do not query the history. Entries keep a second list, read, beside rows for what was
 * parsed from each schedule line; both must grow and empty together, since one row number indexes
 * both.
 */
#include "historymodels.h"

#include "schedule/csv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The window's own words, under its name for translators.
QString tr(const char* text)
{
    // The context must equal the one in the titles' QT_TRANSLATE_NOOP marks, or header() gets the
    // English text back.
    return QCoreApplication::translate("HistoryWindow", text);
}

QString timeText(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Row headers and roles other than display get no value. The check against count bounds the array
// read, so count must not exceed the length of titles.
QVariant header(
    const char* const* titles, int count, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= count)
        return {};
    return tr(titles[section]);
}

// In the order of HistoryRunModel::Column: titles are found by number, so a column added or moved
// there needs the same change here.
const char* const runTitles[] = {
    QT_TRANSLATE_NOOP("HistoryWindow", "Started"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Ended"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Schedule"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Outcome"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Started by"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Beamline"),
};

const char* const entryTitles[] = {
    QT_TRANSLATE_NOOP("HistoryWindow", "No."),
    QT_TRANSLATE_NOOP("HistoryWindow", "Element"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Edge"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Data File"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Started"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Ended"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Outcome"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Reason"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Values"),
};

const char* const messageTitles[] = {
    QT_TRANSLATE_NOOP("HistoryWindow", "Time"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Direction"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Line"),
};

} // namespace

HistoryRunModel::HistoryRunModel(QObject* parent)
    : PagedHistoryModel(ColumnCount, parent)
{
}

void HistoryRunModel::reload(RunHistory* h)
{
    restart(h);
}

QVector<RunHistory::Run> HistoryRunModel::readAfter(qint64 id) const
{
    // The filter goes with each page's query, so setFilter must be followed by reload, or later
    // pages would follow another filter than the rows already shown.
    return history->runsBefore(id, pageSize, runFilter);
}

qint64 HistoryRunModel::runAt(int row) const
{
    return row >= 0 && row < rows.size() ? rows.at(row).id : -1;
}

int HistoryRunModel::rowOf(qint64 run)
{
    // The window passes -1 when no run is selected; without this return the loop below would read
    // on to the end of the history.
    if (run < 0)
        return -1;
    // Runs come newest first, so their ids fall from row to row.
    while (!atEnd && (rows.isEmpty() || rows.last().id > run))
        fetchMore(QModelIndex());
    // With ids falling from 900 to 645 over the first 256 rows, run 500 needs a second page, 644
    // to 389, and is found at row 400. The comparison is reversed to suit that order: the search
    // ends at the first id not above run.
    const auto it = std::lower_bound(rows.cbegin(), rows.cend(), run,
        [](const RunHistory::Run& r, qint64 id) { return r.id > id; });
    // For a run the filter leaves out, the search stops at a lower id or at the end, so the id is
    // compared before the row is returned.
    return it != rows.cend() && it->id == run ? int(it - rows.cbegin()) : -1;
}

QVariant HistoryRunModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const RunHistory::Run& r = rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case StartedColumn:
            return timeText(r.started);
        case EndedColumn:
            return timeText(r.ended);
        case ScheduleColumn:
            return QFileInfo(r.scheduleFile).fileName();
        case OutcomeColumn:
            return r.outcome;
        case StartedByColumn:
            return r.startedBy;
        case BeamlineColumn:
            return r.beamline;
        default:
            return {};
        }
    }
    // One arg call fills in both values, so a %2 inside a path stays as it is.
    if (role == Qt::ToolTipRole && index.column() == ScheduleColumn)
        return tr("%1\nSHA-256 %2").arg(QDir::toNativeSeparators(r.scheduleFile), r.scheduleHash);
    if (role == Qt::UserRole && index.column() == StartedColumn)
        return r.id;
    return {};
}

QVariant HistoryRunModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header(runTitles, ColumnCount, section, orientation, role);
}

HistoryEntryModel::HistoryEntryModel(QObject* parent)
    : PagedHistoryModel(ColumnCount, parent)
{
}

void HistoryEntryModel::reload(RunHistory* h, qint64 r)
{
    // Set before restart, which calls readAfter at once and so reads the run named here.
    run = r;
    restart(h);
}

QVector<RunHistory::Entry> HistoryEntryModel::readAfter(qint64 id) const
{
    // For no run the page is empty and so shorter than pageSize, which makes restart set atEnd:
    // nothing is fetched later.
    return run >= 0 ? history->entriesAfter(run, id, pageSize) : QVector<RunHistory::Entry>();
}

void HistoryEntryModel::forget()
{
    rows.clear();
    read.clear();
}

// Parses each line once, when its page arrives, instead of each time a cell is drawn. The caller
// has already announced the change to the views.
void HistoryEntryModel::append(const QVector<RunHistory::Entry>& page)
{
    // A new entry without element, edge or data file: what a line does not
    // hold shows empty, never as a default.
    EntryValue fresh = EntryValue::newEntry();
    fresh.targetElm.clear();
    fresh.targetCore.clear();
    fresh.dataFile.clear();
    for (const RunHistory::Entry& e : page) {
        // A copy for each line, so that a field one line lacks does not keep the value of the line
        // before.
        EntryValue entry = fresh;
        QStringList errors;
        QStringList warnings;
        entry.setValues(Csv::fieldsOfLine(e.values), errors, warnings);
        // Added even when setValues reports errors, to keep one item per row; the reports become
        // the tool tip of the three parsed columns.
        read << Read { entry.targetElm, entry.targetCore, entry.dataFile, errors + warnings };
    }
    rows += page;
}

QVariant HistoryEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const RunHistory::Entry& e = rows.at(index.row());
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
        case IndexColumn:
            // Numbered from 1 as the schedule's entries are.
            return QString::number(e.index + 1);
        case ElementColumn:
            return read.at(index.row()).element;
        case EdgeColumn:
            return read.at(index.row()).edge;
        case DataFileColumn:
            return read.at(index.row()).dataFile;
        case StartedColumn:
            return timeText(e.started);
        case EndedColumn:
            return timeText(e.ended);
        case OutcomeColumn:
            return e.outcome;
        case ReasonColumn:
            return e.reason;
        case ValuesColumn:
            return e.values;
        default:
            return {};
        }
    }
    if (role != Qt::ToolTipRole)
        return {};
    if (column == StartedColumn || column == EndedColumn)
        return tr("Move ended %1\nMeasurement started %2\nMeasurement ended %3")
            .arg(timeText(e.moveEnded), timeText(e.measurementStarted),
                timeText(e.measurementEnded));
    if (column == ReasonColumn && !e.reason.isEmpty())
        return e.reason;
    if (column == ValuesColumn && !e.values.isEmpty())
        return e.values;
    if ((column == ElementColumn || column == EdgeColumn || column == DataFileColumn)
        && !read.at(index.row()).problems.isEmpty())
        return read.at(index.row()).problems.join(QLatin1Char('\n'));
    return {};
}

QVariant HistoryEntryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header(entryTitles, ColumnCount, section, orientation, role);
}

HistoryMessageModel::HistoryMessageModel(QObject* parent)
    : PagedHistoryModel(ColumnCount, parent)
{
}

void HistoryMessageModel::reload(RunHistory* h, qint64 r)
{
    run = r;
    restart(h);
}

QVector<RunHistory::Message> HistoryMessageModel::readAfter(qint64 id) const
{
    return run >= 0 ? history->messagesAfter(run, id, pageSize) : QVector<RunHistory::Message>();
}

QVariant HistoryMessageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const RunHistory::Message& m = rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TimeColumn:
            // The lines of a second apart by their milliseconds.
            return m.time.isValid() ? m.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                    : QString();
        case DirectionColumn:
            // Only these two stored words are translated; another direction is shown as it stands.
            return m.direction == QLatin1String("sent")    ? tr("sent")
                : m.direction == QLatin1String("received") ? tr("received")
                                                           : m.direction;
        case LineColumn:
            return m.line;
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == LineColumn)
        return m.line;
    return {};
}

QVariant HistoryMessageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header(messageTitles, ColumnCount, section, orientation, role);
}
