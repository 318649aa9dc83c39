/*
 * Puts schedule entries through real files and checks what Csv writes, appends, reads back,
 * reports and refuses. Entries are built from lists of column texts, saved to or loaded from a
 * shared temporary directory, exported again as column texts and compared as CSV lines. Expected
 * bytes and entries come from small helpers that bypass Csv, so a matching mistake in its reader
 * and writer would still show. The reference tables must be loaded before an entry is built, which
 * the one-time setup does. Problems are expected as signals and debug messages, not as message
 * boxes.
 */
#include "schedule/csv.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/check.h"
#include "schedule/entryvalue.h"
#include "tests/common/testsupport.h"
#include "text/items.h"
#include "ui/scheduleedit.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>
#include <QtTest>

#include <memory>
#include <signal.h>
#include <unistd.h>

// The reference data a schedule entry needs, as a site configuration gives it.
static const char* const siteConfig = "Crystal Si(111) 3.13553 1900 20000 Si111\n"
                                      "Crystal Si(311) 1.63747 3700 40000 Si311\n"
                                      "DARK -\n"
                                      "DARK Y YES\n"
                                      "DARK N NO\n"
                                      "TUNE -\n"
                                      "TUNE Y YES\n"
                                      "TUNE N NO\n"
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

// Registers the compiled-in resources so that the ":" path read in initTestCase can be opened.
// Resources linked in from a static library are not registered unless this macro names them. The
// macro declares a function, so it must stay outside any namespace, which is why it sits in a free
// function of its own.
static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

using Entries = QVector<EntryValue>;

// The fields of one entry: 18 fixed columns, then start, points, delta per block.
static QStringList entryValues(const QString& comment, const QString& element, const QString& edge,
    const QString& scanType, const QString& setup, const QString& times, int blocks,
    const QString& unit, const QStringList& blockTexts)
{
    // The order here is the column order of the file, and the Column positions below index into
    // it. With n blocks the list holds 18 + 3n texts, so one block gives 21 and four give 30. The
    // blocks argument is written as given and not compared with blockTexts, so a caller has to
    // pass three texts for each block it announces.
    QStringList v { QStringLiteral("H12"), QStringLiteral("S-7"), comment,
        QStringLiteral("Cu foil"), QStringLiteral("run-0001.dat"), element, edge,
        QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("-"), scanType,
        QStringLiteral("Trans"), setup, QStringLiteral("XAFS"), QStringLiteral("MyBlock.prm"),
        times, QString::number(blocks), unit };
    return v + blockTexts;
}

// One schedule line as the file holds it, without its line end.
static QString csvText(const QStringList& values)
{
    // Each value is quoted before the join. A comma inside a value, as in the times "1,1,5,10",
    // would otherwise count as three more separators and shift the columns behind it.
    QStringList quoted;
    for (const QString& v : values)
        quoted << quoteCsvItem(v);
    return quoted.join(QLatin1Char(','));
}

static QByteArray csvLine(const QStringList& values)
{
    // The bytes carry no line end either. The callers add "\n" or "\r\n" themselves, or leave it
    // off to imitate a file that was cut short.
    return csvText(values).toUtf8();
}

class TestCsv : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these private slots. initTestCase runs once before the first
    // test, cleanup runs after each test function and after each data row, and a slot ending in
    // _data fills the table for the slot of the same name without that ending. Renaming one of
    // such a pair separates the test from its rows.
    void initTestCase();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void wholeScheduleKeepsOrder();
    void quotedFieldsOnDisk_data();
    void quotedFieldsOnDisk();
    void emptyLastFieldSurvives();
    void emptyScheduleWritesEmptyFile();
    void fieldCount_data();
    void fieldCount();
    void readCsvLine_data();
    void readCsvLine();
    void shortAndBlankLines();
    void appendThenRead();
    void appendAfterLastLineWithoutLineEnd();
    void appendCreatesMissingFile();
    void malformedFiles_data();
    void malformedFiles();
    void binaryFileIsRefused();
    void missingFileIsReported();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void encodingDetected_data();
    void encodingDetected();
    void headerLine_data();
    void headerLine();
    void headerKeepsFileLineNumbers();
    void unknownChoicesNameTheirLine();
    void noEntries_data();
    void noEntries();
    void unpairedSurrogateIsReplacedAndTold();
    void unpairedSurrogateIsNeverWrittenAsQuestionMark();
    void saveEncoding_data();
    void saveEncoding();
    void cp932RefusesWhatItCannotHold_data();
    void cp932RefusesWhatItCannotHold();

private:
    // A new entry with the values list applied (none: the new entry as it is).
    static EntryValue newEntry(const QStringList& values);
    // Returns the full path of the written file, or a null string if it could not be opened for
    // writing.
    QString writeText(const QString& name, const QByteArray& bytes);
    static QByteArray readBytes(const QString& path);
    // One CSV line per entry, so that two schedules can be compared as plain string lists and a
    // mismatch shows the differing line.
    static QStringList valuesOf(const Entries& ses);
    // The one problem reported names the file, and Csv itself showed no window:
    // showing the message is the window's part.
    static bool reportedOnlyBySignal(const QSignalSpy& problems, const QString& path);

    // Shared by all tests and kept until the test object is destroyed, so files of earlier tests
    // are still there. A test that needs its file to be absent must therefore use a name no other
    // test writes, such as "no-such.csv" or "new-by-append.csv".
    std::unique_ptr<QTemporaryDir> dir;
};

// The steps depend on each other: the resources come before the element data read from them, the
// temporary directory before the configuration file written into it, and the configuration before
// the crystals and option tables taken from it. A failed check here makes Qt Test skip all the
// tests.
void TestCsv::initTestCase()
{
    initResources();
    QVERIFY(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
    // A spot check that the table holds usable data and not merely that the read returned true.
    // Most samples use copper, and one row types it as its number, 29.
    QVERIFY(xrayData.byName(QStringLiteral("Cu")).number == 29);

    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    const QString cfg = writeText(QStringLiteral("config.cfg"), siteConfig);
    // config and crystals are globals, so both are emptied first and hold just the lines of
    // siteConfig afterwards.
    config.clear();
    config.readFile(cfg);
    crystals.clear();
    for (const QString& line : config.lines(QStringLiteral("Crystal")))
        crystals.addLine(line);
    loadOptionTables(config);

    // A file that outgrows this process's size limit fails with EFBIG, which
    // is how a full disk looks to the writer.
    ::signal(SIGXFSZ, SIG_IGN);
}

// Message boxes are closed between tests because reportedOnlyBySignal fails on any visible one,
// whichever test opened it.
void TestCsv::cleanup()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w))
            w->close();
    }
    // Deferred deletions normally wait for the event loop, which does not run between these tests.
    // Sending them by hand destroys widgets that are due for deletion now, so that they no longer
    // appear among the top-level widgets of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Field positions of the values list.
enum Column {
    // These numbers must follow entryValues: its element argument lands at index 5, its edge at 6
    // and the block count at 16. A column inserted there moves all the later positions here as
    // well.
    HolderNo = 0,
    SampleId = 1,
    Comment = 2,
    TargetElm = 5,
    TargetCore = 6,
    MeasDark = 7,
    ScanType = 10,
    BlockDefType = 12,
    Blocks = 16
};

// One row of test input together with what is expected back. element and edge are held apart from
// values because an entry may export them in another spelling than the one typed: the edge texts
// "k" and "0" both come back as "K".
struct Sample
{
    // Used as the row name in the test output; it points to a string literal, so nothing has to
    // free it.
    const char* name;
    QStringList values;
    QString element; // as the entry exports it
    QString edge;
};

