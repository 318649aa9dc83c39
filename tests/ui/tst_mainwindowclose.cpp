// The whole start-up sequence in a child process: the main window is shown
// with its log and status docks, and closing the main window closes every other window
// and ends the program with exit code 0.

#include "tests/common/testsupport.h"
#include "ui/body.h"
#include "ui/guistartup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

const char* const childVar = "TARVOQ_CLOSE_TEST_CHILD";
// How the child answers the question about a missing configuration: "take"
// or "decline".
const char* const answerVar = "TARVOQ_CLOSE_TEST_ANSWER";

// Names of the visible top-level windows by class, then of the visible
// docks of the main window by object name.
QStringList visibleWindows()
{
    QStringList names;
    QStringList docks;
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isVisible())
            continue;
        if (w->isWindow() && !qobject_cast<QDockWidget*>(w))
            names << QString::fromLatin1(w->metaObject()->className());
        else if (qobject_cast<QDockWidget*>(w))
            docks << w->objectName();
    }
    names.sort();
    docks.sort();
    return names + docks;
}

// In the child: once the main window is painted and the log and status
// windows have come up beside it (they follow the main window's first paint),
// report the visible windows and close the main window as the user would;
// report again when the loop ends.
class CloseWhenShown : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show
            && watched->objectName() == QLatin1String("MissingConfig")) {
            auto* box = qobject_cast<QMessageBox*>(watched);
            std::printf("asked: %s\n", qPrintable(box->informativeText().simplified()));
            std::fflush(stdout);
            const auto role
                = qgetenv(answerVar) == "take" ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
            QTimer::singleShot(0, box, [box, role] {
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == role)
                        b->click();
            });
        }
        if (!m_done && event->type() == QEvent::Paint
            && qstrcmp(watched->metaObject()->className(), "Body") == 0) {
            m_done = true;
            auto* body = static_cast<Body*>(watched);
            auto* poll = new QTimer(body);
            poll->setInterval(10);
            QObject::connect(poll, &QTimer::timeout, body, [body, poll, tries = 0]() mutable {
                const QStringList shown = visibleWindows();
                if (++tries < 500
                    && !(shown.contains(QStringLiteral("StatusDock"))
                        && shown.contains(QStringLiteral("LogDock"))))
                    return;
                poll->stop();
                std::printf("shown: %s\n", qPrintable(shown.join(QLatin1Char(' '))));
                std::printf("entries: %d\n", int(body->schedule().size()));
                std::printf("host: %s\n", qPrintable(body->OrvoCtrl->hostLE->text()));
                std::fflush(stdout);
                body->close();
            });
            poll->start();
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
                std::printf("at quit: %s\n", qPrintable(visibleWindows().join(QLatin1Char(' '))));
                std::fflush(stdout);
            });
        }
        return false;
    }

private:
    bool m_done = false;
};

// What a child playing one window session does once its window is up and its
// autosave has begun: "hold" (says "ready" and waits to be killed), "close"
// (closes the window as the user would) or "quit" (ends the event loop).
const char* const sessionVar = "TARVOQ_CLOSE_TEST_SESSION";
// The restore offer's button the child clicks.
const char* const restoreVar = "TARVOQ_CLOSE_TEST_RESTORE";
// With "hold": the schedule entry the child's run stands at.
const char* const runAtVar = "TARVOQ_CLOSE_TEST_RUN_AT";
// With "hold": the child adds an entry and leaves it unsaved.
const char* const editVar = "TARVOQ_CLOSE_TEST_EDIT";

void reportSession(Body* body)
{
    QStringList queued;
    for (int i = 0; i < body->schedule().size(); ++i)
        if (body->schedule().markAt(i) == ScheduleList::Queued)
            queued << QString::number(i + 1);
    std::printf("entries: %d\n", int(body->schedule().size()));
    std::printf("file: %s\n", qPrintable(body->ScheduleFile->text()));
    std::printf("queued: %s\n", qPrintable(queued.join(QLatin1Char(' '))));
    std::fflush(stdout);
}

