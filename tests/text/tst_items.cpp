/*
 * Pins down how text lines are cut into items, in blank-separated and in comma-separated form, and
 * how comments, quoting and file suffixes are treated. Each test slot reads its rows from the
 * _data slot of the same name. The two kinds of item share one calling pattern: a call stores one
 * item and returns the rest of the line, and the caller repeats until the rest is empty. What that
 * pattern makes of blanks or commas at the end of a line is part of what the tables fix.
 */
#include "text/items.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// The slots carry the names of the functions they test, so their bodies call those functions with
// a leading "::". Without it the name would resolve to the slot, which takes no arguments.
class TestItems : public QObject
{
    Q_OBJECT

private slots:
    void takeItem_data();
    void takeItem();
    void takeItemLoop_data();
    void takeItemLoop();
    void stripComment_data();
    void stripComment();
    void isBlankLine_data();
    void isBlankLine();
    void takeCsvItem_data();
    void takeCsvItem();
    void splitCsvLine_data();
    void splitCsvLine();
    void quoteCsvItem_data();
    void quoteCsvItem();
    void csvRoundTrip_data();
    void csvRoundTrip();
    void withSuffix_data();
    void withSuffix();
};

// The placeholder receives the complete input line, not just the item in question. The text is
// compared with the message as a whole, so a change of wording in takeItem() has to be made here
// too.
static const char* const unendedQuote
    = "In a line [%1] item is started from quote but not ended by quote";
static const char* const strayQuote
    = "In a line [%1] item is started from not quote but ended by quote";

// The rest begins directly after the item, so the separating blank stays in it: "  abc def" gives
// "abc" and " def". Blanks before an item are skipped by the call that takes it.
void TestItems::takeItem_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("diagnostic");

    QTest::newRow("empty line") << ""
                                << ""
                                << ""
                                << "";
    QTest::newRow("only blanks") << "   \t "
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("two words after blanks") << "  abc def"
                                            << "abc"
                                            << " def"
                                            << "";
    QTest::newRow("single word") << "abc"
                                 << "abc"
                                 << ""
                                 << "";
    QTest::newRow("word then trailing blank") << "abc "
                                              << "abc"
                                              << " "
                                              << "";
    QTest::newRow("quoted item keeps its blank") << "\"ab cd\" ef"
                                                 << "ab cd"
                                                 << " ef"
                                                 << "";
    QTest::newRow("quoted item keeps hash and comma") << "\"a#b,c\""
                                                      << "a#b,c"
                                                      << ""
                                                      << "";
    // The closing quote ends the item even with no blank after it, and the text glued to it
    // becomes the start of the rest.
    QTest::newRow("quoted item glued to text") << "\"ab\"cd ef"
                                               << "ab"
                                               << "cd ef"
                                               << "";
    QTest::newRow("empty quoted item") << "\"\" x"
                                       << ""
                                       << " x"
                                       << "";
    // Without a closing quote the item runs to the end of the line, inner blanks included, and
    // loses only its opening quote.
    QTest::newRow("unterminated quote") << "  \"abc def"
                                        << "abc def"
                                        << "" << unendedQuote;
    // A quote at the end of an unquoted item stays in the item and is only reported.
    QTest::newRow("stray quote mid line") << "ab\" cd"
                                          << "ab\""
                                          << " cd" << strayQuote;
    // Only the item being taken is examined. The call takes "x" and leaves the faulty word in the
    // rest, so no message is due yet.
    QTest::newRow("stray quote at end") << "x ab\""
                                        << "x"
                                        << " ab\""
                                        << "";
    QTest::newRow("only stray quote item") << "ab\""
                                           << "ab\""
                                           << "" << strayQuote;
    QTest::newRow("tab separates") << "a\tb"
                                   << "a"
                                   << "\tb"
                                   << "";
    // U+3000 is the ideographic space, so separators are not limited to ASCII blanks and tabs.
    QTest::newRow("unicode space separates")
        << QString::fromUtf8("a\u3000b") << "a" << QString::fromUtf8("\u3000b") << "";
}

