#pragma once

#include "schedule/schedulelist.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QVector>

#include <functional>

class ScheduleEdit;

// Shows a list of entry values one under the other as entry forms, building
// forms only for the entries on screen and reusing them while scrolling: an
// entry off screen costs its value alone. A form writes its edits back to the
// list; a change in the list shows in the form. The per-entry buttons are
// reported with the entry's index.
class EntryListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit EntryListView(QWidget* parent = nullptr);

    // newestFirst shows the last entry at the top (the cut buffer).
    void setList(ScheduleList* list, bool newestFirst = false);
    ScheduleList* list() const { return m_list; }
    // What each entry is expected to take in seconds, negative for nothing
    // to show; asked only for the entries on screen.
    void setEstimator(std::function<double(int)> estimator);
    // Shows the marks, notes and estimates of the entries on screen again.
    void showRunStates();
    // Shows on the form how the item's last run went, or its estimate in
    // seconds (negative for none): a word under its buttons, the whole story
    // with the run's times in the tooltip.
    static void showStateWord(ScheduleEdit* form, const ScheduleList::Item& item, double estimate);
    // Whether each form shows its entry's number (the schedule does).
    void setNumbered(bool numbered) { m_numbered = numbered; }

    // Scrolls until the entry is on screen, with the margin above and below.
    void ensureEntryVisible(int index, int margin = 50);
    // The form showing the entry, scrolled into view first; nullptr for no entry.
    ScheduleEdit* formFor(int index);
    // The form showing the entry if it is on screen now, else nullptr.
    ScheduleEdit* shownForm(int index) const;
    // The forms built so far (about a screen's worth).
    int formCount() const { return m_forms.size(); }
    int rowHeight() const;
    // The width of every row: the view's, but no narrower than the widest
    // minimum of the entries shown so far and no wider than they ask for.
    int contentWidth() const;
    // The width the forms ask for.
    int preferredWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void insertUp(int index);
    void insertDown(int index);
    void copy(int index);
    void cut(int index);
    void log(const QString& msg, const QColor& c);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    ScheduleEdit* newForm();
    // Binds the forms to the entries on screen and places them.
    void layoutForms();
    void updateScrollBars();
    // True when the form was given another entry or value.
    bool showEntry(ScheduleEdit* form, int index);
    // The entry's mark, note, times and estimate on its form.
    void showRunState(ScheduleEdit* form, int index);
    int rowOf(int index) const;
    int indexOfRow(int row) const;
    // The entry index a form stands for, -1 when it shows none.
    int indexOfForm(const QObject* form) const;
    void formEdited();
    void listChanged(int index);
    // Keep each form on its entry while entries come and go before it.
    void entriesInserted(int first, int count);
    void entriesRemoved(int first, int count);

    QPointer<ScheduleList> m_list;
    std::function<double(int)> m_estimator;
    bool m_newestFirst = false;
    bool m_numbered = false;
    QVector<ScheduleEdit*> m_forms;
    // The entry each form shows, by form.
    QHash<const QObject*, int> m_shown;
    mutable QSize m_formSize;
    // The widest size hint and the widest minimum of the forms shown so far.
    int m_widest = 0;
    int m_widestMinimum = 0;
    // The entry whose form is writing its edit back.
    int m_writingBack = -1;
};
