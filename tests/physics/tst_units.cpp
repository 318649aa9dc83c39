/*
 * Checks the free functions fromEv() and toEv(), which convert an energy in eV to and from the
 * units numbered 0 to 3: eV, keV, angstrom and degrees. The angle also depends on the crystal
 * spacing, which is passed with each call. Tables cover fixed values, limits and unknown units,
 * roundTrip() joins both directions, and the last test runs conversions for two spacings at the
 * same time.
 */
#include "physics/units.h"

#include <QtTest>

#include <cmath>
#include <limits>

// The slots fromEv() and toEv() hide the functions of the same name, so the tests call those with
// a leading ::.
class TestUnits : public QObject
{
    Q_OBJECT

private slots:
    void constants();
    void unitNames();
    void fromEv_data();
    void fromEv();
    void toEv_data();
    void toEv();
    void roundTrip_data();
    void roundTrip();
    void spacingIsAnArgument();
};

namespace {
// Spacings in angstrom. The lowest energy a crystal can reach is hc / 2d: about 1977.09 eV for the
// first and 3785.85 eV for the second.
constexpr double si111 = 3.13553;
constexpr double si311 = 1.63747;
const double infinity = std::numeric_limits<double>::infinity();
} // namespace

void TestUnits::constants()
{
    QCOMPARE(Units::pi, 3.141592653589793);
    // Exactly, not fuzzily: the target computes with the same number.
    QVERIFY(units.hc == 12.398424360742055);
    QCOMPARE(Units::defaultD, si111);
}

void TestUnits::unitNames()
{
    // The position of a name is its unit number, so the order matters as much as the words.
    QCOMPARE(units.unitNames,
        QStringList({ QStringLiteral("eV"), QStringLiteral("keV"), QStringLiteral("A"),
            QStringLiteral("deg") }));
    QCOMPARE(units.unitNames.indexOf(QStringLiteral("deg")), int(UnitDegree));
}

// The wavelength is hc / E and the angle is asin(wavelength / 2d). For 8 keV and Si(111) that is
// 1.5498 / 6.27106 = 0.2471, or 14.308 degrees. A sine above 1 has no angle and gives -1; an
// unknown unit gives 0.
void TestUnits::fromEv_data()
{
    QTest::addColumn<double>("d");
    QTest::addColumn<double>("energy");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("expected");

    QTest::newRow("eV is unchanged") << si111 << 7112.5 << 0 << 7112.5;
    QTest::newRow("500 eV in keV") << si111 << 500.0 << 1 << 0.5;
    QTest::newRow("1 keV in angstrom is hc") << si111 << 1000.0 << 2 << 12.398424360742055;
    QTest::newRow("8 keV in angstrom") << si111 << 8000.0 << 2 << 1.5498030450927569;
    QTest::newRow("2 keV in degrees, Si(111)") << si111 << 2000.0 << 3 << 81.3186;
    QTest::newRow("8 keV in degrees, Si(111)") << si111 << 8000.0 << 3 << 14.3081;
    // The wavelength is 24.8 angstrom, far more than 2d = 6.27.
    QTest::newRow("500 eV is out of reach, Si(111)") << si111 << 500.0 << 3 << -1.0;
    QTest::newRow("just below the lowest energy, Si(111)")
        << si111 << 12398.424360742055 / (2 * si111) - 0.01 << 3 << -1.0;
    QTest::newRow("the lowest energy is 90 degrees, Si(111)")
        << si111 << 12398.424360742055 / (2 * si111) << 3 << 90.0;
    QTest::newRow("8 keV in degrees, Si(311)") << si311 << 8000.0 << 3 << 28.2442;
    QTest::newRow("3.7 keV is out of reach, Si(311)") << si311 << 3700.0 << 3 << -1.0;
    // This is a real result of the odd arcsine, so a negative value does not by itself mean out of
    // reach; that is exactly -1.
    QTest::newRow("negative energy gives a negative angle") << si111 << -8000.0 << 3 << -14.3081;
    QTest::newRow("unit past the table") << si111 << 8000.0 << 4 << 0.0;
    QTest::newRow("negative unit") << si111 << 8000.0 << -1 << 0.0;
}

