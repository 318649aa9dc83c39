/*
 * Delivers each notification by two independent paths. The desktop path asks the D-Bus service,
 * falls back to the tray callback and then to a single log line, and shown() tells which route was
 * taken. The command path starts the program set under NOTIFY_CMD, and commandDone() tells how it
 * went. That setting is read from the global config in the constructor, so the configuration must
 * be loaded before a Notifier is made. notify() waits for neither the service nor the command.
 */
#include "notifier.h"

#include "app/config.h"
#include "text/items.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QProcess>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// Longer than any service takes to answer, shorter than D-Bus's 25 s default:
// a service that hangs should not hold the tray message back for long.
constexpr int serviceTimeoutMs = 5000;
// What a command still running when the program ends is given.
constexpr int commandGraceMs = 2000;

bool isUrgent(const QString& event)
{
    // Every event name but "finished" counts as urgent, an unknown one included.
    return event != QLatin1String("finished");
}

} // namespace

Notifier::Notifier(QObject* parent)
    : Notifier(QDBusConnection::sessionBus(), parent)
{
}

Notifier::Notifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus(bus)
{
    qRegisterMetaType<Notifier::Route>("Notifier::Route");
    // The rest of the first line, quotes honoured; no shell ever sees it.
    QString rest = config.lines(QStringLiteral("NOTIFY_CMD")).value(0);
    QStringList words;
    while (!rest.trimmed().isEmpty()) {
        QString item;
        rest = takeItem(rest, item);
        words << item;
    }
    // An empty first word leaves program empty, which turns runCommand() off.
    if (!words.isEmpty() && !words.first().isEmpty()) {
        program = words.takeFirst();
        firstArguments = words;
    }
}

Notifier::~Notifier()
{
    const QList<QProcess*> running = findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly);
    // One deadline serves all the commands: if the first takes 1500 ms to end, 500 ms remain for
    // the others.
    QDeadlineTimer grace(commandGraceMs);
    for (QProcess* process : running) {
        // Waiting can emit finished, whose handler would emit signals from an object being
        // destroyed.
        disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(int(std::max<qint64>(0, grace.remainingTime())));
    }
}

void Notifier::notify(const QString& event, const QString& summary, const QString& body)
{
    showOnDesktop(event, summary, body);
    runCommand(event, summary, body);
}

void Notifier::showOnDesktop(const QString& event, const QString& summary, const QString& body)
{
    if (serviceMissing || !bus.isConnected()) {
        // Kept for later messages, which then skip the call and its possible timeout.
        serviceMissing = true;
        showInTray(event, summary, body);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, objectPath, interfaceName, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(isUrgent(event) ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tarvoq"));
    // The argument types must match the service's signature, hence the casts. The 0 replaces no
    // earlier notification, and -1 leaves the display time to the service.
    call << QStringLiteral("Tarvoq") << uint(0) << QString() << summary << body << QStringList()
         << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, serviceTimeoutMs), this);
    // The strings are captured by value, since the reply may come after the caller's references
    // are gone. An error, a timeout included, sends the same message to the tray.
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, event, summary, body] {
            watcher->deleteLater();
            if (watcher->isError()) {
                serviceMissing = true;
                showInTray(event, summary, body);
                return;
            }
            emit shown(Route::DesktopService);
        });
}

void Notifier::showInTray(const QString& event, const QString& summary, const QString& body)
{
    if (trayMessage && trayMessage(summary, body, isUrgent(event))) {
        emit shown(Route::TrayMessage);
        return;
    }
    // Only the log line is limited to once; shown() is still emitted for each message.
    if (!nothingLogged) {
        nothingLogged = true;
        emit log(tr("Desktop notifications are not available: no notification service and no "
                    "system tray."),
            Qt::darkYellow);
    }
    emit shown(Route::Nothing);
}

void Notifier::runCommand(const QString& event, const QString& summary, const QString& body)
{
    if (program.isEmpty())
        return;
    auto* process = new QProcess(this);
    process->setProgram(program);
    // Event, summary and body follow the configured arguments as three separate ones, so spaces in
    // them split nothing.
    process->setArguments(firstArguments + QStringList { event, summary, body });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Its complaints go where this program's go.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A crash or a failed wait is followed by finished; a failed start is not.
        if (error != QProcess::FailedToStart)
            return;
        commandFailed(process->errorString());
        process->deleteLater();
        emit commandDone(false);
    });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
        [this, process](int exitCode, QProcess::ExitStatus status) {
            // The exit code means something only after a normal exit, so the status is checked
            // first.
            const bool ok = status == QProcess::NormalExit && exitCode == 0;
            if (status != QProcess::NormalExit)
                commandFailed(tr("it crashed"));
            else if (exitCode != 0)
                commandFailed(tr("it exited with status %1").arg(exitCode));
            process->deleteLater();
            emit commandDone(ok);
        });
    // Started last, so that the handlers are in place if the start fails at once.
    process->start();
}

void Notifier::commandFailed(const QString& reason)
{
    if (commandFailureLogged)
        return;
    commandFailureLogged = true;
    emit log(tr("The notification command %1 failed: %2. Later failures are not reported.")
                 .arg(program, reason),
        Qt::red);
}
