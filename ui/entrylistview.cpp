/*
 * Shows a long list through a small pool of forms laid over the viewport. m_shown binds each form
 * to an entry index, and layoutForms() renews that binding after the list, the size or the scroll
 * position changes: it works out the rows on screen, keeps the forms whose entries are still there
 * and gives the others new entries. Edits travel from a form through formEdited() to the list, and
 * the list's signals come back through listChanged() and showRunState(). List signals that shift
 * entries must correct m_shown before the forms are laid out again.
 */
#include "ui/entrylistview.h"

#include "exec/estimate.h"
#include "ui/scheduleedit.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

const QString runningStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString finishedStyle = QStringLiteral("background-color: rgb(176, 192, 192);");
const QString failedStyle = QStringLiteral("background-color: rgb(255, 192, 192);");

const QString stoppedStyle = QStringLiteral("background-color: rgb(255, 240, 190);");
const QString interruptedStyle = QStringLiteral("background-color: rgb(255, 210, 150);");

// Returns a reference, so the empty style is a static that outlives the call. Queued and unmarked
// entries have no colour of their own.
const QString& styleOf(ScheduleList::Mark mark)
{
    static const QString none;
    switch (mark) {
    case ScheduleList::Running:
        return runningStyle;
    case ScheduleList::Finished:
        return finishedStyle;
    case ScheduleList::Failed:
        return failedStyle;
    case ScheduleList::Stopped:
        return stoppedStyle;
    case ScheduleList::Interrupted:
        return interruptedStyle;
    case ScheduleList::Queued:
    case ScheduleList::Unmarked:
        break;
    }
    return none;
}

} // namespace

EntryListView::EntryListView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void EntryListView::setList(ScheduleList* list, bool newestFirst)
{
    // Drops the old connections, those to the lambdas too, since they were made with this view as
    // context. Without it, setting the same list twice would handle each signal twice.
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    // Indexes of another list mean other entries. With the bindings cleared, showEntry() treats
    // each form as new and gives it its value; the same list keeps its bindings.
    if (list != m_list)
        m_shown.clear();
    m_list = list;
    m_newestFirst = newestFirst;
    if (m_list) {
        connect(m_list, &ScheduleList::inserted, this, &EntryListView::entriesInserted);
        connect(m_list, &ScheduleList::removed, this, &EntryListView::entriesRemoved);
        connect(m_list, &ScheduleList::changed, this, &EntryListView::listChanged);
        // The rows must come in ascending order, because they are looked up with a binary search.
        connect(m_list, &ScheduleList::valuesChanged, this, [this](const QVector<int>& rows) {
            // Only the few entries on screen have forms to show the change.
            QVector<int> shown;
            for (ScheduleEdit* form : qAsConst(m_forms)) {
                const int index = m_shown.value(form, -1);
                if (std::binary_search(rows.cbegin(), rows.cend(), index))
                    shown << index;
            }
            for (const int index : qAsConst(shown))
                listChanged(index);
        });
        connect(m_list, &ScheduleList::markChanged, this, [this](int index) {
            if (ScheduleEdit* form = shownForm(index))
                showRunState(form, index);
        });
    }
    layoutForms();
}

// Measured at the first call and then kept, so every row has the same height whatever its entry
// holds. The result is at least 1 because layoutForms() divides by it.
int EntryListView::rowHeight() const
{
    if (!m_formSize.isValid()) {
        // One form tells the size of all; it is kept for the first row.
        auto* self = const_cast<EntryListView*>(this);
        if (self->m_forms.isEmpty())
            self->m_forms.append(self->newForm());
        m_formSize = m_forms.first()->sizeHint();
    }
    return std::max(1, m_formSize.height());
}

int EntryListView::preferredWidth() const
{
    return std::max(m_widest, m_formSize.isValid() ? m_formSize.width() : 0);
}

// With a minimum of 600 and a preferred width of 900, a view of 400 gives 600, one of 700 gives
// 700 and one of 1200 gives 900. Below the minimum the horizontal scroll bar gets a range.
int EntryListView::contentWidth() const
{
    // Forms take the room of the view, between their minimum (where every
    // field still shows its text) and the width they ask for.
    return std::max(m_widestMinimum, std::min(preferredWidth(), viewport()->width()));
}

