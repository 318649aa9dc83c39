#include "historywindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidgetItem>

namespace {

QString timeText(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QTableWidgetItem* item(const QString& text, const QString& toolTip = {})
{
    auto* it = new QTableWidgetItem(text);
    if (!toolTip.isEmpty())
        it->setToolTip(toolTip);
    return it;
}

} // namespace

HistoryWindow::HistoryWindow(RunHistory* history, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , history(history)
    , exportDirectory(QDir::homePath())
{
    setupUi(this);
    for (QTableWidget* table : { Runs, Entries }) {
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->horizontalHeader()->setStretchLastSection(true);
    }
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 2);
    connect(Runs, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::showEntries);
    connect(Refresh, &QPushButton::clicked, this, &HistoryWindow::refresh);
    connect(ExportCsv, &QPushButton::clicked, this, &HistoryWindow::chooseExportFile);
    ExportCsv->setEnabled(false);
}

void HistoryWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void HistoryWindow::refresh()
{
    const qint64 selected = selectedRun();
    const QVector<RunHistory::Run> runs = history ? history->runs() : QVector<RunHistory::Run>();
    {
        const QSignalBlocker blocker(Runs);
        Runs->clearContents();
        Runs->setRowCount(runs.size());
        for (int row = 0; row < runs.size(); ++row) {
            const RunHistory::Run& r = runs.at(row);
            QTableWidgetItem* started = item(timeText(r.started));
            started->setData(Qt::UserRole, r.id);
            Runs->setItem(row, RunStartedColumn, started);
            Runs->setItem(row, RunEndedColumn, item(timeText(r.ended)));
            Runs->setItem(row, ScheduleColumn,
                item(QFileInfo(r.scheduleFile).fileName(),
                    tr("%1\nSHA-256 %2")
                        .arg(QDir::toNativeSeparators(r.scheduleFile), r.scheduleHash)));
            Runs->setItem(row, RunOutcomeColumn, item(r.outcome));
            Runs->setItem(row, StartedByColumn, item(r.startedBy));
        }
    }
    if (runs.isEmpty())
        Status->setText(history && history->isOpen() ? tr("No runs yet.") : tr("No history."));
    else
        Status->clear();
    selectRun(selected);
    if (selectedRun() < 0)
        showEntries();
}

qint64 HistoryWindow::selectedRun() const
{
    const QList<QTableWidgetItem*> items = Runs->selectedItems();
    if (items.isEmpty())
        return -1;
    const QTableWidgetItem* first = Runs->item(items.first()->row(), RunStartedColumn);
    return first ? first->data(Qt::UserRole).toLongLong() : -1;
}

void HistoryWindow::selectRun(qint64 run)
{
    for (int row = 0; row < Runs->rowCount(); ++row) {
        const QTableWidgetItem* it = Runs->item(row, RunStartedColumn);
        if (it && it->data(Qt::UserRole).toLongLong() == run) {
            Runs->selectRow(row);
            return;
        }
    }
    Runs->clearSelection();
}

void HistoryWindow::showEntries()
{
    const qint64 run = selectedRun();
    ExportCsv->setEnabled(run >= 0);
    const QVector<RunHistory::Entry> entries
        = run >= 0 && history ? history->entries(run) : QVector<RunHistory::Entry>();
    Entries->clearContents();
    Entries->setRowCount(entries.size());
    for (int row = 0; row < entries.size(); ++row) {
        const RunHistory::Entry& e = entries.at(row);
        const QString phases = tr("Move ended %1\nMeasurement started %2\nMeasurement ended %3")
                                   .arg(timeText(e.moveEnded), timeText(e.measurementStarted),
                                       timeText(e.measurementEnded));
        Entries->setItem(row, IndexColumn, item(QString::number(e.index)));
        Entries->setItem(row, EntryStartedColumn, item(timeText(e.started), phases));
        Entries->setItem(row, EntryEndedColumn, item(timeText(e.ended), phases));
        Entries->setItem(row, EntryOutcomeColumn, item(e.outcome));
        Entries->setItem(row, ReasonColumn, item(e.reason, e.reason));
        Entries->setItem(row, ValuesColumn, item(e.values, e.values));
    }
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
