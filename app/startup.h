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

// The compiled-in X-ray table read; false when it cannot be read.
bool readXrayTable();
// The crystals and the option tables of the configuration read.
void loadConfigTables();
// Both of the above; false when the compiled-in X-ray table cannot be read.
bool loadReferenceTables();
