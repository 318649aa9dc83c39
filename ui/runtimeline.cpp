/*
 * Turns the attempts of a run into a Qt chart and a line of summary text. New bars, given directly
 * or by the followed live timeline, are stored and marked stale; they are drawn at once while the
 * widget is visible, otherwise when it is next shown. Drawing rebuilds the whole chart from the
 * stored bars and decides whether the clock runs, which redraws while an attempt has no end.
 * Tooltips are worked out from the same stored bars, not from the chart's series, so the row
 * offsets used for drawing and the rounding used for looking up must agree.
 */
#include "ui/runtimeline.h"

#include "ui/chartpanel.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTimeAxis>
#include <QHash>
#include <QLabel>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>

using namespace QtCharts;

namespace {

// Where an attempt's bar and its estimate's stand about the entry's row.
constexpr double barTop = -0.4;
// Offsets are in rows, and the y axis is reversed, so smaller values stand higher. In row 3 the
// bar covers 2.6 to 3.05 and the estimate 3.1 to 3.38. All stay within half a row, which lets
// toolTipAt() round back to the row.
constexpr double barBottom = 0.05;
constexpr double estimateTop = 0.1;
constexpr double estimateBottom = 0.38;
const QColor estimateColour(165, 165, 165);
// Sizes the arrays that draw() indexes by kind, so Running has to stay the last enumerator.
constexpr int kindCount = TimelineBar::Running + 1;

// Rectangles of one colour as one series: each is drawn around from its
// lower left corner and the way back runs along the lower edges, so that
// nothing is filled between them.
QAreaSeries* rectangles(const QVector<QRectF>& rects)
{
    // Both lines get four points per rectangle. For x 10 to 20 and y 2.6 to 3.05 the upper line
    // visits (10, 2.6), (10, 3.05), (20, 3.05), (20, 2.6), while the lower stays at 2.6. On the
    // way to the next rectangle both lines follow the same path, leaving no area.
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    QVector<QPointF> up;
    QVector<QPointF> down;
    for (const QRectF& r : rects) {
        up << QPointF(r.left(), r.top()) << QPointF(r.left(), r.bottom())
           << QPointF(r.right(), r.bottom()) << QPointF(r.right(), r.top());
        down << QPointF(r.left(), r.top()) << QPointF(r.left(), r.top())
             << QPointF(r.right(), r.top()) << QPointF(r.right(), r.top());
    }
    upper->replace(up);
    lower->replace(down);
    auto* area = new QAreaSeries(upper, lower);
    area->setPen(Qt::NoPen);
    return area;
}

QDateTime endOf(const TimelineBar& bar, const QDateTime& now)
{
    // Should the clock read earlier than the start, a bar still going on gets no length instead of
    // a negative one.
    return bar.ended.isValid() ? bar.ended : std::max(now, bar.started);
}

} // namespace

RunTimeline::RunTimeline(QWidget* parent)
    : QWidget(parent)
{
    const ChartPanel panel = buildChartPanel(this, QStringLiteral("RunTimeline"), 120);
    m_chart = panel.chart;
    m_view = panel.view;
    m_summary = panel.summary;
    // The interval is only set here; draw() starts and stops the clock. Ticks that come while the
    // widget is hidden draw nothing.
    m_clock.setInterval(5000);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        if (isVisible())
            draw();
    });
}

RunTimeline::~RunTimeline() = default;

QColor RunTimeline::colourOf(TimelineBar::Kind kind)
{
    switch (kind) {
    case TimelineBar::Done:
        return QColor(96, 168, 96);
    case TimelineBar::Failed:
        return QColor(214, 72, 72);
    case TimelineBar::Stopped:
        return QColor(225, 180, 40);
    case TimelineBar::Interrupted:
        return QColor(240, 130, 40);
    case TimelineBar::Redone:
        return QColor(150, 120, 200);
    case TimelineBar::Running:
        return QColor(60, 170, 200);
    }
    // Reached only by a value outside the enumeration. Leaving out a default lets the compiler
    // warn when a new kind has no colour.
    return QColor();
}

QString RunTimeline::nameOf(TimelineBar::Kind kind)
{
    switch (kind) {
    case TimelineBar::Done:
        return tr("Done");
    case TimelineBar::Failed:
        return tr("Failed");
    case TimelineBar::Stopped:
        return tr("Stopped");
    case TimelineBar::Interrupted:
        return tr("Interrupted");
    case TimelineBar::Redone:
        return tr("Redone");
    case TimelineBar::Running:
        return tr("Running");
    }
    return QString();
}

void RunTimeline::setBars(const QVector<TimelineBar>& bars)
{
    m_bars = bars;
    m_stale = true;
    if (isVisible())
        draw();
}

