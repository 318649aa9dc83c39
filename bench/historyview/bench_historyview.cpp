// The History window over a large history beside a plain QSqlQueryModel in a
// QTableView over the same table, in the same run: opening the window (shown
// and painted), Refresh, hiding and showing it again, and selecting the
// newest run (its entries shown). Each action is timed from the call to the
// end of a full paint of the window with no event left waiting; the median
// of the repeats is shown.
//
//   bench_historyview [runs entries-per-run]... [-r repeats] [-read]
//   (-read: only the runs read back, not the windows)
//   (default: 10000 runs of 4 entries, then 100 runs of 1000; 5 repeats;
//   offscreen unless a display is set)
#include "historyfill.h"

#include "ui/historywindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Brings the widget to a fully painted state before a timing ends. grab() renders it with its
// children at once, whatever the platform would have painted by then, and the picture is thrown
// away. The last round handles events that the painting posted.
void settle(QWidget* w)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    (void)w->grab();
    QCoreApplication::processEvents();
}

double timed(const std::function<void()>& action)
{
    QElapsedTimer t;
    t.start();
    action();
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Figures
{
    std::vector<double> open, refresh, hideShow, select;
};

// The reference: two plain models over the tables, each in a QTableView.
class PlainWindow : public QWidget
{
public:
    explicit PlainWindow(const QSqlDatabase& db)
        : db(db)
    {
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(&runsView);
        layout->addWidget(&entriesView);
        runsView.setModel(&runs);
        entriesView.setModel(&entries);
        // Filled here, so that the time to open includes the first query.
        refresh();
    }
    void refresh()
    {
        // SQLite does not tell the number of rows in advance, so the model fetches them in batches
        // as the view asks for more, and a refresh does not read all 10,000 runs.
        runs.setQuery(QStringLiteral("SELECT started, ended, schedule_file, outcome, started_by"
                                     " FROM runs ORDER BY id DESC"),
            db);
    }
    void select(qint64 run)
    {
        entries.setQuery(QStringLiteral("SELECT entry_index, started, ended, outcome, reason,"
                                        " values_line FROM entries WHERE run = %1 ORDER BY id")
                             .arg(run),
            db);
    }

private:
    // Members are destroyed in reverse order: the views before their models, the models before the
    // connection handle. The views are also children of this widget; being gone before QWidget's
    // destructor runs, they are not deleted twice.
    QSqlDatabase db;
    QSqlQueryModel runs;
    QSqlQueryModel entries;
    QTableView runsView;
    QTableView entriesView;
};

// Above 1 the History window is the slower one: 30 ms beside 20 ms gives 1.50 x. A plain median of
// 0 prints 0.
void report(const char* what, const std::vector<double>& ours, const std::vector<double>& plain)
{
    const double a = median(ours);
    const double b = median(plain);
    std::printf("  %-14s History window %9.1f ms   plain QSqlQueryModel %8.1f ms   ratio %6.2f x\n",
        what, a, b, b > 0 ? a / b : 0.0);
}

bool measure(const QString& dirPath, int runs, int entries, int repeats, bool windows)
{
    const QString path = dirPath + QStringLiteral("/history-%1x%2.sqlite").arg(runs).arg(entries);
    QElapsedTimer fillTime;
    fillTime.start();
    if (!benchsupport::fillHistory(path, runs, entries)) {
        std::fprintf(stderr, "bench_historyview: cannot write the history\n");
        return false;
    }
    std::printf("%d runs of %d entries (written in %.1f s):\n", runs, entries,
        double(fillTime.elapsed()) / 1000);

    RunHistory history;
    if (!history.open(path))
        return false;
    const QString connection = QStringLiteral("plain-%1x%2").arg(runs).arg(entries);
    Figures ours;
    Figures plain;
    std::vector<double> readRuns;
    std::vector<double> readText;
    int rowsRead = 0;
    {
        // The block around this handle ends before removeDatabase(), since Qt wants the handles
        // and queries on a connection gone by then, the copies in the plain windows included.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open())
            return false;
        const QSize size(1000, 700);
        // With -read this loop makes no pass. Otherwise each repeat builds new windows, so no
        // selection carries over from the one before, and they are destroyed outside the timings.
        for (int i = 0; windows && i < repeats; ++i) {
            // Alternated, so that both see the same state of the machine.
            std::unique_ptr<HistoryWindow> w;
            ours.open.push_back(timed([&] {
                w = std::make_unique<HistoryWindow>(&history);
                w->resize(size);
                w->show();
                settle(w.get());
            }));
            std::unique_ptr<PlainWindow> p;
            plain.open.push_back(timed([&] {
                p = std::make_unique<PlainWindow>(db);
                p->resize(size);
                p->show();
                settle(p.get());
            }));
            ours.refresh.push_back(timed([&] {
                // Goes through the button, so the timing covers what a user's click sets off.
                w->Refresh->click();
                settle(w.get());
            }));
            plain.refresh.push_back(timed([&] {
                p->refresh();
                settle(p.get());
            }));
            ours.hideShow.push_back(timed([&] {
                w->hide();
                // Lets the hiding be worked off first, so that the show() after it starts from a
                // hidden window.
                QCoreApplication::processEvents();
                w->show();
                settle(w.get());
            }));
            plain.hideShow.push_back(timed([&] {
                p->hide();
                QCoreApplication::processEvents();
                p->show();
                settle(p.get());
            }));
            ours.select.push_back(timed([&] {
                // The number of runs doubles as the newest run's id, which holds when ids count up
                // from 1: of 100 runs, run 100 is selected.
                w->selectRun(runs);
                settle(w.get());
            }));
            plain.select.push_back(timed([&] {
                p->select(runs);
                settle(p.get());
            }));
        }
        // Every run read back with its times converted, beside the same rows
        // read as text.
        for (int i = 0; i < repeats; ++i) {
            readRuns.push_back(timed([&] { rowsRead = history.runs().size(); }));
            readText.push_back(timed([&] {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                q.exec(QStringLiteral("SELECT id, started, ended, schedule_file, schedule_sha256,"
                                      " outcome, started_by FROM runs ORDER BY id DESC"));
                int n = 0;
                // Summing the lengths makes sure both time columns are fetched as text, without
                // converting them to times.
                while (q.next())
                    n += q.value(1).toString().size() + q.value(2).toString().size();
                if (n == 0)
                    std::fprintf(stderr, "no runs read\n");
            }));
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (windows) {
        report("open", ours.open, plain.open);
        report("Refresh", ours.refresh, plain.refresh);
        report("hide/show", ours.hideShow, plain.hideShow);
        report("select a run", ours.select, plain.select);
    }
    // Each run has two times, started and ended, so 40 ms for 10,000 runs gives 2.00 us a time.
    // Reading the rows is in that figure too; the text median beside it shows how much reading
    // alone takes.
    std::printf("  %-14s RunHistory::runs() %5.1f ms for %d runs (%.2f us a time)   the rows as"
                " text %5.1f ms\n",
        "read back", median(readRuns), rowsRead, median(readRuns) * 1000 / (2.0 * rowsRead),
        median(readText));
    // Output into a pipe or file is buffered, so this brings out each size's figures before the
    // next size starts.
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, whose constructor picks the platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int repeats = 5;
    bool windows = true;
    std::vector<std::pair<int, int>> sizes;
    // Plain arguments are taken in pairs: "50 20 -r 3" gives one size of 50 runs of 20 entries,
    // and 3 repeats. A last number without a partner is passed over.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-read") == 0) {
            windows = false;
        } else if (qstrcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (i + 1 < argc) {
            sizes.emplace_back(
                std::max(1, std::atoi(argv[i])), std::max(1, std::atoi(argv[i + 1])));
            ++i;
        }
    }
    if (sizes.empty())
        sizes = { { 10000, 4 }, { 100, 1000 } };
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("History window beside a plain QSqlQueryModel + QTableView, median of %d,"
                " platform %s:\n",
        repeats,
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData());
    // The sizes share one folder, kept apart by their file names. The first size that fails ends
    // the benchmark, with the figures of the earlier ones already printed.
    for (const auto& s : sizes) {
        if (!measure(dir.path(), s.first, s.second, repeats, windows))
            return 1;
    }
    return 0;
}
