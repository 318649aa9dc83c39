/*
 * Defines the logging categories; QtWarningMsg keeps their debug and info messages off until a
 * logging rule enables them.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcConfig, "tarvoq.config", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPhysics, "tarvoq.physics", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSchedule, "tarvoq.schedule", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOrvo, "tarvoq.orvo", QtWarningMsg)
Q_LOGGING_CATEGORY(lcExec, "tarvoq.exec", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "tarvoq.ui", QtWarningMsg)
