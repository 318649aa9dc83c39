// The main window's supervision of a run: the check before it, the entries'
// states and times, progress and estimates, the watchdog, a lost relay and
// its reconnection, and the notifications that tell a user away from the
// window what happened.
#include "ui/body.h"

#include "app/config.h"
#include "exec/racecheck.h"
#include "exec/threadjob.h"
#include "schedule/check.h"
#include "ui/checkwindow.h"
#include "ui/elidedlabel.h"
#include "ui/entrylistview.h"
#include "ui/execctrl.h"
#include "ui/logarea.h"
#include "ui/orvo.h"
#include "ui/runtimeline.h"
#include "ui/scheduleedit.h"
#include "ui/scheduletable.h"
#include "ui/scheduletablemodel.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <utility>

// Expects session, orvo, view, frame_2 and gridLayout_3 to exist already, since it uses them
// without a test. Within it the widgets come first, then the estimates, then the session's
// signals, so that no handler meets a label or a bar that is not there yet. connectB is watched
// through pressed, which Qt emits before clicked, so the session knows of a wanted disconnection
// before the click is acted on.
void Body::setupRunControl()
{
    // The deferred stop and the run's figures stand on the second row, so
    // that the first keeps its width.
    stopAfter = new QPushButton(tr("Stop after this entry"), frame_2);
    stopAfter->setObjectName(QStringLiteral("StopAfter"));
    stopAfter->setToolTip(tr("Lets the entry being measured finish, then stops the run."));
    connect(stopAfter, &QPushButton::clicked, this, &Body::stopAfterThisEntry);

    // The run's figures and what it waits for stand in the status bar, where
    // no text, however long, widens the window.
    estimateLabel = new QLabel(statusBar());
    estimateLabel->setObjectName(QStringLiteral("ScheduleEstimate"));
    progress = new QProgressBar(statusBar());
    progress->setObjectName(QStringLiteral("RunProgress"));
    // A range of 0 to 0 would turn the bar into Qt's moving busy indicator, so an idle bar gets 0
    // to 1 and stands at 0.
    progress->setRange(0, 1);
    progress->setValue(0);
    // No count before a run: the bar says nothing until one starts.
    progress->setFormat(QString());
    progress->setMaximumWidth(260);
    // Room for its words with counts of three digits.
    progress->setMinimumWidth(
        progress->fontMetrics().horizontalAdvance(tr("%v of %m entries")) + 60);
    timesLabel = new QLabel(statusBar());
    timesLabel->setObjectName(QStringLiteral("RunTimes"));
    statusLabel = new ElidedLabel(statusBar());
    statusLabel->setObjectName(QStringLiteral("RunStatus"));
    showStatusColour(QColor(160, 0, 0));
    // columnCount() is one past the last column: in a grid of three columns the button gets index
    // 3, to the right of what is there.
    gridLayout_3->addWidget(stopAfter, 0, gridLayout_3->columnCount());
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(timesLabel);
    statusBar()->addPermanentWidget(progress);
    auto* timelineButton = new QPushButton(tr("Timeline"), statusBar());
    timelineButton->setObjectName(QStringLiteral("RunTimelineButton"));
    timelineButton->setToolTip(tr("Shows the run's entries on the clock, with their estimates."));
    timelineButton->setFlat(true);
    statusBar()->addPermanentWidget(timelineButton);
    statusBar()->addPermanentWidget(estimateLabel);
    liveTimeline = std::make_unique<LiveTimeline>(session.get());
    connect(timelineButton, &QPushButton::clicked, this, [this] {
        RunTimeline* w = runTimelineWindow();
        w->show();
        w->raise();
        w->activateWindow();
    });

    estimates = std::make_unique<ScheduleEstimate>(&ss);
    estimates->setOverheads(session->overheads());
    view->setEstimator([this](int index) { return entryEstimate(index); });
    // Edits come a keystroke at a time: the total follows once they pause.
    estimateTimer.setSingleShot(true);
    // Every start() begins the wait anew. Edits at 0, 100 and 200 ms give one update, at 400 ms.
    estimateTimer.setInterval(200);
    connect(&estimateTimer, &QTimer::timeout, this, &Body::updateEstimate);
    const auto later = [this] { estimateTimer.start(); };
    connect(&ss, &ScheduleList::inserted, this, later);
    connect(&ss, &ScheduleList::removed, this, later);
    connect(&ss, &ScheduleList::changed, this, later);
    connect(&ss, &ScheduleList::valuesChanged, this, later);
    connect(session.get(), &RunSession::overheadsChanged, this,
        [this] { estimates->setOverheadsLater(session->overheads()); });
    // New estimates go through the same timer, so a burst of them also ends in one refresh.
    connect(estimates.get(), &ScheduleEstimate::estimated, this, later);
    updateEstimate();

    progressTimer.setInterval(1000);
    connect(&progressTimer, &QTimer::timeout, this, &Body::updateProgress);

    // What the session reports.
    connect(session.get(), &RunSession::message, this, &Body::sessionMessage);
    connect(session.get(), &RunSession::statusChanged, this, &Body::setRunStatus);
    connect(session.get(), &RunSession::startExec, this, &Body::runLaunched);
    // Unlike a launch, a resumed run leaves the bar's range and value alone, so the entries
    // already counted stay counted.
    connect(session.get(), &RunSession::resumeExec, this, [this] {
        progressTimer.start();
        updateProgress();
    });
    // The session speaks in run positions, counted from 0. A failed entry moves the bar as a
    // finished one does; an interrupted one does not, as it may be measured again.
    connect(session.get(), &RunSession::entryPhase, this,
        [this](int position, RunSession::Phase phase) {
            if (phase == RunSession::EntryStarted)
                showEntryStarted(position);
            else if (phase == RunSession::EntryDone || phase == RunSession::EntryFailed)
                showEntryEnded(position);
            else if (phase == RunSession::EntryInterrupted)
                updateProgress();
        });
    connect(session.get(), &RunSession::finished, this, &Body::runFinished);
    connect(session.get(), &RunSession::redoCountdown, this, &Body::showRedoCountdown);
    // A disconnection the user asks for is not followed by new attempts.
    connect(orvo->connectB, &QPushButton::pressed, this,
        [this] { session->setUserDisconnecting(orvo->state() == 2); });
}

