/*
 * Checks how command-line arguments and configuration files become an ordered list of entries, and
 * how lookups and start-up choices are answered from it. Each test fills a Config of its own, from
 * an argv built by Args, a temporary file written by writeFile or direct calls of add. Both
 * sources append to the same store, so a test that uses both calls readArgs before readFile, and
 * what came first is found first. The parsing tables flatten an entry to key|first|rest, so that a
 * whole store compares as one string list.
 */
#include "app/config.h"
#include "app/startup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

// Builds an argv from texts; the program path comes first.
class Args
{
public:
    // The pointers are taken in a second pass, once m_storage has stopped growing. They point into
    // its byte arrays, so they are good only while this object lives and m_storage stays
    // unchanged.
    explicit Args(const QStringList& args)
    {
        for (const QString& a : args)
            m_storage.push_back(a.toLocal8Bit());
        for (QByteArray& b : m_storage)
            m_pointers.push_back(b.data());
    }
    int argc() const { return int(m_pointers.size()); }
    // No null pointer follows the last argument, unlike in the argv of main, so a reader has to
    // stop at argc().
    const char* const* argv() const { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<const char*> m_pointers;
};

// Returns the full name, or a null string when the file can't be opened. The file is closed, and
// so flushed, when f goes out of scope, which lets the caller read it back at once. The name is
// fixed: a second call for the same folder replaces the first file.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString name = dir.filePath(QStringLiteral("config.cfg"));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return name;
}

} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void readArgs_data();
    void readArgs();
    void startupChoices_data();
    void startupChoices();
    void readFile_data();
    void readFile();
    void firstOccurrenceWins();
    void exactAndCaseInsensitiveIndexes();
    void missingFileKeepsDefaults();
    void hostileFiles_data();
    void hostileFiles();
};

void TestConfig::readArgs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("entries"); // key|first|rest per entry

    QTest::newRow("program path alone is skipped") << QStringList { "tarvoq" } << QStringList {};
    QTest::newRow("-c with a file then -e") << QStringList { "tarvoq", "-c", "my.cfg", "-e" }
                                            << QStringList { "-c|my.cfg|my.cfg", "-e||" };
    // Values up to the next option belong to one entry: a, b and c give the first value "a" and
    // the rest "a b c", joined with single blanks.
    QTest::newRow("option with several values")
        << QStringList { "tarvoq", "-root", "a", "b", "c" } << QStringList { "-root|a|a b c" };
    // The rest alone could not tell one value from two here; the first value, "/data/my dir" and
    // not "/data/my", shows that the argument stayed whole.
    QTest::newRow("value with a blank stays one value") << QStringList { "tarvoq", "-root",
        "/data/my dir" } << QStringList { "-root|/data/my dir|/data/my dir" };
    QTest::newRow("-c as last argument")
        << QStringList { "tarvoq", "-c" } << QStringList { "-c||" };
    QTest::newRow("-c followed by an option")
        << QStringList { "tarvoq", "-c", "-e" } << QStringList { "-c||", "-e||" };
    // A leading minus alone makes an option, so -5 becomes a key of its own and -x is left without
    // a value.
    QTest::newRow("negative number is an option")
        << QStringList { "tarvoq", "-x", "-5" } << QStringList { "-x||", "-5||" };
    QTest::newRow("empty argument is skipped")
        << QStringList { "tarvoq", "", "-j" } << QStringList { "-j||" };
}

void TestConfig::readArgs()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, entries);

    // The order of the entries is compared as well, since lookups depend on it.
    Config store;
    const Args a(args);
    store.readArgs(a.argc(), a.argv());
    QStringList got;
    for (const Config::Entry& e : store.entries())
        got << e.key + QLatin1Char('|') + e.firstValue + QLatin1Char('|') + e.restOfLine;
    QCOMPARE(got, entries);
}

