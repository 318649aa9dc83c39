#pragma once

#include "exec/estimate.h"
#include "exec/scanplan.h"
#include "schedule/entryvalue.h"

#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
namespace QtCharts {
class QChart;
class QChartView;
class QScatterSeries;
} // namespace QtCharts

// The planned scan of one entry as a picture: every point of a Step scan as
// a mark at its dwell time over the position in the entry's unit, the blocks
// shaded in turn, the edge as a labelled line, the distance to the edge in eV
// on a second axis below (when the picture is wide enough) and the
// photoelectron wave number k above the edge on an axis at the top; a Quick
// scan shows its blocks as bars of their sweep time. Points the crystal
// cannot reach and blocks that do not rise take the check's colour, their
// finding as the tooltip. The picture is worked out from the entry's value
// alone, and only while it is shown.
class ScanChart : public QWidget
{
    Q_OBJECT

public:
    explicit ScanChart(QWidget* parent = nullptr);
    ~ScanChart() override;

    // The entry to picture; drawn at once when shown, else when next shown.
    void setEntry(const EntryValue& entry);
    // The figures the times are counted with (by default the nominal times).
    void setOverheads(const Overheads& overheads);
    // Draws the entry given last now.
    void refresh();

    const ScanPlan& plan() const { return m_plan; }
    QtCharts::QChart* chart() const { return m_chart; }
    QString summary() const;
    // The tooltip the picture shows at a position and dwell time: the finding
    // of the nearest marked point or block; empty where none is.
    QString toolTipAt(const QPointF& value) const;
    // Whether the entry given last is drawn.
    bool isDrawn() const { return !m_stale; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void draw();
    void showToolTip(const QPointF& value, bool state);

    EntryValue m_entry;
    Overheads m_overheads;
    ScanPlan m_plan;
    bool m_stale = true;
    bool m_hasEntry = false;
    QTimer m_later;
    QtCharts::QChart* m_chart = nullptr;
    QtCharts::QChartView* m_view = nullptr;
    QLabel* m_summary = nullptr;
};