// Made on first use and then kept, as a child of this window that Qt deletes with it. Needs
// liveTimeline, so setupRunControl() must have run.
RunTimeline* Body::runTimelineWindow()
{
    if (!timelineView) {
        timelineView = new RunTimeline(this);
        timelineView->setWindowFlag(Qt::Window);
        timelineView->setWindowTitle(tr("Run Timeline"));
        timelineView->resize(820, 480);
        timelineView->follow(liveTimeline.get());
    }
    return timelineView;
}

CheckWindow* Body::checkWindow() const
{
    // Null until showCheck() has had findings to show or was asked for the window.
    return checkView;
}

QMessageBox* Body::runAnywayQuestion() const
{
    return runAnywayBox;
}

QMessageBox* Body::redoOffer() const
{
    return redoBox;
}

QString Body::runStatus() const
{
    return status;
}

void Body::setRunStatus(const QString& text)
{
    // A repeated text stops here, so runStatusChanged is emitted for real changes alone.
    if (status == text)
        return;
    status = text;
    statusLabel->setText(text);
    emit runStatusChanged(text);
}

void Body::sessionMessage(const QString& text, RunSession::Level level)
{
    switch (level) {
    case RunSession::Info:
        logArea->log(text, Qt::black);
        break;
    case RunSession::Progress:
        logArea->log(text, Qt::blue);
        break;
    case RunSession::Warning:
        // What the run waits for longer than expected, also on the status panel.
        if (ExecCtrl* panel = statusPanel())
            panel->setErrMsg(text);
        logArea->log(text, Qt::red);
        break;
    case RunSession::Error:
        logArea->log(text, Qt::red);
        break;
    case RunSession::Summary:
        // Logged with the outcome's colour when the run ends.
        break;
    }
}

// The check and the start.

bool Body::isCheckRunning() const
{
    // There is no watcher before the first background check. A small schedule is checked within
    // the call and never counts as running.
    return checkWatcher && checkWatcher->isRunning();
}

