#include "ui/guistartup.h"

#include "app/config.h"
#include "app/runner.h"
#include "app/startup.h"
#include "app/termsignals.h"
#include "text/logcategories.h"
#include "ui/body.h"
#include "ui/democonfig.h"

#include <QApplication>
#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QTranslator>

#include <csignal>
#include <future>
#include <memory>

#ifdef TARVOQ_WARM_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// Fontconfig reads its configuration and font caches when the program asks
// for its first font, about 2.5 ms, twice as long as building the application
// object takes. Begun on a thread of its own, it runs beside that; the main
// window is built once it is over, and Qt's font database finds it ready.
void warmUpFonts()
{
#ifdef TARVOQ_WARM_FONTCONFIG
    FcInit();
#endif
}

// The first icon read from a file (the menu bar's extension button has one)
// makes Qt find and load its image-format plugins, about half a millisecond.
// Asked whether they read PNG, they are all loaded here instead, while
// fontconfig is still starting and the main thread would only wait.
void loadImageFormatPlugins()
{
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    (void)QImageReader(&nothing, "png").canRead();
}

} // namespace

int runTarvoq(int argc, char** argv)
{
    // --run, --check, --help and --version need no window.
    const int status = runCommandLine(argc, argv);
    if (status >= 0)
        return status;

    // What needs neither the application object nor the configuration runs
    // beside their construction: the compiled-in X-ray table and fontconfig's
    // start. Each is waited for before the first use of what it makes.
    std::future<bool> xrayTableRead = std::async(std::launch::async, readXrayTable);
    std::future<void> fontsReady = std::async(std::launch::async, warmUpFonts);

    // Sizes follow the screen's scale on high-resolution screens.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    auto app = std::make_unique<QApplication>(argc, argv);
    auto translator = std::make_unique<QTranslator>();

    config.readArgs(argc, argv);
    QString refused;
    if (!config.readFile(configFileName(config), &refused)
        && QFileInfo::exists(configFileName(config)))
        qCWarning(lcConfig).noquote() << QStringLiteral("Can't read the configuration %1: %2")
                                             .arg(configFileName(config), refused);

    if (wantsTranslation(config)) {
        // Whether the catalogue loads is not looked at: an empty translator changes nothing.
        (void)translator->load(QStringLiteral(":tarvoq_ja_JP"));
        app->installTranslator(translator.get());
    }

    // Without a configuration every choice of an entry would be empty: the
    // demo configuration is offered instead. The question is a window, so it
    // waits for the fonts.
    if (!QFileInfo(configFileName(config)).isFile()) {
        fontsReady.wait();
        offerDemoConfigIfMissing(config, configFileName(config));
    }

    // STARTUP-REFERENCE-DATA: the X-ray table, crystals and option tables load here.
    // The table is compiled in; if it is missing the program cannot work at all.
    if (!xrayTableRead.get())
        return 1;
    loadConfigTables();

    // STARTUP-MAIN-WINDOW: the main window is created and shown here.
    loadImageFormatPlugins();
    fontsReady.wait();
    auto body = std::make_unique<Body>();
    body->show();
    // A schedule named on the command line is there when the window opens.
    if (config.hasExactKey(QStringLiteral("-schedule")))
        body->openScheduleFile(config.exactValue(QStringLiteral("-schedule")));
    // Closing the main window closes the log, status and cut-buffer windows
    // too, so the event loop ends.
    QObject::connect(body.get(), &Body::closed, app.get(), &QApplication::closeAllWindows);
    // Ended by the system or from a terminal, the window stops its run and
    // keeps the schedule as the command line does.
    handleTerminationSignals(body.get(), [window = body.get()](int signalNumber) {
        window->closeOnSignal(
            signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"));
    });

    const int result = app->exec();
    // Destroyed in this order: the main window, the translator, the application.
    body.reset();
    translator.reset();
    app.reset();
    return result;
}
