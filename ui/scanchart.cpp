/*
 * Pictures the planned scan of one entry, with axes fitted to the widget's width. Setters store
 * their values and mark the picture stale; while it is visible they start a short timer, which
 * leads to a refresh. The refresh works out the plan and then draws it, so drawing and tooltips
 * read the same stored plan. While hidden, new values wait until the widget is shown, which
 * refreshes without the delay. Drawing goes from the summary to the ranges, then the axes, and
 * last the series, which need the finished axes to attach to.
 */
#include "ui/scanchart.h"

#include "ui/chartpanel.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QLabel>
#include <QLineSeries>
#include <QResizeEvent>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>

using namespace QtCharts;

namespace {

// The check's colour of an error, and a border that reads on it.
const QColor findingFill(255, 192, 192);
const QColor findingBorder(160, 0, 0);
// The width in pixels from which the distance to the edge has an axis.
constexpr int wideEnough = 820;
// Blocks are shaded in turn.
const QColor blockShades[] = { QColor(205, 222, 245), QColor(228, 237, 250) };
const QColor pointColour(30, 80, 150);
const QColor edgeColour(150, 40, 40);

// A step of 1, 2 or 5 times a power of ten giving about `count` steps.
double niceStep(double span, int count)
{
    // Written as a negation so that NaN is caught along with zero and negative spans; the
    // logarithm below needs a positive, finite number.
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / count;
    // The step is rounded up, so the span holds at most count of them. A span of 1.2 with a count
    // of 4 gives 0.3 and a power of 0.1; 0.1 and 0.2 are too small, so 0.5 is returned. For 9.25
    // none of the three is enough and the result is 10.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double f : { 1.0, 2.0, 5.0 }) {
        if (f * power >= raw)
            return f * power;
    }
    return 10 * power;
}

QString axisTitle(int unit)
{
    switch (unit) {
    case UnitEv:
    case UnitKev:
        return ScanChart::tr("Energy (%1)").arg(units.unitNames.value(unit));
    case UnitAngstrom:
        return ScanChart::tr("Wavelength (%1)").arg(units.unitNames.value(unit));
    case UnitDegree:
        return ScanChart::tr("Bragg angle (%1)").arg(units.unitNames.value(unit));
    default:
        return QString();
    }
}

// A category axis whose labels stand at positions; positions in increasing
// order, one label each.
QCategoryAxis* labelAxis(const std::map<double, QString>& labels, double min, double max)
{
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Qt reads a category's position as its upper end and takes a new one only beyond the last.
    // The start therefore comes first, and the map's order keeps labels from being dropped.
    axis->setStartValue(min);
    for (const auto& [position, label] : labels)
        axis->append(label, position);
    axis->setRange(min, max);
    return axis;
}

// Points as marks: each its own item up to a few thousand, beyond that dots
// on a line through them, which the chart draws in one go.
QXYSeries* marks(
    const QVector<QPointF>& points, const QColor& fill, const QColor& border, qreal size)
{
    constexpr int markItems = 1500;
    // Callers get the common base class, so naming, placing and hovering work alike for both
    // forms. The line form uses only the border colour; fill and size apply to the scatter form.
    if (points.size() > markItems) {
        auto* line = new QLineSeries;
        line->setPen(QPen(border, 1));
        line->setPointsVisible(true);
        line->replace(points);
        return line;
    }
    auto* scatter = new QScatterSeries;
    scatter->setMarkerSize(size);
    scatter->setColor(fill);
    scatter->setBorderColor(border);
    scatter->replace(points);
    return scatter;
}

// A rectangle over the positions from x0 to x1, from 0 to height.
QAreaSeries* bar(double x0, double x1, double height)
{
    auto* upper = new QLineSeries;
    upper->append(x0, height);
    upper->append(x1, height);
    auto* lower = new QLineSeries;
    lower->append(x0, 0);
    lower->append(x1, 0);
    return new QAreaSeries(upper, lower);
}

} // namespace

ScanChart::ScanChart(QWidget* parent)
    : QWidget(parent)
{
    const ChartPanel panel = buildChartPanel(this, QStringLiteral("ScanChart"), 220);
    m_chart = panel.chart;
    m_view = panel.view;
    m_summary = panel.summary;
    m_summary->setMinimumHeight(2 * m_summary->fontMetrics().lineSpacing());
    // Edits come a keystroke at a time: the picture follows once they pause.
    m_later.setSingleShot(true);
    // Starting the timer again begins the 100 ms anew, so a burst of edits ends in a single
    // refresh.
    m_later.setInterval(100);
    connect(&m_later, &QTimer::timeout, this, &ScanChart::refresh);
}

ScanChart::~ScanChart() = default;

