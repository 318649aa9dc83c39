#include "bodytestsupport.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/scheduleedit.h"
#include "tests/common/testsupport.h"
#include "text/items.h"

#include <QGridLayout>
#include <QtGlobal>

namespace bodytest {

QStringList serverLines(testsupport::SimFixture& fx)
{
    return { QStringLiteral("ORVO_IP 127.0.0.1"), QStringLiteral("ORVO_PORT %1").arg(fx.port()),
        QStringLiteral("NAME_ON_ORVO pirsel"),
        QStringLiteral("KEY_ON_ORVO \"%1\"").arg(fx.keyFile(QStringLiteral("pirsel"))) };
}

void loadReferenceData(const QStringList& firstLines, bool withDemoConfig)
{
    config.clear();
    for (const QString& line : firstLines) {
        QString key;
        const QString rest = takeItem(line, key);
        QString first;
        takeItem(rest, first);
        config.add(key, first, rest);
    }
    if (withDemoConfig) {
        // Only the reference data: the demo's server keys and init commands
        // would add to what a test sets.
        Config demo;
        demo.readFile(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg"));
        const QStringList keys { QStringLiteral("CRYSTAL"), QStringLiteral("DARK"),
            QStringLiteral("TUNE"), QStringLiteral("SCAN_TYPE"), QStringLiteral("MEAS_MODE"),
            QStringLiteral("BLK_SETUP"), QStringLiteral("STD_TYPE") };
        for (const Config::Entry& e : demo.entries())
            if (keys.contains(e.upperKey))
                config.add(e.key, e.firstValue, e.restOfLine);
    }

    xrayData.clear();
    xrayData.read(QStringLiteral(":XrayDataBase2.txt"));
    crystals.clear();
    for (const QString& line : config.lines(QStringLiteral("Crystal")))
        crystals.addLine(line);
    for (OptionTable* table : { &darkOptions, &tuneOptions, &scanTypeOptions, &measModeOptions,
             &blkSetupOptions, &stdTypeOptions })
        table->clear();
    loadOptionTables(config);
}

QVector<ScheduleEdit*> shownEntries(QGridLayout* layout)
{
    QVector<ScheduleEdit*> entries;
    for (int row = 0; row < layout->rowCount(); ++row) {
        QLayoutItem* item = layout->itemAtPosition(row, 0);
        if (item && item->widget())
            entries << qobject_cast<ScheduleEdit*>(item->widget());
    }
    return entries;
}

QStringList sampleIds(const QVector<ScheduleEdit*>& entries)
{
    QStringList ids;
    for (const ScheduleEdit* entry : entries)
        ids << (entry ? entry->SampleId->text() : QStringLiteral("<not an entry>"));
    return ids;
}

} // namespace bodytest
