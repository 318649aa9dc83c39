/*
 * Checks how AMsg takes a message line apart. The text before the first '>' is the sender, the
 * text from there to the next blank is the receiver, and the first word after that carries the
 * kind in its prefix. parse() puts a line into a fresh object and compares the fields with a row
 * of parse_data(); parseForgetsEarlierLine() uses one object twice to see that nothing is carried
 * over. No application object is needed, so the program starts through QTEST_APPLESS_MAIN.
 */
#include "orvo/amsg.h"

#include <QtTest>

class TestAMsg : public QObject
{
    Q_OBJECT

private slots:
    void defaultRecord();
    void parse_data();
    void parse();
    void parseForgetsEarlierLine();
};

void TestAMsg::defaultRecord()
{
    const AMsg m;
    QVERIFY(!m.valid);
    QVERIFY(m.line.isEmpty());
    QVERIFY(m.from.isEmpty());
    QVERIFY(m.msg.isEmpty());
    QVERIFY(m.params.isEmpty());
    QCOMPARE(m.kind, int(AMsg::NoKind));
    // The number is pinned besides the name because parse_data() writes kinds as plain numbers; a
    // reordered enum would fail here.
    QCOMPARE(m.kind, 3);
}

void TestAMsg::parse_data()
{
    // In the kind column, 0 is a word with the prefix '@', 1 one with '_', 2 a word without
    // prefix, and 3 a line that is no message.
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("nodes"); // fromNode, fromCh, toNode, toCh
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("val");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("body");

    // The line end is dropped from line. The prefix is taken off msg but stays in body, and val
    // repeats the first parameter, "a", which is in params as well.
    QTest::newRow("event with channels and two params")
        << "Dormik.remote>pirsel.x _EvStartMeas a b\n"
        << true << "Dormik.remote>pirsel.x _EvStartMeas a b"
        << "Dormik.remote"
        << "pirsel.x" << QStringList { "Dormik", "remote", "pirsel", "x" } << "EvStartMeas"
        << "a" << QStringList { "a", "b" } << 1 << "_EvStartMeas a b";
    QTest::newRow("command without params")
        << "Dormik>pirsel Hello" << true << "Dormik>pirsel Hello"
        << "Dormik"
        << "pirsel" << QStringList { "Dormik", "", "pirsel", "" } << "Hello"
        << "" << QStringList() << 2 << "Hello";
    QTest::newRow("answer with one param")
        << "System>pirsel @listnodes Dormik" << true << "System>pirsel @listnodes Dormik"
        << "System"
        << "pirsel" << QStringList { "System", "", "pirsel", "" } << "listnodes"
        << "Dormik" << QStringList { "Dormik" } << 0 << "@listnodes Dormik";
    // A CR is removed, not treated as a blank: "Is\rBusy" closes up to the one word "IsBusy".
    QTest::newRow("CR LF ending and CR inside are dropped")
        << "Dormik>pirsel Is\rBusy\r\n"
        << true << "Dormik>pirsel IsBusy"
        << "Dormik"
        << "pirsel" << QStringList { "Dormik", "", "pirsel", "" } << "IsBusy"
        << "" << QStringList() << 2 << "IsBusy";
    // line keeps the blanks as they came, while body has single blanks and none at its ends.
    QTest::newRow("white space runs simplified")
        << "  Dormik>pirsel \t _EvEndMeas   1    2  " << true
        << "  Dormik>pirsel \t _EvEndMeas   1    2  "
        << "Dormik"
        << "pirsel" << QStringList { "Dormik", "", "pirsel", "" } << "EvEndMeas"
        << "1" << QStringList { "1", "2" } << 1 << "_EvEndMeas 1 2";
    // The quotes hold the two words together, yet the three blanks between them still shrink to
    // one. body keeps the quotes and params drops them.
    QTest::newRow("quoted parameter of two words is one parameter")
        << "Dormik>pirsel Say \"two   words\" end" << true
        << "Dormik>pirsel Say \"two   words\" end"
        << "Dormik"
        << "pirsel" << QStringList { "Dormik", "", "pirsel", "" } << "Say"
        << "two words" << QStringList { "two words", "end" } << 2 << "Say \"two words\" end";
    QTest::newRow("only the first dot splits the channel")
        << "a.b.c>d.e.f X" << true << "a.b.c>d.e.f X"
        << "a.b.c"
        << "d.e.f" << QStringList { "a", "b.c", "d", "e.f" } << "X"
        << "" << QStringList() << 2 << "X";
    QTest::newRow("only the first gt splits the address")
        << "a>b>c X" << true << "a>b>c X"
        << "a"
        << "b>c" << QStringList { "a", "", "b>c", "" } << "X"
        << "" << QStringList() << 2 << "X";
    // A prefix with nothing behind it is enough for a valid message, though msg is then empty.
    QTest::newRow("lone at sign is an answer with empty word")
        << "Dormik>pirsel @" << true << "Dormik>pirsel @"
        << "Dormik"
        << "pirsel" << QStringList { "Dormik", "", "pirsel", "" } << ""
        << "" << QStringList() << 0 << "@";
    QTest::newRow("lone underscore is an event with empty word")
        << "Dormik>pirsel _ x" << true << "Dormik>pirsel _ x"
        << "Dormik"
        << "pirsel" << QStringList { "Dormik", "", "pirsel", "" } << ""
        << "x" << QStringList { "x" } << 1 << "_ x";
    QTest::newRow("words are kept in their case")
        << "Dormik>pirsel hello" << true << "Dormik>pirsel hello"
        << "Dormik"
        << "pirsel" << QStringList { "Dormik", "", "pirsel", "" } << "hello"
        << "" << QStringList() << 2 << "hello";
    // Without a word after the address, from and to stay empty even though the '>' is there.
    QTest::newRow("address part alone is no message") << "Dormik>pirsel" << false << "Dormik>pirsel"
                                                      << ""
                                                      << "" << QStringList { "", "", "", "" } << ""
                                                      << "" << QStringList() << 3 << "";
    QTest::newRow("address part with trailing blanks is no message")
        << "Dormik>pirsel   \r\n"
        << false << "Dormik>pirsel   "
        << ""
        << "" << QStringList { "", "", "", "" } << ""
        << "" << QStringList() << 3 << "";
    // body is filled here although the line is no message: it is what follows the first word,
    // "just".
    QTest::newRow("line without gt is no message")
        << "just some words" << false << "just some words"
        << ""
        << "" << QStringList { "", "", "", "" } << ""
        << "" << QStringList() << 3 << "some words";
    QTest::newRow("empty line is no message") << "" << false << ""
                                              << ""
                                              << "" << QStringList { "", "", "", "" } << ""
                                              << "" << QStringList() << 3 << "";
    // Unlike in the rows above, the address and params are filled although valid is false, so
    // filled fields are no proof of a message. valid has to be looked at first.
    QTest::newRow("empty quoted word is no message")
        << "Dormik>pirsel \"\" x" << false << "Dormik>pirsel \"\" x"
        << "Dormik"
        << "pirsel" << QStringList { "Dormik", "", "pirsel", "" } << ""
        << "x" << QStringList { "x" } << 3 << "\"\" x";
    QTest::newRow("non-Latin text survives")
        << QString::fromUtf8("Dormik>pirsel Say \u6e2c\u5b9a") << true
        << QString::fromUtf8("Dormik>pirsel Say \u6e2c\u5b9a") << "Dormik"
        << "pirsel" << QStringList { "Dormik", "", "pirsel", "" } << "Say"
        << QString::fromUtf8("\u6e2c\u5b9a") << QStringList { QString::fromUtf8("\u6e2c\u5b9a") }
        << 2 << QString::fromUtf8("Say \u6e2c\u5b9a");
}

