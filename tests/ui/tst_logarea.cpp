/*
 * Checks a log pane from the outside: the tests set its public widgets, log a few lines, then
 * compare what the pane shows with what the log file holds. Small helpers turn both sides into
 * lists of lines, so text, order, colour and count can be compared in the same way. A data slot
 * supplies rows to the test slot of the same name, which fetches them by column. Process-wide
 * state is shared by the tests: the home folder and the ignored signal are set once before them,
 * while the working directory and the message handler are put back by guard objects. Tests that
 * name no log file write to the default one below the test's home.
 */
#include "ui/logarea.h"

#include "tests/common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace {

// An empty pane gives an empty list: splitting an empty text yields one empty piece, which is
// removed. Only one trailing piece goes, so an extra blank line at the end would still be counted.
QStringList paneLines(const LogArea& area)
{
    QStringList lines = area.LogDisp->toPlainText().split(QLatin1Char('\n'));
    // The last line ends with a line end, so the final piece is empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A file that can't be opened gives the same empty list as an empty file. verboseGate relies on
// this when the dropped lines never made a file.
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
    // The pattern is used only for its length, 23 characters: 21 for the stamp and 2 for the colon
    // and space. This works because each field of the stamp has a fixed width. A shorter line
    // gives an empty text.
    return line.mid(int(qstrlen("yy/MM/dd hh:mm:ss.zzz: ")));
}

// The lines of the pane shown in the colour.
QStringList linesInColour(const LogArea& area, const QColor& colour)
{
    QStringList lines;
    const QStringList all = paneLines(area);
    // Text line i is block i of the document, so the index serves for both. The empty block after
    // the last line end is not visited, as paneLines has dropped it.
    for (int i = 0; i < all.size(); ++i) {
        const QTextBlock block = area.LogDisp->document()->findBlockByNumber(i);
        if (block.begin().fragment().charFormat().foreground().color() == colour)
            lines << all.at(i);
    }
    return lines;
}

// Looks only at the first piece of text in the line, so a change of colour further along would go
// unseen. The line must exist and hold text.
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
    // Runs also when a failed check returns from the test early, so the next test does not start
    // in a folder that is gone.
    ~CurrentDirGuard() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

// Collects every diagnostic written while it lives.
class MessageCatcher
{
public:
    // The handler is process-wide, and while it is installed messages are stored instead of passed
    // on to the previous one. Catchers must therefore end in the reverse order of their making.
    MessageCatcher() { m_previous = qInstallMessageHandler(&MessageCatcher::handler); }
    ~MessageCatcher() { qInstallMessageHandler(m_previous); }
    static QStringList messages;

private:
    // Qt takes a plain function pointer here, with no object to go with it; that is why the
    // handler and its list are static.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        messages << msg;
    }
    QtMessageHandler m_previous = nullptr;
};
QStringList MessageCatcher::messages;

} // namespace

// QtTest runs the private slots in the order declared, initTestCase first, and a slot with a data
// function once for each row. The home folder is a member so that it outlives every test that
// writes below it.
class TestLogArea : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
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
    void unwritableFileIsReportedOnce_data();
    void unwritableFileIsReportedOnce();
    void fullDiskIsReportedOnce();
    void defaultFileIsWrittenInDataFolder();
    void fileIsMovedAsideAtItsLimit_data();
    void fileIsMovedAsideAtItsLimit();
    void fileGoneAwayIsMadeAgain_data();
    void fileGoneAwayIsMadeAgain();
    void filesAreTheOwnersAlone_data();
    void filesAreTheOwnersAlone();

private:
    // The home folder of this test: the data folder lies below it.
    QTemporaryDir home;
};

void TestLogArea::initTestCase()
{
    // The default log file goes to the data folder: a test one, below a home
    // of this test's own.
    QVERIFY(home.isValid());
    // Must come before the first LogArea is made, since its default file name is derived from the
    // data folder.
    qputenv("HOME", QFile::encodeName(home.path()));
    // In test mode on Unix, Qt bases the data folder on the home folder and disregards
    // XDG_DATA_HOME, so the variable set above decides where it lies.
    QStandardPaths::setTestModeEnabled(true);
    // A write past a lowered file-size limit must fail, not end the test.
    ::signal(SIGXFSZ, SIG_IGN);
}

