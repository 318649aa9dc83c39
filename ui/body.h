#pragma once

#include "exec/exec.h"
#include "schedule/csv.h"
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

    // The schedule and the cut buffer (oldest first), for display and tests.
    const QVector<ScheduleEdit*>& schedule() const { return ss; }
    const QVector<ScheduleEdit*>& cutBufferEntries() const { return cutBuffer; }
    LogArea* logWindow() const { return logArea.get(); }
    LayoutFrame* cutWindow() { return &cutBufferWindow; }
    QFileDialog* scheduleFileDialog() { return &fileDialog; }
    const QString& targetChannel() const { return targetCh; }
    // Loads a schedule file as the Load button's dialog would (start-up's -schedule).
    void openScheduleFile(const QString& fname);

signals:
    void closed();
    void setupExec(Orvo* s, QString targetCh);
    void startExec(QVector<ScheduleEdit*> ss);
    void stopExec(bool ok);
    void resumeExec(Exec::ResumeMode mode);
    void setTargetIsReady(bool f);
    void setMainThIsMoving(bool f);
    void setInXafsMeas(bool f);
    void setErrStartingXAFSMeas(bool f, QString msg);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void comeBackAtBottom();
    void newAtTop();
    void newAtBottom();
    void showSs();
    void clear();
    void insertUp();
    void insertDown();
    void copy();
    void cut();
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
    ScheduleEdit* newEntry();
    // Connects an entry's four buttons to the list operations.
    void connectEntry(ScheduleEdit* entry);
    int indexOfEntry(ScheduleEdit* entry) const;
    // Index in ss of the entry that sent the signal being handled, or -1.
    int indexOfSender() const;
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
    QFileDialog fileDialog;
    bool saveMode = false;
    QVector<ScheduleEdit*> ss;
    QVector<ScheduleEdit*> cutBuffer;
    Csv csv;
    Exec exec;
    QThread execThread;
};