// Tests pick these rows by index, so their order is fixed: 0 is the quick entry with one block, 1
// the step entry with four blocks and a comma in its comment, 2 the one with double quotes and 3
// the one with two blocks. The first six rows are pure ASCII, which saveEncoding relies on. New
// rows belong at the end.
static QVector<Sample> sampleSchedule()
{
    const QString cu = QStringLiteral("Cu");
    const QString k = QStringLiteral("K");
    const QString quick = QStringLiteral("Quick");
    const QString step = QStringLiteral("Step");
    const QString standard = QStringLiteral("Standard");
    const QString user = QStringLiteral("Def. User");
    const QString file = QStringLiteral("Def. File");
    // Start, points and delta of a single block. The start begins with R, the form the relative
    // rows further down use as well.
    const QStringList quickBlock { QStringLiteral("R-300"), QStringLiteral("4666"),
        QStringLiteral("0.300043") };
    return {
        { "quick entry, standard blocks",
            entryValues(QStringLiteral("Cu Reference"), cu, k, quick, standard,
                QStringLiteral("300"), 1, QStringLiteral("eV"), quickBlock),
            cu, k },
        { "step entry, user blocks absolute in eV, comment with comma",
            entryValues(QStringLiteral("a,b"), cu, k, step, user, QStringLiteral("1,1,5,10"), 4,
                QStringLiteral("eV"),
                { QStringLiteral("8679"), QStringLiteral("40"), QStringLiteral("6.5"),
                    QStringLiteral("8939"), QStringLiteral("300"), QStringLiteral("0.3"),
                    QStringLiteral("9029"), QStringLiteral("180"), QStringLiteral("2.5"),
                    QStringLiteral("9479"), QStringLiteral("100"), QStringLiteral("6") }),
            cu, k },
        { "step entry, relative rows in keV, comment with double quotes",
            entryValues(QStringLiteral("say \"hi\" twice"), cu, k, step, user,
                QStringLiteral("2 3 4"), 3, QStringLiteral("keV"),
                { QStringLiteral("R-0.3"), QStringLiteral("40"), QStringLiteral("0.0065"),
                    QStringLiteral("R-0.04"), QStringLiteral("300"), QStringLiteral("0.0003"),
                    QStringLiteral("R0.05"), QStringLiteral("180"), QStringLiteral("0.0025") }),
            cu, k },
        { "step entry in angstrom, comment with comma and quote",
            entryValues(QStringLiteral("x, \"y\""), cu, k, step, user, QStringLiteral("1,1"), 2,
                QStringLiteral("A"),
                { QStringLiteral("1.43"), QStringLiteral("50"), QStringLiteral("-0.001"),
                    QStringLiteral("1.39"), QStringLiteral("50"), QStringLiteral("-0.001") }),
            cu, k },
        { "step entry in degrees on iron",
            entryValues(QStringLiteral("Fe foil"), QStringLiteral("Fe"), k, step, user,
                QStringLiteral("1,1"), 2, QStringLiteral("deg"),
                { QStringLiteral("17.5"), QStringLiteral("40"), QStringLiteral("-0.01"),
                    QStringLiteral("17.1"), QStringLiteral("40"), QStringLiteral("-0.01") }),
            QStringLiteral("Fe"), k },
        { "platinum L3, blocks from a definition file",
            entryValues(QStringLiteral("Pt/C"), QStringLiteral("Pt"), QStringLiteral("L3"), quick,
                file, QStringLiteral("300"), 1, QStringLiteral("eV"), quickBlock),
            QStringLiteral("Pt"), QStringLiteral("L3") },
        { "comment with outer blanks and non-ASCII text",
            entryValues(QString::fromUtf8("  Cu \xe7\xae\x94, 10 \xc2\xb5m  "), cu, k, quick,
                standard, QStringLiteral("300"), 1, QStringLiteral("eV"), quickBlock),
            cu, k },
        { "edge typed in lower case comes back as the chosen edge",
            entryValues(QStringLiteral("c"), cu, QStringLiteral("k"), quick, standard,
                QStringLiteral("300"), 1, QStringLiteral("eV"), quickBlock),
            cu, k },
        { "edge typed as a number comes back as the chosen edge",
            entryValues(QStringLiteral("c"), cu, QStringLiteral("0"), quick, standard,
                QStringLiteral("300"), 1, QStringLiteral("eV"), quickBlock),
            cu, k },
    };
}

void TestCsv::roundTrip_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<QString>("readError");

    // The samples in which typed and exported texts agree and those in which they differ run
    // through the same test, since the expected element and edge travel with each row.
    for (const Sample& sample : sampleSchedule())
        QTest::newRow(sample.name) << sample.values << sample.element << sample.edge << QString();
    // Built from the first sample by replacing one column, so a failure of this row points to the
    // element lookup: "29" goes in and "Cu" has to come out.
    QStringList byNumber = sampleSchedule().at(0).values;
    byNumber[TargetElm] = QStringLiteral("29");
    QTest::newRow("element typed as a number comes back as its symbol")
        << byNumber << QStringLiteral("Cu") << QStringLiteral("K") << QString();
}

void TestCsv::roundTrip()
{
    QFETCH(QStringList, values);
    QFETCH(QString, element);
    QFETCH(QString, edge);
    QFETCH(QString, readError);

    const EntryValue entry = newEntry(values);
    const QStringList exported = entry.getValues();
    // The export is compared in pieces because element and edge may change their spelling. Columns
    // 0 to 4 and those from 7 on must come back exactly as typed, while columns 5 and 6 are
    // checked against the expected symbol and edge.
    QCOMPARE(exported.mid(0, TargetElm), values.mid(0, TargetElm));
    QCOMPARE(exported.at(TargetElm), element);
    QCOMPARE(exported.at(TargetCore), edge);
    QCOMPARE(exported.mid(TargetCore + 1), values.mid(TargetCore + 1));

    Csv csv;
    const QString path = dir->filePath(QStringLiteral("round.csv"));
    QVERIFY(csv.writeCsv(path, { entry }));
    Entries read;
    // An announced message that does not arrive fails the test. An empty readError therefore has
    // to announce nothing at all.
    if (!readError.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(readError));
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(read.size(), 1);
    // The comparison is with the export and not with the typed values, because the file is written
    // from the entry, which already holds "Cu" where "29" was typed.
    QCOMPARE(read.at(0).getValues(), exported);
}

// Saves all the samples into one file, where roundTrip has one entry per file. This catches
// entries that run into each other, swap places or take over values from the line before.
void TestCsv::wholeScheduleKeepsOrder()
{
    Entries ses;
    for (const Sample& sample : sampleSchedule())
        ses.append(newEntry(sample.values));
    const QStringList before = valuesOf(ses);

    Csv csv;
    const QString path = dir->filePath(QStringLiteral("whole.csv"));
    QVERIFY(csv.writeCsv(path, ses));
    Entries read;
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(read.size(), ses.size());
    QCOMPARE(valuesOf(read), before);
}

// The expected bytes include the commas on both sides of the field. That is what shows whether it
// was quoted: ",a,b," could also be two plain fields, whereas ",\"a,b\"," can only be one.
void TestCsv::quotedFieldsOnDisk_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QByteArray>("onDisk");

    QTest::newRow("plain comment unchanged")
        << QStringLiteral("Cu Reference") << QByteArray(",Cu Reference,");
    QTest::newRow("comma quotes the field") << QStringLiteral("a,b") << QByteArray(",\"a,b\",");
    QTest::newRow("double quote doubled inside quotes")
        << QStringLiteral("say \"hi\"") << QByteArray(",\"say \"\"hi\"\"\",");
    QTest::newRow("outer blanks are no reason to quote")
        << QStringLiteral(" a b ") << QByteArray(", a b ,");
    QTest::newRow("line break becomes a blank, the entry stays one line")
        << QStringLiteral("one\ntwo") << QByteArray(",one two,");
}

