#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class Config;

// The choices of one combo box of the schedule entry, as the configuration
// lists them: a label per choice and the spellings it is accepted under.
class OptionTable
{
public:
    // Appends the choice of one configuration line: label, then synonyms.
    void addChoice(const QString& restOfLine);
    // Writes one line per choice (index and spellings) to the debug output.
    void dump() const;
    // The first choice whose spellings hold the text in upper case; 0 with
    // found false when there is none.
    int indexOf(const QString& text, bool& found) const;
    int indexOf(const QString& text) const;

    int count() const { return labels.size(); }
    // Empties the table; start-up never needs it, tests do.
    void clear();

    QStringList labels;
    QVector<QStringList> spellings;
};

extern OptionTable darkOptions;
extern OptionTable tuneOptions;
extern OptionTable scanTypeOptions;
extern OptionTable measModeOptions;
extern OptionTable blkSetupOptions;
extern OptionTable stdTypeOptions;

// Fills the six tables from their keys ("DARK", "TUNE", "SCAN_TYPE",
// "MEAS_MODE", "BLK_SETUP", "STD_TYPE"), in that order, dumping each.
void loadOptionTables(const Config& store);