void TestLogArea::initialState()
{
    const QDateTime before = QDateTime::currentDateTime();
    LogArea area(nullptr, 2000);
    QCOMPARE(area.windowTitle(), QStringLiteral("Log Area"));
    QVERIFY(area.IsWriteTo->isChecked());
    QVERIFY(!area.Verbose->isChecked());
    QVERIFY(area.LogDisp->toPlainText().isEmpty());
    QCOMPARE(area.size(), QSize(578, 454));

    const QFileInfo file(area.LogFileName->text());
    QVERIFY(file.isAbsolute());
    QCOMPARE(file.absolutePath(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
            .absoluteFilePath(QStringLiteral("log")));
    // The added slash makes this a check for a folder below home: a sibling whose name merely
    // begins with the same characters would not pass.
    QVERIFY(file.absolutePath().startsWith(home.path() + QLatin1Char('/')));
    const QRegularExpression pattern(QStringLiteral("^log-(\\d{6}-\\d{6})\\.dat$"));
    const QRegularExpressionMatch m = pattern.match(file.fileName());
    QVERIFY2(m.hasMatch(), qPrintable(file.fileName()));
    // Qt reads a two-digit year as 19yy, so 24 becomes 1924 and the added century makes it 2024.
    const QDateTime stamp
        = QDateTime::fromString(m.captured(1), QStringLiteral("yyMMdd-hhmmss")).addYears(100);
    // The name holds whole seconds and the clock was read before the area was made, so the two may
    // differ slightly; two seconds of slack covers that.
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
    // A null message still leaves the colon and the trailing space, so messageOf can cut any log
    // line at the same place.
    QTest::newRow("empty message keeps the separator") << QDateTime(
        QDate(2000, 1, 1), QTime(0, 0)) << QString() << QStringLiteral("00/01/01 00:00:00.000: ");
}

void TestLogArea::lineFormat()
{
    QFETCH(QDateTime, at);
    QFETCH(QString, msg);
    QFETCH(QString, expected);
    // The time is passed in, so the result can be compared exactly; the lines made by log carry
    // the current time and need a tolerance.
    QCOMPARE(LogArea::logLine(at, msg), expected);
}

void TestLogArea::logShowsTimeStampedLineInColour()
{
    LogArea area(nullptr, 2000);
    const QDateTime before = QDateTime::currentDateTime();
    // No colour is given here, and the line is expected in black below.
    area.log(QStringLiteral("abc"));
    area.log(QStringLiteral("sent"), QColor(0, 200, 120));

    const QStringList lines = paneLines(area);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(messageOf(lines.at(0)), QStringLiteral("abc"));
    QCOMPARE(messageOf(lines.at(1)), QStringLiteral("sent"));
    // The first 21 characters are the stamp without its colon and space. The century is added for
    // the same reason as in initialState.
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

// The gate has to hold for both outputs: with Verbose unchecked, a line given to vlog may reach
// neither the pane nor the file, although writing to the file is on.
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
    // Only asked when the lines were logged; otherwise the pane has no second line whose colour
    // could be read.
    if (verbose)
        QCOMPARE(colourOfLine(area, 1), QColor(Qt::red));
}

// The first line kept is logged - limit + 1: for 10 lines and a limit of 3 that is 8, so 8, 9 and
// 10 remain.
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
    // The second argument is the number of lines the pane may hold. It bounds the pane alone: with
    // a limit of 3 and 10 lines logged, the file still has 10.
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
    area.IsWriteTo->setChecked(false);
    area.log(QStringLiteral("before"));
    QVERIFY(!QFile::exists(area.LogFileName->text()));

    area.IsWriteTo->setChecked(true);
    area.log(QStringLiteral("after"), Qt::blue);
    area.IsWriteTo->setChecked(false);
    area.log(QStringLiteral("unchecked again"));

    // Of the three lines in the pane only the middle one was logged while the box was checked,
    // hence index 1 in the comparison below.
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
    // Changing the text is all it takes: no call closes the first file or opens the second.
    area.LogFileName->setText(second);
    area.log(QStringLiteral("three"));
    // Lines are appended to what the file already holds.
    area.LogFileName->setText(first);
    area.log(QStringLiteral("four"));

    QStringList inFirst;
    for (const QString& line : fileLines(first))
        inFirst << messageOf(line);
    // Finding all three in order shows that going back to the first name neither emptied the file
    // nor wrote over its start.
    QCOMPARE(inFirst,
        (QStringList { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("four") }));
    QCOMPARE(fileLines(second).size(), 1);
}

