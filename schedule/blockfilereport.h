#pragma once

#include "schedule/entryvalue.h"

#include <QColor>
#include <QString>

#include <functional>

// Tells what a block file load did: a line for the log, the debug output, and
// a message box for a file that cannot be opened (when there is a window
// system to show it). Used by the entry form and for a run's loads.
void reportBlockFileLoad(const BlockFileOutcome& outcome, const QString& fname,
    const std::function<void(const QString&, const QColor&)>& log);
