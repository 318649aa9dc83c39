// The main window with a schedule of 4, 10,000 and 50,000 entries: for each
// action a user takes (one keystroke in an entry field, undo, cut one entry,
// paste it, move one, fill a column of every row in the table, Check, the
// autosave's write) the longest stall of the window's event loop within the
// seconds after it, found by a 1 ms timer that notes the longest gap between
// two of its ticks. Each figure stands beside the same action at 4 entries.
// Then the heap an undo step of a one-entry edit takes, and after 1,000 edits
// of different entries.
//
//   bench_windowedit [seconds after each action] [largest schedule]
//                                               (default 5 s, 50000 entries)
// With BENCH_WHEN set, each longest stall is told with when it ended.

#include "app/autosave.h"
#include "app/config.h"
#include "bench/common/benchschedule.h"
#include "exec/runsession.h"
#include "schedule/csv.h"
#include "ui/body.h"
#include "ui/checkwindow.h"
#include "ui/entrylistview.h"
#include "ui/scheduleedit.h"
#include "ui/scheduletable.h"
#include "ui/scheduletablemodel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <numeric>

namespace {

double heapKiB()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1024.0;
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

// Runs the event loop for the seconds given, the action posted first, and
// returns the longest gap in ms between two ticks of a 1 ms timer: the
// longest the window could not answer.
double longestStall(const std::function<void()>& action, int ms)
{
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    qint64 worstAt = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - last > worst) {
            worst = now - last;
            worstAt = now;
        }
        last = now;
    });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    clock.start();
    probe.start();
    QTimer::singleShot(0, action);
    loop.exec();
    probe.stop();
    if (qEnvironmentVariableIsSet("BENCH_WHEN"))
        std::fprintf(stderr, "  longest stall %.1f ms ending %.0f ms after the action\n",
            double(worst) / 1e6, double(worstAt) / 1e6);
    return double(worst) / 1e6;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QAction* action(Body& body, const char* name)
{
    return body.findChild<QAction*>(QLatin1String(name));
}

std::unique_ptr<Body> openWindow(const QString& path, int count)
{
    auto body = std::make_unique<Body>();
    body->ShowOrvoLog->setChecked(false);
    body->ShowExecStat->setChecked(false);
    body->resize(1600, 900);
    body->show();
    body->ClearOnLoad->setChecked(true);
    body->openScheduleFile(path);
    // The session (autosave) starts once the window is up.
    QElapsedTimer wait;
    wait.start();
    while (!body->autosaver() && wait.elapsed() < 10000)
        settle(50);
    if (body->schedule().size() != count || !body->autosaver()) {
        std::fprintf(stderr, "bench_windowedit: the window did not load %d entries\n", count);
        return nullptr;
    }
    body->undoStack()->clear();
    settle(500);
    return body;
}

QLineEdit* focusField(Body& body, int entry)
{
    ScheduleEdit* form = body.entryForm(entry);
    if (!form)
        return nullptr;
    form->SampleId->setFocus();
    return form->SampleId;
}

struct Row
{
    const char* what;
    QVector<double> stall; // per schedule size
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    config.readArgs(argc, argv);
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int windowMs = argc > 1 ? std::max(1, int(std::atof(argv[1]) * 1000)) : 5000;
    const int largest = argc > 2 ? std::max(10, std::atoi(argv[2])) : 50000;

    QTemporaryDir dir;
    if (!dir.isValid() || !benchsupport::loadReferenceData()) {
        std::fprintf(stderr, "bench_windowedit: cannot load the reference tables\n");
        return 1;
    }
    QVector<int> sizes { 4, std::min(10000, largest) };
    if (largest > 10000)
        sizes << largest;
    QVector<QString> paths;
    for (int n : sizes) {
        const QString path = dir.filePath(QStringLiteral("s%1.csv").arg(n));
        if (!benchsupport::writeSchedule(path, n)) {
            std::fprintf(stderr, "bench_windowedit: cannot write %s\n", qPrintable(path));
            return 1;
        }
        paths << path;
    }

