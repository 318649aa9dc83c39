#include "body.h"

#include "app/config.h"
#include "exec/racecheck.h"
#include "orvo/amsg.h"
#include "orvo/orvo.h"
#include "schedule/scheduleedit.h"
#include "text/items.h"
#include "ui/logarea.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QMetaType>
#include <QScrollBar>

namespace {

const QString runningStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString finishedStyle = QStringLiteral("background-color: rgb(176, 192, 192);");
const QString failedStyle = QStringLiteral("background-color: rgb(255, 192, 192);");

// Lines the log window keeps.
constexpr int logLimit = 2000;

// Start directory of the schedule file dialog: "-root" wins over ROOT_DIR,
// which wins over the home directory.
QString rootDir()
{
    QString dir = config.value(
        QStringLiteral("-root"), config.value(QStringLiteral("ROOT_DIR"), QDir::homePath()));
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir.replace(QLatin1Char('~'), QDir::homePath());
}

} // namespace

Body::Body(QWidget* parent)
    : QFrame(parent)
    , cutBufferWindow(nullptr)
    , fileDialog(nullptr, QString(), QString(), QString())
    , exec(nullptr)
{
    setupUi(this);

    const QString startDir = rootDir();

    setupOrvo();

    orvo->show();
    logArea->setVisible(ShowOrvoLog->isChecked());

    qRegisterMetaType<QVector<ScheduleEdit*>>("QVector<ScheduleEdit*>");
    qRegisterMetaType<Exec::ResumeMode>("Exec::ResumeMode");

    cutLayout = cutBufferWindow.Layout;
    cutBufferWindow.setWindowTitle(tr("Tarvoq / Cut Buffer"));

    exec.moveToThread(&execThread);
    execThread.start(QThread::InheritPriority);

    // What this thread wrote before a call to the executor goes with the call;
    // announced for ThreadSanitizer builds (connected first, so it runs before
    // the call is queued).
    const auto handOver = [this] { racecheck::handOverTo(&execThread); };
    connect(this, &Body::setupExec, this, handOver, Qt::DirectConnection);
    connect(this, &Body::startExec, this, handOver, Qt::DirectConnection);
    connect(this, &Body::stopExec, this, handOver, Qt::DirectConnection);
    connect(this, &Body::resumeExec, this, handOver, Qt::DirectConnection);
    connect(this, &Body::setTargetIsReady, this, handOver, Qt::DirectConnection);
    connect(this, &Body::setMainThIsMoving, this, handOver, Qt::DirectConnection);
    connect(this, &Body::setInXafsMeas, this, handOver, Qt::DirectConnection);
    connect(this, &Body::setErrStartingXAFSMeas, this, handOver, Qt::DirectConnection);
    connect(ShowExecStat, &QCheckBox::toggled, this, handOver, Qt::DirectConnection);

    connect(this, &Body::setupExec, &exec, &Exec::setup);
    emit setupExec(orvo, targetCh);

    connect(Go, &QPushButton::clicked, this, &Body::startMeas);
    connect(Stop, &QPushButton::clicked, this, &Body::stopMeas);
    connect(Resume, &QPushButton::clicked, this, &Body::resumeMeas);
    connect(this, &Body::startExec, &exec, &Exec::start);
    connect(this, &Body::stopExec, &exec, &Exec::stop);
    connect(this, &Body::resumeExec, &exec, &Exec::resume);
    connect(&exec, &Exec::finished, this, &Body::noticedExecFinished);
    connect(&exec, &Exec::executing, this, &Body::noticedExecuting);
    exec.showExecStat(ShowExecStat->isChecked());
    connect(ShowExecStat, &QCheckBox::toggled, &exec, &Exec::showExecStat);
    connect(this, &Body::setTargetIsReady, &exec, &Exec::setTargetIsReady);
    connect(this, &Body::setMainThIsMoving, &exec, &Exec::setMainThIsMoving);
    connect(this, &Body::setInXafsMeas, &exec, &Exec::setInXafsMeas);
    connect(this, &Body::setErrStartingXAFSMeas, &exec, &Exec::setErrStartingXAFSMeas);
    connect(ShowCutBuffer, &QCheckBox::toggled, &cutBufferWindow, &QWidget::setVisible);
    connect(ComeBack, &QPushButton::clicked, this, &Body::comeBackAtBottom);
    connect(NewAtTop, &QPushButton::clicked, this, &Body::newAtTop);
    connect(NewAtBottom, &QPushButton::clicked, this, &Body::newAtBottom);
    connect(Clear, &QPushButton::clicked, this, &Body::clear);
    connect(SaveSchedule, &QPushButton::clicked, this, &Body::saveSchedule);
    connect(LoadSchedule, &QPushButton::clicked, this, &Body::loadSchedule);
    connect(&fileDialog, &QFileDialog::fileSelected, this, &Body::scheduleFileSelected);

    fileDialog.setWindowTitle(tr("Select Meas. Schedule"));
    fileDialog.setNameFilters({ QStringLiteral("csv (*.csv)"), QStringLiteral("any (*, *.*)") });
    fileDialog.setDirectory(startDir);
}

