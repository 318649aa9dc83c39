#include "app/autosave.h"

#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/csv.h"
#include "schedule/schedulelist.h"
#include "tests/common/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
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

// Gives a session's lock another process id, as if that process held it.
bool setLockPid(const QString& lockFile, qint64 pid)
{
    QStringList lines = QString::fromUtf8(bytesOf(lockFile)).split(QLatin1Char('\n'));
    if (lines.size() < 3 || lines.first().toLongLong() <= 0)
        return false;
    lines[0] = QString::number(pid);
    QFile f(lockFile);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && f.write(lines.join(QLatin1Char('\n')).toUtf8()) > 0;
}

// This program run as a session of its own: it begins an autosave of three
// entries in the folder the variable names, stands at the second entry of a
// run, says "ready" and waits to be killed.
const char* const childVar = "TARVOQ_AUTOSAVE_TEST_CHILD";

const QStringList childSamples
    = { QStringLiteral("C-0"), QStringLiteral("C-1"), QStringLiteral("C-2") };
const QString childScheduleFile = QStringLiteral("/beam, time/night 3.csv");

int runChildSession(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!xrayData.read(QStringLiteral(":XrayDataBase2.txt")))
        return 2;
    testsupport::fillOptionTables();
    ScheduleList list;
    for (const QString& sample : childSamples) {
        EntryValue entry = entryFor(sample, QStringLiteral("from the child"));
        // The first and the last are ticked to run.
        entry.exec = sample != childSamples.at(1);
        list.append(entry);
    }
    Autosave autosave(&list, QString::fromLocal8Bit(qgetenv(childVar)));
    autosave.setScheduleFile(childScheduleFile);
    if (!autosave.begin())
        return 3;
    autosave.setRunPosition(1);
    std::printf("ready %s\n", qPrintable(autosave.lockFile()));
    std::fflush(stdout);
    return app.exec();
}

// Starts a child session in folder; returns its lock file once it is ready.
QString startChildSession(testsupport::ChildProcess& child, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVar), folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForStarted())
        return QString();
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    const QString line = QString::fromLocal8Bit(out).trimmed();
    return line.startsWith(QLatin1String("ready ")) ? line.mid(6) : QString();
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
    void sessionsKeepTheirOwnFiles();
    void lockNamingThisProcessIdIsStaleWithoutHolder();
    void nothingToRecover_data();
    void nothingToRecover();
    void filesAreTheOwnersAlone_data();
    void filesAreTheOwnersAlone();
    void failedSaveIsReportedOnce_data();
    void failedSaveIsReportedOnce();
    void writeOffTheThreadKeepsTheLastChange();
    void leaveDuringAWriteKeepsItsReason();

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

    // A tick alone is a change the marker keeps.
    EntryValue ticked = list.at(2);
    ticked.exec = true;
    list.setValue(2, ticked);
    QTRY_COMPARE(saved.count(), 2);
    QFile marker(autosave.markerFile());
    QVERIFY(marker.open(QIODevice::ReadOnly | QIODevice::Text));
    QVERIFY(QString::fromUtf8(marker.readAll())
                .split(QLatin1Char('\n'))
                .contains(QStringLiteral("exec=3")));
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
    QTest::addColumn<QString>("end");
    QTest::newRow("process killed") << QStringLiteral("killed");
    QTest::newRow("lock's process id taken by another program") << QStringLiteral("reused");
}

void TestAutosave::crashedSessionCanBeRecovered()
{
    QFETCH(QString, end);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    testsupport::ChildProcess child;
    const QString lock = startChildSession(child, dir.path());
    QVERIFY(!lock.isEmpty());

    // While its process lives, the session is nobody's to recover.
    {
        ScheduleList fresh;
        Autosave autosave(&fresh, dir.path());
        QVERIFY(!autosave.claimRecovery());
        QVERIFY(autosave.recoveryFile().isEmpty());
    }

    child.kill();
    QVERIFY(child.waitForFinished());
    // The killed process left its lock behind.
    QVERIFY(QFile::exists(lock));
    QProcess other;
    if (end == QLatin1String("reused")) {
        other.start(QStringLiteral("sleep"), { QStringLiteral("60") });
        QVERIFY(other.waitForStarted());
        QVERIFY(setLockPid(lock, other.processId()));
    }

    ScheduleList fresh;
    Autosave autosave(&fresh, dir.path());
    const bool claimed = autosave.claimRecovery();
    QVector<EntryValue> restored { entryFor(QStringLiteral("gone"), QString()) };
    const bool ok = autosave.restore(restored);
    if (other.state() != QProcess::NotRunning) {
        other.kill();
        other.waitForFinished();
    }

    QVERIFY(claimed);
    QCOMPARE(autosave.recoveryRunPosition(), 1);
    QCOMPARE(autosave.recoveryScheduleFile(), childScheduleFile);
    QVERIFY(autosave.recoveryStarted().isValid());
    QVERIFY(ok);
    QStringList samples;
    QVector<bool> ticked;
    for (const EntryValue& entry : restored) {
        samples << entry.sampleId;
        ticked << entry.exec;
    }
    QCOMPARE(samples, childSamples);
    // The Exec ticks, which the schedule file does not hold, come back too.
    QCOMPARE(ticked, (QVector<bool> { true, false, true }));

    // The restored entries become this session's; the crashed one's files go
    // once they are written here, and nothing is offered again.
    fresh.appendValues(restored);
    QVERIFY(autosave.begin());
    QVERIFY(!autosave.hasRecovery());
    QVERIFY(!QFile::exists(lock));
    QCOMPARE(valuesOf(readBack(autosave.autosaveFile())), valuesOf(restored));
    ScheduleList later;
    QVERIFY(!Autosave(&later, dir.path()).claimRecovery());
}

