#pragma once

#include "app/autosave.h"
#include "app/notifier.h"
#include "exec/estimate.h"
#include "exec/exec.h"
#include "exec/runrecorder.h"
#include "exec/runsession.h"
#include "exec/runtimeline.h"
#include "exec/scheduleestimate.h"
#include "schedule/check.h"
#include "schedule/csv.h"
#include "schedule/schedulelist.h"
#include "ui/layoutframe.h"
#include "ui/scheduleundo.h"

#include "ui_body.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

class AMsg;
class CheckWindow;
class ElidedLabel;
class HistoryWindow;
class RunTimeline;
class LogArea;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;
class QProgressBar;
class QPushButton;
class Orvo;
class QCloseEvent;
class QDockWidget;
class ScheduleTable;
class EntryListView;
class ExecCtrl;
class QGridLayout;
class ScheduleEdit;

// The main window. It shows the schedule with its cut buffer, saves and loads
// it, and is a face on the run session: it starts, stops and resumes runs and
// shows what the session reports (the entry being run, progress, messages).
class Body : public QMainWindow, public Ui_Body
{
    Q_OBJECT

public:
    explicit Body(QWidget* parent = nullptr);
    ~Body() override;

    // The schedule and the cut buffer (oldest first).
    ScheduleList& schedule() { return ss; }
    ScheduleList& cutBufferEntries() { return cutBuffer; }
    // The views of the two lists, and the form showing schedule entry i
    // (scrolled into view first; nullptr when there is no such entry).
    EntryListView* scheduleView() const { return view; }
    EntryListView* cutBufferView() const { return cutView; }
    ScheduleEdit* entryForm(int i);
    LogArea* logWindow() const { return logArea.get(); }
    // The docks of the log and of the execution status panel.
    QDockWidget* logDock() const { return logDockWidget; }
    QDockWidget* statusDock() const { return statusDockWidget; }
    // The executor's status panel, in the status dock.
    ExecCtrl* statusPanel() const { return statusPanelWidget; }
    LayoutFrame* cutWindow() { return &cutBufferWindow; }
    // Built when first asked for.
    QFileDialog* scheduleFileDialog();
    QString targetChannel() const { return runSettings.targetChannel(); }
    // Loads a schedule file as the Load button's dialog would (start-up's -schedule).
    void openScheduleFile(const QString& fname);

    // The run's controls and figures beyond the form: the deferred stop, the
    // progress bar, the times and the schedule's estimate.
    QPushButton* stopAfterButton() const { return stopAfter; }
    QProgressBar* runProgress() const { return progress; }
    QLabel* runTimes() const { return timesLabel; }
    QLabel* scheduleEstimate() const { return estimateLabel; }
    // What the run is doing or waiting for, in words ("" while idle).
    QString runStatus() const;
    // Built on the first Check.
    CheckWindow* checkWindow() const;
    // The question asked before a run of a schedule with errors, while open.
    QMessageBox* runAnywayQuestion() const;
    // The offer to redo the entry a lost relay interrupted, while open.
    QMessageBox* redoOffer() const;
    const Overheads& learnedOverheads() const { return session->overheads(); }
    // The offer to restore the schedule of a session that ended unexpectedly, while open.
    QMessageBox* restoreOffer() const;
    // The history window, built when first asked for; the run history recorded in.
    HistoryWindow* historyWindow();
    // The timeline of the run in progress, in a window of its own opened from
    // the button beside the progress bar (RunTimelineButton); built when first
    // asked for.
    RunTimeline* runTimelineWindow();
    // Appends entries a past run failed or left interrupted to the schedule,
    // as one change that one undo takes back.
    void putBackEntries(const QVector<EntryValue>& entries);
    RunRecorder& runRecorder() { return session->recorder(); }
    // The run session the window shows.
    RunSession* runSession() const { return session.get(); }
    Autosave* autosaver() const { return autosave.get(); }
    // A schedule of at least this many entries is checked off the window's
    // thread, which stays responsive meanwhile; a smaller one at once.
    static constexpr int defaultBackgroundCheckEntries = 1000;
    void setBackgroundCheckEntries(int entries) { backgroundCheckEntries = entries; }
    // True while a check runs off the window's thread.
    bool isCheckRunning() const;
    // SIGTERM or SIGINT: a run going is stopped, the schedule is left for the
    // next start when anything of it would be lost (unsaved changes, a run's
    // position), the locks are released, and the window closes without asking.
    void closeOnSignal(const QString& signalName);

