// What the main window keeps beyond the schedule in view: the autosaved copy
// of the schedule and its recovery after a crash, and the run history.
#include "ui/body.h"

#include "app/config.h"
#include "ui/historywindow.h"
#include "ui/logarea.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

void Body::setupSession()
{
    // Which encoding a loaded file was read in, and a header line skipped.
    connect(&csv, &Csv::loadNote, logArea.get(), [this](const QString& text, bool warning) {
        logArea->log(text, warning ? Qt::red : Qt::black);
    });
    connect(&csv, &Csv::saveNote, logArea.get(),
        [this](const QString& text) { logArea->log(text, Qt::black); });
    // A schedule file that failed is told in a message that does not block the window.
    connect(&csv, &Csv::fileProblem, this, [](const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Warning,
            QCoreApplication::translate("Csv", "Schedule file"), text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    });
    connect(
        &session->recorder(), &RunRecorder::problem, logArea.get(), [this](const QString& text) {
            logArea->log(
                tr("The run history cannot be written (%1); runs go on without it.").arg(text),
                Qt::red);
        });
    historyButton = new QPushButton(tr("History"), frame_2);
    historyButton->setObjectName(QStringLiteral("ShowHistory"));
    historyButton->setToolTip(tr("The runs so far: their entries, times and outcomes."));
    gridLayout_3->addWidget(historyButton, 0, gridLayout_3->columnCount());
    connect(historyButton, &QPushButton::clicked, this, [this] {
        if (HistoryWindow* w = historyWindow())
            showOver(w);
    });
}

void Body::startSession()
{
    // Once the window is up: writing the first copy and looking for what a
    // crashed session left need not hold up its first paint.
    if (autosave)
        return;
    autosave = std::make_unique<Autosave>(&ss);
    connect(autosave.get(), &Autosave::problem, logArea.get(), [this](const QString& text) {
        logArea->log(tr("The schedule cannot be saved aside (%1); your schedule file is not "
                        "touched.")
                         .arg(text),
            Qt::red);
    });
    // The copy names the schedule file the window names, so that a restored
    // schedule comes back under its own name.
    autosave->setScheduleFile(ScheduleFile->text());
    connect(ScheduleFile, &QLineEdit::textChanged, autosave.get(), &Autosave::setScheduleFile);
    if (autosave->claimRecovery())
        offerRestore();
    else
        autosave->begin();

    // The runs recorded so far teach the estimates, read on a thread of
    // their own; opening the history also marks a run a crash cut short as
    // interrupted.
    session->learnFromHistory(RunSession::Learning::InBackground);
}

QMessageBox* Body::restoreOffer() const
{
    return restoreBox;
}

void Body::offerRestore()
{
    const int position = autosave->recoveryRunPosition();
    const QDateTime started = autosave->recoveryStarted();
    const QString when = started.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString endedBy = autosave->recoveryEndedBy();
    restoreBox = new QMessageBox(QMessageBox::Question, tr("Restore the schedule?"),
        endedBy.isEmpty()
            ? tr("The session started %1 ended unexpectedly. Restore the schedule it was editing?")
                  .arg(when)
            : tr("The session started %1 was ended by %2 and left its schedule. Restore the "
                 "schedule it was editing?")
                  .arg(when, endedBy),
        QMessageBox::NoButton, this);
    restoreBox->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* restore = restoreBox->addButton(tr("Restore"), QMessageBox::AcceptRole);
    QPushButton* resume = nullptr;
    if (position >= 0)
        resume = restoreBox->addButton(
            tr("Restore and run from entry %1").arg(position + 1), QMessageBox::AcceptRole);
    QPushButton* discard = restoreBox->addButton(tr("Discard"), QMessageBox::RejectRole);
    const auto take = [this](int resumeAt) {
        QVector<EntryValue> entries;
        bool restored = false;
        if (autosave->restore(entries)) {
            // The restored schedule takes the place of what the window holds
            // (a schedule named on the command line, say); that goes to the
            // cut buffer as a load's does, and the position to run from is
            // counted in the restored entries alone.
            restored = true;
            {
                const ScheduleUndo::Change change(undo.get(), tr("Restore"));
                if (!ss.isEmpty())
                    clear();
                ss.appendValues(std::move(entries));
            }
            ScheduleFile->setText(autosave->recoveryScheduleFile());
            logArea->log(
                tr("Restored %1 entries of the session that ended unexpectedly.").arg(ss.size()),
                Qt::blue);
        }
        autosave->begin();
        if (restored && resumeAt >= 0 && resumeAt < ss.size())
            startFrom(resumeAt);
    };
    connect(restore, &QPushButton::clicked, this, [take] { take(-1); });
    if (resume)
        connect(resume, &QPushButton::clicked, this, [take, position] { take(position); });
    connect(discard, &QPushButton::clicked, this, [this] {
        autosave->discardRecovery();
        autosave->begin();
    });
    restoreBox->show();
}

void Body::putBackEntries(const QVector<EntryValue>& entries)
{
    if (entries.isEmpty())
        return;
    const ScheduleUndo::Change change(undo.get(), tr("Put Back"));
    ss.appendValues(entries);
}

HistoryWindow* Body::historyWindow()
{
    if (!historyView) {
        // The window reads the history the runs are recorded in.
        RunHistory* history = session->recorder().openedHistory();
        if (!history)
            return nullptr;
        historyView = new HistoryWindow(history, this);
        historyView->setWindowFlag(Qt::Window);
        historyView->setOverheads(session->overheads());
        connect(historyView, &HistoryWindow::putBack, this, &Body::putBackEntries);
    }
    return historyView;
}