void TestConfig::startupChoices_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("configFile");
    QTest::addColumn<bool>("translate");

    QTest::newRow("no arguments") << QStringList { "tarvoq" } << QByteArray() << "config.cfg"
                                  << true;
    QTest::newRow("-c names the file")
        << QStringList { "tarvoq", "-c", "a.cfg" } << QByteArray() << "a.cfg" << true;
    QTest::newRow("-config wins over -c")
        << QStringList { "tarvoq", "-config", "b.cfg", "-c", "a.cfg" } << QByteArray() << "b.cfg"
        << true;
    // An option present without a value differs from an absent one: the name comes out empty
    // instead of falling back to config.cfg.
    QTest::newRow("-c without value gives empty name")
        << QStringList { "tarvoq", "-c", "-j" } << QByteArray() << "" << true;
    QTest::newRow("-e gives English")
        << QStringList { "tarvoq", "-e" } << QByteArray() << "config.cfg" << false;
    QTest::newRow("-j alone stays Japanese")
        << QStringList { "tarvoq", "-j" } << QByteArray() << "config.cfg" << true;
    QTest::newRow("-e in the file gives English")
        << QStringList { "tarvoq" } << QByteArray("-e\n") << "config.cfg" << false;
    // Flags are matched with their case, although value() ignores it.
    QTest::newRow("-E in the file is not -e")
        << QStringList { "tarvoq" } << QByteArray("-E\n") << "config.cfg" << true;
}

void TestConfig::startupChoices()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(QString, configFile);
    QFETCH(bool, translate);

    Config store;
    const Args a(args);
    store.readArgs(a.argc(), a.argv());
    // Checked while the store holds only arguments, as the name must be known before there is a
    // file to read. The translation choice is checked after the file, because an -e in it counts
    // too.
    QCOMPARE(configFileName(store), configFile);
    // A row with no bytes reads no file at all, so its result rests on the arguments alone.
    if (!file.isEmpty()) {
        QTemporaryDir dir;
        store.readFile(writeFile(dir, file));
    }
    QCOMPARE(wantsTranslation(store), translate);
}

void TestConfig::readFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("entries"); // key|first|rest per entry

    // The rest starts right after the key and ends at the hash, with blanks kept on both sides: "
    // 6057 ". Only the first value is trimmed.
    QTest::newRow("key, value and comment")
        << QByteArray("ORVO_PORT 6057 # the relay\n") << QStringList { "ORVO_PORT|6057| 6057 " };
    QTest::newRow("crystal line keeps the name in the rest")
        << QByteArray("Crystal Si(111) 3.13553 2000 20000\n")
        << QStringList { "Crystal|Si(111)| Si(111) 3.13553 2000 20000" };
    // The first value loses its quotes and keeps its inner blanks, while the rest keeps the quotes
    // and the two blanks before the hash.
    QTest::newRow("quoted first choice with comment")
        << QByteArray("DARK \"in any case\" Y  # note\n")
        << QStringList { "DARK|in any case| \"in any case\" Y  " };
    QTest::newRow("quoted hash is kept")
        << QByteArray("NAME \"a#b\"\n") << QStringList { "NAME|a#b| \"a#b\"" };
    // A hash needs no blank before it to start a comment: a#b leaves just "a".
    QTest::newRow("unquoted hash starts a comment")
        << QByteArray("NAME a#b\n") << QStringList { "NAME|a| a" };
    QTest::newRow("blank and comment lines are skipped")
        << QByteArray("   \n# only a note\n\t\nKEY v\n") << QStringList { "KEY|v| v" };
    QTest::newRow("key without value") << QByteArray("KEY\n") << QStringList { "KEY||" };
    // The carriage return belongs to the line end; otherwise the rest would be " 1" with a return
    // after it.
    QTest::newRow("CR LF line ends")
        << QByteArray("A 1\r\nB 2\r\n") << QStringList { "A|1| 1", "B|2| 2" };
    QTest::newRow("no final line end")
        << QByteArray("A 1\nB 2") << QStringList { "A|1| 1", "B|2| 2" };
}

void TestConfig::readFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, entries);

    QTemporaryDir dir;
    Config store;
    store.readFile(writeFile(dir, file));
    QStringList got;
    for (const Config::Entry& e : store.entries())
        got << e.key + QLatin1Char('|') + e.firstValue + QLatin1Char('|') + e.restOfLine;
    QCOMPARE(got, entries);
}

