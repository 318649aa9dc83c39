#pragma once

#include "exec/entrysource.h"
#include "exec/exec.h"
#include "schedule/csv.h"
#include "schedule/schedulelist.h"
#include "ui/layoutframe.h"

#include "ui_body.h"

#include <QFileDialog>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <memory>

class AMsg;
class LogArea;
class Orvo;
class QCloseEvent;
class EntryListView;
class QGridLayout;
class ScheduleEdit;

// The main window. It shows the schedule with its cut buffer, saves and loads
// it, starts, stops and resumes the executor and marks the entry being run.
// It also sets up the Orvo client, sends the server and the target their
// initial commands and turns the target's events into the executor's flags.
class Body : public QFrame, public Ui_Body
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
    LayoutFrame* cutWindow() { return &cutBufferWindow; }
    // Built when first asked for.
    QFileDialog* scheduleFileDialog();
    const QString& targetChannel() const { return targetCh; }
    // Loads a schedule file as the Load button's dialog would (start-up's -schedule).
    void openScheduleFile(const QString& fname);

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
    void orvoIsReady();
    void targetIsReady();
    void anyAsk(const AMsg& msg);
    void anyAns(const AMsg& msg);
    void anyEvent(const AMsg& msg);
    void evConnected(const AMsg& msg);
    void evDisconnected(const AMsg& msg);
    void evMovingCurTh(const AMsg& msg);
    void evStartMeas(const AMsg& msg);
    void evEndMeas(const AMsg& msg);
    void evErrStartXAFSMeas(const AMsg& msg);
    void ansListNodes(const AMsg& msg);
    void startMeas();
    void stopMeas();
    void resumeMeas();
    void noticedExecFinished(bool ok);
    void noticedExecuting(int idx);

private:
    // Shows the log window and the status panel as their boxes say, once.
    void showToolWindows();
    // The list holding the entry at position i of the run and its index
    // there; nullptr (index -1) when neither list holds it.
    ScheduleList* runEntry(int i, int& index);
    // Server and log set-up, run once by the constructor.
    void setupOrvo();
    // Sends one configured init command line: a receiver, then the command.
    void sendInitCmd(const QString& line);

    std::unique_ptr<LogArea> logArea;
    Orvo* orvo = nullptr;
    QString targetName;
    QString targetCh;
    QStringList initCmdsOnOrvo;
    QStringList initCmdsOnTarget;
    LayoutFrame cutBufferWindow;
    QGridLayout* cutLayout = nullptr;
    std::unique_ptr<QFileDialog> fileDialog;
    QString fileDialogTitle;
    QString startDir;
    bool saveMode = false;
    bool toolWindowsShown = false;
    // Should the main window not be painted at once (hidden behind others),
    // the other windows come after this long all the same.
    static constexpr int toolWindowsDelayMs = 200;
    ScheduleList ss;
    ScheduleList cutBuffer;
    EntryListView* view = nullptr;
    EntryListView* cutView = nullptr;
    // The ids of the run last started and the position being run.
    QVector<quint64> runIds;
    int runPosition = -1;
    Csv csv;
    EntrySource source;
    Exec exec;
    QThread execThread;
};
