// The window of a check's findings: its lines, their order and marks, and the
// entry it asks for when a line is clicked or activated.
#include "ui/checkwindow.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The entry is a zero-based index: finding(4, ...) stands for the line that the window numbers 5.
CheckFinding finding(int entry, const char* field, const char* message, bool error)
{
    CheckFinding f;
    f.entry = entry;
    f.field = QString::fromLatin1(field);
    f.message = QString::fromLatin1(message);
    f.error = error;
    return f;
}

// Findings written as "E3" (an error of entry index 3) or "W0".
QVector<CheckFinding> findingsOf(const QStringList& codes)
{
    QVector<CheckFinding> out;
    for (const QString& code : codes) {
        CheckFinding f;
        // "E12" gives an error of entry 12. A code that doesn't begin with E becomes a warning,
        // and toInt() turns a missing or unreadable number into 0.
        f.error = code.startsWith(QLatin1Char('E'));
        f.entry = code.mid(1).toInt();
        f.field = QStringLiteral("Blocks");
        // The code doubles as the message, so reading the message column back tells which finding
        // landed in which row.
        f.message = code;
        out << f;
    }
    return out;
}

QStringList column(const CheckWindow& w, int column)
{
    QStringList out;
    for (int row = 0; row < w.Findings->rowCount(); ++row) {
        const QTableWidgetItem* item = w.Findings->item(row, column);
        out << (item ? item->text() : QStringLiteral("<none>"));
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot with a _data partner once for
// each row of that data. Each test builds its own window, so no findings carry over.
class TestCheckWindow : public QObject
{
    Q_OBJECT

private slots:
    void linesShowEntryFieldAndMessage();
    void errorsComeFirst_data();
    void errorsComeFirst();
    void errorsAreMarked();
    void newFindingsReplaceTheOld();
    void clickingALineAsksForItsEntry();
    void activatingALineAsksForItsEntry();
};

void TestCheckWindow::linesShowEntryFieldAndMessage()
{
    CheckWindow w;
    w.setFindings({ finding(0, "Target Elm.", "Unknown element \"Xx\".", true),
        finding(4, "File Name", "No data file name.", false) });

    QCOMPARE(w.Findings->columnCount(), 3);
    QCOMPARE(w.Findings->rowCount(), 2);
    QCOMPARE(w.Findings->horizontalHeaderItem(CheckWindow::EntryColumn)->text(),
        QStringLiteral("Entry"));
    QCOMPARE(w.Findings->horizontalHeaderItem(CheckWindow::FieldColumn)->text(),
        QStringLiteral("Field"));
    QCOMPARE(w.Findings->horizontalHeaderItem(CheckWindow::MessageColumn)->text(),
        QStringLiteral("Message"));
    // Entries are numbered from 1, as the schedule shows them.
    QCOMPARE(column(w, CheckWindow::EntryColumn), (QStringList { "1", "5" }));
    QCOMPARE(column(w, CheckWindow::FieldColumn), (QStringList { "Target Elm.", "File Name" }));
    QCOMPARE(column(w, CheckWindow::MessageColumn),
        (QStringList { "Unknown element \"Xx\".", "No data file name." }));
    // The index behind a row stays zero-based while its cell shows one more: row 1 reads "5" but
    // gives 4. A row past the last gives -1.
    QCOMPARE(w.entryOfRow(0), 0);
    QCOMPARE(w.entryOfRow(1), 4);
    QCOMPARE(w.entryOfRow(2), -1);
    QCOMPARE(w.Summary->text(), QStringLiteral("1 errors, 1 warnings."));
}

void TestCheckWindow::errorsComeFirst_data()
{
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<QStringList>("shown");

    // Entry 2 stays above entry 0: lines of one kind keep the order they were given in and aren't
    // sorted by entry.
    QTest::newRow("errors only keep their order")
        << QStringList { "E2", "E0", "E1" } << QStringList { "E2", "E0", "E1" };
    QTest::newRow("warnings only keep their order")
        << QStringList { "W3", "W1" } << QStringList { "W3", "W1" };
    QTest::newRow("warnings of early entries go below errors of later ones") << QStringList { "W0",
        "E0", "W1", "E2", "W2" } << QStringList { "E0", "E2", "W0", "W1", "W2" };
    QTest::newRow("no findings, no lines") << QStringList() << QStringList();
}

void TestCheckWindow::errorsComeFirst()
{
    QFETCH(QStringList, findings);
    QFETCH(QStringList, shown);

    CheckWindow w;
    w.setFindings(findingsOf(findings));
    QCOMPARE(column(w, CheckWindow::MessageColumn), shown);
    // The entry of a row has to move along with its text; a mapping left in the given order would
    // fail on the mixed row.
    for (int row = 0; row < shown.size(); ++row)
        QCOMPARE(w.entryOfRow(row), shown.at(row).mid(1).toInt());
}

void TestCheckWindow::errorsAreMarked()
{
    CheckWindow w;
    // The warning is given first, so row 0 holds the error only because errors are moved up.
    w.setFindings(findingsOf({ "W1", "E0" }));
    const QTableWidgetItem* error = w.Findings->item(0, CheckWindow::EntryColumn);
    const QTableWidgetItem* warning = w.Findings->item(1, CheckWindow::EntryColumn);
    QCOMPARE(error->toolTip(), QStringLiteral("Error"));
    QCOMPARE(warning->toolTip(), QStringLiteral("Warning"));
    QVERIFY(!error->icon().isNull());
    QVERIFY(!warning->icon().isNull());
    // Copies of one QIcon share their cache key, so different keys show that the two lines didn't
    // get the same icon.
    QVERIFY(error->icon().cacheKey() != warning->icon().cacheKey());
    // The whole line of an error stands out, a warning's does not.
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(w.Findings->item(0, c)->background().style(), Qt::SolidPattern);
        QCOMPARE(w.Findings->item(1, c)->background().style(), Qt::NoBrush);
    }
}

void TestCheckWindow::newFindingsReplaceTheOld()
{
    CheckWindow w;
    w.setFindings(findingsOf({ "E0", "E1", "W2" }));
    // One line after three: a row, an entry or a count left from the first call would show in the
    // checks below.
    w.setFindings(findingsOf({ "W5" }));
    QCOMPARE(w.Findings->rowCount(), 1);
    QCOMPARE(w.entryOfRow(0), 5);
    QCOMPARE(w.Summary->text(), QStringLiteral("0 errors, 1 warnings."));
    // An empty list has a summary of its own instead of two zero counts.
    w.setFindings({});
    QCOMPARE(w.Findings->rowCount(), 0);
    QCOMPARE(w.Summary->text(), QStringLiteral("No problems found."));
}

void TestCheckWindow::clickingALineAsksForItsEntry()
{
    CheckWindow w;
    // Shown as E3, E12, W7. Row 1 is then entry 12, while in the given order it would be entry 3,
    // so a mix-up of the two orders changes the number.
    w.setFindings(findingsOf({ "W7", "E3", "E12" }));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy spy(&w, &CheckWindow::entryActivated);

    // Line 2 is the second error, entry index 12.
    const QModelIndex index = w.Findings->model()->index(1, CheckWindow::MessageColumn);
    const QPoint at = w.Findings->visualRect(index).center();
    // The viewport receives an item view's mouse events, and visualRect() is in its coordinates.
    QTest::mouseClick(w.Findings->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Some styles activate an item on a single click. Even there one click must ask once, not
    // twice.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 12);
}

void TestCheckWindow::activatingALineAsksForItsEntry()
{
    CheckWindow w;
    w.setFindings(findingsOf({ "W7", "E3", "E12" }));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy spy(&w, &CheckWindow::entryActivated);

    // The warning is the last line.
    w.Findings->setFocus();
    // Return acts on the current cell, so this must come before the key press. Row 2 holds W7,
    // which was given first.
    w.Findings->setCurrentCell(2, CheckWindow::FieldColumn);
    QTest::keyClick(w.Findings, Qt::Key_Return);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 7);
}

QTEST_MAIN(TestCheckWindow)
#include "tst_checkwindow.moc"
