/*
 * Presents the entries of a ScheduleList as rows of a Qt table and carries cell edits and row
 * drags back into the list. A write goes to the list first; the list's signals then reach the
 * slots at the end, which update m_rows and tell the views, so the row count can trail the list
 * for a moment. Cell edits and fills share applyValue, which decides what a column accepts. A move
 * does not take the signal path: m_moving silences the slots and the views get one layout change
 * instead.
 */
#include "ui/scheduletablemodel.h"

#include "app/optiontable.h"
#include "exec/estimate.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/csv.h"
#include "ui/scheduleundo.h"

#include <QBrush>
#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <optional>

// Drags carry entry ids under this type, not row numbers, so a drop still finds its entries if
// rows have shifted since the drag began.
const QString ScheduleTableModel::idsMimeType = QStringLiteral("application/x-tarvoq-schedule-ids");

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The colours the entry forms take for the same marks.
QVariant markBackground(ScheduleList::Mark mark)
{
    switch (mark) {
    case ScheduleList::Running:
        return QBrush(QColor(211, 255, 241));
    case ScheduleList::Finished:
        return QBrush(QColor(176, 192, 192));
    case ScheduleList::Failed:
        return QBrush(QColor(255, 192, 192));
    case ScheduleList::Stopped:
        return QBrush(QColor(255, 240, 190));
    case ScheduleList::Interrupted:
        return QBrush(QColor(255, 210, 150));
    case ScheduleList::Queued:
    case ScheduleList::Unmarked:
        break;
    }
    // An invalid QVariant leaves the cell in the view's own background, as for queued and unmarked
    // entries.
    return QVariant();
}

// value() gives an empty string for an index outside the list, so an entry without a usable edge
// shows a blank cell.
QString edgeName(const EntryValue& e)
{
    return xrayData.edgeNames().value(e.edgeIndex());
}

// The edge as the entry keeps it: a name in its own spelling, or a number
// 0-3 as typed; empty for the element's default edge.
bool readEdge(const QString& text, QString& edge)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        edge.clear();
        return true;
    }
    for (const QString& name : xrayData.edgeNames()) {
        if (name.compare(t, Qt::CaseInsensitive) == 0) {
            edge = name;
            return true;
        }
    }
    // toInt() gives 0 on failure, which is itself a valid edge number, so the flag has to be
    // checked along with the range.
    bool isNumber = false;
    const int number = t.toInt(&isNumber);
    if (isNumber && number >= 0 && number < xrayData.edgeNames().size()) {
        edge = t;
        return true;
    }
    return false;
}

// Writes index only when the table finds the trimmed text; on false the caller's value is as it
// was.
bool readChoice(const OptionTable& table, const QString& text, int& index)
{
    bool found = false;
    const int i = table.indexOf(text.trimmed(), found);
    if (!found)
        return false;
    index = i;
    return true;
}

// Takes off the quotes only when they enclose the whole field, then halves the doubled ones: "5
// ""mm""" becomes 5 "mm". A field with a quote at one end only, or a lone quote mark, comes back
// unchanged.
QString unquoted(const QString& field)
{
    if (field.size() < 2 || !field.startsWith(QLatin1Char('"'))
        || !field.endsWith(QLatin1Char('"')))
        return field;
    QString inner = field.mid(1, field.size() - 2);
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
}

} // namespace

ScheduleTableModel::ScheduleTableModel(ScheduleList* list, ScheduleUndo* undo, QObject* parent)
    : QAbstractTableModel(parent)
    , m_list(list)
    , m_undo(undo)
{
    // The model keeps its own row count, because the list has already changed when its signals
    // arrive while Qt needs the old count until the begin call has been made.
    m_rows = m_list ? m_list->size() : 0;
    setEstimator(nullptr);
    if (!m_list)
        return;
    connect(m_list, &ScheduleList::inserted, this, &ScheduleTableModel::entriesInserted);
    connect(m_list, &ScheduleList::removed, this, &ScheduleTableModel::entriesRemoved);
    connect(m_list, &ScheduleList::changed, this, &ScheduleTableModel::entryChanged);
    connect(m_list, &ScheduleList::valuesChanged, this, &ScheduleTableModel::entriesChanged);
    connect(m_list, &ScheduleList::markChanged, this, &ScheduleTableModel::markChanged);
}

