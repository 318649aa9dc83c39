/*
 * Drives ScheduleEdit entries through saving and loading block definition files, and checks both
 * the text on disk and the state the entry shows afterwards. A small site configuration is written
 * to a temporary directory and loaded once into the global config, crystal list and option tables,
 * on which every entry built later depends. Entries come from newEntry() and live until cleanup();
 * save() and load() call their slots by name and return only when the slot has run. The failure
 * tests compare a snapshot taken before and after, while the dialog tests emit the dialog's signal
 * themselves in place of a user's choice.
 */
#include "ui/scheduleedit.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "tests/common/testsupport.h"
#include "tests/schedule/entrycases.h"
#include "ui/fileselectdialog.h"
#include "ui/oneblock.h"
#include "ui/oneblocks.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <signal.h>

// Line order matters: the tests pick scan and standard block types by row number, so XAFS, XANES
// and EXAFS stand for rows 0, 1 and 2. Adding a line above an existing one of the same keyword
// shifts what those numbers select.
static const char* const siteConfig = "Crystal Si(111) 3.13553 1900 20000 Si111\n"
                                      "Crystal Si(311) 1.63747 3700 40000 Si311\n"
                                      "DARK -\nDARK Y\nDARK N\n"
                                      "TUNE -\nTUNE Y\nTUNE N\n"
                                      "SCAN_TYPE Quick Q\n"
                                      "SCAN_TYPE Step S\n"
                                      "MEAS_MODE Trans T\n"
                                      "MEAS_MODE Fluo F\n"
                                      "BLK_SETUP Standard Std\n"
                                      "BLK_SETUP \"Def. File\" File\n"
                                      "BLK_SETUP \"Def. User\" User\n"
                                      "STD_TYPE XAFS\n"
                                      "STD_TYPE XANES\n"
                                      "STD_TYPE EXAFS\n";

// Q_INIT_RESOURCE must be expanded outside any namespace, which this free function provides.
// initTestCase() calls it before opening a ":" resource path.
static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

// Row numbers in the ScanType box, in the order of the SCAN_TYPE lines in siteConfig; both have to
// change together.
enum ScanTypeIndex { Quick = 0, Step = 1 };

using entrycases::userBlocks;

// Qt Test runs the private slots in the order declared here, initTestCase() once at the start and
// cleanup() after each test function, or after each row of a data-driven one. All tests share one
// directory, so a test that expects a file to be absent needs a name that no earlier test has
// written.
class TestBlockFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void copperExampleLineForLine();
    void positionsAbsoluteInTheSetUnit_data();
    void positionsAbsoluteInTheSetUnit();
    void quickEntryWithOneBlock();
    void suffixNaming_data();
    void suffixNaming();
    void savedFileLoadsTheSameBlocks_data();
    void savedFileLoadsTheSameBlocks();
    void quickFileKeepsShownTimes();
    void nameWithoutSuffixLoadsSavedFile();
    void demoFileLoads();
    void unreadableFilesLeaveEntryUnchanged_data();
    void unreadableFilesLeaveEntryUnchanged();
    void missingFileIsReported();
    void failedSaveIsReported_data();
    void failedSaveIsReported();
    void dialogStartDirectory_data();
    void dialogStartDirectory();
    void dialogChoosesAndSaves();

private:
    ScheduleEdit* newEntry(const QStringList& values = {});
    QString writeText(const QString& name, const QByteArray& bytes);
    static QByteArray readBytes(const QString& path);
    static QStringList fileLines(const QString& path);
    static QString save(ScheduleEdit* entry, const QString& path);
    static void load(ScheduleEdit* entry, const QString& path);
    static FileSelectDialog* shownDialog();
    static bool messageShownFor(const QString& path);
    // Everything a block file holds, and the values list.
    QByteArray snapshot(ScheduleEdit* entry);

    // Created in initTestCase(); the directory and the files in it are removed when this pointer
    // is destroyed with the test object.
    std::unique_ptr<QTemporaryDir> dir;
    // Kept so that dialogStartDirectory() can read the site configuration again after replacing
    // it.
    QString configPath;
    // Entries have no parent widget, so this list is what owns them until cleanup().
    QVector<ScheduleEdit*> owned;
};

