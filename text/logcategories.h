#pragma once

#include <QLoggingCategory>

// The program's diagnostic output, one category per area. Debug lines are off
// by default; turn them on with QT_LOGGING_RULES, e.g. "tarvoq.*.debug=true"
// or "tarvoq.schedule.debug=true". Warnings are on.
Q_DECLARE_LOGGING_CATEGORY(lcConfig) // tarvoq.config: configuration file and its tables
Q_DECLARE_LOGGING_CATEGORY(lcPhysics) // tarvoq.physics: X-ray and crystal tables
Q_DECLARE_LOGGING_CATEGORY(lcSchedule) // tarvoq.schedule: schedule and block files
Q_DECLARE_LOGGING_CATEGORY(lcOrvo) // tarvoq.orvo: the message server's client
Q_DECLARE_LOGGING_CATEGORY(lcExec) // tarvoq.exec: the executor and the run history
Q_DECLARE_LOGGING_CATEGORY(lcUi) // tarvoq.ui: the windows
