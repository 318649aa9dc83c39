/*
 * Shows desktop notifications through one system tray icon, created at the first message and
 * reused afterwards.
 */
#include "ui/traymessage.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QSystemTrayIcon>

TrayMessage::TrayMessage(QObject* parent)
    : QObject(parent)
{
}

bool TrayMessage::show(const QString& summary, const QString& body, bool urgent)
{
    // Looked for only once: without a tray at the first message, later calls return false too.
    if (!trayChecked) {
        trayChecked = true;
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QIcon icon = QApplication::windowIcon();
            if (icon.isNull())
                icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
            tray = new QSystemTrayIcon(icon, this);
            tray->setToolTip(QStringLiteral("Tarvoq"));
            tray->show();
        }
    }
    if (!tray)
        return false;
    tray->showMessage(
        summary, body, urgent ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
    // True means handed to the tray, not that the user saw it.
    return true;
}