void TestCsv::quotedFieldsOnDisk()
{
    QFETCH(QString, comment);
    QFETCH(QByteArray, onDisk);

    EntryValue entry = newEntry(sampleSchedule().at(1).values);
    // The comment is set on the entry directly, so the text, line break included, reaches the
    // writer without passing through setValues.
    entry.comment = comment;
    Csv csv;
    const QString path = dir->filePath(QStringLiteral("quoted.csv"));
    QVERIFY(csv.writeCsv(path, { entry }));
    const QByteArray bytes = readBytes(path);
    QVERIFY2(bytes.contains(onDisk), bytes.constData());
    // The times of this sample hold commas too, so they must be quoted in all rows, even where the
    // comment needs no quotes.
    QVERIFY(bytes.contains(",\"1,1,5,10\","));
    // One line feed at the very end means one line per entry. A line break kept inside the comment
    // would make the count two and split the entry for a reader that works line by line.
    QCOMPARE(bytes.count('\n'), 1);
    QVERIFY(bytes.endsWith('\n'));
}

// The reader takes one trailing comma as the end of the line and not as the start of an empty
// field. An entry whose last delta is empty would thus lose that column, so the writer has to put
// a pair of quotes there.
void TestCsv::emptyLastFieldSurvives()
{
    EntryValue entry = newEntry(sampleSchedule().at(3).values);
    // The sample has two blocks, so row 1 is the last one and its delta is the last field on the
    // line.
    entry.activeBlocks().rows.at(1).deltaText.clear();
    Csv csv;
    const QString path = dir->filePath(QStringLiteral("emptylast.csv"));
    QVERIFY(csv.writeCsv(path, { entry }));
    QVERIFY(readBytes(path).endsWith(",50,\"\"\n"));
    Entries read;
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(read.at(0).getValues(), entry.getValues());
}

void TestCsv::emptyScheduleWritesEmptyFile()
{
    // The file starts with old content, so the test also shows that saving no entries replaces
    // what was there instead of leaving it alone.
    const QString path = writeText(QStringLiteral("empty.csv"), "old line\n");
    Csv csv;
    QVERIFY(csv.writeCsv(path, {}));
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(readBytes(path), QByteArray());
}

// The first number is an index into sampleSchedule, the second the expected column count, 18 + 3
// per block: 18 + 3 = 21, 18 + 6 = 24 and 18 + 12 = 30.
void TestCsv::fieldCount_data()
{
    QTest::addColumn<int>("sample");
    QTest::addColumn<int>("fields");

    QTest::newRow("quick entry, one block") << 0 << 21;
    QTest::newRow("step entry, two blocks") << 3 << 24;
    QTest::newRow("step entry, four blocks") << 1 << 30;
}

void TestCsv::fieldCount()
{
    QFETCH(int, sample);
    QFETCH(int, fields);

    const EntryValue entry = newEntry(sampleSchedule().at(sample).values);
    Csv csv;
    const QString path = dir->filePath(QStringLiteral("count.csv"));
    QVERIFY(csv.writeCsv(path, { entry }));
    // The line end is trimmed off first, or it would be left as part of the last item. Each
    // takeCsvItem call then hands out one field and returns the rest, and the loop ends once
    // nothing is left. This counts quoted fields with commas once, which counting the commas would
    // not.
    QString rest = QString::fromUtf8(readBytes(path)).trimmed();
    int count = 0;
    while (!rest.isEmpty()) {
        QString item;
        rest = takeCsvItem(rest, item);
        ++count;
    }
    QCOMPARE(count, fields);
}

// The rows fix the rules for splitting a line. Empty fields count at the start and in the middle,
// but a single comma at the end adds none, so "a,,b" gives three fields and "a,b," gives two. An
// open quote takes everything up to the end of the line, and blanks belong to the field.
void TestCsv::readCsvLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("empty line, no field") << QString() << QStringList();
    QTest::newRow("one field") << QStringLiteral("a") << QStringList { "a" };
    QTest::newRow("empty field in the middle")
        << QStringLiteral("a,,b") << QStringList { "a", "", "b" };
    QTest::newRow("leading empty field") << QStringLiteral(",a") << QStringList { "", "a" };
    QTest::newRow("one trailing comma adds no field")
        << QStringLiteral("a,b,") << QStringList { "a", "b" };
    QTest::newRow("quoted comma") << QStringLiteral("\"a,b\",c") << QStringList { "a,b", "c" };
    QTest::newRow("doubled quote")
        << QStringLiteral("\"x \"\"y\"\"\",z") << QStringList { "x \"y\"", "z" };
    QTest::newRow("quote never closes") << QStringLiteral("a,\"b,c") << QStringList { "a", "b,c" };
    QTest::newRow("text after closing quote dropped")
        << QStringLiteral("\"ab\"x,c") << QStringList { "ab", "c" };
    QTest::newRow("blanks kept") << QStringLiteral(" a , b ") << QStringList { " a ", " b " };
}

void TestCsv::readCsvLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);

    Csv csv;
    QStringList result;
    // The method is called by name through the meta-object, which does not ask for C++ access
    // rights but needs it to be a slot or invokable. The direct connection runs it at once, so
    // result is filled when the call returns. If the name or the types do not match, invokeMethod
    // returns false and the check fails.
    QVERIFY(QMetaObject::invokeMethod(&csv, "readCsvLine", Qt::DirectConnection,
        Q_RETURN_ARG(QStringList, result), Q_ARG(QString, line)));
    QCOMPARE(result, fields);
}

// The file holds two lines: one with five fields, and an empty one that still becomes an entry.
// Neither is dropped, so the entries stay in step with the lines, and each tells what it lacks.
void TestCsv::shortAndBlankLines()
{
    const QString path
        = writeText(QStringLiteral("short.csv"), "H1,S1,Bare comment,Ref,data.dat\n\n");
    Csv csv;
    Entries read;
    const QString short1 = QStringLiteral("Line 1 holds 5 of the 18 fields of a schedule line; the "
                                          "missing fields keep a new entry's values.");
    const QString short2 = QStringLiteral("Line 2 holds 0 of the 18 fields of a schedule line; the "
                                          "missing fields keep a new entry's values.");
    // One message is expected per line, with the entry's problems joined by " / " and the note
    // about the field count last.
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable("Schedule line 1: Target Element must be specified. / " + short1));
    QTest::ignoreMessage(QtDebugMsg,
        qPrintable("Schedule line 2: Holder No. or Sample ID must be specified. / Target Element "
                   "must be specified. / "
            + short2));
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(read.size(), 2);

    // The five given columns are set, every other field keeps the new entry's default.
    const QStringList fresh = newEntry({}).getValues();
    const QStringList first = read.at(0).getValues();
    QCOMPARE(first.mid(0, 5), (QStringList { "H1", "S1", "Bare comment", "Ref", "data.dat" }));
    // The defaults come from an entry that never received values, so this check follows when the
    // defaults change.
    QCOMPARE(first.mid(5), fresh.mid(5));
    // Each entry keeps its problems, and a form showing it has a pink error button.
    QCOMPARE(read.at(0).errors, (QStringList { "Target Element must be specified.", short1 }));
    // The blank line has neither holder nor sample, so it gains one problem the first line does
    // not have.
    QCOMPARE(read.at(1).errors,
        (QStringList { "Holder No. or Sample ID must be specified.",
            "Target Element must be specified.", short2 }));
    for (const EntryValue& entry : read) {
        const ScheduleEdit form(entry);
        QVERIFY(form.Errors->styleSheet().contains(QStringLiteral("255, 192, 192")));
    }
}