// The directory must exist before writeText() can put the configuration there, and config must be
// filled before the crystals and option tables are taken from it. SIGXFSZ is ignored at the end
// because its default action ends the process when a write passes the file size limit; ignored,
// the write fails with an error instead, which the disk-full row of failedSaveIsReported() needs.
void TestBlockFile::initTestCase()
{
    initResources();
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    configPath = writeText(QStringLiteral("config.cfg"), siteConfig);
    // config and crystals are globals, so both are emptied before being filled to keep out earlier
    // entries.
    config.clear();
    config.readFile(configPath);
    crystals.clear();
    for (const QString& line : config.lines(QStringLiteral("Crystal")))
        crystals.addLine(line);
    loadOptionTables(config);
    ::signal(SIGXFSZ, SIG_IGN);
}

// Entries go first, and the list of top-level widgets is fetched only afterwards, so it holds no
// pointer to a widget deleted along with an entry. Message boxes left open are closed so that
// messageShownFor() in a later test cannot match an old one.
void TestBlockFile::cleanup()
{
    qDeleteAll(owned);
    owned.clear();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w))
            w->close();
    }
    // Pending deleteLater() calls normally wait for an event loop; this delivers them before the
    // next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// With an empty list setValues() is not called and the entry keeps its initial state, a Quick
// entry with one block. Import errors and warnings are dropped here; the tests judge the entry by
// what it shows or writes.
ScheduleEdit* TestBlockFile::newEntry(const QStringList& values)
{
    auto* entry = new ScheduleEdit(nullptr);
    owned.append(entry);
    if (!values.isEmpty()) {
        QStringList errors;
        QStringList warnings;
        entry->setValues(values, errors, warnings);
    }
    return entry;
}

// Replaces a file of the same name and returns its full path, or an empty string if it cannot be
// opened. The bytes are flushed when the QFile goes out of scope, so the file is complete once the
// caller has the path.
QString TestBlockFile::writeText(const QString& name, const QByteArray& bytes)
{
    QString path = dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(bytes);
    return path;
}

// The marker text keeps a file that cannot be opened distinct from an empty one in comparisons.
QByteArray TestBlockFile::readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Only one final newline is cut, so "N 1\nU 0\n" gives two items rather than three, and a surplus
// blank line at the end still shows up. The line count in copperExampleLineForLine() relies on
// this.
QStringList TestBlockFile::fileLines(const QString& path)
{
    QString text = QString::fromUtf8(readBytes(path));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// Calling through the meta-object reaches the slot whatever its access level, and the direct
// connection means the save is over on return. The result is the path as passed in: for a name
// without a suffix the file written is path + ".prm", so a caller that reads the result back must
// pass a name with a suffix.
QString TestBlockFile::save(ScheduleEdit* entry, const QString& path)
{
    QMetaObject::invokeMethod(entry, "saveBlockFile", Qt::DirectConnection, Q_ARG(QString, path));
    return path;
}

// Success or failure is not returned; tests see it through the log signal, a message box or the
// state of the entry.
void TestBlockFile::load(ScheduleEdit* entry, const QString& path)
{
    QMetaObject::invokeMethod(entry, "loadBlockFile", Qt::DirectConnection, Q_ARG(QString, path));
}

// Saves to the same scratch file each time and appends the values list, so two snapshots are equal
// only if both the blocks and the fields are. Tests that take one while a log spy is listening
// also rely on a successful save emitting no log line.
QByteArray TestBlockFile::snapshot(ScheduleEdit* entry)
{
    const QString path = save(entry, dir->filePath(QStringLiteral("snapshot.prm")));
    return readBytes(path) + entry->getValues().join(QLatin1Char('|')).toUtf8();
}

// Returns the first visible dialog, or null if none is shown. A test that opens a second dialog
// must hide the first one before, or it may get the wrong one back.
FileSelectDialog* TestBlockFile::shownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<FileSelectDialog*>(w);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Matches only visible boxes that are not modal, so a failure reported in a modal box does not
// count. The path is compared with native separators, as the box shows it.
bool TestBlockFile::messageShownFor(const QString& path)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && !box->isModal()
            && box->text().contains(QDir::toNativeSeparators(path)))
            return true;
    }
    return false;
}

