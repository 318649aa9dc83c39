// Reading a whole file through the one guarded reader: regular files within
// their limit are read, anything else is refused at once with a reason.
#include "text/regularfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// The two outputs of readRegularFile() exclude each other: success fills the bytes and leaves the
// error empty, refusal empties the bytes and gives a reason. The tests check both after each call.
class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void readsRegularFiles_data();
    void readsRegularFiles();
    void refuses_data();
    void refuses();
    void limitText_data();
    void limitText();
};

namespace {

// A short write counts as failure. The file is closed when the local QFile goes out of scope, so
// the data is flushed before the caller reads the path.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void TestRegularFile::readsRegularFiles_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty file") << QByteArray() << qint64(16) << false << QByteArray();
    // The limit itself is still allowed: 16 bytes pass with a limit of 16, while the refusal table
    // has 1024 bytes fail against 1023.
    QTest::newRow("exactly at the limit")
        << QByteArray(16, 'x') << qint64(16) << false << QByteArray(16, 'x');
    // The explicit length is needed because the array would otherwise end at the zero byte and
    // lose it and the "c".
    QTest::newRow("binary bytes kept as they are")
        << QByteArray("a\r\nb\0c", 6) << qint64(64) << false << QByteArray("a\r\nb\0c", 6);
    // Every carriage return goes, not just those before a newline: "b\rc" becomes "bc".
    QTest::newRow("text mode drops carriage returns as a text file read does")
        << QByteArray("a\r\nb\rc\n") << qint64(64) << true << QByteArray("a\nbc\n");
    QTest::newRow("longer than one read chunk") << QByteArray(200 * 1024, 'y') << qint64(256 * 1024)
                                                << false << QByteArray(200 * 1024, 'y');
}

void TestRegularFile::readsRegularFiles()
{
    QFETCH(QByteArray, contents);
    QFETCH(qint64, limit);
    QFETCH(bool, text);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    QVERIFY(writeBytes(path, contents));
    // Old contents in both outputs show that a successful read replaces the bytes and clears the
    // error.
    QByteArray bytes("left over");
    QString error = QStringLiteral("left over");
    QVERIFY(readRegularFile(path, limit, bytes, error,
        text ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly));
    QCOMPARE(bytes, expected);
    QVERIFY(error.isEmpty());
}

void TestRegularFile::refuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // An ordinary blocking open of a FIFO for reading waits until a writer appears, so a reader
    // that opened it that way would hang here.
    QTest::newRow("FIFO with no writer is not waited on")
        << "fifo"
        << "it is a FIFO (named pipe), not a regular file";
    QTest::newRow("/dev/zero is not read without end") << "zero"
                                                       << "it is a device, not a regular file";
    // The kind of file is judged by the link's target, not by the link itself.
    QTest::newRow("link to /dev/zero is followed and refused")
        << "link"
        << "it is a device, not a regular file";
    QTest::newRow("folder") << "folder"
                            << "it is a folder, not a file";
    // Size and limit are worded separately: 1024 bytes read as "1 KiB", while 1023 stays in bytes.
    QTest::newRow("one byte over the limit")
        << "oversize"
        << "it holds 1 KiB, more than the 1023 bytes such a file may hold";
    QTest::newRow("missing file") << "missing"
                                  << "No such file or directory";
    QTest::newRow("no name") << ""
                             << "no file name given";
}

void TestRegularFile::refuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("file"));
    // The kind "missing" matches no branch, so the path keeps a name under which nothing was
    // created.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("zero"))
        path = QStringLiteral("/dev/zero");
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("folder"))
        path = dir.path();
    else if (kind == QLatin1String("oversize"))
        QVERIFY(writeBytes(path, QByteArray(1024, 'x')));
    else if (kind.isEmpty())
        path.clear();

    QByteArray bytes("left over");
    QString error;
    QVERIFY(!readRegularFile(path, 1023, bytes, error));
    QVERIFY(bytes.isEmpty());
    QCOMPARE(error, reason);
}

// The unit changes at 1024 and again at 1024 * 1024, and a fraction is shown only when needed:
// 1536 / 1024 gives "1.5 KiB", 65536 / 1024 gives "64 KiB".
void TestRegularFile::limitText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("bytes") << qint64(1023) << "1023 bytes";
    QTest::newRow("whole KiB") << qint64(64 * 1024) << "64 KiB";
    QTest::newRow("part KiB") << qint64(1536) << "1.5 KiB";
    QTest::newRow("whole MiB") << qint64(32 * 1024 * 1024) << "32 MiB";
    QTest::newRow("part MiB") << qint64(3 * 1024 * 1024 / 2) << "1.5 MiB";
}

void TestRegularFile::limitText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(fileSizeText(bytes), text);
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
