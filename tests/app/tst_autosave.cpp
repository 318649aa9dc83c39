#include "app/autosave.h"

#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/csv.h"
#include "schedule/schedulelist.h"
#include "tests/common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace {

EntryValue entryFor(const QString& sample, const QString& comment)
{
    EntryValue entry = EntryValue::newEntry();
    entry.sampleId = sample;
    entry.comment = comment;
    return entry;
}

QVector<QStringList> valuesOf(const QVector<EntryValue>& entries)
{
    QVector<QStringList> values;
    for (const EntryValue& entry : entries)
        values << entry.getValues();
    return values;
}

QVector<EntryValue> readBack(const QString& path)
{
    QVector<EntryValue> entries;
    Csv csv;
    if (!csv.readCsv(path, entries))
        return {};
    return entries;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the marker in the folder another process id, as if that process
// had written it.
bool setMarkerPid(const QString& folder, qint64 pid)
{
    const QString path = Autosave::markerFileIn(folder);
    QString text = QString::fromUtf8(bytesOf(path));
    const QRegularExpression pidLine(
        QStringLiteral("^pid=\\d+$"), QRegularExpression::MultilineOption);
    if (!text.contains(pidLine))
        return false;
    text.replace(pidLine, QStringLiteral("pid=%1").arg(pid));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) > 0;
}

} // namespace

class TestAutosave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void changesAreSavedAfterTheDelay();
    void userFileIsUntouched();
    void crashedSessionCanBeRecovered_data();
    void crashedSessionCanBeRecovered();
    void nothingToRecover_data();
    void nothingToRecover();
    void failedSaveIsReportedOnce_data();
    void failedSaveIsReportedOnce();

private:
    // A schedule of the given entries.
    static void fill(ScheduleList& list, int count);
};

void TestAutosave::initTestCase()
{
    Q_INIT_RESOURCE(tarvoq);
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
    testsupport::fillOptionTables();
    crystals.clear();
    crystals.addLine(QStringLiteral("Si(111) 3.13553 1900 20000 Si111"));
    crystals.addLine(QStringLiteral("Si(311) 1.63747 3700 40000 Si311"));
    // A write past a lowered file-size limit must fail, not end the test.
    ::signal(SIGXFSZ, SIG_IGN);
}

void TestAutosave::fill(ScheduleList& list, int count)
{
    for (int i = 0; i < count; ++i)
        list.append(entryFor(QStringLiteral("S-%1").arg(i), QStringLiteral("entry %1").arg(i)));
}

void TestAutosave::changesAreSavedAfterTheDelay()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data/tarvoq"));
    ScheduleList list;
    fill(list, 2);
    Autosave autosave(&list, folder);
    autosave.setDelay(50);
    // The folder is made when the session begins, with the schedule as it is.
    QVERIFY(autosave.begin());
    QCOMPARE(valuesOf(readBack(autosave.autosaveFile())), valuesOf(list.values()));

    QSignalSpy saved(&autosave, &Autosave::saved);
    list.append(entryFor(QStringLiteral("S-new"), QStringLiteral("added, with a, comma")));
    list.setValue(0, entryFor(QStringLiteral("S-0"), QStringLiteral("edited\nover two lines")));
    // Nothing is written while the changes go on; one save follows them all.
    QCOMPARE(saved.count(), 0);
    QVERIFY(autosave.isSavePending());
    QTRY_COMPARE(saved.count(), 1);
    QVERIFY(!autosave.isSavePending());

    const QVector<EntryValue> back = readBack(autosave.autosaveFile());
    QCOMPARE(back.size(), 3);
    QCOMPARE(back.at(0).comment, QStringLiteral("edited over two lines"));
    QCOMPARE(back.at(2).comment, QStringLiteral("added, with a, comma"));
    QCOMPARE(back.at(1).getValues(), list.at(1).getValues());
    QCOMPARE(back.at(2).getValues(), list.at(2).getValues());
}

void TestAutosave::userFileIsUntouched()
{
    QTemporaryDir userDir;
    QTemporaryDir dataDir;
    QVERIFY(userDir.isValid() && dataDir.isValid());
    const QString userFile = userDir.filePath(QStringLiteral("beamtime.csv"));
    ScheduleList list;
    fill(list, 2);
    Csv csv;
    QVERIFY(csv.writeCsv(userFile, list.values()));
    const QByteArray before = bytesOf(userFile);

    Autosave autosave(&list, dataDir.path());
    autosave.setDelay(20);
    QVERIFY(autosave.begin());
    QSignalSpy saved(&autosave, &Autosave::saved);
    list.setValue(1, entryFor(QStringLiteral("S-1"), QStringLiteral("changed after loading")));
    QTRY_COMPARE(saved.count(), 1);
    autosave.end();

    QCOMPARE(bytesOf(userFile), before);
    QCOMPARE(QDir(userDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("beamtime.csv") });
}

void TestAutosave::crashedSessionCanBeRecovered_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("process that has ended") << QStringLiteral("ended");
    QTest::newRow("process id no system gives out") << QStringLiteral("impossible");
    QTest::newRow("process id taken by another program") << QStringLiteral("reused");
}