void ScanChart::setEntry(const EntryValue& entry)
{
    // The flag matters for the first entry: one equal to a default EntryValue would otherwise be
    // taken as already drawn.
    if (m_hasEntry && entry == m_entry)
        return;
    m_entry = entry;
    m_hasEntry = true;
    m_stale = true;
    if (isVisible())
        m_later.start();
}

void ScanChart::setOverheads(const Overheads& overheads)
{
    m_overheads = overheads;
    m_stale = true;
    if (isVisible())
        m_later.start();
}

void ScanChart::refresh()
{
    // A direct call may come while the timer is pending; stopping it saves drawing the same
    // picture twice. Without an entry the picture stays stale.
    m_later.stop();
    if (!m_hasEntry)
        return;
    m_plan = planScan(m_entry, m_overheads);
    m_stale = false;
    draw();
}

void ScanChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The labels the axes have room for change with the width.
    if (isVisible() && m_hasEntry && event->oldSize().width() != event->size().width())
        m_later.start();
}

void ScanChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

QString ScanChart::summary() const
{
    return m_summary->text();
}

void ScanChart::draw()
{
    const ScanPlan& plan = m_plan;
    clearChart(m_chart);

    QStringList words;
    if (plan.edgeKnown())
        words << tr("%1 %2 edge at %3 eV.")
                     .arg(plan.element, plan.edgeName, formatBlockNumber(plan.edgeEnergy));
    const QString time = formatDuration(plan.blockSeconds);
    // Tested before the empty blocks, so that a standard set is described as such even when the
    // plan lists no blocks for it.
    if (plan.standard) {
        words << (plan.quick ? tr("Quick scan of the target's standard set: %1.").arg(time)
                             : tr("Step scan of the target's standard set: %1 points, %2.")
                                   .arg(plan.pointCount)
                                   .arg(time));
    } else if (plan.blocks.isEmpty()) {
        words << tr("No blocks are sent for this entry.");
    } else if (plan.quick) {
        words << tr("Quick scan from %1 to %2 %3 in %4.")
                     .arg(formatBlockNumber(plan.blocks.first().command.start),
                         formatBlockNumber(plan.blocks.last().command.end),
                         units.unitNames.value(plan.unit), time);
    } else {
        words << tr("Step scan: %1 points in %2 blocks, %3 of measuring.")
                     .arg(plan.pointCount)
                     .arg(plan.blocks.size())
                     .arg(time);
        if (plan.points.size() < plan.pointCount)
            words << tr("Too many points to mark each one.");
    }
    // Counts marked points only; a marked block shows by its colour and tooltip.
    const int faults = int(std::count_if(
        plan.points.cbegin(), plan.points.cend(), [](const PlannedPoint& p) { return p.flagged; }));
    if (faults > 0)
        words << tr("Points marked by the check: %1; point at one for its finding.").arg(faults);
    m_summary->setText(words.join(QLatin1Char(' ')));

    // The axis spans the blocks and the edge.
    double xMin = qInf();
    double xMax = -qInf();
    // Positions that are not finite are left out, as a single one would spoil the range. The
    // infinite starting values let the first finite position set both ends.
    const auto extend = [&](double x) {
        if (!std::isfinite(x))
            return;
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
    };
    for (const PlannedBlock& b : plan.blocks) {
        extend(b.command.start);
        extend(b.command.end);
    }
    if (plan.edgeKnown())
        extend(plan.edgePosition());
    // Catches a range without width. A single position of 7000 gives 6999 to 7001; with no
    // position at all the range is 0 to 2.
    if (!(xMin < xMax)) {
        xMin = std::isfinite(xMin) ? xMin - 1 : 0;
        xMax = xMin + 2;
    }
    const double margin = (xMax - xMin) * 0.03;
    xMin -= margin;
    xMax += margin;

    // Starting from 1 keeps the axis from collapsing when all times are zero. Quick scans are
    // measured by their blocks, Step scans by their points.
    double yTop = 1;
    for (const PlannedBlock& b : plan.blocks)
        yTop = std::max(yTop, plan.quick ? b.command.seconds : 0.0);
    for (const PlannedPoint& p : plan.points)
        yTop = std::max(yTop, p.seconds);
    // Room above the highest mark, up to a round number.
    const double yStep = niceStep(yTop * 1.2, 4);
    // With a highest time of 10, 12 is needed; the step is 5 and the top becomes 15, so the axis
    // ends on a tick.
    yTop = std::ceil(yTop * 1.2 / yStep) * yStep;

    // Labels of category axes are cut to the room between them.
    const double plotWidth = std::max(100, m_view->width() - 100);
    auto* xAxis = new QValueAxis;
    xAxis->setTitleText(axisTitle(plan.unit));
    xAxis->setLabelFormat(QStringLiteral("%.6g"));
    xAxis->setRange(xMin, xMax);
    // Ticks at round numbers of the unit.
    const double xStep = niceStep(xMax - xMin, std::clamp(int(plotWidth / 90), 2, 6));
    xAxis->setTickType(QValueAxis::TicksDynamic);
    // The first multiple of the step inside the range: from 6870 with a step of 200 the ticks
    // begin at 7000.
    xAxis->setTickAnchor(std::ceil(xMin / xStep) * xStep);
    xAxis->setTickInterval(xStep);
    // Energy rises to the right in every unit.
    const bool falling = plan.unit == UnitAngstrom || plan.unit == UnitDegree;
    xAxis->setReverse(falling);
    m_chart->addAxis(xAxis, Qt::AlignBottom);
    auto* yAxis = new QValueAxis;
    yAxis->setTitleText(plan.quick ? tr("Sweep time (s)") : tr("Dwell time (s)"));
    yAxis->setLabelFormat(QStringLiteral("%.3g"));
    yAxis->setRange(0, yTop);
    yAxis->setTickType(QValueAxis::TicksDynamic);
    yAxis->setTickAnchor(0);
    yAxis->setTickInterval(yStep);
    m_chart->addAxis(yAxis, Qt::AlignLeft);
    QVector<QAbstractAxis*> xAxes { xAxis };

    if (plan.edgeKnown()) {
        // The distance to the edge in eV, below the axis of the unit.
        const double e0 = plan.energyOfPosition(xMin);
        const double e1 = plan.energyOfPosition(xMax);
        // In wavelength or angle the energy falls as the position grows, so either end may hold
        // the lower one.
        const double lo = std::min(e0, e1) - plan.edgeEnergy;
        const double hi = std::max(e0, e1) - plan.edgeEnergy;
        std::map<double, QString> relative;
        const double step = niceStep(hi - lo, std::clamp(int(plotWidth / 90), 2, 6));
        // Ends without a finite energy would keep the loop below from working, and the limit
        // bounds the number of labels.
        if (std::isfinite(lo) && std::isfinite(hi) && (hi - lo) / step < 100) {
            for (double r = std::ceil(lo / step) * step; r <= hi; r += step) {
                const double x = plan.positionOfEnergy(plan.edgeEnergy + r);
                // The steps are even in energy but not in wavelength or angle, where positions at
                // or below zero have no meaning. Keying by position brings the labels into the
                // order labelAxis() needs. Rounding to whole steps removes the error added up in
                // r, so that the edge reads 0.
                if (std::isfinite(x) && x > xMin && x < xMax && !(falling && x <= 0))
                    relative[x] = QString::number(std::round(r / step) * step, 'g', 6);
            }
        }
        // Qt Charts cuts every label of a narrow chart to "..." when three
        // axes run along it: a narrow picture goes without this one.
        if (!relative.empty() && m_view->width() >= wideEnough) {
            // Range and direction must match the main axis: the labels stand at positions of the
            // entry's unit, and only their text is in eV.
            QCategoryAxis* relAxis = labelAxis(relative, xMin, xMax);
            relAxis->setTitleText(tr("E - E0 (eV)"));
            relAxis->setReverse(falling);
            relAxis->setGridLineVisible(false);
            m_chart->addAxis(relAxis, Qt::AlignBottom);
            xAxes << relAxis;
        }
        // The wave number above the edge, on top.
        const double kMax = waveNumber(hi);
        std::map<double, QString> waves;
        if (kMax > 0.5) {
            const double kStep = kMax > 12 ? 4 : kMax > 6 ? 2 : 1;
            // Near the edge the steps of k crowd together: labels need room
            // for their text.
            const double minSpacing = (xMax - xMin) * std::max(0.05, 40 / plotWidth);
            // Infinity lets the first label pass the spacing test.
            double lastX = qInf();
            for (double k = 0; k <= kMax; k += kStep) {
                const double x = plan.positionOfEnergy(plan.edgeEnergy + aboveEdgeOfWaveNumber(k));
                if (!std::isfinite(x) || x < xMin || x > xMax || std::abs(x - lastX) < minSpacing)
                    continue;
                waves[x] = QString::number(k);
                lastX = x;
            }
        }
        // A single label would give no scale, so the axis needs at least two.
        if (waves.size() > 1) {
            QCategoryAxis* kAxis = labelAxis(waves, xMin, xMax);
            kAxis->setTitleText(tr("k (1/%1)").arg(QChar(0x212B)));
            kAxis->setReverse(falling);
            kAxis->setGridLineVisible(false);
            m_chart->addAxis(kAxis, Qt::AlignTop);
            xAxes << kAxis;
        }
    }
    // Attaching a series to all the horizontal axes does not shift it, because they share one
    // range.
    const auto place = [&](QAbstractSeries* series) {
        m_chart->addSeries(series);
        for (QAbstractAxis* axis : xAxes)
            series->attachAxis(axis);
        series->attachAxis(yAxis);
    };

    // Blocks are added first, so that the points and the edge lie over them. In a Step scan they
    // are a background of full height; in a Quick scan their height is the sweep time, with a
    // negative one drawn as zero.
    for (int i = 0; i < plan.blocks.size(); ++i) {
        const PlannedBlock& b = plan.blocks.at(i);
        QAreaSeries* area = bar(
            b.command.start, b.command.end, plan.quick ? std::max(0.0, b.command.seconds) : yTop);
        area->setName(tr("Block %1").arg(i + 1));
        const QColor fill = b.flagged ? findingFill : blockShades[i % 2];
        area->setColor(fill);
        area->setBorderColor(b.flagged ? findingBorder : fill.darker(115));
        place(area);
        hideFromLegend(m_chart, area);
        // Only marked blocks have a finding to show, so the others stay unconnected.
        if (b.flagged)
            connect(area, &QAreaSeries::hovered, this, &ScanChart::showToolTip);
    }

    if (!plan.points.isEmpty()) {
        QVector<QPointF> good;
        QVector<QPointF> bad;
        // Splitting by the flag gives the marked points a series of their own, with its own
        // colour, legend entry and hovering.
        for (const PlannedPoint& p : plan.points)
            (p.flagged ? bad : good) << QPointF(p.position, p.seconds);
        const qreal size = plan.points.size() > 300 ? 6 : 8;
        QXYSeries* points = marks(good, pointColour, pointColour, size);
        points->setName(tr("Planned points"));
        place(points);
        if (!bad.isEmpty()) {
            QXYSeries* flagged = marks(bad, findingFill, findingBorder, size + 3);
            flagged->setName(tr("Marked by the check"));
            place(flagged);
            connect(flagged, &QXYSeries::hovered, this, &ScanChart::showToolTip);
        }
    }

    if (plan.edgeKnown()) {
        const double x = plan.edgePosition();
        auto* edge = new QLineSeries;
        edge->setName(tr("%1 %2 edge").arg(plan.element, plan.edgeName));
        edge->append(x, 0);
        edge->append(x, yTop);
        QPen pen(edgeColour);
        pen.setWidth(2);
        pen.setStyle(Qt::DashLine);
        edge->setPen(pen);
        place(edge);
        // The edge's text hangs on an invisible point at 94% of the height, since a series can
        // label its points. Clipping is off so that text near the frame is not cut.
        auto* label = new QScatterSeries;
        label->append(x, yTop * 0.94);
        label->setMarkerSize(1);
        label->setColor(Qt::transparent);
        label->setBorderColor(Qt::transparent);
        label->setPointLabelsFormat(QStringLiteral(" %1 %2").arg(plan.element, plan.edgeName));
        label->setPointLabelsColor(edgeColour);
        QFont font = label->pointLabelsFont();
        font.setBold(true);
        label->setPointLabelsFont(font);
        label->setPointLabelsClipping(false);
        label->setPointLabelsVisible(true);
        place(label);
        hideFromLegend(m_chart, label);
    }
}