void TestCsv::appendThenRead()
{
    QStringList a = sampleSchedule().at(0).values;
    QStringList b = sampleSchedule().at(1).values;
    QStringList c = sampleSchedule().at(2).values;
    // The three sample IDs are made different so that the comparison at the end can tell the
    // entries apart and show that the appended one comes last.
    a[SampleId] = QStringLiteral("A");
    b[SampleId] = QStringLiteral("B");
    c[SampleId] = QStringLiteral("C");
    const Entries old { newEntry(a), newEntry(b) };
    const Entries added { newEntry(c) };

    Csv csv;
    const QString path = dir->filePath(QStringLiteral("append.csv"));
    QVERIFY(csv.writeCsv(path, old));
    QVERIFY(csv.appendCsv(path, added));
    Entries read;
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(valuesOf(read), valuesOf(old + added));
}

void TestCsv::appendAfterLastLineWithoutLineEnd()
{
    const EntryValue a = newEntry(sampleSchedule().at(0).values);
    const EntryValue b = newEntry(sampleSchedule().at(1).values);
    Csv csv;
    const QString path = dir->filePath(QStringLiteral("noend.csv"));
    QVERIFY(csv.writeCsv(path, { a }));
    QByteArray bytes = readBytes(path);
    // Removes the line feed the writer put at the end, as if another program had saved the file
    // without one.
    bytes.chop(1);
    writeText(QStringLiteral("noend.csv"), bytes);

    QVERIFY(csv.appendCsv(path, { b }));
    // The old bytes must be followed by a line feed before the new entry. Without it the last old
    // line and the new one would merge into a single line and be read as one entry.
    QVERIFY(readBytes(path).startsWith(bytes + '\n'));
    Entries read;
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(valuesOf(read), valuesOf({ a, b }));
}

void TestCsv::appendCreatesMissingFile()
{
    const EntryValue a = newEntry(sampleSchedule().at(0).values);
    Csv csv;
    const QString path = dir->filePath(QStringLiteral("new-by-append.csv"));
    // Guards the premise of the test: if another test had left this file behind, the append would
    // not have to create it.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(csv.appendCsv(path, { a }));
    Entries read;
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(valuesOf(read), valuesOf({ a }));
}

// Each row gives the raw file, the number of entries it must yield and the comment of the first
// one. A null comment means that it is not compared, as for the row of commas and the junk.
void TestCsv::malformedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("firstComment");

    const QStringList step = sampleSchedule().at(1).values;
    const QByteArray stepLine = csvLine(step);

    // The last 20 bytes and the line end are missing, which cuts into the block columns. The
    // comment stands far ahead of the cut and has to survive.
    QTest::newRow("line cut in the middle of the blocks")
        << stepLine.left(stepLine.size() - 20) << 1 << step.at(Comment);
    // Starts from the 30 columns of the sample and pads with the column's own number up to 10000.
    QStringList wide = step;
    while (wide.size() < 10000)
        wide << QString::number(wide.size());
    QTest::newRow("ten thousand columns") << csvLine(wide) + '\n' << 1 << step.at(Comment);
    // The line still carries four blocks, so these counts contradict it. The line must load as one
    // entry all the same, with its comment intact.
    for (const char* count : { "0", "-5", "99" }) {
        QStringList odd = step;
        odd[Blocks] = QString::fromLatin1(count);
        QTest::newRow(qPrintable(QStringLiteral("block count %1").arg(QLatin1String(count))))
            << csvLine(odd) + '\n'
            << 1 << step.at(Comment);
    }
    // Keeps the 18 fixed columns, in which the count still says 4, and drops the twelve block
    // columns it announces.
    QStringList noBlocks = step.mid(0, 18);
    QTest::newRow("block count 4 without block columns") << csvLine(noBlocks) + '\n'
                                                         << 1 << step.at(Comment);
    QTest::newRow("CR LF line ends") << stepLine + "\r\n" + stepLine + "\r\n"
                                     << 2 << step.at(Comment);
    // The open quote swallows the rest of its own line, commas included, but stops at the line
    // end. The second line is therefore still an entry, and the count is two.
    QTest::newRow("quote that never closes")
        << QByteArray("H1,S1,\"open comment, Ref,x.dat,Cu,K\nH2,S2,next\n") << 2
        << QStringLiteral("open comment, Ref,x.dat,Cu,K");
    QTest::newRow("only commas") << QByteArray(40, ',') + '\n' << 1 << QString();
    QTest::newRow("very long comment") << "H1,S1," + QByteArray(30000, 'x') + '\n'
                                       << 1 << QString(30000, QLatin1Char('x'));

    QByteArray junk;
    // A linear congruential generator with a fixed seed, so the junk is the same in each run and a
    // failure can be repeated. The product wraps modulo 2 to the power 32, and bits 16 to 23 are
    // taken as the next byte.
    quint32 seed = 12345;
    while (junk.size() < 4096) {
        seed = seed * 1103515245u + 12345u;
        const char c = char((seed >> 16) & 0xff);
        // A zero byte would lead to the refusal tested in binaryFileIsRefused, and the text parser
        // would not be reached.
        if (c != '\0')
            junk += c;
    }
    // Each line feed ends one line, and a remainder without one counts as a line too: "a\nb" gives
    // 1 + 1 = 2 and "a\n" gives 1 + 0 = 1.
    const int junkLines = junk.count('\n') + (junk.endsWith('\n') ? 0 : 1);
    QTest::newRow("binary junk without NUL bytes") << junk << junkLines << QString();
}

void TestCsv::malformedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, entries);
    QFETCH(QString, firstComment);

    const QString path = writeText(QStringLiteral("bad.csv"), bytes);
    const EntryValue kept = newEntry(sampleSchedule().at(2).values);
    const QStringList keptValues = kept.getValues();
    // The list already holds an entry before the load. Reading appends to it, so the size must
    // grow by the expected count while the first entry keeps its place and its values.
    Entries ses { kept };

    Csv csv;
    QVERIFY(csv.readCsv(path, ses));
    QCOMPARE(ses.size(), 1 + entries);
    QVERIFY(ses.at(0) == kept);
    QCOMPARE(ses.at(0).getValues(), keptValues);
    QCOMPARE(readBytes(path), bytes);
    if (!firstComment.isNull())
        QCOMPARE(ses.at(1).getValues().at(Comment), firstComment);

    // Whatever was read can be saved and read again unchanged.
    const QString again = dir->filePath(QStringLiteral("again.csv"));
    // The entry that was there before the load is left out, so just what came from the malformed
    // file is saved and read again. The texts may have been put right during the first load; from
    // then on they have to stay the same.
    const Entries loaded = ses.mid(1);
    QVERIFY(csv.writeCsv(again, loaded));
    Entries reread;
    QVERIFY(csv.readCsv(again, reread));
    QCOMPARE(valuesOf(reread), valuesOf(loaded));
}

void TestCsv::binaryFileIsRefused()
{
    // The length is passed explicitly because the data contains zero bytes; without it the byte
    // array would end at the first of them.
    const QString path = writeText(
        QStringLiteral("image.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR,,\n", 20));
    const EntryValue kept = newEntry(sampleSchedule().at(0).values);
    Entries ses { kept };
    Csv csv;
    QSignalSpy problems(&csv, &Csv::fileProblem);
    QTest::ignoreMessage(QtDebugMsg,
        qPrintable(QStringLiteral("Not a schedule file (binary data): \"%1\"").arg(path)));
    QVERIFY(!csv.readCsv(path, ses));
    // A refused file must leave the caller's entries as they were, with nothing half-loaded added
    // to them.
    QVERIFY(ses == Entries { kept });
    QCOMPARE(problems.count(), 1);
    QVERIFY(reportedOnlyBySignal(problems, path));
}

// Same contract as for a binary file: false is returned, the entries are untouched, and one signal
// names the path.
void TestCsv::missingFileIsReported()
{
    const QString path = dir->filePath(QStringLiteral("no-such.csv"));
    const EntryValue kept = newEntry(sampleSchedule().at(0).values);
    Entries ses { kept };
    Csv csv;
    QSignalSpy problems(&csv, &Csv::fileProblem);
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable(QStringLiteral("Can't open \"%1\" to read").arg(path)));
    QVERIFY(!csv.readCsv(path, ses));
    QVERIFY(ses == Entries { kept });
    QCOMPARE(problems.count(), 1);
    QVERIFY(reportedOnlyBySignal(problems, path));
}