// Runs on the window's thread for a small schedule and on another thread for a large one, so it
// works on its arguments alone and must not touch the window or the schedule.
Body::CheckResult Body::checkEntries(const QVector<quint64>& ids, const ScheduleSnapshot& values)
{
    CheckResult r;
    r.ids = ids;
    r.checked = values;
    QVector<EntryValue> found;
    // The snapshot's values are shared and const, while applyFindings() writes into entries, hence
    // a full copy of each.
    found.reserve(values.size());
    for (const SharedEntryValue& v : values)
        found.append(*v);
    // The leading colons pick the free function; without them the name would mean
    // Body::checkSchedule().
    r.findings = ::checkSchedule(found);
    applyFindings(found, r.findings);
    // Only what changes goes back; the copies go where they were made.
    for (int i = 0; i < found.size(); ++i) {
        // The comparison works both ways: an entry that lost its errors is sent back just as one
        // that gained some. With 500 entries of which 3 differ, three pairs of index and value are
        // returned.
        const EntryValue& v = found.at(i);
        if (v.errors != values.at(i)->errors || v.warnings != values.at(i)->warnings)
            r.changed.append({ i, std::make_shared<const EntryValue>(v) });
    }
    return r;
}

// The wish for the window is kept until a result is shown, so a quiet request that comes later
// cannot cancel it.
void Body::runCheck(bool showWindow)
{
    checkShowsWindow = checkShowsWindow || showWindow;
    // However many requests arrive during a check, they leave one flag and lead to one further
    // check.
    if (isCheckRunning()) {
        checkAgain = true;
        return;
    }
    // Here showCheck() has already run when this function returns, so whatever it reads, such as
    // startAfterCheck, must be set before the call.
    if (ss.size() < backgroundCheckEntries) {
        showCheck(checkEntries(ss.ids(), ss.snapshot()));
        return;
    }
    // Connected once and used again for later checks. The connection is made before setFuture(),
    // or a check that ends quickly could finish unheard.
    if (!checkWatcher) {
        checkWatcher = std::make_unique<QFutureWatcher<CheckResult>>();
        connect(checkWatcher.get(), &QFutureWatcherBase::finished, this, [this] {
            racecheck::acquire(checkWatcher.get());
            showCheck(checkWatcher->result());
        });
    }
    // The values are shared with the schedule, never changed in place: the
    // check reads them while the window goes on.
    checkWatcher->setFuture(runOnThreadOfItsOwn(checkWatcher.get(),
        [ids = ss.ids(), values = ss.snapshot()] { return checkEntries(ids, values); }));
}

// Takes a result that may be older than the schedule. It first stores what still fits, then
// decides whether to check again, and only a result that stands is shown, logged and handed to a
// waiting start.
void Body::showCheck(const CheckResult& result)
{
    // The findings go onto the entries still as they were checked; an entry
    // edited meanwhile keeps what it has until the next check.
    bool changed = result.ids.size() != ss.size();
    // Values are compared as shared pointers, so an entry edited and then edited back still counts
    // as changed. This must come before setValues() below, which puts new pointers in place and
    // would make the check's own results look like edits.
    for (int i = 0; i < result.ids.size() && !changed; ++i)
        changed = ss.idAt(i) != result.ids.at(i) || ss.sharedAt(i) != result.checked.at(i);
    // All in one change.
    QVector<ScheduleList::ValueChange> found;
    found.reserve(result.changed.size());
    for (const auto& [i, v] : result.changed) {
        // Entries may have moved meanwhile. One checked at index 4 with two rows since inserted
        // above it is found by its id at 6; one that was removed gives a negative index and is
        // passed over.
        const int at = ss.indexOfId(result.ids.at(i), i);
        if (at >= 0 && ss.sharedAt(at) == result.checked.at(i))
            found.append({ at, v });
    }
    ss.setValues(std::move(found), true);
    // Asked again meanwhile, or a Start waits for the schedule as it is now.
    if (checkAgain || (startAfterCheck && changed)) {
        // Cleared before the new check: a small schedule comes straight back into this function,
        // and a flag still set would make it call itself without end. startAfterCheck stays set,
        // so the start waits for the new result.
        checkAgain = false;
        runCheck(false);
        return;
    }
    // Taken and cleared together, so that the next quiet check does not bring the window up.
    const bool showWindow = std::exchange(checkShowsWindow, false);
    const QVector<CheckFinding>& findings = result.findings;
    if (showWindow || !findings.isEmpty()) {
        // A check before a start fills the window without raising it; startChecked() shows it if
        // there are errors.
        if (!checkView) {
            checkView = new CheckWindow(this);
            checkView->setWindowFlag(Qt::Window);
            connect(checkView, &CheckWindow::entryActivated, this, [this](int index) {
                view->ensureEntryVisible(index);
                if (ScheduleEdit* form = view->shownForm(index))
                    form->setFocus();
            });
        }
        checkView->setFindings(findings);
        if (showWindow)
            showOver(checkView);
    }
    // Findings that are not errors are warnings: 5 findings with 2 errors are told as 2 errors and
    // 3 warnings.
    const int errors = int(std::count_if(
        findings.cbegin(), findings.cend(), [](const CheckFinding& f) { return f.error; }));
    logArea->log(tr("Check: %1 errors, %2 warnings in %3 entries.")
                     .arg(errors)
                     .arg(findings.size() - errors)
                     .arg(result.ids.size()),
        errors ? Qt::red : Qt::black);
    emit checkFinished(errors, findings.size() - errors);
    // Cleared before the start, because startMeas() refuses while it is set. The user can thus
    // press Start again while the question about errors is still open.
    if (std::exchange(startAfterCheck, false))
        startChecked(errors > 0);
}