void TestBlockFile::copperExampleLineForLine()
{
    // A new entry switched to Step on copper's K edge, XAFS standard, eV.
    ScheduleEdit* entry = newEntry();
    entry->ScanType->setCurrentIndex(Step);
    QCOMPARE(entry->MeasTimes->text(), QStringLiteral("1,1,1,1"));
    QCOMPARE(entry->Blocks->value(), 4);

    const QStringList lines = fileLines(save(entry, dir->filePath(QStringLiteral("cu.prm"))));
    // Each line holds index, start, points and time. Copper's K edge is at 8984.36 eV here, so the
    // starts lie at -300, -40, +50 and +500 eV from it. Four blocks need a fifth line for the end,
    // with zero points and time: 8984.36 + 1100 = 10084.36, written with six significant digits as
    // 10084.4.
    const QStringList active { QStringLiteral("B 0 8684.36 40 1"),
        QStringLiteral("B 1 8944.36 300 1"), QStringLiteral("B 2 9034.36 180 1"),
        QStringLiteral("B 3 9484.36 100 1"), QStringLiteral("B 4 10084.4 0 0") };
    const QStringList head { QStringLiteral("N 4"), QStringLiteral("U 0") };
    QCOMPARE(lines.mid(0, 7), head + active);

    // The Quick set follows the block count too; its first block is the standard one.
    const QStringList quick = lines.filter(QRegularExpression(QStringLiteral("^QB ")));
    // Five lines again, four blocks and the end, although a Quick entry starts with a single
    // block.
    QCOMPARE(quick.size(), 5);
    QCOMPARE(quick.at(0), QStringLiteral("QB 0 8684.36 4666 300"));
    QCOMPARE(quick.at(4).right(4), QStringLiteral(" 0 0"));

    // The Step set is the active one, with the kept Step times.
    QStringList step = lines.filter(QRegularExpression(QStringLiteral("^SB ")));
    // With the prefix changed, the Step lines can be compared with the active ones directly.
    step.replaceInStrings(QRegularExpression(QStringLiteral("^SB")), QStringLiteral("B"));
    QCOMPARE(step, active);
    // Two head lines and three sets of five, 17 in all, so an additional line of any kind fails
    // the test.
    QCOMPARE(lines.size(), 2 + 5 + 5 + 5);
}

