// The main window's supervision of a run: the check before it, the entries'
// states and times, progress and estimates, the watchdog, a lost relay and
// its reconnection, and the notifications that tell a user away from the
// window what happened.
#include "ui/body.h"

#include "app/config.h"
#include "orvo/orvo.h"
#include "schedule/check.h"
#include "schedule/scheduleedit.h"
#include "ui/checkwindow.h"
#include "ui/entrylistview.h"
#include "ui/logarea.h"
#include "ui/scheduletable.h"
#include "ui/scheduletablemodel.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace {

double configNumber(const char* key, double fallback)
{
    bool ok = false;
    const double v = config.value(QLatin1String(key), QString::number(fallback)).toDouble(&ok);
    return ok && std::isfinite(v) && v >= 0 ? v : fallback;
}

QSettings overheadSettings()
{
    return QSettings(QLatin1String(overheadsOrganization), QLatin1String(overheadsApplication));
}

} // namespace

void Body::setupRunControl()
{
    // The deferred stop and the run's figures stand on the second row, so
    // that the first keeps its width.
    stopAfter = new QPushButton(tr("Stop after this entry"), frame_2);
    stopAfter->setObjectName(QStringLiteral("StopAfter"));
    stopAfter->setToolTip(tr("Lets the entry being measured finish, then stops the run."));
    connect(stopAfter, &QPushButton::clicked, this, &Body::stopAfterThisEntry);

    estimateLabel = new QLabel(frame_2);
    estimateLabel->setObjectName(QStringLiteral("ScheduleEstimate"));
    progress = new QProgressBar(frame_2);
    progress->setObjectName(QStringLiteral("RunProgress"));
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->setFormat(tr("%v of %m entries"));
    progress->setMaximumWidth(260);
    timesLabel = new QLabel(frame_2);
    timesLabel->setObjectName(QStringLiteral("RunTimes"));
    statusLabel = new QLabel(frame_2);
    statusLabel->setObjectName(QStringLiteral("RunStatus"));
    statusLabel->setStyleSheet(QStringLiteral("color: rgb(160, 0, 0);"));
    const int column = gridLayout_3->columnCount();
    gridLayout_3->addWidget(stopAfter, 0, column);
    gridLayout_3->addWidget(estimateLabel, 0, column + 1);
    gridLayout_3->addWidget(progress, 0, column + 2);
    gridLayout_3->addWidget(timesLabel, 0, column + 3);
    gridLayout_3->addWidget(statusLabel, 0, column + 4);

    watchdogFactor = configNumber("WATCHDOG_FACTOR", 2);
    watchdogMarginS = configNumber("WATCHDOG_MARGIN_S", 60);
    watchdog.setSingleShot(true);
    // Never before its time: a coarse timer may fire 5 % early.
    watchdog.setTimerType(Qt::PreciseTimer);
    connect(&watchdog, &QTimer::timeout, this, &Body::watchdogFired);

    {
        QSettings settings = overheadSettings();
        overheads = loadOverheads(settings);
    }
    readStandardScans(config, overheads);
    view->setEstimator([this](int index) { return entryEstimate(index); });
    // Edits come a keystroke at a time: the total follows once they pause.
    estimateTimer.setSingleShot(true);
    estimateTimer.setInterval(200);
    connect(&estimateTimer, &QTimer::timeout, this, &Body::updateEstimate);
    const auto later = [this] { estimateTimer.start(); };
    connect(&ss, &ScheduleList::inserted, this, later);
    connect(&ss, &ScheduleList::removed, this, later);
    connect(&ss, &ScheduleList::changed, this, later);
    updateEstimate();

    progressTimer.setInterval(1000);
    connect(&progressTimer, &QTimer::timeout, this, &Body::updateProgress);

    // A connection lost without the user asking is taken up again, waiting
    // longer after each attempt that fails.
    reconnectTimer.setSingleShot(true);
    connect(&reconnectTimer, &QTimer::timeout, this, &Body::reconnect);
    connect(orvo->connectB, &QPushButton::pressed, this,
        [this] { userDisconnect = orvo->state() == 2; });
    connect(orvo, &Orvo::orvoIsNotReady, this, &Body::relayLost);
    connect(orvo, &Orvo::orvoIsReady, this, [this] {
        reconnectTimer.stop();
        reconnectDelayMs = 1000;
        userDisconnect = false;
    });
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

void Body::notify(const QString& event, const QString& summary, const QString& body)
{
    if (!notifier) {
        notifier = std::make_unique<Notifier>();
        connect(notifier.get(), &Notifier::log, logArea.get(),
            qOverload<const QString&, const QColor&>(&LogArea::log));
    }
    notifier->notify(event, summary, body);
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
            checkView->show();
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
    if (runActive || startPending)
        return;
    if (!checkAndShow(false)) {
        beginRun();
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
        beginRun();
    });
    if (checkView)
        checkView->show();
    runAnywayBox->show();
}