QString ScanChart::toolTipAt(const QPointF& value) const
{
    double best = qInf();
    QString words;
    const QValueAxis* axis = nullptr;
    // A category axis is a QValueAxis too, but as all share one range, whichever is found first
    // gives the right span.
    for (QAbstractAxis* a : m_chart->axes(Qt::Horizontal)) {
        if ((axis = qobject_cast<QValueAxis*>(a)))
            break;
    }
    const double span = axis ? axis->max() - axis->min() : 1;
    for (const PlannedPoint& p : m_plan.points) {
        const double d = std::abs(p.position - value.x());
        // Only the horizontal distance counts, up to 1% of the axis: with a span of 1060 a marked
        // point answers within 10.6. Of points equally near, the first is kept.
        if (p.flagged && d < best && d <= span * 0.01) {
            best = d;
            words = p.finding;
        }
    }
    if (!words.isEmpty())
        return words;
    // Points come before blocks, so a block's finding shows only where no marked point near the
    // cursor has one.
    for (const PlannedBlock& b : m_plan.blocks) {
        const double lo = std::min(b.command.start, b.command.end);
        const double hi = std::max(b.command.start, b.command.end);
        if (b.flagged && value.x() >= lo && value.x() <= hi)
            return b.finding;
    }
    return QString();
}

void ScanChart::showToolTip(const QPointF& value, bool state)
{
    if (!state) {
        QToolTip::hideText();
        return;
    }
    // The lookup goes by position, not by the series hovered, so a marked block can show the
    // finding of a marked point close by.
    const QString words = toolTipAt(value);
    if (!words.isEmpty())
        QToolTip::showText(QCursor::pos(), words, m_view);
}
