#include "ui/logarea.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

QStringList paneLines(const LogArea& area)
{
    QStringList lines = area.LogDisp->toPlainText().split(QLatin1Char('\n'));
    // The last line ends with a line end, so the final piece is empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList fileLines(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The message part of a log line, after its time stamp.
QString messageOf(const QString& line)
{
    return line.mid(int(qstrlen("yy/MM/dd hh:mm:ss.zzz: ")));
}

QColor colourOfLine(const LogArea& area, int i)
{
    const QTextBlock block = area.LogDisp->document()->findBlockByNumber(i);
    return block.begin().fragment().charFormat().foreground().color();
}

// Restores the working directory a test changes.
class CurrentDirGuard
{
public:
    CurrentDirGuard()
        : m_saved(QDir::currentPath())
    {
    }
    ~CurrentDirGuard() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

// Collects every diagnostic written while it lives.
class MessageCatcher
{
public:
    MessageCatcher() { m_previous = qInstallMessageHandler(&MessageCatcher::handler); }
    ~MessageCatcher() { qInstallMessageHandler(m_previous); }
    static QStringList messages;

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        messages << msg;
    }
    QtMessageHandler m_previous = nullptr;
};
QStringList MessageCatcher::messages;

} // namespace

class TestLogArea : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void lineFormat_data();
    void lineFormat();
    void logShowsTimeStampedLineInColour();
    void verboseGate_data();
    void verboseGate();
    void limitDropsOldestLines_data();
    void limitDropsOldestLines();
    void writeToStartsWithNextLine();
    void newFileNameTakesEffectAtNextLine();
    void relativeNameFollowsWorkingDirectory();
    void unwritableFileIsSkippedSilently_data();
    void unwritableFileIsSkippedSilently();
};

void TestLogArea::initialState()
{
    const QDateTime before = QDateTime::currentDateTime();
    LogArea area(nullptr, 2000);
    QCOMPARE(area.windowTitle(), QStringLiteral("Log Area"));
    QVERIFY(!area.IsWriteTo->isChecked());
    QVERIFY(!area.Verbose->isChecked());
    QVERIFY(area.LogDisp->toPlainText().isEmpty());
    QCOMPARE(area.size(), QSize(578, 454));

    const QFileInfo file(area.LogFileName->text());
    QVERIFY(file.isAbsolute());
    QCOMPARE(file.absolutePath(), QDir::current().absolutePath());
    const QRegularExpression pattern(QStringLiteral("^log-(\\d{6}-\\d{6})\\.dat$"));
    const QRegularExpressionMatch m = pattern.match(file.fileName());
    QVERIFY2(m.hasMatch(), qPrintable(file.fileName()));
    const QDateTime stamp
        = QDateTime::fromString(m.captured(1), QStringLiteral("yyMMdd-hhmmss")).addYears(100);
    QVERIFY(qAbs(stamp.secsTo(before)) <= 2);
    // The file exists only once a line is written to it.
    QVERIFY(!file.exists());
}

void TestLogArea::lineFormat_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("expected");

    QTest::newRow("morning with leading zeros")
        << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10)) << QStringLiteral("abc")
        << QStringLiteral("24/03/05 07:08:09.010: abc");
    QTest::newRow("afternoon is 24-hour time")
        << QDateTime(QDate(2031, 12, 31), QTime(23, 59, 59, 999)) << QStringLiteral("x y")
        << QStringLiteral("31/12/31 23:59:59.999: x y");
    QTest::newRow("empty message keeps the separator") << QDateTime(
        QDate(2000, 1, 1), QTime(0, 0)) << QString() << QStringLiteral("00/01/01 00:00:00.000: ");
}

void TestLogArea::lineFormat()
{
    QFETCH(QDateTime, at);
    QFETCH(QString, msg);
    QFETCH(QString, expected);
    QCOMPARE(LogArea::logLine(at, msg), expected);
}

void TestLogArea::logShowsTimeStampedLineInColour()
{
    LogArea area(nullptr, 2000);
    const QDateTime before = QDateTime::currentDateTime();
    area.log(QStringLiteral("abc"));
    area.log(QStringLiteral("sent"), QColor(0, 200, 120));

    const QStringList lines = paneLines(area);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(messageOf(lines.at(0)), QStringLiteral("abc"));
    QCOMPARE(messageOf(lines.at(1)), QStringLiteral("sent"));
    const QDateTime stamp
        = QDateTime::fromString(lines.at(0).left(21), QStringLiteral("yy/MM/dd hh:mm:ss.zzz"))
              .addYears(100);
    QVERIFY2(qAbs(stamp.msecsTo(before)) < 2000, qPrintable(lines.at(0)));
    QCOMPARE(colourOfLine(area, 0), QColor(Qt::black));
    QCOMPARE(colourOfLine(area, 1), QColor(0, 200, 120));
}

void TestLogArea::verboseGate_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::newRow("verbose unchecked drops the line") << false;
    QTest::newRow("verbose checked logs like log") << true;
}

