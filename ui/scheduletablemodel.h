#pragma once

#include "schedule/schedulelist.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <functional>

class ScheduleUndo;

// The schedule as a table: one row per entry, the entry's main fields, how
// the last run left it and what it is expected to take. The model follows the
// list through its signals. An edit of a cell goes through the entry's own
// rules (as the entry form applies them) and back into the list as one undo
// step; rows dragged elsewhere keep their ids.
class ScheduleTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        NumberColumn = 0,
        SampleColumn,
        ElementColumn,
        EdgeColumn,
        CrystalColumn,
        ScanTypeColumn,
        ModeColumn,
        BlocksColumn,
        TimesColumn,
        DataFileColumn,
        CommentColumn,
        StateColumn,
        EstimateColumn,
        StartedColumn,
        EndedColumn,
        ColumnCount
    };
    // The entry's id (quint64) at any column.
    static constexpr int IdRole = Qt::UserRole + 1;
    // What a drag of rows carries: the ids of their entries.
    static const QString idsMimeType;

    // Without an undo the edits are made all the same, just not recorded.
    ScheduleTableModel(ScheduleList* list, ScheduleUndo* undo, QObject* parent = nullptr);

    ScheduleList* list() const { return m_list; }
    ScheduleUndo* undo() const { return m_undo; }
    // What each entry is expected to take in seconds, negative for nothing to
    // show. By default the entry after the one before it without overheads.
    void setEstimator(std::function<double(int)> estimator);
    // The estimates may have changed (learned overheads, say).
    void refreshEstimates();
    // What the entry in the row is expected to take in seconds; negative for nothing to show.
    double estimate(int row) const;
    // Whether the model has caught up with the list: false only while it is
    // telling its views about entries that came or went.
    bool inSync() const { return m_list && m_rows == m_list->size(); }

    // Whether the column can be edited at all; a row may still refuse it
    // (the mode of a Quick scan).
    static bool isEditableColumn(int column);
    // The values an editable column takes, for a combo box; empty when the
    // column takes free text or a number.
    static QStringList choices(int column);
    // Applies a cell's value to an entry through the entry's rules; false,
    // the entry unchanged, when the value is not one the column takes.
    static bool applyValue(EntryValue& entry, int column, const QVariant& value);
    // A column given one value in several entries: the places (in entries)
    // of those whose value it changes, with their new values. Works on the
    // values alone, so any thread may work it out.
    struct Filled
    {
        QVector<int> places;
        ScheduleSnapshot values;
        // Whether any entry took the value, changed or not.
        bool taken = false;
    };
    static Filled filled(const ScheduleSnapshot& entries, int column, const QVariant& value);

    // A row of a spreadsheet: the values list as tab-separated fields. Tabs
    // and line breaks inside a field become blanks; a field that starts with
    // a quote is quoted as spreadsheets do.
    static QString valuesLine(const QStringList& values);
    // The fields of a pasted line: tab-separated when it holds a tab, else a
    // line of a schedule file.
    static QStringList fieldsOfLine(const QString& line);
    // The lines of the entries in the rows, in the given order.
    QString rowsText(const QVector<int>& rows) const;

    // Moves the entries to stand before row (in the rows as they are now),
    // keeping their order, as one undo step. False when nothing moves.
    bool moveEntries(const QVector<quint64>& ids, int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) override;

private:
    // The ids a drag carries; empty when it carries none of this list's.
    QVector<quint64> idsOf(const QMimeData* data) const;
    void entriesInserted(int first, int count);
    void entriesRemoved(int first, int count);
    void entryChanged(int row);
    void entriesChanged(const QVector<int>& rows);
    void markChanged(int row);
    // The numbers and estimates from the row down follow their entries' places.
    void placesChanged(int first);
    void columnChanged(int column, int first, int last);

    QPointer<ScheduleList> m_list;
    QPointer<ScheduleUndo> m_undo;
    std::function<double(int)> m_estimator;
    int m_rows = 0;
    // Set while the model moves entries itself: it tells its views at once.
    bool m_moving = false;
};
