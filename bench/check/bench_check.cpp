// The check of a schedule (10,000 entries unless told) beside the load of the
// same file with Csv::readCsv, which the check should stay within twice of;
// then the same schedule with every entry reading one block definition file,
// the case where the check reads a file per entry. Processor time (the
// machine is shared), median of the rounds.
//
//   bench_check [entries] [rounds]      (default 10000 entries, 5 rounds)

#include "bench/common/benchschedule.h"
#include "schedule/check.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Processor time the whole process has used, in ms. Only the difference of two calls is used: 2 s
// and 500,000,000 ns read as 2500 ms, and a later 2530 makes the step 30 ms.
double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Drops debug and info messages and sends the rest to stderr, which keeps stdout for the results.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty, which
// holds because at least one round is run. An even count gives the upper middle value: with 4
// rounds, index 2, the third smallest.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

int errorCount(const QVector<CheckFinding>& findings)
{
    return int(std::count_if(
        findings.cbegin(), findings.cend(), [](const CheckFinding& f) { return f.error; }));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    if (!benchsupport::loadReferenceData())
        return 1;
    const QStringList args = QCoreApplication::arguments();
    // toInt gives 0 for text that is no number, so such an argument becomes 1. A count of at least
    // 1 is needed below for entries.first() and for the division per entry.
    const int count = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 10000;
    const int rounds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("schedule.csv"));
    if (!benchsupport::writeSchedule(path, count))
        return 1;

    Csv csv;
    QVector<double> loadMs;
    QVector<double> checkMs;
    QVector<double> applyMs;
    QVector<EntryValue> entries;
    QVector<CheckFinding> findings;
    // Each round loads the schedule again, so the check is timed on entries that have not yet been
    // through applyFindings.
    for (int round = 0; round < rounds; ++round) {
        entries.clear();
        double start = cpuMs();
        // A load that yields another number of entries ends the run, as the times per entry would
        // be divided by the wrong count.
        if (!csv.readCsv(path, entries) || entries.size() != count)
            return 1;
        loadMs << cpuMs() - start;
        start = cpuMs();
        findings = checkSchedule(entries);
        checkMs << cpuMs() - start;
        start = cpuMs();
        applyFindings(entries, findings);
        applyMs << cpuMs() - start;
    }

    // Every entry reads the same block file, written from the first entry.
    const QString blockFile = dir.filePath(QStringLiteral("blocks.prm"));
    if (saveBlockFile(entries.first(), blockFile).kind != BlockFileOutcome::Done)
        return 1;
    QVector<EntryValue> fileEntries = entries;
    // The loop over a non-const reference detaches the copy from entries, so that cost falls here,
    // outside the timed part.
    for (EntryValue& e : fileEntries) {
        e.blockDefType = EntryValue::FileSetup;
        e.blockDefFile = blockFile;
    }
    QVector<double> fileCheckMs;
    QVector<CheckFinding> fileFindings;
    for (int round = 0; round < rounds; ++round) {
        const double start = cpuMs();
        fileFindings = checkSchedule(fileEntries);
        fileCheckMs << cpuMs() - start;
    }

    // Each step's median is taken on its own, so the load and check figures may come from
    // different rounds.
    const double load = median(loadMs);
    const double check = median(checkMs);
    const double apply = median(applyMs);
    const double fileCheck = median(fileCheckMs);
    std::printf("schedule of %d entries, processor time, median of %d rounds\n", count, rounds);
    std::printf(
        "load (readCsv):            %8.1f ms  %7.2f us per entry\n", load, 1000.0 * load / count);
    // Milliseconds times 1000 over the count gives microseconds per entry: 50 ms for 10,000
    // entries is 5 us. The findings are those of the last round.
    std::printf("check (checkSchedule):     %8.1f ms  %7.2f us per entry  %d findings, %d errors\n",
        check, 1000.0 * check / count, int(findings.size()), errorCount(findings));
    std::printf("applyFindings:             %8.1f ms\n", apply);
    // The target is only printed; a ratio above 2 does not change the exit code.
    std::printf("check / load:              %8.2f x (target: at most 2 x)\n", check / load);
    std::printf("check, every entry reading a block file (Def. File):\n"
                "                           %8.1f ms  %7.2f us per entry  %d findings, %d errors\n",
        fileCheck, 1000.0 * fileCheck / count, int(fileFindings.size()), errorCount(fileFindings));
    std::printf("  that check / load:       %8.2f x\n", fileCheck / load);
    return 0;
}