void actOnSession(Body* body)
{
    const QByteArray mode = qgetenv(sessionVar);
    if (mode == "hold") {
        if (qEnvironmentVariableIsSet(runAtVar))
            body->autosaver()->setRunPosition(qEnvironmentVariableIntValue(runAtVar));
        if (qEnvironmentVariableIsSet(editVar)) {
            // An entry added as the menu adds one, left unsaved.
            body->schedule().append(EntryValue::newEntry());
            body->undoStack()->push(new QUndoCommand(QStringLiteral("New Bottom")));
        }
        std::printf("ready\n");
        std::fflush(stdout);
    } else if (mode == "close") {
        body->close();
    } else {
        QCoreApplication::exit(0);
    }
}

class DriveSession : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_done || event->type() != QEvent::Paint
            || qstrcmp(watched->metaObject()->className(), "Body") != 0)
            return false;
        m_done = true;
        auto* body = static_cast<Body*>(watched);
        auto* poll = new QTimer(body);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, body, [body, poll] {
            if (QMessageBox* offer = body->restoreOffer()) {
                poll->stop();
                QStringList buttons;
                QAbstractButton* answer = nullptr;
                for (QAbstractButton* b : offer->buttons()) {
                    buttons << b->text();
                    if (b->text() == qEnvironmentVariable(restoreVar))
                        answer = b;
                }
                std::printf("offered: %s\n", qPrintable(buttons.join(QLatin1Char('|'))));
                std::printf("offer text: %s\n", qPrintable(offer->text()));
                if (answer)
                    answer->click();
                reportSession(body);
                actOnSession(body);
                return;
            }
            if (!body->autosaver() || !body->autosaver()->isActive())
                return;
            poll->stop();
            std::printf("offered: none\n");
            reportSession(body);
            actOnSession(body);
        });
        poll->start();
        return false;
    }

private:
    bool m_done = false;
};

void installWatcher()
{
    if (qEnvironmentVariableIsSet(sessionVar))
        qApp->installEventFilter(new DriveSession);
    else if (qEnvironmentVariableIsSet(childVar))
        qApp->installEventFilter(new CloseWhenShown);
}
Q_COREAPP_STARTUP_FUNCTION(installWatcher)

// Runs this program as the child in the folder; answer is how it answers the
// question about a missing configuration (empty: it is not expected).
struct ChildRun
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out;
};

QProcessEnvironment childEnvironment(const QString& answer = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVar), QStringLiteral("1"));
    if (!answer.isEmpty())
        env.insert(QString::fromLatin1(answerVar), answer);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

ChildRun runChild(const QString& dir, const QStringList& args, const QString& answer = {},
    const QProcessEnvironment& env = childEnvironment())
{
    testsupport::ChildProcess child;
    QProcessEnvironment withAnswer = env;
    if (!answer.isEmpty())
        withAnswer.insert(QString::fromLatin1(answerVar), answer);
    child.setProcessEnvironment(withAnswer);
    child.setWorkingDirectory(dir);
    // In English: the child answers questions by their buttons' words.
    child.start(
        QCoreApplication::applicationFilePath(), args + QStringList { QStringLiteral("-e") });
    ChildRun r;
    r.finished = child.waitForFinished(60000);
    r.status = child.exitStatus();
    r.code = child.exitCode();
    r.out = QString::fromLocal8Bit(child.readAllStandardOutput());
    return r;
}

// One window session of the program in a child: the data and settings
// folders lie in dir, which all the sessions of a test share.
QProcessEnvironment sessionEnvironment(const QString& dir, const QString& mode,
    const QString& restore = {}, int runAt = -1, bool edit = false)
{
    QProcessEnvironment env = childEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/settings"));
    env.insert(QString::fromLatin1(sessionVar), mode);
    if (!restore.isEmpty())
        env.insert(QString::fromLatin1(restoreVar), restore);
    if (runAt >= 0)
        env.insert(QString::fromLatin1(runAtVar), QString::number(runAt));
    if (edit)
        env.insert(QString::fromLatin1(editVar), QStringLiteral("1"));
    return env;
}

