/*
 * Fills the global tables once per process; the configuration is read before the crystals and the
 * option tables, which are both built from it.
 */
#pragma once

// The reference data a schedule entry needs, as the demo site gives it.
#include "fuzzsupport.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"

inline void initTarvoqResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

inline void ensureReferenceData()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    ensureApp();
    // Registers the compiled-in resources, among which the ':' path below is looked up.
    initTarvoqResources();
    FUZZ_CHECK(xrayData.read(QStringLiteral(":XrayDataBase2.txt")));
    config.clear();
    config.readFile(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg"));
    crystals.clear();
    for (const QString& line : config.lines(QStringLiteral("Crystal")))
        crystals.addLine(line);
    FUZZ_CHECK(!crystals.isEmpty());
    loadOptionTables(config);
}
