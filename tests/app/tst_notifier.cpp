/*
 * Checks which way a notification takes: to a configured command, to the notification service on a
 * message bus, or to a tray callback, and what is logged when a way fails. main points the session
 * bus address at a missing socket before the application starts, so a test without a bus of its
 * own gets the fallback at once. Command tests write a script and load one NOTIFY_CMD line into
 * the global config, which init and cleanup empty around each test. Outcomes are read from
 * signals: commandDone for a command that ended, shown for the route taken, log for messages.
 */
#include "app/notifier.h"

#include "app/config.h"

#include "tests/common/testsupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes a shell script and makes it runnable by its owner.
bool writeScript(const QString& path, const QByteArray& body)
{
    // The script may lie in a subfolder, as in "with blank/record", and opening the file would not
    // create it.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body) < 0)
        return false;
    // The script must be complete and no longer open for writing when it is run, or the system may
    // refuse to start it.
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Records its arguments beside itself, each ended by a NUL, the file whole
// once it is there.
const QByteArray recordArguments
    = "out=\"$(dirname \"$0\")/arguments\"\n"
      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >\"$out.part\"\n"
      "mv \"$out.part\" \"$out\"\n";

QStringList recordedArguments(const QString& path)
{
    QFile f(path);
    // A missing record becomes a readable entry, so the comparison that follows fails with a clear
    // text.
    if (!f.open(QIODevice::ReadOnly))
        return { QStringLiteral("(nothing recorded)") };
    QList<QByteArray> parts = f.readAll().split('\0');
    // Each argument ends with a NUL, so splitting leaves one empty piece after the last.
    // "relay-lost", "" and "" are stored as the word and three NULs, which split into four pieces;
    // dropping the last gives three again, with the empty arguments kept.
    parts.removeLast();
    QStringList arguments;
    for (const QByteArray& part : parts)
        arguments << QString::fromUtf8(part);
    return arguments;
}

// Reads a configuration whose one line sets NOTIFY_CMD to the text.
bool configureCommand(const QTemporaryDir& dir, const QString& text)
{
    const QString path = dir.filePath(QStringLiteral("notify.cfg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("NOTIFY_CMD " + text.toUtf8() + '\n') < 0)
        return false;
    // Closing writes out the buffer, and readFile then opens the file by name.
    f.close();
    // The first occurrence of a key wins, so an older NOTIFY_CMD would hide the new one.
    config.clear();
    config.readFile(path);
    // True only if the line really arrived in the store, so a test stops here instead of going on
    // without a command.
    return !config.lines(QStringLiteral("NOTIFY_CMD")).isEmpty();
}

// The text with the temporary directory for each "%1".
QString inDir(const QString& text, const QTemporaryDir& dir)
{
    // replace() changes the string in place, so it works on a copy.
    return QString(text).replace(QLatin1String("%1"), dir.path());
}

// The log lines that are about the notification command.
QStringList commandLogs(const QSignalSpy& log)
{
    // With neither bus nor tray, the notifier also logs that nothing shows the notification. That
    // line must not count as one about the command.
    QStringList lines;
    for (const QList<QVariant>& args : log) {
        if (args.at(0).toString().contains(QLatin1String("notification command")))
            lines << args.at(0).toString();
    }
    return lines;
}

// Lists the routes in the order the signals came, so position n belongs to the n-th notification
// shown.
QList<Notifier::Route> routes(const QSignalSpy& shown)
{
    QList<Notifier::Route> list;
    for (const QList<QVariant>& args : shown)
        list << args.at(0).value<Notifier::Route>();
    return list;
}

// Warnings written to the debug output while it lives.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        // The list outlives the object, so what an earlier catcher collected is dropped first.
        caught().clear();
        // The handler has to be a plain function, so the lambda can capture nothing and reaches
        // the list through the static caught(). Two catchers alive at once would therefore share
        // one list.
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& msg) {
                // Debug and info messages are swallowed while the catcher lives; nothing is passed
                // on to the previous handler.
                if (type != QtDebugMsg && type != QtInfoMsg)
                    caught() << msg;
            });
    }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
    static QStringList& caught()
    {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler previous = nullptr;
};

