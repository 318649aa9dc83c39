/*
 * Shows the executor's flags as coloured fields and keeps a copy of each. The copy is written at
 * once in the caller's thread, while widget changes go through invokeMethod: directly in the
 * panel's own thread, queued from another, since widgets may be touched only there.
 */
#include "execctrl.h"

#include <QLabel>
#include <QMetaObject>
#include <QThread>

namespace {

const QString flagSetStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString flagClearStyle = QStringLiteral("background-color: rgb(176, 192, 192);");

} // namespace

ExecCtrl::ExecCtrl(QWidget* parent)
    : QFrame(parent)
{
    ui.setupUi(this);
    setTargetIsReady(false);
    setMainThIsMoving(false);
    setInXafsMeas(false);
    setErrStartingXafsMeas(false);
    setErrMsg(QString());
}

ExecCtrl::~ExecCtrl() = default;

void ExecCtrl::setTargetIsReady(bool f)
{
    m_targetIsReady = f;
    showStat(ui.TargetIsReady, f);
}

void ExecCtrl::setMainThIsMoving(bool f)
{
    m_mainThIsMoving = f;
    showStat(ui.MainThIsMoving, f);
}

void ExecCtrl::setInXafsMeas(bool f)
{
    m_inXafsMeas = f;
    showStat(ui.InXAFSMeas, f);
}

void ExecCtrl::setErrStartingXafsMeas(bool f)
{
    m_errStartingXafsMeas = f;
    showStat(ui.ErrStartingXafsMeas, f);
}

void ExecCtrl::setErrMsg(const QString& msg)
{
    QLabel* label = ui.ErrMsg;
    // With this as the context, a queued call is dropped if the panel is destroyed first, so the
    // label is not used after its end.
    QMetaObject::invokeMethod(
        this, [label, msg] { label->setText(msg); }, Qt::AutoConnection);
}

void ExecCtrl::showPanel(bool f)
{
    QMetaObject::invokeMethod(
        this, [this, f] { setVisible(f); }, Qt::AutoConnection);
}

void ExecCtrl::setStat(QWidget* p, bool f)
{
    p->setStyleSheet(f ? flagSetStyle : flagClearStyle);
}

void ExecCtrl::showStat(QWidget* p, bool f)
{
    QMetaObject::invokeMethod(
        this, [this, p, f] { setStat(p, f); }, Qt::AutoConnection);
}
