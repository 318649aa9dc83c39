/*
 * Picks the configuration file and the language from the arguments held in a Config, and fills the
 * global X-ray, crystal and option tables, the last two from the global config, which must have
 * been read before.
 */
#include "startup.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"

QString configFileName(const Config& store)
{
    QString fileName = QStringLiteral("config.cfg");
    if (store.hasExactKey(QStringLiteral("-c")))
        fileName = store.exactValue(QStringLiteral("-c"));
    // Tested second so that it overrides -c when both are given.
    if (store.hasExactKey(QStringLiteral("-config")))
        fileName = store.exactValue(QStringLiteral("-config"));
    return fileName;
}

bool wantsTranslation(const Config& store)
{
    return !store.hasExactKey(QStringLiteral("-e"));
}

bool readXrayTable()
{
    return xrayData.read(QStringLiteral(":XrayDataBase2.txt"));
}

void loadConfigTables()
{
    for (const QString& line : config.lines(QStringLiteral("Crystal")))
        crystals.addLine(line);
    loadOptionTables(config);
}

bool loadReferenceTables()
{
    // On failure the configuration's tables stay unfilled.
    if (!readXrayTable())
        return false;
    loadConfigTables();
    return true;
}