Body::~Body()
{
    // A run still going is stopped in the executor's own thread, so that its
    // timer is stopped there, and the thread leaves its loop right after.
    racecheck::handOverTo(&execThread);
    QMetaObject::invokeMethod(
        &exec,
        [this] {
            exec.stop(true);
            execThread.quit();
        },
        Qt::QueuedConnection);
    // The executor may be waiting for this thread to read an entry: keep
    // serving such calls until its thread has ended.
    while (!execThread.wait(10))
        QCoreApplication::sendPostedEvents();
}

void Body::closeEvent(QCloseEvent* event)
{
    emit closed();
    event->accept();
}

ScheduleEdit* Body::newEntry()
{
    auto* entry = new ScheduleEdit(nullptr);
    connectEntry(entry);
    return entry;
}

void Body::connectEntry(ScheduleEdit* entry)
{
    connect(entry, &ScheduleEdit::insertUp, this, &Body::insertUp);
    connect(entry, &ScheduleEdit::insertDown, this, &Body::insertDown);
    connect(entry, &ScheduleEdit::copy, this, &Body::copy);
    connect(entry, &ScheduleEdit::cut, this, &Body::cut);
    // Block-file problems of an entry reach the log window.
    connect(entry, &ScheduleEdit::log, logArea.get(),
        qOverload<const QString&, const QColor&>(&LogArea::log));
}

int Body::indexOfEntry(ScheduleEdit* entry) const
{
    return ss.indexOf(entry);
}

int Body::indexOfSender() const
{
    return indexOfEntry(qobject_cast<ScheduleEdit*>(sender()));
}

void Body::showSs()
{
    const int n = cutBuffer.size();
    for (int i = 0; i < n; ++i)
        cutLayout->addWidget(cutBuffer.at(n - 1 - i), i, 0);
    for (int i = 0; i < ss.size(); ++i) {
        MainLayout->addWidget(ss.at(i), i, 0);
        ss.at(i)->No->setText(QString::number(i + 1));
    }
}

void Body::comeBackAtBottom()
{
    if (!cutBuffer.isEmpty())
        ss.append(cutBuffer.takeLast());
    showSs();
}

void Body::newAtTop()
{
    ss.insert(0, newEntry());
    showSs();
}

void Body::newAtBottom()
{
    ss.append(newEntry());
    showSs();
}

void Body::clear()
{
    while (!ss.isEmpty())
        cutBuffer.append(ss.takeLast());
    showSs();
}

void Body::insertUp()
{
    if (cutBuffer.isEmpty())
        return;
    const int k = indexOfSender();
    if (k >= 0)
        ss.insert(k, cutBuffer.takeLast());
    showSs();
}

void Body::insertDown()
{
    if (cutBuffer.isEmpty())
        return;
    const int k = indexOfSender();
    if (k >= 0)
        ss.insert(k + 1, cutBuffer.takeLast());
    showSs();
}

