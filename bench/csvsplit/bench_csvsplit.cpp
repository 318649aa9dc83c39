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

BENCHMARK_MAIN();