// A message bus of the test's own, with no services to start on demand, so
// nothing installed on the machine answers for the notification service.
class PrivateBus
{
public:
    ~PrivateBus()
    {
        // The connections are closed by name before their daemon is ended.
        for (const QString& name : names)
            QDBusConnection::disconnectFromBus(name);
        process.terminate();
        // Waits for up to five seconds, so that the daemon is normally gone before the test's
        // temporary directory, declared earlier and so destroyed later, is removed with the socket
        // in it.
        process.waitForFinished(5000);
    }

    // False when there is no dbus-daemon or it did not start.
    bool start(const QTemporaryDir& dir)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        const QString conf = dir.filePath(QStringLiteral("bus.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("<busconfig>\n<type>session</type>\n<listen>unix:path="
            + dir.filePath(QStringLiteral("bus")).toUtf8()
            + "</listen>\n<auth>EXTERNAL</auth>\n<policy context=\"default\">\n"
              "<allow send_destination=\"*\" eavesdrop=\"true\"/>\n<allow eavesdrop=\"true\"/>\n"
              "<allow own=\"*\"/>\n</policy>\n</busconfig>\n");
        f.close();
        // --nofork keeps the daemon as this process's child, so that terminate() reaches it.
        // --print-address=1 makes it write its address to standard output, which is read below.
        process.start(daemon,
            { QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        // Output can arrive in pieces, so this goes on until a whole line is there. It gives up
        // when the daemon ends or stays silent for ten seconds; the address is then normally empty
        // and start() returns false.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) { }
        address = QString::fromUtf8(process.readLine()).trimmed();
        return !address.isEmpty();
    }

    QDBusConnection connect(const QString& name)
    {
        // Remembered for the destructor. Each caller needs a name of its own, because connectToBus
        // returns the existing connection for a name already in use.
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }

private:
    testsupport::ChildProcess process;
    QString address;
    QStringList names;
};

} // namespace

// Stands in for a notification daemon: keeps what it is asked to show.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString application;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Shown> shown;

public slots:
    // The unused parameters stay because the D-Bus signature is derived from the parameter types;
    // without them a standard call would not match this slot.
    uint Notify(const QString& application, uint, const QString&, const QString& summary,
        const QString& body, const QStringList&, const QVariantMap& hints, int)
    {
        shown << Shown { application, summary, body, hints };
        // Counted after adding, so the first id is 1 and a caller never gets 0, which the protocol
        // does not allow as an id.
        return uint(shown.size());
    }
};

class TestNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandArguments_data();
    void commandArguments();
    void missingProgramLoggedOnce_data();
    void missingProgramLoggedOnce();
    void failingProgramLoggedOnce_data();
    void failingProgramLoggedOnce();

    void noSessionBusFallsBack();
    void trayMessageIsTheFallback_data();
    void trayMessageIsTheFallback();
    void serviceOnABusShowsTheNotification();
    void busWithoutTheServiceFallsBack();
};

void TestNotifier::init()
{
    config.clear();
}

// Also runs after a failed test, so that no later test starts a command whose temporary directory
// is gone.
void TestNotifier::cleanup()
{
    config.clear();
}