void TestAutosave::sessionsKeepTheirOwnFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScheduleList firstList;
    fill(firstList, 3);
    auto first = std::make_unique<Autosave>(&firstList, dir.path());
    QVERIFY(first->begin());
    first->setRunPosition(2);

    // A second window in the same folder saves beside the first, and closing
    // it leaves the first one's copy, marker and lock alone.
    ScheduleList secondList;
    fill(secondList, 1);
    {
        Autosave second(&secondList, dir.path());
        QVERIFY(!second.claimRecovery());
        QVERIFY(second.begin());
        QVERIFY(second.autosaveFile() != first->autosaveFile());
        QCOMPARE(readBack(second.autosaveFile()).size(), 1);
        second.end();
        QVERIFY(!QFile::exists(second.autosaveFile()));
    }
    QCOMPARE(valuesOf(readBack(first->autosaveFile())), valuesOf(firstList.values()));
    QVERIFY(QFile::exists(first->markerFile()));
    QVERIFY(QFile::exists(first->lockFile()));

    // The first window goes without its clean end, as a crash leaves it.
    first.reset();

    // One window holds the crashed session; another one started meanwhile is
    // not offered it too.
    ScheduleList thirdList;
    Autosave third(&thirdList, dir.path());
    QVERIFY(third.claimRecovery());
    QCOMPARE(third.recoveryRunPosition(), 2);
    ScheduleList fourthList;
    Autosave fourth(&fourthList, dir.path());
    QVERIFY(!fourth.claimRecovery());
    // Let go unanswered, it is offered again.
    third.end();
    QVERIFY(fourth.claimRecovery());
    QVector<EntryValue> restored;
    QVERIFY(fourth.restore(restored));
    QCOMPARE(valuesOf(restored), valuesOf(firstList.values()));
}

void TestAutosave::lockNamingThisProcessIdIsStaleWithoutHolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScheduleList crashedList;
    fill(crashedList, 2);
    ScheduleList livingList;
    fill(livingList, 1);
    auto crashed = std::make_unique<Autosave>(&crashedList, dir.path());
    QVERIFY(crashed->begin());
    const QString crashedLock = crashed->lockFile();
    const QByteArray lockText = bytesOf(crashedLock);
    crashed.reset();
    // An earlier process that had this one's id left its lock behind, as
    // after a restart that gives out the same ids again.
    {
        QFile f(crashedLock);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(lockText) == lockText.size());
    }
    // A session of this process that still runs is not taken for one.
    Autosave living(&livingList, dir.path());
    QVERIFY(living.begin());

    ScheduleList freshList;
    Autosave fresh(&freshList, dir.path());
    QVERIFY(fresh.claimRecovery());
    QVector<EntryValue> restored;
    QVERIFY(fresh.restore(restored));
    QCOMPARE(valuesOf(restored), valuesOf(crashedList.values()));
    ScheduleList otherList;
    QVERIFY(!Autosave(&otherList, dir.path()).claimRecovery());
    QVERIFY(QFile::exists(living.autosaveFile()));
}

void TestAutosave::nothingToRecover_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<bool>("folderEmpty");
    QTest::newRow("session still running") << QStringLiteral("running") << false;
    QTest::newRow("session ended cleanly") << QStringLiteral("ended") << true;
    QTest::newRow("crashed session discarded") << QStringLiteral("discarded") << true;
    QTest::newRow("crashed session with an empty schedule is tidied away")
        << QStringLiteral("empty") << true;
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
    const QString firstMarker = first->markerFile();
    if (session == QLatin1String("ended"))
        first->end();
    // Gone without end(), the session has crashed.
    if (session != QLatin1String("running"))
        first.reset();
    if (session == QLatin1String("unmarked"))
        QVERIFY(QFile::remove(firstMarker));

    ScheduleList fresh;
    Autosave second(&fresh, dir.path());
    if (session == QLatin1String("discarded")) {
        QVERIFY(second.claimRecovery());
        second.discardRecovery();
    }

    QVERIFY(!second.claimRecovery());
    QVERIFY(second.recoveryFile().isEmpty());
    QCOMPARE(second.recoveryRunPosition(), -1);
    QCOMPARE(second.recoveryScheduleFile(), QString());
    QVector<EntryValue> restored;
    QVERIFY(!second.restore(restored));
    QVERIFY(restored.isEmpty());
    QCOMPARE(QDir(dir.path()).isEmpty(), folderEmpty);
    // A running session keeps its files whatever another one asks.
    if (session == QLatin1String("running")) {
        second.discardRecovery();
        QVERIFY(QFile::exists(first->autosaveFile()));
        QVERIFY(QFile::exists(first->markerFile()));
        QVERIFY(QFile::exists(first->lockFile()));
    }
}