void RunTimeline::follow(LiveTimeline* live)
{
    // Dropping the old connection keeps a former timeline from overwriting the bars, and following
    // the same one twice from connecting it twice. Passing null ends the following but leaves the
    // last bars in the picture.
    if (m_live)
        disconnect(m_live, nullptr, this, nullptr);
    m_live = live;
    if (!live)
        return;
    connect(live, &LiveTimeline::changed, this, [this] { setBars(m_live->bars()); });
    // The bars so far are taken now, since the signal tells only of later changes.
    setBars(live->bars());
}

void RunTimeline::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        draw();
}

QString RunTimeline::summary() const
{
    return m_summary->text();
}

void RunTimeline::draw()
{
    // Cleared before the early return below, so that an empty run counts as drawn too.
    m_stale = false;
    clearChart(m_chart);
    const bool going = std::any_of(
        m_bars.cbegin(), m_bars.cend(), [](const TimelineBar& b) { return !b.ended.isValid(); });
    // Starting a running timer begins its interval anew, so a redraw caused by new bars puts the
    // next tick off by the full five seconds.
    if (going)
        m_clock.start();
    else
        m_clock.stop();
    if (m_bars.isEmpty()) {
        m_summary->setText(tr("No entry has run yet."));
        return;
    }

    // Read once, so that all attempts going on end at the same moment in one picture.
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime first = m_bars.first().started;
    QDateTime last = first;
    std::array<QVector<QRectF>, kindCount> rects;
    std::array<int, kindCount> counts {};
    // An estimate may reach past the start of the entry's next attempt; bars
    // that overlap in one series would cancel out where they meet, so the
    // attempts of an entry take the two series in turn.
    std::array<QVector<QRectF>, 2> estimates;
    QHash<int, int> attemptsOf;
    int rows = 1;
    double estimated = 0;
    for (const TimelineBar& b : m_bars) {
        if (!b.started.isValid())
            continue;
        const QDateTime end = endOf(b, now);
        first = std::min(first, b.started);
        last = std::max(last, end);
        const double row = b.index + 1;
        rows = std::max(rows, b.index + 1);
        const double x0 = double(b.started.toMSecsSinceEpoch());
        rects[b.kind] << QRectF(
            QPointF(x0, row + barTop), QPointF(double(end.toMSecsSinceEpoch()), row + barBottom));
        ++counts[b.kind];
        // The estimate is in seconds: 90.5 becomes 90500 ms after the start. A negative one means
        // there is none, while zero still counts as one.
        if (b.estimate >= 0) {
            estimated += b.estimate;
            const QDateTime expected = b.started.addMSecs(qint64(b.estimate * 1000));
            last = std::max(last, expected);
            // Counts only the attempts with an estimate: the first, second and third of an entry
            // go to series 0, 1 and 0.
            estimates[std::size_t(attemptsOf[b.index]++ % 2)]
                << QRectF(QPointF(x0, row + estimateTop),
                       QPointF(double(expected.toMSecsSinceEpoch()), row + estimateBottom));
        }
    }

    // Ticks on round times of the clock: the axis starts and ends on one.
    const qint64 span = std::max<qint64>(first.msecsTo(last), 1000);
    const qint64 steps[] = { 1000, 5000, 10000, 30000, 60000, 120000, 300000, 600000, 900000,
        1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000 };
    // The finest step that fits at most eight whole times is taken. For 50 minutes, 5 minutes fit
    // 10 times and 10 minutes fit 5 times, so the step is 10 minutes. Longer runs than the table
    // provides for keep steps of a day.
    qint64 step = steps[std::size(steps) - 1];
    for (const qint64 s : steps) {
        if (span / s <= 8) {
            step = s;
            break;
        }
    }
    // Rounding is done in local time. At UTC+1 with a step of 6 hours, a start at 08:30 local time
    // rounds down to 06:00 local time, which is 05:00 UTC; without the offset it would be 07:00.
    const qint64 offset = first.offsetFromUtc() * qint64(1000);
    const qint64 from = (first.toMSecsSinceEpoch() + offset) / step * step - offset;
    // The axis ends past the last moment: from 09:00 to 10:05 in steps of 10 minutes gives 6 + 1 =
    // 7 steps, ending at 10:10. The tick count below is one more, as both ends have a tick.
    const qint64 ticks = (last.toMSecsSinceEpoch() - from) / step + 1;
    auto* xAxis = new QDateTimeAxis;
    xAxis->setFormat(step < 60000         ? QStringLiteral("HH:mm:ss")
            : step >= 86400000            ? QStringLiteral("MM-dd")
            : first.date() != last.date() ? QStringLiteral("MM-dd HH:mm")
                                          : QStringLiteral("HH:mm"));
    xAxis->setTitleText(tr("Time"));
    xAxis->setTickCount(int(ticks) + 1);
    xAxis->setRange(
        QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(from + ticks * step));
    m_chart->addAxis(xAxis, Qt::AlignBottom);
    auto* yAxis = new QValueAxis;
    yAxis->setTitleText(tr("Entry of the run"));
    yAxis->setLabelFormat(QStringLiteral("%d"));
    yAxis->setReverse(true);
    yAxis->setRange(0.4, rows + 0.6);
    yAxis->setTickType(QValueAxis::TicksDynamic);
    yAxis->setTickAnchor(1);
    // Anchored at 1 with whole intervals, the ticks fall on entry numbers: 30 rows give an
    // interval of 3 and the labels 1, 4, 7 and so on.
    yAxis->setTickInterval(std::max(1.0, std::ceil(rows / 12.0)));
    yAxis->setMinorTickCount(0);
    m_chart->addAxis(yAxis, Qt::AlignLeft);

    // A series must be in the chart before axes can be attached to it, and the axes must have been
    // added as well.
    const auto place = [&](QAreaSeries* series, const QString& name, const QColor& colour) {
        series->setName(name);
        series->setColor(colour);
        m_chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
        connect(series, &QAreaSeries::hovered, this, &RunTimeline::showToolTip);
    };
    for (int k = 0; k < kindCount; ++k) {
        if (!rects[std::size_t(k)].isEmpty())
            place(rectangles(rects[std::size_t(k)]), nameOf(TimelineBar::Kind(k)),
                colourOf(TimelineBar::Kind(k)));
    }
    for (const QVector<QRectF>& part : estimates) {
        if (part.isEmpty())
            continue;
        // The second series is filled only after an entry has put an estimate in the first, so
        // hiding it never leaves the legend without the estimates.
        QAreaSeries* series = rectangles(part);
        place(series, tr("Estimate"), estimateColour);
        // One entry in the legend.
        if (&part != &estimates.front())
            hideFromLegend(m_chart, series);
    }

    QStringList counted;
    for (int k = 0; k < kindCount; ++k) {
        if (counts[std::size_t(k)] > 0)
            counted << QStringLiteral("%1 %2")
                           .arg(nameOf(TimelineBar::Kind(k)))
                           .arg(counts[std::size_t(k)]);
    }
    // Clock time from the earliest start to the end of the last attempt in the list, pauses
    // included. The variable last would not do, as estimates can push it further.
    const double took = double(first.msecsTo(endOf(m_bars.last(), now))) / 1000;
    m_summary->setText(tr("Attempts: %1, from %2, %3 in all; the estimates added up to %4.")
                           .arg(m_bars.size())
                           .arg(first.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                               formatDuration(took), formatDuration(estimated))
        + QLatin1Char(' ') + counted.join(QStringLiteral(", ")) + QLatin1Char('.'));
}

