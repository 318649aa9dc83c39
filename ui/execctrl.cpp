/*
 * Keeps four flags and shows them, with an error text, on labels that only the panel's own thread
 * may touch. Each setter stores its flag in the calling thread and leaves the label to postFlag(),
 * which recolours it at once in the panel's thread and otherwise queues the call. The error text
 * and the panel's visibility take the same two ways.
 */
#include "ui/execctrl.h"

#include "exec/exec.h"
#include "exec/racecheck.h"

#include <QDockWidget>
#include <QLabel>
#include <QMetaObject>
#include <QThread>

namespace {

const QString flagSetStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString flagClearStyle = QStringLiteral("background-color: rgb(176, 192, 192);");

// The values travel as plain integers through the queued call and are turned back into labels by
// flagLabel().
enum Flag { TargetIsReady = 0, MainThIsMoving = 1, InXafsMeas = 2, ErrStartingXafsMeas = 3 };

} // namespace

ExecCtrl::ExecCtrl(QWidget* parent)
    : QFrame(parent)
{
    ui.setupUi(this);
    // The setters also give the labels their first colours, which the members' initial values
    // alone would not do.
    setTargetIsReady(false);
    setMainThIsMoving(false);
    setInXafsMeas(false);
    setErrStartingXafsMeas(false);
    setErrMsg(QString());
}

ExecCtrl::~ExecCtrl() = default;

void ExecCtrl::setTargetIsReady(bool f)
{
    // Stored before the label is dealt with, so the caller reads the new value back even while the
    // colour is still queued.
    m_targetIsReady = f;
    postFlag(TargetIsReady, f);
}

void ExecCtrl::setMainThIsMoving(bool f)
{
    m_mainThIsMoving = f;
    postFlag(MainThIsMoving, f);
}

void ExecCtrl::setInXafsMeas(bool f)
{
    m_inXafsMeas = f;
    postFlag(InXafsMeas, f);
}

void ExecCtrl::setErrStartingXafsMeas(bool f)
{
    m_errStartingXafsMeas = f;
    postFlag(ErrStartingXafsMeas, f);
}

void ExecCtrl::setErrMsg(const QString& msg)
{
    if (QThread::currentThread() == thread()) {
        showErrMsg(msg);
        return;
    }
    racecheck::handOverTo(thread());
    // The slot is found by its name at run time, so renaming showErrMsg() without this string
    // would still compile but show nothing.
    QMetaObject::invokeMethod(this, "showErrMsg", Qt::QueuedConnection, Q_ARG(QString, msg));
}

void ExecCtrl::showPanel(bool f)
{
    if (QThread::currentThread() != thread()) {
        racecheck::handOverTo(thread());
        QMetaObject::invokeMethod(
            this, [this, f] { showPanel(f); }, Qt::QueuedConnection);
        return;
    }
    // Docked in a window, the dock comes and goes with the panel.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // The nearest dock above the panel is shown or hidden in its place; otherwise an empty
        // dock would stay behind.
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->setVisible(f);
            return;
        }
    }
    setVisible(f);
}

// Only changes after this call are shown; the executor's present state is not read. A signal
// emitted in another thread is queued by Qt, so the setter then runs in the panel's thread.
void ExecCtrl::follow(const Exec* exec)
{
    connect(exec, &Exec::targetIsReadyChanged, this, &ExecCtrl::setTargetIsReady);
    connect(exec, &Exec::mainThIsMovingChanged, this, &ExecCtrl::setMainThIsMoving);
    connect(exec, &Exec::inXafsMeasChanged, this, &ExecCtrl::setInXafsMeas);
    connect(exec, &Exec::errStartingXafsMeasChanged, this, &ExecCtrl::setErrStartingXafsMeas);
    connect(exec, &Exec::errMsgChanged, this, &ExecCtrl::setErrMsg);
    connect(exec, &Exec::execStatShown, this, &ExecCtrl::showPanel);
}

void ExecCtrl::setStat(QWidget* p, bool f)
{
    p->setStyleSheet(f ? flagSetStyle : flagClearStyle);
}

void ExecCtrl::showFlag(int flag, bool f)
{
    if (QWidget* label = flagLabel(flag))
        setStat(label, f);
}

void ExecCtrl::showErrMsg(const QString& msg)
{
    // A long text wraps within the panel's width; the whole text is the tooltip too.
    ui.ErrMsg->setText(msg);
    ui.ErrMsg->setToolTip(msg);
}

void ExecCtrl::postFlag(int flag, bool f)
{
    if (QThread::currentThread() == thread()) {
        showFlag(flag, f);
        return;
    }
    racecheck::handOverTo(thread());
    QMetaObject::invokeMethod(
        this, "showFlag", Qt::QueuedConnection, Q_ARG(int, flag), Q_ARG(bool, f));
}

// An unknown number gives nullptr, which showFlag() ignores.
QWidget* ExecCtrl::flagLabel(int flag) const
{
    switch (flag) {
    case TargetIsReady:
        return ui.TargetIsReady;
    case MainThIsMoving:
        return ui.MainThIsMoving;
    case InXafsMeas:
        return ui.InXAFSMeas;
    case ErrStartingXafsMeas:
        return ui.ErrStartingXafsMeas;
    default:
        return nullptr;
    }
}