// relative asks for a click on ToRel before saving; unitAfter is the unit row to switch to, with
// -1 leaving the unit alone. The expected lines need only be among those written.
void TestBlockFile::positionsAbsoluteInTheSetUnit_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<int>("unitAfter");
    QTest::addColumn<QStringList>("expected");

    // Triples of start, points and step; the R prefix marks a start measured from the edge.
    const QStringList ev { QStringLiteral("R-300"), QStringLiteral("40"), QStringLiteral("6.5"),
        QStringLiteral("R-40"), QStringLiteral("300"), QStringLiteral("0.3") };
    // 8.98436 - 0.3 = 8.68436 keV and 8.98436 - 0.04 = 8.94436 keV. The times "2,3" go to the
    // blocks in turn, giving 40 points at 2 and 300 at 3.
    QTest::newRow("keV rows shown relative are written absolute in keV")
        << userBlocks(QStringLiteral("Cu"), QStringLiteral("Step"), QStringLiteral("2,3"), 2,
               QStringLiteral("keV"),
               { QStringLiteral("R-0.3"), QStringLiteral("40"), QStringLiteral("0.0065"),
                   QStringLiteral("R-0.04"), QStringLiteral("300"), QStringLiteral("0.0003") })
        << true << -1
        << QStringList { QStringLiteral("U 1"), QStringLiteral("B 0 8.68436 40 2"),
               QStringLiteral("B 1 8.94436 300 3") };
    // The single time "1" serves both blocks.
    QTest::newRow("eV rows typed relative are written absolute")
        << userBlocks(QStringLiteral("Cu"), QStringLiteral("Step"), QStringLiteral("1"), 2,
               QStringLiteral("eV"), ev)
        << false << -1
        << QStringList { QStringLiteral("U 0"), QStringLiteral("B 0 8684.36 40 1"),
               QStringLiteral("B 1 8944.36 300 1") };
    // By Bragg's law a crystal reflects only wavelengths up to twice its plane spacing. At 1000 eV
    // the wavelength is about 12.4 Å, while Si(111) reaches 2 x 3.13553 = 6.27 Å, so no angle
    // exists for the first start.
    QTest::newRow("an angle the crystal cannot reach is written as -1")
        << userBlocks(QStringLiteral("Cu"), QStringLiteral("Step"), QStringLiteral("1"), 2,
               QStringLiteral("eV"),
               { QStringLiteral("1000"), QStringLiteral("10"), QStringLiteral("1"),
                   QStringLiteral("8000"), QStringLiteral("10"), QStringLiteral("1") })
        << false << 3 << QStringList { QStringLiteral("U 3"), QStringLiteral("B 0 -1 10 1") };
}

void TestBlockFile::positionsAbsoluteInTheSetUnit()
{
    QFETCH(QStringList, values);
    QFETCH(bool, relative);
    QFETCH(int, unitAfter);
    QFETCH(QStringList, expected);

    ScheduleEdit* entry = newEntry(values);
    if (unitAfter >= 0)
        entry->BlockUnit->setCurrentIndex(unitAfter);
    // The check that the row really turned relative keeps the case from passing on rows that were
    // absolute all along.
    if (relative) {
        entry->ToRel->click();
        QVERIFY(entry->activeBlocks()->row(0)->isRelative());
    }
    const QStringList lines = fileLines(save(entry, dir->filePath(QStringLiteral("unit.prm"))));
    for (const QString& line : expected)
        QVERIFY2(
            lines.contains(line), qPrintable(line + QStringLiteral(" in\n") + lines.join('\n')));
}

void TestBlockFile::quickEntryWithOneBlock()
{
    ScheduleEdit* entry = newEntry();
    QCOMPARE(entry->ScanType->currentIndex(), int(Quick));
    const QStringList lines = fileLines(save(entry, dir->filePath(QStringLiteral("quick.prm"))));
    // The anchor and the space in "^B " keep out the "QB" and "SB" lines. One block gives two
    // lines, its start and the end.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^B "))),
        (QStringList {
            QStringLiteral("B 0 8684.36 4666 300"), QStringLiteral("B 1 10084.4 0 0") }));
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^QB "))).size(), 2);
    // The Step set as it stands: one block while the entry is a Quick entry.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^SB "))),
        (QStringList { QStringLiteral("SB 0 8684.36 40 1"), QStringLiteral("SB 1 8944.36 0 0") }));
}

void TestBlockFile::suffixNaming_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("no suffix gets .prm")
        << QStringLiteral("MyBlock") << QStringLiteral("MyBlock.prm");
    QTest::newRow("own suffix kept")
        << QStringLiteral("blocks.txt") << QStringLiteral("blocks.txt");
    QTest::newRow("prm kept") << QStringLiteral("b.prm") << QStringLiteral("b.prm");
    // A test for a dot anywhere in the path would take "sub.d" for a suffix and leave "plain"
    // without one.
    QTest::newRow("dot in the directory only")
        << QStringLiteral("sub.d/plain") << QStringLiteral("sub.d/plain.prm");
}

