// Files that are no files: a FIFO with no writer, /dev/zero, and a file
// larger than its kind may be, in place of every file the program reads.
// Each is refused at once with a message naming it, by the library's readers
// and by the program run from the command line.
#include "app/autosave.h"
#include "app/config.h"
#include "physics/xraydata.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "text/regularfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The bad file of a kind at path; limit is what the reader allows.
bool makeBadFile(const QString& kind, const QString& path, qint64 limit)
{
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    // Sparse: the size is what counts, not the bytes.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(limit + 1);
}

// What the reason names for each kind.
QString reasonOf(const QString& kind)
{
    if (kind == QLatin1String("fifo"))
        return QStringLiteral("FIFO");
    if (kind == QLatin1String("zero"))
        return QStringLiteral("device");
    return QStringLiteral("such a file may hold");
}

void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("over the size limit") << "oversize";
}

} // namespace

class TestBadFiles : public QObject
{
    Q_OBJECT

private slots:
    void schedule_data() { addKinds(); }
    void schedule();
    void configuration_data() { addKinds(); }
    void configuration();
    void blockFile_data() { addKinds(); }
    void blockFile();
    void xrayTable_data() { addKinds(); }
    void xrayTable();
    void autosave_data() { addKinds(); }
    void autosave();
    void commandLine_data();
    void commandLine();
};

void TestBadFiles::schedule()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("schedule.csv"));
    QVERIFY(makeBadFile(kind, path, fileLimit::schedule));
    Csv csv;
    QSignalSpy problems(&csv, &Csv::fileProblem);
    QVector<EntryValue> entries;
    QVERIFY(!csv.readCsv(path, entries));
    QVERIFY(entries.isEmpty());
    QCOMPARE(problems.count(), 1);
    const QString text = problems.at(0).at(0).toString();
    QVERIFY2(
        text.startsWith(QStringLiteral("Can't open %1 to read: ").arg(path)), qPrintable(text));
    QVERIFY2(text.contains(reasonOf(kind)), qPrintable(text));

    // Appending to such a file reads it first, and is refused the same way.
    QVERIFY(!csv.appendCsv(path, { EntryValue::newEntry() }));
    QCOMPARE(problems.count(), 2);
    QVERIFY(problems.at(1).at(0).toString().contains(reasonOf(kind)));
}

void TestBadFiles::configuration()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.cfg"));
    QVERIFY(makeBadFile(kind, path, fileLimit::configuration));
    Config store;
    QString error;
    QVERIFY(!store.readFile(path, &error));
    QVERIFY2(error.contains(reasonOf(kind)), qPrintable(error));
    QVERIFY(store.entries().isEmpty());
}

void TestBadFiles::blockFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blocks.prm"));
    QVERIFY(makeBadFile(kind, path, fileLimit::blockFile));
    EntryValue entry = EntryValue::newEntry();
    const QStringList before = entry.getValues();
    const BlockFileOutcome outcome = loadBlockFile(entry, path);
    // A file too large is no block file; the others cannot be opened as one.
    const BlockFileOutcome::Kind refused = kind == QLatin1String("oversize")
        ? BlockFileOutcome::NotBlockFile
        : BlockFileOutcome::CannotOpen;
    QCOMPARE(outcome.kind, refused);
    QCOMPARE(outcome.path, path);
    QVERIFY2(outcome.reason.contains(reasonOf(kind)), qPrintable(outcome.reason));
    QCOMPARE(entry.getValues(), before);
    QCOMPARE(readNormalBlockFile(entry, path).kind, refused);
}

void TestBadFiles::xrayTable()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xray.txt"));
    QVERIFY(makeBadFile(kind, path, fileLimit::xrayTable));
    XrayData table;
    QTest::ignoreMessage(QtDebugMsg,
        QRegularExpression(QStringLiteral("^Cannot read \\[%1\\]: .*%2")
                               .arg(QRegularExpression::escape(path), reasonOf(kind))));
    QVERIFY(!table.read(path));
}

void TestBadFiles::autosave()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    ScheduleList list;
    list.appendValues({ EntryValue::newEntry() });
    QString marker;
    QString kept;
    {
        Autosave crashed(&list, dir.path());
        QVERIFY(crashed.begin());
        marker = crashed.markerFile();
        kept = crashed.autosaveFile();
        // Left without end(), as a crash leaves it.
    }
    // The bad file in place of the schedule kept aside, then of the marker.
    QVERIFY(QFile::remove(kept));
    QVERIFY(makeBadFile(kind, kept, fileLimit::schedule));
    ScheduleList fresh;
    {
        Autosave autosave(&fresh, dir.path());
        if (autosave.claimRecovery()) {
            QVector<EntryValue> restored;
            QVERIFY(!autosave.restore(restored));
            QVERIFY(restored.isEmpty());
        }
    }
    // A recovery that could not be read may have been put away meanwhile.
    QFile::remove(marker);
    QVERIFY(makeBadFile(kind, marker, fileLimit::autosaveMarker));
    Autosave later(&fresh, dir.path());
    QVERIFY(!later.claimRecovery());
}

void TestBadFiles::commandLine_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("kind");

    for (const char* mode : { "--check", "--run" }) {
        for (const char* bad : { "schedule", "configuration" }) {
            for (const char* kind : { "fifo", "zero", "oversize" }) {
                QTest::addRow("%s, %s is %s", mode, bad,
                    kind == QByteArray("fifo")       ? "a FIFO"
                        : kind == QByteArray("zero") ? "a link to /dev/zero"
                                                     : "over the size limit")
                    << mode << bad << kind;
            }
        }
    }
}

void TestBadFiles::commandLine()
{
    QFETCH(QString, mode);
    QFETCH(QString, bad);
    QFETCH(QString, kind);

    QTemporaryDir dir;
    QString config = QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg");
    QString schedule = QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv");
    QString& badPath = bad == QLatin1String("schedule") ? schedule : config;
    badPath = dir.filePath(bad == QLatin1String("schedule") ? QStringLiteral("schedule.csv")
                                                            : QStringLiteral("config.cfg"));
    QVERIFY(makeBadFile(kind, badPath,
        bad == QLatin1String("schedule") ? fileLimit::schedule : fileLimit::configuration));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdgconfig")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdgdata")));
    p.setProcessEnvironment(env);
    QStringList args { QStringLiteral("-c"), config, mode, schedule };
    // --history goes with --run only.
    if (mode == QLatin1String("--run"))
        args << QStringLiteral("--history") << dir.filePath(QStringLiteral("history.sqlite"));
    p.start(QStringLiteral(TARVOQ_PROGRAM_BIN), args);
    const bool finished = p.waitForFinished(30000);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    QVERIFY2(finished, "the program waited on the file");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(QDir::toNativeSeparators(badPath)), qPrintable(err));
    QVERIFY2(err.contains(reasonOf(kind)), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestBadFiles)
#include "tst_badfiles.moc"
