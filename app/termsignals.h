#pragma once

#include <functional>

class QObject;

// SIGINT and SIGTERM as events of the Qt event loop: the signal handler only
// writes a byte to a socket pair, and the loop calls handler with the
// signal's number (SIGINT, SIGTERM), each time a signal comes. Set up once
// per process; a later call does nothing. The handler lives as long as context.
void handleTerminationSignals(QObject* context, std::function<void(int)> handler);