// The same choice is made twice, first with the dialog not set to save, when no file may appear,
// then after a click on the save button, when it must. Each row needs a written name that is new
// in the shared directory, or the first check fails. The text field keeps the name as chosen, even
// where the file gets a suffix.
void TestBlockFile::suffixNaming()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    // mkpath() also succeeds when the directory exists, so running it for every row does no harm.
    QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("sub.d")));
    ScheduleEdit* entry = newEntry();
    const QString chosenPath = dir->filePath(chosen);
    QMetaObject::invokeMethod(
        entry, "blockFileSelected", Qt::DirectConnection, Q_ARG(QString, chosenPath));
    // Chosen while the dialog was set to open: nothing is written.
    QVERIFY(!QFileInfo::exists(dir->filePath(written)));

    entry->BlockDefFileSave->click();
    FileSelectDialog* dialog = shownDialog();
    QVERIFY(dialog);
    // Emitting the signal leaves the dialog open, so the test has to hide it itself.
    emit dialog->fileSelected(chosenPath);
    QCOMPARE(entry->BlockDefFile->text(), chosenPath);
    QVERIFY(QFileInfo(dir->filePath(written)).isFile());
    QVERIFY(readBytes(dir->filePath(written)).startsWith("N 1\nU 0\nB 0 "));
    dialog->hide();
}

void TestBlockFile::savedFileLoadsTheSameBlocks_data()
{
    entrycases::blockFileRoundTrip();
}

void TestBlockFile::savedFileLoadsTheSameBlocks()
{
    QFETCH(QStringList, values);

    ScheduleEdit* source = newEntry(values);
    const QString first = save(source, dir->filePath(QStringLiteral("first.prm")));

    // Another entry of the same scan type with other blocks, unit and times.
    ScheduleEdit* target = newEntry();
    // The scan type is matched first because it decides which set activeBlocks() returns and which
    // times are shown.
    target->ScanType->setCurrentIndex(source->ScanType->currentIndex());
    target->StdBlockType->setCurrentIndex(2);
    // Moves on to the next of the four units, 0 to 1 and 3 back to 0, so the target never starts
    // in the source's unit and a load that ignored the unit would fail.
    target->BlockUnit->setCurrentIndex((source->BlockUnit->currentIndex() + 1) % 4);
    target->MeasTimes->setText(QStringLiteral("7"));
    QSignalSpy logged(target, &ScheduleEdit::log);
    load(target, first);
    QCOMPARE(logged.count(), 1);
    QVERIFY(logged.at(0).at(0).toString().contains(QStringLiteral("loaded")));

    QCOMPARE(target->Blocks->value(), source->Blocks->value());
    QCOMPARE(target->BlockUnit->currentIndex(), source->BlockUnit->currentIndex());
    QCOMPARE(target->activeBlocks()->blockCount(), source->activeBlocks()->blockCount());
    for (int i = 0; i < source->Blocks->value(); ++i) {
        QCOMPARE(
            target->activeBlocks()->row(i)->points(), source->activeBlocks()->row(i)->points());
        // Times are compared block by block, not as text, since "1" and "1,1" give two blocks the
        // same times.
        QCOMPARE(measuringTime(target->MeasTimes->text(), i),
            measuringTime(source->MeasTimes->text(), i));
    }

    // Written again, the blocks and both sets come out the same.
    const QString second = save(target, dir->filePath(QStringLiteral("second.prm")));
    // Times are left out of the comparison of the two sets, as those a load keeps may differ from
    // those in the file.
    QCOMPARE(entrycases::blockPositions(fileLines(second)),
        entrycases::blockPositions(fileLines(first)));
}

