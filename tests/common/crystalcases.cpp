/*
 * Holds a fixed table of schedule lines with the commands expected of them, and checks a run of
 * those lines against the table. A caller takes an order from orders(), runs the text that
 * scheduleText() makes of it, and hands the commands seen at the target to mismatch(), which
 * splits them with commandsPerEntry() and compares entry by entry. An order is a list of indices
 * into cases(), so the same one must go to scheduleText() and mismatch().
 */
#include "crystalcases.h"

#include <QRandomGenerator>

#include <algorithm>

namespace crystalcases {

// Built on the first call and shared by reference afterwards. A block in a line is start, count,
// step, and its SetBlock ends at start + count * step: 13.0,20,-0.01 gives 13 to 12.8. An R start
// is an offset from the edge in the line's unit: with Ag at 8.53324 degrees, R0.2,20,-0.01 gives
// 8.73324 to 8.53324. A changed line needs its SetBlock texts worked out again.
const QList<Case>& cases()
{
    // Edges: Cu K 8.98 keV and Fe K 7.11 keV on Si(111), Ag K 25.5 keV on
    // Si(311), Gd K 50.2 keV on Si(511).
    static const QList<Case> all {
        { QStringLiteral("Cu K, absolute degrees, automatic Si(111)"),
            QStringLiteral("1,A,Cu deg,,A.dat,Cu,K,-,-,-,Step,Trans,Def. User,XAFS,,1,2,deg,"
                           "13.0,20,-0.01,12.8,20,-0.01"),
            { QStringLiteral("SelectAtom 29"), QStringLiteral("SelectEdge 0"),
                QStringLiteral("SetXafsMode 0"), QStringLiteral("SetBlockUnit 3"),
                QStringLiteral("SetBlockNum 2"), QStringLiteral("SetBlock 0 13 12.8 0 1 20"),
                QStringLiteral("SetBlock 1 12.8 12.6 0 1 20"), QStringLiteral("Start") } },
        { QStringLiteral("Ag K, relative degrees, automatic Si(311)"),
            QStringLiteral("2,B,Ag deg,,B.dat,Ag,K,-,-,-,Step,Trans,Def. User,XAFS,,1,2,deg,"
                           "R0.2,20,-0.01,R0,20,-0.01"),
            { QStringLiteral("SelectAtom 47"), QStringLiteral("SelectEdge 0"),
                QStringLiteral("SetXafsMode 0"), QStringLiteral("SetBlockUnit 3"),
                QStringLiteral("SetBlockNum 2"),
                QStringLiteral("SetBlock 0 8.73324 8.53324 0 1 20"),
                QStringLiteral("SetBlock 1 8.53324 8.33324 0 1 20"), QStringLiteral("Start") } },
        { QStringLiteral("Gd K, absolute keV, automatic Si(511)"),
            QStringLiteral("3,C,Gd keV,,C.dat,Gd,K,-,-,-,Step,Trans,Def. User,XAFS,,1,2,keV,"
                           "50.0,20,0.01,50.2,20,0.01"),
            { QStringLiteral("SelectAtom 64"), QStringLiteral("SelectEdge 0"),
                QStringLiteral("SetXafsMode 0"), QStringLiteral("SetBlockUnit 1"),
                QStringLiteral("SetBlockNum 2"), QStringLiteral("SetBlock 0 50 50.2 0 1 20"),
                QStringLiteral("SetBlock 1 50.2 50.4 0 1 20"), QStringLiteral("Start") } },
        { QStringLiteral("Gd K, relative degrees, automatic Si(511)"),
            QStringLiteral("4,D,Gd deg,,D.dat,Gd,K,-,-,-,Step,Trans,Def. User,XAFS,,1,2,deg,"
                           "R0.1,10,-0.01,R0,10,-0.01"),
            { QStringLiteral("SelectAtom 64"), QStringLiteral("SelectEdge 0"),
                QStringLiteral("SetXafsMode 0"), QStringLiteral("SetBlockUnit 3"),
                QStringLiteral("SetBlockNum 2"),
                QStringLiteral("SetBlock 0 6.88024 6.78024 0 1 10"),
                QStringLiteral("SetBlock 1 6.78024 6.68024 0 1 10"), QStringLiteral("Start") } },
        { QStringLiteral("Ag K, absolute angstrom, Si(311) by alias"),
            QStringLiteral("5,E,Ag A,,E.dat,Ag,K,-,-,Si311,Step,Trans,Def. User,XAFS,,1,2,A,"
                           "0.49,10,-0.001,0.48,10,-0.001"),
            { QStringLiteral("SelectAtom 47"), QStringLiteral("SelectEdge 0"),
                QStringLiteral("SetXafsMode 0"), QStringLiteral("SetBlockUnit 2"),
                QStringLiteral("SetBlockNum 2"), QStringLiteral("SetBlock 0 0.49 0.48 0 1 10"),
                QStringLiteral("SetBlock 1 0.48 0.47 0 1 10"), QStringLiteral("Start") } },
        { QStringLiteral("Fe K, relative eV, automatic Si(111)"),
            QStringLiteral("6,F,Fe eV,,F.dat,Fe,K,-,-,-,Step,Trans,Def. User,XAFS,,1,2,eV,"
                           "R-50,10,5,R0,10,5"),
            { QStringLiteral("SelectAtom 26"), QStringLiteral("SelectEdge 0"),
                QStringLiteral("SetXafsMode 0"), QStringLiteral("SetBlockUnit 0"),
                QStringLiteral("SetBlockNum 2"),
                QStringLiteral("SetBlock 0 7063.26 7113.26 0 1 10"),
                QStringLiteral("SetBlock 1 7113.26 7163.26 0 1 10"), QStringLiteral("Start") } },
        { QStringLiteral("Fe K, relative degrees, Si(111) by name"),
            QStringLiteral("7,G,Fe deg,,G.dat,Fe,K,-,-,Si(111),Step,Trans,Def. User,XAFS,,1,1,deg,"
                           "R0.1,20,-0.01"),
            { QStringLiteral("SelectAtom 26"), QStringLiteral("SelectEdge 0"),
                QStringLiteral("SetXafsMode 0"), QStringLiteral("SetBlockUnit 3"),
                QStringLiteral("SetBlockNum 1"),
                QStringLiteral("SetBlock 0 16.2375 16.0375 0 1 20"), QStringLiteral("Start") } },
        { QStringLiteral("Ag K, absolute degrees, automatic Si(311)"),
            QStringLiteral("8,H,Ag deg,,H.dat,Ag,K,-,-,-,Step,Trans,Def. User,XAFS,,1,1,deg,"
                           "8.7,30,-0.01"),
            { QStringLiteral("SelectAtom 47"), QStringLiteral("SelectEdge 0"),
                QStringLiteral("SetXafsMode 0"), QStringLiteral("SetBlockUnit 3"),
                QStringLiteral("SetBlockNum 1"), QStringLiteral("SetBlock 0 8.7 8.4 0 1 30"),
                QStringLiteral("Start") } },
    };
    return all;
}

// Gives one order per case, then forward, backward and the shuffles: 8 cases with 3 shuffles make
// 8 + 2 + 3 = 13 orders. The count comes from cases(), so a new case joins in without a change
// here.
QList<QList<int>> orders(quint32 seed, int shuffles)
{
    const int n = cases().size();
    QList<QList<int>> result;
    QList<int> forward;
    for (int i = 0; i < n; ++i) {
        result << QList<int> { i };
        forward << i;
    }
    result << forward;
    QList<int> backward = forward;
    std::reverse(backward.begin(), backward.end());
    result << backward;
    // One generator serves all the shuffles, so the seed alone fixes the whole sequence and a
    // failing run can be repeated from it. A shuffle may equal an earlier order; duplicates are
    // kept.
    QRandomGenerator random(seed);
    for (int s = 0; s < shuffles; ++s) {
        QList<int> order = forward;
        std::shuffle(order.begin(), order.end(), random);
        result << order;
    }
    return result;
}

// Counts from 1, to match the number that opens each schedule line: the order {2, 0} becomes "3
// 1".
QString orderName(const QList<int>& order)
{
    QStringList numbers;
    for (int i : order)
        numbers << QString::number(i + 1);
    return numbers.join(QLatin1Char(' '));
}

// The last line ends with a newline too, and an empty order gives an empty text. Lines keep their
// own leading number, so the reversed text starts with entry 8.
QString scheduleText(const QList<int>& order)
{
    QString text;
    for (int i : order)
        text += cases().at(i).line + QLatin1Char('\n');
    return text;
}

// SelectAtom opens a new list and is then stored as its first element, as in Case::commands. For
// example, "SelectAtom 29", "SelectEdge 0", "SelectAtom 47" gives two lists, of two commands and
// one.
QList<QStringList> commandsPerEntry(const QStringList& targetCommands)
{
    QList<QStringList> entries;
    for (const QString& c : targetCommands) {
        if (c.startsWith(QLatin1String("SelectAtom ")))
            entries << QStringList();
        // Commands before the first SelectAtom belong to no entry and are dropped; the test for an
        // empty list also keeps last() below from being called without an element.
        if (entries.isEmpty() || c.startsWith(QLatin1String("SetCurrentEnergy ")))
            continue;
        entries.last() << c;
    }
    return entries;
}

QString mismatch(const QList<int>& order, const QStringList& targetCommands)
{
    const QList<QStringList> sent = commandsPerEntry(targetCommands);
    // Entries are paired by position, so the counts must agree first; this return also keeps
    // sent.at(k) within range in the loop.
    if (sent.size() != order.size())
        return QStringLiteral("%1 entries ran of %2: %3")
            .arg(sent.size())
            .arg(order.size())
            .arg(targetCommands.join(QLatin1Char('|')));
    QStringList problems;
    for (int k = 0; k < order.size(); ++k) {
        const Case& c = cases().at(order.at(k));
        // Compares the exact texts in sequence, so a number written with other digits or two
        // swapped commands count as a difference. The loop goes on after one, to report all the
        // entries that differ.
        if (sent.at(k) != c.commands)
            problems << QStringLiteral("%1 sent %2, alone %3")
                            .arg(c.name, sent.at(k).join(QLatin1Char('|')),
                                c.commands.join(QLatin1Char('|')));
    }
    return problems.join(QLatin1Char('\n'));
}

} // namespace crystalcases
