/*
 * Fills a table with the findings of a check and turns a chosen row back into the entry it
 * concerns. Each filling replaces the one before and sorts a copy, so a row's number says nothing
 * about the entry. The entry's index therefore travels in the row's first cell, where a click or
 * activation looks it up before the signal goes out.
 */
#include "checkwindow.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidgetItem>

#include <algorithm>

CheckWindow::CheckWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setupUi(this);
    QHeaderView* header = Findings->horizontalHeader();
    header->setSectionResizeMode(EntryColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(FieldColumn, QHeaderView::ResizeToContents);
    connect(Findings, &QAbstractItemView::clicked, this, &CheckWindow::rowChosen);
    connect(Findings, &QAbstractItemView::activated, this, &CheckWindow::rowChosen);
}

void CheckWindow::setFindings(const QVector<CheckFinding>& findings)
{
    QVector<CheckFinding> sorted = findings;
    // The stable sort keeps the given order within each group: warning A, error B, warning C,
    // error D become B, D, A, C.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const CheckFinding& a, const CheckFinding& b) { return a.error && !b.error; });
    const int errors = int(std::count_if(
        sorted.cbegin(), sorted.cend(), [](const CheckFinding& f) { return f.error; }));

    const QIcon errorIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const QBrush errorBackground(QColor(255, 192, 192));
    // Painting is held back until all rows are in, so a long list is drawn once.
    Findings->setUpdatesEnabled(false);
    Findings->clearContents();
    Findings->setRowCount(sorted.size());
    for (int row = 0; row < sorted.size(); ++row) {
        const CheckFinding& f = sorted.at(row);
        auto* number
            = new QTableWidgetItem(f.error ? errorIcon : warningIcon, QString::number(f.entry + 1));
        // The cell shows the number from 1 and keeps the index from 0: entry 4 reads as 5.
        number->setData(Qt::UserRole, f.entry);
        number->setToolTip(f.error ? tr("Error") : tr("Warning"));
        // Fields are kept as the form's source captions; the form's catalogue
        // translates them.
        const QByteArray caption = f.field.toUtf8();
        auto* field = new QTableWidgetItem(f.field.isEmpty()
                ? QString()
                : QCoreApplication::translate("ScheduleEdit", caption.constData()));
        auto* message = new QTableWidgetItem(f.message);
        message->setToolTip(f.message);
        for (QTableWidgetItem* item : { number, field, message }) {
            if (f.error)
                item->setBackground(errorBackground);
        }
        Findings->setItem(row, EntryColumn, number);
        Findings->setItem(row, FieldColumn, field);
        Findings->setItem(row, MessageColumn, message);
    }
    Findings->setUpdatesEnabled(true);

    if (sorted.isEmpty())
        Summary->setText(tr("No problems found."));
    else
        Summary->setText(tr("%1 errors, %2 warnings.").arg(errors).arg(sorted.size() - errors));
}

int CheckWindow::entryOfRow(int row) const
{
    // A row outside the table has no item, which gives -1, and rowChosen() then emits nothing.
    const QTableWidgetItem* item = Findings->item(row, EntryColumn);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void CheckWindow::rowChosen(const QModelIndex& index)
{
    const int entry = entryOfRow(index.row());
    if (entry >= 0)
        emit entryActivated(entry);
}
