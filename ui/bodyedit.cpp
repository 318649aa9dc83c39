// The Edit menu's work on whole entries (cut, copy, paste, delete and moves)
// and the choice between the entry forms and the table.

#include "body.h"

#include "ui/entrylistview.h"
#include "ui/logarea.h"
#include "ui/scheduleedit.h"
#include "ui/scheduletable.h"
#include "ui/scheduletablemodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTableView>
#include <QWidget>

#include <algorithm>

void Body::setTableShown(bool shown)
{
    if (shown && !table) {
        table = new ScheduleTable(&ss, undo.get(), centralwidget);
        table->setObjectName(QStringLiteral("ScheduleTable"));
        gridLayout->addWidget(table, 2, 0);
        table->model()->setEstimator([this](int index) { return entryEstimate(index); });
        connect(table, &ScheduleTable::insertUp, this, &Body::insertUp);
        connect(table, &ScheduleTable::insertDown, this, &Body::insertDown);
        connect(table, &ScheduleTable::copyEntry, this, &Body::copy);
        connect(table, &ScheduleTable::cutEntry, this, &Body::cut);
        connect(table, &ScheduleTable::log, logArea.get(),
            qOverload<const QString&, const QColor&>(&LogArea::log));
    }
    MainScroll->setVisible(!shown);
    if (table)
        table->setVisible(shown);
    if (tableAction->isChecked() != shown)
        tableAction->setChecked(shown);
    settings().setValue(
        QStringLiteral("scheduleView"), shown ? QStringLiteral("table") : QStringLiteral("forms"));
}

bool Body::isTableShown() const
{
    return table && !table->isHidden();
}

QVector<int> Body::selectedEntries() const
{
    if (isTableShown())
        return table->selectedRows();
    // The form holding the focus, found among the forms on screen.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        auto* form = qobject_cast<ScheduleEdit*>(w);
        if (!form)
            continue;
        for (int i = 0; i < ss.size(); ++i)
            if (view->shownForm(i) == form)
                return { i };
        break;
    }
    return {};
}

void Body::cutSelected()
{
    const QVector<int> rows = selectedEntries();
    if (rows.isEmpty())
        return;
    const ScheduleUndo::Change change(undo.get(), tr("Cut"));
    // From the last, so that the indexes before it stay; into the cut buffer in order.
    QVector<ScheduleList::Item> items;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        items.prepend(ss.takeItem(*it));
    for (ScheduleList::Item& item : items)
        cutBuffer.insertItem(cutBuffer.size(), std::move(item));
}

void Body::copySelected()
{
    // The entries go to the clipboard as a spreadsheet takes them, and, as
    // with an entry's own Copy button, to the cut buffer.
    const QVector<int> rows = selectedEntries();
    QStringList lines;
    for (int k : rows) {
        lines.append(ScheduleTableModel::valuesLine(ss.at(k).getValues()));
        copy(k);
    }
    if (!lines.isEmpty())
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void Body::paste()
{
    // In the table, the clipboard's rows go before the current row.
    if (isTableShown()) {
        table->paste();
        return;
    }
    // Among the forms, the newest entry of the cut buffer comes back below
    // the entry holding the focus.
    if (cutBuffer.isEmpty())
        return;
    const QVector<int> rows = selectedEntries();
    const int at = rows.isEmpty() ? ss.size() : rows.last() + 1;
    const ScheduleUndo::Change change(undo.get(), tr("Paste"));
    ss.insertItem(at, cutBuffer.takeItem(cutBuffer.size() - 1));
}

void Body::deleteSelected()
{
    const QVector<int> rows = selectedEntries();
    if (rows.isEmpty())
        return;
    const ScheduleUndo::Change change(undo.get(), tr("Delete"));
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        ss.takeItem(*it);
}

void Body::moveSelected(int delta)
{
    const QVector<int> rows = selectedEntries();
    if (rows.isEmpty() || rows.first() + delta < 0 || rows.last() + delta >= ss.size())
        return;
    const ScheduleUndo::Change change(undo.get(), delta < 0 ? tr("Move Up") : tr("Move Down"));
    // Each selected entry trades places with its neighbour: upwards from the
    // first, downwards from the last, so a block of entries moves as one.
    if (delta < 0) {
        for (int r : rows)
            ss.insertItem(r - 1, ss.takeItem(r));
    } else {
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            ss.insertItem(*it + 1, ss.takeItem(*it));
    }
    QVector<int> moved;
    for (int r : rows)
        moved << r + delta;
    if (isTableShown())
        table->selectRows(moved);
    else
        view->ensureEntryVisible(moved.first());
}
