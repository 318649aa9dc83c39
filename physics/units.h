#pragma once

#include <QObject>
#include <QStringList>

// The display units of positions; the index is the unit code used everywhere.
enum UnitCode { UnitEv = 0, UnitKev = 1, UnitAngstrom = 2, UnitDegree = 3 };

// Physical constants of the conversions and the unit table. Holds nothing that
// changes: the lattice spacing of a crystal is an argument of each conversion.
class Units : public QObject
{
    Q_OBJECT

public:
    explicit Units(QObject* parent = nullptr);

    static constexpr double pi = 3.141592653589793;
    // h*c/e in keV*A, from hbar = 1.05457266e-34 J s, c = 299792458 m/s and
    // e = 1.60217733e-19 C.
    static constexpr double hc = 2.0 * pi * 1.05457266e-34 * 299792458.0 / 1.60217733e-19 * 1.0e7;

    // The lattice spacing in A of a value that names no crystal: Si(111).
    static constexpr double defaultD = 3.13553;

    // The unit table: "eV", "keV", "A", "deg", by unit code.
    const QStringList unitNames;
};

extern Units units;

// The value in the unit converted to eV; 0 for an unknown unit. Angles are
// Bragg angles of a crystal of lattice spacing d (A).
double toEv(double value, int unit, double d);
// The energy in eV expressed in the unit; -1 in "deg" when the crystal of
// lattice spacing d cannot reach the energy; 0 for an unknown unit.
double fromEv(double energy, int unit, double d);