void Body::beginRun()
{
    // After a Stop the target may still be measuring: commands sent now would
    // be refused, so the run waits for that measurement's end.
    if (targetMeasuring) {
        if (!startPending) {
            startPending = true;
            const QString text
                = tr("Waiting for the measurement in progress to end before starting.");
            setRunStatus(text);
            logArea->log(text, Qt::blue);
        }
        return;
    }
    startNow();
}

void Body::startNow()
{
    startFrom(0);
}

void Body::startFrom(int index)
{
    startPending = false;
    ss.clearMarks();
    cutBuffer.clearMarks();
    runIds = ss.ids().mid(std::max(0, index));
    for (int i = std::max(0, index); i < ss.size(); ++i)
        ss.setMark(i, ScheduleList::Queued);
    runPosition = -1;
    interruptedPosition = -1;
    relayLostInRun = false;
    stopRequested = false;
    runActive = !runIds.isEmpty();
    runStarted = QDateTime::currentDateTime();
    progress->setRange(0, std::max(1, int(runIds.size())));
    progress->setValue(0);
    setRunStatus(QString());
    if (runActive) {
        progressTimer.start();
        recorder.beginRun(ScheduleFile->text(), QStringLiteral("window"));
    }
    updateProgress();
    emit startExec(runIds);
}

void Body::stopMeas()
{
    if (startPending) {
        startPending = false;
        setRunStatus(tr("Start called off."));
    }
    stopRequested = runActive;
    emit stopExec(true);
}

void Body::stopAfterThisEntry()
{
    if (!runActive)
        return;
    const QString text = tr("Stopping after entry %1.").arg(runPosition + 1);
    setRunStatus(text);
    logArea->log(text, Qt::blue);
    emit stopAfterExec(true);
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
    if (!runActive && !runIds.isEmpty()) {
        runActive = true;
        stopRequested = false;
        relayLostInRun = false;
        progressTimer.start();
        recorder.beginRun(ScheduleFile->text(), QStringLiteral("window"));
    }
    emit resumeExec(mode);
}

// Following the run.

void Body::noticedExecuting(int idx)
{
    CurrentNo->setText(QString::number(idx + 1));
    runPosition = idx;
    // The entry run is marked wherever it was moved since the start; an
    // entry left running by an earlier stop keeps the state it ended in.
    int k = -1;
    ScheduleList* holder = runEntry(idx, k);
    for (ScheduleList* list : { &ss, &cutBuffer }) {
        for (int i = 0; i < list->size(); ++i) {
            if (list->markAt(i) == ScheduleList::Running && !(list == holder && i == k))
                list->setMark(i, ScheduleList::Unmarked);
        }
    }
    if (holder) {
        holder->markStarted(k, ScheduleList::Running, QDateTime::currentDateTime());
        recorder.entryStarted(idx, holder->at(k));
        if (holder == &ss) {
            view->ensureEntryVisible(k);
            if (autosave)
                autosave->setRunPosition(k);
        }
    }
    entryClock.start();
    timing = EntryTiming();
    if (holder) {
        int before = -1;
        ScheduleList* beforeList = runEntry(idx - 1, before);
        const EntryValue* previous = beforeList ? &beforeList->at(before) : nullptr;
        timing.moved = movesBefore(holder->at(k), previous);
        timing.movedKeV = timing.moved ? moveDistance(holder->at(k), previous) : 0;
    }
    startWatchdog();
    updateProgress();
}