void TestLogArea::relativeNameFollowsWorkingDirectory()
{
    QTemporaryDir dirA;
    QTemporaryDir dirB;
    QVERIFY(dirA.isValid() && dirB.isValid());
    // Declared after the two folders, so it is destroyed before them and the process has left them
    // by the time they are removed.
    CurrentDirGuard guard;
    LogArea area(nullptr, 2000);
    area.IsWriteTo->setChecked(true);
    area.LogFileName->setText(QStringLiteral("rel.dat"));

    // The name in the field stays the same throughout; only the working directory changes, so the
    // name has to be resolved anew for each line.
    QVERIFY(QDir::setCurrent(dirA.path()));
    area.log(QStringLiteral("in a"));
    QVERIFY(QDir::setCurrent(dirB.path()));
    area.log(QStringLiteral("in b"));

    QCOMPARE(fileLines(dirA.filePath(QStringLiteral("rel.dat"))).size(), 1);
    QCOMPARE(fileLines(dirB.filePath(QStringLiteral("rel.dat"))).size(), 1);
}

// The two reported rows fail for different reasons: one path lacks its parent folders, the other
// names a folder, which can't be opened for writing.
void TestLogArea::unwritableFileIsReportedOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reported");
    QTest::newRow("empty name writes no file and says nothing") << QString() << false;
    QTest::newRow("missing directory") << QStringLiteral("no/such/dir/log.dat") << true;
    QTest::newRow("a directory") << QStringLiteral(".") << true;
}