void TestConfig::firstOccurrenceWins()
{
    QTemporaryDir dir;
    Config store;
    const Args a({ "tarvoq", "-root", "/from/args" });
    store.readArgs(a.argc(), a.argv());
    store.readFile(writeFile(
        dir, "ORVO_IP 10.0.0.1\norvo_ip 10.0.0.2\nROOT_DIR /from/file\n-root /file/root\n"));

    QCOMPARE(store.value(QStringLiteral("ORVO_IP")), QStringLiteral("10.0.0.1"));
    // The second line has exactly this spelling, yet the first one wins, because value() ignores
    // case and takes the earliest entry.
    QCOMPARE(store.value(QStringLiteral("orvo_ip")), QStringLiteral("10.0.0.1"));
    QCOMPARE(store.lines(QStringLiteral("Orvo_Ip")), (QStringList { " 10.0.0.1", " 10.0.0.2" }));
    // The command line is read first, so its option is found before the file's line.
    QCOMPARE(store.value(QStringLiteral("-ROOT")), QStringLiteral("/from/args"));
    // The rest of an argument has no leading blank and the rest of a file line has one, which
    // shows where each came from.
    QCOMPARE(store.lines(QStringLiteral("-root")), (QStringList { "/from/args", " /file/root" }));
}

// The same two entries answer differently by lookup: exactValue("KEY") gives "second", while
// value("key") gives "first", the earliest match in any case.
void TestConfig::exactAndCaseInsensitiveIndexes()
{
    Config store;
    store.add(QStringLiteral("Key"), QStringLiteral("first"), QStringLiteral("first"));
    store.add(QStringLiteral("KEY"), QStringLiteral("second"), QStringLiteral("second"));

    QVERIFY(store.hasExactKey(QStringLiteral("Key")));
    QVERIFY(store.hasExactKey(QStringLiteral("KEY")));
    QVERIFY(!store.hasExactKey(QStringLiteral("key")));
    QCOMPARE(
        store.exactValue(QStringLiteral("KEY"), QStringLiteral("d")), QStringLiteral("second"));
    QCOMPARE(store.exactValue(QStringLiteral("key"), QStringLiteral("d")), QStringLiteral("d"));
    QCOMPARE(store.value(QStringLiteral("key"), QStringLiteral("d")), QStringLiteral("first"));
    QCOMPARE(store.value(QStringLiteral("other"), QStringLiteral("d")), QStringLiteral("d"));
    // An unknown key gives an empty list, not a list with one empty string.
    QCOMPARE(store.lines(QStringLiteral("other")), QStringList());
}

void TestConfig::missingFileKeepsDefaults()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("absent.cfg"));
    Config store;
    // The expected message has to be announced before the call that prints it. It is also
    // required: the test fails if the message never comes.
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable(QStringLiteral("Can't open config file : ") + name));
    store.readFile(name);
    QVERIFY(store.entries().isEmpty());
    QCOMPARE(
        store.value(QStringLiteral("ORVO_PORT"), QStringLiteral("6057")), QStringLiteral("6057"));

    QTest::ignoreMessage(QtDebugMsg, "Can't open config file : ");
    // A null name, which writeFile returns on failure, is reported with nothing after the colon
    // and adds no entry.
    store.readFile(QString());
    QVERIFY(store.entries().isEmpty());
}

void TestConfig::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("entryCount");
    QTest::addColumn<QString>("firstKey");

    QByteArray junk;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    quint32 seed = 12345;
    for (int i = 0; i < 64 * 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The sum wraps at 32 bits, and the cast keeps bits 16 to 23. The first round gives
        // 3554416254, and so the byte 220.
        char c = char(seed >> 16);
        // No line ends and no spaces: the junk is a single item, one entry.
        if (c == '\n' || c == '\r' || c == '#' || c == '"' || c == '\'' || c == ' ' || c == '\t'
            || c == '\f' || c == '\v' || c == 0)
            c = 'x';
        junk.append(c);
    }
    QTest::newRow("binary junk without line ends") << junk << 1 << QString();

    QByteArray longLine = "LONG " + QByteArray(1024 * 1024, 'v') + "\nNEXT 1\n";
    QTest::newRow("one megabyte line") << longLine << 2 << "LONG";
    // The length is passed because a plain literal would end at the NUL. The six bytes are A, NUL,
    // B, blank, 1 and the line end.
    QTest::newRow("NUL bytes inside a line") << QByteArray("A\0B 1\n", 6) << 1 << QString();
}

void TestConfig::hostileFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(int, entryCount);
    QFETCH(QString, firstKey);

    QTemporaryDir dir;
    Config store;
    store.readFile(writeFile(dir, file));
    // A wrong count leaves the test here, so first() below is not reached with an empty list in a
    // row that names a key.
    QCOMPARE(store.entries().size(), entryCount);
    if (!firstKey.isEmpty())
        QCOMPARE(store.entries().first().key, firstKey);
}

// Nothing here needs an event loop, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestConfig)
#include "tst_config.moc"
