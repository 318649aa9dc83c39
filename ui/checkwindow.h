#pragma once

#include "ui_checkwindow.h"

#include "schedule/check.h"

#include <QModelIndex>
#include <QVector>
#include <QWidget>

// The findings of a check of the schedule, in a window of its own: one line
// per finding with the entry's number, the field and what to do, errors
// first and marked. Clicking or activating a line asks for its entry.
class CheckWindow : public QWidget, public Ui_CheckWindow
{
    Q_OBJECT

public:
    enum Column { EntryColumn = 0, FieldColumn = 1, MessageColumn = 2 };

    explicit CheckWindow(QWidget* parent = nullptr);

    // Shows the findings, errors before warnings, each group in the order given.
    void setFindings(const QVector<CheckFinding>& findings);
    // The index of the entry a line names, -1 when there is no such line.
    int entryOfRow(int row) const;

signals:
    void entryActivated(int index);

private:
    void rowChosen(const QModelIndex& index);
};
