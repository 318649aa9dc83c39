// Loading and saving a schedule of entry values (500 entries unless told):
// the time per entry, how the load divides into reading and splitting, making
// the entries and their import of the fields, and the save beside the same
// lines written with a plain QTextStream, which the save should stay within
// twice of.
#include "schedule/csv.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/entryvalue.h"
#include "text/items.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>

// Q_INIT_RESOURCE declares a function, so it must stand at global scope.
static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// Processor time of this process in ms: on a shared machine wall time mostly
// measures the neighbours.
double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const char* const siteConfig
    = "Crystal Si(111) 3.13553 1900 20000 Si111\n"
      "Crystal Si(311) 1.63747 3700 40000 Si311\n"
      "DARK -\nDARK Y\nDARK N\nTUNE -\nTUNE Y\nTUNE N\n"
      "SCAN_TYPE Quick Q\nSCAN_TYPE Step S\n"
      "MEAS_MODE Trans T\nMEAS_MODE Fluo F\n"
      "BLK_SETUP Standard\nBLK_SETUP \"Def. File\"\nBLK_SETUP \"Def. User\"\n"
      "STD_TYPE XAFS\nSTD_TYPE XANES\nSTD_TYPE EXAFS\n";

void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

bool loadReferenceData(const QTemporaryDir& dir)
{
    initResources();
    const QString cfg = dir.filePath(QStringLiteral("config.cfg"));
    QFile file(cfg);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(siteConfig);
    file.close();
    config.readFile(cfg);
    for (const QString& line : config.lines(QStringLiteral("Crystal")))
        crystals.addLine(line);
    loadOptionTables(config);
    return xrayData.read(QStringLiteral(":XrayDataBase2.txt"));
}

// A realistic schedule: Quick entries on the standard set and Step entries
// with four user blocks, comments with commas, several elements.
bool writeSchedule(const QString& path, int entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    const char* const elements[] = { "Cu", "Fe", "Zn", "Ni", "Pt" };
    const char* const edges[] = { "K", "K", "K", "K", "L3" };
    for (int i = 0; i < entries; ++i) {
        const int e = i % 5;
        out << "H" << i << ",S" << i << ",\"sample " << i << ", pellet\",,run-" << i << ".dat,"
            << elements[e] << ',' << edges[e] << ",-,-,-,";
        if (i % 2 == 0)
            out << "Quick,Trans,Standard,XAFS,MyBlock.prm,300,1,eV,R-300,4666,0.300043\n";
        else
            out << "Step,Fluo,Def. User,XAFS,MyBlock.prm,\"1,1,5,10\",4,eV,"
                   "R-300,40,6.5,R-40,300,0.3,R50,180,2.5,R500,100,6\n";
    }
    return true;
}

