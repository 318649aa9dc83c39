// Every input that once broke a reader under the fuzzer, kept in
// fuzz/regressions/<target>/, replayed through that target's own harness (the
// same reader and the same checks) in the normal build.
#include "fuzz/fuzzsupport.h"
#include "fuzz/orvoloop.h"
#include "fuzz/referencedata.h"

#include "app/config.h"
#include "orvo/amsg.h"
#include "physics/xraydata.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"
#include "text/items.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cmath>
#include <cstdint>
#include <memory>

// Each harness under its own name and in its own namespace, so their helpers
// do not meet.
#define LLVMFuzzerTestOneInput replayItems
namespace items {
#include "fuzz/fuzz_items.cpp"
}
#undef LLVMFuzzerTestOneInput
// The renaming macro is dropped after each include, so the next harness can define it again with a
// name of its own. Headers the harnesses need belong in the list above, at file scope: a header
// first opened inside one of these namespace blocks would declare its contents within that
// namespace.
#define LLVMFuzzerTestOneInput replayCsv
namespace csv {
#include "fuzz/fuzz_csv.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput replayConfig
namespace configfile {
#include "fuzz/fuzz_config.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput replayAmsg
namespace amsg {
#include "fuzz/fuzz_amsg.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput replayOrvoReceive
namespace orvoreceive {
#include "fuzz/fuzz_orvoreceive.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput replayKeyFile
namespace keyfile {
#include "fuzz/fuzz_keyfile.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput replayXrayData
namespace xraydata {
#include "fuzz/fuzz_xraydata.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput replaySchedule
namespace schedule {
#include "fuzz/fuzz_schedule.cpp"
}
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput replayBlockFile
namespace blockfile {
#include "fuzz/fuzz_blockfile.cpp"
}
#undef LLVMFuzzerTestOneInput

using Replay = int (*)(const uint8_t*, size_t);

// The keys must equal the folder names under fuzz/regressions, because both tests look a harness
// up by folder name. A new harness needs an include block above and a row here.
static const QMap<QString, Replay>& replays()
{
    // Built on the first call and shared by the later ones, so the lookups do not rebuild the map.
    static const QMap<QString, Replay> all {
        { QStringLiteral("fuzz_items"), items::replayItems },
        { QStringLiteral("fuzz_csv"), csv::replayCsv },
        { QStringLiteral("fuzz_config"), configfile::replayConfig },
        { QStringLiteral("fuzz_amsg"), amsg::replayAmsg },
        { QStringLiteral("fuzz_orvoreceive"), orvoreceive::replayOrvoReceive },
        { QStringLiteral("fuzz_keyfile"), keyfile::replayKeyFile },
        { QStringLiteral("fuzz_xraydata"), xraydata::replayXrayData },
        { QStringLiteral("fuzz_schedule"), schedule::replaySchedule },
        { QStringLiteral("fuzz_blockfile"), blockfile::replayBlockFile },
    };
    return all;
}

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void everyFolderHasItsHarness();
    void replay_data();
    void replay();
};

static QDir regressionsDir()
{
    // The source folder is a string literal joined at compile time, so the inputs are found
    // whatever directory the test is started from.
    return QDir(QStringLiteral(TARVOQ_SOURCE_DIR "/fuzz/regressions"));
}

void TestFuzzRegressions::everyFolderHasItsHarness()
{
    // Only one direction is checked: a folder without a harness fails here by name, while a
    // harness without a folder passes, since it may have no inputs yet. If the top folder is
    // missing, the loop does not run and the test passes.
    for (const QString& target : regressionsDir().entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QVERIFY2(replays().contains(target), qPrintable(target));
}

void TestFuzzRegressions::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    int rows = 0;
    const QDir top = regressionsDir();
    for (const QString& target : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir inputs(top.filePath(target));
        for (const QString& file : inputs.entryList(QDir::Files, QDir::Name)) {
            // The tag is folder and file name, as in fuzz_csv/some-input, so a failing row names
            // its input and can be run alone.
            const QString tag = target + QLatin1Char('/') + file;
            QTest::newRow(qPrintable(tag)) << target << inputs.filePath(file);
            ++rows;
        }
    }
    // The empty target in this placeholder row makes replay() report a skip when there is nothing
    // to replay.
    if (rows == 0)
        QTest::newRow("no inputs kept") << QString() << QString();
}

void TestFuzzRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    if (target.isEmpty())
        QSKIP("no regression inputs kept");
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray bytes = f.readAll();
    // A failed check aborts the run; this line tells which input it was.
    qInfo().noquote() << "replaying"
                      << QDir(QStringLiteral(TARVOQ_SOURCE_DIR)).relativeFilePath(path);
    // value() gives a null pointer for an unknown target, so the check has to come before the
    // call.
    const Replay run = replays().value(target);
    QVERIFY(run);
    // Malformed inputs draw diagnostics by the hundred; they are not what is tested here.
    const QtMessageHandler previous = qInstallMessageHandler(quietMessages);
    // Nothing that can return early may stand between installing the quiet handler and restoring
    // the previous one, or later rows would run silenced. That is why the result is kept and
    // compared only afterwards.
    const int result
        = run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    qInstallMessageHandler(previous);
    QCOMPARE(result, 0);
}

QTEST_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
