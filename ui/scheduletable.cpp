/*
 * Shows the schedule list as a table beside one form that edits the current row. The form is tied
 * to its entry by id (m_boundId), not by row, so boundRow() still finds the entry after rows are
 * inserted, removed or moved. Edits in the form go to the list through formEdited(), and changes
 * in the list come back through listChanged() and showCurrent(), with m_writingBack stopping the
 * echo. Pasting and filling a column collect their results first and then change the list under
 * one undo change. Large fills are computed on another thread and matched to the entries by id
 * when they return.
 */
#include "ui/scheduletable.h"

#include "exec/threadjob.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "ui/entrylistview.h"
#include "ui/scanchart.h"
#include "ui/scheduleedit.h"
#include "ui/scheduletablemodel.h"
#include "ui/scheduleundo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Cells with choices are edited in a combo box, the block count in a spin box
// with the form's range, the others as text.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        const QStringList choices = ScheduleTableModel::choices(index.column());
        if (!choices.isEmpty()) {
            auto* box = new QComboBox(parent);
            box->addItems(choices);
            return box;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Qt's default factory gives a QSpinBox for an integer value, so the block count arrives
        // here without a check of the column. The bounds match those of askFillColumn().
        if (auto* spin = qobject_cast<QSpinBox*>(editor))
            spin->setRange(1, EntryValue::blocksMaximum - 1);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // findText returns -1 for a text that is not among the choices; the first choice is
            // then shown instead of an empty box.
            box->setCurrentIndex(std::max(0, box->findText(index.data(Qt::EditRole).toString())));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // The model receives the chosen text and not its index, the same form in which
            // setEditorData() reads the cell.
            model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// Opens without blocking, so a running measurement and the rest of the window go on. The box
// deletes itself when closed, and nobody may keep the pointer.
void tellUser(QWidget* parent, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace

ScheduleTable::ScheduleTable(ScheduleList* list, ScheduleUndo* undo, QWidget* parent)
    : QWidget(parent)
    , m_list(list)
{
    setObjectName(QStringLiteral("ScheduleTable"));
    // The model and the view come first: the selection model used further down exists only after
    // setModel, and it belongs to this model.
    m_model = new ScheduleTableModel(list, undo, this);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("ScheduleTableView"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new CellDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setDragEnabled(true);
    m_view->setAcceptDrops(true);
    m_view->setDropIndicatorShown(true);
    // A drop between rows inserts there; with overwriting on, it could replace the content of
    // existing cells.
    m_view->setDragDropOverwriteMode(false);
    m_view->setDragDropMode(QAbstractItemView::InternalMove);
    m_view->setDefaultDropAction(Qt::MoveAction);
    m_view->setWordWrap(false);
    // The No. column numbers the rows.
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->installEventFilter(this);

    // These widgets are made without a parent and get one when they are added to the splitter, the
    // scroll area or the stack.
    m_noEntry = new QLabel(tr("No entry selected."));
    m_noEntry->setAlignment(Qt::AlignCenter);
    m_formArea = new QScrollArea;
    m_formArea->setWidgetResizable(true);
    m_scanChart = new ScanChart;
    m_formPage = new QSplitter(Qt::Vertical);
    m_formPage->setObjectName(QStringLiteral("ScheduleTableFormPage"));
    m_formPage->addWidget(m_formArea);
    m_formPage->addWidget(m_scanChart);
    m_formPage->setStretchFactor(0, 3);
    m_formPage->setStretchFactor(1, 2);
    m_formPage->setSizes({ 460, 340 });
    // The page in front is also a piece of state: boundRow() treats the form as bound to an entry
    // only while m_formPage is shown.
    m_panel = new QStackedWidget;
    m_panel->addWidget(m_noEntry);
    m_panel->addWidget(m_formPage);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_panel);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // The actions serve the context menu, which also displays their shortcuts. Key presses in the
    // table are handled by eventFilter().
    m_copyAction = new QAction(tr("&Copy"), this);
    m_copyAction->setShortcut(QKeySequence::Copy);
    connect(m_copyAction, &QAction::triggered, this, &ScheduleTable::copy);
    m_pasteAction = new QAction(tr("&Paste"), this);
    m_pasteAction->setShortcut(QKeySequence::Paste);
    connect(m_pasteAction, &QAction::triggered, this, &ScheduleTable::paste);
    connect(m_view, &QWidget::customContextMenuRequested, this, &ScheduleTable::showMenu);

    // Every path that can put another entry on the current row ends in showCurrent(), which
    // compares ids and values and is therefore harmless when nothing has changed.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &ScheduleTable::showCurrent);
    // After rows came, went or moved the current row may stand for another entry.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ScheduleTable::showCurrent);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ScheduleTable::showCurrent);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &ScheduleTable::showCurrent);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ScheduleTable::showCurrent);
    if (undo) {
        // During a replay, rows may vanish and return in several steps. showCurrent() does nothing
        // in that time, and followBoundEntry() settles the form once at the end.
        connect(undo, &ScheduleUndo::aboutToReplay, this, [this] { m_replaying = true; });
        connect(undo, &ScheduleUndo::replayed, this, [this] {
            m_replaying = false;
            followBoundEntry();
        });
    }
    if (m_list) {
        connect(m_list, &ScheduleList::changed, this, &ScheduleTable::listChanged);
        connect(m_list, &ScheduleList::valuesChanged, this, [this](const QVector<int>& rows) {
            // The binary search relies on the rows being in ascending order. With no bound entry
            // the row is -1, which is not found among valid row numbers.
            if (std::binary_search(rows.cbegin(), rows.cend(), boundRow()))
                listChanged(boundRow());
        });
        // A new mark changes the state word but not the entry's fields, so the form's value is not
        // loaded again.
        connect(m_list, &ScheduleList::markChanged, this, [this](int index) {
            if (index == boundRow())
                showRunState();
        });
    }
}

ScheduleTable::~ScheduleTable() = default;

// The form is heavy and is built when the first entry is shown, then used again for every later
// one. It starts with a default value; showCurrent() gives it the real one before its page comes
// to the front.
void ScheduleTable::buildForm()
{
    if (m_form)
        return;
    m_form = new ScheduleEdit(EntryValue());
    m_form->setObjectName(QStringLiteral("ScheduleTableForm"));
    m_form->useNarrowLayout();
    m_formArea->setWidget(m_form);
    connect(m_form, &ScheduleEdit::edited, this, &ScheduleTable::formEdited);
    connect(m_form, &ScheduleEdit::log, this, &ScheduleTable::log);
    // The row is looked up when the button is pressed, not when the connection is made, because
    // the form serves many entries and they move. Without a bound entry the press is dropped.
    const auto forward = [this](void (ScheduleTable::*signal)(int)) {
        return [this, signal] {
            const int index = boundRow();
            if (index >= 0)
                emit(this->*signal)(index);
        };
    };
    connect(m_form, &ScheduleEdit::insertUp, this, forward(&ScheduleTable::insertUp));
    connect(m_form, &ScheduleEdit::insertDown, this, forward(&ScheduleTable::insertDown));
    connect(m_form, &ScheduleEdit::copy, this, forward(&ScheduleTable::copyEntry));
    connect(m_form, &ScheduleEdit::cut, this, forward(&ScheduleTable::cutEntry));
}

ScheduleEdit* ScheduleTable::entryForm() const
{
    return boundRow() >= 0 ? m_form : nullptr;
}

// Returns -1 without a list, without a form, while the empty page is shown, or when the list no
// longer has the id. Callers must check for it before they use the row.
int ScheduleTable::boundRow() const
{
    if (!m_list || !m_form || m_panel->currentWidget() != m_formPage)
        return -1;
    return m_list->indexOfId(m_boundId);
}

void ScheduleTable::followBoundEntry()
{
    // The entry the form showed went out and came back (an undo, say): the
    // current row goes with it.
    const int back = m_list && m_boundId ? m_list->indexOfId(m_boundId) : -1;
    const QModelIndex current = m_view->currentIndex();
    // Moving the current row makes the selection model call showCurrent() through its signal,
    // hence the return. If the entry is already on the current row, no signal would come, so
    // showCurrent() is called directly.
    if (back >= 0 && m_model->inSync() && (!current.isValid() || current.row() != back)) {
        m_view->selectionModel()->setCurrentIndex(m_model->index(back, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    showCurrent();
}

// Brings the panel in line with the current row, in a fixed order: finish what is being typed,
// load the value, bind the id, show the page, then refresh chart, number and run state. It waits
// while the model lags behind the list, since a row would then mean different entries in the two.
void ScheduleTable::showCurrent()
{
    if (!m_list || !m_model->inSync() || m_replaying)
        return;
    const QModelIndex current = m_view->currentIndex();
    // m_boundId is kept when the panel shows no entry, which is what makes it possible to find the
    // entry again here.
    if (!current.isValid() && m_boundId != 0) {
        // Entries taken out and put back at once (an undo, say): the current
        // row goes with the entry the form showed.
        const int back = m_list->indexOfId(m_boundId);
        if (back >= 0) {
            m_view->selectionModel()->setCurrentIndex(m_model->index(back, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
    // A row past the end of the list counts as no row.
    const int row = current.isValid() && current.row() < m_list->size() ? current.row() : -1;
    const quint64 id = row >= 0 ? m_list->idAt(row) : 0;
    // What is being typed into the form belongs to the entry it showed, and
    // goes there as the focus leaves.
    if (m_form && (row < 0 || id != m_boundId) && m_form->isAncestorOf(QApplication::focusWidget()))
        QApplication::focusWidget()->clearFocus();
    if (row < 0) {
        m_panel->setCurrentWidget(m_noEntry);
        return;
    }
    buildForm();
    const EntryValue& value = m_list->at(row);
    // If the form already holds this value for this entry, it is left alone. A different id always
    // loads the value, even an equal one.
    if (id != m_boundId || m_form->value() != value)
        m_form->setValue(value);
    // Set before the page is shown and before showRunState(), which finds its row through this id
    // and the page in front.
    m_boundId = id;
    m_panel->setCurrentWidget(m_formPage);
    m_scanChart->setEntry(m_form->value());
    const QString number = QString::number(row + 1);
    if (m_form->No->text() != number)
        m_form->No->setText(number);
    showRunState();
}

void ScheduleTable::showRunState()
{
    const int row = boundRow();
    if (row < 0)
        return;
    EntryListView::showStateWord(m_form, m_list->itemAt(row), m_model->estimate(row));
}

// The list reports the change while setValue is still running, so listChanged() is called inside
// this function. m_writingBack keeps it from loading the form again in the middle of an edit.
void ScheduleTable::formEdited()
{
    const int row = boundRow();
    if (row < 0)
        return;
    m_writingBack = true;
    m_list->setValue(row, m_form->value());
    m_writingBack = false;
    m_scanChart->setEntry(m_form->value());
}

void ScheduleTable::listChanged(int index)
{
    // The form holds the value it writes back already.
    if (!m_writingBack && index == boundRow())
        showCurrent();
}

// A selection may consist of several ranges in any order, and they may overlap. Ranges 4 to 5 and
// 1 to 2 give 1, 2, 4, 5, ascending and without duplicates, which fillColumn() and the copy rely
// on for table order.
QVector<int> ScheduleTable::selectedRows() const
{
    QVector<int> rows;
    const QItemSelection selection = m_view->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Rows out of range are dropped. From 7, 3, 4, 3 and -1 there remain 3, 4 and 7, selected as the
// two ranges 3 to 4 and 7. An empty result clears the selection and leaves the current row where
// it is.
void ScheduleTable::selectRows(const QVector<int>& rows)
{
    QVector<int> sorted;
    for (const int row : rows) {
        if (row >= 0 && row < m_model->rowCount())
            sorted << row;
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QItemSelectionModel* selection = m_view->selectionModel();
    if (sorted.isEmpty()) {
        selection->clearSelection();
        return;
    }
    const int last = m_model->columnCount() - 1;
    QItemSelection wanted;
    for (int k = 0; k < sorted.size();) {
        // Consecutive rows make one range.
        int end = k;
        while (end + 1 < sorted.size() && sorted.at(end + 1) == sorted.at(end) + 1)
            ++end;
        wanted.select(m_model->index(sorted.at(k), 0), m_model->index(sorted.at(end), last));
        k = end + 1;
    }
    const QModelIndex first = m_model->index(sorted.first(), 0);
    // The current row moves first, without touching the selection, and the ranges are selected
    // after it. This way the form shows the first row while all the wanted rows are marked.
    selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selection->select(wanted, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(first);
}

// Good lines are pasted even if others are refused. The result is true only when there is nothing
// to report, so false does not mean that the list is unchanged; m_pasteMessage holds the reasons.
bool ScheduleTable::pasteText(const QString& text, int row)
{
    m_pasteMessage.clear();
    if (!m_list)
        return false;
    // Every line starts from a new entry, as a schedule file's lines do.
    const EntryValue fresh = EntryValue::newEntry();
    QVector<EntryValue> entries;
    QStringList problems;
    int refused = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        // Text with Windows line ends keeps a carriage return after the split, which would
        // otherwise become part of the last field.
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Skipped lines still count in i, so the line numbers in the messages match the pasted
        // text. A blank line above the caption row does not use up the check for it either.
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = ScheduleTableModel::fieldsOfLine(line);
        // A spreadsheet's caption row above the entries.
        const bool caption = first && Csv::isHeaderLine(Csv::csvLine(fields));
        first = false;
        if (caption)
            continue;
        // The import of a schedule file's lines, so that both find the same.
        EntryValue entry = Csv::entryOfLine(fresh, fields, i + 1);
        if (entry.importErrors.isEmpty()) {
            entries << entry;
            continue;
        }
        ++refused;
        // The findings about choices and the line's length name the line already.
        QStringList named;
        // A finding may also stand among the import errors. Those errors are left out of the
        // numbered line below, so that each is reported once.
        for (const ImportFinding& f : qAsConst(entry.importFindings))
            named << f.message;
        QStringList others;
        for (const QString& error : qAsConst(entry.importErrors)) {
            if (!named.contains(error))
                others << error;
        }
        if (!others.isEmpty())
            problems << tr("Line %1: %2").arg(i + 1).arg(others.join(QLatin1Char(' ')));
        problems << named;
    }

    if (!entries.isEmpty()) {
        // The bounds include the size of the list, which appends at the end.
        row = qBound(0, row, m_list->size());
        {
            // The undo change lives as long as the inner block and spans every insert, so the
            // paste is undone in one step. It ends before the new rows are selected. Without an
            // undo object the entries are inserted just the same.
            std::optional<ScheduleUndo::Change> step;
            if (m_model->undo())
                step.emplace(m_model->undo(), tr("Paste %n entries", nullptr, entries.size()));
            // Each insert moves the following rows down by one, so row + k keeps the order: three
            // entries pasted at row 5 become rows 5, 6 and 7.
            for (int k = 0; k < entries.size(); ++k)
                m_list->insert(row + k, entries.at(k));
        }
        QVector<int> pasted;
        for (int k = 0; k < entries.size(); ++k)
            pasted << row + k;
        selectRows(pasted);
    }
    if (!problems.isEmpty()) {
        m_pasteMessage = tr("%n line(s) not pasted:", nullptr, refused) + QLatin1Char('\n')
            + problems.join(QLatin1Char('\n'));
    } else if (entries.isEmpty()) {
        m_pasteMessage = tr("There are no entries to paste.");
    }
    if (!m_pasteMessage.isEmpty()) {
        emit pasteProblem(m_pasteMessage);
        return false;
    }
    return true;
}

void ScheduleTable::paste()
{
    const QModelIndex current = m_view->currentIndex();
    // The entries go in above the current row, or at the end when there is none.
    const int row = current.isValid() ? current.row() : m_model->rowCount();
    if (!pasteText(QGuiApplication::clipboard()->text(), row))
        tellUser(this, tr("Paste"), m_pasteMessage);
}

void ScheduleTable::copy()
{
    const QVector<int> rows = selectedRows();
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(m_model->rowsText(rows));
}

// True means that the column takes the value for at least one selected entry. A small fill is done
// on return; a large one has merely started, and fillDone() tells when it has ended.
bool ScheduleTable::fillColumn(int column, const QVariant& value)
{
    const QVector<int> rows = selectedRows();
    if (!ScheduleTableModel::isEditableColumn(column) || rows.isEmpty())
        return false;
    // The values as they are now, with the id and row of each at the same position. setFilled()
    // uses the three lists together to find an entry again and to see whether it has changed.
    ScheduleSnapshot given;
    QVector<quint64> ids;
    given.reserve(rows.size());
    ids.reserve(rows.size());
    for (const int row : rows) {
        given << m_list->sharedAt(row);
        ids << m_list->idAt(row);
    }
    const QString text = tr("Fill %1").arg(m_model->headerData(column, Qt::Horizontal).toString());
    if (rows.size() < backgroundFillRows) {
        ScheduleTableModel::Filled filled = ScheduleTableModel::filled(given, column, value);
        setFilled(text, rows, ids, given, filled);
        return filled.taken;
    }
    // Whether the value is one the column takes is told at once: the first
    // entry that takes it says so, mostly the first one.
    const bool taken = std::any_of(given.cbegin(), given.cend(), [&](const SharedEntryValue& e) {
        // The trial runs on a copy, so the shared value that the list also holds stays untouched.
        // The search stops at the first entry that takes the value.
        EntryValue tried = *e;
        return ScheduleTableModel::applyValue(tried, column, value);
    });
    if (!taken)
        return false;
    // The result is handed over by pointer, so that its values move into the
    // list untouched: thousands of reference counts are not counted up and
    // down again on the window's thread.
    using FilledPointer = std::shared_ptr<ScheduleTableModel::Filled>;
    auto* worker = new QFutureWatcher<FilledPointer>(this);
    ++m_fillsUnderWay;
    // Connected before setFuture, so that a job which ends quickly cannot finish unheard. The
    // lists are captured by value because this function has long returned by then.
    connect(worker, &QFutureWatcherBase::finished, this, [this, worker, text, rows, ids, given] {
        racecheck::acquire(worker);
        --m_fillsUnderWay;
        // A job that ended without a result changes nothing, but the counter has gone down and
        // fillDone() is still emitted, so nobody waits for ever.
        if (worker->future().resultCount() > 0) {
            if (const FilledPointer filled = worker->future().result())
                setFilled(text, rows, ids, given, *filled);
        }
        worker->deleteLater();
        emit fillDone();
    });
    // The job gets copies and does not capture this: it never reaches the list or a widget, which
    // belong to the window's thread.
    worker->setFuture(runOnThreadOfItsOwn(worker, [given, column, value] {
        return std::make_shared<ScheduleTableModel::Filled>(
            ScheduleTableModel::filled(given, column, value));
    }));
    return true;
}

// Writes a computed fill back; both the direct and the threaded way end here. The values are moved
// out of filled, which must not be read for them afterwards.
void ScheduleTable::setFilled(const QString& text, const QVector<int>& rows,
    const QVector<quint64>& ids, const ScheduleSnapshot& given, ScheduleTableModel::Filled& filled)
{
    if (!m_list)
        return;
    // Each entry where it was given, else wherever it went since; one that
    // changed meanwhile keeps its change.
    QVector<ScheduleList::ValueChange> found;
    found.reserve(filled.places.size());
    for (int k = 0; k < filled.places.size(); ++k) {
        // places holds positions in the given lists, not rows. With places 0 and 2 and rows 4, 5
        // and 9, the second value is for the entry that was at row 9, looked up by its id with 9
        // as the first guess.
        const int place = filled.places.at(k);
        const int row = m_list->indexOfId(ids.at(place), rows.at(place));
        // An entry that has been removed gives -1 and is passed over.
        if (row >= 0 && m_list->sharedAt(row) == given.at(place))
            found.append({ row, std::move(filled.values[k]) });
    }
    // Leaves before an undo change is opened, so a fill that no longer applies to any entry adds
    // no step.
    if (found.isEmpty())
        return;
    // Stays alive until the function returns and so covers setValues() below.
    std::optional<ScheduleUndo::Change> step;
    if (m_model->undo())
        step.emplace(m_model->undo(), text);
    m_list->setValues(std::move(found));
}

void ScheduleTable::askFillColumn(int column)
{
    const QVector<int> rows = selectedRows();
    if (!ScheduleTableModel::isEditableColumn(column) || rows.isEmpty())
        return;
    const QString title = tr("Fill column");
    const QString label = tr("%1 of the %n selected entries:", nullptr, rows.size())
                              .arg(m_model->headerData(column, Qt::Horizontal).toString());
    const QModelIndex current = m_view->currentIndex();
    // The dialog starts from the value in the current row, or from the first selected row when
    // there is no current one.
    const QVariant shown = m_model->index(current.isValid() ? current.row() : rows.first(), column)
                               .data(Qt::EditRole);
    const QStringList choices = ScheduleTableModel::choices(column);
    bool ok = false;
    QVariant value;
    // The kind of dialog follows the cell editors: a list for columns with choices, a bounded
    // number for the block count, plain text otherwise. A list choice that is not found starts at
    // the first item.
    if (!choices.isEmpty()) {
        value = QInputDialog::getItem(this, title, label, choices,
            std::max(0, choices.indexOf(shown.toString())), false, &ok);
    } else if (column == ScheduleTableModel::BlocksColumn) {
        value = QInputDialog::getInt(
            this, title, label, shown.toInt(), 1, EntryValue::blocksMaximum - 1, 1, &ok);
    } else {
        value = QInputDialog::getText(this, title, label, QLineEdit::Normal, shown.toString(), &ok);
    }
    // Cancelling leaves ok false and ends quietly; the message is for a value that fillColumn()
    // refused.
    if (ok && !fillColumn(column, value))
        tellUser(this, title, tr("\"%1\" is no value for this column.").arg(value.toString()));
}

void ScheduleTable::showMenu(const QPoint& pos)
{
    const QModelIndex index = m_view->indexAt(pos);
    const bool selected = !selectedRows().isEmpty();
    QMenu menu(this);
    m_copyAction->setEnabled(selected);
    menu.addAction(m_copyAction);
    menu.addAction(m_pasteAction);
    menu.addSeparator();
    QAction* fill = menu.addAction(tr("&Fill column..."));
    const int column = index.column();
    // A click below the last row gives an invalid index with column -1, and filling is then
    // switched off. The column is the one under the mouse, while the rows are the selected ones.
    fill->setEnabled(index.isValid() && selected && ScheduleTableModel::isEditableColumn(column));
    connect(fill, &QAction::triggered, this, [this, column] { askFillColumn(column); });
    // exec() returns after the menu has closed. The menu lives on the stack and takes the fill
    // action with it, but not the copy and paste actions, which belong to this widget.
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}

bool ScheduleTable::eventFilter(QObject* watched, QEvent* event)
{
    // The view's own Ctrl+C copies one cell, and a window's shortcut would
    // take the keys first: the view keeps them for its rows.
    if (watched == m_view
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isCopy = key->matches(QKeySequence::Copy);
        const bool isPaste = key->matches(QKeySequence::Paste);
        if (isCopy || isPaste) {
            // Accepting the ShortcutOverride makes Qt deliver the keys as an ordinary KeyPress.
            // The work is done on that second event alone; acting on both would paste twice.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (isCopy)
                    copy();
                else
                    paste();
            }
            // Stops both events here, so the view does not handle the keys as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
