/*
 * Lays out a chain of rows in which a block's width is the distance from its own start to the
 * start of the next row. A finished edit arrives as a signal, sender() tells which block it was,
 * and the width turns points into a step or a step into points. The result is written with
 * setText(), which does not raise editingFinished, so the two directions do not trigger each
 * other. setup() must come before setBlockCount(), which accepts counts only for existing rows.
 */
#include "schedule/oneblocks.h"

#include "physics/units.h"
#include "physics/xraydata.h"
#include "schedule/oneblock.h"

#include <QGridLayout>

#include <cmath>
#include <limits>

bool pointsInSpan(double span, double delta, int& points)
{
    // A zero step gives infinity or NaN and ends below with points untouched.
    double q = span / delta;
    if (!std::isfinite(q))
        return false;
    const double nearest = std::round(q);
    // 0.3 / 0.1 comes out as 2.9999999999999996, which plain truncation would turn into 2; snapped
    // to the nearest whole number it gives 3. The tolerance grows with the quotient, as its
    // rounding error does.
    if (std::abs(q - nearest) <= 1e-9 * std::max(1.0, std::abs(q)))
        q = nearest;
    q = std::trunc(q);
    // Checked before the cast, since converting a double outside the int range is undefined.
    if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min())
        return false;
    points = int(q);
    return true;
}

OneBlocks::OneBlocks(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void OneBlocks::setup(int maxBlocks)
{
    m_edgeEnergy = xrayData.byName(QStringLiteral("Cu")).edges[0].value * 1000.0;
    m_unit = 0;
    m_maxBlocks = std::max(0, maxBlocks);

    m_layout->setContentsMargins(0, 0, 0, 0);
    // Rows are released at once: the set is rebuilt only while its entry is
    // built, never from a row's own signal.
    qDeleteAll(m_rows);
    m_rows.clear();

    for (int i = 0; i <= m_maxBlocks; ++i) {
        auto* r = new OneBlock(OneBlock::InnerRow, this);
        r->setEdge(m_edgeEnergy);
        m_layout->addWidget(r, 0, i);
        connect(r, &OneBlock::newPoints, this, &OneBlocks::noticedNewPoints);
        connect(r, &OneBlock::newDelta, this, &OneBlocks::noticedNewDelta);
        m_rows.append(r);
    }
    m_rows.first()->applyKind(OneBlock::FirstRow);
    if (m_blockCount >= m_rows.size())
        m_blockCount = 0;
}

void OneBlocks::setBlockCount(int n)
{
    if (n < 1 || n >= m_rows.size())
        return;
    m_blockCount = n;
    // Row 0 keeps its labels, so the loop starts at 1. A former end row gets its points and step
    // fields back: going from 2 to 4 blocks, row 2 becomes editable and row 4 the end.
    for (int i = 1; i < m_rows.size(); ++i) {
        m_rows[i]->setVisible(i < n);
        m_rows[i]->applyKind(OneBlock::InnerRow);
    }
    m_rows[n]->setVisible(true);
    m_rows[n]->applyKind(OneBlock::EndRow);
}

void OneBlocks::setUnit(int unit)
{
    const int oldUnit = m_unit;
    m_unit = unit;
    // All rows change first, because a block's width needs both of its ends in the new unit.
    for (OneBlock* r : qAsConst(m_rows)) {
        r->setUnit(unit);
        r->showNode();
    }
    for (int i = 0; i < m_blockCount; ++i) {
        OneBlock* r = m_rows[i];
        const int p = r->points();
        if (p != 0) {
            setDeltaFromPoints(i, p);
            continue;
        }
        // Without points the width gives no step: the step as it was is
        // converted at the block's start instead.
        const double d = r->delta();
        if (d == 0.0)
            continue;
        const double start = r->startEnergy();
        const double step
            = fromEv(toEv(fromEv(start, oldUnit) + d, oldUnit), unit) - fromEv(start, unit);
        if (std::isfinite(step))
            r->Delta->setText(formatBlockNumber(step));
    }
}

void OneBlocks::setEdge(double e)
{
    m_edgeEnergy = e;
    for (OneBlock* r : qAsConst(m_rows))
        r->setEdge(e);
}

void OneBlocks::setRelative(bool relative)
{
    for (OneBlock* r : qAsConst(m_rows))
        r->setRelative(relative);
}

void OneBlocks::showNodes()
{
    for (OneBlock* r : qAsConst(m_rows))
        r->showNode();
}

void OneBlocks::setBlocks(
    int n, const QStringList& starts, const QVector<int>& points, const QVector<double>& deltas)
{
    const int shownUnit = m_unit;
    setUnit(UnitEv);
    setBlockCount(n);
    // Starts go in before points and steps, which are worked out from the widths between them.
    for (int i = 0; i < starts.size() && i < m_rows.size(); ++i) {
        OneBlock* r = m_rows[i];
        r->StartPos->setText(starts[i]);
        r->readStartPos();
        r->showNode();
    }
    for (int i = 0; i < points.size() && i < m_rows.size(); ++i) {
        m_rows[i]->Points->setText(QString::number(points[i]));
        if (points[i] != 0)
            setDeltaFromPoints(i, points[i]);
    }
    for (int i = 0; i < deltas.size() && i < m_rows.size(); ++i) {
        m_rows[i]->Delta->setText(formatBlockNumber(deltas[i]));
        if (deltas[i] != 0.0)
            setPointsFromDelta(i, deltas[i]);
    }
    // This also refits the steps to whole points: 1400 eV at 0.3 gives 4666 points, and the step
    // then reads 0.300043.
    setUnit(shownUnit);
}

double OneBlocks::width(int i) const
{
    if (i < 0 || i + 1 >= m_rows.size())
        return 0.0;
    // The width is signed: in angles it is negative for rising energy, and so is the matching
    // step.
    return fromEv(m_rows[i + 1]->startEnergy(), m_unit) - fromEv(m_rows[i]->startEnergy(), m_unit);
}

int OneBlocks::blockIndexOf(const QObject* sender) const
{
    for (int i = 0; i < m_blockCount && i < m_rows.size(); ++i) {
        if (m_rows[i] == sender)
            return i;
    }
    return -1;
}

void OneBlocks::setDeltaFromPoints(int i, int points)
{
    if (i + 1 >= m_rows.size())
        return;
    const double d = width(i) / points;
    if (std::isfinite(d))
        m_rows[i]->Delta->setText(formatBlockNumber(d));
}

void OneBlocks::setPointsFromDelta(int i, double delta)
{
    if (i + 1 >= m_rows.size())
        return;
    int p = 0;
    if (pointsInSpan(width(i), delta, p))
        m_rows[i]->Points->setText(QString::number(p));
}

void OneBlocks::noticedNewPoints()
{
    const int i = blockIndexOf(sender());
    if (i < 0)
        return;
    const int p = m_rows[i]->points();
    if (p != 0)
        setDeltaFromPoints(i, p);
}

void OneBlocks::noticedNewDelta()
{
    const int i = blockIndexOf(sender());
    if (i < 0)
        return;
    const double d = m_rows[i]->delta();
    if (d != 0.0)
        setPointsFromDelta(i, d);
}
