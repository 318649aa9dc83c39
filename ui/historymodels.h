#pragma once

#include "exec/history.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

// The runs of a history, newest first, read a page at a time as a view
// scrolls to them (canFetchMore / fetchMore), each page one short query: a
// history of any length costs a page to show, and no query stays open
// between pages, so the runs being written meanwhile are not held up.
class HistoryRunModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        StartedColumn = 0,
        EndedColumn = 1,
        ScheduleColumn = 2,
        OutcomeColumn = 3,
        StartedByColumn = 4,
        ColumnCount = 5
    };
    static constexpr int pageSize = 256;

    explicit HistoryRunModel(QObject* parent = nullptr);

    // Forgets the runs read and reads the newest page again; without a
    // history the model is empty.
    void reload(RunHistory* history);
    // The run of a row; -1 outside the rows read.
    qint64 runAt(int row) const;
    // The row of the run, reading further pages as far as it lies; -1 when
    // the history has no such run.
    int rowOf(qint64 run);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QPointer<RunHistory> history;
    QVector<RunHistory::Run> rows;
    bool atEnd = true;
};

// The entries of one run in the order they ran, read a page at a time as the
// runs are.
class HistoryEntryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        IndexColumn = 0,
        StartedColumn = 1,
        EndedColumn = 2,
        OutcomeColumn = 3,
        ReasonColumn = 4,
        ValuesColumn = 5,
        ColumnCount = 6
    };
    static constexpr int pageSize = 256;

    explicit HistoryEntryModel(QObject* parent = nullptr);

    // Shows the entries of run (none for -1) from the first page.
    void reload(RunHistory* history, qint64 run);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QPointer<RunHistory> history;
    qint64 run = -1;
    QVector<RunHistory::Entry> rows;
    bool atEnd = true;
};
