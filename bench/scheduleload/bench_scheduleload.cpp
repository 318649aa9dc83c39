// Loads a schedule into the main window the way the user does (Load, Clear on
// Load off) and, beside it, fills a QStandardItemModel with the same fields
// read and split from the same file: the cost of a plain item model is the
// reference for what the schedule adds. Then scrolls the loaded schedule from
// top to bottom, a page at a time, and times each repaint. Processor time (the
// machine is shared), wall time and heap growth.
//
//   bench_scheduleload [entries] [rounds]      (default 1000 entries, 5 rounds)

#include "app/config.h"
#include "bench/common/benchschedule.h"
#include "schedule/csv.h"
#include "text/items.h"
#include "ui/body.h"
#include "ui/entrylistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>

namespace {

double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Bytes of heap in use, including large blocks mapped on their own.
double heapKiB()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1024.0;
}

// Lets deferred deletions and posted events run, as the event loop would.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

struct Sample
{
    double cpu = 0;
    double wall = 0;
    double heapKiB = 0;
};

Sample median(QVector<Sample> s)
{
    std::sort(s.begin(), s.end(), [](const Sample& a, const Sample& b) { return a.cpu < b.cpu; });
    return s.at(s.size() / 2);
}

void report(const char* what, const Sample& s, int count)
{
    std::printf(
        "%-46s %9.1f ms  %8.4f ms/entry  wall %9.1f ms  heap %+9.1f KiB (%6.2f KiB/entry)\n", what,
        s.cpu, s.cpu / count, s.wall, s.heapKiB, s.heapKiB / count);
}

struct Scroll
{
    int steps = 0;
    double mean = 0;
    double p99 = 0;
    double max = 0;
};

