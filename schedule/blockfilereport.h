#pragma once

#include "schedule/entryvalue.h"

#include <QColor>
#include <QString>

#include <functional>

// Tells what a block file load did: a line for the log and the debug output.
// Returns the text a window shows the user in a message when the file could
// not be opened, empty otherwise. Used by the entry form and for a run's loads.
QString reportBlockFileLoad(const BlockFileOutcome& outcome, const QString& fname,
    const std::function<void(const QString&, const QColor&)>& log);