    QVector<Row> rows { { "one keystroke in an entry field", {} }, { "undo of it", {} },
        { "cut one entry", {} }, { "paste it", {} }, { "move one entry down", {} },
        { "fill a column of every row (table)", {} }, { "Check", {} },
        { "autosave write (worker thread)", {} }, { "total estimate, new overheads", {} } };
    double stepKiB = 0;
    double thousandKiB = 0;
    double entryKiB = 0;
    int stepsKept = 0;
    for (int s = 0; s < sizes.size(); ++s) {
        const int n = sizes.at(s);
        std::unique_ptr<Body> body = openWindow(paths.at(s), n);
        if (!body)
            return 1;
        Body& b = *body;
        const int mid = n / 2;
        QLineEdit* field = focusField(b, mid);
        settle(200);
        rows[0].stall << longestStall([&] { QTest::keyClick(field, Qt::Key_X); }, windowMs);
        rows[1].stall << longestStall([&] { action(b, "ActionUndo")->trigger(); }, windowMs);
        rows[2].stall << longestStall([&] { b.entryForm(mid)->Cut->click(); }, windowMs);
        focusField(b, mid - 1);
        settle(200);
        rows[3].stall << longestStall([&] { action(b, "ActionPaste")->trigger(); }, windowMs);
        focusField(b, mid - 1);
        settle(200);
        rows[4].stall << longestStall([&] { action(b, "ActionMoveDown")->trigger(); }, windowMs);
        b.setTableShown(true);
        QVector<int> all(n);
        std::iota(all.begin(), all.end(), 0);
        b.scheduleTable()->selectRows(all);
        settle(500);
        rows[5].stall << longestStall(
            [&] {
                b.scheduleTable()->fillColumn(
                    ScheduleTableModel::CommentColumn, QStringLiteral("filled"));
            },
            windowMs);
        b.setTableShown(false);
        settle(500);
        rows[6].stall << longestStall([&] { b.Check->click(); }, windowMs);
        // Check findings that open a window are closed again.
        if (CheckWindow* w = b.checkWindow())
            w->hide();
        settle(200);
        rows[7].stall << longestStall([&] { b.autosaver()->saveLater(); }, windowMs);
        rows[8].stall << longestStall([&] { emit b.runSession()->overheadsChanged(); }, windowMs);

        if (n == std::min(10000, largest)) {
            // The heap of one undo step of a one-entry edit, and of 1,000
            // edits of different entries.
            b.undoStack()->clear();
            settle(200);
            QLineEdit* f = focusField(b, 10);
            const double before = heapKiB();
            f->setText(f->text() + QLatin1Char('e'));
            stepKiB = heapKiB() - before;
            const double start = heapKiB();
            for (int k = 0; k < 1000; ++k) {
                ScheduleEdit* form = b.entryForm((k * 7) % n);
                form->SampleId->setText(form->SampleId->text() + QLatin1Char('e'));
            }
            settle(200);
            thousandKiB = heapKiB() - start;
            stepsKept = b.undoStack()->count();
            // An entry's own heap: a schedule read from the file without a window.
            QVector<EntryValue> read;
            const double h0 = heapKiB();
            Csv csv;
            csv.readCsv(paths.at(s), read);
            entryKiB = (heapKiB() - h0) / n;
        }
        body.reset();
        settle(200);
    }

    std::printf("longest stall of the window's event loop (1 ms timer) within %.1f s after each "
                "action, ms\n",
        windowMs / 1000.0);
    std::printf("%-38s", "action");
    for (int n : sizes)
        std::printf(" %10d", n);
    std::printf("   largest / 4 entries\n");
    for (const Row& r : rows) {
        std::printf("%-38s", r.what);
        for (double v : r.stall)
            std::printf(" %10.1f", v);
        std::printf("   %.1f x\n", r.stall.first() > 0 ? r.stall.last() / r.stall.first() : 0.0);
    }
    std::printf("heap of an entry (read alone): %.2f KiB\n", entryKiB);
    std::printf("heap of one undo step, a one-entry edit at %d entries: %+.1f KiB (%.1f x the "
                "entry)\n",
        sizes.at(1), stepKiB, entryKiB > 0 ? stepKiB / entryKiB : 0.0);
    std::printf("heap after 1,000 edits of different entries: %+.1f KiB (%d undo steps kept)\n",
        thousandKiB, stepsKept);
    return 0;
}