void TestLogArea::unwritableFileIsReportedOnce()
{
    QFETCH(QString, name);
    QFETCH(bool, reported);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CurrentDirGuard guard;
    // Relative names now resolve inside the temporary folder, so the last check can show that no
    // stray file was made there.
    QVERIFY(QDir::setCurrent(dir.path()));
    LogArea area(nullptr, 2000);
    area.IsWriteTo->setChecked(true);
    area.LogFileName->setText(name);
    // The list is static and would otherwise carry messages over from the row before.
    MessageCatcher::messages.clear();
    {
        MessageCatcher catcher;
        area.log(QStringLiteral("still shown"));
        area.log(QStringLiteral("shown again"));
        area.log(QStringLiteral("and again"));
    }
    // The pane is told, in red, once; the debug output hears nothing.
    QCOMPARE(MessageCatcher::messages, QStringList());
    const QStringList red = linesInColour(area, Qt::red);
    QCOMPARE(red.size(), reported ? 1 : 0);
    // The report is an extra line and replaces none: three logged lines and one report make 4, and
    // with an empty name it stays at 3.
    QCOMPARE(paneLines(area).size(), 3 + red.size());
    if (reported) {
        QVERIFY2(red.first().contains(QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath())),
            qPrintable(red.first()));
        // The message comes first and the report after it, so a failing file does not hold back
        // the line being logged.
        QCOMPARE(messageOf(paneLines(area).at(0)), QStringLiteral("still shown"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void TestLogArea::fullDiskIsReportedOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogArea area(nullptr, 2000);
    const QString name = dir.filePath(QStringLiteral("full.dat"));
    area.LogFileName->setText(name);
    // This line takes 28 bytes: 23 for the stamp and separator, 4 for the text and 1 for the line
    // end. It also makes the file whose size the limit below is based on.
    area.log(QStringLiteral("fits"));
    {
        // Room for a little more than the first line, as on a disk filling up.
        testsupport::FileSizeLimit limit(QFileInfo(name).size() + 8);
        // The limit is 28 + 8 = 36 bytes, while each line below needs 38 of its own, so none of
        // the four can be written whole. Without the limit in force the rest would prove nothing.
        QVERIFY(limit.ok);
        for (int i = 0; i < 4; ++i)
            area.log(QStringLiteral("does not fit %1").arg(i));
    }

    const QStringList red = linesInColour(area, Qt::red);
    QCOMPARE(red.size(), 1);
    QVERIFY2(red.first().contains(QDir::toNativeSeparators(name)), qPrintable(red.first()));
    // One line that fitted, four that did not and a single report make 6.
    QCOMPARE(paneLines(area).size(), 6);
    QCOMPARE(fileLines(name).first(), paneLines(area).first());

    // With room again, the next line is written, and a later failure of the
    // same file is not told again.
    area.log(QStringLiteral("room again"));
    // Also shows that the line starts on its own: with a remnant of a failed line in front of it,
    // messageOf would cut at the wrong place and return more than the message.
    QCOMPARE(messageOf(fileLines(name).last()), QStringLiteral("room again"));
    QCOMPARE(linesInColour(area, Qt::red).size(), 1);
}

void TestLogArea::defaultFileIsWrittenInDataFolder()
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                               .absoluteFilePath(QStringLiteral("log"));
    // Clears what earlier tests left, so the area has to make the folder itself. The file name is
    // only as fine as a second, so an old file could otherwise bear the same name and add its
    // lines to the comparison.
    QVERIFY(QDir(folder).removeRecursively());
    LogArea area(nullptr, 2000);
    area.log(QStringLiteral("first"));
    area.log(QStringLiteral("second"), Qt::blue);

    const QString name = area.LogFileName->text();
    QCOMPARE(QFileInfo(name).absolutePath(), folder);
    // Whole lines are compared, stamps included, so the pane and the file must have been given the
    // same text rather than two readings of the clock.
    QCOMPARE(fileLines(name), paneLines(area));
}

void TestLogArea::fileIsMovedAsideAtItsLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("movedAside");
    QTest::addColumn<int>("firstKept");

    // Each line takes 31 bytes: three fit in 100.
    QTest::newRow("below the limit one file holds everything") << qint64(1000) << 3 << 0 << 1;
    // The 20 lines fall into groups of three, the last being 19 and 20. With three files kept,
    // those hold 10-12, 13-15 and 16-18, so 10 is the oldest line left; with one kept it is 16,
    // and with none 19.
    QTest::newRow("three files kept beside the newest lines") << qint64(100) << 3 << 3 << 10;
    QTest::newRow("older files beyond those kept are removed") << qint64(100) << 1 << 1 << 16;
    QTest::newRow("no kept files leaves only the newest lines") << qint64(100) << 0 << 0 << 19;
    QTest::newRow("no limit never moves the file") << qint64(0) << 3 << 0 << 1;
}

void TestLogArea::fileIsMovedAsideAtItsLimit()
{
    QFETCH(qint64, limit);
    QFETCH(int, kept);
    QFETCH(int, movedAside);
    QFETCH(int, firstKept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogArea area(nullptr, 2000);
    area.setMaxFileSize(limit);
    area.setKeptFiles(kept);
    const QString name = dir.filePath(QStringLiteral("r.dat"));
    area.LogFileName->setText(name);
    // Padding the number to two digits keeps every line at 31 bytes: 23 for the stamp and
    // separator, 7 for the text and 1 for the line end.
    for (int i = 1; i <= 20; ++i)
        area.log(QStringLiteral("line %1").arg(i, 2, 10, QLatin1Char('0')));

    QStringList expectedFiles { QStringLiteral("r.dat") };
    for (int i = 1; i <= movedAside; ++i)
        expectedFiles << QStringLiteral("r.dat.%1").arg(i);
    // The listing is sorted by name, which puts the plain name before the numbered ones, as in the
    // expected list. Comparing the whole list also catches a file kept beyond the limit.
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(files, expectedFiles);

    // Oldest first: the files moved aside from the highest number down, then the file.
    QStringList written;
    // The file moved aside last has number 1, so counting down to 0, the file itself, gives the
    // lines in the order they were logged.
    for (int i = movedAside; i >= 0; --i) {
        const QString path = i > 0 ? name + QStringLiteral(".%1").arg(i) : name;
        if (limit > 0)
            QVERIFY2(QFileInfo(path).size() <= limit, qPrintable(path));
        for (const QString& line : fileLines(path))
            written << messageOf(line);
    }
    QStringList expected;
    for (int i = firstKept; i <= 20; ++i)
        expected << QStringLiteral("line %1").arg(i, 2, 10, QLatin1Char('0'));
    QCOMPARE(written, expected);
}

void TestLogArea::fileGoneAwayIsMadeAgain_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("deleted") << QStringLiteral("deleted");
    QTest::newRow("moved away") << QStringLiteral("moved");
    QTest::newRow("moved away, another file put at its name") << QStringLiteral("replaced");
}