void TestAutosave::filesAreTheOwnersAlone_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("umask letting everyone read and write") << 0000;
    QTest::newRow("usual umask") << 0022;
    QTest::newRow("umask taking the owner's write bit") << 0277;
}

void TestAutosave::filesAreTheOwnersAlone()
{
    QFETCH(int, mask);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data/tarvoq"));
    ScheduleList list;
    fill(list, 2);
    Autosave autosave(&list, folder);
    autosave.setDelay(10);
    {
        testsupport::Umask umask(mask);
        QVERIFY(autosave.begin());
        autosave.setRunPosition(1);
        list.append(entryFor(QStringLiteral("S-late"), QString()));
        // Saved when nothing waits and no write is under way.
        QTRY_VERIFY(!autosave.isSavePending() && !autosave.isWriting());
    }
    QCOMPARE(readBack(autosave.autosaveFile()).size(), 3);
    // Both folders made here, and the copy and its marker, are the owner's alone.
    QCOMPARE(testsupport::fileMode(dir.filePath(QStringLiteral("data"))), 0700);
    QCOMPARE(testsupport::fileMode(folder), 0700);
    QCOMPARE(testsupport::fileMode(autosave.autosaveFile()), 0600);
    QCOMPARE(testsupport::fileMode(autosave.markerFile()), 0600);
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
            QTRY_VERIFY(!autosave.isSavePending() && !autosave.isWriting());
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

// Saves asked for while a write runs on the worker thread end in one more
// write of the schedule as it is then; saveNow() and end() let a write under
// way finish first, so neither a change nor a removed file comes back.
void TestAutosave::writeOffTheThreadKeepsTheLastChange()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScheduleList list;
    fill(list, 500);
    Autosave autosave(&list, dir.filePath(QStringLiteral("data")));
    QVERIFY(autosave.begin());
    QSignalSpy saved(&autosave, &Autosave::saved);
    for (int k = 0; k <= 20; ++k) {
        list.setValue(0, entryFor(QStringLiteral("S-0"), QStringLiteral("change %1").arg(k)));
        autosave.saveLater();
    }
    QTRY_VERIFY(!autosave.isWriting() && !autosave.isSavePending());
    QVERIFY(saved.count() >= 1);
    QCOMPARE(readBack(autosave.autosaveFile()).at(0).comment, QStringLiteral("change 20"));

    list.setValue(1, entryFor(QStringLiteral("S-1"), QStringLiteral("written later")));
    autosave.saveLater();
    list.setValue(1, entryFor(QStringLiteral("S-1"), QStringLiteral("written now")));
    QVERIFY(autosave.saveNow());
    QCOMPARE(readBack(autosave.autosaveFile()).at(1).comment, QStringLiteral("written now"));

    list.setValue(2, entryFor(QStringLiteral("S-2"), QStringLiteral("last")));
    autosave.saveLater();
    autosave.end();
    QVERIFY(!autosave.isWriting());
    QVERIFY(!QFile::exists(autosave.autosaveFile()));
    QVERIFY(!QFile::exists(autosave.markerFile()));
}

// The worker writes the marker when a tick made it due; a leave meanwhile
// writes it again with its reason, never before the worker's.
void TestAutosave::leaveDuringAWriteKeepsItsReason()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScheduleList list;
    fill(list, 2000);
    Autosave autosave(&list, dir.filePath(QStringLiteral("data")));
    QVERIFY(autosave.begin());
    EntryValue ticked = list.at(4);
    ticked.exec = true;
    list.setValue(4, ticked);
    autosave.saveLater();
    QVERIFY(autosave.isWriting());
    QVERIFY(autosave.leave(QStringLiteral("closed")));
    QVERIFY(!autosave.isWriting());

    QFile marker(autosave.markerFile());
    QVERIFY(marker.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(marker.readAll()).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("ended=closed")), qPrintable(lines.join(u'|')));
    QVERIFY2(lines.contains(QStringLiteral("exec=5")), qPrintable(lines.join(u'|')));
    QCOMPARE(readBack(autosave.autosaveFile()).size(), 2000);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(childVar)) {
        Q_INIT_RESOURCE(tarvoq);
        return runChildSession(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestAutosave test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_autosave.moc"