void TestLogArea::verboseGate()
{
    QFETCH(bool, verbose);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogArea area(nullptr, 2000);
    area.LogFileName->setText(dir.filePath(QStringLiteral("v.dat")));
    area.IsWriteTo->setChecked(true);
    area.Verbose->setChecked(verbose);

    area.vlog(QStringLiteral("plain"));
    area.vlog(QStringLiteral("red"), Qt::red);

    const QStringList expected
        = verbose ? QStringList { QStringLiteral("plain"), QStringLiteral("red") } : QStringList();
    QStringList shown;
    for (const QString& line : paneLines(area))
        shown << messageOf(line);
    QCOMPARE(shown, expected);
    QStringList written;
    for (const QString& line : fileLines(area.LogFileName->text()))
        written << messageOf(line);
    QCOMPARE(written, expected);
    if (verbose)
        QCOMPARE(colourOfLine(area, 1), QColor(Qt::red));
}

void TestLogArea::limitDropsOldestLines_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("logged");
    QTest::addColumn<int>("firstKept");

    QTest::newRow("exactly the limit keeps every line") << 2000 << 2000 << 1;
    QTest::newRow("one line over the limit removes the first") << 2000 << 2001 << 2;
    QTest::newRow("small limit keeps the newest") << 3 << 10 << 8;
}

void TestLogArea::limitDropsOldestLines()
{
    QFETCH(int, limit);
    QFETCH(int, logged);
    QFETCH(int, firstKept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogArea area(nullptr, limit);
    area.LogFileName->setText(dir.filePath(QStringLiteral("all.dat")));
    area.IsWriteTo->setChecked(true);
    for (int i = 1; i <= logged; ++i)
        area.log(QString::number(i));

    const QStringList lines = paneLines(area);
    QCOMPARE(lines.size(), logged - firstKept + 1);
    QCOMPARE(messageOf(lines.first()), QString::number(firstKept));
    QCOMPARE(messageOf(lines.last()), QString::number(logged));
    // The file keeps everything written to it.
    QCOMPARE(fileLines(area.LogFileName->text()).size(), logged);
}

void TestLogArea::writeToStartsWithNextLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogArea area(nullptr, 2000);
    area.LogFileName->setText(dir.filePath(QStringLiteral("later.dat")));
    area.log(QStringLiteral("before"));
    QVERIFY(!QFile::exists(area.LogFileName->text()));

    area.IsWriteTo->setChecked(true);
    area.log(QStringLiteral("after"), Qt::blue);
    area.IsWriteTo->setChecked(false);
    area.log(QStringLiteral("unchecked again"));

    const QStringList written = fileLines(area.LogFileName->text());
    QCOMPARE(written.size(), 1);
    // The file holds the same line as the pane.
    QCOMPARE(written.first(), paneLines(area).at(1));
}

void TestLogArea::newFileNameTakesEffectAtNextLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogArea area(nullptr, 2000);
    const QString first = dir.filePath(QStringLiteral("first.dat"));
    const QString second = dir.filePath(QStringLiteral("second.dat"));
    area.IsWriteTo->setChecked(true);
    area.LogFileName->setText(first);
    area.log(QStringLiteral("one"));
    area.log(QStringLiteral("two"));
    area.LogFileName->setText(second);
    area.log(QStringLiteral("three"));
    // Lines are appended to what the file already holds.
    area.LogFileName->setText(first);
    area.log(QStringLiteral("four"));

    QStringList inFirst;
    for (const QString& line : fileLines(first))
        inFirst << messageOf(line);
    QCOMPARE(inFirst,
        (QStringList { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("four") }));
    QCOMPARE(fileLines(second).size(), 1);
}

void TestLogArea::relativeNameFollowsWorkingDirectory()
{
    QTemporaryDir dirA;
    QTemporaryDir dirB;
    QVERIFY(dirA.isValid() && dirB.isValid());
    CurrentDirGuard guard;
    LogArea area(nullptr, 2000);
    area.IsWriteTo->setChecked(true);
    area.LogFileName->setText(QStringLiteral("rel.dat"));

    QVERIFY(QDir::setCurrent(dirA.path()));
    area.log(QStringLiteral("in a"));
    QVERIFY(QDir::setCurrent(dirB.path()));
    area.log(QStringLiteral("in b"));

    QCOMPARE(fileLines(dirA.filePath(QStringLiteral("rel.dat"))).size(), 1);
    QCOMPARE(fileLines(dirB.filePath(QStringLiteral("rel.dat"))).size(), 1);
}

void TestLogArea::unwritableFileIsSkippedSilently_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty name") << QString();
    QTest::newRow("missing directory") << QStringLiteral("no/such/dir/log.dat");
    QTest::newRow("a directory") << QStringLiteral(".");
}

void TestLogArea::unwritableFileIsSkippedSilently()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CurrentDirGuard guard;
    QVERIFY(QDir::setCurrent(dir.path()));
    LogArea area(nullptr, 2000);
    area.IsWriteTo->setChecked(true);
    area.LogFileName->setText(name);
    MessageCatcher::messages.clear();
    {
        MessageCatcher catcher;
        area.log(QStringLiteral("still shown"));
    }
    // The file is skipped without a word.
    QCOMPARE(MessageCatcher::messages, QStringList());
    QCOMPARE(paneLines(area).size(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(TestLogArea)
#include "tst_logarea.moc"