// Starts a session that holds on once its autosave has begun; returns what
// it said up to "ready", or an empty text when it did not get there.
QString startHeldSession(testsupport::ChildProcess& child, const QString& dir,
    const QStringList& args, int runAt = -1, bool edit = false)
{
    child.setProcessEnvironment(sessionEnvironment(dir, QStringLiteral("hold"), {}, runAt, edit));
    child.setWorkingDirectory(dir);
    child.start(
        QCoreApplication::applicationFilePath(), args + QStringList { QStringLiteral("-e") });
    QString out;
    while (!out.contains(QLatin1String("ready\n")) && child.waitForReadyRead(60000))
        out += QString::fromLocal8Bit(child.readAllStandardOutput());
    return out.contains(QLatin1String("ready\n")) ? out : QString();
}

// Ends a session as a crash does.
void killSession(testsupport::ChildProcess& child)
{
    child.kill();
    child.waitForFinished();
}

// A configuration without a server, in dir.
QString writeConfig(const QString& dir)
{
    QFile cfg(QDir(dir).filePath(QStringLiteral("config.cfg")));
    if (!cfg.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    cfg.write("CONNECT_TO_ORVO 0\nSCAN_TYPE Quick\nSCAN_TYPE Step\n");
    return cfg.fileName();
}

QString demoSchedule()
{
    return QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv");
}

} // namespace

class TestMainWindowClose : public QObject
{
    Q_OBJECT

private slots:
    void closingMainWindowEndsProgram_data();
    void closingMainWindowEndsProgram();
    void missingConfigurationOffersTheDemo_data();
    void missingConfigurationOffersTheDemo();
    void restoreAfterKillReplacesTheSchedule_data();
    void restoreAfterKillReplacesTheSchedule();
    void closingASecondWindowKeepsTheFirstOnesAutosave();
    void signalLeavesWhatWouldBeLost_data();
    void signalLeavesWhatWouldBeLost();
};

void TestMainWindowClose::closingMainWindowEndsProgram_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("entries");

    QTest::newRow("no schedule") << QStringList() << "entries: 0";
    QTest::newRow("schedule named on the command line is loaded") << QStringList {
        QStringLiteral("-schedule"), QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv")
    } << "entries: 4";
}

void TestMainWindowClose::closingMainWindowEndsProgram()
{
    QFETCH(QStringList, args);
    QFETCH(QString, entries);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile cfg(dir.filePath(QStringLiteral("config.cfg")));
    QVERIFY(cfg.open(QIODevice::WriteOnly | QIODevice::Text));
    cfg.write("CONNECT_TO_ORVO 0\nSCAN_TYPE Quick\nSCAN_TYPE Step\n");
    cfg.close();

    const ChildRun child
        = runChild(dir.path(), QStringList { QStringLiteral("-c"), cfg.fileName() } + args);
    QVERIFY(child.finished);
    QCOMPARE(child.status, QProcess::NormalExit);
    QCOMPARE(child.code, 0);

    const QStringList out = child.out.split(QLatin1Char('\n'));
    // The main window came up with the log and the status panel docked in it.
    QVERIFY2(out.contains(QStringLiteral("shown: Body LogDock StatusDock")),
        qPrintable(out.join(QLatin1Char('|'))));
    QVERIFY2(out.contains(entries), qPrintable(out.join(QLatin1Char('|'))));
    // When the loop ends, no window is left open.
    QVERIFY2(out.contains(QStringLiteral("at quit: ")), qPrintable(out.join(QLatin1Char('|'))));
}

void TestMainWindowClose::missingConfigurationOffersTheDemo_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("host");
    QTest::newRow("taken") << QStringLiteral("take") << QStringLiteral("10.9.8.7");
    QTest::newRow("declined") << QStringLiteral("decline") << QStringLiteral("localhost");
}