void ScheduleTableModel::setEstimator(std::function<double(int)> estimator)
{
    // An empty function brings back the built-in estimate, which is how the constructor sets it
    // up.
    if (estimator) {
        m_estimator = std::move(estimator);
    } else {
        // An entry's estimate also depends on the entry before it; row 0 has none and passes
        // nullptr. This is why a change in one row also refreshes the estimate of the next.
        m_estimator = [this](int i) {
            static const Overheads nominal;
            return estimateEntry(m_list->at(i), i > 0 ? &m_list->at(i - 1) : nullptr, nominal);
        };
    }
    refreshEstimates();
}

void ScheduleTableModel::refreshEstimates()
{
    // With no rows the range is 0 to -1, for which columnChanged emits nothing.
    columnChanged(EstimateColumn, 0, m_rows - 1);
}

double ScheduleTableModel::estimate(int row) const
{
    // A negative result means no estimate, and data() then shows an empty cell.
    return m_estimator ? m_estimator(row) : -1.0;
}

int ScheduleTableModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has children; a valid parent is a cell, and a table's cells have
    // none.
    return parent.isValid() ? 0 : m_rows;
}

int ScheduleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool ScheduleTableModel::isEditableColumn(int column)
{
    switch (column) {
    case SampleColumn:
    case ElementColumn:
    case EdgeColumn:
    case CrystalColumn:
    case ScanTypeColumn:
    case ModeColumn:
    case BlocksColumn:
    case TimesColumn:
    case DataFileColumn:
    case CommentColumn:
        return true;
    default:
        return false;
    }
}

QStringList ScheduleTableModel::choices(int column)
{
    switch (column) {
    case EdgeColumn:
        return xrayData.edgeNames();
    case CrystalColumn: {
        // The automatic choice stands first, so the crystals begin at index 1. applyValue counts
        // the same way when it adds 1 to a crystal's place.
        QStringList names { QStringLiteral("-") };
        for (const CrystalDef& c : crystals.defs())
            names << c.name;
        return names;
    }
    case ScanTypeColumn:
        return scanTypeOptions.labels;
    case ModeColumn:
        return measModeOptions.labels;
    default:
        return QStringList();
    }
}

QVariant ScheduleTableModel::data(const QModelIndex& index, int role) const
{
    // Between the list's change and the model's catching up the rows may be
    // more than the entries.
    if (!index.isValid() || !m_list || index.row() >= m_list->size())
        return QVariant();
    const int row = index.row();
    const ScheduleList::Item& item = m_list->itemAt(row);
    const EntryValue& e = *item.value;

    if (role == IdRole)
        return QVariant::fromValue(item.id);
    if (role == Qt::BackgroundRole)
        return markBackground(item.mark);
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case NumberColumn:
        case BlocksColumn:
        case EstimateColumn:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    }
    if (role == Qt::ToolTipRole && index.column() == StateColumn) {
        QStringList tip;
        if (!item.note.isEmpty())
            tip << item.note;
        // Both ends must be known for a duration. The difference is in milliseconds: 90500 becomes
        // 90.5 seconds.
        if (item.started.isValid() && item.ended.isValid())
            tip << tr("took %1").arg(formatDuration(item.started.msecsTo(item.ended) / 1000.0));
        return tip.isEmpty() ? QVariant() : tip.join(QLatin1Char('\n'));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();

    switch (index.column()) {
    case NumberColumn:
        return row + 1;
    case SampleColumn:
        return e.sampleId;
    case ElementColumn: {
        // The symbol, also for an element typed by its number.
        const ElementData element = e.targetElement();
        // Text that names no element is shown as it was typed, so the cell does not hide it.
        return element.number > 0 ? element.name : e.targetElm;
    }
    case EdgeColumn:
        return edgeName(e);
    case CrystalColumn:
        return e.monoCrystalText();
    case ScanTypeColumn:
        return e.scanTypeText();
    case ModeColumn:
        return e.measModeText();
    case BlocksColumn:
        return e.blocks;
    case TimesColumn:
        return e.measTimes;
    case DataFileColumn:
        return e.dataFile;
    case CommentColumn:
        return e.comment;
    case StateColumn:
        return ScheduleList::markName(item.mark);
    case EstimateColumn: {
        const double seconds = estimate(row);
        return seconds >= 0 ? formatDuration(seconds) : QString();
    }
    case StartedColumn:
        return item.started.isValid() ? item.started.toString(timeFormat) : QString();
    case EndedColumn:
        return item.ended.isValid() ? item.ended.toString(timeFormat) : QString();
    default:
        return QVariant();
    }
}