void TestNotifier::commandArguments_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");

    // %1 stands for the temporary directory.
    QTest::newRow("the event's words follow the command's own arguments")
        << "record"
        << "%1/record --from tarvoq"
        << "finished"
        << "Run finished"
        << "4 entries in 1 h 05 min"
        << QStringList { "--from", "tarvoq", "finished", "Run finished",
               "4 entries in 1 h 05 min" };
    QTest::newRow("quoted items keep their blanks")
        << "with blank/record"
        << "\"%1/with blank/record\" \"two words\" one"
        << "watchdog"
        << "No answer"
        << "for 10 min"
        << QStringList { "two words", "one", "watchdog", "No answer", "for 10 min" };
    // Each touch would leave a file behind if a shell ever saw the text; the test looks for those
    // files afterwards.
    QTest::newRow("no shell: a semicolon and a substitution arrive as written")
        << "record"
        << "%1/record"
        << "failed"
        << "Run failed; touch %1/semicolon"
        << "$(touch %1/substituted) `touch %1/backquoted`"
        << QStringList { "failed", "Run failed; touch %1/semicolon",
               "$(touch %1/substituted) `touch %1/backquoted`" };
    // Dropping empty arguments would move the later ones forward, so a command could not rely on
    // their positions.
    QTest::newRow("an empty summary and body are still arguments")
        << "record"
        << "%1/record"
        << "relay-lost"
        << ""
        << "" << QStringList { "relay-lost", "", "" };
}

void TestNotifier::commandArguments()
{
    QFETCH(QString, script);
    QFETCH(QString, line);
    QFETCH(QString, event);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString scriptPath = dir.filePath(script);
    QVERIFY(writeScript(scriptPath, recordArguments));
    QVERIFY(configureCommand(dir, inDir(line, dir)));
    // The expected texts hold the placeholder too and must name the same directory as the texts
    // sent.
    for (QString& e : expected)
        e = inDir(e, dir);

    Notifier notifier;
    QSignalSpy done(&notifier, &Notifier::commandDone);
    QSignalSpy log(&notifier, &Notifier::log);
    notifier.notify(event, inDir(summary, dir), inDir(body, dir));
    // The script runs on its own and its end is reported through the event loop, which wait()
    // keeps turning. The record is read only after that.
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(0).toBool(), true);
    // The script writes beside itself, so the folder is taken from its path and not from dir.
    QCOMPARE(recordedArguments(QFileInfo(scriptPath).dir().filePath(QStringLiteral("arguments"))),
        expected);
    QVERIFY(commandLogs(log).isEmpty());
    // A file with one of these names would mean that a shell had read the summary or the body.
    for (const char* name : { "semicolon", "substituted", "backquoted" })
        QVERIFY2(!QFile::exists(dir.filePath(QLatin1String(name))), name);
}

void TestNotifier::missingProgramLoggedOnce_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("writeNotRunnable");

    QTest::newRow("a path where there is no file") << "%1/no-such-program --flag" << false;
    // Without a slash the name is searched for on the PATH, a different way to fail from the row
    // above.
    QTest::newRow("a name found nowhere on the PATH") << "tarvoq-no-such-notifier" << false;
    QTest::newRow("a file that may not be run") << "%1/not-runnable" << true;
}

void TestNotifier::missingProgramLoggedOnce()
{
    QFETCH(QString, line);
    QFETCH(bool, writeNotRunnable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (writeNotRunnable) {
        // A file newly made this way has no execute permission, which is the whole point of the
        // row. It is closed at the end of the block, before the command is tried.
        QFile f(dir.filePath(QStringLiteral("not-runnable")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
    }
    QVERIFY(configureCommand(dir, inDir(line, dir)));

    Notifier notifier;
    QSignalSpy done(&notifier, &Notifier::commandDone);
    QSignalSpy log(&notifier, &Notifier::log);
    notifier.notify(QStringLiteral("finished"), QStringLiteral("Run finished"), QString());
    notifier.notify(QStringLiteral("failed"), QStringLiteral("Run failed"), QString());
    // Compares the count again until it fits, so it also works if a failure was reported during
    // notify(), which wait() would miss.
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(done.at(1).at(0).toBool(), false);
    const QStringList logged = commandLogs(log);
    // Both attempts report failure through commandDone, but only one line is logged for the same
    // command.
    QCOMPARE(logged.size(), 1);
    // The log has to name the program without its arguments: for "%1/no-such-program --flag" that
    // is the part before the first blank.
    QVERIFY2(logged.first().contains(inDir(line.section(QLatin1Char(' '), 0, 0), dir)),
        qPrintable(logged.first()));
}

void TestNotifier::failingProgramLoggedOnce_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");

    QTest::newRow("exit status 1") << QByteArray("exit 1\n") << "exited with status 1";
    // $$ is the script's own process id. KILL can't be caught, so the script ends by a signal and
    // has no exit status to report.
    QTest::newRow("killed by a signal") << QByteArray("kill -KILL $$\n") << "crashed";
}

void TestNotifier::failingProgramLoggedOnce()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("fails"));
    QVERIFY(writeScript(script, body));
    QVERIFY(configureCommand(dir, script));

    Notifier notifier;
    QSignalSpy done(&notifier, &Notifier::commandDone);
    QSignalSpy log(&notifier, &Notifier::log);
    notifier.notify(QStringLiteral("failed"), QStringLiteral("Run failed"), QString());
    notifier.notify(QStringLiteral("watchdog"), QStringLiteral("No answer"), QString());
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(done.at(1).at(0).toBool(), false);
    const QStringList logged = commandLogs(log);
    // The command is started for the second event although it failed for the first; only the
    // repeated log line is left out.
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().contains(reason), qPrintable(logged.first()));
}