QSize EntryListView::sizeHint() const
{
    // As wide as a form; about two forms high, as an empty window opens.
    const int w = m_formSize.isValid() ? preferredWidth() : 2034;
    return QSize(w + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 2 * 70);
}

QSize EntryListView::minimumSizeHint() const
{
    return QSize(200, 80);
}

// The viewport is the parent and so owns the form. It stays hidden until layoutForms() binds it to
// an entry and places it.
ScheduleEdit* EntryListView::newForm()
{
    auto* form = new ScheduleEdit(EntryValue(), viewport());
    form->hide();
    connect(form, &ScheduleEdit::edited, this, &EntryListView::formEdited);
    connect(form, &ScheduleEdit::log, this, &EntryListView::log);
    // The index is looked up when the signal arrives, not when it is connected, because a form
    // passes from entry to entry while scrolling. A form bound to no entry emits nothing.
    const auto forward = [this, form](void (EntryListView::*signal)(int)) {
        return [this, form, signal] {
            const int index = indexOfForm(form);
            if (index >= 0)
                emit(this->*signal)(index);
        };
    };
    connect(form, &ScheduleEdit::insertUp, this, forward(&EntryListView::insertUp));
    connect(form, &ScheduleEdit::insertDown, this, forward(&EntryListView::insertDown));
    connect(form, &ScheduleEdit::copy, this, forward(&EntryListView::copy));
    connect(form, &ScheduleEdit::cut, this, forward(&EntryListView::cut));
    return form;
}

// Newest first, a list of 5 puts index 4 in row 0 and index 0 in row 4.
int EntryListView::rowOf(int index) const
{
    return m_newestFirst && m_list ? m_list->size() - 1 - index : index;
}

int EntryListView::indexOfRow(int row) const
{
    return rowOf(row); // the mapping is its own inverse
}

int EntryListView::indexOfForm(const QObject* form) const
{
    return m_shown.value(form, -1);
}

ScheduleEdit* EntryListView::shownForm(int index) const
{
    // Forms that show no entry stand for -1; they show nothing.
    if (!m_list || index < 0 || index >= m_list->size())
        return nullptr;
    for (ScheduleEdit* form : m_forms) {
        if (m_shown.value(form, -1) == index)
            return form;
    }
    return nullptr;
}

// Ten rows of 70 in a view 300 high give a vertical range of 0 to 400. Narrowing a range can move
// the bar's value, which leads through scrollContentsBy() back into layoutForms(); the outer
// layoutForms() must therefore read the bar values after this call, not before.
void EntryListView::updateScrollBars()
{
    const int n = m_list ? m_list->size() : 0;
    // An empty list needs no form: start-up does not build one to measure it.
    const int h = n > 0 || m_formSize.isValid() ? rowHeight() : 1;
    const QSize view = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, n * h - view.height()));
    v->setPageStep(std::max(1, view.height()));
    v->setSingleStep(std::max(1, h / 3));
    QScrollBar* hb = horizontalScrollBar();
    hb->setRange(0, std::max(0, contentWidth() - view.width()));
    hb->setPageStep(std::max(1, view.width()));
    hb->setSingleStep(20);
}

bool EntryListView::showEntry(ScheduleEdit* form, int index)
{
    const int before = m_shown.value(form, -1);
    const EntryValue& value = m_list->at(index);
    const bool changed = before != index || form->value() != value;
    if (changed) {
        // What is being typed into the form belongs to the entry it showed.
        if (before != index && form->isAncestorOf(QApplication::focusWidget()))
            QApplication::focusWidget()->clearFocus();
        // The binding changes after the focus is cleared, so a last edit still goes to the old
        // entry, and before setValue(), so a signal sent from there would not be taken for the old
        // one.
        m_shown.insert(form, index);
        // Read from the list again, as clearing the focus may have written an edit back meanwhile.
        form->setValue(m_list->at(index));
    }
    const QString number = m_numbered ? QString::number(index + 1) : QString();
    if (form->No->text() != number)
        form->No->setText(number);
    showRunState(form, index);
    return changed;
}