void TestUnits::fromEv()
{
    QFETCH(double, d);
    QFETCH(double, energy);
    QFETCH(int, unit);
    QFETCH(double, expected);

    const double result = ::fromEv(energy, unit, d);
    // The expected angles are written with four decimals, hence the tolerance of half a unit in
    // the last one. The marker -1 is compared without it.
    if (unit == UnitDegree && expected != -1.0)
        QVERIFY2(std::fabs(result - expected) < 5e-5, qPrintable(QString::number(result, 'g', 12)));
    else
        QCOMPARE(result, expected);
}

void TestUnits::toEv_data()
{
    QTest::addColumn<double>("d");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("expected");

    QTest::newRow("eV is unchanged") << si111 << 7112.5 << 0 << 7112.5;
    QTest::newRow("0.5 keV") << si111 << 0.5 << 1 << 500.0;
    QTest::newRow("hc angstrom is 1 keV") << si111 << 12.398424360742055 << 2 << 1000.0;
    QTest::newRow("90 degrees is the lowest energy")
        << si111 << 90.0 << 3 << 12398.424360742055 / (2 * si111);
    // The sine is 0.5, so 2d sin is just d and the energy is hc / d, about 7571.7 eV.
    QTest::newRow("30 degrees, Si(311)") << si311 << 30.0 << 3 << 12398.424360742055 / si311;
    // A division by zero is passed on as infinity and not replaced by a marker.
    QTest::newRow("zero wavelength is infinite") << si111 << 0.0 << 2 << infinity;
    QTest::newRow("zero angle is infinite") << si111 << 0.0 << 3 << infinity;
    QTest::newRow("unit past the table") << si111 << 1.0 << 4 << 0.0;
    QTest::newRow("negative unit") << si111 << 1.0 << -1 << 0.0;
}

void TestUnits::toEv()
{
    QFETCH(double, d);
    QFETCH(double, value);
    QFETCH(int, unit);
    QFETCH(double, expected);

    QCOMPARE(::toEv(value, unit, d), expected);
}

void TestUnits::roundTrip_data()
{
    QTest::addColumn<double>("d");
    QTest::addColumn<double>("energy");
    QTest::addColumn<int>("unit");

    // The energies lie above the lowest one of their crystal; otherwise the degree rows would turn
    // into -1 and could not come back. 2 keV is just above 1977.09 eV.
    for (int unit = 0; unit < 4; ++unit) {
        const QString name = units.unitNames.at(unit);
        QTest::addRow("8 keV through %s", qPrintable(name)) << si111 << 8000.0 << unit;
        QTest::addRow("2 keV through %s", qPrintable(name)) << si111 << 2000.0 << unit;
        QTest::addRow("30 keV through %s, Si(311)", qPrintable(name)) << si311 << 30000.0 << unit;
    }
}

void TestUnits::roundTrip()
{
    QFETCH(double, d);
    QFETCH(double, energy);
    QFETCH(int, unit);

    const double back = ::toEv(::fromEv(energy, unit, d), unit, d);
    QVERIFY2(std::fabs(back - energy) < 1e-6, qPrintable(QString::number(back, 'g', 17)));
}

// Guards against a spacing kept in shared state, where one thread's call could change the other's
// result.
void TestUnits::spacingIsAnArgument()
{
    // Conversions of two crystals interleaved, on two threads: each result
    // depends on its own arguments only, whatever else converts meanwhile.
    const double a111 = ::fromEv(8000.0, UnitDegree, si111);
    const double a311 = ::fromEv(8000.0, UnitDegree, si311);
    // The two angles are about 14.3 and 28.2 degrees, so a mixed-up spacing cannot go unnoticed.
    QVERIFY(std::fabs(a311 - a111) > 10.0);

    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    QThread* reader = QThread::create([&] {
        while (!stop) {
            // An exact comparison is right here, since the same inputs have to give the same bits.
            if (::fromEv(8000.0, UnitDegree, si311) != a311)
                ++bad;
        }
    });
    reader->start();
    for (int i = 0; i < 200000; ++i) {
        if (::fromEv(8000.0, UnitDegree, si111) != a111)
            ++bad;
    }
    // The reader loops until this is set, so it comes before the wait. The thread object is
    // deleted only after wait() succeeded, as deleting a running QThread would abort the program.
    stop = true;
    QVERIFY(reader->wait(10000));
    delete reader;
    QCOMPARE(bad.load(), 0);
}

QTEST_GUILESS_MAIN(TestUnits)
#include "tst_units.moc"
