// What the user is told of a block definition file read into an entry, by the
// entry form and by a run alike, in the entry form's words.
#include "schedule/blockfilereport.h"

#include "text/logcategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

// Turns each outcome kind into one log entry, black when the blocks were loaded and red otherwise.
// The returned text is empty unless the file could not be opened or written, so the caller can
// tell that case from the others. log must hold a function, as calling an empty std::function
// throws.
QString reportBlockFileLoad(const BlockFileOutcome& outcome, const QString& fname,
    const std::function<void(const QString&, const QColor&)>& log)
{
    const QString shown = QDir::toNativeSeparators(outcome.path);
    switch (outcome.kind) {
    case BlockFileOutcome::Done:
        log(QCoreApplication::translate("ScheduleEdit", "Blocks loaded from %1.").arg(shown),
            Qt::black);
        break;
    case BlockFileOutcome::CannotOpen:
    case BlockFileOutcome::CannotWrite: {
        qCDebug(lcSchedule) << "Can't open block-file" << outcome.path << "to read";
        // One arg() call fills both places, so a "%2" in the path is not taken for the reason's
        // place.
        const QString text = QCoreApplication::translate(
            "ScheduleEdit", "Can't open block file %1 to read: %2; the entry keeps its blocks.")
                                 .arg(shown, outcome.reason);
        log(text, Qt::red);
        return text;
    }
    case BlockFileOutcome::NotBlockFile:
        // The debug line names the file as the caller passed it, while the log entry shows
        // outcome.path.
        qCDebug(lcSchedule) << "Block-file not read:" << fname << outcome.reason;
        log(QCoreApplication::translate("ScheduleEdit",
                "%1 is not a block definition file (%2); the entry keeps its blocks.")
                .arg(shown, outcome.reason),
            Qt::red);
        break;
    case BlockFileOutcome::Format9809:
        qCDebug(lcSchedule) << "Block-file of the 9809 format is not read:" << outcome.path;
        log(QCoreApplication::translate("ScheduleEdit",
                "%1 is a 9809 data file; blocks are not read from such files, the "
                "entry keeps its blocks.")
                .arg(shown),
            Qt::red);
        break;
    }
    return QString();
}