void TestBlockFile::quickFileKeepsShownTimes()
{
    // Written by a Quick entry whose time was edited: the "B" lines carry it.
    ScheduleEdit* source = newEntry();
    // 120 differs from the 300 a new Quick entry has, so finding it later shows that it came
    // through the file.
    source->MeasTimes->setText(QStringLiteral("120"));
    const QString path = save(source, dir->filePath(QStringLiteral("quick120.prm")));
    QVERIFY(fileLines(path).contains(QStringLiteral("B 0 8684.36 4666 120")));

    // Loaded into a Step entry: the Step set comes from the "SB" lines, the
    // Quick time waits until the entry turns Quick.
    ScheduleEdit* step = newEntry();
    step->ScanType->setCurrentIndex(Step);
    load(step, path);
    QCOMPARE(step->Blocks->value(), 1);
    QCOMPARE(step->MeasTimes->text(), QStringLiteral("1"));
    step->ScanType->setCurrentIndex(Quick);
    QCOMPARE(step->MeasTimes->text(), QStringLiteral("120"));
}

// The same bare name goes to both save and load. Only "NoSuffix.prm" is verified on disk, and the
// load has to get from the bare name to that file.
void TestBlockFile::nameWithoutSuffixLoadsSavedFile()
{
    ScheduleEdit* source = newEntry(userBlocks(QStringLiteral("Cu"), QStringLiteral("Step"),
        QStringLiteral("3"), 2, QStringLiteral("eV"),
        { QStringLiteral("8000"), QStringLiteral("10"), QString(), QStringLiteral("8500"),
            QStringLiteral("20"), QString(), QStringLiteral("9000") }));
    const QString name = dir->filePath(QStringLiteral("NoSuffix"));
    save(source, name);
    QVERIFY(QFileInfo::exists(name + QStringLiteral(".prm")));

    ScheduleEdit* target = newEntry();
    target->ScanType->setCurrentIndex(Step);
    load(target, name);
    QCOMPARE(target->Blocks->value(), 2);
    QCOMPARE(target->activeBlocks()->row(1)->points(), 20);
    QCOMPARE(target->activeBlocks()->row(1)->positionInUnit(), 8500.0);
}

void TestBlockFile::demoFileLoads()
{
    const QString path = testsupport::demoDir() + QStringLiteral("/cu-k-xafs.prm");
    ScheduleEdit* step = newEntry();
    // The other standard type and the time "9" set next differ from the demo file, so the values
    // checked below must come from the load.
    step->ScanType->setCurrentIndex(Step);
    step->StdBlockType->setCurrentIndex(1);
    step->MeasTimes->setText(QStringLiteral("9"));
    load(step, path);
    QCOMPARE(step->Blocks->value(), 4);
    QCOMPARE(step->MeasTimes->text(), QStringLiteral("1,1,1,1"));
    const QVector<int> points { 40, 300, 180, 100 };
    for (int i = 0; i < points.size(); ++i)
        QCOMPARE(step->activeBlocks()->row(i)->points(), points.at(i));
    // Four blocks occupy rows 0 to 3; row 4 holds the end of the last one.
    QCOMPARE(step->activeBlocks()->row(4)->positionInUnit(), 10084.4);

    // Written again by the entry, the shown and the Step blocks come out as
    // they stand in the demo file (the Quick set follows the block count).
    const QRegularExpression notQuick(QStringLiteral("^(N|U|B|SB) "));
    QCOMPARE(
        fileLines(save(step, dir->filePath(QStringLiteral("demo-again.prm")))).filter(notQuick),
        fileLines(path).filter(notQuick));
}

void TestBlockFile::unreadableFilesLeaveEntryUnchanged_data()
{
    entrycases::refusedBlockFiles();
}

