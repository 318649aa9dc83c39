// Retakes the README's screenshot: runs the demo offscreen and grabs the main
// window in the middle of a run.
//
//   tarvoq_screenshot [OUTPUT.png]
//
// The demo files are copied into a fresh temporary folder, which becomes the
// working folder, so that every path the window shows is relative to it; the
// user's settings, history and log folder are replaced by empty ones in there
// too, so that nothing of this machine shows and nothing of the user's is
// touched. orvo-relay and sim-target are started as run.sh starts them (the
// target with short fixed times, so that the third entry is soon reached), the
// demo schedule is loaded and started, and the window is grabbed while the
// third entry is measured. The default output is docs/screenshot.png in the
// source tree.
#include "app/config.h"
#include "app/startup.h"
#include "orvo/amsg.h"
#include "schedule/schedulelist.h"
#include "ui/body.h"
#include "ui/entrylistview.h"
#include "ui/logarea.h"
#include "ui/orvo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

// The picture's width, the window's own on a first start, and the most it
// may be high: it fits a full-HD screen.
constexpr int shotWidth = 1880;
constexpr int shotHeight = 1000;
// The height of the docks of the log and the status panel.
constexpr int dockHeight = 300;
// The port of the demo configuration; another one only when it is taken.
constexpr quint16 demoPort = 6057;

void say(const QString& text)
{
    std::fprintf(stderr, "tarvoq_screenshot: %s\n", qPrintable(text));
}

// Runs the event loop until done() holds; false when the time ran out first.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for ms, so that timers and queued calls catch up.
void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

// A stand-in (relay or target): ends with this program even when it crashes,
// and keeps what it writes on standard error.
class StandIn : public QProcess
{
public:
    explicit StandIn(const QString& name)
        : m_parentPid(QCoreApplication::applicationPid())
        , m_name(name)
    {
        connect(this, &QProcess::readyReadStandardError, this,
            [this] { m_log += QString::fromUtf8(readAllStandardError()); });
    }
    ~StandIn() override { stop(); }

    const QString& log() const { return m_log; }
    const QString& name() const { return m_name; }

    // Starts the program and waits until its log holds text.
    bool startAndWait(const QString& program, const QStringList& args, const QString& text)
    {
        m_log.clear();
        start(program, args);
        if (!waitForStarted(5000))
            return false;
        return waitFor([&] { return m_log.contains(text) || state() == NotRunning; }, 10000)
            && m_log.contains(text);
    }

    // SIGTERM, as run.sh stops it; SIGKILL when it does not end in time.
    void stop()
    {
        if (state() == NotRunning)
            return;
        terminate();
        if (!waitForFinished(5000)) {
            kill();
            waitForFinished(5000);
        }
    }

protected:
    void setupChildProcess() override
    {
        // In the child between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (qint64(::getppid()) != m_parentPid)
            ::_exit(1);
    }

private:
    qint64 m_parentPid;
    QString m_name;
    QString m_log;
};

// The window as high as the schedule's entries and the docks need: the
// entries without a vertical scroll bar and no empty room below them, the
// docks as high as a user would drag them.
void fitToEntries(Body& body)
{
    EntryListView* view = body.scheduleView();
    for (int i = 0; i < 4; ++i) {
        body.resizeDocks({ body.logDock() }, { dockHeight }, Qt::Vertical);
        settle(100);
        const int spare = view->viewport()->height() - body.schedule().size() * view->rowHeight();
        if (spare >= 0 && spare < 8)
            return;
        body.resize(shotWidth, std::min(shotHeight, body.height() - spare + 4));
        settle(100);
    }
}

bool copyFile(const QString& from, const QString& to)
{
    if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to)) {
        say(QStringLiteral("cannot copy %1").arg(from));
        return false;
    }
    return true;
}

// demo/config.cfg, demo/keys/ and demo/schedule.csv of the source tree into
// demo/ of the working folder, where the demo configuration finds its keys.
bool copyDemo(const QString& sourceDir, const QString& workDir)
{
    const QDir from(sourceDir + QStringLiteral("/demo"));
    const QDir to(workDir + QStringLiteral("/demo"));
    for (const QString& name : { QStringLiteral("config.cfg"), QStringLiteral("schedule.csv") })
        if (!copyFile(from.filePath(name), to.filePath(name)))
            return false;
    const QDir keys(from.filePath(QStringLiteral("keys")));
    for (const QString& name : keys.entryList(QDir::Files))
        if (!copyFile(keys.filePath(name), to.filePath(QStringLiteral("keys/") + name)))
            return false;
    return true;
}

