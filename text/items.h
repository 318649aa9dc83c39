#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Line items: white-space separated, a double quote groups an item.
// Returns the rest of the line after the item.
QString takeItem(const QString& line, QString& item);
// The line without its comment: the first '#' outside quotes and all after it.
QString stripComment(const QString& line);
// True when nothing but white space is left once the comment is removed.
bool isBlankLine(const QString& line);

// CSV items: comma separated, a double quote inside a quoted item is doubled.
// Returns the rest of the line after the item and its comma.
QString takeCsvItem(const QString& line, QString& item);
// The items of a whole CSV line, the same as taking items with takeCsvItem
// until nothing is left (so a last empty item after a comma is not one), in
// time linear in the line's length.
QStringList splitCsvLine(QStringView line);
// The text to write for one item in a CSV line.
QString quoteCsvItem(const QString& item);

// The absolute path of fileName with the given suffix (no dot). With
// keepOwnSuffix a name that already has a suffix keeps it.
QString withSuffix(const QString& fileName, const QString& suffix, bool keepOwnSuffix);