// Three kinds of failure for both ways of saving give six rows. The text in the first column
// selects the branch of the test that prepares the failure, so the spelling has to match there; a
// text it does not know ends in the read-only branch.
void TestCsv::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("append");

    for (bool append : { false, true }) {
        const char* verb = append ? "append" : "write";
        QTest::newRow(qPrintable(QStringLiteral("%1: parent is a file").arg(QLatin1String(verb))))
            << QStringLiteral("parent is a file") << append;
        QTest::newRow(qPrintable(QStringLiteral("%1: disk full").arg(QLatin1String(verb))))
            << QStringLiteral("disk full") << append;
        QTest::newRow(
            qPrintable(QStringLiteral("%1: read-only directory").arg(QLatin1String(verb))))
            << QStringLiteral("read-only directory") << append;
    }
}

void TestCsv::failedSaveKeepsOldFile()
{
    QFETCH(QString, how);
    QFETCH(bool, append);

    const QByteArray old = csvLine(sampleSchedule().at(0).values) + '\n';
    // Twenty entries make far more than the 100 spare bytes of the disk full case, so the limit is
    // hit while writing. The remainder by 5 repeats the first five samples.
    Entries ses;
    for (int i = 0; i < 20; ++i)
        ses.append(newEntry(sampleSchedule().at(i % 5).values));

    QString path;
    // Held by pointer so that it exists in just one of the three cases and can be ended right
    // after the save.
    std::unique_ptr<testsupport::FileSizeLimit> limit;
    QString lockedDir;
    if (how == QLatin1String("parent is a file")) {
        writeText(QStringLiteral("plain"), "not a directory\n");
        // The path leads through a regular file as if it were a directory, so nothing can be
        // created there, and no old file exists either.
        path = dir->filePath(QStringLiteral("plain/schedule.csv"));
    } else if (how == QLatin1String("disk full")) {
        path = writeText(QStringLiteral("full.csv"), old);
        // The limit leaves room for the old content and 100 bytes more. A write beyond it fails
        // with an error instead of ending the process, because initTestCase ignores SIGXFSZ.
        limit = std::make_unique<testsupport::FileSizeLimit>(old.size() + 100);
    } else {
        // The super-user may write into a directory without write permission, so the save would
        // succeed and the row would test nothing.
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the super-user");
        lockedDir = dir->filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(lockedDir));
        path = lockedDir + QStringLiteral("/schedule.csv");
        QFile oldFile(path);
        QVERIFY(oldFile.open(QIODevice::WriteOnly));
        oldFile.write(old);
        oldFile.close();
        // The directory stays readable and searchable but takes no new files, while the old file
        // itself can still be opened for writing. The save must fail here as well, so it may not
        // fall back on overwriting the old file in place.
        QVERIFY(QFile::setPermissions(lockedDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const bool hadFile = QFileInfo::exists(path);

    Csv csv;
    QSignalSpy problems(&csv, &Csv::fileProblem);
    // The cause decides whether opening or writing fails, so either word is accepted. The path is
    // escaped because its dots would otherwise match any character.
    QTest::ignoreMessage(QtDebugMsg,
        QRegularExpression(
            QStringLiteral("^Can't (open|write) \"%1\"").arg(QRegularExpression::escape(path))));
    const bool saved = append ? csv.appendCsv(path, ses) : csv.writeCsv(path, ses);
    // The limit and the directory permissions are put back before the checks, since a failing
    // check leaves the function at once. A directory still locked could not be emptied when the
    // temporary directory is removed.
    limit.reset();
    if (!lockedDir.isEmpty())
        QFile::setPermissions(
            lockedDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY(!saved);
    QCOMPARE(problems.count(), 1);
    QVERIFY(reportedOnlyBySignal(problems, path));
    // Where a file existed, its bytes must be unchanged; where none existed, none may have
    // appeared.
    if (hadFile)
        QCOMPARE(readBytes(path), old);
    else
        QVERIFY(!QFileInfo::exists(path));
    // No half-written temporary file is left behind.
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    // A temporary file is recognised by its name, the schedule's file name followed by a dot and
    // something more, such as "schedule.csv.x".
    for (const QString& name : left)
        QVERIFY2(!name.startsWith(QFileInfo(path).fileName() + QLatin1Char('.')), qPrintable(name));
}

// Null if this Qt build has no such codec. encodingDetected_data checks for that before its rows
// use it.
static QTextCodec* cp932()
{
    return QTextCodec::codecForName("CP932");
}

static QByteArray inCp932(const QString& text)
{
    return cp932()->fromUnicode(text);
}

// "試料" (sample), as an old Japanese tool would have written it in a comment.
static QString japaneseComment()
{
    // Spelled as UTF-8 bytes so that the text does not depend on the encoding in which the
    // compiler reads the source.
    return QString::fromUtf8("\xe8\xa9\xa6\xe6\x96\x99 Cu");
}

// Two entries: the first with comment, the second plain ASCII.
static QVector<QStringList> twoEntries(const QString& comment)
{
    QStringList first = sampleSchedule().at(0).values;
    first[Comment] = comment;
    return { first, sampleSchedule().at(1).values };
}

// Builds the text of a whole file with a line end after each entry, the last one included. The
// caller picks the encoding afterwards, so one text serves for UTF-8 and CP932 rows.
static QString linesOf(const QVector<QStringList>& entries, const char* lineEnd = "\n")
{
    QString text;
    for (const QStringList& values : entries)
        text += csvText(values) + QLatin1String(lineEnd);
    return text;
}

// What a load of these lines has to give, worked out without a file: the texts go into an entry
// and come out again, so changed spellings are already included. The result has the same form as
// that of valuesOf, and the two can be compared directly. Errors and warnings are collected but
// not looked at here.
static QStringList loadedValues(const QVector<QStringList>& entries)
{
    QStringList all;
    for (const QStringList& values : entries) {
        EntryValue entry = EntryValue::newEntry();
        QStringList errors;
        QStringList warnings;
        entry.setValues(values, errors, warnings);
        all << csvText(entry.getValues());
    }
    return all;
}

// The notes of a load, each as "W text" (warning) or "I text".
static QStringList notesOf(const QSignalSpy& spy)
{
    QStringList notes;
    // The signal carries the text first and the warning flag second. Folding both into one string
    // lets a test compare text, severity and order in one step.
    for (const QList<QVariant>& args : spy)
        notes << (args.at(1).toBool() ? QStringLiteral("W ") : QStringLiteral("I "))
                + args.at(0).toString();
    return notes;
}

void TestCsv::encodingDetected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("note");

    // Without the codec the expected bytes of several rows could not be made, so the test stops
    // here instead of using a null pointer.
    QVERIFY(cp932());
    const auto ascii = twoEntries(QStringLiteral("Cu Reference"));
    const auto japanese = twoEntries(japaneseComment());
    // Half-width katakana are single bytes above 0x7F in CP932.
    const auto katakana = twoEntries(QString::fromUtf8("\xef\xbd\xbc\xef\xbe\x98\xef\xbd\xae"));

    // Plain ASCII bytes are valid in both encodings, and the note shows that UTF-8 wins in that
    // case. The %1 in these notes stands for the path, which encodingDetected fills in.
    QTest::newRow("plain ASCII reads as UTF-8")
        << linesOf(ascii).toUtf8() << loadedValues(ascii) << QStringLiteral("I %1 read as UTF-8.");
    QTest::newRow("UTF-8 without byte order mark")
        << linesOf(japanese).toUtf8() << loadedValues(japanese)
        << QStringLiteral("I %1 read as UTF-8.");
    QTest::newRow("UTF-8 with byte order mark loads the same entries")
        << "\xef\xbb\xbf" + linesOf(japanese).toUtf8() << loadedValues(japanese)
        << QStringLiteral("I %1 read as UTF-8 (byte order mark dropped).");
    QTest::newRow("CP932 with a Japanese comment")
        << inCp932(linesOf(japanese)) << loadedValues(japanese)
        << QStringLiteral("I %1 read as Shift-JIS (CP932).");
    QTest::newRow("CP932 with CR LF line ends")
        << inCp932(linesOf(japanese, "\r\n")) << loadedValues(japanese)
        << QStringLiteral("I %1 read as Shift-JIS (CP932).");
    QTest::newRow("CP932 with half-width katakana")
        << inCp932(linesOf(katakana)) << loadedValues(katakana)
        << QStringLiteral("I %1 read as Shift-JIS (CP932).");

    // 0xFF and 0xFE are invalid in both; away from the start they are no
    // UTF-16 byte order mark.
    const QByteArray broken("ab\xff\xfe"
                            "cd");
    // The invalid bytes cannot pass through a QString unharmed, so the lines are built with a
    // placeholder that is exchanged in the finished bytes. The literal above is split in two
    // because "cd" directly after \xfe would be read as more hexadecimal digits.
    QByteArray neither = linesOf(twoEntries(QStringLiteral("@@"))).toUtf8();
    neither.replace("@@", broken);
    // Here the reader falls back on the codec of the locale, so the expected comment is decoded
    // with that codec and its name is part of the note. The two-argument arg puts "%1" back in
    // place of itself, which leaves it free for the path later.
    QTest::newRow("neither UTF-8 nor CP932 reads as before, with a warning")
        << neither << loadedValues(twoEntries(QTextCodec::codecForLocale()->toUnicode(broken)))
        << QStringLiteral("W %1 is neither clean UTF-8 nor Shift-JIS (CP932); read as %2, some "
                          "characters may be wrong.")
               .arg(
                   QStringLiteral("%1"), QString::fromLatin1(QTextCodec::codecForLocale()->name()));
}

void TestCsv::encodingDetected()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(QString, note);

    const QString path = writeText(QStringLiteral("encoded.csv"), bytes);
    Csv csv;
    QSignalSpy notes(&csv, &Csv::loadNote);
    QSignalSpy problems(&csv, &Csv::fileProblem);
    Entries read;
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(valuesOf(read), expected);
    // Exactly one note is allowed, so a load may not announce one encoding and then another.
    QCOMPARE(notesOf(notes), QStringList { note.arg(QDir::toNativeSeparators(path)) });
    QCOMPARE(problems.count(), 0);
    // Loading must not convert the file: its bytes stay in the encoding in which they were found.
    QCOMPARE(readBytes(path), bytes);
}

// The rows fix when a first line counts as a header: its first six fields must match the captions,
// with case, outer blanks and quotes ignored. Five captions are too few, and further columns
// behind the six do no harm. In doubt the line is kept as an entry, so that no data is lost.
void TestCsv::headerLine_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("inCp932");
    QTest::addColumn<bool>("skipped");

    const QStringList captions = Csv::headerCaptions();
    QCOMPARE(captions.size(), 18);
    const QByteArray ours = captions.join(QLatin1Char(',')).toUtf8() + '\n';
    QTest::newRow("our 18 captions") << ours << false << true;
    QTest::newRow("our captions in a CP932 file") << ours << true << true;
    QTest::newRow("byte order mark before our captions") << "\xef\xbb\xbf" + ours << false << true;
    QTest::newRow("block captions after ours") << captions.join(QLatin1Char(',')).toUtf8()
            + ",Start Pos.,Points,delta,Start Pos.,Points,delta\n"
                                               << false << true;
    QTest::newRow("captions quoted") << csvText(captions).toUtf8() + "\r\n" << false << true;
    QStringList shouted;
    for (const QString& caption : captions.mid(0, 6))
        shouted << QLatin1Char(' ') + caption.toUpper() + QLatin1Char(' ');
    QTest::newRow("first six captions only, upper case, blanks around")
        << shouted.join(QLatin1Char(',')).toUtf8() + '\n'
        << false << true;

    QTest::newRow("five captions are an entry")
        << captions.mid(0, 5).join(QLatin1Char(',')).toUtf8() + '\n'
        << false << false;
    // TargetElm is index 5, the last of the six fields that decide. One real value there is enough
    // to make the line an entry although the other 17 captions are present.
    QStringList otherElement = captions;
    otherElement[TargetElm] = QStringLiteral("Cu");
    QTest::newRow("an element in the sixth field makes an entry")
        << otherElement.join(QLatin1Char(',')).toUtf8() + '\n'
        << false << false;
    QTest::newRow("blank first line stays an entry") << QByteArray("\n") << false << false;
}

