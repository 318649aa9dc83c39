// Loads a schedule file of 1,000 entries the way the main window does
// (Csv::readCsv, one entry widget per line) and, beside it, fills a
// QStandardItemModel with the same fields read and split from the same file:
// the cost of a plain item model is the reference for what the entry widgets
// add. Processor time (the machine is shared), wall time and heap growth.
//
//   bench_scheduleload [entries] [rounds]      (default 1000 entries, 5 rounds)

#include "tests/exec/execworld.h"

#include "schedule/csv.h"
#include "schedule/scheduleedit.h"
#include "text/items.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>

namespace {

double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Bytes of heap in use, including large blocks mapped on their own.
double heapMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Lets deferred deletions run, as the event loop would between two actions.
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

// A schedule as a user would build it: Step entries with user blocks on
// several elements, every fourth one with a comment holding commas, saved by
// the entries themselves so that the file is exactly what the program writes.
bool writeSchedule(const QString& path, int count)
{
    const QString elements[] = { QStringLiteral("Cu"), QStringLiteral("Fe"), QStringLiteral("Zn"),
        QStringLiteral("Ni"), QStringLiteral("Pt") };
    QVector<ScheduleEdit*> entries;
    for (int i = 0; i < count; ++i) {
        const int start = -300 + i % 50;
        ScheduleEdit* entry = ExecWorld::newEntry({ QString::number(start), QStringLiteral("-40"),
                                                      QStringLiteral("50"), QStringLiteral("500") },
            { 40, 300, 180 }, QStringLiteral("1, 1, 5"), elements[i % 5]);
        if (i % 4 == 0)
            entry->Comment->setText(QStringLiteral("sample %1, pellet, 10 mg").arg(i));
        entry->HolderNo->setText(QString::number(i / 20 + 1));
        entry->SampleId->setText(QStringLiteral("S%1").arg(i));
        entry->DataFile->setText(QStringLiteral("run-%1.dat").arg(i));
        entries << entry;
    }
    Csv csv;
    const bool ok = csv.writeCsv(path, entries);
    // The events the new widgets posted go first: a widget's destructor searches them.
    settle();
    qDeleteAll(entries);
    settle();
    return ok;
}

// The reference: the same lines read and split the same way, one item per
// field, one row per line.
int fillModel(const QString& path, QStandardItemModel& model)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (isBlankLine(line))
            continue;
        QString rest = line;
        QList<QStandardItem*> row;
        while (!rest.isEmpty()) {
            QString field;
            rest = takeCsvItem(rest, field);
            row << new QStandardItem(field);
        }
        model.appendRow(row);
    }
    return model.rowCount();
}

struct Sample
{
    double cpu = 0;
    double wall = 0;
    double heap = 0;
};

Sample median(QVector<Sample> s)
{
    std::sort(s.begin(), s.end(), [](const Sample& a, const Sample& b) { return a.cpu < b.cpu; });
    return s.at(s.size() / 2);
}

void report(const char* what, const Sample& s, int count)
{
    std::printf("%-44s %9.1f ms  %8.3f ms/entry  wall %9.1f ms  heap %+7.1f MiB\n", what, s.cpu,
        s.cpu / count, s.wall, s.heap);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    if (!dir.isValid() || !ExecWorld::loadReferenceData()) {
        std::fprintf(stderr, "bench_scheduleload: cannot load the reference tables\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("schedule.csv"));
    if (!writeSchedule(path, count)) {
        std::fprintf(stderr, "bench_scheduleload: cannot write %s\n", qPrintable(path));
        return 1;
    }

    QVector<Sample> loads;
    QVector<Sample> models;
    int columns = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            Csv csv;
            QVector<ScheduleEdit*> loaded;
            Sample s;
            const double heap = heapMiB();
            QElapsedTimer wall;
            wall.start();
            const double cpu = cpuMs();
            if (!csv.readCsv(path, loaded) || loaded.size() != count) {
                std::fprintf(stderr, "bench_scheduleload: the schedule did not load whole\n");
                return 1;
            }
            s.cpu = cpuMs() - cpu;
            s.wall = double(wall.nsecsElapsed()) / 1e6;
            s.heap = heapMiB() - heap;
            loads << s;
            settle();
            qDeleteAll(loaded);
            settle();
        }
        {
            auto* model = new QStandardItemModel;
            Sample s;
            const double heap = heapMiB();
            QElapsedTimer wall;
            wall.start();
            const double cpu = cpuMs();
            if (fillModel(path, *model) != count) {
                std::fprintf(stderr, "bench_scheduleload: the model did not fill whole\n");
                return 1;
            }
            s.cpu = cpuMs() - cpu;
            s.wall = double(wall.nsecsElapsed()) / 1e6;
            s.heap = heapMiB() - heap;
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
    report("load (Csv::readCsv, one entry widget each)", load, count);
    report("reference: QStandardItemModel, same fields", model, count);
    std::printf("load / reference: %.1f x the time, %.1f x the heap\n",
        model.cpu > 0 ? load.cpu / model.cpu : 0.0, model.heap > 0 ? load.heap / model.heap : 0.0);
    return 0;
}
