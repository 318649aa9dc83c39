#pragma once

#include "ui_historywindow.h"

#include "exec/history.h"
#include "ui/historymodels.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QFileDialog;

// The runs of a history, newest first, and the entries of the run selected;
// Export CSV writes that run's entries to a file chosen in a non-modal
// dialog. The window reads the history when shown and on Refresh; it does
// not own the history. Both tables are views of models that read a page of
// rows at a time as they are scrolled to (HistoryRunModel,
// HistoryEntryModel), and their columns fit the rows read first.
class HistoryWindow : public QWidget, public Ui_HistoryWindow
{
    Q_OBJECT

public:
    enum RunColumn {
        RunStartedColumn = 0,
        RunEndedColumn = 1,
        ScheduleColumn = 2,
        RunOutcomeColumn = 3,
        StartedByColumn = 4
    };
    enum EntryColumn {
        IndexColumn = 0,
        EntryStartedColumn = 1,
        EntryEndedColumn = 2,
        EntryOutcomeColumn = 3,
        ReasonColumn = 4,
        ValuesColumn = 5
    };

    explicit HistoryWindow(RunHistory* history, QWidget* parent = nullptr);

    // Reads the runs again; the run selected stays selected.
    void refresh();
    // The id of the run selected, -1 when none is.
    qint64 selectedRun() const;
    void selectRun(qint64 run);
    // Writes the selected run's entries to path and says how it went.
    bool exportSelectedRun(const QString& path);
    // The dialog Export CSV opened, while it is open.
    QFileDialog* exportDialog() const { return dialog; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showEntries();
    void chooseExportFile();

    void fitColumns(QTableView* table);

    QPointer<RunHistory> history;
    // Made after the views, so that they go after them.
    HistoryRunModel* runModel = nullptr;
    HistoryEntryModel* entryModel = nullptr;
    QPointer<QFileDialog> dialog;
    QString exportDirectory;
};
