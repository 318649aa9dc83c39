// The estimates learned from a recorded history: what the reader of the
// history learns is what a learner fed the same entries and times directly
// learns, at once or on a thread of its own.
#include "execworld.h"

#include "exec/historylearning.h"
#include "exec/runsession.h"
#include "orvo/orvoclient.h"
#include "schedule/csv.h"
#include "schedule/schedulelist.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QStringList demoLines()
{
    QFile file(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv"));
    QStringList lines;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.isEmpty())
                lines << line;
        }
    }
    return lines;
}

EntryValue entryOf(const QString& line)
{
    EntryValue e = EntryValue::newEntry();
    QStringList errors;
    QStringList warnings;
    e.setValues(Csv::fieldsOfLine(line), errors, warnings);
    return e;
}

// One entry as a run records it: its step, values, outcome and the seconds
// of its phases from its start (moveEnd negative: not recorded).
struct Step
{
    int index;
    int line;
    QString outcome;
    double moveEnd;
    double start;
    double end;
};
using Run = QVector<Step>;

// Writes the runs oldest first and learns from them as the reader should:
// the entry before is the one of the step before in the same run.
Overheads recordAndLearn(RunHistory& history, const QVector<Run>& runs, const QStringList& lines,
    const Overheads& start, int maxRuns, const RunHistory::Station& station = {},
    QDateTime t
    = QDateTime(QDate(2026, 3, 28), QTime(22, 0), Qt::UTC)) // across a change to summer time
{
    OverheadLearner reference(start);
    for (int r = 0; r < runs.size(); ++r) {
        const qint64 id = history.beginRun(
            QStringLiteral("demo.csv"), QString(), QStringLiteral("window"), t, station);
        const bool learned = r >= runs.size() - maxRuns;
        const Step* before = nullptr;
        for (const Step& s : runs.at(r)) {
            const EntryValue entry = entryOf(lines.at(s.line));
            const EntryValue* previous = nullptr;
            EntryValue beforeEntry;
            if (before && before->index == s.index - 1) {
                beforeEntry = entryOf(lines.at(before->line));
                previous = &beforeEntry;
            }
            history.entryStarted(id, s.index, lines.at(s.line), t);
            if (s.moveEnd >= 0)
                history.entryPhase(
                    id, s.index, QStringLiteral("moveEnd"), t.addMSecs(qint64(s.moveEnd * 1000)));
            history.entryPhase(id, s.index, QStringLiteral("measurementStart"),
                t.addMSecs(qint64(s.start * 1000)));
            history.entryPhase(
                id, s.index, QStringLiteral("measurementEnd"), t.addMSecs(qint64(s.end * 1000)));
            history.entryEnded(id, s.index, s.outcome, QString(), t.addMSecs(qint64(s.end * 1000)));
            if (learned && s.outcome == QLatin1String("finished")) {
                EntryTiming timing;
                timing.moved = movesBefore(entry, previous);
                timing.movedKeV = timing.moved ? moveDistance(entry, previous) : 0;
                timing.toMoveEnd = s.moveEnd >= 0 ? s.moveEnd : 0;
                timing.toStart = s.start;
                timing.toEnd = s.end;
                reference.learn(entry, timing);
            }
            before = &s;
            t = t.addMSecs(qint64(s.end * 1000) + 1500);
        }
        history.endRun(id, QStringLiteral("finished"), t);
        t = t.addSecs(1800);
    }
    return reference.overheads();
}

void compareOverheads(const Overheads& got, const Overheads& expected)
{
    QCOMPARE(got.perMove, expected.perMove);
    QCOMPARE(got.perKeV, expected.perKeV);
    QCOMPARE(got.perPoint, expected.perPoint);
    QCOMPARE(got.perEntry, expected.perEntry);
    QCOMPARE(got.timeScale, expected.timeScale);
}

} // namespace

Q_DECLARE_METATYPE(Run)

class TestHistoryLearning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void learnsWhatTheEntriesTaught_data();
    void learnsWhatTheEntriesTaught();
    void windowLearnsOnAThreadOfItsOwn();
    void learnsFromItsStationOnly();
    void learnsFromItsBeamlineOnly();

private:
    QStringList lines;
};

void TestHistoryLearning::initTestCase()
{
    QVERIFY(ExecWorld::loadReferenceData());
    lines = demoLines();
    QVERIFY(lines.size() >= 4);
    for (const QString& line : qAsConst(lines)) {
        EntryValue e = EntryValue::newEntry();
        QStringList errors;
        QStringList warnings;
        QVERIFY2(
            e.setValues(Csv::fieldsOfLine(line), errors, warnings), qPrintable(errors.join(' ')));
    }
}

