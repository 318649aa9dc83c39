#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

// Tells the user, away from the window, that a run needs attention: a desktop
// notification through the freedesktop notification service, else a message
// of a tray icon when a window gave the way to show one (setTrayMessage),
// else nothing (said once in the log). Besides, the command of
// the configuration key NOTIFY_CMD is run with the event's words appended.
// Nothing here waits: the service is called and the command run
// asynchronously, and their failures are reported once through log.
class Notifier : public QObject
{
    Q_OBJECT

public:
    // How a notification reached the desktop.
    enum class Route { Nothing, DesktopService, TrayMessage };
    Q_ENUM(Route)
    // Shows a message of a tray icon; false when there is no system tray.
    using TrayMessage
        = std::function<bool(const QString& summary, const QString& body, bool urgent)>;

    // Uses the session bus and reads NOTIFY_CMD from the configuration.
    explicit Notifier(QObject* parent = nullptr);
    // The same with another bus (a bus of its own, one that is not connected).
    explicit Notifier(const QDBusConnection& bus, QObject* parent = nullptr);
    // Gives commands still running a moment to end; then they are killed.
    ~Notifier() override;

    // What notifications fall back to when there is no notification service.
    void setTrayMessage(TrayMessage show) { trayMessage = std::move(show); }

public slots:
    // event: one word, "finished", "failed", "relay-lost" or "watchdog".
    void notify(const QString& event, const QString& summary, const QString& body);

signals:
    void log(const QString& msg, const QColor& c);
    // Where a notification went; after the service's answer when it was asked.
    void shown(Notifier::Route route);
    // A NOTIFY_CMD command ended: ok when it ran and exited with status 0.
    void commandDone(bool ok);

private:
    void showOnDesktop(const QString& event, const QString& summary, const QString& body);
    void showInTray(const QString& event, const QString& summary, const QString& body);
    void runCommand(const QString& event, const QString& summary, const QString& body);
    void commandFailed(const QString& reason);

    QDBusConnection bus;
    // Set once the service failed to answer: later notifications go to the tray.
    bool serviceMissing = false;
    TrayMessage trayMessage;
    bool nothingLogged = false;

    QString program;
    QStringList firstArguments;
    bool commandFailureLogged = false;
};
