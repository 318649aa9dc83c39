// Splitting one schedule line into its items, from 64 KiB to 16 MiB: a line
// of nothing but commas (one empty item per character, the worst case),
// and a line of quoted items with commas and doubled quotes inside. The time
// per byte should stay the same at every length. Beside them, for the
// shorter lines only, the items taken one by one with takeCsvItem, which
// copies the rest of the line for every item.
#include "text/items.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

QString commas(int length)
{
    return QString(length, QLatin1Char(','));
}

QString quotedItems(int length)
{
    const QString item = QStringLiteral("\"Cu foil, 5 \"\"um\"\"\",plain,");
    QString line;
    line.reserve(length + item.size());
    while (line.size() < length)
        line += item;
    line.truncate(length);
    return line;
}

void split(benchmark::State& state, const QString& line)
{
    for (auto _ : state) {
        QStringList items = splitCsvLine(line);
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * line.size());
    state.counters["ns/char"] = benchmark::Counter(double(line.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void splitCommas(benchmark::State& state)
{
    split(state, commas(int(state.range(0))));
}

void splitQuoted(benchmark::State& state)
{
    split(state, quotedItems(int(state.range(0))));
}

void takeItemsOneByOne(benchmark::State& state)
{
    const QString line = commas(int(state.range(0)));
    for (auto _ : state) {
        QStringList items;
        for (QString rest = line; !rest.isEmpty();) {
            QString item;
            rest = takeCsvItem(rest, item);
            items << item;
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * line.size());
    state.counters["ns/char"] = benchmark::Counter(double(line.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(splitCommas)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 16 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(splitQuoted)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 16 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(takeItemsOneByOne)
    ->RangeMultiplier(2)
    ->Range(16 << 10, 128 << 10)
    ->Unit(benchmark::kMillisecond);

// The list of a 16 MiB line of commas takes 128 MiB. glibc hands blocks above
// 32 MiB out as fresh pages from the kernel on every round, whose faults
// would be measured instead of the split (still linear, about 5 x per byte):
// with --fresh-pages it does so, as a program that splits one line once
// would see it.
int main(int argc, char** argv)
{
    bool freshPages = false;
    for (int i = 1; i < argc; ++i)
        freshPages = freshPages || std::strcmp(argv[i], "--fresh-pages") == 0;
    if (!freshPages) {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fresh-pages") != 0)
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
