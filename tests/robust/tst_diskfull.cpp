// Saving the schedule from the main window when the disk is full: a small
// tmpfs filled to the last byte, or a file-size limit on this process. The
// file saved before stays as it was, the user is told, and a save after room
// was made succeeds.

#include "schedule/csv.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "tests/common/testsupport.h"
#include "tests/ui/bodytestsupport.h"
#include "ui/body.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/mount.h>

static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// A tmpfs of a few pages mounted on a directory while it lives.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& path)
        : path(QFile::encodeName(path))
    {
        mounted = ::mount("tmpfs", this->path.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted = false;

private:
    QByteArray path;
};

// Writes to path until the file system takes no more; true when it ended full.
bool fillUp(const QString& path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'f');
    for (int i = 0; i < 1024; ++i) {
        if (filler.write(block) != block.size() || !filler.flush())
            return true;
    }
    return false;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts of the warnings shown, closing them.
QStringList takeMessages()
{
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (box->isVisible())
                texts << box->text();
            box->close();
        }
    }
    return texts;
}

void fill(Body& body, int count)
{
    const QStringList fields = QStringLiteral(
        "1|S001|Cu foil||Cu-0001.dat|Cu|K|-|-|-|Quick|Trans|Standard|XAFS|MyBlock.prm|300|1|eV")
                                   .split(QLatin1Char('|'));
    for (int i = 0; i < count; ++i) {
        body.NewAtBottom->click();
        QStringList values = fields;
        values[1] = QStringLiteral("S%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        QStringList errors;
        QStringList warnings;
        ScheduleList& schedule = body.schedule();
        EntryValue entry = schedule.at(schedule.size() - 1);
        entry.setValues(values, errors, warnings);
        schedule.setValue(schedule.size() - 1, entry);
    }
}

void saveThroughDialog(Body& body, const QString& path)
{
    body.SaveSchedule->click();
    emit body.scheduleFileDialog()->fileSelected(path);
}

} // namespace

class TestDiskFull : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void saveOnFullDiskKeepsOldFile_data();
    void saveOnFullDiskKeepsOldFile();
};

void TestDiskFull::initTestCase()
{
    initResources();
    bodytest::loadReferenceData({ QStringLiteral("CONNECT_TO_ORVO 0") });
    ::signal(SIGXFSZ, SIG_IGN);
}

void TestDiskFull::cleanup()
{
    takeMessages();
}

void TestDiskFull::saveOnFullDiskKeepsOldFile_data()
{
    QTest::addColumn<bool>("smallDisk");
    QTest::newRow("tmpfs filled to the last byte") << true;
    QTest::newRow("file-size limit") << false;
}

void TestDiskFull::saveOnFullDiskKeepsOldFile()
{
    QFETCH(bool, smallDisk);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<SmallDisk> disk;
    if (smallDisk) {
        disk = std::make_unique<SmallDisk>(dir.path());
        if (!disk->mounted)
            QSKIP("cannot mount a tmpfs here (needs CAP_SYS_ADMIN)");
    }
    const QString path = dir.filePath(QStringLiteral("schedule.csv"));
    const QString filler = dir.filePath(QStringLiteral("filler"));

    Body body;
    fill(body, 2);
    saveThroughDialog(body, path);
    QCOMPARE(body.ScheduleFile->text(), path);
    const QByteArray old = readBytes(path);
    QCOMPARE(old.count('\n'), 2);

    fill(body, 60);
    QTest::ignoreMessage(QtDebugMsg,
        QRegularExpression(
            QStringLiteral("^Can't write \"%1\"").arg(QRegularExpression::escape(path))));
    {
        std::unique_ptr<testsupport::FileSizeLimit> limit;
        if (smallDisk) {
            QVERIFY(fillUp(filler));
        } else {
            limit = std::make_unique<testsupport::FileSizeLimit>(old.size() + 100);
            QVERIFY(limit->ok);
        }
        body.ScheduleFile->setText(QStringLiteral("before"));
        saveThroughDialog(body, path);
    }

    // The old file is intact, nothing half-written is left beside it, and the
    // user is told what failed.
    QCOMPARE(readBytes(path), old);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.removeAll(QStringLiteral("filler"));
    QCOMPARE(left, QStringList { QStringLiteral("schedule.csv") });
    QCOMPARE(body.ScheduleFile->text(), QStringLiteral("before"));
    const QStringList messages = takeMessages();
    QCOMPARE(messages.size(), 1);
    qInfo("told: %s", qPrintable(messages.first()));
    QVERIFY2(messages.first().startsWith(QStringLiteral("Can't write %1: ").arg(path)),
        qPrintable(messages.first()));
    QVERIFY2(messages.first().endsWith(QStringLiteral("The file was left as it was.")),
        qPrintable(messages.first()));
    // The user gets a reason, never Qt's empty "Unknown error".
    QVERIFY2(
        !messages.first().contains(QStringLiteral("Unknown error")), qPrintable(messages.first()));
    QCOMPARE(body.schedule().size(), 62);

    // With room again the same save goes through.
    QFile::remove(filler);
    saveThroughDialog(body, path);
    QCOMPARE(body.ScheduleFile->text(), path);
    QCOMPARE(readBytes(path).count('\n'), 62);
    QVERIFY(takeMessages().isEmpty());
}

QTEST_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