void TestMainWindowClose::missingConfigurationOffersTheDemo()
{
    QFETCH(QString, answer);
    QFETCH(QString, host);
    // A working folder with no config.cfg, and a demo configuration below it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("demo")));
    QFile demo(dir.filePath(QStringLiteral("demo/config.cfg")));
    QVERIFY(demo.open(QIODevice::WriteOnly | QIODevice::Text));
    demo.write("CONNECT_TO_ORVO 0\nORVO_IP 10.9.8.7\nSCAN_TYPE Quick\nSCAN_TYPE Step\n");
    demo.close();

    const ChildRun child = runChild(dir.path(), QStringList(), answer);
    QVERIFY(child.finished);
    QCOMPARE(child.status, QProcess::NormalExit);
    QCOMPARE(child.code, 0);

    const QString& out = child.out;
    // Asked once, naming the file looked for and the demo offered.
    QCOMPARE(out.count(QStringLiteral("asked: ")), 1);
    const QString looked = QDir::toNativeSeparators(
        QDir(QFileInfo(dir.path()).canonicalFilePath()).filePath(QStringLiteral("config.cfg")));
    QVERIFY2(out.contains(looked)
            || out.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("config.cfg")))),
        qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("demo/config.cfg")), qPrintable(out));
    // The window then comes up with the demo's settings, or without any.
    QVERIFY2(out.contains(QStringLiteral("host: ") + host), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("shown: Body LogDock StatusDock")), qPrintable(out));
}

void TestMainWindowClose::restoreAfterKillReplacesTheSchedule_data()
{
    QTest::addColumn<bool>("namedAgain");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("queued");
    QTest::newRow("same command line, restore") << true << "Restore"
                                                << "";
    QTest::newRow("same command line, run from the entry the crash left")
        << true << "Restore and run from entry 2"
        << "2 3 4";
    QTest::newRow("no schedule named, restore") << false << "Restore"
                                                << "";
}

void TestMainWindowClose::restoreAfterKillReplacesTheSchedule()
{
    QFETCH(bool, namedAgain);
    QFETCH(QString, answer);
    QFETCH(QString, queued);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cfg = writeConfig(dir.path());
    QVERIFY(!cfg.isEmpty());
    const QStringList withSchedule { QStringLiteral("-c"), cfg, QStringLiteral("-schedule"),
        demoSchedule() };

    // A session with the four entries named on the command line, its run at
    // the second entry, is killed.
    testsupport::ChildProcess crashed;
    const QString before = startHeldSession(crashed, dir.path(), withSchedule, 1);
    QVERIFY2(before.contains(QStringLiteral("entries: 4\n")), qPrintable(before));
    killSession(crashed);

    // The next start is offered the schedule; restored, it takes the place of
    // what the command line loaded, under the name it had.
    const QStringList args = namedAgain ? withSchedule : QStringList { QStringLiteral("-c"), cfg };
    const ChildRun child = runChild(
        dir.path(), args, {}, sessionEnvironment(dir.path(), QStringLiteral("quit"), answer));
    QVERIFY(child.finished);
    QCOMPARE(child.code, 0);
    const QStringList out = child.out.split(QLatin1Char('\n'));
    QVERIFY2(out.contains(QStringLiteral("offered: Restore|Restore and run from entry 2|Discard")),
        qPrintable(child.out));
    QVERIFY2(out.contains(QStringLiteral("entries: 4")), qPrintable(child.out));
    QVERIFY2(out.contains(QStringLiteral("file: ") + demoSchedule()), qPrintable(child.out));
    QVERIFY2(out.contains(QStringLiteral("queued: ") + queued), qPrintable(child.out));
}

