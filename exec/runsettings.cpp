/*
 * Turns the text values of a configuration into a RunSettings, starting from the struct's own
 * defaults and passing each scalar's default along as the fallback for its key. Numbers and
 * keywords go through two helpers, so a malformed entry yields a usable setting instead of an
 * error.
 */
#include "exec/runsettings.h"

#include "app/config.h"

#include <cmath>

namespace {

// Text that does not parse, a negative, an infinity or NaN gives the fallback; zero is accepted,
// so "0" stays 0 while "-1" does not pass.
double number(const Config& config, const char* key, double fallback)
{
    bool ok = false;
    const double v = config.value(QLatin1String(key), QString::number(fallback)).toDouble(&ok);
    return ok && std::isfinite(v) && v >= 0 ? v : fallback;
}

QString word(const Config& config, const char* key, const QString& fallback)
{
    return config.value(QLatin1String(key), fallback).trimmed().toLower();
}

} // namespace

RunSettings RunSettings::fromConfig(const Config& config)
{
    RunSettings s;
    s.host = config.value(QStringLiteral("ORVO_IP"), s.host);
    s.port = config.value(QStringLiteral("ORVO_PORT"), s.port);
    s.nodeName = config.value(QStringLiteral("NAME_ON_ORVO"), s.nodeName);
    s.keyFile = config.value(QStringLiteral("KEY_ON_ORVO"), s.keyFile);
    s.targetName = config.value(QStringLiteral("TARGET_NAME_ON_ORVO"), s.targetName);
    s.initCmdsOnOrvo = config.lines(QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_ORVO"));
    s.initCmdsOnTarget = config.lines(QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_TARGET"));
    s.connectAtStart
        = config.value(QStringLiteral("CONNECT_TO_ORVO"), QStringLiteral("1")).toInt() == 1;

    s.watchdogFactor = number(config, "WATCHDOG_FACTOR", s.watchdogFactor);
    s.watchdogMarginS = number(config, "WATCHDOG_MARGIN_S", s.watchdogMarginS);
    s.watchdogRepeatMin = number(config, "WATCHDOG_REPEAT_MIN", s.watchdogRepeatMin);
    // Only the exact word selects Next, after trimming and lowercasing: " NEXT " does, a
    // misspelling means Wait.
    s.watchdogAction
        = word(config, "WATCHDOG_ACTION", QStringLiteral("wait")) == QLatin1String("next")
        ? WatchdogAction::Next
        : WatchdogAction::Wait;
    s.onInterrupt = word(config, "ON_INTERRUPT", QStringLiteral("redo")) == QLatin1String("stop")
        ? InterruptAction::Stop
        : InterruptAction::Redo;
    // The cast drops the fraction: 2.9 becomes 2, and 0.5 becomes 0.
    s.redoLimit = int(number(config, "REDO_LIMIT", s.redoLimit));
    s.relayGiveUpMin = number(config, "RELAY_GIVE_UP_MIN", s.relayGiveUpMin);
    s.redoCountdownS = int(number(config, "REDO_COUNTDOWN_S", s.redoCountdownS));
    s.historyFile = config.value(QStringLiteral("HISTORY_FILE"), QString());
    const QString beamline = config.value(QStringLiteral("BEAMLINE"), s.beamline).trimmed();
    // A blank value leaves the default in place.
    if (!beamline.isEmpty())
        s.beamline = beamline;
    return s;
}
