#pragma once

#include <QString>

class QStandardItemModel;

namespace benchsupport {

// Fills the configuration, the X-ray table, the crystals and the option
// tables from the demo configuration, as start-up does; the client does not
// connect. False when the compiled-in X-ray table cannot be read.
bool loadReferenceData();

// Writes a schedule of count entries as a user would build it (Step entries
// with user blocks on several elements, every fourth comment holding commas)
// through the program's own writer, so the file is what the program saves.
bool writeSchedule(const QString& path, int count);

// The reference for a schedule load: the file's lines read and split as the
// schedule reader splits them, one QStandardItem per field, one row per line.
// The number of rows, or -1 when the file cannot be read.
int fillModel(const QString& path, QStandardItemModel& model);

} // namespace benchsupport
