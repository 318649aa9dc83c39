// The main window's supervision of a run: the check before it, the entries'
// states and times, progress and estimates, the watchdog, a lost relay and
// its reconnection, and the notifications that tell a user away from the
// window what happened.
#include "ui/body.h"

#include "app/config.h"
#include "schedule/check.h"
#include "ui/checkwindow.h"
#include "ui/elidedlabel.h"
#include "ui/entrylistview.h"
#include "ui/execctrl.h"
#include "ui/logarea.h"
#include "ui/orvo.h"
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
    gridLayout_3->addWidget(stopAfter, 0, gridLayout_3->columnCount());
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(timesLabel);
    statusBar()->addPermanentWidget(progress);
    statusBar()->addPermanentWidget(estimateLabel);

    view->setEstimator([this](int index) { return entryEstimate(index); });
    // Edits come a keystroke at a time: the total follows once they pause.
    estimateTimer.setSingleShot(true);
    estimateTimer.setInterval(200);
    connect(&estimateTimer, &QTimer::timeout, this, &Body::updateEstimate);
    const auto later = [this] { estimateTimer.start(); };
    connect(&ss, &ScheduleList::inserted, this, later);
    connect(&ss, &ScheduleList::removed, this, later);
    connect(&ss, &ScheduleList::changed, this, later);
    connect(session.get(), &RunSession::overheadsChanged, this, later);
    updateEstimate();

    progressTimer.setInterval(1000);
    connect(&progressTimer, &QTimer::timeout, this, &Body::updateProgress);

    // What the session reports.
    connect(session.get(), &RunSession::message, this, &Body::sessionMessage);
    connect(session.get(), &RunSession::statusChanged, this, &Body::setRunStatus);
    connect(session.get(), &RunSession::startExec, this, &Body::runLaunched);
    connect(session.get(), &RunSession::resumeExec, this, [this] {
        progressTimer.start();
        updateProgress();
    });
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

CheckWindow* Body::checkWindow() const
{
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

bool Body::checkAndShow(bool showWindow)
{
    QVector<EntryValue> values = ss.values();
    const QVector<CheckFinding> findings = ::checkSchedule(values);
    applyFindings(values, findings);
    for (int i = 0; i < values.size(); ++i) {
        const EntryValue& v = values.at(i);
        if (v.errors != ss.at(i).errors || v.warnings != ss.at(i).warnings)
            ss.setValue(i, v);
    }
    if (showWindow || !findings.isEmpty()) {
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
    const int errors = int(std::count_if(
        findings.cbegin(), findings.cend(), [](const CheckFinding& f) { return f.error; }));
    logArea->log(tr("Check: %1 errors, %2 warnings in %3 entries.")
                     .arg(errors)
                     .arg(findings.size() - errors)
                     .arg(values.size()),
        errors ? Qt::red : Qt::black);
    return errors > 0;
}

void Body::checkSchedule()
{
    checkAndShow(true);
}

void Body::startMeas()
{
    if (session->isActive() || session->isStartPending())
        return;
    if (!checkAndShow(false)) {
        startFrom(0);
        return;
    }
    // Nothing is sent for a schedule with errors unless the user says so.
    if (runAnywayBox)
        runAnywayBox->close();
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

void Body::startFrom(int index)
{
    session->setRunSource(ScheduleFile->text(), QStringLiteral("window"));
    session->start(index);
}

void Body::runLaunched()
{
    const int size = int(session->runIds().size());
    progress->setFormat(tr("%v of %m entries"));
    showStatusColour(QColor(160, 0, 0));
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
    session->noticedExecuting(idx);
}

void Body::noticedEntryFinished(int idx)
{
    session->noticedEntryFinished(idx);
}

void Body::showEntryStarted(int idx)
{
    CurrentNo->setText(QString::number(idx + 1));
    int k = -1;
    ScheduleList* holder = session->runEntry(idx, k);
    if (holder == &ss) {
        view->ensureEntryVisible(k);
        if (autosave)
            autosave->setRunPosition(k);
    }
    updateProgress();
}

void Body::showEntryEnded(int idx)
{
    progress->setValue(std::min(progress->maximum(), idx + 1));
    updateProgress();
}

void Body::noticedExecFinished(bool ok)
{
    session->noticedExecFinished(ok);
}

void Body::runFinished(RunSession::Outcome outcome)
{
    progressTimer.stop();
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

double Body::entryEstimate(int i) const
{
    if (i < 0 || i >= ss.size())
        return -1.0;
    return estimateEntry(ss.at(i), i > 0 ? &ss.at(i - 1) : nullptr, session->overheads());
}

void Body::updateEstimate()
{
    double total = 0;
    for (int i = 0; i < ss.size(); ++i)
        total += entryEstimate(i);
    estimateLabel->setText(
        ss.isEmpty() ? QString() : tr("Schedule: ~%1").arg(formatDuration(total)));
    view->showRunStates();
    if (table)
        table->model()->refreshEstimates();
}

void Body::updateProgress()
{
    const QDateTime started = session->started();
    if (session->runIds().isEmpty() || !started.isValid()) {
        timesLabel->clear();
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const double elapsed = started.msecsTo(now) / 1000.0;
    if (session->isActive()) {
        const double remaining = session->remaining();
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
    if (secondsLeft < 0) {
        if (redoBox)
            redoBox->close();
        return;
    }
    const QString text = tr("The target is ready again. Entry %1, which was interrupted, is "
                            "measured again in %2 s and the schedule goes on.")
                             .arg(position + 1)
                             .arg(secondsLeft);
    if (redoBox) {
        redoBox->setText(text);
        return;
    }
    redoBox = new QMessageBox(
        QMessageBox::Question, tr("Target back"), text, QMessageBox::NoButton, this);
    redoBox->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* redo
        = redoBox->addButton(tr("Redo entry %1").arg(position + 1), QMessageBox::AcceptRole);
    QPushButton* cancel = redoBox->addButton(QMessageBox::Cancel);
    connect(redo, &QPushButton::clicked, session.get(), &RunSession::redoNow);
    connect(cancel, &QPushButton::clicked, session.get(), &RunSession::cancelRedo);
    redoBox->show();
}
