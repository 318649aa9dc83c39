#pragma once

#include "ui_historywindow.h"

#include "exec/estimate.h"
#include "exec/history.h"
#include "schedule/entryvalue.h"
#include "ui/historymodels.h"

#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class QFileDialog;
class RunTimeline;

// The runs of a history, newest first, kept to an outcome, a beamline and to
// the days they started on when asked, and the entries and exchanged lines of the run
// selected; Export CSV writes that run's entries to a file chosen in a
// non-modal dialog, and Put Back into Schedule hands its failed and
// interrupted entries to the schedule (putBack). The window reads the history
// when shown, on Refresh and when a filter changes; it does not own the
// history. Its tables are views of models that read a page of rows at a time
// as they are scrolled to (HistoryRunModel, HistoryEntryModel,
// HistoryMessageModel), and their columns fit the rows read first.
class HistoryWindow : public QWidget, public Ui_HistoryWindow
{
    Q_OBJECT

public:
    enum RunColumn {
        RunStartedColumn = 0,
        RunEndedColumn = 1,
        ScheduleColumn = 2,
        RunOutcomeColumn = 3,
        StartedByColumn = 4,
        BeamlineColumn = 5
    };
    enum EntryColumn {
        IndexColumn = HistoryEntryModel::IndexColumn,
        ElementColumn = HistoryEntryModel::ElementColumn,
        EdgeColumn = HistoryEntryModel::EdgeColumn,
        DataFileColumn = HistoryEntryModel::DataFileColumn,
        EntryStartedColumn = HistoryEntryModel::StartedColumn,
        EntryEndedColumn = HistoryEntryModel::EndedColumn,
        EntryOutcomeColumn = HistoryEntryModel::OutcomeColumn,
        ReasonColumn = HistoryEntryModel::ReasonColumn,
        ValuesColumn = HistoryEntryModel::ValuesColumn
    };
    enum LineColumn {
        LineTimeColumn = HistoryMessageModel::TimeColumn,
        DirectionColumn = HistoryMessageModel::DirectionColumn,
        LineTextColumn = HistoryMessageModel::LineColumn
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
    // Emits putBack with the selected run's failed and interrupted entries,
    // each read from its schedule line as the schedule reads one; false when
    // the run has none.
    bool putBackSelectedRun();
    // The selected run's timeline, on the tab beside its entries; read when
    // the tab is shown. Its estimates are made under these figures.
    RunTimeline* runTimeline() const { return timeline; }
    void setOverheads(const Overheads& o) { overheads = o; }

signals:
    // Entries to append to the schedule, in the order they ran.
    void putBack(const QVector<EntryValue>& entries);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showEntries();
    void showTimeline();
    void chooseExportFile();

    void fitColumns(QTableView* table);
    // The beamlines the history holds, the one chosen kept.
    void listBeamlines();
    // The filter the controls set.
    RunHistory::RunFilter filter() const;

    QPointer<RunHistory> history;
    // Made after the views, so that they go after them.
    HistoryRunModel* runModel = nullptr;
    HistoryEntryModel* entryModel = nullptr;
    HistoryMessageModel* messageModel = nullptr;
    QPointer<QFileDialog> dialog;
    QString exportDirectory;
    RunTimeline* timeline = nullptr;
    Overheads overheads;
};