void EntryListView::showRunState(ScheduleEdit* form, int index)
{
    const ScheduleList::Item& item = m_list->itemAt(index);
    const QString& style = styleOf(item.mark);
    // Setting a style sheet makes Qt work out the widget's style anew even when the text is the
    // same, so equal ones are skipped.
    if (form->styleSheet() != style)
        form->setStyleSheet(style);

    showStateWord(form, item, m_estimator ? m_estimator(index) : -1.0);
}

// A note goes before the mark and the mark before the estimate, so a failed entry with a note
// shows the note as its word. The tooltip leaves none of them out: it lists mark, note, times and
// estimate, as far as each is there.
void EntryListView::showStateWord(
    ScheduleEdit* form, const ScheduleList::Item& item, double estimate)
{
    // The state in a word, or the estimate, under the entry's number; the
    // times of its run in the tooltip.
    const QString word = !item.note.isEmpty() ? item.note
        : item.mark != ScheduleList::Unmarked ? ScheduleList::markName(item.mark)
        : estimate >= 0                       ? QStringLiteral("~") + formatDuration(estimate)
                                              : QString();
    QStringList tip;
    if (item.mark != ScheduleList::Unmarked)
        tip << ScheduleList::markName(item.mark);
    if (!item.note.isEmpty())
        tip << item.note;
    const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    if (item.started.isValid())
        tip << tr("started %1").arg(item.started.toString(timeFormat));
    if (item.ended.isValid()) {
        tip << tr("ended %1").arg(item.ended.toString(timeFormat));
        // Milliseconds become seconds: a run of 90500 ms is passed on as 90.5.
        if (item.started.isValid())
            tip << tr("took %1").arg(formatDuration(item.started.msecsTo(item.ended) / 1000.0));
    }
    if (estimate >= 0)
        tip << tr("estimate %1").arg(formatDuration(estimate));
    form->setStateWord(word, tip.join(QLatin1Char('\n')));
}

// An empty function is allowed; showRunState() then takes -1, which shows no estimate.
void EntryListView::setEstimator(std::function<double(int)> estimator)
{
    m_estimator = std::move(estimator);
    showRunStates();
}

void EntryListView::showRunStates()
{
    for (ScheduleEdit* form : qAsConst(m_forms)) {
        const int index = m_shown.value(form, -1);
        if (index >= 0 && m_list && index < m_list->size())
            showRunState(form, index);
    }
}

void EntryListView::layoutForms()
{
    const int n = m_list ? m_list->size() : 0;
    // The widths otherwise only grow, so an emptied list is where they start over.
    if (n == 0)
        m_widest = m_widestMinimum = 0;
    updateScrollBars();
    if (n == 0) {
        for (ScheduleEdit* form : qAsConst(m_forms)) {
            if (form->isAncestorOf(QApplication::focusWidget()))
                QApplication::focusWidget()->clearFocus();
            m_shown.remove(form);
            form->hide();
        }
        return;
    }
    const int h = rowHeight();
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    // With rows of 70, a scroll value of 100 and a view of 300, the rows run from 100 / 70 = 1 to
    // 400 / 70 = 5, so 5 forms are needed. Rows cut by an edge count too. The pool grows to the
    // largest number needed and never shrinks.
    const int firstRow = top / h;
    const int lastRow = std::min(n - 1, (top + viewport()->height()) / h);
    const int needed = std::max(0, lastRow - firstRow + 1);
    while (m_forms.size() < needed)
        m_forms.append(newForm());

    // A form keeps its entry when that entry stays on screen.
    QVector<ScheduleEdit*> free;
    QHash<int, ScheduleEdit*> byIndex;
    // Splits the pool into forms that keep their entry and free ones. A second form bound to the
    // same index is freed as well. As the pool holds at least as many forms as there are rows,
    // takeLast() below finds a free form for each row without one.
    for (ScheduleEdit* form : qAsConst(m_forms)) {
        const int index = m_shown.value(form, -1);
        const int row = index >= 0 && index < n ? rowOf(index) : -1;
        if (row >= firstRow && row <= lastRow && !byIndex.contains(index))
            byIndex.insert(index, form);
        else
            free.append(form);
    }
    // A form narrower than its entry asks for would squeeze or cut it off.
    int widest = m_widest;
    int widestMinimum = m_widestMinimum;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int index = indexOfRow(row);
        ScheduleEdit* form = byIndex.value(index, nullptr);
        if (!form)
            form = free.takeLast();
        // A form given another entry, or shown again, is measured afresh.
        if (showEntry(form, index) || form->isHidden())
            form->settleLayout();
        widest = std::max(widest, form->sizeHint().width());
        widestMinimum = std::max(widestMinimum, form->minimumSizeHint().width());
        // The form is shifted left by the horizontal scroll value and reaches at least the view's
        // right edge: a content width of 900 in a view of 1000 still gives a form 1000 wide.
        form->setGeometry(
            -left, row * h - top, std::max(contentWidth(), viewport()->width() + left), h);
        if (form->isHidden())
            form->show();
    }
    // The focus is cleared while the form is still bound, so that an edit finished by losing it
    // finds its entry in formEdited().
    for (ScheduleEdit* form : qAsConst(free)) {
        if (form->isAncestorOf(QApplication::focusWidget()))
            QApplication::focusWidget()->clearFocus();
        m_shown.remove(form);
        form->hide();
    }
    // The widths only grow, so this settles at once.
    if (widest > m_widest || widestMinimum > m_widestMinimum) {
        m_widest = widest;
        m_widestMinimum = widestMinimum;
        // A greater width changes the horizontal range and the width of forms placed earlier in
        // the loop, so all are placed once more.
        layoutForms();
    }
}

