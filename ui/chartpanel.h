#pragma once

#include <QString>

class QLabel;
class QWidget;
namespace QtCharts {
class QAbstractSeries;
class QChart;
class QChartView;
} // namespace QtCharts

// A picture as the program shows one: a chart with its legend below, and
// under it a line of text that sums it up, filling the owner widget. The
// parts are named after name ("<name>View", "<name>Summary").
struct ChartPanel
{
    QtCharts::QChart* chart = nullptr;
    QtCharts::QChartView* view = nullptr;
    QLabel* summary = nullptr;
};
ChartPanel buildChartPanel(QWidget* owner, const QString& name, int minimumHeight);

// Takes every series and axis off the chart, for it to be drawn afresh.
void clearChart(QtCharts::QChart* chart);
// Leaves the series out of the chart's legend.
void hideFromLegend(QtCharts::QChart* chart, QtCharts::QAbstractSeries* series);