void TestHistoryLearning::learnsWhatTheEntriesTaught_data()
{
    QTest::addColumn<QVector<Run>>("runs");
    const QString ok = QStringLiteral("finished");
    // Copper, copper oxide (no move), iron (a move of about 2 keV), lead.
    const Run mixed = { { 0, 0, ok, 4.2, 5.0, 400.0 }, { 1, 1, ok, -1, 0.8, 180.0 },
        { 2, 2, ok, 9.5, 10.5, 2000.0 }, { 3, 3, ok, 21.0, 22.4, 1500.0 } };
    QTest::newRow("runs of moves and measurements") << QVector<Run> { mixed, mixed,
        { { 0, 3, ok, 6.0, 7.1, 1200.0 }, { 1, 0, ok, 30.2, 31.0, 390.0 } } };
    // The entry run again does not follow the one before; the next follows it.
    QTest::newRow("an entry measured twice") << QVector<Run> { { { 0, 0, ok, 4.0, 4.9, 410.0 },
        { 1, 2, QStringLiteral("stopped"), 7.0, 8.0, 9.0 }, { 1, 2, ok, 8.8, 9.9, 2100.0 },
        { 2, 3, ok, 20.0, 21.0, 1490.0 } } };
    // A failed entry teaches nothing but leaves the axis where it moved it.
    QTest::newRow("failed entries")
        << QVector<Run> { { { 0, 2, QStringLiteral("failed"), 9.0, 10.0, 11.0 },
               { 1, 3, ok, 19.5, 20.5, 1510.0 }, { 2, 0, ok, 26.0, 27.0, 405.0 } } };
    // Only the 20 newest runs count: the two oldest would teach absurd figures.
    QVector<Run> many { { { 0, 0, ok, 500.0, 900.0, 9000.0 } },
        { { 0, 2, ok, 800.0, 801.0, 99.0 } } };
    for (int i = 0; i < 20; ++i)
        many << Run { { 0, i % 4, ok, 4.0 + i, 5.0 + i, 300.0 + 40 * i },
            { 1, (i + 1) % 4, ok, 3.0 + i / 2.0, 4.0 + i / 2.0, 600.0 - 10 * i } };
    QTest::newRow("the 20 newest of 22 runs") << many;
}

void TestHistoryLearning::learnsWhatTheEntriesTaught()
{
    QFETCH(QVector<Run>, runs);
    QTemporaryDir dir;
    RunHistory history;
    QVERIFY(history.open(dir.filePath(QStringLiteral("history.sqlite"))));
    Overheads start;
    start.perKeV = 0.5;
    start.perPoint = 0.01;
    const Overheads expected = recordAndLearn(history, runs, lines, start, 20);

    compareOverheads(overheadsFromHistory(history, start), expected);
    if (QTest::currentTestFailed())
        return;
    // A reader of its own sees the same.
    RunHistory reader;
    QVERIFY(reader.openToRead(history.path()));
    compareOverheads(overheadsFromHistory(reader, start), expected);
}

void TestHistoryLearning::windowLearnsOnAThreadOfItsOwn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    const QString ok = QStringLiteral("finished");
    const Run run = { { 0, 0, ok, 4.2, 5.0, 400.0 }, { 1, 2, ok, 9.5, 10.5, 2000.0 },
        { 2, 3, ok, 21.0, 22.4, 1500.0 } };

    OrvoClient client;
    ScheduleList list;
    RunSettings settings;
    settings.historyFile = path;
    RunSession session(&client, settings, { &list });
    session.setLearning(false);
    const Overheads start = session.overheads();
    Overheads expected;
    {
        RunHistory history;
        QVERIFY(history.open(path));
        // Runs measured where the session measures.
        expected = recordAndLearn(history, { run, run }, lines, start, 20, session.station());
    }
    QVERIFY2(expected.perMove != start.perMove && expected.timeScale != start.timeScale,
        "the runs must teach something");

    QSignalSpy changed(&session, &RunSession::overheadsChanged);
    QVERIFY(session.learnFromHistory(RunSession::Learning::InBackground));
    // The caller's thread did not read the history: the figures come later.
    QCOMPARE(changed.count(), 0);
    compareOverheads(session.overheads(), start);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(changed.wait(20000));
    QCOMPARE(changed.count(), 1);
    compareOverheads(session.overheads(), expected);
    if (QTest::currentTestFailed())
        return;

    // Learning at once learns the same.
    session.setOverheads(start);
    QVERIFY(session.learnFromHistory());
    QCOMPARE(changed.count(), 2);
    compareOverheads(session.overheads(), expected);
}

