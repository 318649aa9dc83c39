#include "historywindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace {

// The rows whose contents size the columns beyond those on screen.
constexpr int sampleRows = 100;

} // namespace

HistoryWindow::HistoryWindow(RunHistory* history, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , history(history)
    , exportDirectory(QDir::homePath())
{
    setupUi(this);
    runModel = new HistoryRunModel(this);
    entryModel = new HistoryEntryModel(this);
    Runs->setModel(runModel);
    Entries->setModel(entryModel);
    for (QTableView* table : { Runs, Entries }) {
        table->horizontalHeader()->setResizeContentsPrecision(sampleRows);
        table->horizontalHeader()->setStretchLastSection(true);
        // Rows of one height: none is measured.
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    }
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 2);
    connect(Runs->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &HistoryWindow::showEntries);
    connect(Refresh, &QPushButton::clicked, this, &HistoryWindow::refresh);
    connect(ExportCsv, &QPushButton::clicked, this, &HistoryWindow::chooseExportFile);
    ExportCsv->setEnabled(false);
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

void HistoryWindow::refresh()
{
    const qint64 selected = selectedRun();
    runModel->reload(history);
    if (runModel->rowCount() == 0)
        Status->setText(history && history->isOpen() ? tr("No runs yet.") : tr("No history."));
    else
        Status->clear();
    fitColumns(Runs);
    selectRun(selected);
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
    entryModel->reload(history, run);
    fitColumns(Entries);
}

void HistoryWindow::chooseExportFile()
{
    const qint64 run = selectedRun();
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
        selectRun(run);
        exportSelectedRun(path);
    });
    dialog->open();
}

bool HistoryWindow::exportSelectedRun(const QString& path)
{
    const qint64 run = selectedRun();
    const bool ok = run >= 0 && history && history->exportRunCsv(run, path);
    exportDirectory = QFileInfo(path).absolutePath();
    Status->setText(ok ? tr("Exported to %1.").arg(QDir::toNativeSeparators(path))
                       : tr("Could not write %1.").arg(QDir::toNativeSeparators(path)));
    return ok;
}