    // The entries the Edit menu acts on, in order: the rows selected in the
    // table, else the entry whose form holds the focus.
    QVector<int> selectedEntries() const;
    // The menus and the undo history of the schedule.
    QMenuBar* menuBar() const { return menus; }
    QMenu* viewMenu() const { return viewMenuPtr; }
    // The schedule as a table instead of entry forms; the choice is kept.
    // The table is built when first shown (nullptr before).
    void setTableShown(bool shown);
    bool isTableShown() const;
    ScheduleTable* scheduleTable() const { return table; }
    QUndoStack* undoStack() { return undo->stack(); }
    // Whether the schedule changed since it was last saved or loaded.
    bool isScheduleModified() { return !undo->stack()->isClean(); }
    // The question whether to save a changed schedule first, while open.
    QMessageBox* unsavedQuestion() const;
    // The files last saved or loaded, newest first.
    static QStringList recentFiles();

signals:
    void closed();
    void setupExec(Orvo* s, QString targetCh);
    // The ids of the schedule's entries, in order.
    void startExec(QVector<quint64> ss);
    void stopExec(bool ok);
    void resumeExec(Exec::ResumeMode mode);
    void setTargetIsReady(bool f);
    void setMainThIsMoving(bool f);
    void setInXafsMeas(bool f);
    void setErrStartingXAFSMeas(bool f, QString msg);
    void stopAfterExec(bool f);
    // The run's status in words changed (runStatus()).
    void runStatusChanged(const QString& status);
    // A check of the schedule ended and its findings are shown.
    void checkFinished(int errors, int warnings);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void comeBackAtBottom();
    void newAtTop();
    void newAtBottom();
    void showSs();
    void clear();
    void insertUp(int k);
    void insertDown(int k);
    void copy(int k);
    void cut(int k);
    void saveSchedule();
    void loadSchedule();
    void scheduleFileSelected(const QString& fname);
    void startMeas();
    void stopMeas();
    void resumeMeas();
    void noticedExecFinished(bool ok);
    void noticedExecuting(int idx);
    void noticedEntryFinished(int idx);
    void checkSchedule();
    void stopAfterThisEntry();
    // File menu: an empty schedule; Save writes to the current file when there is one.
    void newSchedule();
    void save();
    // Edit menu: the entries selected in the table, or the entry holding the focus.
    void cutSelected();
    void copySelected();
    void paste();
    void deleteSelected();
    void moveSelected(int delta);

private:
    // The docks of the log and the status panel, and the menus, built once by
    // the constructor.
    void setupDocks();
    void setupMenus();
    void updateRecentMenu();
    void addRecentFile(const QString& fname);
    // Runs then at once when the schedule is unchanged, else after the user
    // saved or discarded the changes.
    void askToSave(std::function<void()> then);
    // The folder the schedule dialog opens in.
    QString dialogFolder() const;
    // Writes the schedule to fname in the given encoding; on success the file
    // and its encoding become the schedule's.
    void writeSchedule(const QString& fname, Csv::Encoding encoding);
    // The encoding the Save As dialog's file type asks for: the schedule's
    // own unless an encoding was picked.
    Csv::Encoding encodingChosen() const;
    // Shows the log window and the status panel as their boxes say, once.
    void showToolWindows();
    // The run's supervision: progress, watchdog, a lost relay, notifications.
    void setupRunControl();
    // What a check found, and what it checked.
    struct CheckResult
    {
        QVector<quint64> ids;
        ScheduleSnapshot checked;
        QVector<CheckFinding> findings;
        // The entries whose findings differ from those they have, by their
        // index in checked, with their new findings, shared as the
        // schedule holds them.
        QVector<QPair<int, SharedEntryValue>> changed;
    };
    static CheckResult checkEntries(const QVector<quint64>& ids, const ScheduleSnapshot& values);
    // Checks the schedule, off the window's thread when it is long, then
    // shows the findings on the entries (and in the Check window when asked).
    void runCheck(bool showWindow);
    void showCheck(const CheckResult& result);
    // What Start does once the check before it has ended.
    void startChecked(bool errors);
    void setRunStatus(const QString& status);
    // What the session reports, shown.
    void sessionMessage(const QString& text, RunSession::Level level);
    void runLaunched();
    void showEntryStarted(int position);
    void showEntryEnded(int position);
    void runFinished(RunSession::Outcome outcome);
    void showRedoCountdown(int position, int secondsLeft);
    void updateProgress();
    void updateEstimate();
    // What schedule entry i is expected to take, after the entry before it.
    double entryEstimate(int i) const;
    // The program's settings: geometry, docks, recent files, the view.
    static QSettings settings();
    // Autosave, the offer to restore after a crash, and the history's button.
    void setupSession();
    // Starts the autosave, or offers what a crashed session left; once, after
    // the window's first paint.
    void startSession();
    void offerRestore();
    // Starts a run of the schedule's entries from the one at index.
    void startFrom(int index);
    // Server and log set-up, run once by the constructor.
    void setupOrvo();
    // The title names the schedule's file; [*] shows unsaved changes.
    void updateTitle();
    // Keeps the window whole on the screen it stands on.
    void fitIntoScreen();
    // Shows a window of the program over the middle of this one, in front.
    void showOver(QWidget* window);
    // The colour of the run's status line.
    void showStatusColour(const QColor& colour);

