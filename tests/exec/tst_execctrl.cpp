/*
 * Drives an ExecCtrl panel through its setters and checks what its child labels then show: style
 * sheet, text and place in the grid. Flag cases go through flagNamed, which ties the name in a
 * data row to a setter, a getter and a label, so that one test body serves four flags. The last
 * case calls the setters from a PanelDriver living in a worker thread and reads the labels only
 * after that thread has ended and the panel has hidden itself. Each test builds its own panel, so
 * no state passes between cases.
 */
#include "exec/racecheck.h"
#include "ui/execctrl.h"

#include <QGridLayout>
#include <QLabel>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {

// The tests compare whole style sheet strings, so a change of spacing in the panel's text fails
// them even where the colour stays the same.
const QString green = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString grey = QStringLiteral("background-color: rgb(176, 192, 192);");

// Finds the label by its object name among all descendants of the panel; the result is null when
// no label has that name.
QLabel* label(const ExecCtrl& panel, const QString& name)
{
    return panel.findChild<QLabel*>(name);
}

// One flag of the panel: its setter, its getter and the label bound to it.
struct Flag
{
    std::function<void(ExecCtrl&, bool)> set;
    std::function<bool(const ExecCtrl&)> get;
    QString labelName;
};

// The last return serves every name not matched above it, so a further flag needs its own branch
// before that return.
Flag flagNamed(const QString& name)
{
    if (name == QLatin1String("targetIsReady"))
        return { [](ExecCtrl& c, bool f) { c.setTargetIsReady(f); },
            [](const ExecCtrl& c) { return c.targetIsReady(); }, QStringLiteral("TargetIsReady") };
    if (name == QLatin1String("mainThIsMoving"))
        return { [](ExecCtrl& c, bool f) { c.setMainThIsMoving(f); },
            [](const ExecCtrl& c) { return c.mainThIsMoving(); },
            QStringLiteral("MainThIsMoving") };
    if (name == QLatin1String("inXafsMeas"))
        return { [](ExecCtrl& c, bool f) { c.setInXafsMeas(f); },
            [](const ExecCtrl& c) { return c.inXafsMeas(); }, QStringLiteral("InXAFSMeas") };
    return { [](ExecCtrl& c, bool f) { c.setErrStartingXafsMeas(f); },
        [](const ExecCtrl& c) { return c.errStartingXafsMeas(); },
        QStringLiteral("ErrStartingXafsMeas") };
}

// Sets the panel's flags from the thread it is moved to, as the executor does.
class PanelDriver : public QObject
{
    Q_OBJECT

public:
    // Keeps a reference only, so the panel must outlive the driver.
    explicit PanelDriver(ExecCtrl& panel)
        : panel(panel)
    {
    }

public slots:
    void run()
    {
        // Every round ends with the flag cleared and the text replaced, so with the order kept the
        // label ends grey and the text is "49", from the last i.
        for (int i = 0; i < 50; ++i) {
            panel.setInXafsMeas(true);
            panel.setInXafsMeas(false);
            panel.setErrMsg(QString::number(i));
        }
        panel.setMainThIsMoving(true);
        panel.setErrStartingXafsMeas(true);
        panel.setErrStartingXafsMeas(false);
        // Hiding comes last on purpose: the test takes the hidden panel as the sign that the
        // changes made before it have arrived.
        panel.showPanel(false);
        // The thread ends after this; the test waits for it.
        racecheck::release(this);
    }

private:
    ExecCtrl& panel;
};

} // namespace

class TestExecCtrl : public QObject
{
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void freshPanelIsGreyAndEmpty();
    void flagColours_data();
    void flagColours();
    void setStatColoursAnyWidget();
    void errorTextShownAndCleared();
    void changesFromAnotherThreadKeepTheirOrder();
};

void TestExecCtrl::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("columnSpan");
    QTest::addColumn<QString>("text");

    QTest::newRow("moving label beside ready label")
        << "MainThIsMoving" << 0 << 1 << 1 << "Main Th is Moving";
    QTest::newRow("ready label top left") << "TargetIsReady" << 0 << 0 << 1 << "Target is Ready";
    QTest::newRow("measuring label second row") << "InXAFSMeas" << 1 << 0 << 1 << "In XAFS Meas";
    QTest::newRow("error label third row")
        << "ErrStartingXafsMeas" << 2 << 0 << 1 << "Error In Starting XAFS Meas";
    QTest::newRow("error text spans both columns") << "ErrMsg" << 3 << 0 << 2 << "";
}

void TestExecCtrl::form()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, columnSpan);
    QFETCH(QString, text);

    ExecCtrl panel;
    QCOMPARE(panel.objectName(), QStringLiteral("ExecCtrl"));
    QCOMPARE(panel.windowTitle(), QStringLiteral("Frame"));
    QCOMPARE(panel.size(), QSize(400, 112));
    QVERIFY(panel.parent() == nullptr);

    auto* grid = qobject_cast<QGridLayout*>(panel.layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
    QLabel* l = label(panel, name);
    QVERIFY(l);
    QCOMPARE(l->text(), text);
    // indexOf gives -1 for a label outside the grid, and getItemPosition then leaves these values
    // alone; -1 matches no expected row, so the case fails.
    int r = -1, c = -1, rs = -1, cs = -1;
    grid->getItemPosition(grid->indexOf(l), &r, &c, &rs, &cs);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(rs, 1);
    QCOMPARE(cs, columnSpan);
}