void TestNotifier::noSessionBusFallsBack()
{
    // Declared before the notifier, so that it also catches warnings from the notifier's
    // construction and destruction.
    WarningCatcher warnings;
    Notifier notifier;
    QSignalSpy shown(&notifier, &Notifier::shown);
    QSignalSpy log(&notifier, &Notifier::log);
    notifier.notify(QStringLiteral("finished"), QStringLiteral("Run finished"), QString());
    notifier.notify(QStringLiteral("relay-lost"), QStringLiteral("Relay lost"), QString());

    // Without a bus nothing is asked: the fallback is immediate.
    QCOMPARE(shown.count(), 2);
    const QList<Notifier::Route> taken = routes(shown);
    QVERIFY(!taken.contains(Notifier::Route::DesktopService));
    QCOMPARE(taken.at(0), taken.at(1));
    // Without a tray given, nothing shows it, and the log says so once.
    QCOMPARE(taken.at(0), Notifier::Route::Nothing);
    QCOMPARE(log.count(), 1);
    // A missing bus is an ordinary condition and must not print a warning.
    QVERIFY2(WarningCatcher::caught().isEmpty(),
        qPrintable(WarningCatcher::caught().join(QLatin1Char('\n'))));
}

void TestNotifier::trayMessageIsTheFallback_data()
{
    QTest::addColumn<bool>("trayShows");
    QTest::newRow("a tray takes every message") << true;
    QTest::newRow("no tray: nothing, said once") << false;
}

void TestNotifier::trayMessageIsTheFallback()
{
    QFETCH(bool, trayShows);
    struct Shown
    {
        QString summary;
        QString body;
        bool urgent;
    };
    // Declared before the notifier, which holds a callback with a reference to this list, so the
    // list outlives it.
    QList<Shown> asked;
    Notifier notifier;
    notifier.setTrayMessage([&](const QString& summary, const QString& body, bool urgent) {
        asked << Shown { summary, body, urgent };
        // The return value tells the notifier whether the message was shown; false leads to the
        // route Nothing.
        return trayShows;
    });
    QSignalSpy shown(&notifier, &Notifier::shown);
    QSignalSpy log(&notifier, &Notifier::log);
    notifier.notify(QStringLiteral("finished"), QStringLiteral("Run finished"),
        QStringLiteral("3 entries measured"));
    notifier.notify(QStringLiteral("watchdog"), QStringLiteral("No answer"), QString());

    // Without a bus the tray is asked at once, urgent for what needs someone.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0).summary, QStringLiteral("Run finished"));
    QCOMPARE(asked.at(0).body, QStringLiteral("3 entries measured"));
    QVERIFY(!asked.at(0).urgent);
    QCOMPARE(asked.at(1).summary, QStringLiteral("No answer"));
    QVERIFY(asked.at(1).urgent);
    const Notifier::Route route
        = trayShows ? Notifier::Route::TrayMessage : Notifier::Route::Nothing;
    QCOMPARE(routes(shown), (QList<Notifier::Route> { route, route }));
    // Two refused messages give one log line, and shown ones give none.
    QCOMPARE(log.count(), trayShows ? 0 : 1);
}