QVariant ScheduleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NumberColumn:
        return tr("No.");
    case SampleColumn:
        return tr("Sample ID");
    case ElementColumn:
        return tr("Element");
    case EdgeColumn:
        return tr("Edge");
    case CrystalColumn:
        return tr("Crystal");
    case ScanTypeColumn:
        return tr("Scan type");
    case ModeColumn:
        return tr("Mode");
    case BlocksColumn:
        return tr("Blocks");
    case TimesColumn:
        return tr("Time(s)");
    case DataFileColumn:
        return tr("Data file");
    case CommentColumn:
        return tr("Comment");
    case StateColumn:
        return tr("State");
    case EstimateColumn:
        return tr("Estimate");
    case StartedColumn:
        return tr("Started");
    case EndedColumn:
        return tr("Ended");
    default:
        return QVariant();
    }
}

Qt::ItemFlags ScheduleTableModel::flags(const QModelIndex& index) const
{
    // Rows are dropped between rows, never onto one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (!isEditableColumn(index.column()) || !m_list || index.row() >= m_list->size())
        return f;
    // The form disables the mode of a Quick scan.
    if (index.column() == ModeColumn && !m_list->at(index.row()).measModeEnabled)
        return f;
    return f | Qt::ItemIsEditable;
}

// Works on a copy and assigns it back only at the end. A refusal can come after a field was
// already set, as with an unknown element, and the caller's entry must then be untouched.
// Returning true means the column accepted the value, not that the entry differs from before.
bool ScheduleTableModel::applyValue(EntryValue& entry, int column, const QVariant& value)
{
    const QString text = value.toString();
    EntryValue e = entry;
    switch (column) {
    case SampleColumn:
        e.sampleId = text;
        break;
    case ElementColumn:
        // An element the X-ray table does not know would only come back from
        // the check; the form's field takes it, a cell does not.
        e.targetElm = text.trimmed();
        if (e.targetAtomicNumber() < 0)
            return false;
        // The element and edge together define the target, so both columns report the change after
        // setting their field.
        e.targetChanged();
        break;
    case EdgeColumn:
        if (!readEdge(text, e.targetCore))
            return false;
        e.targetChanged();
        break;
    case CrystalColumn: {
        // "-" is the automatic choice, as the form's first item.
        const QString name = text.trimmed();
        const bool automatic = name.isEmpty() || name == QLatin1String("-");
        // A name that is not found must end at 0 or below to be refused, yet 0 is also the
        // automatic choice; the automatic flag tells the two apart.
        const int idx = automatic ? 0 : crystals.indexOfName(name) + 1;
        if (idx <= 0 && !automatic)
            return false;
        // Choosing the crystal the entry already has skips selectCrystal, so the entry stays
        // exactly as it was. The scan type below is handled alike.
        if (idx != e.monoCrystal)
            e.selectCrystal(idx);
        break;
    }
    case ScanTypeColumn: {
        int idx = -1;
        if (!readChoice(scanTypeOptions, text, idx))
            return false;
        if (idx != e.scanType)
            e.selectScanType(idx);
        break;
    }
    case ModeColumn: {
        int idx = -1;
        // The enabled check repeats the one in flags() because a fill calls this directly, without
        // asking for the cell's flags.
        if (!e.measModeEnabled || !readChoice(measModeOptions, text, idx))
            return false;
        e.measMode = idx;
        break;
    }
    case BlocksColumn: {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        // Accepts 1 up to blocksMaximum - 1. The ok flag catches text that is no whole number.
        if (!ok || n < 1 || n >= EntryValue::blocksMaximum)
            return false;
        e.blocks = n;
        e.requestBlocks(n);
        break;
    }
    case TimesColumn:
        e.measTimes = text;
        break;
    case DataFileColumn:
        e.dataFile = text;
        break;
    case CommentColumn:
        e.comment = text;
        break;
    default:
        return false;
    }
    entry = std::move(e);
    return true;
}