// Two entries inserted at 2 move a form from index 3 to 5. The form still holds the right value,
// so layoutForms() need not fill it again while it stays on screen.
void EntryListView::entriesInserted(int first, int count)
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it.value() >= first)
            it.value() += count;
    }
    layoutForms();
}

// When two entries are removed at 3, a form on 5 moves to 3, one on 4 is left with none and one on
// 2 stays.
void EntryListView::entriesRemoved(int first, int count)
{
    // A form whose entry went shows none until it is given another.
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it.value() >= first + count)
            it.value() -= count;
        else if (it.value() >= first)
            it.value() = -1;
    }
    layoutForms();
}

void EntryListView::formEdited()
{
    auto* form = qobject_cast<ScheduleEdit*>(sender());
    const int index = indexOfForm(form);
    if (!form || !m_list || index < 0 || index >= m_list->size())
        return;
    // Marks the entry while the list reports the change, so that listChanged() does not set the
    // value again in the form the user is typing into. This relies on the list's signal arriving
    // before setValue() returns.
    m_writingBack = index;
    m_list->setValue(index, form->value());
    m_writingBack = -1;
}

void EntryListView::listChanged(int index)
{
    ScheduleEdit* form = shownForm(index);
    if (!form)
        return;
    if (index == m_writingBack) {
        // The form holds the value already; only the mark may be new.
        showRunState(form, index);
        return;
    }
    showEntry(form, index);
}

// The margin shrinks when the view is too low for it: rows of 70 in a view of 100 leave (100 - 70)
// / 2 = 15. In a view of 300 with a margin of 50, row 10 ends at 770, so scrolling down to it sets
// 770 + 50 - 300 = 520. The scroll bar holds values outside its range at the nearest end.
void EntryListView::ensureEntryVisible(int index, int margin)
{
    if (!m_list || index < 0 || index >= m_list->size())
        return;
    const int h = rowHeight();
    const int y = rowOf(index) * h;
    QScrollBar* v = verticalScrollBar();
    const int viewHeight = viewport()->height();
    const int m = std::min(margin, std::max(0, (viewHeight - h) / 2));
    // A view lower than an entry shows the entry's top.
    if (y - m < v->value() || viewHeight < h)
        v->setValue(y - m);
    else if (y + h + m > v->value() + viewHeight)
        v->setValue(y + h + m - viewHeight);
    // Needed even when the bar did not move, so that formFor() finds a form bound to the entry.
    layoutForms();
}

ScheduleEdit* EntryListView::formFor(int index)
{
    ensureEntryVisible(index);
    return shownForm(index);
}

void EntryListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutForms();
}

void EntryListView::scrollContentsBy(int dx, int dy)
{
    // The forms move with what is shown already; only the strip that comes
    // into view and the forms given another entry are painted anew.
    viewport()->scroll(dx, dy);
    // The scroll has moved the child forms as well, so a form that keeps its entry is already in
    // the place it is given here.
    layoutForms();
}
