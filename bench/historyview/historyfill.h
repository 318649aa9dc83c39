#pragma once

#include <QString>

namespace benchsupport {

// Writes a run history at path as a long use of the program leaves it: runs
// one after the other, each of entriesPerRun finished entries with their
// phases and a line of the demo schedule as values, and a few lines
// exchanged per entry. The tables are the program's own (the history opens
// the file first); the rows go in through one transaction of plain inserts,
// so that a large history is written in seconds. False on any failure.
bool fillHistory(const QString& path, int runs, int entriesPerRun);

} // namespace benchsupport