void TestItems::takeItem()
{
    QFETCH(QString, line);
    QFETCH(QString, item);
    QFETCH(QString, rest);
    QFETCH(QString, diagnostic);

    // The expected message has to be announced before the call. Qt Test then fails the row if the
    // message does not appear, so this checks the diagnostic as well as silencing it.
    if (!diagnostic.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(diagnostic.arg(line)));
    // A value that no row expects shows that the item is overwritten even when the line holds
    // nothing, as in the "empty line" row.
    QString got = QStringLiteral("unchanged");
    QCOMPARE(::takeItem(line, got), rest);
    QCOMPARE(got, item);
}

void TestItems::takeItemLoop_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("three words") << "a b  c" << QStringList { "a", "b", "c" };
    // After "b" the rest is two blanks, which is not empty, so the loop calls once more and gets
    // an empty item. A caller that loops like this must be ready for it.
    QTest::newRow("trailing blanks give an empty last item")
        << "a b  " << QStringList { "a", "b", "" };
    QTest::newRow("quoted label with synonyms")
        << "\"Def. File\" FILE f" << QStringList { "Def. File", "FILE", "f" };
    QTest::newRow("quoted item glued to next") << "\"x\"y" << QStringList { "x", "y" };
}

void TestItems::takeItemLoop()
{
    QFETCH(QString, line);
    QFETCH(QStringList, items);

    QStringList got;
    QString rest = line;
    // The loop ends because each call shortens the rest, and a rest made of blanks alone becomes
    // empty in one call.
    while (!rest.isEmpty()) {
        QString item;
        rest = ::takeItem(rest, item);
        got << item;
    }
    QCOMPARE(got, items);
}

void TestItems::stripComment_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("stripped");

    QTest::newRow("no comment") << "KEY value"
                                << "KEY value";
    // The cut is made exactly at the hash, so the blank before it remains.
    QTest::newRow("comment after value") << "KEY value # note"
                                         << "KEY value ";
    QTest::newRow("whole line comment") << "# note"
                                        << "";
    QTest::newRow("hash inside double quotes") << "KEY \"a#b\""
                                               << "KEY \"a#b\"";
    QTest::newRow("hash inside single quotes") << "KEY 'a#b'"
                                               << "KEY 'a#b'";
    QTest::newRow("hash after closed quotes") << "KEY \"a\" #c"
                                              << "KEY \"a\" ";
    // Either quote character closes what the other opened. Here the double quote opens, the single
    // quote closes, and the hash after it starts a comment.
    QTest::newRow("single quote closes double") << "KEY \"a' #c"
                                                << "KEY \"a' ";
    // The quote stays open to the end of the line, so neither hash counts as the start of a
    // comment.
    QTest::newRow("unbalanced quote protects the rest") << "KEY \"a #b #c"
                                                        << "KEY \"a #b #c";
    QTest::newRow("empty line") << ""
                                << "";
}

void TestItems::stripComment()
{
    QFETCH(QString, line);
    QFETCH(QString, stripped);
    QCOMPARE(::stripComment(line), stripped);
}

void TestItems::isBlankLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("blank");

    QTest::newRow("empty") << "" << true;
    QTest::newRow("white space only") << " \t  " << true;
    // A line counts as blank when nothing but white space is left in front of its comment.
    QTest::newRow("comment only") << "   # just a note" << true;
    QTest::newRow("key") << "KEY" << false;
    QTest::newRow("quoted hash is not a comment") << "\"#\"" << false;
}

void TestItems::isBlankLine()
{
    QFETCH(QString, line);
    QFETCH(bool, blank);
    QCOMPARE(::isBlankLine(line), blank);
}

