/*
 * Checks the helpers that relay tests depend on: choosing a key from a key file by a challenge,
 * supplying keys for a name that has no file yet, and cutting received bytes into whole lines. The
 * key choice is driven by a data table and a temporary file. The other tests use a SimFixture,
 * which has to start its relay before a node can connect.
 */
#include "tests/common/testsupport.h"

#include <QFile>
#include <QtTest>

using testsupport::LineClient;
using testsupport::SimFixture;

class TestTestSupport : public QObject
{
    Q_OBJECT

private slots:
    void keyForChallenge_data();
    void keyForChallenge();
    void keyFilesOnDemand();
    void lineClientJoinsSplitLines();
};

void TestTestSupport::keyForChallenge_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("challenge");
    QTest::addColumn<QString>("key");

    // Keys count from zero and the challenge wraps round: 17 % 3 is 2, the third line. The final
    // newline adds no fourth key, or 17 % 4 would give "b".
    QTest::newRow("17 of three keys is the third") << QByteArray("a\nb\nc\n") << "17"
                                                   << "c";
    QTest::newRow("blanks around the number") << QByteArray("a\nb\nc\n") << " 5 "
                                              << "c";
    QTest::newRow("no number is the first key") << QByteArray("a\nb\nc\n") << "x1"
                                                << "a";
    // In C++ -1 % 3 is -1, so the remainder has to be moved back into range: -1 + 3 is 2, the
    // third key.
    QTest::newRow("negative counts from the end") << QByteArray("a\nb\nc\n") << "-1"
                                                  << "c";
    QTest::newRow("blank line is an empty key") << QByteArray("a\n\nc\n") << "1"
                                                << "";
    QTest::newRow("inner blanks simplified") << QByteArray("  two   words \n") << "9"
                                             << "two words";
    QTest::newRow("last line without end") << QByteArray("a\nb") << "1"
                                           << "b";
    QTest::newRow("CRLF lines") << QByteArray("a\r\nb\r\n") << "1"
                                << "b";
}

void TestTestSupport::keyForChallenge()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, challenge);
    QFETCH(QString, key);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("n.key"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    // Closing flushes QFile's buffer, so the helper finds the whole contents when it opens the
    // path itself.
    f.close();
    QCOMPARE(testsupport::keyForChallenge(path, challenge), key);
}

void TestTestSupport::keyFilesOnDemand()
{
    SimFixture sim({ QStringLiteral("pirsel") });
    QVERIFY(QFile::exists(sim.dir() + QStringLiteral("/pirsel.key")));
    QVERIFY(!QFile::exists(sim.dir() + QStringLiteral("/Late.key")));
    const QStringList keys = sim.keys(QStringLiteral("Late"));
    QCOMPARE(keys.size(), 5);
    // Asking again must give the five keys of the first call, not a new set.
    QCOMPARE(sim.keys(QStringLiteral("Late")), keys);
    QVERIFY(!keys.contains(QString()));

    // A node whose key file appears after the relay started can log in all the same.
    QVERIFY(sim.startRelay());
    QVERIFY(sim.setKeys(QStringLiteral("Later"), { QStringLiteral("k1"), QStringLiteral("k2") }));
    QVERIFY(sim.connectNode(QStringLiteral("Later")));
}

void TestTestSupport::lineClientJoinsSplitLines()
{
    SimFixture sim;
    QVERIFY(sim.startRelay());
    auto from = sim.connectNode(QStringLiteral("pirsel"));
    auto to = sim.connectNode(QStringLiteral("Dormik"));
    QVERIFY(from && to);

    from->sendRaw("pirsel>Dormik One\npirsel>Dormik Tw");
    QCOMPARE(to->nextLine(), QStringLiteral("pirsel>Dormik One"));
    // Only "Tw" of the second line has been sent, so nothing may come out before its line end
    // arrives.
    QVERIFY(to->staysQuiet(100));
    from->sendRaw("o\r\npirsel>Dormik Three\n");
    QCOMPARE(to->nextLine(), QStringLiteral("pirsel>Dormik Two"));
    QCOMPARE(to->nextLine(), QStringLiteral("pirsel>Dormik Three"));
    // lines() also keeps the challenge and the confirmation of the log-in.
    QCOMPARE(to->lines().mid(2),
        (QStringList { "pirsel>Dormik One", "pirsel>Dormik Two", "pirsel>Dormik Three" }));
    // nextLine() has used up the three messages, while lines() above still lists them.
    QVERIFY(to->pendingLines().isEmpty());
}

QTEST_GUILESS_MAIN(TestTestSupport)
#include "tst_testsupport.moc"
