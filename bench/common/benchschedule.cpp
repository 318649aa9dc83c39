/*
 * Prepares what the schedule benchmarks work on: reference data, a generated schedule file and a
 * plain item model to compare a load with. The reference data goes into program-wide objects such
 * as config, so it is loaded once before entries are made. The writer fills entries through
 * setValues and saves them with Csv, while the model filler reads such a file back without making
 * any entries.
 */
#include "bench/common/benchschedule.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "app/startup.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"
#include "text/items.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTextStream>

// The resource initialiser lives at global scope.
static void initResources()
{
    // Registers the resources by hand, since a linker can drop their initialiser when they sit in
    // a static library.
    Q_INIT_RESOURCE(tarvoq);
}

namespace benchsupport {

bool loadReferenceData()
{
    initResources();
    // The macro must be a string literal, as the compiler joins it to the path.
    config.readFile(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg"));
    config.add(QStringLiteral("CONNECT_TO_ORVO"), QStringLiteral("0"), QStringLiteral("0"));
    return loadReferenceTables();
}

bool writeSchedule(const QString& path, int count)
{
    const QString elements[] = { QStringLiteral("Cu"), QStringLiteral("Fe"), QStringLiteral("Zn"),
        QStringLiteral("Ni"), QStringLiteral("Pt") };
    QVector<EntryValue> entries;
    entries.reserve(count);
    const EntryValue fresh = EntryValue::newEntry();
    for (int i = 0; i < count; ++i) {
        EntryValue entry = fresh;
        QStringList errors;
        QStringList warnings;
        // Fields go by position, so empty ones must keep their place. Entry 45 gets 45 / 20 + 1 =
        // 3 first, then S45, a comment without commas, element Cu and a first block starting at
        // R-255. The 3 before eV matches the three groups of three values after it.
        entry.setValues(
            { QString::number(i / 20 + 1), QStringLiteral("S%1").arg(i),
                i % 4 == 0 ? QStringLiteral("sample %1, pellet, 10 mg").arg(i)
                           : QStringLiteral("sample %1").arg(i),
                QString(), QStringLiteral("run-%1.dat").arg(i), elements[i % 5], QString(),
                QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                QStringLiteral("Step"), QStringLiteral("Trans"), QStringLiteral("Def. User"),
                QStringLiteral("XAFS"), QStringLiteral("MyBlock.prm"), QStringLiteral("1, 1, 5"),
                QStringLiteral("3"), QStringLiteral("eV"), QStringLiteral("R%1").arg(-300 + i % 50),
                QStringLiteral("40"), QStringLiteral("6.5"), QStringLiteral("R-40"),
                QStringLiteral("300"), QStringLiteral("0.3"), QStringLiteral("R50"),
                QStringLiteral("180"), QStringLiteral("2.5") },
            errors, warnings);
        entries << entry;
    }
    Csv csv;
    return csv.writeCsv(path, entries);
}

int fillModel(const QString& path, QStandardItemModel& model)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (isBlankLine(line))
            continue;
        QString rest = line;
        QList<QStandardItem*> row;
        while (!rest.isEmpty()) {
            QString field;
            // Each call takes one item off the front and returns what is left, until nothing
            // remains.
            rest = takeCsvItem(rest, field);
            row << new QStandardItem(field);
        }
        // The model takes ownership of the row's items.
        model.appendRow(row);
    }
    // Counts rows the model held before the call too, so pass an empty model to get the file's own
    // number.
    return model.rowCount();
}

} // namespace benchsupport
