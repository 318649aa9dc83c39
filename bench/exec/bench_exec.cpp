// Runs a schedule of 200 entries through the relay against a simulated target
// whose moves and measurements take no time, and reports the time per entry
// as a ratio to the floor of four 10 ms ticks (one per phase).
#include "tests/exec/execworld.h"

#include "tests/common/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <cstdio>

namespace {

constexpr int entryCount = 200;
constexpr double floorMs = 4 * 10.0;

// One run; returns the milliseconds per entry, or a negative number on failure.
double runOnce(bool newPositionEachEntry, bool lowDelay)
{
    testsupport::SimFixture fx;
    if (!fx.startRelay() || !fx.startTarget({ "--move-ms", "0", "--meas-ms", "0" })) {
        std::fprintf(stderr, "cannot start the relay or the target\n");
        return -1;
    }
    ExecWorld w(fx);
    for (int i = 0; i < entryCount; ++i) {
        const int start = newPositionEachEntry ? 500 + i : 500;
        w.list.append(ExecWorld::newEntry(
            { QString::number(start), QString::number(start + 100), QString::number(start + 200) },
            { 10, 20 }, QStringLiteral("1, 2")));
    }
    const QVector<quint64> ss = w.list.ids();
    if (!w.connectToRelay()) {
        std::fprintf(stderr, "cannot log in to the relay\n");
        return -1;
    }
    // The client's socket as it comes, or with small writes sent at once
    // (no Nagle delay waiting for the relay's acknowledgement).
    if (lowDelay) {
        for (QTcpSocket* socket : w.orvo.findChildren<QTcpSocket*>())
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    QElapsedTimer clock;
    clock.start();
    emit w.startExec(ss);
    if (!w.waitForFinishes(1, entryCount * 1000) || w.finishes.value(0) != true
        || w.executed.size() != entryCount) {
        std::fprintf(stderr, "the run did not finish well\n");
        return -1;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const int expected = entryCount * 8 + (newPositionEachEntry ? entryCount : 1);
    if (!w.waitForCommands(expected) || w.commands().size() != expected) {
        std::fprintf(stderr, "the target received %d commands, not %d\n", int(w.commands().size()),
            expected);
        return -1;
    }
    return ms / entryCount;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!ExecWorld::loadReferenceData()) {
        std::fprintf(stderr, "cannot load the X-ray table\n");
        return 1;
    }

    std::printf("%d entries, target with zero move and measurement times\n", entryCount);
    std::printf("%-32s %-10s %12s %18s\n", "schedule", "client", "ms / entry", "ratio to 4 ticks");
    for (const bool lowDelay : { false, true }) {
        for (const bool moving : { false, true }) {
            const double perEntry = runOnce(moving, lowDelay);
            if (perEntry < 0)
                return 1;
            std::printf("%-32s %-10s %12.2f %18.3f\n",
                moving ? "every entry at a new position" : "all entries at one position",
                lowDelay ? "no delay" : "as built", perEntry, perEntry / floorMs);
        }
    }
    return 0;
}
