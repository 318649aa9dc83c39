#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QGridLayout;
class ScheduleEdit;

namespace testsupport {
class SimFixture;
}

// Shared by the main-window tests: the process-wide data the window relies on,
// and what its lists show.
namespace bodytest {

// Empties the configuration, adds the given lines (key, then the rest of the
// line) first, so that they win, then the crystals and choices of the demo
// configuration, and loads the X-ray table, the crystals and the option
// tables as start-up does.
void loadReferenceData(const QStringList& firstLines, bool withDemoConfig = true);

// The configuration lines that point the program at the fixture's relay, as pirsel.
QStringList serverLines(testsupport::SimFixture& fx);

// The entries a grid shows, from its top row down (empty rows skipped).
QVector<ScheduleEdit*> shownEntries(QGridLayout* layout);

// The sample IDs of entries, in order: how the tests name entries.
QStringList sampleIds(const QVector<ScheduleEdit*>& entries);

} // namespace bodytest
