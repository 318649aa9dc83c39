/*
 * Shows a history's runs with the details of the one selected, and passes that run's entries to a
 * file or back to the schedule. A refresh carries the filter controls' values to runModel, then
 * restores the selection; a changed selection leads to showEntries, which reloads the other two
 * models, sets the buttons and updates the timeline. The selected run is known by its id, -1 for
 * none. The history may be deleted while the window lives: the QPointer then turns null, so it is
 * tested before each query.
 */
#include "historywindow.h"

#include "schedule/csv.h"
#include "ui/runtimeline.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The rows whose contents size the columns beyond those on screen.
constexpr int sampleRows = 100;
// The attempts of a run the timeline draws at most.
constexpr int timelineAttempts = 5000;

// The outcomes whose entries Put Back hands to the schedule again.
QStringList outcomesToRepeat()
{
    return { QStringLiteral("failed"), QStringLiteral("interrupted") };
}

} // namespace

HistoryWindow::HistoryWindow(RunHistory* history, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , history(history)
    , exportDirectory(QDir::homePath())
{
    setupUi(this);
    runModel = new HistoryRunModel(this);
    entryModel = new HistoryEntryModel(this);
    messageModel = new HistoryMessageModel(this);
    Runs->setModel(runModel);
    Entries->setModel(entryModel);
    Lines->setModel(messageModel);
    for (QTableView* table : { Runs, Entries, Lines }) {
        table->horizontalHeader()->setResizeContentsPrecision(sampleRows);
        table->horizontalHeader()->setStretchLastSection(true);
        // Rows of one height: none is measured.
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    }
    // Made without a parent; addTab hands it to the tab widget, which then owns it.
    timeline = new RunTimeline;
    Details->addTab(timeline, tr("Timeline"));
    connect(Details, &QTabWidget::currentChanged, this, &HistoryWindow::showTimeline);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 2);
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection to the earlier one would hear nothing.
    connect(Runs->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &HistoryWindow::showEntries);
    connect(Refresh, &QPushButton::clicked, this, &HistoryWindow::refresh);
    connect(ExportCsv, &QPushButton::clicked, this, &HistoryWindow::chooseExportFile);
    connect(PutBack, &QPushButton::clicked, this, &HistoryWindow::putBackSelectedRun);
    ExportCsv->setEnabled(false);
    PutBack->setEnabled(false);

    // The words stored for an outcome are the filter's values.
    OutcomeFilter->addItem(tr("All"), QString());
    OutcomeFilter->addItem(tr("Finished"), QStringLiteral("finished"));
    OutcomeFilter->addItem(tr("Failed"), QStringLiteral("failed"));
    OutcomeFilter->addItem(tr("Stopped"), QStringLiteral("stopped"));
    OutcomeFilter->addItem(tr("Interrupted"), QStringLiteral("interrupted"));
    // The dates are set before their signals are connected, so this causes no refresh. On the 15th
    // the range offered is the 8th to the 15th, eight days as both ends count.
    const QDate today = QDate::currentDate();
    FromDate->setDate(today.addDays(-7));
    ToDate->setDate(today);
    FromDate->setEnabled(false);
    ToDate->setEnabled(false);
    connect(DateFilter, &QCheckBox::toggled, FromDate, &QWidget::setEnabled);
    connect(DateFilter, &QCheckBox::toggled, ToDate, &QWidget::setEnabled);
    // A change made while the window is hidden is not read at once; showEvent refreshes on the
    // next show.
    const auto filterChanged = [this] {
        if (isVisible())
            refresh();
    };
    connect(
        OutcomeFilter, QOverload<int>::of(&QComboBox::currentIndexChanged), this, filterChanged);
    BeamlineFilter->addItem(tr("All"), QString());
    connect(
        BeamlineFilter, QOverload<int>::of(&QComboBox::currentIndexChanged), this, filterChanged);
    connect(DateFilter, &QCheckBox::toggled, this, filterChanged);
    connect(FromDate, &QDateEdit::dateChanged, this, filterChanged);
    connect(ToDate, &QDateEdit::dateChanged, this, filterChanged);
}

RunHistory::RunFilter HistoryWindow::filter() const
{
    // Dates left unset mean no limit on days; refresh looks at outcome, beamline and from to tell
    // an empty filter result from an empty history.
    RunHistory::RunFilter f;
    f.outcome = OutcomeFilter->currentData().toString();
    f.beamline = BeamlineFilter->currentData().toString();
    if (DateFilter->isChecked()) {
        // Whole days of the local calendar, the last one included.
        f.from = QDateTime(FromDate->date(), QTime(0, 0));
        f.until = QDateTime(ToDate->date().addDays(1), QTime(0, 0));
    }
    return f;
}

void HistoryWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void HistoryWindow::fitColumns(QTableView* table)
{
    // The rows on screen and a sample after them, never every row.
    table->resizeColumnsToContents();
}

void HistoryWindow::listBeamlines()
{
    const QString chosen = BeamlineFilter->currentData().toString();
    // Removing and adding items changes the current index; unblocked, that would call refresh,
    // which calls this method again while the list is half filled.
    const QSignalBlocker quiet(BeamlineFilter);
    while (BeamlineFilter->count() > 1)
        BeamlineFilter->removeItem(1);
    if (history) {
        for (const QString& beamline : history->beamlines())
            BeamlineFilter->addItem(beamline, beamline);
    }
    // A beamline no run has any longer stays chosen, and shows no run.
    if (!chosen.isEmpty() && BeamlineFilter->findData(chosen) < 0)
        BeamlineFilter->addItem(chosen, chosen);
    BeamlineFilter->setCurrentIndex(std::max(0, BeamlineFilter->findData(chosen)));
}

