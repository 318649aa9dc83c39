#pragma once

#include "exec/runtimeline.h"

#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QLabel;
namespace QtCharts {
class QAreaSeries;
class QChart;
class QChartView;
} // namespace QtCharts

// The timeline of a run as a picture: one bar per attempt at an entry, from
// its start to its end over the clock, in the entry's row and coloured by
// how it ended (done, failed, stopped, interrupted, redone, running), with a
// thinner grey bar beside it as long as its estimate. An attempt still going
// on reaches the present moment.
class RunTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit RunTimeline(QWidget* parent = nullptr);
    ~RunTimeline() override;

    // The bars to draw; drawn at once when shown, else when next shown.
    void setBars(const QVector<TimelineBar>& bars);
    // Follows the run in progress: its bars as they change, the attempt
    // going on growing with the clock.
    void follow(LiveTimeline* live);

    const QVector<TimelineBar>& bars() const { return m_bars; }
    QtCharts::QChart* chart() const { return m_chart; }
    QString summary() const;
    // The words on the attempt drawn at a point of the picture (milliseconds
    // since the epoch, entry row); empty where none is.
    QString toolTipAt(const QPointF& value) const;
    // The colour of the bars of a kind.
    static QColor colourOf(TimelineBar::Kind kind);
    static QString nameOf(TimelineBar::Kind kind);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void draw();
    void showToolTip(const QPointF& value, bool state);

    QVector<TimelineBar> m_bars;
    QPointer<LiveTimeline> m_live;
    bool m_stale = true;
    // Redraws a picture with an attempt going on.
    QTimer m_clock;
    QtCharts::QChart* m_chart = nullptr;
    QtCharts::QChartView* m_view = nullptr;
    QLabel* m_summary = nullptr;
};
