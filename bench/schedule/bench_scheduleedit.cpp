// Builds schedules of 100 entries with the demo configuration and reports the
// construction time and the heap memory per entry, then the time to import an
// entry from a values list (what loading a schedule file does per line) and
// to lay out and show 100 entries in one window.
//
//   bench_scheduleedit [rounds]      (default 5; offscreen unless a display is set)

#include "app/config.h"
#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "ui/scheduleedit.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

const int entryCount = 100;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of this process: on a shared machine it says more than wall time.
double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

void loadDemoConfiguration()
{
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    config.readFile(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg"));
    xrayData.read(QStringLiteral(":XrayDataBase2.txt"));
    for (const QString& line : config.lines(QStringLiteral("Crystal")))
        crystals.addLine(line);
    loadOptionTables(config);
    qInstallMessageHandler(previous);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initResources();
    loadDemoConfiguration();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    // One entry first, so that one-time costs (styles, fonts) are not counted.
    {
        ScheduleEdit warmUp;
    }

    std::vector<double> buildMs, buildCpuMs, heapKiB, importMs, showMs;
    QStringList values;
    {
        ScheduleEdit model;
        model.HolderNo->setText(QStringLiteral("1"));
        model.ScanType->setCurrentIndex(1);
        model.BlockDefType->setCurrentIndex(2);
        values = model.getValues();
    }
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::unique_ptr<ScheduleEdit>> entries;
        entries.reserve(entryCount);
        const size_t heap0 = heapInUse();
        const double t0 = nowMs();
        const double c0 = cpuMs();
        for (int i = 0; i < entryCount; ++i)
            entries.push_back(std::make_unique<ScheduleEdit>());
        const double c1 = cpuMs();
        const double t1 = nowMs();
        const size_t heap1 = heapInUse();
        buildMs.push_back((t1 - t0) / entryCount);
        buildCpuMs.push_back((c1 - c0) / entryCount);
        heapKiB.push_back(double(heap1 - heap0) / entryCount / 1024.0);

        const double t2 = nowMs();
        for (auto& e : entries) {
            QStringList errors, warnings;
            e->setValues(values, errors, warnings);
        }
        importMs.push_back((nowMs() - t2) / entryCount);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        const double t3 = nowMs();
        for (auto& e : entries)
            layout->addWidget(e.get());
        window.show();
        QCoreApplication::processEvents();
        showMs.push_back(nowMs() - t3);
        window.hide();
        for (auto& e : entries)
            e->setParent(nullptr);
    }

    std::printf("schedule entries: %d per round, %d rounds (median)\n", entryCount, rounds);
    std::printf("  construction      %8.3f ms per entry (%.3f ms CPU)\n", median(buildMs),
        median(buildCpuMs));
    std::printf("  heap              %8.1f KiB per entry\n", median(heapKiB));
    std::printf("  import of a list  %8.3f ms per entry\n", median(importMs));
    std::printf("  show 100 entries  %8.1f ms in one window\n", median(showMs));
    return 0;
}
