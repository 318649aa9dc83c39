#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Schedule lines whose blocks are given in every unit, relative and absolute,
// on three crystals (Si(111), Si(311), Si(511) as the demo configures them),
// with the commands each one sends. An entry's commands depend on that entry
// alone, whatever stands around it in the schedule (all but the move to the
// first position, which depends on the entry before).
namespace crystalcases {

struct Case
{
    QString name;
    QString line; // a schedule file line
    QStringList commands; // what the entry sends, without SetCurrentEnergy
};

const QList<Case>& cases();

// Orders of the cases to run in: each alone, the file's order, reversed, and a
// few shuffles from the given seed (printed by the caller when it fails).
QList<QList<int>> orders(quint32 seed, int shuffles);
QString orderName(const QList<int>& order);

// The schedule file text of the cases in the order.
QString scheduleText(const QList<int>& order);

// The target's commands split into one list per entry (each begins with
// SelectAtom), without SetCurrentEnergy.
QList<QStringList> commandsPerEntry(const QStringList& targetCommands);

// Empty when each entry of the order sent what it sends alone; else what differs.
QString mismatch(const QList<int>& order, const QStringList& targetCommands);

} // namespace crystalcases
