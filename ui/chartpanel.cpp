/*
 * Builds the chart, view and summary label that fill an owner widget, and helps redraw them. The
 * owner must not have a layout yet, as one is installed on it. Between drawings clearChart()
 * empties the same chart, so the returned pointers stay good.
 */
#include "ui/chartpanel.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegendMarker>
#include <QVBoxLayout>

using namespace QtCharts;

ChartPanel buildChartPanel(QWidget* owner, const QString& name, int minimumHeight)
{
    ChartPanel panel;
    owner->setObjectName(name);
    panel.chart = new QChart;
    panel.chart->setMargins(QMargins(4, 4, 4, 4));
    panel.chart->legend()->setAlignment(Qt::AlignBottom);
    // The view takes ownership of the chart and the owner that of the view, so the caller deletes
    // neither.
    panel.view = new QChartView(panel.chart, owner);
    panel.view->setObjectName(name + QStringLiteral("View"));
    panel.view->setRenderHint(QPainter::Antialiasing);
    panel.view->setMinimumHeight(minimumHeight);
    panel.summary = new QLabel(owner);
    panel.summary->setObjectName(name + QStringLiteral("Summary"));
    panel.summary->setWordWrap(true);
    panel.summary->setContentsMargins(8, 0, 8, 4);
    panel.summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel.view, 1);
    layout->addWidget(panel.summary);
    return panel;
}

void clearChart(QChart* chart)
{
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        // removeAxis() hands the axis back to the caller, so it is deleted here; the series were
        // already deleted by removeAllSeries().
        chart->removeAxis(axis);
        delete axis;
    }
}

void hideFromLegend(QChart* chart, QAbstractSeries* series)
{
    // Markers exist only for a series already added to the chart, so add it first.
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setVisible(false);
}