void TestAutosave::crashedSessionCanBeRecovered()
{
    QFETCH(QString, writer);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScheduleList list;
    fill(list, 3);
    {
        Autosave crashed(&list, dir.path());
        QVERIFY(crashed.begin());
        crashed.setRunPosition(1);
        // The session is left without end(), as a crash leaves it.
    }

    QProcess other;
    qint64 pid = 0;
    if (writer == QLatin1String("impossible")) {
        pid = qint64(1) << 40;
    } else {
        other.start(QStringLiteral("sh"),
            { QStringLiteral("-c"),
                writer == QLatin1String("ended") ? QStringLiteral("exit 0")
                                                 : QStringLiteral("exec sleep 60") });
        QVERIFY(other.waitForStarted());
        pid = other.processId();
        if (writer == QLatin1String("ended"))
            QVERIFY(other.waitForFinished());
    }
    QVERIFY(setMarkerPid(dir.path(), pid));

    ScheduleList fresh;
    Autosave autosave(&fresh, dir.path());
    const bool available = Autosave::recoveryAvailable(dir.path());
    const QString recoveryFile = autosave.recoveryFile();
    const int position = autosave.recoveryRunPosition();
    QVector<EntryValue> restored;
    const bool ok = autosave.restore(restored);
    if (other.state() != QProcess::NotRunning) {
        other.kill();
        other.waitForFinished();
    }

    QVERIFY(available);
    QCOMPARE(recoveryFile, autosave.autosaveFile());
    QCOMPARE(position, 1);
    QVERIFY(ok);
    QCOMPARE(valuesOf(restored), valuesOf(list.values()));
}

void TestAutosave::nothingToRecover_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<bool>("folderEmpty");
    QTest::newRow("session still running") << QStringLiteral("running") << false;
    QTest::newRow("session ended cleanly") << QStringLiteral("ended") << true;
    QTest::newRow("crashed session discarded") << QStringLiteral("discarded") << true;
    QTest::newRow("crashed session with an empty schedule") << QStringLiteral("empty") << false;
    QTest::newRow("autosave without a session marker") << QStringLiteral("unmarked") << false;
}

void TestAutosave::nothingToRecover()
{
    QFETCH(QString, session);
    QFETCH(bool, folderEmpty);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScheduleList list;
    if (session != QLatin1String("empty"))
        fill(list, 2);
    auto first = std::make_unique<Autosave>(&list, dir.path());
    QVERIFY(first->begin());
    if (session == QLatin1String("ended"))
        first->end();
    if (session != QLatin1String("running")) {
        first.reset();
        // No system gives out such a process id: the marker's writer is gone.
        QVERIFY(!QFile::exists(Autosave::markerFileIn(dir.path()))
            || setMarkerPid(dir.path(), qint64(1) << 40));
    }
    if (session == QLatin1String("unmarked"))
        QVERIFY(QFile::remove(Autosave::markerFileIn(dir.path())));

    ScheduleList fresh;
    Autosave second(&fresh, dir.path());
    if (session == QLatin1String("discarded")) {
        QVERIFY(Autosave::recoveryAvailable(dir.path()));
        second.discardRecovery();
    }

    QVERIFY(!Autosave::recoveryAvailable(dir.path()));
    QVERIFY(second.recoveryFile().isEmpty());
    QCOMPARE(second.recoveryRunPosition(), -1);
    QVector<EntryValue> restored;
    QVERIFY(!second.restore(restored));
    QVERIFY(restored.isEmpty());
    QCOMPARE(QDir(dir.path()).isEmpty(), folderEmpty);
    // A running session keeps its files whatever another one asks.
    if (session == QLatin1String("running")) {
        second.discardRecovery();
        QVERIFY(QFile::exists(first->autosaveFile()));
        QVERIFY(QFile::exists(first->markerFile()));
        QVERIFY(!second.begin());
    }
}

void TestAutosave::failedSaveIsReportedOnce_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("folder below a regular file") << false;
    QTest::newRow("disk full") << true;
}

void TestAutosave::failedSaveIsReportedOnce()
{
    QFETCH(bool, diskFull);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Permissions do not stop root; a folder below a file cannot be made by anyone.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not a folder\n") > 0);
    }
    const QString folder
        = diskFull ? dir.filePath(QStringLiteral("full")) : blocker + QStringLiteral("/tarvoq");
    ScheduleList list;
    fill(list, 2);

    Autosave autosave(&list, folder);
    autosave.setDelay(10);
    QSignalSpy problems(&autosave, &Autosave::problem);
    {
        std::unique_ptr<testsupport::FileSizeLimit> limit;
        if (diskFull) {
            limit = std::make_unique<testsupport::FileSizeLimit>(16);
            QVERIFY(limit->ok);
        }
        QVERIFY(!autosave.begin());
        for (int i = 0; i < 3; ++i) {
            list.setValue(
                i % 2, entryFor(QStringLiteral("S-x"), QStringLiteral("change %1").arg(i)));
            QVERIFY(autosave.isSavePending());
            QTRY_VERIFY(!autosave.isSavePending());
        }
        autosave.setRunPosition(1);
        QVERIFY(!autosave.saveNow());
    }

    QCOMPARE(problems.count(), 1);
    QVERIFY2(problems.at(0).at(0).toString().contains(QDir::toNativeSeparators(folder)),
        qPrintable(problems.at(0).at(0).toString()));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).comment, QStringLiteral("change 2"));
    QCOMPARE(list.at(1).comment, QStringLiteral("change 1"));
    QCOMPARE(bytesOf(blocker), QByteArray("not a folder\n"));
    QVERIFY(!QFileInfo(autosave.autosaveFile()).size());
}

QTEST_MAIN(TestAutosave)
#include "tst_autosave.moc"
