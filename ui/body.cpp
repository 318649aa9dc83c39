#include "body.h"

#include "app/config.h"
#include "exec/racecheck.h"
#include "orvo/amsg.h"
#include "orvo/orvoclient.h"
#include "schedule/datafilename.h"
#include "text/logcategories.h"
#include "ui/elidedlabel.h"
#include "ui/entrylistview.h"
#include "ui/execctrl.h"
#include "ui/logarea.h"
#include "ui/orvo.h"
#include "ui/scheduleedit.h"
#include "ui/traymessage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaType>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lines the log window keeps.
constexpr int logLimit = 2000;
// Files the Open Recent menu offers.
constexpr int recentLimit = 8;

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

// Runs a function when the watched widget is closed by the user.
class ClosedHook : public QObject
{
public:
    ClosedHook(QObject* parent, std::function<void()> onClose)
        : QObject(parent)
        , m_onClose(std::move(onClose))
    {
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            m_onClose();
        return false;
    }

private:
    std::function<void()> m_onClose;
};

// Keeps an action enabled exactly while its button is.
class EnabledMirror : public QObject
{
public:
    EnabledMirror(QWidget* button, QAction* action)
        : QObject(action)
        , m_action(action)
    {
        action->setEnabled(button->isEnabled());
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            m_action->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
        return false;
    }

private:
    QAction* m_action;
};

} // namespace

QSettings Body::settings()
{
    return QSettings(QStringLiteral("Tarvoq"), QStringLiteral("tarvoq"));
}

Body::Body(QWidget* parent)
    : QMainWindow(parent)
    , cutBufferWindow(nullptr)
{
    setupUi(this);

    startDir = rootDir();
    // The dialog is built later, but speaks the language the window was built in.
    fileDialogTitle = tr("Select Meas. Schedule");

    setupOrvo();

    orvo->show();

    qRegisterMetaType<QVector<quint64>>("QVector<quint64>");
    qRegisterMetaType<Exec::ResumeMode>("Exec::ResumeMode");

    // The schedule shows as entry forms, built only for the entries on screen.
    view = new EntryListView(MainPlace);
    view->setObjectName(QStringLiteral("ScheduleView"));
    view->setNumbered(true);
    view->setList(&ss);
    MainLayout->addWidget(view, 0, 0);
    connect(view, &EntryListView::insertUp, this, &Body::insertUp);
    connect(view, &EntryListView::insertDown, this, &Body::insertDown);
    connect(view, &EntryListView::copy, this, &Body::copy);
    connect(view, &EntryListView::cut, this, &Body::cut);
    connect(view, &EntryListView::log, logArea.get(),
        qOverload<const QString&, const QColor&>(&LogArea::log));

    cutLayout = cutBufferWindow.Layout;
    cutBufferWindow.setWindowTitle(tr("Tarvoq / Cut Buffer"));
    cutView = new EntryListView(&cutBufferWindow);
    cutView->setObjectName(QStringLiteral("CutBufferView"));
    cutView->setList(&cutBuffer, true);
    cutLayout->addWidget(cutView, 0, 0);
    connect(cutView, &EntryListView::log, logArea.get(),
        qOverload<const QString&, const QColor&>(&LogArea::log));

    // The run session follows the relay and the target and runs the schedule;
    // the executor asks it for entries by id, in the schedule or the cut buffer.
    session = std::make_unique<RunSession>(
        orvo->client(), runSettings, QVector<ScheduleList*> { &ss, &cutBuffer });
    auto* tray = new TrayMessage(this);
    session->setTrayMessage([tray](const QString& summary, const QString& body, bool urgent) {
        return tray->show(summary, body, urgent);
    });
    connect(session->entrySource(), &EntrySource::log, logArea.get(),
        qOverload<const QString&, const QColor&>(&LogArea::log));
    // The executor's calls, shown as the window's own.
    connect(session.get(), &RunSession::startExec, this, &Body::startExec);
    connect(session.get(), &RunSession::stopExec, this, &Body::stopExec);
    connect(session.get(), &RunSession::resumeExec, this, &Body::resumeExec);
    connect(session.get(), &RunSession::stopAfterExec, this, &Body::stopAfterExec);
    connect(session.get(), &RunSession::setTargetIsReady, this, &Body::setTargetIsReady);
    connect(session.get(), &RunSession::setMainThIsMoving, this, &Body::setMainThIsMoving);
    connect(session.get(), &RunSession::setInXafsMeas, this, &Body::setInXafsMeas);
    connect(
        session.get(), &RunSession::setErrStartingXAFSMeas, this, &Body::setErrStartingXAFSMeas);
    connect(ShowExecStat, &QCheckBox::toggled, session->executor(), &Exec::showExecStat);

    connect(Go, &QPushButton::clicked, this, &Body::startMeas);
    connect(Check, &QPushButton::clicked, this, &Body::checkSchedule);
    connect(Stop, &QPushButton::clicked, this, &Body::stopMeas);
    connect(Resume, &QPushButton::clicked, this, &Body::resumeMeas);
    if (runSettings.connectAtStart)
        orvo->connectToOrvo();
    connect(ShowCutBuffer, &QCheckBox::toggled, &cutBufferWindow, &QWidget::setVisible);
    connect(ComeBack, &QPushButton::clicked, this, &Body::comeBackAtBottom);
    connect(NewAtTop, &QPushButton::clicked, this, &Body::newAtTop);
    connect(NewAtBottom, &QPushButton::clicked, this, &Body::newAtBottom);
    connect(Clear, &QPushButton::clicked, this, &Body::clear);
    connect(SaveSchedule, &QPushButton::clicked, this, &Body::saveSchedule);
    connect(LoadSchedule, &QPushButton::clicked, this, &Body::loadSchedule);
    setupRunControl();
    setupSession();
    undo = std::make_unique<ScheduleUndo>(&ss, &cutBuffer);
    setupDocks();
    setupMenus();
    const QByteArray geometry = settings().value(QStringLiteral("geometry")).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        // A first start opens wide enough for the entry forms, within the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSize room = screen->availableSize() * 0.95;
            resize(QSize(1880, 900).boundedTo(room).expandedTo(minimumSizeHint()));
        }
    }
    const QByteArray state = settings().value(QStringLiteral("windowState")).toByteArray();
    if (!state.isEmpty())
        restoreState(state);
    // A size saved on a larger screen, or by a window a long text once
    // widened, never puts part of the window out of reach.
    fitIntoScreen();
    connect(ScheduleFile, &QLineEdit::textChanged, this, &Body::updateTitle);
    connect(undo->stack(), &QUndoStack::cleanChanged, this,
        [this](bool clean) { setWindowModified(!clean); });
    updateTitle();
    if (settings().value(QStringLiteral("scheduleView")).toString() == QLatin1String("table"))
        tableAction->setChecked(true);
}

