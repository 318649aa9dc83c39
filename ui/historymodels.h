#pragma once

#include "exec/history.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

// What the history's models share: rows read a page at a time as a view
// scrolls to them (canFetchMore / fetchMore), each page one short query
// after the last row read. A history of any length costs a page to show, and
// no query stays open between pages, so runs being written meanwhile are not
// held up.
template <typename Row> class PagedHistoryModel : public QAbstractTableModel
{
public:
    static constexpr int pageSize = 256;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows.size();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : columns;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !parent.isValid() && !atEnd && history;
    }
    void fetchMore(const QModelIndex& parent) override
    {
        if (!canFetchMore(parent))
            return;
        const QVector<Row> page = readAfter(rows.isEmpty() ? -1 : rows.last().id);
        atEnd = page.size() < pageSize;
        if (page.isEmpty())
            return;
        beginInsertRows(QModelIndex(), rows.size(), rows.size() + page.size() - 1);
        append(page);
        endInsertRows();
    }

protected:
    PagedHistoryModel(int columnCount, QObject* parent)
        : QAbstractTableModel(parent)
        , columns(columnCount)
    {
    }

    // At most pageSize rows after the one with the id (-1: from the first).
    virtual QVector<Row> readAfter(qint64 id) const = 0;
    // Keeps a page read; what a model reads of its rows beside them goes
    // with it, and is forgotten with them.
    virtual void append(const QVector<Row>& page) { rows += page; }
    virtual void forget() { rows.clear(); }

    // Forgets the rows read and reads the first page again; without a
    // history the model is empty.
    void restart(RunHistory* h)
    {
        beginResetModel();
        history = h;
        forget();
        const QVector<Row> page = history ? readAfter(-1) : QVector<Row>();
        atEnd = page.size() < pageSize;
        append(page);
        endResetModel();
    }

    QPointer<RunHistory> history;
    QVector<Row> rows;
    bool atEnd = true;

private:
    int columns;
};

// The runs of a history, newest first.
class HistoryRunModel : public PagedHistoryModel<RunHistory::Run>
{
    Q_OBJECT

public:
    enum Column {
        StartedColumn = 0,
        EndedColumn = 1,
        ScheduleColumn = 2,
        OutcomeColumn = 3,
        StartedByColumn = 4,
        BeamlineColumn = 5,
        ColumnCount = 6
    };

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

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<RunHistory::Run> readAfter(qint64 id) const override;

    RunHistory::RunFilter runFilter;
};

// The entries of one run in the order they ran, read a page at a time as the
// runs are. Entries are numbered from 1 as the schedule's are; each page's
// schedule lines are read with the schedule's import as the page comes, for
// the element, edge and data file columns.
class HistoryEntryModel : public PagedHistoryModel<RunHistory::Entry>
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

    explicit HistoryEntryModel(QObject* parent = nullptr);

    // Shows the entries of run (none for -1) from the first page.
    void reload(RunHistory* history, qint64 run);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // What the import read of an entry's line.
    struct Read
    {
        QString element;
        QString edge;
        QString dataFile;
        QStringList problems;
    };
    QVector<RunHistory::Entry> readAfter(qint64 id) const override;
    void append(const QVector<RunHistory::Entry>& page) override;
    void forget() override;

    qint64 run = -1;
    QVector<Read> read;
};

// The lines a run exchanged with the target, in the order they went, read a
// page at a time.
class HistoryMessageModel : public PagedHistoryModel<RunHistory::Message>
{
    Q_OBJECT

public:
    enum Column { TimeColumn = 0, DirectionColumn = 1, LineColumn = 2, ColumnCount = 3 };

    explicit HistoryMessageModel(QObject* parent = nullptr);

    // Shows the lines of run (none for -1) from the first page.
    void reload(RunHistory* history, qint64 run);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<RunHistory::Message> readAfter(qint64 id) const override;

    qint64 run = -1;
};