// The entry gets times other than its defaults, so a load that reset it would show up as well as
// one that took values from the file. kind selects which of the two log texts is expected.
void TestBlockFile::unreadableFilesLeaveEntryUnchanged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    const QString logged = kind == BlockFileOutcome::Format9809
        ? QStringLiteral("is a 9809 data file")
        : QStringLiteral("is not a block definition file");

    const QString path = writeText(QStringLiteral("other.dat"), bytes);
    ScheduleEdit* entry = newEntry();
    entry->ScanType->setCurrentIndex(Step);
    entry->MeasTimes->setText(QStringLiteral("4,5"));
    const QByteArray before = snapshot(entry);

    QSignalSpy lines(entry, &ScheduleEdit::log);
    // Besides silencing the message, this makes it compulsory: Qt Test fails a test whose
    // announced message does not arrive.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Block-file .*not read")));
    load(entry, path);
    QCOMPARE(snapshot(entry), before);
    QCOMPARE(lines.count(), 1);
    const QString line = lines.at(0).at(0).toString();
    QVERIFY2(line.contains(logged), qPrintable(line));
    QVERIFY2(line.contains(QDir::toNativeSeparators(path)), qPrintable(line));
    // The refused file itself must also come through unaltered.
    QCOMPARE(readBytes(path), bytes);
}

// Nothing may create "gone.prm" in the shared directory. The failure has to be reported three
// ways: the debug message, one log line and a message box naming the path.
void TestBlockFile::missingFileIsReported()
{
    const QString path = dir->filePath(QStringLiteral("gone.prm"));
    ScheduleEdit* entry = newEntry();
    const QByteArray before = snapshot(entry);
    QSignalSpy lines(entry, &ScheduleEdit::log);
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable(QStringLiteral("Can't open block-file \"%1\" to read").arg(path)));
    load(entry, path);
    QCOMPARE(snapshot(entry), before);
    QCOMPARE(lines.count(), 1);
    QVERIFY(messageShownFor(path));
}

void TestBlockFile::failedSaveIsReported_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("parent is a file") << false;
    QTest::newRow("disk full, old file kept") << true;
}

// Both rows expect one log line and a message box. They differ in what stays on disk: the old file
// byte for byte, or no file at all.
void TestBlockFile::failedSaveIsReported()
{
    QFETCH(bool, diskFull);

    ScheduleEdit* entry = newEntry();
    entry->ScanType->setCurrentIndex(Step);
    QString path;
    const QByteArray old("N 1\nU 0\nB 0 8000 10 1\nB 1 9000 0 0\n");
    std::unique_ptr<testsupport::FileSizeLimit> limit;
    if (diskFull) {
        path = writeText(QStringLiteral("full.prm"), old);
        // The old text is 35 bytes long, so the limit is 55. The Step entry's head and first two
        // block lines already take 43 bytes, and the third line passes the limit, so the write
        // fails partway. The old file has to be written before the limit applies.
        limit = std::make_unique<testsupport::FileSizeLimit>(old.size() + 20);
        QTest::ignoreMessage(QtDebugMsg,
            QRegularExpression(QStringLiteral("^Can't write block-file \"%1\"")
                                   .arg(QRegularExpression::escape(path))));
    } else {
        // A path below a regular file cannot be opened whatever rights the user has, so this row
        // does not depend on file permissions.
        writeText(QStringLiteral("plainfile"), "x");
        path = dir->filePath(QStringLiteral("plainfile/blocks.prm"));
        QTest::ignoreMessage(
            QtDebugMsg, qPrintable(QStringLiteral("Can't open block-file \"%1\"").arg(path)));
    }
    QSignalSpy lines(entry, &ScheduleEdit::log);
    save(entry, path);
    // Lifted before the checks, so that it no longer affects other files the test program writes.
    limit.reset();

    QCOMPARE(lines.count(), 1);
    QVERIFY(messageShownFor(path));
    if (diskFull)
        QCOMPARE(readBytes(path), old);
    else
        QVERIFY(!QFileInfo::exists(path));
}