void TestNotifier::serviceOnABusShowsTheNotification()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrivateBus bus;
    // A machine without the daemon skips the test instead of failing it.
    if (!bus.start(dir))
        QSKIP("dbus-daemon is not installed or did not start");
    // The service and the notifier use separate connections, so the call really travels over the
    // bus.
    QDBusConnection serviceSide = bus.connect(QStringLiteral("service"));
    QVERIFY(serviceSide.isConnected());
    FakeNotificationService service;
    // The object is registered before the name, so that no one who finds the name can call an
    // object that is not there yet.
    QVERIFY(serviceSide.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
        QDBusConnection::ExportAllSlots));
    QVERIFY(serviceSide.registerService(QStringLiteral("org.freedesktop.Notifications")));

    Notifier notifier(bus.connect(QStringLiteral("client")));
    QSignalSpy shown(&notifier, &Notifier::shown);
    notifier.notify(QStringLiteral("failed"), QStringLiteral("Run failed"),
        QStringLiteral("Entry 3: Unknown element 0"));
    notifier.notify(QStringLiteral("finished"), QStringLiteral("Run finished"), QString());
    // The calls and their replies pass through this thread's event loop, service included, so the
    // test must keep it turning until both are in.
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(routes(shown),
        (QList<Notifier::Route> {
            Notifier::Route::DesktopService, Notifier::Route::DesktopService }));
    QCOMPARE(service.shown.size(), 2);
    QCOMPARE(service.shown.at(0).application, QStringLiteral("Tarvoq"));
    QCOMPARE(service.shown.at(0).summary, QStringLiteral("Run failed"));
    QCOMPARE(service.shown.at(0).body, QStringLiteral("Entry 3: Unknown element 0"));
    // Critical for what needs someone, normal for a run that ended well.
    QCOMPARE(service.shown.at(0).hints.value(QStringLiteral("urgency")).toInt(), 2);
    QCOMPARE(service.shown.at(1).hints.value(QStringLiteral("urgency")).toInt(), 1);
}

void TestNotifier::busWithoutTheServiceFallsBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrivateBus bus;
    if (!bus.start(dir))
        QSKIP("dbus-daemon is not installed or did not start");

    Notifier notifier(bus.connect(QStringLiteral("client")));
    QSignalSpy shown(&notifier, &Notifier::shown);
    QSignalSpy log(&notifier, &Notifier::log);
    notifier.notify(QStringLiteral("watchdog"), QStringLiteral("No answer"), QString());
    // Here there is a bus to ask, so the fallback comes only after its answer, unlike in the tests
    // without one.
    QVERIFY(shown.wait(10000));
    // The service's absence is remembered: the second goes to the fallback at once.
    notifier.notify(QStringLiteral("failed"), QStringLiteral("Run failed"), QString());
    // No wait comes before this: the second signal must have been sent inside notify().
    QCOMPARE(shown.count(), 2);
    const QList<Notifier::Route> taken = routes(shown);
    QVERIFY(!taken.contains(Notifier::Route::DesktopService));
    // If nothing showed the messages, one line is logged for both; if the fallback did show them,
    // none is.
    QCOMPARE(log.count(), taken.at(0) == Notifier::Route::Nothing ? 1 : 0);
}

// The tests never reach the user's session bus: the address names a socket
// that does not exist, and a test that wants a bus starts its own.
int main(int argc, char** argv)
{
    // Lives until main returns, so the directory with the unused name stays in place for all
    // tests.
    QTemporaryDir noBus;
    // Set before the application object and any notifier exist, because the session bus connection
    // is made once, from the address found at that time.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
        "unix:path=" + QFile::encodeName(noBus.filePath(QStringLiteral("absent"))));
    // Processes, bus replies and the waits of the spies need an event loop, but nothing here needs
    // a window.
    QCoreApplication app(argc, argv);
    TestNotifier test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notifier.moc"
