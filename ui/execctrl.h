#pragma once

#include "ui_execctrl.h"

#include <QFrame>
#include <QString>

class Exec;
class QWidget;

// The execution status panel: the four flags the executor acts on, each shown
// by the colour of its label, and the target's last error text.
// The panel is a widget of the GUI thread, but after construction its flags
// belong to the executor's thread: the setters may be called there, and they
// hand the change of colour or text to the GUI thread as a queued call, so the
// labels change in the order the flags did.
class ExecCtrl : public QFrame
{
    Q_OBJECT

public:
    explicit ExecCtrl(QWidget* parent = nullptr);
    ~ExecCtrl() override;

    bool targetIsReady() const { return m_targetIsReady; }
    bool mainThIsMoving() const { return m_mainThIsMoving; }
    bool inXafsMeas() const { return m_inXafsMeas; }
    bool errStartingXafsMeas() const { return m_errStartingXafsMeas; }

    void setTargetIsReady(bool f);
    void setMainThIsMoving(bool f);
    void setInXafsMeas(bool f);
    void setErrStartingXafsMeas(bool f);
    // Shows msg as the error text; an empty msg clears it.
    void setErrMsg(const QString& msg);
    // Shows or hides the panel, from any thread.
    void showPanel(bool f);
    // Shows the executor's flags and error text as they change, and shows or
    // hides itself as its showExecStat asks.
    void follow(const Exec* exec);

public slots:
    void setStat(QWidget* p, bool f);

private slots:
    // Colours the label of flag (the order of the getters above).
    void showFlag(int flag, bool f);
    void showErrMsg(const QString& msg);

private:
    // Runs showFlag in the panel's own thread, at once when already there.
    void postFlag(int flag, bool f);
    QWidget* flagLabel(int flag) const;

    Ui_ExecCtrl ui;
    bool m_targetIsReady = false;
    bool m_mainThIsMoving = false;
    bool m_inXafsMeas = false;
    bool m_errStartingXafsMeas = false;
};