void Body::updateTitle()
{
    // The form's own title, in the language the window was built in.
    const QString program = QCoreApplication::translate("Body", "Tarvoq");
    const QString file = ScheduleFile->text();
    setWindowFilePath(file);
    setWindowTitle(file.isEmpty()
            ? program + QStringLiteral("[*]")
            : QStringLiteral("%1[*] - %2").arg(QFileInfo(file).fileName(), program));
    setWindowModified(isScheduleModified());
}

void Body::fitIntoScreen()
{
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // The frame of the window manager around the window, as far as known.
    const QSize decoration = frameGeometry().size() - geometry().size();
    const QSize fits = size().boundedTo(room.size() - decoration).expandedTo(minimumSize());
    if (fits != size())
        resize(fits);
    QRect frame = frameGeometry();
    frame.moveRight(std::min(frame.right(), room.right()));
    frame.moveBottom(std::min(frame.bottom(), room.bottom()));
    frame.moveLeft(std::max(frame.left(), room.left()));
    frame.moveTop(std::max(frame.top(), room.top()));
    if (frame.topLeft() != frameGeometry().topLeft())
        move(frame.topLeft());
}

void Body::showOver(QWidget* window)
{
    // Moved while open, it stays; opened again, it comes over the middle.
    if (!window->isVisible()) {
        QRect r(QPoint(), window->size());
        r.moveCenter(frameGeometry().center());
        window->move(r.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void Body::showStatusColour(const QColor& colour)
{
    QPalette p = statusLabel->palette();
    p.setColor(QPalette::WindowText, colour);
    statusLabel->setPalette(p);
}

QFileDialog* Body::scheduleFileDialog()
{
    // A file dialog is costly to build and start-up does not need it.
    if (!fileDialog) {
        fileDialog = std::make_unique<QFileDialog>(nullptr, QString(), QString(), QString());
        connect(fileDialog.get(), &QFileDialog::fileSelected, this, [this](const QString& fname) {
            if (saveMode)
                writeSchedule(fname, encodingChosen());
            else
                scheduleFileSelected(fname);
        });
        // A save given up leaves the question's pending step undone.
        connect(fileDialog.get(), &QFileDialog::rejected, this, [this] { afterSave = nullptr; });
        fileDialog->setWindowTitle(fileDialogTitle);
        fileDialog->setNameFilters(
            { QStringLiteral("csv (*.csv)"), QStringLiteral("any (*, *.*)") });
    }
    fileDialog->setDirectory(dialogFolder());
    return fileDialog.get();
}

ScheduleEdit* Body::entryForm(int i)
{
    return view->formFor(i);
}

Body::~Body()
{
    // A window closed as the user closes it leaves nothing to recover.
    if (autosave)
        autosave->end();
    // The session stops a run still going and waits for the executor's
    // thread, serving its reads meanwhile with the window still whole.
    session->shutDown();
    session.reset();
}

bool Body::event(QEvent* event)
{
    // The main window is painted first; the log window and the status panel
    // follow at once, so the window a user looks for comes up sooner.
    if (!toolWindowsShown && (event->type() == QEvent::Paint || event->type() == QEvent::Show)) {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, &Body::showToolWindows);
        else
            QTimer::singleShot(toolWindowsDelayMs, this, &Body::showToolWindows);
    }
    return QMainWindow::event(event);
}

void Body::showToolWindows()
{
    if (toolWindowsShown)
        return;
    toolWindowsShown = true;
    // A window closed meanwhile takes the others with it; they stay hidden.
    if (!isVisible())
        return;
    logDockWidget->setVisible(ShowOrvoLog->isChecked());
    session->executor()->showExecStat(ShowExecStat->isChecked());
    startSession();
}

void Body::closeEvent(QCloseEvent* event)
{
    if (closingOnSignal && !isVisible()) {
        event->accept();
        return;
    }
    if (!closeConfirmed && isScheduleModified()) {
        event->ignore();
        askToSave([this] {
            closeConfirmed = true;
            close();
        });
        return;
    }
    closeConfirmed = false;
    settings().setValue(QStringLiteral("geometry"), saveGeometry());
    settings().setValue(QStringLiteral("windowState"), saveState());
    emit closed();
    event->accept();
}

void Body::closeOnSignal(const QString& signalName)
{
    if (closingOnSignal)
        return;
    closingOnSignal = true;
    logArea->log(tr("Ending on %1.").arg(signalName), Qt::red);
    const bool running = session->isActive() || session->isStartPending();
    if (autosave) {
        // Unsaved edits are never lost: the next start offers them, saying
        // what ended this window; a schedule safe in its file goes as on a close.
        if (isScheduleModified() || running || autosave->runPosition() >= 0) {
            if (!autosave->leave(signalName))
                logArea->log(tr("The schedule could not be left for the next start."), Qt::red);
        } else {
            autosave->end();
        }
    }
    const auto closeNow = [this] {
        closeConfirmed = true;
        close();
    };
    if (!running) {
        closeNow();
        return;
    }
    // The run ends as stopped in the history before the window goes; should
    // its end not come, the window goes all the same.
    connect(session.get(), &RunSession::finished, this, closeNow, Qt::QueuedConnection);
    QTimer::singleShot(2000, this, closeNow);
    stopMeas();
}

void Body::showSs()
{
    // The views follow the lists by themselves; this only brings them up to date.
    view->setList(&ss);
    cutView->setList(&cutBuffer, true);
}

void Body::comeBackAtBottom()
{
    const ScheduleUndo::Change change(undo.get(), tr("Come Back"));
    if (!cutBuffer.isEmpty())
        ss.insertItem(ss.size(), cutBuffer.takeItem(cutBuffer.size() - 1));
}

void Body::newAtTop()
{
    const ScheduleUndo::Change change(undo.get(), tr("New Top"));
    ss.insert(0, EntryValue::newEntry());
}

void Body::newAtBottom()
{
    const ScheduleUndo::Change change(undo.get(), tr("New Bottom"));
    ss.append(EntryValue::newEntry());
}

void Body::clear()
{
    const ScheduleUndo::Change change(undo.get(), tr("Clear"));
    // The last entry goes in first, so the cut buffer's newest is the first entry.
    QVector<ScheduleList::Item> items = ss.takeAll();
    std::reverse(items.begin(), items.end());
    cutBuffer.appendItems(std::move(items));
}

void Body::insertUp(int k)
{
    const ScheduleUndo::Change change(undo.get(), tr("In.U."));
    if (cutBuffer.isEmpty() || k < 0 || k >= ss.size())
        return;
    ss.insertItem(k, cutBuffer.takeItem(cutBuffer.size() - 1));
}

void Body::insertDown(int k)
{
    const ScheduleUndo::Change change(undo.get(), tr("In.D."));
    if (cutBuffer.isEmpty() || k < 0 || k >= ss.size())
        return;
    ss.insertItem(k + 1, cutBuffer.takeItem(cutBuffer.size() - 1));
}

void Body::copy(int k)
{
    if (k < 0 || k >= ss.size())
        return;
    // A copy is a new entry that takes the original's values list.
    EntryValue entry = EntryValue::newEntry();
    QStringList errors;
    QStringList warnings;
    entry.setValues(ss.at(k).getValues(), errors, warnings);
    // The copy measures into a file of its own unless the user names one.
    QSet<QString> taken;
    for (const ScheduleList* list : { &ss, &cutBuffer }) {
        for (int i = 0; i < list->size(); ++i)
            taken.insert(list->at(i).dataFile);
    }
    entry.dataFile = nextFreeDataFile(entry.dataFile, taken);
    cutBuffer.append(std::move(entry));
}

void Body::cut(int k)
{
    const ScheduleUndo::Change change(undo.get(), tr("Cut"));
    if (k >= 0 && k < ss.size())
        cutBuffer.insertItem(cutBuffer.size(), ss.takeItem(k));
}

void Body::saveSchedule()
{
    saveMode = true;
    afterSave = nullptr;
    QFileDialog* dialog = scheduleFileDialog();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Plain "csv" keeps the encoding the schedule was read in.
    dialog->setNameFilters({ QStringLiteral("csv (*.csv)"), tr("csv, UTF-8 (*.csv)"),
        tr("csv, Shift-JIS/CP932 (*.csv)"), QStringLiteral("any (*, *.*)") });
    dialog->show();
}

void Body::loadSchedule()
{
    saveMode = false;
    QFileDialog* dialog = scheduleFileDialog();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({ QStringLiteral("csv (*.csv)"), QStringLiteral("any (*, *.*)") });
    // Only a load that clears the schedule can lose changes.
    if (ClearOnLoad->isChecked())
        askToSave([dialog] { dialog->show(); });
    else
        dialog->show();
}

void Body::openScheduleFile(const QString& fname)
{
    saveMode = false;
    scheduleFileSelected(fname);
}

Csv::Encoding Body::encodingChosen() const
{
    const QString filter = fileDialog ? fileDialog->selectedNameFilter() : QString();
    if (filter == tr("csv, UTF-8 (*.csv)"))
        return Csv::Encoding::Utf8;
    if (filter == tr("csv, Shift-JIS/CP932 (*.csv)"))
        return Csv::Encoding::Cp932;
    return scheduleEncoding;
}

void Body::writeSchedule(const QString& selected, Csv::Encoding encoding)
{
    QString fname = selected;
    if (QFileInfo(fname).suffix().isEmpty())
        fname += QStringLiteral(".csv");
    if (csv.writeCsv(fname, ss.values(), encoding)) {
        ScheduleFile->setText(fname);
        scheduleEncoding = encoding;
        undo->stack()->setClean();
        addRecentFile(fname);
        if (afterSave)
            std::exchange(afterSave, nullptr)();
    }
}

void Body::scheduleFileSelected(const QString& selected)
{
    if (saveMode) {
        writeSchedule(selected, scheduleEncoding);
        return;
    }
    const QString& fname = selected;
    QVector<EntryValue> loaded;
    Csv::Encoding encoding = Csv::Encoding::Utf8;
    const bool ok = csv.readCsv(fname, loaded, &encoding);
    // The schedule is the file's only when nothing stayed before its entries.
    const bool replaces = ok && (ClearOnLoad->isChecked() || ss.isEmpty());
    {
        const ScheduleUndo::Change change(undo.get(), tr("Load"));
        // The schedule is cleared only for a file that could be read, and into
        // the cut buffer, so nothing of it is lost.
        if (ok && ClearOnLoad->isChecked())
            clear();
        ss.appendValues(std::move(loaded));
    }
    if (ok) {
        // Save writes to this file again, so in the encoding it was read in.
        ScheduleFile->setText(fname);
        scheduleEncoding = encoding;
        addRecentFile(fname);
    }
    if (replaces)
        undo->stack()->setClean();
}

// Server side: set-up, initial commands, the target's events.

void Body::setupOrvo()
{
    logArea = std::make_unique<LogArea>(nullptr, logLimit);

    orvo = OrvoCtrl;
    for (QLabel* label : qAsConst(orvo->captionLabels))
        label->hide();
    orvo->setLogSendingMsg(true);

    connect(
        orvo, &Orvo::log, logArea.get(), qOverload<const QString&, const QColor&>(&LogArea::log));
    // Received lines, shown only while the log window's Verbose box is checked.
    connect(
        orvo, &Orvo::vlog, logArea.get(), qOverload<const QString&, const QColor&>(&LogArea::vlog));

    runSettings = RunSettings::fromConfig(config);
    orvo->hostLE->setText(runSettings.host);
    orvo->portLE->setText(runSettings.port);
    orvo->nameOnOrvoLE->setText(runSettings.nodeName);
    orvo->keyFileLE->setText(runSettings.keyFile);
    qCDebug(lcUi) << "init cmds" << runSettings.initCmdsOnOrvo;
    qCDebug(lcUi) << "init cmds" << runSettings.initCmdsOnTarget;
}

// Desktop conventions: menus, unsaved changes, recent files.

void Body::setupDocks()
{
    // A dock closed by its own button unticks the box that shows it.
    const auto untickOnClose = [this](QDockWidget* dock, QCheckBox* box) {
        dock->installEventFilter(new ClosedHook(dock, [box] { box->setChecked(false); }));
    };
    logDockWidget = new QDockWidget(tr("Log"), this);
    logDockWidget->setObjectName(QStringLiteral("LogDock"));
    logDockWidget->setWidget(logArea.get());
    addDockWidget(Qt::BottomDockWidgetArea, logDockWidget);
    untickOnClose(logDockWidget, ShowOrvoLog);
    connect(ShowOrvoLog, &QCheckBox::toggled, logDockWidget, &QWidget::setVisible);

    statusDockWidget = new QDockWidget(tr("Execution Status"), this);
    statusDockWidget->setObjectName(QStringLiteral("StatusDock"));
    {
        // The flags keep their height; the dock's room to spare stays below them.
        auto* holder = new QWidget(statusDockWidget);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        statusPanelWidget = new ExecCtrl(holder);
        statusPanelWidget->follow(session->executor());
        column->addWidget(statusPanelWidget);
        column->addStretch(1);
        statusPanelWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        statusDockWidget->setWidget(holder);
        statusPanelWidget->show();
    }
    // Below the schedule, beside the log: the schedule keeps the window's width.
    addDockWidget(Qt::BottomDockWidgetArea, statusDockWidget);
    splitDockWidget(logDockWidget, statusDockWidget, Qt::Horizontal);
    untickOnClose(statusDockWidget, ShowExecStat);
    // Both come up after the window's first paint (showToolWindows).
    logDockWidget->hide();
    statusDockWidget->hide();
}

void Body::setupMenus()
{
    menus = new QMenuBar(this);
    menus->setObjectName(QStringLiteral("MenuBar"));
    // Shortcuts must work offscreen and on platforms with a global menu alike.
    menus->setNativeMenuBar(false);
    setMenuBar(menus);
    const auto add
        = [this](QMenu* menu, const QString& name, const QString& text, const QKeySequence& key) {
              QAction* action = menu->addAction(text);
              action->setObjectName(name);
              action->setShortcut(key);
              addAction(action);
              return action;
          };

    QMenu* file = menus->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    connect(add(file, QStringLiteral("ActionNew"), tr("&New"), QKeySequence::New),
        &QAction::triggered, this, &Body::newSchedule);
    connect(add(file, QStringLiteral("ActionOpen"), tr("&Open..."), QKeySequence::Open),
        &QAction::triggered, this, &Body::loadSchedule);
    recentMenu = file->addMenu(tr("Open &Recent"));
    recentMenu->setObjectName(QStringLiteral("RecentMenu"));
    file->addSeparator();
    connect(add(file, QStringLiteral("ActionSave"), tr("&Save"), QKeySequence::Save),
        &QAction::triggered, this, &Body::save);
    QAction* saveAs = add(file, QStringLiteral("ActionSaveAs"), tr("Save &As..."), QKeySequence());
    // Some desktops bind no key to Save As; Ctrl+Shift+S is there on all of them.
    QList<QKeySequence> saveAsKeys = QKeySequence::keyBindings(QKeySequence::SaveAs);
    const QKeySequence ctrlShiftS(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    if (!saveAsKeys.contains(ctrlShiftS))
        saveAsKeys.prepend(ctrlShiftS);
    saveAs->setShortcuts(saveAsKeys);
    connect(saveAs, &QAction::triggered, this, &Body::saveSchedule);
    file->addSeparator();
    connect(add(file, QStringLiteral("ActionQuit"), tr("&Quit"), QKeySequence::Quit),
        &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menus->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    QAction* undoAction = undo->stack()->createUndoAction(this, tr("&Undo"));
    undoAction->setObjectName(QStringLiteral("ActionUndo"));
    undoAction->setShortcut(QKeySequence::Undo);
    QAction* redoAction = undo->stack()->createRedoAction(this, tr("&Redo"));
    redoAction->setObjectName(QStringLiteral("ActionRedo"));
    redoAction->setShortcut(QKeySequence::Redo);
    edit->addAction(undoAction);
    edit->addAction(redoAction);
    addAction(undoAction);
    addAction(redoAction);
    edit->addSeparator();
    // In a text field these keys edit its text; elsewhere they act on the
    // entries selected (in the table) or the entry holding the focus.
    connect(add(edit, QStringLiteral("ActionCut"), tr("Cu&t"), QKeySequence::Cut),
        &QAction::triggered, this, &Body::cutSelected);
    connect(add(edit, QStringLiteral("ActionCopy"), tr("&Copy"), QKeySequence::Copy),
        &QAction::triggered, this, &Body::copySelected);
    connect(add(edit, QStringLiteral("ActionPaste"), tr("&Paste"), QKeySequence::Paste),
        &QAction::triggered, this, &Body::paste);
    connect(add(edit, QStringLiteral("ActionDelete"), tr("&Delete"), QKeySequence::Delete),
        &QAction::triggered, this, &Body::deleteSelected);
    edit->addSeparator();
    connect(add(edit, QStringLiteral("ActionMoveUp"), tr("Move &Up"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up)),
        &QAction::triggered, this, [this] { moveSelected(-1); });
    connect(add(edit, QStringLiteral("ActionMoveDown"), tr("Move Do&wn"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down)),
        &QAction::triggered, this, [this] { moveSelected(1); });

    viewMenuPtr = menus->addMenu(tr("&View"));
    viewMenuPtr->setObjectName(QStringLiteral("ViewMenu"));
    QAction* logAction = logDockWidget->toggleViewAction();
    logAction->setObjectName(QStringLiteral("ActionShowLog"));
    viewMenuPtr->addAction(logAction);
    QAction* statusAction = statusDockWidget->toggleViewAction();
    statusAction->setObjectName(QStringLiteral("ActionShowStatus"));
    viewMenuPtr->addAction(statusAction);
    viewMenuPtr->addSeparator();
    tableAction = add(viewMenuPtr, QStringLiteral("ActionTableView"), tr("Schedule as &Table"),
        QKeySequence(Qt::CTRL | Qt::Key_T));
    tableAction->setCheckable(true);
    connect(tableAction, &QAction::toggled, this, &Body::setTableShown);

    // The run's actions press the buttons and are enabled while they are.
    QMenu* run = menus->addMenu(tr("&Run"));
    run->setObjectName(QStringLiteral("RunMenu"));
    const auto addPress = [&](const QString& name, const QString& text, const QKeySequence& key,
                              QPushButton* button) {
        QAction* action = add(run, name, text, key);
        connect(action, &QAction::triggered, button, &QPushButton::click);
        new EnabledMirror(button, action);
    };
    addPress(QStringLiteral("ActionCheck"), tr("&Check"), QKeySequence(), Check);
    addPress(QStringLiteral("ActionStart"), tr("&Start"), QKeySequence(Qt::Key_F5), Go);
    addPress(QStringLiteral("ActionStop"), tr("S&top"), QKeySequence(Qt::SHIFT | Qt::Key_F5), Stop);
    addPress(
        QStringLiteral("ActionStopAfter"), tr("Stop &after this entry"), QKeySequence(), stopAfter);
    addPress(QStringLiteral("ActionResume"), tr("&Resume"), QKeySequence(), Resume);
    updateRecentMenu();
}

QStringList Body::recentFiles()
{
    return settings().value(QStringLiteral("recentFiles")).toStringList();
}

void Body::updateRecentMenu()
{
    recentMenu->clear();
    const QStringList files = recentFiles();
    for (const QString& fname : files) {
        QAction* action = recentMenu->addAction(QDir::toNativeSeparators(fname));
        connect(action, &QAction::triggered, this, [this, fname] {
            const auto open = [this, fname] { openScheduleFile(fname); };
            if (ClearOnLoad->isChecked())
                askToSave(open);
            else
                open();
        });
    }
    recentMenu->setEnabled(!files.isEmpty());
}

void Body::addRecentFile(const QString& fname)
{
    const QString path = QFileInfo(fname).absoluteFilePath();
    QStringList files = recentFiles();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > recentLimit)
        files.removeLast();
    QSettings s = settings();
    s.setValue(QStringLiteral("recentFiles"), files);
    s.setValue(QStringLiteral("lastFolder"), QFileInfo(path).absolutePath());
    updateRecentMenu();
}

QString Body::dialogFolder() const
{
    const QString current = ScheduleFile->text();
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        if (info.absoluteDir().exists())
            return info.absolutePath();
    }
    const QString last = settings().value(QStringLiteral("lastFolder")).toString();
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    return startDir;
}

void Body::newSchedule()
{
    askToSave([this] {
        {
            const ScheduleUndo::Change change(undo.get(), tr("New"));
            clear();
        }
        ScheduleFile->clear();
        scheduleEncoding = Csv::Encoding::Utf8;
        undo->stack()->setClean();
    });
}

void Body::save()
{
    const QString current = ScheduleFile->text();
    if (current.isEmpty()) {
        std::function<void()> pending = std::move(afterSave);
        saveSchedule();
        afterSave = std::move(pending);
        return;
    }
    saveMode = true;
    scheduleFileSelected(current);
}

QMessageBox* Body::unsavedQuestion() const
{
    return unsavedBox;
}

void Body::askToSave(std::function<void()> then)
{
    if (!isScheduleModified()) {
        then();
        return;
    }
    if (unsavedBox) {
        unsavedBox->raise();
        return;
    }
    // Not modal, so that nothing waits on it and tests can answer it.
    unsavedBox = new QMessageBox(QMessageBox::Question, tr("Save the schedule?"),
        tr("The schedule has changed since it was last saved. Save the changes?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    unsavedBox->setObjectName(QStringLiteral("UnsavedQuestion"));
    unsavedBox->setAttribute(Qt::WA_DeleteOnClose);
    unsavedBox->setWindowModality(Qt::NonModal);
    unsavedBox->setDefaultButton(QMessageBox::Save);
    connect(unsavedBox, &QMessageBox::buttonClicked, this,
        [this, then = std::move(then)](QAbstractButton* button) {
            const QMessageBox::StandardButton which = unsavedBox->standardButton(button);
            if (which == QMessageBox::Discard) {
                then();
            } else if (which == QMessageBox::Save) {
                afterSave = then;
                save();
            }
        });
    unsavedBox->show();
}