void Body::noticedEntryFinished(int idx)
{
    watchdog.stop();
    int k = -1;
    ScheduleList* holder = runEntry(idx, k);
    recorder.entryEnded(idx, QStringLiteral("finished"), QString());
    if (holder) {
        holder->markEnded(k, ScheduleList::Finished, QDateTime::currentDateTime());
        holder->setNote(k, QString());
        // What this entry took teaches the estimates of the next ones.
        if (entryClock.isValid()) {
            if (timing.toEnd <= 0)
                timing.toEnd = entryClock.elapsed() / 1000.0;
            if (!learner)
                learner = std::make_unique<OverheadLearner>(overheads);
            learner->learn(holder->at(k), timing);
            overheads = learner->overheads();
            readStandardScans(config, overheads);
            QSettings settings = overheadSettings();
            saveOverheads(settings, overheads);
            estimateTimer.start();
        }
    }
    entryClock.invalidate();
    progress->setValue(std::min(progress->maximum(), idx + 1));
    updateProgress();
}

void Body::noticedExecFinished(bool ok)
{
    watchdog.stop();
    progressTimer.stop();
    const bool wasActive = runActive;
    runActive = false;
    int k = -1;
    ScheduleList* holder = runEntry(runPosition, k);
    const QString where = holder && holder == &ss
        ? tr("entry %1 (%2)").arg(k + 1).arg(ss.at(k).targetElm)
        : tr("entry %1").arg(runPosition + 1);
    if (holder && holder->markAt(k) == ScheduleList::Running) {
        const QDateTime now = QDateTime::currentDateTime();
        if (relayLostInRun) {
            holder->markEnded(k, ScheduleList::Interrupted, now);
            recorder.entryEnded(runPosition, QStringLiteral("interrupted"), lastTargetError);
        } else if (!ok) {
            holder->markEnded(k, ScheduleList::Failed, now);
            recorder.entryEnded(runPosition, QStringLiteral("failed"), lastTargetError);
        } else if (stopRequested) {
            holder->markEnded(k, ScheduleList::Stopped, now);
            recorder.entryEnded(runPosition, QStringLiteral("stopped"), QString());
        } else {
            holder->markEnded(k, ScheduleList::Finished, now);
            recorder.entryEnded(runPosition, QStringLiteral("finished"), QString());
        }
    }
    if (autosave)
        autosave->setRunPosition(-1);
    const bool reachedEnd = ok && !stopRequested && !relayLostInRun && runPosition >= 0
        && runPosition + 1 >= runIds.size();
    if (relayLostInRun) {
        // Said when the relay was lost.
    } else if (!ok) {
        const QString text = tr("The run failed at %1.").arg(where);
        setRunStatus(text);
        logArea->log(text, Qt::red);
        if (wasActive)
            notify(QStringLiteral("failed"), text, lastTargetError);
    } else if (reachedEnd) {
        const QString text
            = tr("The run finished: %1 entries in %2.")
                  .arg(runIds.size())
                  .arg(formatDuration(runStarted.msecsTo(QDateTime::currentDateTime()) / 1000.0));
        setRunStatus(text);
        logArea->log(text, Qt::darkGreen);
        if (wasActive)
            notify(QStringLiteral("finished"), text, QString());
    } else if (wasActive) {
        const QString text = tr("The run was stopped at %1.").arg(where);
        setRunStatus(text);
        logArea->log(text, Qt::blue);
    }
    if (wasActive)
        recorder.endRun(reachedEnd       ? QStringLiteral("finished")
                : !ok && !relayLostInRun ? QStringLiteral("failed")
                                         : QStringLiteral("stopped"));
    stopRequested = false;
    updateProgress();
}

double Body::estimateOfRunPosition(int position) const
{
    int k = -1;
    ScheduleList* holder = const_cast<Body*>(this)->runEntry(position, k);
    if (!holder)
        return 0;
    int b = -1;
    ScheduleList* beforeList = const_cast<Body*>(this)->runEntry(position - 1, b);
    return estimateEntry(holder->at(k), beforeList ? &beforeList->at(b) : nullptr, overheads);
}

