#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

// The tray icon a window's notifications fall back to when the desktop has no
// notification service (Notifier::setTrayMessage). The icon is made with the
// first message, when the desktop has a system tray.
class TrayMessage : public QObject
{
    Q_OBJECT

public:
    explicit TrayMessage(QObject* parent = nullptr);

    // Shows the message; false when there is no system tray to show it in.
    bool show(const QString& summary, const QString& body, bool urgent);

private:
    bool trayChecked = false;
    QSystemTrayIcon* tray = nullptr;
};