// Scrolls from top to bottom by the step. Each step is laid out and painted
// as the event loop would paint it (what scrolled in view), or, with whole,
// the view is painted whole after each step.
Scroll scroll(EntryListView* view, int step, bool whole)
{
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    view->viewport()->repaint();
    QVector<double> times;
    for (int v = step; v <= bar->maximum() + step - 1; v += step) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(std::min(v, bar->maximum()));
        if (whole)
            view->viewport()->repaint();
        else
            QCoreApplication::processEvents();
        times << double(timer.nsecsElapsed()) / 1e6;
    }
    Scroll s;
    if (times.isEmpty())
        return s;
    s.steps = times.size();
    double total = 0;
    for (double t : times)
        total += t;
    s.mean = total / times.size();
    std::sort(times.begin(), times.end());
    s.p99 = times.at(std::min<int>(times.size() - 1, times.size() * 99 / 100));
    s.max = times.last();
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    config.readArgs(argc, argv);
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    if (!dir.isValid() || !benchsupport::loadReferenceData()) {
        std::fprintf(stderr, "bench_scheduleload: cannot load the reference tables\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("schedule.csv"));
    if (!benchsupport::writeSchedule(path, count)) {
        std::fprintf(stderr, "bench_scheduleload: cannot write %s\n", qPrintable(path));
        return 1;
    }

    const int smallCount = 30;
    const QString smallPath = dir.filePath(QStringLiteral("small.csv"));
    if (!benchsupport::writeSchedule(smallPath, smallCount)) {
        std::fprintf(stderr, "bench_scheduleload: cannot write %s\n", qPrintable(smallPath));
        return 1;
    }

    QVector<Sample> loads;
    QVector<Sample> models;
    int columns = 0;
    int forms = 0;
    double reloadKiB = 0;
    Scroll wheel;
    Scroll page;
    Scroll wheelWhole;
    for (int round = 0; round < rounds; ++round) {
        {
            auto body = std::make_unique<Body>();
            // The schedule has the window to itself: the log and the status
            // panel, docked below it otherwise, stay hidden.
            body->ShowOrvoLog->setChecked(false);
            body->ShowExecStat->setChecked(false);
            body->resize(1600, 900);
            body->show();
            body->ClearOnLoad->setChecked(false);
            // The forms on screen are built by a first small schedule, so
            // that what the big one adds is its entries alone.
            body->openScheduleFile(smallPath);
            body->repaint();
            settle();
            body->ClearOnLoad->setChecked(true);
            Sample s;
            const double heap = heapKiB();
            QElapsedTimer wall;
            wall.start();
            const double cpu = cpuMs();
            body->openScheduleFile(path);
            body->repaint();
            settle();
            s.cpu = cpuMs() - cpu;
            s.wall = double(wall.nsecsElapsed()) / 1e6;
            if (body->schedule().size() != count || body->cutBufferEntries().size() != smallCount) {
                std::fprintf(stderr, "bench_scheduleload: the schedule did not load whole\n");
                return 1;
            }
            forms = body->scheduleView()->formCount();
            s.heapKiB = heapKiB() - heap;
            loads << s;

            // Top to bottom, a wheel notch (three steps) and a page at a time;
            // each step is laid out and painted.
            if (round == 0) {
                EntryListView* view = body->scheduleView();
                QScrollBar* bar = view->verticalScrollBar();
                wheel = scroll(view, 3 * bar->singleStep(), false);
                page = scroll(view, bar->pageStep(), false);
                wheelWhole = scroll(view, 3 * bar->singleStep(), true);
            }
            // The same file again with Clear on Load: the entries shown go
            // to the cut buffer as they are, values and nothing more.
            if (round == 0) {
                settle();
                const double before = heapKiB();
                body->openScheduleFile(path);
                body->repaint();
                settle();
                reloadKiB = heapKiB() - before;
                if (body->cutBufferEntries().size() != smallCount + count) {
                    std::fprintf(stderr, "bench_scheduleload: the reload lost entries\n");
                    return 1;
                }
            }
            body.reset();
            settle();
        }
        {
            auto* model = new QStandardItemModel;
            Sample s;
            const double heap = heapKiB();
            QElapsedTimer wall;
            wall.start();
            const double cpu = cpuMs();
            if (benchsupport::fillModel(path, *model) != count) {
                std::fprintf(stderr, "bench_scheduleload: the model did not fill whole\n");
                return 1;
            }
            s.cpu = cpuMs() - cpu;
            s.wall = double(wall.nsecsElapsed()) / 1e6;
            s.heapKiB = heapKiB() - heap;
            columns = model->columnCount();
            models << s;
            delete model;
            settle();
        }
    }
    const Sample load = median(loads);
    const Sample model = median(models);
    std::printf("schedule of %d entries (%d fields each), processor time, median of %d rounds\n",
        count, columns, rounds);
    report("load into the main window (1600 x 900)", load, count);
    std::printf("  (Clear on Load: the %d entries before go to the cut buffer)\n", smallCount);
    report("reference: QStandardItemModel, same fields", model, count);
    std::printf("load / reference: %.1f x the time, %.1f x the heap\n",
        model.cpu > 0 ? load.cpu / model.cpu : 0.0,
        model.heapKiB > 0 ? load.heapKiB / model.heapKiB : 0.0);
    std::printf("entry forms built: %d (before the load, by a first schedule of %d entries)\n",
        forms, smallCount);
    std::printf("reload of the same file with Clear on Load: heap %+.1f KiB (%.2f KiB per new "
                "entry; the %d entries before wait in the cut buffer as values)\n",
        reloadKiB, reloadKiB / count, count);
    std::printf(
        "scroll top to bottom by wheel notches: %5d steps, mean %6.2f ms, p99 %6.2f ms, max "
        "%6.2f ms per repaint\n",
        wheel.steps, wheel.mean, wheel.p99, wheel.max);
    std::printf(
        "scroll top to bottom by pages:         %5d steps, mean %6.2f ms, p99 %6.2f ms, max "
        "%6.2f ms per repaint\n",
        page.steps, page.mean, page.p99, page.max);
    std::printf(
        "the same by wheel notches, view painted whole: %5d steps, mean %6.2f ms, p99 %6.2f "
        "ms, max %6.2f ms\n",
        wheelWhole.steps, wheelWhole.mean, wheelWhole.p99, wheelWhole.max);
    return 0;
}