// The lines of a file, without their line ends.
QStringList readLines(const QString& path)
{
    QStringList lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

// The lines written as a plain text stream writes them: no quoting, nothing
// but the stream, into a plain file or through a save file as the save does.
bool writePlain(const QString& path, const QStringList& lines, bool saveFile)
{
    QFile file(path);
    QSaveFile safe(path);
    QFileDevice& device = saveFile ? static_cast<QFileDevice&>(safe) : file;
    if (!device.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&device);
    for (const QString& line : lines)
        out << line << '\n';
    out.flush();
    if (out.status() != QTextStream::Ok)
        return false;
    return !saveFile || safe.commit();
}

// The same lines made from the same values as a plain writer would make them:
// each entry's fields quoted and joined, written by a plain text stream into
// a plain file, without a save file.
bool writePlainFromValues(const QString& path, const QVector<EntryValue>& entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    for (const EntryValue& entry : entries) {
        QStringList fields;
        for (const QString& field : entry.getValues())
            fields << quoteCsvItem(field);
        out << fields.join(QLatin1Char(',')) << '\n';
    }
    out.flush();
    return out.status() == QTextStream::Ok;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);

    QTemporaryDir dir;
    if (!dir.isValid() || !loadReferenceData(dir))
        return 1;
    // Optional arguments: the number of entries and of rounds.
    const QStringList args = QCoreApplication::arguments();
    const int count = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 500;
    const int rounds = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 3;
    const QString path = dir.filePath(QStringLiteral("schedule.csv"));
    if (!writeSchedule(path, count))
        return 1;
    const QString saved = dir.filePath(QStringLiteral("saved.csv"));
    const QString plain = dir.filePath(QStringLiteral("plain.csv"));

    Csv csv;
    struct Round
    {
        double load = 0; // readCsv as the main window calls it
        double read = 0; // the same steps one by one: reading and splitting lines,
        double build = 0; // making the entries from a new one,
        double import = 0; // and their import of the fields
    };
    QVector<Round> results;
    QVector<double> saveMs;
    QVector<double> saveWallMs;
    QVector<double> plainMs;
    QVector<double> plainWallMs;
    QVector<double> plainSafeMs;
    QVector<double> plainSafeWallMs;
    QVector<double> plainValuesMs;
    QStringList savedLines;
    for (int round = 0; round < rounds; ++round) {
        Round r;
        QVector<EntryValue> loaded;
        double start = cpuMs();
        if (!csv.readCsv(path, loaded) || loaded.size() != count)
            return 1;
        r.load = cpuMs() - start;

        QElapsedTimer wall;
        wall.start();
        start = cpuMs();
        if (!csv.writeCsv(saved, loaded))
            return 1;
        saveMs << cpuMs() - start;
        saveWallMs << double(wall.nsecsElapsed()) / 1e6;

        // The reference writes the very lines the save wrote.
        if (savedLines.isEmpty())
            savedLines = readLines(saved);
        if (savedLines.size() != count)
            return 1;
        wall.restart();
        start = cpuMs();
        if (!writePlain(plain, savedLines, false))
            return 1;
        plainMs << cpuMs() - start;
        plainWallMs << double(wall.nsecsElapsed()) / 1e6;
        wall.restart();
        start = cpuMs();
        if (!writePlain(plain, savedLines, true))
            return 1;
        plainSafeMs << cpuMs() - start;
        plainSafeWallMs << double(wall.nsecsElapsed()) / 1e6;
        start = cpuMs();
        if (!writePlainFromValues(dir.filePath(QStringLiteral("plainvalues.csv")), loaded))
            return 1;
        plainValuesMs << cpuMs() - start;

        start = cpuMs();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return 1;
        QTextStream in(&file);
        QVector<QStringList> lines;
        while (!in.atEnd())
            lines << splitCsvLine(in.readLine());
        r.read = cpuMs() - start;
        loaded.clear();
        loaded.reserve(lines.size());
        start = cpuMs();
        const EntryValue fresh = EntryValue::newEntry();
        r.build += cpuMs() - start;
        for (const QStringList& fields : lines) {
            start = cpuMs();
            EntryValue entry = fresh;
            const double built = cpuMs();
            QStringList errors;
            QStringList warnings;
            entry.setValues(fields, errors, warnings);
            r.import += cpuMs() - built;
            r.build += built - start;
            loaded << std::move(entry);
        }
        results << r;
    }
    if (readLines(plain) != savedLines)
        return 1;

    // The round with the median load time.
    std::sort(results.begin(), results.end(),
        [](const Round& a, const Round& b) { return a.load < b.load; });
    const Round m = results.at(results.size() / 2);
    const double steps = m.read + m.build + m.import;
    const double save = median(saveMs);
    const double reference = median(plainMs);
    std::printf("schedule of %d entries, processor time, median of %d rounds\n", count, rounds);
    std::printf("load (readCsv):          %8.1f ms  %7.3f ms per entry\n", m.load, m.load / count);
    std::printf("  the same steps apart:  %8.1f ms\n", steps);
    std::printf("    read and split:      %8.1f ms  %5.1f %%\n", m.read, 100.0 * m.read / steps);
    std::printf("    entry construction:  %8.1f ms  %5.1f %%\n", m.build, 100.0 * m.build / steps);
    std::printf(
        "    entry import:        %8.1f ms  %5.1f %%\n", m.import, 100.0 * m.import / steps);
    std::printf(
        "  outside construction:  %5.1f %% of the load\n", 100.0 * (steps - m.build) / steps);
    std::printf("save (writeCsv):         %8.1f ms  %7.3f ms per entry  wall %8.1f ms\n", save,
        save / count, median(saveWallMs));
    std::printf("reference: plain QTextStream, same lines\n"
                "                         %8.1f ms  %7.3f ms per entry  wall %8.1f ms\n",
        reference, reference / count, median(plainWallMs));
    const double safe = median(plainSafeMs);
    std::printf("  the same through a save file\n"
                "                         %8.1f ms  %7.3f ms per entry  wall %8.1f ms\n",
        safe, safe / count, median(plainSafeWallMs));
    std::printf("save / reference:        %8.2f x\n", save / reference);
    const double fromValues = median(plainValuesMs);
    std::printf("reference: the same values quoted, joined and written by a plain QTextStream\n"
                "                         %8.1f ms  %7.3f ms per entry\n",
        fromValues, fromValues / count);
    std::printf("save / that reference:   %8.2f x (target: at most 2 x)\n", save / fromValues);
    return 0;
}