void Body::checkSchedule()
{
    // Asked for by the user, so the window opens even when nothing was found.
    runCheck(true);
}

void Body::startMeas()
{
    // The last condition covers a start whose check is still going on, so a second press does
    // nothing.
    if (session->isActive() || session->isStartPending() || startAfterCheck)
        return;
    // The run starts, or asks, when the check before it has ended.
    startAfterCheck = true;
    // The flag above must be set first, since a small schedule is checked, and its run started,
    // before this call returns.
    runCheck(false);
}

// Tests the session again because a background check takes time, and a run may have been resumed
// meanwhile.
void Body::startChecked(bool errors)
{
    if (session->isActive() || session->isStartPending())
        return;
    if (!errors) {
        startFrom(0);
        return;
    }
    // Nothing is sent for a schedule with errors unless the user says so.
    if (runAnywayBox)
        runAnywayBox->close();
    // Shown without blocking: this function returns at once and the run starts from the button's
    // handler. Cancel needs no handler, as nothing has been started yet.
    runAnywayBox = new QMessageBox(QMessageBox::Warning, tr("Check found errors"),
        tr("The check found errors in the schedule (see the Check window). Run it anyway?"),
        QMessageBox::NoButton, this);
    runAnywayBox->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* run = runAnywayBox->addButton(tr("Run anyway"), QMessageBox::AcceptRole);
    runAnywayBox->addButton(QMessageBox::Cancel);
    runAnywayBox->setWindowModality(Qt::WindowModal);
    connect(run, &QPushButton::clicked, this, [this] {
        logArea->log(tr("Started although the check found errors."), Qt::red);
        startFrom(0);
    });
    if (checkView)
        showOver(checkView);
    runAnywayBox->show();
}

// Takes an index counted from 0 and makes no check itself. startChecked() comes here after one;
// restoring a session comes here directly with the position it had saved.
void Body::startFrom(int index)
{
    session->setRunSource(ScheduleFile->text(), QStringLiteral("window"));
    session->start(index);
}

// Resets the bar for a new run. The count comes from the session's ids, not from the schedule in
// view, which can be edited while the run goes on.
void Body::runLaunched()
{
    const int size = int(session->runIds().size());
    progress->setFormat(tr("%v of %m entries"));
    showStatusColour(QColor(160, 0, 0));
    // An empty run gets 0 to 1 rather than 0 to 0, which would show the busy indicator.
    progress->setRange(0, std::max(1, size));
    progress->setValue(0);
    if (size > 0)
        progressTimer.start();
    updateProgress();
}

void Body::stopMeas()
{
    session->stop();
}

void Body::stopAfterThisEntry()
{
    session->stopAfterCurrent();
}

void Body::resumeMeas()
{
    // Stands if none of the three buttons is checked. Resuming goes straight to the session,
    // without the check that startMeas() makes.
    Exec::ResumeMode mode = Exec::FromHere;
    if (ResumeFromHere->isChecked())
        mode = Exec::FromHere;
    else if (ResumeFromInit->isChecked())
        mode = Exec::FromInit;
    else if (ResumeFromNext->isChecked())
        mode = Exec::FromNext;
    session->setRunSource(ScheduleFile->text(), QStringLiteral("window"));
    session->resume(mode);
}

// Following the run.

void Body::noticedExecuting(int idx)
{
    // Nothing is drawn here: the display follows the session's entryPhase signal.
    session->noticedExecuting(idx);
}

