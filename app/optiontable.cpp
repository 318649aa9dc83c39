/*
 * Turns the lines of the configuration into tables that map a spelling to the index of a choice.
 * addChoice cuts a line into items and appends one element to labels and one to spellings, so the
 * two lists stay parallel and an index from indexOf fits both. Loading appends, so filling a table
 * again needs clear() first.
 */
#include "optiontable.h"

#include "app/config.h"
#include "text/items.h"
#include "text/logcategories.h"

#include <QDebug>

OptionTable darkOptions;
OptionTable tuneOptions;
OptionTable scanTypeOptions;
OptionTable measModeOptions;
OptionTable blkSetupOptions;
OptionTable stdTypeOptions;

void OptionTable::addChoice(const QString& restOfLine)
{
    QStringList items;
    QString rest = restOfLine;
    // Ends only when takeItem leaves nothing, so each call has to shorten rest.
    while (!rest.isEmpty()) {
        QString item;
        rest = takeItem(rest, item);
        items << item;
    }
    // A line with nothing after the key is still a choice: empty label, empty spelling.
    if (items.isEmpty())
        items << QString();
    labels << items.at(0);
    QStringList upper;
    for (const QString& item : qAsConst(items))
        upper << item.toUpper();
    // The items Off and no give the label Off and the spellings OFF and NO: the label keeps its
    // case and is accepted as a spelling too.
    spellings << upper;
}

void OptionTable::dump() const
{
    for (int i = 0; i < spellings.size(); ++i)
        qCDebug(lcConfig) << i << spellings.at(i);
}

int OptionTable::indexOf(const QString& text, bool& found) const
{
    const QString upper = text.toUpper();
    for (int i = 0; i < spellings.size(); ++i) {
        // Compares whole items, so OF does not find OFF.
        if (spellings.at(i).contains(upper)) {
            found = true;
            return i;
        }
    }
    // The 0 returned here is also the index of the first choice; only found tells them apart.
    found = false;
    return 0;
}

int OptionTable::indexOf(const QString& text) const
{
    bool found = false;
    return indexOf(text, found);
}

void OptionTable::clear()
{
    labels.clear();
    spellings.clear();
}

void loadOptionTables(const Config& store)
{
    const QPair<const char*, OptionTable*> tables[] = {
        { "DARK", &darkOptions },
        { "TUNE", &tuneOptions },
        { "SCAN_TYPE", &scanTypeOptions },
        { "MEAS_MODE", &measModeOptions },
        { "BLK_SETUP", &blkSetupOptions },
        { "STD_TYPE", &stdTypeOptions },
    };
    for (const auto& table : tables) {
        for (const QString& line : store.lines(QLatin1String(table.first)))
            table.second->addChoice(line);
        table.second->dump();
    }
}