QString RunTimeline::toolTipAt(const QPointF& value) const
{
    const QDateTime now = QDateTime::currentDateTime();
    const int index = int(std::lround(value.y())) - 1;
    const auto at = QDateTime::fromMSecsSinceEpoch(qint64(value.x()));
    // Searched from the newest back, so that where an earlier estimate reaches under a later
    // attempt, the later one is named. An attempt answers over its whole row, from its start to
    // the later of its end and its estimate's.
    for (int i = m_bars.size() - 1; i >= 0; --i) {
        const TimelineBar& b = m_bars.at(i);
        const QDateTime expected = b.started.addMSecs(qint64(std::max(0.0, b.estimate) * 1000));
        if (b.index != index || at < b.started || at > std::max(endOf(b, now), expected))
            continue;
        const QString format = QStringLiteral("HH:mm:ss");
        QString words
            = tr("Entry %1: %2, from %3 to %4 (%5)")
                  .arg(b.index + 1)
                  .arg(nameOf(b.kind), b.started.toString(format), endOf(b, now).toString(format),
                      formatDuration(double(b.started.msecsTo(endOf(b, now))) / 1000));
        if (b.estimate >= 0)
            words += QLatin1Char('\n') + tr("Estimated %1").arg(formatDuration(b.estimate));
        // A redone attempt has lost its own ending to the kind Redone; the outcome still tells it.
        if (b.kind == TimelineBar::Redone && !b.outcome.isEmpty())
            words += QLatin1Char('\n') + nameOf(timelineKind(b.outcome));
        if (!b.reason.isEmpty())
            words += QLatin1Char('\n') + b.reason;
        return words;
    }
    return QString();
}

void RunTimeline::showToolTip(const QPointF& value, bool state)
{
    if (!state) {
        QToolTip::hideText();
        return;
    }
    // The point is in axis values, so the tooltip is placed by the cursor instead.
    const QString words = toolTipAt(value);
    if (!words.isEmpty())
        QToolTip::showText(QCursor::pos(), words, m_view);
}