void TestCsv::headerLine()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, inCp932);
    QFETCH(bool, skipped);

    const auto entries = twoEntries(japaneseComment());
    const QString body = linesOf(entries);
    // The leading :: reaches the function, because the local flag of the same name hides it inside
    // this test.
    const QString path = writeText(
        QStringLiteral("header.csv"), header + (inCp932 ? ::inCp932(body) : body.toUtf8()));
    Csv csv;
    QSignalSpy notes(&csv, &Csv::loadNote);
    Entries read;
    QVERIFY(csv.readCsv(path, read));
    const QStringList noted = notesOf(notes);
    // A skipped header adds a second note after the one about the encoding. A line that is not
    // skipped adds no note but comes first in the list as one more entry, so the two real entries
    // follow from index 1.
    if (skipped) {
        QCOMPARE(valuesOf(read), loadedValues(entries));
        QCOMPARE(noted.size(), 2);
        QCOMPARE(noted.at(1), QStringLiteral("I Header line skipped."));
    } else {
        QCOMPARE(read.size(), 1 + entries.size());
        QCOMPARE(valuesOf(read.mid(1)), loadedValues(entries));
        QCOMPARE(noted.size(), 1);
    }
    QVERIFY(noted.at(0).contains(
        inCp932 ? QStringLiteral("Shift-JIS (CP932)") : QStringLiteral("UTF-8")));
}

void TestCsv::headerKeepsFileLineNumbers()
{
    const QByteArray header = Csv::headerCaptions().join(QLatin1Char(',')).toUtf8() + '\n';
    const QString path = writeText(
        QStringLiteral("header-short.csv"), header + "H1,S1,Bare comment,Ref,data.dat\n");
    Csv csv;
    Entries read;
    QTest::ignoreMessage(QtDebugMsg,
        "Schedule line 2: Target Element must be specified. / Line 2 holds 5 of the 18 fields of "
        "a schedule line; the missing fields keep a new entry's values.");
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0).getValues().mid(0, 3), (QStringList { "H1", "S1", "Bare comment" }));
}