void TestExecCtrl::freshPanelIsGreyAndEmpty()
{
    ExecCtrl panel;
    for (const char* name :
        { "targetIsReady", "mainThIsMoving", "inXafsMeas", "errStartingXafsMeas" }) {
        const Flag flag = flagNamed(QLatin1String(name));
        QVERIFY2(!flag.get(panel), name);
        QCOMPARE(label(panel, flag.labelName)->styleSheet(), grey);
    }
    QVERIFY(label(panel, QStringLiteral("ErrMsg"))->text().isEmpty());
}

void TestExecCtrl::flagColours_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");

    for (const char* name :
        { "targetIsReady", "mainThIsMoving", "inXafsMeas", "errStartingXafsMeas" }) {
        // Four orders of two settings for each of four flags give 16 rows; the flag's name in the
        // row title tells which one failed.
        QTest::addRow("%s set twice stays green", name) << name << true << true;
        QTest::addRow("%s cleared twice stays grey", name) << name << false << false;
        QTest::addRow("%s set then cleared is grey", name) << name << true << false;
        QTest::addRow("%s cleared then set is green", name) << name << false << true;
    }
}

void TestExecCtrl::flagColours()
{
    QFETCH(QString, flag);
    QFETCH(bool, first);
    QFETCH(bool, second);

    ExecCtrl panel;
    const Flag f = flagNamed(flag);
    f.set(panel, first);
    f.set(panel, second);
    QCOMPARE(f.get(panel), second);
    QCOMPARE(label(panel, f.labelName)->styleSheet(), second ? green : grey);

    // The other three labels are not touched.
    for (const char* other :
        { "targetIsReady", "mainThIsMoving", "inXafsMeas", "errStartingXafsMeas" }) {
        if (flag == QLatin1String(other))
            continue;
        const Flag o = flagNamed(QLatin1String(other));
        QVERIFY(!o.get(panel));
        QCOMPARE(label(panel, o.labelName)->styleSheet(), grey);
    }
}

void TestExecCtrl::setStatColoursAnyWidget()
{
    ExecCtrl panel;
    // This label is not a child of the panel, so the colour must go to the widget passed in and
    // not to one looked up by name.
    QLabel other;
    panel.setStat(&other, true);
    QCOMPARE(other.styleSheet(), green);
    panel.setStat(&other, false);
    QCOMPARE(other.styleSheet(), grey);
}

void TestExecCtrl::errorTextShownAndCleared()
{
    ExecCtrl panel;
    panel.setErrStartingXafsMeas(true);
    panel.setErrMsg(QStringLiteral("No beam"));
    QCOMPARE(label(panel, QStringLiteral("ErrStartingXafsMeas"))->styleSheet(), green);
    QCOMPARE(label(panel, QStringLiteral("ErrMsg"))->text(), QStringLiteral("No beam"));

    // The flag and the text are cleared by separate calls; a null string has to leave the label
    // empty.
    panel.setErrStartingXafsMeas(false);
    panel.setErrMsg(QString());
    QCOMPARE(label(panel, QStringLiteral("ErrStartingXafsMeas"))->styleSheet(), grey);
    QVERIFY(label(panel, QStringLiteral("ErrMsg"))->text().isEmpty());
}

// The executor sets the flags from its own thread: the labels must follow in the GUI
// thread, the last change last, and the text and visibility likewise.
void TestExecCtrl::changesFromAnotherThreadKeepTheirOrder()
{
    // Destruction runs in reverse order: the driver goes first, then the thread object, then the
    // panel that the driver refers to.
    ExecCtrl panel;
    // Shown first, as a panel that was never visible would pass the check for being hidden at
    // once.
    panel.show();
    QThread worker;
    PanelDriver driver(panel);
    driver.moveToThread(&worker);
    worker.start();

    racecheck::handOverTo(&worker);
    // Blocks this thread until run() returns, so no events are handled here meanwhile. A setter
    // that waited for the GUI thread would deadlock; changes posted to it are delivered later, in
    // the QTRY loop.
    QMetaObject::invokeMethod(&driver, "run", Qt::BlockingQueuedConnection);
    worker.quit();
    QVERIFY(worker.wait(5000));
    racecheck::acquire(&driver);

    // Runs the event loop until the panel is hidden. The comparisons after it need no waiting of
    // their own, because hiding was the last change.
    QTRY_VERIFY(!panel.isVisible());
    QCOMPARE(label(panel, QStringLiteral("InXAFSMeas"))->styleSheet(), grey);
    QCOMPARE(label(panel, QStringLiteral("MainThIsMoving"))->styleSheet(), green);
    QCOMPARE(label(panel, QStringLiteral("ErrStartingXafsMeas"))->styleSheet(), grey);
    QCOMPARE(label(panel, QStringLiteral("ErrMsg"))->text(), QStringLiteral("49"));
}

// Creates a QApplication, which widgets need before the first one is built.
QTEST_MAIN(TestExecCtrl)
#include "tst_execctrl.moc"
