#pragma once

#include <QString>

class Config;

// The start-up decisions, kept apart from the sequence so they can be tested
// without an application object.

// The configuration file to read: "config.cfg", unless "-c" or "-config"
// names another ("-config" wins; an option without a value gives "").
QString configFileName(const Config& store);
// The Japanese catalogue is installed unless the exact key "-e" is present.
bool wantsTranslation(const Config& store);

// The X-ray table, the crystals and the option tables of the configuration
// read; false when the compiled-in X-ray table cannot be read.
bool loadReferenceTables();

// Runs the whole start-up sequence and the event loop; returns the exit code.
int runTarvoq(int argc, char** argv);