void HistoryWindow::refresh()
{
    // Comes first because filter() reads the beamline box filled here.
    listBeamlines();
    // Kept before the reload, as resetting the model clears the selection.
    const qint64 selected = selectedRun();
    const RunHistory::RunFilter f = filter();
    runModel->setFilter(f);
    runModel->reload(history);
    // The empty cases are told apart in this order: no open history, then a filter in force, then
    // a history without runs.
    if (runModel->rowCount() == 0 && !(history && history->isOpen()))
        Status->setText(tr("No history."));
    else if (runModel->rowCount() == 0
        && (!f.outcome.isEmpty() || !f.beamline.isEmpty() || f.from.isValid()))
        Status->setText(tr("No runs match the filter."));
    else if (runModel->rowCount() == 0)
        Status->setText(tr("No runs yet."));
    else
        Status->clear();
    fitColumns(Runs);
    selectRun(selected);
    // Restoring a selection calls showEntries through selectionChanged. A model reset clears the
    // selection without that signal, so when no run is selected the old run's entries and lines
    // are emptied here.
    if (selectedRun() < 0)
        showEntries();
}

qint64 HistoryWindow::selectedRun() const
{
    const QModelIndexList rows = Runs->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : runModel->runAt(rows.first().row());
}

void HistoryWindow::selectRun(qint64 run)
{
    // May read further pages to reach the run; for -1 or a run not listed the selection is
    // cleared.
    const int row = runModel->rowOf(run);
    if (row >= 0)
        Runs->selectRow(row);
    else
        Runs->clearSelection();
}

void HistoryWindow::showEntries()
{
    const qint64 run = selectedRun();
    ExportCsv->setEnabled(run >= 0);
    // Asks for the same outcomes putBackSelectedRun collects, so the button follows what that
    // method would find.
    PutBack->setEnabled(run >= 0 && history && history->hasEntryEndedAs(run, outcomesToRepeat()));
    entryModel->reload(history, run);
    messageModel->reload(history, run);
    fitColumns(Entries);
    fitColumns(Lines);
    showTimeline();
}

void HistoryWindow::showTimeline()
{
    // Up to 5000 attempts are read, so not while another tab is in front; currentChanged calls
    // this again when the timeline's tab is chosen.
    if (Details->currentWidget() != timeline)
        return;
    const qint64 run = selectedRun();
    timeline->setBars(run >= 0 && history
            ? timelineOf(history->entriesAfter(run, -1, timelineAttempts), overheads)
            : QVector<TimelineBar>());
}

bool HistoryWindow::putBackSelectedRun()
{
    const qint64 run = selectedRun();
    if (run < 0 || !history)
        return false;
    // Every such entry goes back, so all of them are read, a page at a time.
    constexpr int page = 256;
    QVector<EntryValue> entries;
    const EntryValue fresh = EntryValue::newEntry();
    qint64 after = -1;
    for (;;) {
        // For 600 matching entries the pages hold 256, 256 and 88, and the short one ends the
        // loop. For 512 the third page is empty and ends it too, before last() is reached.
        const QVector<RunHistory::Entry> list
            = history->entriesEndedAs(run, outcomesToRepeat(), after, page);
        for (const RunHistory::Entry& e : list) {
            // As a copy takes an entry's values list: a new entry given the fields.
            EntryValue entry = fresh;
            QStringList errors;
            QStringList warnings;
            entry.setValues(Csv::fieldsOfLine(e.values), errors, warnings);
            entries << entry;
        }
        if (list.size() < page)
            break;
        after = list.last().id;
    }
    if (entries.isEmpty())
        return false;
    emit putBack(entries);
    Status->setText(tr("Entries put back into the schedule: %1.").arg(entries.size()));
    return true;
}

void HistoryWindow::chooseExportFile()
{
    const qint64 run = selectedRun();
    // A dialog still open is left alone. WA_DeleteOnClose deletes it on closing, the QPointer
    // turns null and the button works again.
    if (run < 0 || dialog)
        return;
    dialog = new QFileDialog(this, tr("Export the Run's Entries"), exportDirectory,
        tr("CSV files (*.csv);;All files (*)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->selectFile(QStringLiteral("run-%1.csv").arg(run));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The run exported is the one selected when the button was pressed.
    connect(dialog, &QFileDialog::fileSelected, this, [this, run](const QString& path) {
        // The dialog does not block the window, so another run may have been selected meanwhile,
        // and exportSelectedRun goes by the selection.
        selectRun(run);
        exportSelectedRun(path);
    });
    dialog->open();
}

bool HistoryWindow::exportSelectedRun(const QString& path)
{
    const qint64 run = selectedRun();
    const bool ok = run >= 0 && history && history->exportRunCsv(run, path);
    // Kept whether or not the write succeeded; the next dialog opens there.
    exportDirectory = QFileInfo(path).absolutePath();
    Status->setText(ok ? tr("Exported to %1.").arg(QDir::toNativeSeparators(path))
                       : tr("Could not write %1.").arg(QDir::toNativeSeparators(path)));
    return ok;
}