    std::unique_ptr<LogArea> logArea;
    QDockWidget* logDockWidget = nullptr;
    QDockWidget* statusDockWidget = nullptr;
    ExecCtrl* statusPanelWidget = nullptr;
    QMenu* viewMenuPtr = nullptr;
    ScheduleTable* table = nullptr;
    QAction* tableAction = nullptr;
    Orvo* orvo = nullptr;
    RunSettings runSettings;
    LayoutFrame cutBufferWindow;
    QGridLayout* cutLayout = nullptr;
    std::unique_ptr<QFileDialog> fileDialog;
    QString fileDialogTitle;
    QString startDir;
    bool saveMode = false;
    // The encoding of the schedule's file: a schedule read as Shift-JIS is
    // written as Shift-JIS again unless Save As is told otherwise.
    Csv::Encoding scheduleEncoding = Csv::Encoding::Utf8;
    bool toolWindowsShown = false;
    // Should the main window not be painted at once (hidden behind others),
    // the other windows come after this long all the same.
    static constexpr int toolWindowsDelayMs = 200;
    ScheduleList ss;
    ScheduleList cutBuffer;
    EntryListView* view = nullptr;
    EntryListView* cutView = nullptr;

    QPushButton* stopAfter = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* timesLabel = nullptr;
    QLabel* estimateLabel = nullptr;
    ElidedLabel* statusLabel = nullptr;
    QPointer<CheckWindow> checkView;
    std::unique_ptr<QFutureWatcher<CheckResult>> checkWatcher;
    int backgroundCheckEntries = defaultBackgroundCheckEntries;
    // The Check window is shown when the check running ends; another check
    // follows it; Start waits for its result.
    bool checkShowsWindow = false;
    bool checkAgain = false;
    bool startAfterCheck = false;
    QPointer<QMessageBox> runAnywayBox;
    QPointer<QMessageBox> redoBox;
    QString status;
    QTimer progressTimer;
    std::unique_ptr<Autosave> autosave;
    QPointer<HistoryWindow> historyView;
    QPointer<QMessageBox> restoreBox;
    QPushButton* historyButton = nullptr;
    QTimer estimateTimer;
    // The schedule's expected duration, kept as entries change.
    std::unique_ptr<ScheduleEstimate> estimates;
    std::unique_ptr<ScheduleUndo> undo;
    QMenuBar* menus = nullptr;
    QMenu* recentMenu = nullptr;
    QPointer<QMessageBox> unsavedBox;
    // What the question waits for once a Save has written the file.
    std::function<void()> afterSave;
    bool closeConfirmed = false;
    bool closingOnSignal = false;
    Csv csv;
    // Made after the lists it reads from and ended before them.
    std::unique_ptr<RunSession> session;
    // Kept from the start of every run, so that the window shows it whole
    // whenever it is opened; ended before the session.
    std::unique_ptr<LiveTimeline> liveTimeline;
    QPointer<RunTimeline> timelineView;
};