void TestHistoryLearning::learnsFromItsStationOnly()
{
    QTemporaryDir dir;
    RunHistory history;
    QVERIFY(history.open(dir.filePath(QStringLiteral("history.sqlite"))));
    const QString ok = QStringLiteral("finished");
    const Run slow = { { 0, 0, ok, 4.2, 5.0, 400.0 }, { 1, 1, ok, -1, 0.8, 180.0 },
        { 2, 2, ok, 9.5, 10.5, 2000.0 }, { 3, 3, ok, 21.0, 22.4, 1500.0 } };
    // The simulated target measures everything in moments.
    const Run fast = { { 0, 0, ok, 0.1, 0.1, 0.2 }, { 1, 1, ok, -1, 0.1, 0.2 },
        { 2, 2, ok, 0.1, 0.1, 0.2 }, { 3, 3, ok, 0.1, 0.1, 0.2 } };
    const RunHistory::Station beamline { QStringLiteral("bl-relay:6057"), QStringLiteral("Dormik"),
        QString() };
    const RunHistory::Station demo { QStringLiteral("127.0.0.1:6057"), QStringLiteral("Dormik"),
        QString() };
    const Overheads start;
    const QDateTime t(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
    const Overheads atBeamline
        = recordAndLearn(history, { slow, slow }, lines, start, 20, beamline, t);
    // Later demo runs do not teach the beamline's figures, nor the other way round.
    const Overheads atDemo
        = recordAndLearn(history, { fast, fast, fast }, lines, start, 20, demo, t.addDays(1));
    QVERIFY(atBeamline.timeScale > 0.5);
    QVERIFY(atDemo.timeScale < 0.1);
    compareOverheads(overheadsFromHistory(history, start, 20, &beamline), atBeamline);
    compareOverheads(overheadsFromHistory(history, start, 20, &demo), atDemo);
    const RunHistory::Station elsewhere { QStringLiteral("bl-relay:6057"), QStringLiteral("Vask"),
        QString() };
    compareOverheads(overheadsFromHistory(history, start, 20, &elsewhere), start);
}

void TestHistoryLearning::learnsFromItsBeamlineOnly()
{
    // A facility's one history: two beamlines whose relay and target go by
    // the same names, and a run recorded before runs had beamlines.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    RunHistory history;
    QVERIFY(history.open(path));
    const QString ok = QStringLiteral("finished");
    const Run slow = { { 0, 0, ok, 4.2, 5.0, 400.0 }, { 1, 1, ok, -1, 0.8, 180.0 },
        { 2, 2, ok, 9.5, 10.5, 2000.0 }, { 3, 3, ok, 21.0, 22.4, 1500.0 } };
    const Run fast = { { 0, 0, ok, 0.1, 0.1, 0.2 }, { 1, 1, ok, -1, 0.1, 0.2 },
        { 2, 2, ok, 0.1, 0.1, 0.2 }, { 3, 3, ok, 0.1, 0.1, 0.2 } };
    const QString relay = QStringLiteral("localhost:6057");
    const QString target = QStringLiteral("Dormik");
    const RunHistory::Station one { relay, target, QStringLiteral("BL01") };
    const RunHistory::Station two { relay, target, QStringLiteral("BL02") };
    const Overheads start;
    const QDateTime t(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
    const Overheads atOne = recordAndLearn(history, { slow, slow }, lines, start, 20, one, t);
    const Overheads atTwo
        = recordAndLearn(history, { fast, fast, fast }, lines, start, 20, two, t.addDays(1));
    QVERIFY(atOne.timeScale > 0.5);
    QVERIFY(atTwo.timeScale < 0.1);
    compareOverheads(overheadsFromHistory(history, start, 20, &one), atOne);
    compareOverheads(overheadsFromHistory(history, start, 20, &two), atTwo);
    const RunHistory::Station three { relay, target, QStringLiteral("BL03") };
    compareOverheads(overheadsFromHistory(history, start, 20, &three), start);

    // A run from before beamlines were recorded teaches whichever reads it.
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(
            query.exec(QStringLiteral("UPDATE runs SET beamline = NULL WHERE beamline = 'BL01'")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    compareOverheads(overheadsFromHistory(history, start, 20, &three), atOne);
}

QTEST_MAIN(TestHistoryLearning)
#include "tst_historylearning.moc"
