#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <limits>

// Converts instants to the wall-clock time of one time zone, the system's by
// default, read once when the converter is made. The offset from UTC in
// force is kept with the span between the zone's transitions it holds for,
// so that times near one another (the times of a history) cost no lookup of
// the zone at all: a conversion is a comparison and an addition.
//
// Use an instance from one thread; a conversion updates the span it keeps.
class LocalTimes
{
public:
    LocalTimes();
    explicit LocalTimes(const QTimeZone& zone);

    // The instant msecs after the epoch (UTC) with the zone's offset in force
    // then; the date and time it shows are the zone's wall-clock time.
    QDateTime at(qint64 msecs);
    // A time as text "yyyy-MM-ddTHH:mm:ss.zzzZ" (UTC) converted; any other ISO
    // 8601 form with a zone is read by Qt. Invalid for a null, empty or
    // unreadable text.
    QDateTime fromUtcText(const QString& text);

    // The instant of such a text in msecs after the epoch; false when the
    // text is not a time.
    static bool msecsOfUtcText(const QString& text, qint64& msecs);

private:
    QTimeZone zone;
    qint64 spanFrom = std::numeric_limits<qint64>::max();
    qint64 spanUntil = std::numeric_limits<qint64>::min();
    int offset = 0;
};