void TestMainWindowClose::closingASecondWindowKeepsTheFirstOnesAutosave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cfg = writeConfig(dir.path());
    QVERIFY(!cfg.isEmpty());

    testsupport::ChildProcess first;
    const QString before = startHeldSession(first, dir.path(),
        { QStringLiteral("-c"), cfg, QStringLiteral("-schedule"), demoSchedule() });
    QVERIFY2(before.contains(QStringLiteral("entries: 4\n")), qPrintable(before));

    // A second window beside it is offered nothing of the first, which still
    // runs, and is closed as the user closes it.
    const ChildRun second = runChild(dir.path(), { QStringLiteral("-c"), cfg }, {},
        sessionEnvironment(dir.path(), QStringLiteral("close")));
    QVERIFY(second.finished);
    QCOMPARE(second.status, QProcess::NormalExit);
    QCOMPARE(second.code, 0);
    QVERIFY2(second.out.contains(QStringLiteral("offered: none\n")), qPrintable(second.out));

    // The first one crashes: its schedule is still there for the next start.
    killSession(first);
    const ChildRun next = runChild(dir.path(), { QStringLiteral("-c"), cfg }, {},
        sessionEnvironment(dir.path(), QStringLiteral("quit"), QStringLiteral("Restore")));
    QVERIFY(next.finished);
    QCOMPARE(next.code, 0);
    QVERIFY2(next.out.contains(QStringLiteral("offered: Restore|")), qPrintable(next.out));
    QVERIFY2(next.out.contains(QStringLiteral("entries: 4\n")), qPrintable(next.out));
}

void TestMainWindowClose::signalLeavesWhatWouldBeLost_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("runAt");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("entries");
    QTest::newRow("SIGTERM with an entry added, unsaved: offered, its sender named")
        << int(SIGTERM) << true << -1 << "Restore|Discard"
        << "5";
    QTest::newRow("SIGINT with an entry added, unsaved: the same")
        << int(SIGINT) << true << -1 << "Restore|Discard"
        << "5";
    QTest::newRow("SIGTERM during a run: offered with the run's entry")
        << int(SIGTERM) << false << 1 << "Restore|Restore and run from entry 2|Discard"
        << "4";
    QTest::newRow("SIGTERM with nothing unsaved: nothing offered")
        << int(SIGTERM) << false << -1 << "none"
        << "4";
}

void TestMainWindowClose::signalLeavesWhatWouldBeLost()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, edit);
    QFETCH(int, runAt);
    QFETCH(QString, offered);
    QFETCH(QString, entries);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cfg = writeConfig(dir.path());
    QVERIFY(!cfg.isEmpty());
    const QStringList withSchedule { QStringLiteral("-c"), cfg, QStringLiteral("-schedule"),
        demoSchedule() };

    testsupport::ChildProcess ended;
    const QString before = startHeldSession(ended, dir.path(), withSchedule, runAt, edit);
    QVERIFY2(!before.isEmpty(), "the window did not come up");
    ::kill(pid_t(ended.processId()), signalNumber);
    // The window closes by itself, without a question, and ends as a close does.
    QVERIFY2(ended.waitForFinished(5000), "the window did not end within 5 s of the signal");
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);
    // No lock is left behind for the next start to take for a crash.
    QStringList locks;
    for (QDirIterator it(dir.filePath(QStringLiteral("data")), { QStringLiteral("*.lock") },
             QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        locks << it.next();
    QVERIFY2(locks.isEmpty(), qPrintable(locks.join(QLatin1Char(' '))));

    const ChildRun next = runChild(dir.path(), withSchedule, {},
        sessionEnvironment(dir.path(), QStringLiteral("quit"), QStringLiteral("Restore")));
    QVERIFY(next.finished);
    QCOMPARE(next.code, 0);
    const QStringList out = next.out.split(QLatin1Char('\n'));
    QVERIFY2(out.contains(QStringLiteral("offered: ") + offered), qPrintable(next.out));
    QVERIFY2(out.contains(QStringLiteral("entries: ") + entries), qPrintable(next.out));
    if (offered != QLatin1String("none")) {
        const QString name
            = signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM");
        QVERIFY2(next.out.contains(QStringLiteral("was ended by ") + name), qPrintable(next.out));
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(childVar)) {
        Q_INIT_RESOURCE(tarvoq);
        return runTarvoq(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestMainWindowClose test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowclose.moc"