void Body::copy()
{
    const int k = indexOfSender();
    if (k >= 0) {
        ScheduleEdit* entry = newEntry();
        QStringList errors;
        QStringList warnings;
        entry->setValues(ss.at(k)->getValues(), errors, warnings);
        cutBuffer.append(entry);
    }
    showSs();
}

void Body::cut()
{
    const int k = indexOfSender();
    if (k >= 0)
        cutBuffer.append(ss.takeAt(k));
    showSs();
}

void Body::saveSchedule()
{
    saveMode = true;
    fileDialog.setAcceptMode(QFileDialog::AcceptSave);
    fileDialog.setFileMode(QFileDialog::AnyFile);
    fileDialog.show();
}

void Body::loadSchedule()
{
    saveMode = false;
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog.setFileMode(QFileDialog::ExistingFile);
    fileDialog.show();
}

void Body::openScheduleFile(const QString& fname)
{
    saveMode = false;
    scheduleFileSelected(fname);
}

void Body::scheduleFileSelected(const QString& fname)
{
    if (saveMode) {
        if (csv.writeCsv(fname, ss))
            ScheduleFile->setText(fname);
        return;
    }
    QVector<ScheduleEdit*> loaded;
    const bool ok = csv.readCsv(fname, loaded);
    // The schedule is cleared only for a file that could be read, and into
    // the cut buffer, so nothing of it is lost.
    if (ok && ClearOnLoad->isChecked())
        clear();
    for (ScheduleEdit* entry : qAsConst(loaded)) {
        connectEntry(entry);
        ss.append(entry);
    }
    if (ok)
        ScheduleFile->setText(fname);
    showSs();
}

void Body::startMeas()
{
    for (ScheduleEdit* entry : qAsConst(ss))
        entry->setStyleSheet(QString());
    emit startExec(ss);
}

void Body::stopMeas()
{
    emit stopExec(true);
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
    emit resumeExec(mode);
}

void Body::noticedExecuting(int idx)
{
    CurrentNo->setText(QString::number(idx + 1));
    for (int i = 0; i < ss.size(); ++i)
        ss.at(i)->setStyleSheet(i == idx ? runningStyle : QString());
    if (idx >= 0 && idx < ss.size())
        MainScroll->ensureWidgetVisible(ss.at(idx), 50, 50);
}

void Body::noticedExecFinished(bool ok)
{
    const int k = CurrentNo->text().toInt() - 1;
    if (k >= 0 && k < ss.size())
        ss.at(k)->setStyleSheet(ok ? finishedStyle : failedStyle);
}

// Server side: set-up, initial commands, the target's events.

