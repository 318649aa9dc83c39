#pragma once

#include "ui/scheduletablemodel.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

class QAction;
class QLabel;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTableView;
class ScanChart;
class ScheduleEdit;
class ScheduleList;
class ScheduleUndo;

// The schedule as a table beside the full form of the entry in the current
// row. Rows are selected, dragged to another place, copied to and pasted from
// a spreadsheet, and a column is filled over the selected rows; every such
// action is one undo step. The form writes its edits back to the list and
// shows a change of its entry made elsewhere.
class ScheduleTable : public QWidget
{
    Q_OBJECT

public:
    ScheduleTable(ScheduleList* list, ScheduleUndo* undo, QWidget* parent = nullptr);
    ~ScheduleTable() override;

    QTableView* view() const { return m_view; }
    ScheduleTableModel* model() const { return m_model; }
    // The form showing the entry of the current row; nullptr without one.
    ScheduleEdit* entryForm() const;
    // The planned scan of that entry, under its form.
    ScanChart* scanChart() const { return m_scanChart; }

    // The selected rows, in order.
    QVector<int> selectedRows() const;
    // Selects these rows alone; the first becomes the current row.
    void selectRows(const QVector<int>& rows);

    // Inserts the entries of the text's lines before row (at the end when row
    // is past the last) as one undo step and selects them. A line holds an
    // entry's values list, tab-separated as a spreadsheet gives it or as a
    // line of a schedule file; blank lines and a caption line are passed
    // over. A line whose import finds errors is left out: the result is then
    // false and lastPasteMessage() tells which lines and why.
    bool pasteText(const QString& text, int row);
    QString lastPasteMessage() const { return m_pasteMessage; }

    // Gives the column this value in every selected row as one undo step.
    // False when the column takes no edits, no row is selected, or no row
    // took the value. From backgroundFillRows rows the new values are worked
    // out on a thread of their own and set when done, in the entries that
    // did not change meanwhile; fillsUnderWay() counts such fills.
    bool fillColumn(int column, const QVariant& value);
    int fillsUnderWay() const { return m_fillsUnderWay; }
    static constexpr int backgroundFillRows = 1000;

public slots:
    // The selected rows as tab-separated lines, in the column order of a
    // schedule file, so that pasting them gives the same entries.
    void copy();
    // The clipboard's lines, before the current row (at the end without one).
    void paste();
    // Asks for a value and fills the column with it.
    void askFillColumn(int column);

signals:
    // A paste left lines out; the text tells which and why.
    void pasteProblem(const QString& message);
    // The buttons of the form, with the index of its entry.
    void insertUp(int index);
    void insertDown(int index);
    void copyEntry(int index);
    void cutEntry(int index);
    // A line for the program's log, from the form.
    void log(const QString& msg, const QColor& c);
    // A fill worked out on a thread of its own was set into the list.
    void fillDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    // Binds the form to the current row's entry, or hides it without one.
    void showCurrent();
    void followBoundEntry();
    void showRunState();
    void formEdited();
    void listChanged(int index);
    // Sets a fill's new values into the entries still as they were given.
    // The new values are moved out of filled.
    void setFilled(const QString& text, const QVector<int>& rows, const QVector<quint64>& ids,
        const ScheduleSnapshot& given, ScheduleTableModel::Filled& filled);
    void showMenu(const QPoint& pos);
    // The row the form shows, -1 for none.
    int boundRow() const;

    QPointer<ScheduleList> m_list;
    ScheduleTableModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QSplitter* m_splitter = nullptr;
    QStackedWidget* m_panel = nullptr;
    QLabel* m_noEntry = nullptr;
    QScrollArea* m_formArea = nullptr;
    ScheduleEdit* m_form = nullptr;
    QSplitter* m_formPage = nullptr;
    ScanChart* m_scanChart = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_pasteAction = nullptr;
    // The entry the form shows, by id: it follows the entry when rows move.
    quint64 m_boundId = 0;
    bool m_writingBack = false;
    // While an undo or redo changes the list: the current row waits for its end.
    bool m_replaying = false;
    QString m_pasteMessage;
    int m_fillsUnderWay = 0;
};
