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
    // The runs shown from the next reload on.
    void setFilter(const RunHistory::RunFilter& filter) { runFilter = filter; }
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
    RunHistory::RunFilter runFilter;
    bool atEnd = true;
};

// The entries of one run in the order they ran, read a page at a time as the
// runs are. Entries are numbered from 1 as the schedule's are; each page's
// schedule lines are read with the schedule's import as the page comes, for
// the element, edge and data file columns.
class HistoryEntryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        IndexColumn = 0,
        ElementColumn = 1,
        EdgeColumn = 2,
        DataFileColumn = 3,
        StartedColumn = 4,
        EndedColumn = 5,
        OutcomeColumn = 6,
        ReasonColumn = 7,
        ValuesColumn = 8,
        ColumnCount = 9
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
    // What the import read of an entry's line.
    struct Read
    {
        QString element;
        QString edge;
        QString dataFile;
        QStringList problems;
    };
    void append(const QVector<RunHistory::Entry>& page);

    QPointer<RunHistory> history;
    qint64 run = -1;
    QVector<RunHistory::Entry> rows;
    QVector<Read> read;
    bool atEnd = true;
};

// The lines a run exchanged with the target, in the order they went, read a
// page at a time.
class HistoryMessageModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TimeColumn = 0, DirectionColumn = 1, LineColumn = 2, ColumnCount = 3 };
    static constexpr int pageSize = 256;

    explicit HistoryMessageModel(QObject* parent = nullptr);

    // Shows the lines of run (none for -1) from the first page.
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
    QVector<RunHistory::Message> rows;
    bool atEnd = true;
};
