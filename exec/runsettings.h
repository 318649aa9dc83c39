#pragma once

#include <QString>
#include <QStringList>
#include <QSysInfo>

class Config;

// What a run reads from the configuration, each key with its default spelled
// once: the relay and the program's node on it, the target, the watchdog,
// what happens after an interruption, the history. The window and the run
// without a display read the same values here.
struct RunSettings
{
    enum class WatchdogAction { Wait, Next };
    enum class InterruptAction { Redo, Stop };

    QString host = QStringLiteral("localhost"); // ORVO_IP
    QString port = QStringLiteral("6057"); // ORVO_PORT
    QString nodeName = QStringLiteral("pirsel"); // NAME_ON_ORVO
    QString keyFile = QStringLiteral("pirsel.key"); // KEY_ON_ORVO
    QString targetName = QStringLiteral("Dormik"); // TARGET_NAME_ON_ORVO
    QStringList initCmdsOnOrvo; // INIT_CMDS_ON_CONNECTED_TO_ORVO
    QStringList initCmdsOnTarget; // INIT_CMDS_ON_CONNECTED_TO_TARGET
    bool connectAtStart = true; // CONNECT_TO_ORVO 1

    // An entry waits at most its estimate times the factor plus the margin.
    double watchdogFactor = 2; // WATCHDOG_FACTOR
    double watchdogMarginS = 60; // WATCHDOG_MARGIN_S
    double watchdogRepeatMin = 30; // WATCHDOG_REPEAT_MIN
    WatchdogAction watchdogAction = WatchdogAction::Wait; // WATCHDOG_ACTION wait|next

    InterruptAction onInterrupt = InterruptAction::Redo; // ON_INTERRUPT redo|stop
    // An entry interrupted more often than this fails and the run goes on.
    int redoLimit = 2; // REDO_LIMIT
    // Minutes without a relay after which a run gives up.
    double relayGiveUpMin = 30; // RELAY_GIVE_UP_MIN
    // Seconds counted down before an interrupted entry is redone, so that a
    // user at the window can call it off; a run without a display redoes at once.
    int redoCountdownS = 30; // REDO_COUNTDOWN_S

    // HISTORY_FILE; empty: the user's data folder, "-": none, or a server's
    // postgresql://USER@HOST[:PORT]/DBNAME.
    QString historyFile;
    // BEAMLINE: recorded with every run; the estimates learn from its runs.
    QString beamline = QSysInfo::machineHostName();

    QString targetChannel() const { return targetName + QStringLiteral(".remote"); }

    static RunSettings fromConfig(const Config& config);
};