// "<dir>" is replaced by the temporary directory in the test. An empty root means that -root is
// not given at all, whereas "<empty>" means it is given with an empty value, which still overrides
// ROOT_DIR.
void TestBlockFile::dialogStartDirectory_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("rootDir");
    QTest::addColumn<QString>("expected");

    const QString home = QDir::homePath();
    const QString tmp = QDir::tempPath();
    QTest::newRow("neither: home") << QString() << QString() << home;
    QTest::newRow("ROOT_DIR with a tilde") << QString() << QStringLiteral("~") << home;
    QTest::newRow("ROOT_DIR given") << QString() << tmp << tmp;
    QTest::newRow("-root wins over ROOT_DIR")
        << QStringLiteral("<dir>") << tmp << QStringLiteral("<dir>");
    QTest::newRow("empty -root: home") << QStringLiteral("<empty>") << tmp << home;
}

// For the click, config holds nothing but the two directory settings. The option tables loaded in
// initTestCase() are separate and still serve the new entry.
void TestBlockFile::dialogStartDirectory()
{
    QFETCH(QString, root);
    QFETCH(QString, rootDir);
    QFETCH(QString, expected);

    root.replace(QStringLiteral("<dir>"), dir->path());
    expected.replace(QStringLiteral("<dir>"), dir->path());
    config.clear();
    if (root == QLatin1String("<empty>"))
        config.add(QStringLiteral("-root"), QString(), QString());
    else if (!root.isEmpty())
        config.add(QStringLiteral("-root"), root, root);
    if (!rootDir.isEmpty())
        config.add(QStringLiteral("ROOT_DIR"), rootDir, rootDir);

    ScheduleEdit* entry = newEntry();
    entry->BlockDefFileSelect->click();
    FileSelectDialog* dialog = shownDialog();
    // The site configuration is restored before any check, because a failing QVERIFY or QCOMPARE
    // returns at once and would leave later tests with the reduced one.
    config.clear();
    config.readFile(configPath);
    QVERIFY(dialog);
    // Canonical paths resolve symbolic links, so a temporary directory reached through a link
    // still compares equal.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(expected).canonicalPath());
    dialog->hide();
}

// Takes one file through both modes of the dialog: saved from one entry, then opened in another.
// The dialog must not be modal, as the test goes on while it is shown.
void TestBlockFile::dialogChoosesAndSaves()
{
    ScheduleEdit* source = newEntry(userBlocks(QStringLiteral("Cu"), QStringLiteral("Step"),
        QStringLiteral("3"), 2, QStringLiteral("eV"),
        { QStringLiteral("8000"), QStringLiteral("10"), QString(), QStringLiteral("8500"),
            QStringLiteral("20"), QString(), QStringLiteral("9000") }));
    source->BlockDefFileSave->click();
    FileSelectDialog* dialog = shownDialog();
    QVERIFY(dialog);
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog->nameFilters(),
        (QStringList { QStringLiteral("Block Def (*.prm)"), QStringLiteral("9809 (*.dat)"),
            QStringLiteral("any (*, *.*)") }));
    const QString path = dir->filePath(QStringLiteral("chosen.prm"));
    emit dialog->fileSelected(path);
    // Hidden before the second entry opens its own dialog, so that shownDialog() finds the new
    // one.
    dialog->hide();
    QVERIFY(QFileInfo::exists(path));

    ScheduleEdit* target = newEntry();
    target->ScanType->setCurrentIndex(Step);
    target->BlockDefFileSelect->click();
    dialog = shownDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    emit dialog->fileSelected(path);
    dialog->hide();
    QCOMPARE(target->BlockDefFile->text(), path);
    QCOMPARE(target->Blocks->value(), 2);
    QCOMPARE(target->activeBlocks()->row(1)->points(), 20);
}

// Supplies main() with a QApplication, which the widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestBlockFile)
#include "tst_blockfile.moc"