// Unlike takeItem(), this call consumes the separator: "ab,cd" leaves "cd", not ",cd". A rest that
// is empty therefore means the line is finished, whether or not it ended with a comma.
void TestItems::takeCsvItem_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("rest");

    QTest::newRow("empty line") << ""
                                << ""
                                << "";
    QTest::newRow("single comma") << ","
                                  << ""
                                  << "";
    QTest::newRow("leading comma") << ",a,b"
                                   << ""
                                   << "a,b";
    QTest::newRow("plain item") << "ab,cd"
                                << "ab"
                                << "cd";
    QTest::newRow("plain last item") << "ab"
                                     << "ab"
                                     << "";
    QTest::newRow("blanks are kept") << " a b ,c"
                                     << " a b "
                                     << "c";
    QTest::newRow("quoted item with comma") << "\"a,b\",c"
                                            << "a,b"
                                            << "c";
    // Inside a quoted item two quotes stand for one, and only a single quote closes it. The comma
    // after the closing quote is consumed with the item.
    QTest::newRow("doubled quote then comma") << "\"say \"\"hi\"\"\",next"
                                              << "say \"hi\""
                                              << "next";
    // Whatever stands between the closing quote and the next comma is lost: "xy" appears neither
    // in the item nor in the rest.
    QTest::newRow("text after closing quote dropped") << "\"ab\"xy,z"
                                                      << "ab"
                                                      << "z";
    QTest::newRow("closing quote without comma") << "\"ab\"xy"
                                                 << "ab"
                                                 << "";
    QTest::newRow("quote never closes") << "\"ab,cd"
                                        << "ab,cd"
                                        << "";
    QTest::newRow("empty quoted item") << "\"\",x"
                                       << ""
                                       << "x";
    QTest::newRow("lone quote") << "\""
                                << ""
                                << "";
}

void TestItems::takeCsvItem()
{
    QFETCH(QString, line);
    QFETCH(QString, item);
    QFETCH(QString, rest);

    QString got = QStringLiteral("unchanged");
    QCOMPARE(::takeCsvItem(line, got), rest);
    QCOMPARE(got, item);
}

void TestItems::splitCsvLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("empty line") << "" << QStringList {};
    // The comma ends one empty item and leaves an empty rest, so no second item follows. In the
    // same way "a,b," has two items, not three.
    QTest::newRow("single comma is one empty item") << "," << QStringList { "" };
    QTest::newRow("two commas are two empty items") << ",," << QStringList { "", "" };
    QTest::newRow("last empty item after a comma is not one") << "a,b," << QStringList { "a", "b" };
    // Here the rest after the comma is a pair of quotes, which is not empty, so it yields one more
    // item. Quoting is thus the way to write an empty last item.
    QTest::newRow("empty quoted last item is one") << "a,\"\"" << QStringList { "a", "" };
    QTest::newRow("leading and inner empty items") << ",a,,b" << QStringList { "", "a", "", "b" };
    QTest::newRow("blanks are kept") << " a , b " << QStringList { " a ", " b " };
    QTest::newRow("quoted item with commas")
        << "x,\"a,b,c\",y" << QStringList { "x", "a,b,c", "y" };
    // The second item is four quotes: the outer two enclose it and the inner two stand for one
    // quote character.
    QTest::newRow("doubled quotes inside a quoted item")
        << "\"say \"\"hi\"\"\",\"\"\"\"" << QStringList { "say \"hi\"", "\"" };
    // The quote between "xy" and "z" lies in text that is being dropped, so it does not open a new
    // quoted part and the next comma still separates.
    QTest::newRow("text after a closing quote is dropped up to the comma")
        << "\"ab\"xy\"z,c" << QStringList { "ab", "c" };
    QTest::newRow("closing quote ends the line") << "a,\"b\"" << QStringList { "a", "b" };
    QTest::newRow("closing quote then text to the end") << "\"ab\"xy" << QStringList { "ab" };
    // Doubled quotes are still reduced to one in an item that never closes, while its commas
    // remain plain text.
    QTest::newRow("quote never closes takes the rest, commas too")
        << "a,\"b,c\"\"d,e" << QStringList { "a", "b,c\"d,e" };
    QTest::newRow("lone quote at the end") << "a,\"" << QStringList { "a", "" };
    // A quote opens a quoted item only as the first character; further on it is ordinary text.
    QTest::newRow("quote inside a plain item stays") << "a\"b,c" << QStringList { "a\"b", "c" };
    // The last two quotes are read as one quote character, not as a closing quote with something
    // after it, so the item ends unclosed as a".
    QTest::newRow("doubled quote right before the end") << "\"a\"\"" << QStringList { "a\"" };
    QTest::newRow("quoted item then empty items") << "\"a\",,," << QStringList { "a", "", "" };
    // This character takes two QChar units in UTF-16. Splitting must keep the pair together, both
    // in a plain item and before a comma inside quotes.
    QTest::newRow("characters beyond the basic plane")
        << QString::fromUtf8("\xf0\x9f\x98\x80,\"\xf0\x9f\x98\x80,\"")
        << QStringList { QString::fromUtf8("\xf0\x9f\x98\x80"),
               QString::fromUtf8("\xf0\x9f\x98\x80,") };
}

