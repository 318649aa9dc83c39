#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class Body;
class EntryListView;
class ScheduleEdit;
class ScheduleList;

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

// A main window logged in to the fixture's relay (already started) and
// following its target, with the reference data and the extra configuration
// lines loaded; nullptr when it does not get there in time.
std::unique_ptr<Body> loggedInBody(testsupport::SimFixture& fx, const QStringList& extraLines);

// The configuration lines that point the program at the fixture's relay, as pirsel.
QStringList serverLines(testsupport::SimFixture& fx);

// The forms a view shows on screen now, from the top down.
QVector<ScheduleEdit*> shownForms(EntryListView* view);

// Scrolls the view from the top of its list to the bottom and gives, for
// every row, field() of the form that showed it; the scroll position is
// restored. A row shown by forms that disagree reads "<differs>".
QStringList scrollThrough(
    EntryListView* view, const std::function<QString(const ScheduleEdit*)>& field);
QString sampleIdOf(const ScheduleEdit* form);
QString numberOf(const ScheduleEdit* form);

// The sample IDs of entries, in order: how the tests name entries.
QStringList sampleIds(const QVector<ScheduleEdit*>& entries);
QStringList sampleIds(const ScheduleList& list);

// Adds an entry at the bottom as New Bottom does, then gives it the values
// list of a schedule line whose fields stand between '|'.
void appendEntry(Body& body, const QString& fieldsLine);

} // namespace bodytest
