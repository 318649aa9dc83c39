#pragma once

#include <QString>
#include <QStringList>

class Config;
class QMessageBox;
class QWidget;

// What start-up does when it finds no configuration file: every choice of an
// entry and the server's address come from that file, so the window says
// which files it looked for and offers the demo configuration instead.

// The demo configuration shipped with the program: installed beside it
// (share/tarvoq/demo) or, in a source tree, demo/ below the working folder or
// above the program's folder. Empty when there is none.
QString findDemoConfig(const QString& appDir, const QString& workDir);

// The question: the files looked for, and the offer of demoFile when there
// is one. Its accept role button ("Use the Demo Configuration") takes the
// offer.
QMessageBox* missingConfigQuestion(
    const QStringList& lookedFor, const QString& demoFile, QWidget* parent = nullptr);

// Before the main window is built: when configFile does not exist, asks
// whether to use the demo configuration and reads it into store if the user
// takes it. Returns the file read instead, empty when none.
QString offerDemoConfigIfMissing(Config& store, const QString& configFile);
