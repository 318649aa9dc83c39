// Start-up cost of the X-ray table, and per-call cost of the lookups and
// conversions that the schedule entry and the executor make for every row.
#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>

namespace {

// Nanoseconds per call, repeated until a quarter second has passed.
double nsPerCall(const std::function<void()>& call)
{
    QElapsedTimer timer;
    timer.start();
    qint64 calls = 0;
    // Reading the clock only once per 1000 calls keeps its cost almost out of the figure. 250 ms
    // for 5,000,000 calls gives 50 ns, which includes the call through std::function.
    while (timer.elapsed() < 250) {
        for (int i = 0; i < 1000; ++i)
            call();
        calls += 1000;
    }
    return double(timer.nsecsElapsed()) / double(calls);
}

// Because it is volatile, each store must really happen, so the compiler cannot drop the lookups
// whose results end here.
volatile double sink = 0;

} // namespace

int main(int argc, char** argv)
{
    // Registers the compiled-in resources explicitly, as the linker may drop their automatic
    // registration when they sit in a static library. It has to come before the first read of a
    // path starting with a colon.
    Q_INIT_RESOURCE(tarvoq);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    // The first read is what start-up pays; later reads show the steady cost.
    QElapsedTimer timer;
    timer.start();
    XrayData first;
    first.read(QStringLiteral(":XrayDataBase2.txt"));
    const double firstMs = double(timer.nsecsElapsed()) / 1e6;
    const int rounds = 50;
    timer.restart();
    // A new object each round repeats the whole load, with construction and destruction timed too.
    for (int i = 0; i < rounds; ++i) {
        XrayData again;
        again.read(QStringLiteral(":XrayDataBase2.txt"));
    }
    const double steadyMs = double(timer.nsecsElapsed()) / 1e6 / rounds;
    out << "X-ray table read at start-up: " << firstMs << " ms (steady " << steadyMs << " ms, "
        << first.numberMap().size() << " records)\n";

    // The lookups below work on these shared objects, not on first, so they must be filled before
    // the timing starts.
    xrayData.read(QStringLiteral(":XrayDataBase2.txt"));
    crystals.addLine(QStringLiteral("Si(111) 3.13553 4000 20000 Si111"));
    crystals.addLine(QStringLiteral("Si(311) 1.63747 20000 40000 Si311"));
    scanTypeOptions.addChoice(QStringLiteral("Quick QXAFS Q"));
    scanTypeOptions.addChoice(QStringLiteral("Step SXAFS S"));

    const QString fe = QStringLiteral("Fe");
    const QString step = QStringLiteral("sxafs");
    const QString alias = QStringLiteral("Si311");
    out << "byName lookup (copies the record): "
        << nsPerCall([&] { sink = xrayData.byName(fe).edges[0].value; }) << " ns\n";
    out << "byNumber lookup: " << nsPerCall([&] { sink = xrayData.byNumber(82).weight; })
        << " ns\n";
    // Adding sink * 0 leaves the argument unchanged while sink is finite, but the volatile read
    // hides its value from the compiler, so the conversion cannot be worked out in advance.
    out << "fromEv in degrees: "
        << nsPerCall([&] { sink = fromEv(7112.0 + sink * 0, 3, Units::defaultD); }) << " ns\n";
    out << "toEv from degrees: "
        << nsPerCall([&] { sink = toEv(14.3 + sink * 0, 3, Units::defaultD); }) << " ns\n";
    // Times a chain, not one lookup: copying the record, picking its edge, and choosing a crystal
    // for that edge's value times 1000.
    out << "autoChoice and defaultEdgeIndex: " << nsPerCall([&] {
        const ElementData e = xrayData.byNumber(29);
        sink = crystals.autoChoice(1000.0 * e.edges[crystals.defaultEdgeIndex(e)].value);
    }) << " ns\n";
    out << "indexOfName by alias: " << nsPerCall([&] { sink = crystals.indexOfName(alias); })
        << " ns\n";
    out << "OptionTable::indexOf by synonym: "
        << nsPerCall([&] { sink = scanTypeOptions.indexOf(step); }) << " ns\n";
    return 0;
}
