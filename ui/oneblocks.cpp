/*
 * Keeps one row form for each row of the bound set value and shows the value through them. A
 * change to the whole set goes into the value first, then changed() shows all rows again and emits
 * edited(). When editing of a row's points or step width ends, the row is found by its sender and
 * the set applies its rules from that index.
 */
#include "ui/oneblocks.h"

#include "ui/oneblock.h"

#include <QGridLayout>

OneBlocks::OneBlocks(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void OneBlocks::bind(BlockSetValue* set)
{
    m_set = set ? set : &m_ownSet;
    showSet();
}

void OneBlocks::matchRows()
{
    const int wanted = m_set->rowCount();
    while (m_rows.size() > wanted)
        delete m_rows.takeLast();
    while (m_rows.size() < wanted) {
        auto* r = new OneBlock(OneBlock::InnerRow, this);
        place(r, m_rows.size());
        connect(r, &OneBlock::newPoints, this, &OneBlocks::noticedNewPoints);
        connect(r, &OneBlock::newDelta, this, &OneBlocks::noticedNewDelta);
        connect(r, &OneBlock::edited, this, &OneBlocks::edited);
        m_rows.append(r);
    }
}

void OneBlocks::place(OneBlock* r, int i)
{
    if (m_table) {
        m_layout->addWidget(r, i, 0);
        r->setTableLine(true);
    } else {
        m_layout->addWidget(r, 0, i);
    }
}

void OneBlocks::setAsTable(bool table)
{
    if (m_table == table)
        return;
    m_table = table;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_layout->removeWidget(m_rows.at(i));
        place(m_rows.at(i), i);
        // place() only turns the table line on, so going back to left to right needs this call to
        // stack the row's fields in one column again.
        m_rows.at(i)->setTableLine(table);
    }
}

void OneBlocks::showSet()
{
    matchRows();
    for (int i = 0; i < m_rows.size(); ++i) {
        OneBlock* r = m_rows[i];
        r->bind(&m_set->rows[std::size_t(i)]);
        r->applyKind(m_set->rowKind(i));
        // isHidden() is the row's own flag and doesn't depend on the panel being on screen, so the
        // rows are also set right before the panel is shown.
        if (r->isHidden() == m_set->rowVisible(i))
            r->setVisible(m_set->rowVisible(i));
    }
}

void OneBlocks::changed()
{
    showSet();
    emit edited();
}

void OneBlocks::setup(int maxBlocks)
{
    m_set->setup(maxBlocks);
    // The set is rebuilt only while its entry is built, never from a row's
    // own signal, so its rows can go at once.
    qDeleteAll(m_rows);
    m_rows.clear();
    changed();
}

void OneBlocks::setBlockCount(int n)
{
    // Row n must exist to hold the end of the last block: with 5 rows, n = 4 is the largest count
    // taken.
    if (n < 1 || n >= m_set->rowCount())
        return;
    m_set->setBlockCount(n);
    changed();
}

void OneBlocks::setUnit(int unit)
{
    m_set->setUnit(unit);
    changed();
}

void OneBlocks::setEdge(double e)
{
    m_set->setEdge(e);
    changed();
}

void OneBlocks::setRelative(bool relative)
{
    m_set->setRelative(relative);
    changed();
}

void OneBlocks::showNodes()
{
    m_set->showNodes();
    changed();
}

void OneBlocks::setBlocks(
    int n, const QStringList& starts, const QVector<int>& points, const QVector<double>& deltas)
{
    m_set->setBlocks(n, starts, points, deltas);
    changed();
}

int OneBlocks::blockIndexOf(const QObject* sender) const
{
    // The search stops before row blockCount, which ends the last block and has no points or step
    // width to apply.
    for (int i = 0; i < m_set->blockCount && i < m_rows.size(); ++i) {
        if (m_rows[i] == sender)
            return i;
    }
    return -1;
}

void OneBlocks::noticedNewPoints()
{
    const int i = blockIndexOf(sender());
    if (i < 0)
        return;
    m_set->pointsEdited(i);
    changed();
}

void OneBlocks::noticedNewDelta()
{
    const int i = blockIndexOf(sender());
    if (i < 0)
        return;
    m_set->deltaEdited(i);
    changed();
}