void Body::noticedEntryFinished(int idx)
{
    session->noticedEntryFinished(idx);
}

// idx is the position in the run and k the entry's index in the list that holds it. The two can
// differ, so the view and the autosaved copy are given k.
void Body::showEntryStarted(int idx)
{
    CurrentNo->setText(QString::number(idx + 1));
    int k = -1;
    ScheduleList* holder = session->runEntry(idx, k);
    // An entry held by another list, or by none, leaves the view and the saved position alone. The
    // saved position is where a restored session offers to run from.
    if (holder == &ss) {
        view->ensureEntryVisible(k);
        if (autosave)
            autosave->setRunPosition(k);
    }
    updateProgress();
}

void Body::showEntryEnded(int idx)
{
    // Position 2 ending makes the value 3. QProgressBar ignores a value beyond its maximum, so a
    // larger one is cut to the maximum.
    progress->setValue(std::min(progress->maximum(), idx + 1));
    updateProgress();
}

void Body::noticedExecFinished(bool ok)
{
    session->noticedExecFinished(ok);
}

void Body::runFinished(RunSession::Outcome outcome)
{
    // Without the tick the elapsed time stays as the last update below leaves it.
    progressTimer.stop();
    // With -1 saved, a crash after this point offers the schedule without a run to continue.
    if (autosave)
        autosave->setRunPosition(-1);
    const QString text = session->status();
    const QColor colour = outcome == RunSession::Finished ? QColor(Qt::darkGreen)
        : outcome == RunSession::Stopped                  ? QColor(Qt::blue)
                                                          : QColor(Qt::red);
    // The last word on the run keeps the outcome's colour: red only when it failed.
    showStatusColour(colour);
    if (!text.isEmpty())
        logArea->log(text, colour);
    updateProgress();
}

// Gives -1 when there are no estimates to ask.
double Body::entryEstimate(int i) const
{
    return estimates ? estimates->entry(i) : -1.0;
}

// Refreshes the total, the view and the table, if there is one, together, so that they show the
// same estimates. With entries in the schedule it needs estimates to be made already.
void Body::updateEstimate()
{
    estimateLabel->setText(
        ss.isEmpty() ? QString() : tr("Schedule: ~%1").arg(formatDuration(estimates->total())));
    view->showRunStates();
    if (table)
        table->model()->refreshEstimates();
}

void Body::updateProgress()
{
    const QDateTime started = session->started();
    // Before the first run there is no start to count from, so the label stays empty.
    if (session->runIds().isEmpty() || !started.isValid()) {
        timesLabel->clear();
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const double elapsed = started.msecsTo(now) / 1000.0;
    if (session->isActive()) {
        const double remaining = session->remaining();
        // The three texts are filled in by one arg() call, so nothing inside one of them can be
        // taken for a place marker.
        timesLabel->setText(tr("elapsed %1, remaining ~%2, ends ~%3")
                                .arg(formatDuration(elapsed), formatDuration(remaining),
                                    formatExpectedEnd(now, remaining)));
    } else {
        timesLabel->setText(tr("elapsed %1").arg(formatDuration(elapsed)));
    }
}

// An interrupted entry measured again.

void Body::showRedoCountdown(int position, int secondsLeft)
{
    // A negative count is the session's sign that the countdown is over; 0 is still shown as a
    // number.
    if (secondsLeft < 0) {
        if (redoBox)
            redoBox->close();
        return;
    }
    const QString text = tr("The target is ready again. Entry %1, which was interrupted, is "
                            "measured again in %2 s and the schedule goes on.")
                             .arg(position + 1)
                             .arg(secondsLeft);
    // Each tick changes only the text, so the box keeps its place and focus while the user
    // decides.
    if (redoBox) {
        redoBox->setText(text);
        return;
    }
    redoBox = new QMessageBox(
        QMessageBox::Question, tr("Target back"), text, QMessageBox::NoButton, this);
    // A closed box is deleted, and a later countdown builds its own with the number of its entry.
    redoBox->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* redo
        = redoBox->addButton(tr("Redo entry %1").arg(position + 1), QMessageBox::AcceptRole);
    QPushButton* cancel = redoBox->addButton(QMessageBox::Cancel);
    connect(redo, &QPushButton::clicked, session.get(), &RunSession::redoNow);
    connect(cancel, &QPushButton::clicked, session.get(), &RunSession::cancelRedo);
    redoBox->show();
}
