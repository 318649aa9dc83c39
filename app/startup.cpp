#include "startup.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "app/runner.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "ui/body.h"

#include <QApplication>
#include <QTranslator>

#include <memory>

QString configFileName(const Config& store)
{
    QString fileName = QStringLiteral("config.cfg");
    if (store.hasExactKey(QStringLiteral("-c")))
        fileName = store.exactValue(QStringLiteral("-c"));
    if (store.hasExactKey(QStringLiteral("-config")))
        fileName = store.exactValue(QStringLiteral("-config"));
    return fileName;
}

bool wantsTranslation(const Config& store)
{
    return !store.hasExactKey(QStringLiteral("-e"));
}

bool loadReferenceTables()
{
    if (!xrayData.read(QStringLiteral(":XrayDataBase2.txt")))
        return false;
    for (const QString& line : config.lines(QStringLiteral("Crystal")))
        crystals.addLine(line);
    loadOptionTables(config);
    return true;
}

int runTarvoq(int argc, char** argv)
{
    // --run, --check, --help and --version need no window.
    const int status = runCommandLine(argc, argv);
    if (status >= 0)
        return status;
    auto app = std::make_unique<QApplication>(argc, argv);
    auto translator = std::make_unique<QTranslator>();

    config.readArgs(argc, argv);
    config.readFile(configFileName(config));

    if (wantsTranslation(config)) {
        // Whether the catalogue loads is not looked at: an empty translator changes nothing.
        (void)translator->load(QStringLiteral(":tarvoq_ja_JP"));
        app->installTranslator(translator.get());
    }

    // STARTUP-REFERENCE-DATA: the X-ray table, crystals and option tables load here.
    // The table is compiled in; if it is missing the program cannot work at all.
    if (!loadReferenceTables())
        return 1;

    // STARTUP-MAIN-WINDOW: the main window is created and shown here.
    auto body = std::make_unique<Body>();
    body->show();
    // A schedule named on the command line is there when the window opens.
    if (config.hasExactKey(QStringLiteral("-schedule")))
        body->openScheduleFile(config.exactValue(QStringLiteral("-schedule")));
    // Closing the main window closes the log, status and cut-buffer windows
    // too, so the event loop ends.
    QObject::connect(body.get(), &Body::closed, app.get(), &QApplication::closeAllWindows);

    const int result = app->exec();
    // Destroyed in this order: the main window, the translator, the application.
    body.reset();
    translator.reset();
    app.reset();
    return result;
}