// The settings, run history, autosave and default log folder of the run go
// below the temporary folder; set before anything reads them.
void useOwnUserFolders(const QString& workDir)
{
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME" }) {
        const QString dir = workDir + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        qputenv(name, QFile::encodeName(dir));
    }
}

// Starts the relay on the demo port, or on one it picks when that is taken;
// returns the port, 0 when it does not start.
quint16 startRelay(StandIn& relay)
{
    static const QRegularExpression listening(QStringLiteral("listening on [^ ]+:(\\d+)"));
    for (const quint16 port : { demoPort, quint16(0) }) {
        const QStringList args { QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"), QString::number(port), QStringLiteral("--keys"),
            QStringLiteral("demo/keys") };
        if (relay.startAndWait(
                QStringLiteral(TARVOQ_RELAY_BIN), args, QStringLiteral("listening on"))) {
            if (port != demoPort)
                say(QStringLiteral("port %1 is taken; the picture shows another one")
                        .arg(demoPort));
            return quint16(listening.match(relay.log()).captured(1).toUInt());
        }
        relay.stop();
    }
    return 0;
}

// The text of the lines of a text pane that are on screen.
QString textOnScreen(const QTextEdit& pane)
{
    const QWidget* screen = pane.viewport();
    QTextCursor cursor = pane.cursorForPosition(QPoint(0, 0));
    cursor.setPosition(pane.cursorForPosition(QPoint(screen->width(), screen->height())).position(),
        QTextCursor::KeepAnchor);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Every text the window shows: fields, labels, buttons, the lines of the log
// on screen, the docks' titles.
QStringList shownTexts(const QWidget& window)
{
    QStringList texts;
    const auto shown = [&window](const QWidget* w) { return w->isVisibleTo(&window); };
    for (const QLineEdit* w : window.findChildren<QLineEdit*>())
        if (shown(w))
            texts << w->text();
    for (const QLabel* w : window.findChildren<QLabel*>())
        if (shown(w))
            texts << w->text();
    for (const QAbstractButton* w : window.findChildren<QAbstractButton*>())
        if (shown(w))
            texts << w->text();
    for (const QComboBox* w : window.findChildren<QComboBox*>())
        if (shown(w))
            texts << w->currentText();
    for (const QTextEdit* w : window.findChildren<QTextEdit*>())
        if (shown(w))
            texts << textOnScreen(*w);
    for (const QDockWidget* w : window.findChildren<QDockWidget*>())
        if (shown(w))
            texts << w->windowTitle();
    return texts;
}

// The first text of the window that names one of the folders, or "".
QString machineText(const QWidget& window, const QStringList& folders)
{
    for (const QString& text : shownTexts(window))
        for (const QString& folder : folders)
            if (folder.size() > 1 && text.contains(folder))
                return text;
    return QString();
}

QtMessageHandler defaultHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    // The offscreen platform says so for every dock; it changes nothing here.
    if (msg == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (defaultHandler)
        defaultHandler(type, context, msg);
}

int fail(const QString& text, const std::vector<const StandIn*>& standIns)
{
    say(text);
    for (const StandIn* p : standIns)
        if (!p->log().isEmpty())
            std::fprintf(stderr, "--- %s:\n%s", qPrintable(p->name()), qPrintable(p->log()));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The resources live in the static core library.
    Q_INIT_RESOURCE(tarvoq);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: tarvoq_screenshot [OUTPUT.png]\n");
        return 2;
    }
    const QString sourceDir = QStringLiteral(TARVOQ_SOURCE_DIR);
    // Made absolute before the working folder changes, so that a relative
    // name is the caller's.
    const QString output = QFileInfo(
        argc > 1 ? QFile::decodeName(argv[1]) : sourceDir + QStringLiteral("/docs/screenshot.png"))
                               .absoluteFilePath();

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/tarvoq-screenshot-XXXXXX"));
    if (!work.isValid()) {
        say(QStringLiteral("cannot make a temporary folder"));
        return 1;
    }
    useOwnUserFolders(work.path());
    if (!copyDemo(sourceDir, work.path()) || !QDir::setCurrent(work.path()))
        return 1;

    defaultHandler = qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);
    // The offscreen platform has no desktop theme and falls back to 12 pt;
    // the window is laid out for a desktop's usual 9 pt.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QFont font = QApplication::font();
        font.setPointSize(9);
        QApplication::setFont(font);
    }

    StandIn relay(QStringLiteral("orvo-relay"));
    StandIn target(QStringLiteral("sim-target"));
    const std::vector<const StandIn*> standIns { &relay, &target };
    const quint16 port = startRelay(relay);
    if (port == 0)
        return fail(QStringLiteral("orvo-relay did not start"), standIns);
    // The times run.sh gives it.
    if (!target.startAndWait(QStringLiteral(TARVOQ_TARGET_BIN),
            { QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                QString::number(port), QStringLiteral("--name"), QStringLiteral("Dormik"),
                QStringLiteral("--key-file"), QStringLiteral("demo/keys/Dormik.key"),
                QStringLiteral("--move-ms"), QStringLiteral("1500"), QStringLiteral("--meas-ms"),
                QStringLiteral("4000") },
            QStringLiteral("logged in as")))
        return fail(QStringLiteral("sim-target did not log in"), standIns);

    // The demo configuration as "-c demo/config.cfg" reads it, in English (no
    // catalogue installed); a port other than the demo's goes first, so it wins.
    config.clear();
    if (port != demoPort)
        config.add(QStringLiteral("ORVO_PORT"), QString::number(port), QString::number(port));
    config.readFile(QStringLiteral("demo/config.cfg"));
    if (!loadReferenceTables())
        return fail(QStringLiteral("the X-ray table cannot be read"), standIns);

    auto body = std::make_unique<Body>();
    LogArea* log = body->logWindow();
    // The default log file lies in the user's data folder; a name relative to
    // the working folder shows nothing of the machine.
    log->LogFileName->setText(QStringLiteral("tarvoq.log"));
    log->IsWriteTo->setChecked(true);
    body->show();
    body->resize(shotWidth, shotHeight);
    body->openScheduleFile(QStringLiteral("demo/schedule.csv"));

    int measurementsStarted = 0;
    QObject::connect(body->OrvoCtrl, &Orvo::anyEvent, body.get(), [&](const AMsg& msg) {
        if (msg.id == EvStartMeasMsg || msg.id == EvStartQMeasMsg)
            ++measurementsStarted;
    });

    // Logged in, following the target's events, and the target told it is
    // driven from here.
    if (!waitFor(
            [&] {
                return body->OrvoCtrl->state() == 2
                    && relay.log().contains(QLatin1String("pirsel follows the events of Dormik"))
                    && log->LogDisp->toPlainText().contains(QLatin1String("RemoteOn"));
            },
            15000))
        return fail(QStringLiteral("the window did not log in"), standIns);
    if (body->schedule().size() < 3)
        return fail(QStringLiteral("the demo schedule did not load"), standIns);
    settle(500);

    fitToEntries(*body);

    body->Go->click();
    // The third entry measuring: two entries done, one running, one queued.
    const bool third = waitFor(
        [&] {
            return measurementsStarted >= 3 && body->schedule().markAt(2) == ScheduleList::Running;
        },
        60000);
    if (!third) {
        body->Stop->click();
        return fail(QStringLiteral("the run did not reach the third entry (status: %1)")
                        .arg(body->runStatus()),
            standIns);
    }
    // The times, the progress and the status panel's colours follow within a second.
    settle(1200);

    // Nothing of this machine in the picture: no temporary, home or source folder.
    const QString machine = machineText(*body,
        { work.path(), QDir(work.path()).canonicalPath(), sourceDir, QDir::homePath(),
            QDir::tempPath() + QLatin1Char('/') });
    if (!machine.isEmpty()) {
        body->Stop->click();
        return fail(
            QStringLiteral("the window shows a path of this machine: %1").arg(machine), standIns);
    }

    const QImage shot = body->grab().toImage().convertToFormat(QImage::Format_RGB888);
    QDir().mkpath(QFileInfo(output).path());
    // Quality 0 is PNG's strongest compression.
    const bool saved = shot.save(output, "PNG", 0);

    body->Stop->click();
    waitFor([&] { return body->schedule().markAt(2) != ScheduleList::Running; }, 5000);
    body.reset();
    target.stop();
    relay.stop();
    if (!saved) {
        say(QStringLiteral("cannot write %1").arg(output));
        return 1;
    }
    say(QStringLiteral("%1x%2 written to %3").arg(shot.width()).arg(shot.height()).arg(output));
    return 0;
}