void TestAMsg::parse()
{
    QFETCH(QString, input);
    QFETCH(bool, valid);
    QFETCH(QString, line);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, nodes);
    QFETCH(QString, msg);
    QFETCH(QString, val);
    QFETCH(QStringList, params);
    QFETCH(int, kind);
    QFETCH(QString, body);

    AMsg m;
    // The result of parse() and the field valid must agree, so both are compared with the same
    // column.
    QCOMPARE(m.parse(input), valid);
    QCOMPARE(m.valid, valid);
    QCOMPARE(m.line, line);
    QCOMPARE(m.body, body);
    QCOMPARE(m.from, from);
    QCOMPARE(m.to, to);
    // A row must give four strings here, empty ones where there is no node or channel, because
    // at() may not go past the end of the list.
    QCOMPARE(m.fromNode, nodes.at(0));
    QCOMPARE(m.fromCh, nodes.at(1));
    QCOMPARE(m.toNode, nodes.at(2));
    QCOMPARE(m.toCh, nodes.at(3));
    QCOMPARE(m.msg, msg);
    QCOMPARE(m.val, val);
    QCOMPARE(m.params, params);
    QCOMPARE(m.kind, kind);
}

void TestAMsg::parseForgetsEarlierLine()
{
    AMsg m;
    // This line has channels, a word and parameters, so the fields checked below hold something
    // that the second parse() has to clear.
    QVERIFY(m.parse(QStringLiteral("Dormik.remote>pirsel.x @listnodes a b")));
    QVERIFY(!m.parse(QStringLiteral("no message here")));
    QVERIFY(m.from.isEmpty());
    QVERIFY(m.fromCh.isEmpty());
    QVERIFY(m.msg.isEmpty());
    QVERIFY(m.params.isEmpty());
    QCOMPARE(m.kind, int(AMsg::NoKind));
}

QTEST_APPLESS_MAIN(TestAMsg)
#include "tst_amsg.moc"