double Body::entryEstimate(int i) const
{
    if (i < 0 || i >= ss.size())
        return -1.0;
    return estimateEntry(ss.at(i), i > 0 ? &ss.at(i - 1) : nullptr, overheads);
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
    if (runIds.isEmpty() || !runStarted.isValid()) {
        timesLabel->clear();
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const double elapsed = runStarted.msecsTo(now) / 1000.0;
    double remaining = 0;
    if (runActive) {
        const int from = std::max(0, runPosition);
        for (int i = from; i < runIds.size(); ++i)
            remaining += estimateOfRunPosition(i);
        if (runPosition >= 0 && entryClock.isValid())
            remaining = std::max(0.0, remaining - entryClock.elapsed() / 1000.0);
        timesLabel->setText(tr("elapsed %1, remaining ~%2, ends ~%3")
                                .arg(formatDuration(elapsed), formatDuration(remaining),
                                    formatExpectedEnd(now, remaining)));
    } else {
        timesLabel->setText(tr("elapsed %1").arg(formatDuration(elapsed)));
    }
}

// The watchdog.

void Body::startWatchdog()
{
    watchdog.stop();
    const double estimate = estimateOfRunPosition(runPosition);
    const double limit = estimate * watchdogFactor + watchdogMarginS;
    watchdog.start(int(std::min(limit * 1000.0, double(std::numeric_limits<int>::max()))));
}

void Body::watchdogFired()
{
    if (!runActive)
        return;
    int k = -1;
    ScheduleList* holder = runEntry(runPosition, k);
    const QString awaited = targetMoving ? tr("the end of the move")
        : targetMeasuring                ? tr("the end of the measurement")
                                         : tr("the target's next report");
    const QString note = tr("waiting longer than expected");
    if (holder)
        holder->setNote(k, note);
    const QString text = tr("Entry %1 is %2 (estimate %3): awaiting %4.")
                             .arg(runPosition + 1)
                             .arg(note)
                             .arg(formatDuration(estimateOfRunPosition(runPosition)))
                             .arg(awaited);
    setRunStatus(text);
    exec.statusPanel()->setErrMsg(text);
    logArea->log(text, Qt::red);
    notify(QStringLiteral("watchdog"), tr("Entry %1 is %2").arg(runPosition + 1).arg(note), text);
}

// A lost relay.

void Body::relayLost()
{
    // The run stops before the flags the lost reports leave are cleared: the
    // other way round, the executor could take the cleared flags for the
    // measurement's end and mark the entry done.
    if (runActive) {
        relayLostInRun = true;
        interruptedPosition = runPosition;
        emit stopExec(false);
        const QString text = tr("Relay lost at entry %1; the run is stopped.").arg(runPosition + 1);
        setRunStatus(text);
        logArea->log(text, Qt::red);
        notify(QStringLiteral("relay-lost"), text, QString());
    } else if (!userDisconnect) {
        logArea->log(tr("Relay lost."), Qt::red);
    }
    // The target's reports went with the connection.
    targetMoving = false;
    targetMeasuring = false;
    emit setTargetIsReady(false);
    emit setMainThIsMoving(false);
    emit setInXafsMeas(false);
    if (!userDisconnect && !reconnectTimer.isActive()) {
        logArea->log(tr("Connecting again in %1 s.").arg(reconnectDelayMs / 1000), Qt::blue);
        reconnectTimer.start(reconnectDelayMs);
    }
}

void Body::reconnect()
{
    if (orvo->state() != 0 || userDisconnect)
        return;
    orvo->connectToOrvo();
    // Should this attempt fail too, the next one waits longer.
    reconnectDelayMs = std::min(reconnectDelayMs * 2, 30000);
    reconnectTimer.start(reconnectDelayMs);
}

void Body::offerRedo()
{
    if (redoBox || runActive)
        return;
    const int position = interruptedPosition;
    redoBox = new QMessageBox(QMessageBox::Question, tr("Relay back"),
        tr("The target is ready again. Measure entry %1, which the lost relay interrupted, "
           "again and go on with the schedule?")
            .arg(position + 1),
        QMessageBox::NoButton, this);
    redoBox->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* redo
        = redoBox->addButton(tr("Redo entry %1").arg(position + 1), QMessageBox::AcceptRole);
    redoBox->addButton(tr("Not now"), QMessageBox::RejectRole);
    connect(redo, &QPushButton::clicked, this, [this, position] {
        if (runActive || position != interruptedPosition)
            return;
        interruptedPosition = -1;
        relayLostInRun = false;
        stopRequested = false;
        runActive = true;
        progressTimer.start();
        setRunStatus(tr("Measuring entry %1 again.").arg(position + 1));
        // The flags the lost connection left are stale: the entry starts afresh.
        emit setMainThIsMoving(false);
        emit setInXafsMeas(false);
        recorder.beginRun(ScheduleFile->text(), QStringLiteral("window"));
        emit resumeExec(Exec::FromInit);
    });
    redoBox->show();
}
