#include "schedule/oneblock.h"

#include "physics/units.h"

#include <cmath>

QString formatBlockNumber(double value)
{
    return QString::number(value, 'g', 6);
}

OneBlock::OneBlock(int kind, QWidget* parent)
    : QFrame(parent)
{
    setupUi(this);
    shareToolTips();
    applyKind(kind);
    connect(StartPos, &QLineEdit::editingFinished, this, &OneBlock::startPosEdited);
    connect(Points, &QLineEdit::editingFinished, this, &OneBlock::pointsEdited);
    connect(Delta, &QLineEdit::editingFinished, this, &OneBlock::deltaEdited);
}

void OneBlock::shareToolTips()
{
    // A schedule holds hundreds of rows; their long help texts are kept once.
    static QString shared[3];
    QLineEdit* const fields[3] = { StartPos, Points, Delta };
    for (int i = 0; i < 3; ++i) {
        const QString tip = fields[i]->toolTip();
        if (tip == shared[i])
            fields[i]->setToolTip(shared[i]);
        else
            shared[i] = tip;
    }
}

void OneBlock::applyKind(int kind)
{
    const bool labels = kind == FirstRow;
    Rem01->setVisible(labels);
    Rem02->setVisible(labels);
    Rem03->setVisible(labels);
    const bool editable = kind != EndRow;
    Points->setEnabled(editable);
    Delta->setEnabled(editable);
}

void OneBlock::setRelative(bool relative)
{
    m_isRelative = relative;
    showNode();
}

void OneBlock::setEdge(double e)
{
    m_startEnergy = e + (m_startEnergy - m_edgeEnergy);
    m_edgeEnergy = e;
    showNode();
}

double OneBlock::positionInUnit() const
{
    return fromEv(m_startEnergy, m_unit);
}

int OneBlock::points() const
{
    return Points->text().toInt();
}

double OneBlock::delta() const
{
    return Delta->text().toDouble();
}

void OneBlock::showNode()
{
    double value = fromEv(m_startEnergy, m_unit);
    if (m_isRelative) {
        const double edge = fromEv(m_edgeEnergy, m_unit);
        value -= edge;
        // A position on the edge reads R0, not a rounding residue.
        if (std::abs(value) < 1e-9 * std::max(1.0, std::abs(edge)))
            value = 0.0;
        StartPos->setText(QLatin1Char('R') + formatBlockNumber(value));
    } else {
        StartPos->setText(formatBlockNumber(value));
    }
}

void OneBlock::readStartPos()
{
    const QString text = StartPos->text().trimmed();
    m_isRelative = text.left(1).toUpper() == QLatin1String("R");
    if (m_isRelative) {
        const double v = text.mid(1).toDouble();
        if (m_unit == UnitAngstrom || m_unit == UnitDegree) {
            // Wavelength and angle are not linear in energy: the typed value
            // is the distance from the edge as this unit measures it, which
            // is what showNode shows.
            m_startEnergy = toEv(v + fromEv(m_edgeEnergy, m_unit), m_unit);
        } else {
            m_startEnergy = toEv(v, m_unit) + m_edgeEnergy;
        }
    } else {
        m_startEnergy = toEv(text.toDouble(), m_unit);
    }
}

void OneBlock::startPosEdited()
{
    readStartPos();
}

void OneBlock::pointsEdited()
{
    emit newPoints();
}

void OneBlock::deltaEdited()
{
    emit newDelta();
}