void TestLogArea::fileGoneAwayIsMadeAgain()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    LogArea area(nullptr, 2000);
    const QString name = dir.filePath(QStringLiteral("beam.log"));
    const QString moved = dir.filePath(QStringLiteral("moved.log"));
    area.LogFileName->setText(name);
    area.log(QStringLiteral("before"));
    QCOMPARE(fileLines(name).size(), 1);

    QStringList expected;
    if (what == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(name));
    } else {
        // On Unix a handle still open would follow the file to its new name. The count of one line
        // in the moved file, checked below, rules out that later lines went there.
        QVERIFY(QFile::rename(name, moved));
    }
    if (what == QLatin1String("replaced")) {
        // Local to this block, so it is closed and its text is on disk before the area logs again.
        QFile other(name);
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("put here\n") > 0);
        expected << QStringLiteral("put here");
    }
    area.log(QStringLiteral("after"));
    area.log(QStringLiteral("and on"));

    // The lines go on at the file's name, and only there.
    QStringList written = fileLines(name);
    // Starts after the lines that were put there by hand: they have no stamp, and messageOf would
    // cut into their text. In the replaced case that is index 0, otherwise there are none.
    for (int i = int(expected.size()); i < written.size(); ++i)
        written[i] = messageOf(written.at(i));
    // The stream operators add to expected itself, so the loop above must have used its size
    // before this point.
    QCOMPARE(written, expected << QStringLiteral("after") << QStringLiteral("and on"));
    if (what != QLatin1String("deleted"))
        QCOMPARE(fileLines(moved).size(), 1);
    // Making the file again is not a failure, so nothing is reported in red.
    QVERIFY(linesInColour(area, Qt::red).isEmpty());
}

void TestLogArea::filesAreTheOwnersAlone_data()
{
    QTest::addColumn<int>("mask");
    // With no mask, modes asked for as 0666 or 0777 would stay open to everyone. With 0277, even
    // 0600 would come out as 0400 and 0700 as 0500. The exact modes expected below thus can't be
    // left to the umask.
    QTest::newRow("umask letting everyone read and write") << 0000;
    QTest::newRow("umask taking the owner's write bit") << 0277;
}

void TestLogArea::filesAreTheOwnersAlone()
{
    QFETCH(int, mask);
    const QString folder = LogArea::defaultFolder();
    // A folder left by an earlier test would keep its old mode; removing it makes the area create
    // it under this row's umask.
    QVERIFY(QDir(folder).removeRecursively());
    // Made before the umask changes, so the permissions of this folder do not depend on the row.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString named = dir.filePath(QStringLiteral("named.log"));
    QString byDefault;
    {
        testsupport::Umask umask(mask);
        LogArea area(nullptr, 2000);
        area.setMaxFileSize(100);
        area.log(QStringLiteral("in the default file"));
        // Remembered now, because the next statement overwrites the field and the area is gone
        // when the modes are checked.
        byDefault = area.LogFileName->text();
        area.LogFileName->setText(named);
        // Enough lines for the file to be moved aside and made anew.
        for (int i = 0; i < 5; ++i)
            area.log(QStringLiteral("in a file of the user's choice"));
    }
    QCOMPARE(testsupport::fileMode(folder), 0700);
    QCOMPARE(testsupport::fileMode(byDefault), 0600);
    QCOMPARE(testsupport::fileMode(named), 0600);
    // Each line in the named file takes 54 bytes, so a second would make 108 and pass the limit of
    // 100. The file moved aside must be as private as the one made in its place.
    QCOMPARE(testsupport::fileMode(named + QStringLiteral(".1")), 0600);
}

// Sets up the application object that widgets need before any is made, then runs the slots. The
// generated source is included after it because the class with Q_OBJECT is defined here and not in
// a header.
QTEST_MAIN(TestLogArea)
#include "tst_logarea.moc"