// Works from the snapshot and its arguments and touches no member of the model or the list. places
// holds positions in the snapshot, not rows of the list, and values runs parallel to it. Filling
// the comment "b" over entries with comments a, b, c gives places 0 and 2 with two values; the
// middle entry accepts the value but needs no change.
ScheduleTableModel::Filled ScheduleTableModel::filled(
    const ScheduleSnapshot& entries, int column, const QVariant& value)
{
    Filled result;
    for (int k = 0; k < entries.size(); ++k) {
        EntryValue e = *entries.at(k);
        if (!applyValue(e, column, value))
            continue;
        // Set before the comparison, so that a fill whose value was already everywhere differs
        // from one that every entry refused.
        result.taken = true;
        if (e == *entries.at(k))
            continue;
        result.places << k;
        result.values << std::make_shared<const EntryValue>(std::move(e));
    }
    return result;
}

bool ScheduleTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Also turns away the mode of an entry whose mode is disabled, since flags() leaves the
    // editable flag off there.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = index.row();
    EntryValue e = m_list->at(row);
    if (!applyValue(e, index.column(), value))
        return false;
    // An edit that changes nothing succeeds without leaving an empty undo step.
    if (e == m_list->at(row))
        return true;
    // One cell is one step: it does not merge with typing into the entry's form.
    std::optional<ScheduleUndo::Change> step;
    // The step has to be open before setValue and lasts until the function returns, so the change
    // falls inside it.
    if (m_undo)
        step.emplace(m_undo,
            tr("Edit %1 of entry %2")
                .arg(headerData(index.column(), Qt::Horizontal).toString())
                .arg(row + 1));
    m_list->setValue(row, e);
    return true;
}

// Makes one tab-separated line that fieldsOfLine can split again. Tabs and line breaks inside a
// value would break the line apart, so they become spaces and do not come back when pasted.
QString ScheduleTableModel::valuesLine(const QStringList& values)
{
    QStringList fields;
    fields.reserve(values.size());
    for (QString f : values) {
        f.replace(QLatin1Char('\t'), QLatin1Char(' '));
        f.replace(QLatin1Char('\r'), QLatin1Char(' '));
        f.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Only a field starting with a quote needs quoting, because unquoted() leaves the others
        // alone. The value "a" b is written as """a"" b" and read back as "a" b.
        if (f.startsWith(QLatin1Char('"'))) {
            f.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            f = QLatin1Char('"') + f + QLatin1Char('"');
        }
        fields << f;
    }
    return fields.join(QLatin1Char('\t'));
}

QStringList ScheduleTableModel::fieldsOfLine(const QString& line)
{
    // A single tab makes the whole line tab-separated, and commas then stay inside their fields.
    // Without a tab the line is read as one of a schedule file.
    if (!line.contains(QLatin1Char('\t')))
        return Csv::fieldsOfLine(line);
    QStringList fields = line.split(QLatin1Char('\t'));
    for (QString& f : fields)
        f = unquoted(f);
    return fields;
}