void Body::setupOrvo()
{
    logArea = std::make_unique<LogArea>(nullptr, logLimit);

    orvo = OrvoCtrl;
    for (QLabel* label : qAsConst(orvo->captionLabels))
        label->hide();
    orvo->setLogSendingMsg(true);

    logArea->setVisible(ShowOrvoLog->isChecked());
    connect(ShowOrvoLog, &QCheckBox::toggled, logArea.get(), &QWidget::setVisible);

    connect(
        orvo, &Orvo::log, logArea.get(), qOverload<const QString&, const QColor&>(&LogArea::log));
    // Received lines, shown only while the log window's Verbose box is checked.
    connect(
        orvo, &Orvo::vlog, logArea.get(), qOverload<const QString&, const QColor&>(&LogArea::vlog));
    connect(orvo, &Orvo::anyAsk, this, &Body::anyAsk);
    connect(orvo, &Orvo::anyAns, this, &Body::anyAns);
    connect(orvo, &Orvo::anyEvent, this, &Body::anyEvent);
    connect(orvo, &Orvo::orvoIsReady, this, &Body::orvoIsReady);

    orvo->hostLE->setText(config.value(QStringLiteral("ORVO_IP"), QStringLiteral("localhost")));
    orvo->portLE->setText(config.value(QStringLiteral("ORVO_PORT"), QStringLiteral("6057")));
    orvo->nameOnOrvoLE->setText(
        config.value(QStringLiteral("NAME_ON_ORVO"), QStringLiteral("pirsel")));
    orvo->keyFileLE->setText(
        config.value(QStringLiteral("KEY_ON_ORVO"), QStringLiteral("pirsel.key")));

    targetName = config.value(QStringLiteral("TARGET_NAME_ON_ORVO"), QStringLiteral("Dormik"));
    targetCh = QStringLiteral("%1.remote").arg(targetName);

    initCmdsOnOrvo = config.lines(QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_ORVO"));
    initCmdsOnTarget = config.lines(QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_TARGET"));
    qDebug() << "init cmds" << initCmdsOnOrvo;
    qDebug() << "init cmds" << initCmdsOnTarget;

    if (config.value(QStringLiteral("CONNECT_TO_ORVO"), QStringLiteral("1")).toInt() == 1)
        orvo->connectToOrvo();
}

void Body::sendInitCmd(const QString& line)
{
    QString receiver;
    // The command keeps the white space that stood before it on its line.
    const QString cmd = takeItem(line, receiver);
    orvo->sendCmd(QString(), receiver, cmd);
}

void Body::orvoIsReady()
{
    orvo->sendCmd(QString(), QStringLiteral("System"), QStringLiteral("listnodes"));
    orvo->sendCmd(QString(), QStringLiteral("System"), QStringLiteral("flgon %1").arg(targetName));
    for (const QString& line : qAsConst(initCmdsOnOrvo))
        sendInitCmd(line);
}

void Body::targetIsReady()
{
    orvo->sendCmd(QString(), targetCh, QStringLiteral("RemoteOn"));
    for (const QString& line : qAsConst(initCmdsOnTarget))
        sendInitCmd(line);
    emit setTargetIsReady(true);
}

void Body::anyAsk(const AMsg& msg)
{
    orvo->sendAns(msg, QStringLiteral("Er: Unknown Command"));
    logArea->log(QStringLiteral("**** Er: %1").arg(msg.msg), Qt::black);
}

void Body::anyAns(const AMsg& msg)
{
    if (msg.id == ListNodesMsg)
        ansListNodes(msg);
}

void Body::ansListNodes(const AMsg& msg)
{
    for (const QString& node : qAsConst(msg.params)) {
        if (node == targetName)
            targetIsReady();
    }
}

void Body::anyEvent(const AMsg& msg)
{
    switch (msg.id) {
    case ConnectedMsg:
        evConnected(msg);
        break;
    case DisconnectedMsg:
        evDisconnected(msg);
        break;
    case EvMovingCurThMsg:
        evMovingCurTh(msg);
        break;
    case EvStartMeasMsg:
    case EvStartQMeasMsg:
        evStartMeas(msg);
        break;
    case EvEndMeasMsg:
    case EvEndQMeasMsg:
        evEndMeas(msg);
        break;
    case EvErrStartXAFSMeasMsg:
        evErrStartXAFSMeas(msg);
        break;
    default:
        break;
    }
}

void Body::evConnected(const AMsg& msg)
{
    if (msg.from != targetName)
        return;
    targetIsReady();
}

void Body::evDisconnected(const AMsg& msg)
{
    if (msg.from != targetName)
        return;
    emit setTargetIsReady(false);
}

void Body::evMovingCurTh(const AMsg& msg)
{
    if (msg.from != targetName)
        return;
    const int p = msg.params.isEmpty() ? 0 : msg.params.first().toInt();
    emit setMainThIsMoving(p == 1);
}

void Body::evStartMeas(const AMsg& msg)
{
    if (msg.from != targetName)
        return;
    emit setInXafsMeas(true);
}

void Body::evEndMeas(const AMsg& msg)
{
    if (msg.from != targetName)
        return;
    emit setInXafsMeas(false);
}

void Body::evErrStartXAFSMeas(const AMsg& msg)
{
    if (msg.from != targetName)
        return;
    emit setErrStartingXAFSMeas(true, msg.params.join(QLatin1Char(' ')));
}