void TestItems::splitCsvLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, items);

    QCOMPARE(::splitCsvLine(line), items);
    // The same items as taking them one by one.
    QStringList taken;
    // splitCsvLine() has to agree with repeated takeCsvItem() calls on every row, so a change to
    // the rules of one must be made in the other.
    for (QString rest = line; !rest.isEmpty();) {
        QString item;
        rest = ::takeCsvItem(rest, item);
        taken << item;
    }
    QCOMPARE(taken, items);
}

void TestItems::quoteCsvItem_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("plain") << "Cu foil"
                           << "Cu foil";
    // takeCsvItem() keeps blanks, so they survive without quotes. In these rows only a comma or a
    // quote makes quoting necessary.
    QTest::newRow("blanks are no reason") << "  x  "
                                          << "  x  ";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("quote doubled") << "say \"hi\""
                                   << "\"say \"\"hi\"\"\"";
    // The three characters become seven: each inner quote is doubled, and one more is put at
    // either end.
    QTest::newRow("quote and comma") << "\",\""
                                     << "\"\"\",\"\"\"";
    // An empty item is written as nothing, not as a pair of quotes. At the end of a line it would
    // be lost: "a" and "" join to "a,", which reads back as "a" alone.
    QTest::newRow("empty") << ""
                           << "";
}

void TestItems::quoteCsvItem()
{
    QFETCH(QString, item);
    QFETCH(QString, quoted);
    QCOMPARE(::quoteCsvItem(item), quoted);
}

void TestItems::csvRoundTrip_data()
{
    QTest::addColumn<QStringList>("items");

    QTest::newRow("plain fields") << QStringList { "1", "Cu", "K", "Si(111)" };
    QTest::newRow("comments with commas and quotes")
        << QStringList { "a, b", "\"quoted\"", "x\"\"y", ",", "\"" };
    // Empty fields survive here because a later field follows them and keeps the rest from running
    // out.
    QTest::newRow("empty fields in the middle") << QStringList { "a", "", "", "b" };
}

void TestItems::csvRoundTrip()
{
    QFETCH(QStringList, items);

    QStringList quoted;
    for (const QString& item : items)
        quoted << ::quoteCsvItem(item);
    // A plain comma is enough as separator, since commas belonging to the fields are already
    // inside quotes.
    QString rest = quoted.join(QLatin1Char(','));

    QStringList got;
    while (!rest.isEmpty()) {
        QString item;
        rest = ::takeCsvItem(rest, item);
        got << item;
    }
    QCOMPARE(got, items);
}

// The flag protects a suffix the name already has; it does not stop one from being added. With it
// set, "blocks.txt" is kept but "blocks" still becomes "blocks.prm".
void TestItems::withSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("expected");

    QTest::newRow("keep own txt") << "dir/blocks.txt" << true << "dir/blocks.txt";
    QTest::newRow("replace txt") << "dir/blocks.txt" << false << "dir/blocks.prm";
    QTest::newRow("no suffix gets prm") << "dir/blocks" << true << "dir/blocks.prm";
    QTest::newRow("only the last dot counts") << "dir/a.b.c" << false << "dir/a.b.prm";
    // The dot belongs to the folder, so the file name counts as having no suffix. Searching the
    // whole path for the last dot would cut it inside "d.x".
    QTest::newRow("dot in directory name") << "d.x/blocks" << true << "d.x/blocks.prm";
}

void TestItems::withSuffix()
{
    QFETCH(QString, name);
    QFETCH(bool, keep);
    QFETCH(QString, expected);

    // The folder only supplies an absolute path. The named files are not created, so the result
    // has to come from the name alone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString full = dir.filePath(name);
    QCOMPARE(
        ::withSuffix(full, QStringLiteral("prm"), keep), QDir::cleanPath(dir.filePath(expected)));

    // A relative name is made absolute against the working directory.
    const QString relative = ::withSuffix(QStringLiteral("x.txt"), QStringLiteral("prm"), false);
    QCOMPARE(relative, QDir::current().absoluteFilePath(QStringLiteral("x.prm")));
}

// No application object is created for these tests, so the functions under test must work without
// one.
QTEST_APPLESS_MAIN(TestItems)
#include "tst_items.moc"