QString ScheduleTableModel::rowsText(const QVector<int>& rows) const
{
    QString text;
    // Keeps the order of the given rows and passes over those outside the list; each line ends
    // with a line break, the last one too.
    for (const int row : rows) {
        if (m_list && row >= 0 && row < m_list->size())
            text += valuesLine(m_list->at(row).getValues()) + QLatin1Char('\n');
    }
    return text;
}

Qt::DropActions ScheduleTableModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions ScheduleTableModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

QStringList ScheduleTableModel::mimeTypes() const
{
    return { idsMimeType };
}

QMimeData* ScheduleTableModel::mimeData(const QModelIndexList& indexes) const
{
    QVector<int> rows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.row() < m_list->size())
            rows << index.row();
    }
    // The view passes one index per selected cell, so a row turns up once for each of its columns.
    // Sorting brings the repeats together for unique() and puts the rows in list order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Without data the view starts no drag.
    if (rows.isEmpty())
        return nullptr;

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The layout is a 32-bit count followed by the ids; idsOf reads it in the same order and
    // widths, so the two must change together.
    out << quint32(rows.size());
    for (const int row : qAsConst(rows))
        out << m_list->idAt(row);
    auto* data = new QMimeData;
    data->setData(idsMimeType, bytes);
    // Dropped elsewhere, the rows are what a copy of them gives.
    data->setText(rowsText(rows));
    return data;
}

QVector<quint64> ScheduleTableModel::idsOf(const QMimeData* data) const
{
    if (!data || !m_list || !data->hasFormat(idsMimeType))
        return {};
    QDataStream in(data->data(idsMimeType));
    quint32 count = 0;
    in >> count;
    QVector<quint64> ids;
    // The stream's status is checked as well as the count, so a count larger than the data ends at
    // the first failed read instead of adding zero ids.
    for (quint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
        quint64 id = 0;
        in >> id;
        if (in.status() != QDataStream::Ok)
            break;
        // Rows of another list cannot move here.
        if (m_list->indexOfId(id) < 0)
            return {};
        ids << id;
    }
    return ids;
}

bool ScheduleTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
    int column, const QModelIndex& parent) const
{
    Q_UNUSED(row);
    Q_UNUSED(column);
    Q_UNUSED(parent);
    // The position plays no part here; moveEntries brings the row into range and finds out whether
    // anything would move.
    return action == Qt::MoveAction && !idsOf(data).isEmpty();
}

bool ScheduleTableModel::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    Q_UNUSED(column);
    if (action == Qt::IgnoreAction)
        return true;
    if (action != Qt::MoveAction)
        return false;
    // Dropped onto a row: before it. Past the last row or on the empty
    // viewport: at the end.
    if (row < 0)
        row = parent.isValid() ? parent.row() : m_rows;
    return moveEntries(idsOf(data), row);
}