void TestCsv::unknownChoicesNameTheirLine()
{
    QStringList stepUser = sampleSchedule().at(1).values;
    QStringList typo = stepUser;
    typo[ScanType] = QStringLiteral("Stpe");
    QStringList setup = stepUser;
    setup[BlockDefType] = QStringLiteral("Def. Usr");
    setup[MeasDark] = QStringLiteral("Maybe");
    const QByteArray header = Csv::headerCaptions().join(QLatin1Char(',')).toUtf8() + '\n';
    const QString path = writeText(QStringLiteral("typos.csv"),
        header
            + (csvText(stepUser) + '\n' + csvText(typo) + '\n' + csvText(setup) + '\n').toUtf8());
    Csv csv;
    Entries read;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Schedule line 3: Line 3, Scan Type"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Schedule line 4: Line 4, M. Dark"));
    QVERIFY(csv.readCsv(path, read));

    // Every line is loaded; what could not be read is kept with its entry.
    QCOMPARE(read.size(), 3);
    QVERIFY(read.at(0).importErrors.isEmpty());
    QCOMPARE(read.at(1).importErrors,
        QStringList { "Line 3, Scan Type: \"Stpe\" is not one of the choices (Quick, Step); "
                      "\"Quick\" is shown instead." });
    // The wrong choice is the only problem of this entry: the choice shown instead leaves the rest
    // of the entry valid.
    QCOMPARE(read.at(1).errors, read.at(1).importErrors);
    // The entry's E. button shows it.
    const ScheduleEdit form(read.at(1));
    QVERIFY(form.Errors->styleSheet().contains(QStringLiteral("255, 192, 192")));
    QCOMPARE(form.errorMessageBox()->text(), read.at(1).importErrors.first());
    // The two problems of one line are listed in column order: M. Dark is column 7 and Block Def.
    // Type is column 12.
    QCOMPARE(read.at(2).importErrors,
        (QStringList { "Line 4, M. Dark: \"Maybe\" is not one of the choices (-, Y, N); \"-\" "
                       "is shown instead.",
            "Line 4, Block Def. Type: \"Def. Usr\" is not one of the choices (Standard, Def. "
            "File, Def. User); \"Standard\" is shown instead." }));
    const QVector<CheckFinding> findings = checkSchedule(read);
    QStringList fields;
    for (const CheckFinding& f : findings) {
        if (f.error && f.message.startsWith(QLatin1String("Line ")))
            fields << QStringLiteral("%1 %2").arg(f.entry + 1).arg(f.field);
    }
    QCOMPARE(fields, (QStringList { "2 Scan Type", "3 M. Dark", "3 Block Def. Type" }));
}

// Three ways for a file to be readable and still hold nothing: no bytes, just the byte order mark,
// or just the captions. The load counts as a success, so the warning is what tells the user.
void TestCsv::noEntries_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("byte order mark only") << QByteArray("\xef\xbb\xbf");
    QTest::newRow("header line only")
        << Csv::headerCaptions().join(QLatin1Char(',')).toUtf8() + "\r\n";
}

void TestCsv::noEntries()
{
    QFETCH(QByteArray, bytes);

    const QString path = writeText(QStringLiteral("nothing.csv"), bytes);
    Csv csv;
    QSignalSpy notes(&csv, &Csv::loadNote);
    Entries read;
    QVERIFY(csv.readCsv(path, read));
    QVERIFY(read.isEmpty());
    // Notes on the encoding or the skipped header may come before it, so just the last note is
    // compared.
    QCOMPARE(notesOf(notes).last(),
        QStringLiteral("W %1 holds no entries.").arg(QDir::toNativeSeparators(path)));
}

void TestCsv::unpairedSurrogateIsReplacedAndTold()
{
    QStringList first = sampleSchedule().at(0).values;
    QStringList second = first;
    // 0xD800 is the first half of a surrogate pair, and the "x" after it is no second half, so it
    // stands for no character.
    second[SampleId] = QStringLiteral("S") + QChar(0xD800) + QStringLiteral("x");
    const QString text = csvText(first) + '\n' + csvText(second) + '\n';
    QByteArray bytes("\xff\xfe");
    // The byte order mark above announces little-endian text. utf16() gives the units in the
    // machine's own byte order, so the two agree on a little-endian machine. Each unit takes two
    // bytes, hence twice the size.
    bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QString path = writeText(QStringLiteral("utf16.csv"), bytes);

    Csv csv;
    QSignalSpy notes(&csv, &Csv::loadNote);
    Entries read;
    QVERIFY(csv.readCsv(path, read));
    QCOMPARE(read.size(), 2);
    const QString shown = QDir::toNativeSeparators(path);
    QCOMPARE(notesOf(notes),
        (QStringList { QStringLiteral("I %1 read as UTF-16LE.").arg(shown),
            QStringLiteral("W %1 holds 1 character(s) that are not valid UTF-16LE, on line(s) 2; "
                           "each was replaced by U+FFFD.")
                .arg(shown) }));
    // One replacement character stands for the lone half, and the letters around it survive: "S",
    // U+FFFD, "x".
    QCOMPARE(read.at(1).sampleId, QStringLiteral("S\uFFFDx"));

    // What was loaded saves back to the same entries.
    const QString again = dir->filePath(QStringLiteral("utf16-saved.csv"));
    // U+FFFD is an ordinary character that UTF-8 can hold, so this save does not meet the refusal
    // tested for half pairs.
    QVERIFY(csv.writeCsv(again, read));
    Entries reread;
    QVERIFY(csv.readCsv(again, reread));
    QCOMPARE(valuesOf(reread), valuesOf(read));
}

void TestCsv::unpairedSurrogateIsNeverWrittenAsQuestionMark()
{
    Entries ses { newEntry(sampleSchedule().at(0).values) };
    // Set on the entry directly, as typed text would be and not as a loaded file gives it, where
    // the half would already have been replaced. 0xDC01 is a second half without a first.
    ses[0].comment = QStringLiteral("a") + QChar(0xDC01);
    const QString path = dir->filePath(QStringLiteral("half-pair.csv"));
    Csv csv;
    QSignalSpy problems(&csv, &Csv::fileProblem);
    QTest::ignoreMessage(QtDebugMsg,
        qPrintable(QStringLiteral("Can't write \"%1\" : entry 1 holds half of a UTF-16 surrogate "
                                  "pair, which is no character")
                       .arg(path)));
    QVERIFY(!csv.writeCsv(path, ses));
    QCOMPARE(problems.count(), 1);
    QVERIFY(reportedOnlyBySignal(problems, path));
    // The refusal comes before anything is left at the target path: a save that cannot keep the
    // text creates no file.
    QVERIFY(!QFile::exists(path));
}

void TestCsv::saveEncoding_data()
{
    QTest::addColumn<bool>("chooseCp932");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QString>("readAs");

    const QString japanese = japaneseComment();
    // Half-width katakana, and circled one, Roman two, "(stock)" from the
    // characters CP932 adds to Shift-JIS.
    const QString katakana = QString::fromUtf8("\xef\xbd\xbc\xef\xbe\x98\xef\xbd\xae");
    const QString windowsOnly = QString::fromUtf8("\xe2\x91\xa0\xe2\x85\xa1\xe3\x88\xb1");
    QTest::newRow("UTF-8 by default, Japanese comment")
        << false << false << japanese << japanese.toUtf8() << QStringLiteral("UTF-8");
    QTest::newRow("CP932, Japanese comment")
        << true << false << japanese << inCp932(japanese) << QStringLiteral("Shift-JIS (CP932)");
    QTest::newRow("CP932, half-width katakana")
        << true << false << katakana << inCp932(katakana) << QStringLiteral("Shift-JIS (CP932)");
    // These bytes are written out and not made by the codec, so the row also checks the codec's
    // table: three characters of two bytes each.
    QTest::newRow("CP932, characters only Windows has")
        << true << false << windowsOnly << QByteArray("\x87\x40\x87\x55\x87\x8a")
        << QStringLiteral("Shift-JIS (CP932)");
    QTest::newRow("CP932, appended to a CP932 file")
        << true << true << japanese << inCp932(japanese) << QStringLiteral("Shift-JIS (CP932)");
    // A file chosen as CP932 but holding nothing beyond ASCII has the same bytes as in UTF-8. The
    // reader cannot tell them apart and reports UTF-8.
    QTest::newRow("CP932, ASCII only is the same bytes as UTF-8")
        << true << false << QStringLiteral("Cu Reference") << QByteArray("Cu Reference")
        << QStringLiteral("UTF-8");
}

