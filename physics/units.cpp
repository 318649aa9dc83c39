/*
 * Converts positions to and from eV, so going from one unit to another takes toEv() and then
 * fromEv(), with the same d if degrees are involved.
 */
#include "units.h"

#include <cmath>

Units units;

Units::Units(QObject* parent)
    : QObject(parent)
    , unitNames { QStringLiteral("eV"), QStringLiteral("keV"), QStringLiteral("A"),
        QStringLiteral("deg") }
{
}

double toEv(double value, int unit, double d)
{
    switch (unit) {
    case UnitEv:
        return value;
    case UnitKev:
        return value * 1000.0;
    case UnitAngstrom:
        return Units::hc / value * 1000.0;
    case UnitDegree:
        return Units::hc / (2.0 * d * std::sin(value * Units::pi / 180.0)) * 1000.0;
    default:
        return 0.0;
    }
}

double fromEv(double energy, int unit, double d)
{
    const double k = energy / 1000.0;
    switch (unit) {
    case UnitEv:
        return k * 1000.0;
    case UnitKev:
        return k;
    case UnitAngstrom:
        return Units::hc / k;
    case UnitDegree: {
        // The sine of the Bragg angle. For d = 3.13553, 1000 eV gives 12.398 / 6.271 = 1.98, which
        // no angle has, hence -1.
        const double x = Units::hc / k / (2.0 * d);
        if (std::fabs(x) > 1.0)
            return -1.0;
        return std::asin(x) * 180.0 / Units::pi;
    }
    default:
        return 0.0;
    }
}