// Moves the entries so that they stand together, in their present list order, before the entry now
// at row. The order of ids does not matter and repeats are dropped. False means that nothing
// changed: an unknown id, no ids, or entries already in place.
bool ScheduleTableModel::moveEntries(const QVector<quint64>& ids, int row)
{
    if (!m_list || !inSync())
        return false;
    QVector<int> rows;
    for (const quint64 id : ids) {
        const int i = m_list->indexOfId(id);
        if (i < 0)
            return false;
        rows << i;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return false;
    // row counts places between rows, so the list's size is valid and means the end.
    row = qBound(0, row, m_list->size());
    // Taking out the moved rows that lie before the target shifts it up by their number. In A B C
    // D E, moving B and D (rows 1 and 3) to row 5 gives dest 5 - 2 = 3: A C E is left, and B and D
    // go in at 3 and 4.
    const int dest
        = row - int(std::count_if(rows.begin(), rows.end(), [row](int r) { return r < row; }));
    // Dropping a block on itself or at its own edges changes nothing: rows 1 and 2 dropped at row
    // 1, 2 or 3 all give dest 1. Leaving here avoids an empty undo step.
    bool stays = true;
    for (int k = 0; k < rows.size(); ++k)
        stays = stays && rows.at(k) == dest + k;
    if (stays)
        return false;

    // The views keep their selection and current row with the entries.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes are noted by entry id before the list changes, since afterwards their
    // row numbers would point at other entries. An invalid index is noted as 0.
    const QModelIndexList before = persistentIndexList();
    QVector<quint64> beforeIds;
    beforeIds.reserve(before.size());
    for (const QModelIndex& index : before)
        beforeIds << (index.isValid() ? m_list->idAt(index.row()) : 0);
    {
        // Keeps the list's signals for the single takes and inserts from reaching the views as row
        // changes in the middle of a layout change. m_rows needs no update, as the same number
        // goes in as comes out.
        m_moving = true;
        std::optional<ScheduleUndo::Change> step;
        if (m_undo)
            step.emplace(m_undo, tr("Move %n entries", nullptr, rows.size()));
        // Taken from the last row to the first so that the rows still to be taken keep their
        // numbers; prepend puts the items back in list order.
        QVector<ScheduleList::Item> taken;
        for (int k = rows.size() - 1; k >= 0; --k)
            taken.prepend(m_list->takeItem(rows.at(k)));
        for (int k = 0; k < taken.size(); ++k)
            m_list->insertItem(dest + k, std::move(taken[k]));
        m_moving = false;
    }
    QModelIndexList after;
    after.reserve(before.size());
    // after must match before place for place, so an entry that is not found gets an invalid index
    // rather than being skipped.
    for (int k = 0; k < before.size(); ++k) {
        const int i = beforeIds.at(k) ? m_list->indexOfId(beforeIds.at(k)) : -1;
        after << (i >= 0 ? index(i, before.at(k).column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

void ScheduleTableModel::entriesInserted(int first, int count)
{
    if (m_moving || count <= 0)
        return;
    // m_rows may change only between the begin and end calls, because views read rowCount() around
    // them. Two entries inserted at 3 are announced as rows 3 to 4.
    beginInsertRows(QModelIndex(), first, first + count - 1);
    m_rows += count;
    endInsertRows();
    // The rows behind the new ones have moved down. After two entries inserted at 3, numbers
    // change from row 5 on.
    placesChanged(first + count);
}

void ScheduleTableModel::entriesRemoved(int first, int count)
{
    if (m_moving || count <= 0)
        return;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    m_rows -= count;
    endRemoveRows();
    // The entry that followed the removed ones now stands at first. If the end of the list was
    // removed, there is no such row and nothing is emitted.
    placesChanged(first);
}

void ScheduleTableModel::placesChanged(int first)
{
    columnChanged(NumberColumn, first, m_rows - 1);
    // Only the entry after the change has another entry before it.
    columnChanged(EstimateColumn, first, first);
}

// Cuts the range to the rows there are and emits nothing if none remain, so callers may pass the
// row after the last.
void ScheduleTableModel::columnChanged(int column, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, m_rows - 1);
    if (first <= last)
        emit dataChanged(index(first, column), index(last, column));
}

void ScheduleTableModel::entryChanged(int row)
{
    if (m_moving || row < 0 || row >= m_rows)
        return;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    // The entry after it starts where this one ends.
    columnChanged(EstimateColumn, row + 1, row + 1);
}

void ScheduleTableModel::entriesChanged(const QVector<int>& rows)
{
    if (m_moving || rows.isEmpty())
        return;
    // One change from the first row to the one after the last: the views
    // repaint what they show of it.
    const int first = std::max(rows.first(), 0);
    const int last = std::min(rows.last() + 1, m_rows - 1);
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

void ScheduleTableModel::markChanged(int row)
{
    if (m_moving || row < 0 || row >= m_rows)
        return;
    // Covers the whole row because the mark colours the background of each column, not just the
    // state cell.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