void TestCsv::saveEncoding()
{
    QFETCH(bool, chooseCp932);
    QFETCH(bool, append);
    QFETCH(QString, comment);
    QFETCH(QByteArray, onDisk);
    QFETCH(QString, readAs);

    Entries ses;
    // The first six samples are pure ASCII, so the comment set below alone decides which encoding
    // the reader detects.
    for (const Sample& sample : sampleSchedule().mid(0, 6))
        ses.append(newEntry(sample.values));
    // The comment goes into entries 0 and 4. When appending, entries 0 to 2 are written first and
    // 3 to 5 are added, so each of the two calls has to encode it once.
    ses[0].comment = comment;
    ses[4].comment = comment;
    Csv csv;
    QSignalSpy saved(&csv, &Csv::saveNote);
    const Csv::Encoding encoding = chooseCp932 ? Csv::Encoding::Cp932 : Csv::Encoding::Utf8;
    const QString path = dir->filePath(QStringLiteral("saved.csv"));
    if (append) {
        QVERIFY(csv.writeCsv(path, ses.mid(0, 3), encoding));
        QVERIFY(csv.appendCsv(path, ses.mid(3), encoding));
    } else {
        // Without an encoding asked for, a file is written in UTF-8.
        QVERIFY(chooseCp932 ? csv.writeCsv(path, ses, encoding) : csv.writeCsv(path, ses));
    }
    // The log is told which encoding was written, each time.
    const QString written
        = chooseCp932 ? QStringLiteral("Shift-JIS (CP932)") : QStringLiteral("UTF-8");
    // Two saves give two notes when appending; a single write gives one.
    QCOMPARE(saved.count(), append ? 2 : 1);
    for (const QList<QVariant>& note : saved)
        QVERIFY2(note.at(0).toString().endsWith(QStringLiteral(" as ") + written + '.'),
            qPrintable(note.at(0).toString()));

    const QByteArray bytes = readBytes(path);
    QVERIFY2(bytes.contains(',' + onDisk + ','), bytes.constData());
    // Both copies must be in the same encoding. If the append had used another one, just the first
    // copy would match.
    QCOMPARE(bytes.count(',' + onDisk + ','), 2);
    QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
    QCOMPARE(bytes.count('\n'), ses.size());

    // A second Csv object reads the file, so the encoding has to be found from the bytes and
    // cannot be remembered from the save.
    Csv reader;
    QSignalSpy notes(&reader, &Csv::loadNote);
    Entries read;
    // Starts as Cp932 so that the rows expecting UTF-8 show that the reader really sets it.
    Csv::Encoding readIn = Csv::Encoding::Cp932;
    QVERIFY(reader.readCsv(path, read, &readIn));
    QCOMPARE(valuesOf(read), valuesOf(ses));
    QCOMPARE(readIn, readAs == QLatin1String("UTF-8") ? Csv::Encoding::Utf8 : Csv::Encoding::Cp932);
    QCOMPARE(notes.count(), 1);
    QVERIFY2(notes.at(0).at(0).toString().endsWith(QStringLiteral(" read as ") + readAs + '.'),
        qPrintable(notes.at(0).at(0).toString()));
    QCOMPARE(notes.at(0).at(1).toBool(), false);
}

// The last column lists the characters the message must name, each once and in order of
// appearance: the second example holds three accented letters but names two, since one of them
// occurs twice. Characters that CP932 can hold, such as the Japanese ones, are not named.
void TestCsv::cp932RefusesWhatItCannotHold_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("missing");

    QTest::newRow("euro sign, write") << QStringLiteral("5 \u20ac") << false << "\u20ac";
    QTest::newRow("micro sign beside Japanese, append")
        << QString::fromUtf8("\xe8\xa9\xa6\xe6\x96\x99 10 \xc2\xb5m") << true << "\u00b5";
    QTest::newRow("two accented letters named once each, write")
        << QString::fromUtf8("caf\xc3\xa9 na\xc3\xafve \xc3\xa9") << false << "\u00e9\u00ef";
    // This character takes two UTF-16 units. The message has to name it whole and not as two
    // halves.
    QTest::newRow("character outside the basic plane, append") << QString::fromUtf8(
        "ok \xf0\x9f\x98\x80") << true << QString::fromUtf8("\xf0\x9f\x98\x80");
}

void TestCsv::cp932RefusesWhatItCannotHold()
{
    QFETCH(QString, comment);
    QFETCH(bool, append);
    QFETCH(QString, missing);

    const QByteArray old = inCp932(linesOf(twoEntries(japaneseComment())));
    const QString path = writeText(QStringLiteral("refused.csv"), old);
    Entries ses { newEntry(sampleSchedule().at(0).values),
        newEntry(sampleSchedule().at(1).values) };
    // The first entry stays encodable and the second is not, so the message must say entry 2, and
    // the save may not stop halfway with entry 1 already written.
    ses[1].comment = comment;

    Csv csv;
    // From here on the name means the encoding to save in and hides the codec function cp932.
    const Csv::Encoding cp932 = Csv::Encoding::Cp932;
    QSignalSpy problems(&csv, &Csv::fileProblem);
    QTest::ignoreMessage(QtDebugMsg,
        qPrintable(QStringLiteral("Can't write \"%1\" : entry 2 holds characters that Shift-JIS "
                                  "(CP932) cannot hold: %2")
                       .arg(path, missing)));
    QVERIFY(!(append ? csv.appendCsv(path, ses, cp932) : csv.writeCsv(path, ses, cp932)));
    QCOMPARE(problems.count(), 1);
    QVERIFY(problems.at(0).at(0).toString().contains(missing));
    QVERIFY(reportedOnlyBySignal(problems, path));
    QCOMPARE(readBytes(path), old);
    // The pattern also matches names with something added, so a temporary file left beside the old
    // one would show up in the list.
    QCOMPARE(QDir(dir->path()).entryList({ QStringLiteral("refused.csv*") }, QDir::Files),
        QStringList { QStringLiteral("refused.csv") });

    // Without the character the same schedule is written.
    ses[1].comment = QStringLiteral("plain");
    // The counterpart of the refusal: the same object, path and encoding succeed once the comment
    // is plain, so it was the character alone that stopped the save.
    QVERIFY(append ? csv.appendCsv(path, ses, cp932) : csv.writeCsv(path, ses, cp932));
}

// The errors and warnings of setValues are dropped, because several tests build entries from odd
// values on purpose and look at the result alone. An empty list skips setValues, which leaves the
// defaults untouched.
EntryValue TestCsv::newEntry(const QStringList& values)
{
    EntryValue entry = EntryValue::newEntry();
    if (!values.isEmpty()) {
        QStringList errors;
        QStringList warnings;
        entry.setValues(values, errors, warnings);
    }
    return entry;
}

QString TestCsv::writeText(const QString& name, const QByteArray& bytes)
{
    QString path = dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The bytes are written as they are, without text mode, so line ends and invalid sequences
    // reach the disk unchanged. The file is flushed and closed when it goes out of scope, before
    // the caller uses the path.
    file.write(bytes);
    return path;
}

QStringList TestCsv::valuesOf(const Entries& ses)
{
    QStringList all;
    for (const EntryValue& entry : ses)
        all << csvText(entry.getValues());
    return all;
}

QByteArray TestCsv::readBytes(const QString& path)
{
    QFile file(path);
    // The marker text differs from an empty file. Returning empty bytes here would let
    // emptyScheduleWritesEmptyFile accept a file that cannot be read.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Hidden message boxes are passed over, since just a visible one means that a window was shown.
// The path is compared with native separators, the form in which the messages show it. This has to
// be called before cleanup closes the boxes.
bool TestCsv::reportedOnlyBySignal(const QSignalSpy& problems, const QString& path)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return false;
    }
    return problems.count() == 1
        && problems.at(0).at(0).toString().contains(QDir::toNativeSeparators(path));
}

// The generated main creates the application object the forms and message boxes need before any
// test runs. The moc output is included below because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_MAIN(TestCsv)
#include "tst_csv.moc"
