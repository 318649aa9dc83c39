/*
 * Converts UTC instants, given as milliseconds or as ISO text, into times at a zone's offset. Text
 * goes through msecsOfUtcText to milliseconds and then to at, which asks the zone only when the
 * instant lies outside the cached span. The offset and the two span ends change together and hold
 * for instants from spanFrom up to but not including spanUntil.
 */
#include "localtimes.h"

namespace {

// ok is only ever lowered, so one flag can cover several calls and be tested once after the last.
int digits(const QChar* s, int n, bool& ok)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (c - u'0');
    }
    return v;
}

constexpr qint64 msecsPerDay = 86400000;
// QDate::toJulianDay() of 1970-01-01.
constexpr qint64 epochJulianDay = 2440588;

} // namespace

LocalTimes::LocalTimes()
    : LocalTimes(QTimeZone::systemTimeZone())
{
}

LocalTimes::LocalTimes(const QTimeZone& zone)
    : zone(zone)
{
}

QDateTime LocalTimes::at(qint64 msecs)
{
    if (!zone.isValid())
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    // The span starts out inverted, from the largest value to the smallest, so the first call
    // looks the zone up.
    if (msecs < spanFrom || msecs >= spanUntil) {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        offset = zone.offsetFromUtc(utc);
        spanFrom = std::numeric_limits<qint64>::min();
        spanUntil = std::numeric_limits<qint64>::max();
        // Without transitions the one offset holds for the whole range.
        if (zone.hasTransitions()) {
            // The transition at this very instant is the one before it.
            const QTimeZone::OffsetData before = zone.previousTransition(utc.addMSecs(1));
            const QTimeZone::OffsetData after = zone.nextTransition(utc);
            if (before.atUtc.isValid())
                spanFrom = before.atUtc.toMSecsSinceEpoch();
            if (after.atUtc.isValid())
                spanUntil = after.atUtc.toMSecsSinceEpoch();
            // A zone that cannot say (no transitions known so far out) is
            // asked again for every time outside this one instant.
            if (spanFrom > msecs || spanUntil <= msecs) {
                spanFrom = msecs;
                spanUntil = msecs + 1;
            }
        }
    }
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offset);
}

QDateTime LocalTimes::fromUtcText(const QString& text)
{
    qint64 msecs = 0;
    if (msecsOfUtcText(text, msecs))
        return at(msecs);
    return {};
}

bool LocalTimes::msecsOfUtcText(const QString& text, qint64& msecs)
{
    // The form the history writes: 2026-03-14T09:00:00.000Z.
    if (text.size() == 24 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char('T') && text.at(13) == QLatin1Char(':')
        && text.at(16) == QLatin1Char(':') && text.at(19) == QLatin1Char('.')
        && text.at(23) == QLatin1Char('Z')) {
        const QChar* s = text.constData();
        bool ok = true;
        const QDate date(digits(s, 4, ok), digits(s + 5, 2, ok), digits(s + 8, 2, ok));
        const int hour = digits(s + 11, 2, ok);
        const int minute = digits(s + 14, 2, ok);
        const int second = digits(s + 17, 2, ok);
        const int milli = digits(s + 20, 3, ok);
        // Out-of-range fields, such as hour 24, are left to Qt's parser below rather than refused
        // here.
        if (ok && date.isValid() && hour < 24 && minute < 60 && second < 60) {
            // 1970-01-02T00:00:01.500Z is one day after the epoch day, so 86400000 + 1000 + 500
            // gives 86401500.
            msecs = (date.toJulianDay() - epochJulianDay) * msecsPerDay
                + ((hour * 60 + minute) * 60 + second) * qint64(1000) + milli;
            return true;
        }
    }
    if (text.isEmpty())
        return false;
    const QDateTime other = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!other.isValid())
        return false;
    msecs = other.toMSecsSinceEpoch();
    return true;
}
