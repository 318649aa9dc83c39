/*
 * Drives the program's main window through its buttons, menus, fields and slots, then compares
 * what the schedule, the cut buffer, the entry forms, the written files and the undo stack hold.
 * Fresh reference data with the automatic connection turned off is loaded before each test row,
 * and the test then builds its own window, shown on screen and, where a run is needed, logged in
 * to a scripted server on the local host. Entries are added through the same buttons a user
 * presses, so they take part in undo and in the unsaved-changes state. A list and its forms are
 * compared separately, because a view has forms for about a screenful of rows and reuses them
 * while it scrolls. Window settings outlive a window and pass from one test to the next, so tests
 * that depend on them empty them first.
 */
#include "bodytestsupport.h"

#include "app/config.h"
#include "schedule/csv.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "tests/common/testsupport.h"
#include "ui/body.h"
#include "ui/checkwindow.h"
#include "ui/entrylistview.h"
#include "ui/execctrl.h"
#include "ui/logarea.h"
#include "ui/orvo.h"
#include "ui/scheduleedit.h"
#include "ui/scheduletable.h"
#include "ui/scheduletablemodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTranslator>
#include <QtTest>

#include <memory>

using bodytest::numberOf;
using bodytest::sampleIdOf;
using bodytest::sampleIds;
using bodytest::scrollThrough;
using bodytest::shownForms;

// The resources live in the static core library.
static void initResources()
{
    // A linker leaves out objects of a static library that nothing refers to, so the registration
    // code is named here. The macro declares a function of the global namespace, which is why this
    // helper stands outside the unnamed one. japaneseTexts() loads its translation by a resource
    // path.
    Q_INIT_RESOURCE(tarvoq);
}

namespace {
// Declared ahead because initTestCase() calls it long before its definition. The unnamed namespace
// blocks of one source file are one namespace, so the two match.
void clearSettings();
}

namespace {

// Style sheets are compared as whole strings, so these have to match the window's to the
// character, spaces and semicolon included. Green goes with a running entry, grey with a finished
// one, pink with a failed one; pink is also what an entry's Errors button shows when the check
// finds an error.
const QString green = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString grey = QStringLiteral("background-color: rgb(176, 192, 192);");
const QString pink = QStringLiteral("background-color: rgb(255, 192, 192);");

// Collects every diagnostic written while it lives.
class MessageCatcher
{
public:
    // The list is shared by all catchers, since Qt's handler is a plain function with no object to
    // write to. It is emptied here so that messages caught earlier are not counted, and it can
    // still be read once the catcher is gone, as destroyingDuringRunStopsTheExecutor() does.
    MessageCatcher()
    {
        messages.clear();
        // The handler in force until now comes back from this call and is installed again by the
        // destructor. Nested catchers therefore have to end in the reverse order of their start,
        // which scopes give by themselves.
        m_previous = qInstallMessageHandler(&MessageCatcher::handler);
    }
    ~MessageCatcher() { qInstallMessageHandler(m_previous); }
    static QStringList messages;

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        // Nothing is passed on to the previous handler: while a catcher lives, messages reach
        // neither the test log nor QTest::ignoreMessage().
        messages << msg;
    }
    QtMessageHandler m_previous = nullptr;
};
QStringList MessageCatcher::messages;

// The same dialog serves loading and saving, told apart by its acceptMode(). Tests emit
// fileSelected() on it in place of a user's choice.
QFileDialog* scheduleDialog(Body& body)
{
    return body.scheduleFileDialog();
}

// The colour a mark gives an entry's form.
QString styleOfMark(ScheduleList::Mark mark)
{
    // With no default label a compiler can warn here when a mark is added to the enumeration.
    // Queued and Unmarked fall out of the switch and give the empty string, which is the style
    // sheet of an uncoloured form.
    switch (mark) {
    case ScheduleList::Running:
        return green;
    case ScheduleList::Finished:
        return grey;
    case ScheduleList::Failed:
        return pink;
    case ScheduleList::Stopped:
        return QStringLiteral("background-color: rgb(255, 240, 190);");
    case ScheduleList::Interrupted:
        return QStringLiteral("background-color: rgb(255, 210, 150);");
    case ScheduleList::Queued:
    case ScheduleList::Unmarked:
        break;
    }
    return QString();
}

// The colours of the schedule's entries: as their forms show them, and as
// the list's marks give them.
QStringList shownStyles(Body& body)
{
    // A row without a form reads "<no form>", which is no mark's style, so a comparison with the
    // expected colours fails instead of taking it for an uncoloured entry.
    QStringList styles;
    for (int i = 0; i < body.schedule().size(); ++i) {
        ScheduleEdit* form = body.entryForm(i);
        styles << (form ? form->styleSheet() : QStringLiteral("<no form>"));
    }
    return styles;
}

QStringList markStyles(Body& body)
{
    // Read from the list alone, with no form involved. Where a test compares this and
    // shownStyles() with the same colours, a wrong mark can be told from a right mark that its
    // form does not show.
    QStringList styles;
    for (int i = 0; i < body.schedule().size(); ++i)
        styles << styleOfMark(body.schedule().markAt(i));
    return styles;
}

// The numbers "1" .. "n".
QStringList numbers(int n)
{
    // numbers(3) gives "1", "2", "3", and numbers(0) the empty list, which is what scrolling
    // through an empty schedule has to give.
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QString::number(i);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration; a slot with the same
// name plus _data fills the table of rows first. initTestCase() runs once before them all, init()
// before each row. The members under plain private are helpers and are not run.
class TestBody : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void initialState();
    void japaneseTexts();
    void formCells_data();
    void formCells();
    void configuration_data();
    void configuration();
    void connectToOrvo_data();
    void connectToOrvo();
    void rootDirectory_data();
    void rootDirectory();

    void listOperations_data();
    void listOperations();
    void copyIsIndependent();
    void copiesTakeFreeDataFiles();
    void cutBufferWindowScrolls();
    void thousandEntriesLoadScrollAndSave();
    void formBeingTypedInKeepsItsEntry_data();
    void formBeingTypedInKeepsItsEntry();
    void rowsAreAsWideAsTheirEntries_data();
    void rowsAreAsWideAsTheirEntries();
    void formForEntryInViewLowerThanIt_data();
    void formForEntryInViewLowerThanIt();

    void savingWritesScheduleAndShowsName();
    void savingKeepsTheFileEncoding_data();
    void savingKeepsTheFileEncoding();
    void loadingAppendsAfterExistingEntries();
    void clearOnLoadKeepsOldEntriesInCutBuffer();
    void failedLoadChangesNothing();
    void entryBlockFileProblemsReachTheLog();
    void unreadChoiceIsCheckedAndAsked();
    void demoScheduleLoadsCleanly();
    void checkShowsFindingsAndBringsEntryIntoView();
    void crashedSessionIsOfferedForRestore_data();
    void crashedSessionIsOfferedForRestore();
    void startWithErrorsAsksFirst_data();
    void startWithErrorsAsksFirst();
    void checkOffTheWindowsThreadFindsTheSame_data();
    void checkOffTheWindowsThreadFindsTheSame();
    void startWaitsForTheCheck_data();
    void startWaitsForTheCheck();

    void progressColours_data();
    void progressColours();
    void finishBeforeAnyEntryColoursNothing_data();
    void finishBeforeAnyEntryColoursNothing();
    void startClearsOldColours();
    void markFollowsTheEntryRunIntoTheCutBuffer();
    void startStopResumeSignals_data();
    void startStopResumeSignals();

    void closingMainWindowClosesTheOthers();
    void destroyingDuringRunStopsTheExecutor();

    void undoRedoRestoresEveryValue_data();
    void undoRedoRestoresEveryValue();
    void typingIntoOneEntryIsOneUndoStep();
    void runMarksAreNotUndoable();
    void unsavedQuestion_data();
    void unsavedQuestion();
    void closingWithChangesWaitsForAnAnswer_data();
    void closingWithChangesWaitsForAnAnswer();
    void saveAddsCsvSuffix_data();
    void saveAddsCsvSuffix();
    void recentFilesAndFolderAreKept();
    void menusReachTheButtons();
    void editMenuActsOnTheFocusedEntry_data();
    void editMenuActsOnTheFocusedEntry();
    void tableIsASecondViewKeptAcrossSessions();
    void pasteBringsBackTheNewestCutEntryBelowTheFocusedOne();
    void dockPlacesAreKeptAcrossSessions();

private:
    std::unique_ptr<Body> makeBody();
    // A window logged in to a relay played by the server, on which the
    // target is present and takes every command without a word.
    std::unique_ptr<Body> makeReadyBody(testsupport::ScriptedServer& server);
    // The run's calls no longer reach the executor: what the window makes of
    // the executor's reports, given by hand, is what a test looks at.
    static void holdExecutor(Body& body);
    // Holds the key file that makeReadyBody() writes. As a member it lasts as long as the test
    // object, so the file outlives the windows that were given its path.
    QTemporaryDir keys;
    // A schedule of entries with these sample IDs, through "New Bottom".
    void fill(Body& body, const QStringList& ids);
    void invoke(Body& body, const char* slot, QGenericArgument a = QGenericArgument(),
        QGenericArgument b = QGenericArgument());
};

void TestBody::initTestCase()
{
    initResources();
    // Window settings of an earlier run must not move the dialog's folder.
    QStandardPaths::setTestModeEnabled(true);
    clearSettings();
}

void TestBody::init()
{
    // The line goes ahead of the demo configuration and wins over it, so a window made by a test
    // does not try to reach a server on its own. Tests of the configuration itself load everything
    // again with their own lines.
    bodytest::loadReferenceData({ QStringLiteral("CONNECT_TO_ORVO 0") });
}

// The window is shown because many checks ask for isVisible() and because the views lay out their
// forms for the space they have. The caller owns it; letting the pointer go is how tests end one
// session before they open the next.
std::unique_ptr<Body> TestBody::makeBody()
{
    auto body = std::make_unique<Body>();
    body->show();
    return body;
}

// Plays both ends of a log-in: the server listens first, so that its port is known, the window is
// given that port and a key file, and the server accepts the attempt. A step that fails gives
// nullptr, so callers check the result with QVERIFY before they use it. They also declare the
// server ahead of the window, so that the window is destroyed first.
std::unique_ptr<Body> TestBody::makeReadyBody(testsupport::ScriptedServer& server)
{
    if (!server.listen())
        return nullptr;
    auto body = makeBody();
    const QString keyFile = keys.filePath(QStringLiteral("pirsel.key"));
    if (!testsupport::writeKeyFile(keyFile, { QStringLiteral("k0") }))
        return nullptr;
    body->OrvoCtrl->hostLE->setText(QStringLiteral("127.0.0.1"));
    body->OrvoCtrl->portLE->setText(QString::number(server.port()));
    body->OrvoCtrl->keyFileLE->setText(keyFile);
    body->OrvoCtrl->connectToOrvo();
    if (!server.acceptLogIn(QStringLiteral("pirsel")))
        return nullptr;
    // The reply names the nodes that are connected. Dormik is the target a window follows by
    // default, as configuration() shows with "Dormik.remote", and the window is not ready for a
    // run before it knows the target is there.
    server.send("System>pirsel @listnodes pirsel Dormik\n");
    // The line reaches the window through the event loop, which qWaitFor() keeps running; a plain
    // sleep would not deliver it. After five seconds without a ready target the helper gives up.
    if (!QTest::qWaitFor([&] { return body->runSession()->targetReady(); }, 5000))
        return nullptr;
    return body;
}

void TestBody::holdExecutor(Body& body)
{
    // With a null slot disconnect() cuts all connections from this signal to the executor. The
    // session still emits the signal, so the window goes through a start as usual, but no real run
    // follows. It has to be called before Go is pressed, or the start has already reached the
    // executor.
    QObject::disconnect(
        body.runSession(), &RunSession::startExec, body.runSession()->executor(), nullptr);
    QObject::disconnect(
        body.runSession(), &RunSession::resumeExec, body.runSession()->executor(), nullptr);
}

void TestBody::fill(Body& body, const QStringList& ids)
{
    for (const QString& id : ids) {
        // Pressed as a user would, so the entries also leave steps on the undo stack and an
        // unsaved schedule. Tests that count steps take their first count after fill().
        body.NewAtBottom->click();
        ScheduleEdit* form = body.entryForm(body.schedule().size() - 1);
        // QVERIFY returns from this helper alone, not from the test that called it. The failure is
        // recorded, but the test goes on with the entries it has.
        QVERIFY(form);
        form->SampleId->setText(id);
        // Each entry writes a file of its own, as the check before a run asks.
        form->DataFile->setText(id + QStringLiteral(".dat"));
    }
}

void TestBody::invoke(Body& body, const char* slot, QGenericArgument a, QGenericArgument b)
{
    // The slot is looked up by name and argument types, so a misspelt name or a changed signature
    // fails this check at run time, not at compile time. The direct connection makes the slot
    // finish before the call returns, and the caller can compare results at once.
    QVERIFY(QMetaObject::invokeMethod(&body, slot, Qt::DirectConnection, a, b));
}

void TestBody::initialState()
{
    auto body = makeBody();
    QCOMPARE(body->objectName(), QStringLiteral("Body"));
    // The title marks unsaved changes; a new schedule has none.
    QCOMPARE(body->windowTitle(), QStringLiteral("Tarvoq[*]"));
    QVERIFY(!body->isWindowModified());
    // Opens within a 1920 x 1080 screen at 96 dpi, and what the window asks
    // for fits there too, with the log and the status panel docked. (The
    // offscreen screen has 100 dpi: texts are a little wider than at 96.)
    QVERIFY(body->logicalDpiX() >= 96);
    const QSize screen(1920, 1080);
    QVERIFY2(body->width() <= screen.width() && body->height() <= screen.height(),
        qPrintable(QStringLiteral("%1 x %2").arg(body->width()).arg(body->height())));
    // The docks may come up later than the window's own show(), so this is retried while events
    // are handled. The size hint taken next counts the docks in only when they are visible.
    QTRY_VERIFY(body->logDock()->isVisible() && body->statusDock()->isVisible());
    const QSize hint = body->sizeHint();
    QVERIFY2(hint.width() <= screen.width() && hint.height() <= screen.height(),
        qPrintable(QStringLiteral("%1 x %2").arg(hint.width()).arg(hint.height())));
    // Every button of the two rows is inside the window.
    for (QAbstractButton* button : body->frame->findChildren<QAbstractButton*>()) {
        // mapTo() gives the button's corner in the window's coordinates however deeply it is
        // nested, so one rectangle test fits buttons from all the inner frames.
        const QRect r(button->mapTo(body.get(), QPoint()), button->size());
        QVERIFY2(body->rect().contains(r), qPrintable(button->objectName()));
    }
    // The dash stands for no entry run yet. finishBeforeAnyEntryColoursNothing() looks at what the
    // end of a run does in that state.
    QCOMPARE(body->CurrentNo->text(), QStringLiteral("-"));
    QCOMPARE(body->CurrentNo->maximumWidth(), 50);
    QCOMPARE(body->CurrentNo->alignment(), Qt::AlignCenter);
    QVERIFY(!body->CurrentNo->isReadOnly());
    QCOMPARE(
        body->CurrentNo->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 224);"));
    QCOMPARE(body->MainLayout->spacing(), 3);
    QVERIFY(body->MainScroll->widgetResizable());
    // Next is the resume choice a new window starts with. startStopResumeSignals() shows which
    // mode each choice gives.
    QVERIFY(body->ResumeFromNext->isChecked());
    QVERIFY(!body->ResumeFromHere->isChecked());
    QVERIFY(!body->ResumeFromInit->isChecked());
    QVERIFY(body->ShowOrvoLog->isChecked());
    QVERIFY(body->ShowExecStat->isChecked());
    QVERIFY(body->ClearOnLoad->isChecked());
    QVERIFY(!body->ShowCutBuffer->isChecked());
    QVERIFY(body->schedule().isEmpty());
    QVERIFY(body->cutBufferEntries().isEmpty());
    QVERIFY(body->ScheduleFile->text().isEmpty());

    // The log and the status panel are docks of the main window, shown as
    // their boxes say; the cut buffer is a window of its own, hidden until
    // asked for.
    QTRY_VERIFY(body->logWindow()->isVisible());
    // The log is embedded in its dock and is no window of its own, so hiding the dock hides the
    // log too. That is why both are asked after ShowOrvoLog is unticked.
    QVERIFY(!body->logWindow()->isWindow());
    QCOMPARE(body->logWindow()->parentWidget(), body->logDock());
    QCOMPARE(body->dockWidgetArea(body->logDock()), Qt::BottomDockWidgetArea);
    QCOMPARE(body->dockWidgetArea(body->statusDock()), Qt::BottomDockWidgetArea);
    QVERIFY(!body->cutWindow()->isVisible());
    QCOMPARE(body->cutWindow()->windowTitle(), QStringLiteral("Tarvoq / Cut Buffer"));
    body->ShowCutBuffer->setChecked(true);
    QVERIFY(body->cutWindow()->isVisible());
    body->ShowOrvoLog->setChecked(false);
    QVERIFY(!body->logWindow()->isVisible());
    QVERIFY(!body->logDock()->isVisible());

    // The server panel shows only its row of fields.
    for (QLabel* caption : body->OrvoCtrl->captionLabels)
        QVERIFY(caption->isHidden());
    QVERIFY(body->OrvoCtrl->isVisible());

    // The status panel's dock follows ShowExecStat.
    auto* panel = body->statusDock()->findChild<ExecCtrl*>();
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    QVERIFY(!panel->isWindow());
    body->ShowExecStat->setChecked(false);
    QTRY_VERIFY(!body->statusDock()->isVisible());
    body->ShowExecStat->setChecked(true);
    QTRY_VERIFY(panel->isVisible());
    // Closed by its own button, a dock unticks its box.
    body->statusDock()->close();
    QVERIFY(!body->ShowExecStat->isChecked());

    QFileDialog* dialog = scheduleDialog(*body);
    // Without a parent the dialog is a top-level widget of its own, so it is among those that
    // closingMainWindowClosesTheOthers() expects to be hidden in the end.
    QVERIFY(!dialog->parent());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Meas. Schedule"));
    // These are the filters before a save has been asked for. In the save dialog there are also
    // filters that name an encoding, which savingKeepsTheFileEncoding() selects.
    QCOMPARE(dialog->nameFilters(),
        (QStringList { QStringLiteral("csv (*.csv)"), QStringLiteral("any (*, *.*)") }));
}

void TestBody::japaneseTexts()
{
    QTranslator translator;
    // The leading colon makes Qt look in the compiled-in resources, and load() tries the name with
    // .qm added. This works only after initResources() has run.
    QVERIFY(translator.load(QStringLiteral(":tarvoq_ja_JP")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // The window and the frame take their texts while they are built, so the translator has to be
    // installed before these two lines and may go right after them. Taking it out before the
    // checks gives objects made later the untranslated texts again.
    Body body;
    LayoutFrame frame;
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(body.Stop->text(), QStringLiteral("停止"));
    QCOMPARE(body.Resume->text(), QStringLiteral("再開"));
    QCOMPARE(body.LoadSchedule->text(), QStringLiteral("読込"));
    QCOMPARE(scheduleDialog(body)->windowTitle(), QStringLiteral("測定計画ファイル選択"));
    // The whole interface is Japanese, the run's buttons and the server
    // panel too; the program's name and the placeholders are no words.
    QCOMPARE(body.Go->text(), QStringLiteral("開始"));
    QCOMPARE(body.Check->text(), QStringLiteral("検査"));
    QCOMPARE(body.ShowExecStat->text(), QStringLiteral("実行状況表示"));
    QCOMPARE(body.ResumeFromNext->text(), QStringLiteral("次"));
    QCOMPARE(body.windowTitle(), QStringLiteral("Tarvoq[*]"));
    QCOMPARE(body.CurrentNo->text(), QStringLiteral("-"));
    QCOMPARE(body.cutWindow()->windowTitle(), QStringLiteral("Tarvoq / カットバッファ"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Frame"));
    QCOMPARE(body.OrvoCtrl->connectB->text(), QStringLiteral("接続"));
}

void TestBody::formCells_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("columns");

    // Each row gives the grid, the widget, its row and column, and the number of columns it spans,
    // 1 unless stated. "OrvoCtrl", 1, 0, 9 thus stands on the second row and fills columns 0 to 8.
    // The row is named after the widget, so a failure tells which one has moved.
    const auto cell
        = [](const char* layout, const char* widget, int row, int column, int columns = 1) {
              QTest::newRow(widget) << QString::fromLatin1(layout) << QString::fromLatin1(widget)
                                    << row << column << columns;
          };
    cell("gridLayout", "frame", 0, 0);
    cell("gridLayout", "frame_2", 1, 0);
    cell("gridLayout", "MainScroll", 2, 0);
    cell("MainLayout", "ScheduleView", 0, 0);
    cell("gridLayout_2", "Go", 0, 0);
    cell("gridLayout_2", "Stop", 0, 1);
    cell("gridLayout_2", "Resume", 0, 3);
    cell("gridLayout_2", "frame_3", 0, 4);
    cell("gridLayout_2", "CurrentNo", 0, 5);
    cell("gridLayout_2", "Check", 0, 6);
    cell("gridLayout_2", "line", 0, 7);
    // The server panel and the file's controls stand on a second row.
    cell("gridLayout_2", "OrvoCtrl", 1, 0, 9);
    cell("gridLayout_2", "ShowOrvoLog", 0, 9);
    cell("gridLayout_2", "ShowExecStat", 0, 10);
    cell("gridLayout_2", "label_2", 1, 9);
    cell("gridLayout_2", "ScheduleFile", 1, 10, 2);
    cell("gridLayout_2", "SaveSchedule", 1, 12);
    cell("gridLayout_2", "LoadSchedule", 1, 13);
    cell("gridLayout_2", "ClearOnLoad", 1, 14);
    cell("gridLayout_4", "ResumeFromHere", 0, 0);
    cell("gridLayout_4", "ResumeFromInit", 0, 1);
    cell("gridLayout_4", "ResumeFromNext", 0, 2);
    cell("gridLayout_3", "NewAtTop", 0, 0);
    cell("gridLayout_3", "NewAtBottom", 0, 1);
    cell("gridLayout_3", "ShowCutBuffer", 0, 3);
    cell("gridLayout_3", "ComeBack", 0, 4);
    cell("gridLayout_3", "Clear", 0, 5);
}

void TestBody::formCells()
{
    QFETCH(QString, layout);
    QFETCH(QString, widget);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, columns);
    // The window is not shown: the place in a grid is fixed when a widget is put in and needs no
    // layout pass.
    Body body;
    // Both are looked up by object name at any depth. A renamed grid or widget gives a null
    // pointer and stops the test before it is used.
    auto* grid = body.findChild<QGridLayout*>(layout);
    auto* w = body.findChild<QWidget*>(widget);
    QVERIFY(grid && w);
    // indexOf() is -1 for a widget that does not stand directly in this grid, for instance one
    // that has moved into another frame.
    const int index = grid->indexOf(w);
    QVERIFY(index >= 0);
    int r = -1;
    int c = -1;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(index, &r, &c, &rowSpan, &columnSpan);
    // Column goes with x and row with y, so a failed comparison prints both numbers at once. The
    // second comparison also holds the height to one row: OrvoCtrl gives the size 9 by 1.
    QCOMPARE(QPoint(c, r), QPoint(column, row));
    QCOMPARE(QSize(columnSpan, rowSpan), QSize(columns, 1));
}

void TestBody::configuration_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("channel");

    QTest::newRow("no configuration file gives the defaults")
        << QStringList()
        << QStringList { QStringLiteral("localhost"), QStringLiteral("6057"),
               QStringLiteral("pirsel"), QStringLiteral("pirsel.key") }
        << QStringLiteral("Dormik.remote");
    // The second key is written in small letters and the key file's path has a space in it, so the
    // row also covers that keys match in any case and that quotes hold a value together and are
    // stripped from it.
    QTest::newRow("every key set")
        << QStringList { QStringLiteral("ORVO_IP 10.1.2.3"), QStringLiteral("orvo_port 7001"),
               QStringLiteral("NAME_ON_ORVO bl01"),
               QStringLiteral("KEY_ON_ORVO \"/keys/my keys.key\""),
               QStringLiteral("TARGET_NAME_ON_ORVO Mono2") }
        << QStringList { QStringLiteral("10.1.2.3"), QStringLiteral("7001"), QStringLiteral("bl01"),
               QStringLiteral("/keys/my keys.key") }
        << QStringLiteral("Mono2.remote");
}

void TestBody::configuration()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, fields);
    QFETCH(QString, channel);
    // The demo configuration is left out here, since its values would hide the defaults that the
    // first row asks for. The added line keeps the window from connecting.
    bodytest::loadReferenceData(lines + QStringList { QStringLiteral("CONNECT_TO_ORVO 0") }, false);

    // Each call covers one message, and an announced message that does not come fails the test.
    // Building a window with no start commands configured therefore has to print this text at
    // least twice.
    QTest::ignoreMessage(QtDebugMsg, "init cmds ()");
    QTest::ignoreMessage(QtDebugMsg, "init cmds ()");
    Body body;
    QCOMPARE(body.OrvoCtrl->hostLE->text(), fields.at(0));
    QCOMPARE(body.OrvoCtrl->portLE->text(), fields.at(1));
    QCOMPARE(body.OrvoCtrl->nameOnOrvoLE->text(), fields.at(2));
    QCOMPARE(body.OrvoCtrl->keyFileLE->text(), fields.at(3));
    QCOMPARE(body.targetChannel(), channel);
}

void TestBody::connectToOrvo_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("connects");

    QTest::newRow("no key connects at once") << QStringList() << true;
    QTest::newRow("1 connects at once")
        << QStringList { QStringLiteral("CONNECT_TO_ORVO 1") } << true;
    QTest::newRow("0 waits for the user")
        << QStringList { QStringLiteral("CONNECT_TO_ORVO 0") } << false;
    // Not every number other than 0 means yes: with a value given, only 1 connects at once in
    // these rows.
    QTest::newRow("2 waits for the user")
        << QStringList { QStringLiteral("CONNECT_TO_ORVO 2") } << false;
    QTest::newRow("a word waits for the user")
        << QStringList { QStringLiteral("CONNECT_TO_ORVO yes") } << false;
}

void TestBody::connectToOrvo()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, connects);
    // Nobody listens on this port: only the attempt is looked at.
    bodytest::loadReferenceData(
        QStringList { QStringLiteral("ORVO_IP 127.0.0.1"), QStringLiteral("ORVO_PORT 1") } + lines,
        false);
    Body body;
    auto* socket = body.OrvoCtrl->findChild<QTcpSocket*>();
    QVERIFY(socket);
    // A socket leaves UnconnectedState as soon as it is told to connect, before any event is
    // handled. Compared right after the constructor, the state tells an attempt from none,
    // whatever becomes of the attempt later.
    QCOMPARE(socket->state() != QAbstractSocket::UnconnectedState, connects);
    QCOMPARE(body.OrvoCtrl->state(), 0);
    // A refused connection is said with its reason, in the log and the status line.
    if (!connects)
        body.OrvoCtrl->connectToOrvo();
    const QString said = QStringLiteral("No connection to the relay at 127.0.0.1:1: ");
    // The refusal arrives through the event loop, so it is waited for. The size check after it
    // makes sure that a reason follows the colon; its wording comes from the platform and is not
    // compared.
    QTRY_VERIFY(body.runStatus().startsWith(said));
    QVERIFY(body.runStatus().size() > said.size());
    QVERIFY(body.logWindow()->LogDisp->toPlainText().contains(said));
}

void TestBody::rootDirectory_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");

    const QString tmp = QDir::tempPath();
    QTest::newRow("home without a setting") << QStringList() << QDir::homePath();
    QTest::newRow("ROOT_DIR wins over home")
        << QStringList { QStringLiteral("ROOT_DIR ") + tmp } << tmp;
    // ROOT_DIR names the temporary folder here, so "/" can come from nothing but the precedence of
    // -root.
    QTest::newRow("-root wins over ROOT_DIR") << QStringList { QStringLiteral("-root /"),
        QStringLiteral("ROOT_DIR ") + tmp } << QStringLiteral("/");
}

void TestBody::rootDirectory()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    bodytest::loadReferenceData(lines + QStringList { QStringLiteral("CONNECT_TO_ORVO 0") });
    Body body;
    // canonicalPath() resolves symbolic links, so a temporary or home folder that is reached
    // through a link compares equal on both sides.
    QCOMPARE(
        QDir(scheduleDialog(body)->directory()).canonicalPath(), QDir(expected).canonicalPath());
}

// Operations on the schedule [A, B, C], written as words: "cut B", "copy A",
// "up B", "down B" (an entry's buttons), "back", "clear", "top", "bottom".
void TestBody::listOperations_data()
{
    // The last column lists the cut buffer as its window shows it, the newest on top. The list
    // behind it is ordered the other way, oldest first.
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QStringList>("schedule");
    QTest::addColumn<QStringList>("cutBufferTopDown");

    // l("A,B,C") gives three words. l("") gives an empty list and not a list with one empty word,
    // because empty parts are skipped.
    const auto l = [](const char* text) {
        return QString::fromLatin1(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    // Clear moves the last entry first: C, then B, then A. A is the newest and stands on top, and
    // coming back newest first rebuilds A, B, C, as the next row shows.
    QTest::newRow("clear empties the schedule, cut buffer shows A B C")
        << l("clear") << l("") << l("A,B,C");
    QTest::newRow("three come-backs after clear restore the order")
        << l("clear,back,back,back") << l("A,B,C") << l("");
    QTest::newRow("cut moves the entry on top of the cut buffer")
        << l("cut B,cut A") << l("C") << l("A,B");
    // After the two cuts the schedule is B alone and C is the newest in the cut buffer. "up B"
    // puts C above B, and A stays behind.
    QTest::newRow("insert up takes the newest above the sender")
        << l("cut A,cut C,up B") << l("C,B") << l("A");
    QTest::newRow("insert down takes the newest below the sender")
        << l("cut C,down A") << l("A,C,B") << l("");
    QTest::newRow("come back appends the newest at the bottom")
        << l("cut A,cut B,back") << l("C,B") << l("A");
    QTest::newRow("insert up with an empty cut buffer changes nothing")
        << l("up B") << l("A,B,C") << l("");
    QTest::newRow("insert down with an empty cut buffer changes nothing")
        << l("down B") << l("A,B,C") << l("");
    QTest::newRow("come back with an empty cut buffer changes nothing")
        << l("back") << l("A,B,C") << l("");
    // After "cut B" and "copy A" the cut buffer holds B with the copy of A above it. The remaining
    // four operations press the buttons of B where it now lies, and none of them may move or copy
    // anything.
    QTest::newRow("buttons of an entry in the cut buffer change nothing")
        << l("cut B,copy A,cut B,copy B,up B,down B") << l("A,C") << l("A,B");
    QTest::newRow("copy leaves the schedule and tops the cut buffer")
        << l("copy A,copy C") << l("A,B,C") << l("C,A");
    // Both new entries carry the sample ID S001: IDs need not be unique, and the list tells its
    // entries apart by an id of its own.
    QTest::newRow("new entries at top and bottom")
        << l("top,bottom") << l("S001,A,B,C,S001") << l("");
    // "cut B" puts B in first, then clear adds C and A. Coming back takes A, so the cut buffer
    // shows C above B.
    QTest::newRow("clear with entries already in the cut buffer")
        << l("cut B,clear,back") << l("A") << l("C,B");
}

void TestBody::listOperations()
{
    QFETCH(QStringList, ops);
    QFETCH(QStringList, schedule);
    QFETCH(QStringList, cutBufferTopDown);

    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    // Entries by name, wherever they stand (copies are not named here).
    QHash<QString, quint64> named;
    // The id stays with an entry while its row, its list and its form change, so a name is tied to
    // the id once, here, and the entry is found through it after any number of operations.
    for (int i = 0; i < body->schedule().size(); ++i)
        named.insert(body->schedule().at(i).sampleId, body->schedule().idAt(i));
    // The form of a named entry, in the view of the list that holds it now.
    const auto formOf = [&body](quint64 id) -> ScheduleEdit* {
        // Asked anew for each operation, since a cut or an insert moves entries and a form kept
        // from before may show another one by then. indexOfId() is negative for an entry the
        // schedule does not hold; it is then looked for in the cut buffer.
        const int inSchedule = body->schedule().indexOfId(id);
        if (inSchedule >= 0)
            return body->entryForm(inSchedule);
        return body->cutBufferView()->formFor(body->cutBufferEntries().indexOfId(id));
    };

    for (const QString& op : ops) {
        const QStringList words = op.split(QLatin1Char(' '));
        const QString& verb = words.first();
        // "back", "clear", "top" and "bottom" name no entry and leave this null. For the others
        // the check below stops the test before a missing form is used.
        ScheduleEdit* entry = words.size() > 1 ? formOf(named.value(words.at(1))) : nullptr;
        if (words.size() > 1)
            QVERIFY2(entry, qPrintable(op));
        if (verb == QLatin1String("cut"))
            entry->Cut->click();
        else if (verb == QLatin1String("copy"))
            entry->Copy->click();
        else if (verb == QLatin1String("up"))
            entry->InsertUp->click();
        else if (verb == QLatin1String("down"))
            entry->InsertDown->click();
        else if (verb == QLatin1String("back"))
            body->ComeBack->click();
        else if (verb == QLatin1String("clear"))
            body->Clear->click();
        else if (verb == QLatin1String("top"))
            body->NewAtTop->click();
        else if (verb == QLatin1String("bottom"))
            body->NewAtBottom->click();
        else
            QFAIL(qPrintable(op));
    }

    // The result is looked at in three ways: the values in the list, the rows the view shows while
    // it scrolls, and the forms entryForm() hands out. The list can be right while a form still
    // shows an entry that has moved.
    QCOMPARE(sampleIds(body->schedule()), schedule);
    QCOMPARE(scrollThrough(body->scheduleView(), sampleIdOf), schedule);
    QCOMPARE(scrollThrough(body->scheduleView(), numberOf), numbers(schedule.size()));
    for (int i = 0; i < body->schedule().size(); ++i) {
        ScheduleEdit* form = body->entryForm(i);
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QVERIFY(body->MainPlace->isAncestorOf(form));
        QCOMPARE(form->SampleId->text(), schedule.at(i));
    }

    QStringList oldestFirst = cutBufferTopDown;
    // Turns the column into the list's own order: an expected "C,A" from the top down is compared
    // as A, C.
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QCOMPARE(sampleIds(body->cutBufferEntries()), oldestFirst);
    QCOMPARE(scrollThrough(body->cutBufferView(), sampleIdOf), cutBufferTopDown);
    for (int i = 0; i < body->cutBufferEntries().size(); ++i) {
        // formFor() counts in the list's order, oldest first, although the view puts the newest on
        // top. That is why this loop uses the reversed names and scrollThrough() the column as it
        // was written.
        ScheduleEdit* form = body->cutBufferView()->formFor(i);
        QVERIFY(form);
        QVERIFY(body->cutWindow()->isAncestorOf(form));
        QCOMPARE(form->SampleId->text(), oldestFirst.at(i));
    }

    // One step beyond either end gives no form, neither the nearest one nor a stale one.
    QVERIFY(!body->entryForm(-1));
    QVERIFY(!body->entryForm(body->schedule().size()));

    // Every entry is in exactly one of the two lists.
    const QVector<quint64> inSchedule = body->schedule().ids();
    const QVector<quint64> inCutBuffer = body->cutBufferEntries().ids();
    for (quint64 id : inSchedule)
        QVERIFY(!inCutBuffer.contains(id));
    // The loop above rules out an id that is in both lists. This comparison also rules out one
    // that is twice in the same list: the set of all ids is as large as the two lists together
    // only when no id repeats.
    QCOMPARE(inSchedule.size() + inCutBuffer.size(),
        QSet<quint64>(inSchedule.begin(), inSchedule.end())
            .unite(QSet<quint64>(inCutBuffer.begin(), inCutBuffer.end()))
            .size());
}

void TestBody::copyIsIndependent()
{
    auto body = makeBody();
    fill(*body, { QStringLiteral("A") });
    ScheduleEdit* original = body->entryForm(0);
    QVERIFY(original);
    const quint64 originalId = body->schedule().idAt(0);
    original->TargetElm->setText(QStringLiteral("Fe"));
    // setText() does not emit editingFinished(), so the test emits it as leaving the field would.
    // Finishing the edit is what applies the element's rules to the entry's other values.
    original->TargetElm->editingFinished();
    original->ScanType->setCurrentIndex(1);
    original->Comment->setText(QStringLiteral("iron foil, 5 um"));
    original->DataFile->setText(QStringLiteral("Fe-0007.dat"));
    original->DataFile->editingFinished();
    // Taken after the last edit of the original. The entry and its form are compared with this
    // snapshot once the copy has been changed, to see that nothing reached back.
    const QStringList values = body->schedule().at(0).getValues();
    QCOMPARE(original->getValues(), values);
    QCOMPARE(body->schedule().at(0).dataFile, QStringLiteral("Fe-0007.dat"));

    // The copy is the same entry but for the next free data file.
    QStringList copied = values;
    // The data file's column is found by its text, which no other value of the entry has, so the
    // test does not depend on the order of the columns.
    copied[values.indexOf(QStringLiteral("Fe-0007.dat"))] = QStringLiteral("Fe-0008.dat");
    original->Copy->click();
    QCOMPARE(body->cutBufferEntries().size(), 1);
    // The copy needs an id of its own: undo, a run and the views have to tell it from the original
    // although nearly all values are the same.
    QVERIFY(body->cutBufferEntries().idAt(0) != originalId);
    QCOMPARE(body->cutBufferEntries().at(0).getValues(), copied);
    ScheduleEdit* copy = body->cutBufferView()->formFor(0);
    QVERIFY(copy);
    QVERIFY(copy != original);
    QCOMPARE(copy->getValues(), copied);

    copy->SampleId->setText(QStringLiteral("changed"));
    copy->Comment->setText(QStringLiteral("changed too"));
    QCOMPARE(body->schedule().at(0).getValues(), values);
    QCOMPARE(body->entryForm(0)->getValues(), values);
    QCOMPARE(body->schedule().ids(), QVector<quint64> { originalId });

    // The copy goes into the schedule like any cut entry.
    body->entryForm(0)->InsertDown->click();
    QCOMPARE(sampleIds(body->schedule()),
        (QStringList { QStringLiteral("A"), QStringLiteral("changed") }));
    QCOMPARE(body->schedule().at(1).comment, QStringLiteral("changed too"));
}

void TestBody::copiesTakeFreeDataFiles()
{
    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    // The third entry gets an empty name on purpose, for the case in which there is no number to
    // count up.
    const QStringList names { QStringLiteral("Cu-0001.dat"), QStringLiteral("Cu-0002.dat"),
        QString() };
    for (int i = 0; i < names.size(); ++i) {
        ScheduleEdit* form = body->entryForm(i);
        form->DataFile->setText(names.at(i));
        form->DataFile->editingFinished();
    }
    // Cu-0002 is taken in the schedule, Cu-0003 then by the first copy in
    // the cut buffer; an entry without a name leaves the naming to the run.
    body->entryForm(0)->Copy->click();
    body->entryForm(0)->Copy->click();
    body->entryForm(2)->Copy->click();
    QCOMPARE(body->cutBufferEntries().size(), 3);
    QCOMPARE(body->cutBufferEntries().at(0).dataFile, QStringLiteral("Cu-0003.dat"));
    QCOMPARE(body->cutBufferEntries().at(1).dataFile, QStringLiteral("Cu-0004.dat"));
    QCOMPARE(body->cutBufferEntries().at(2).dataFile, QString());
    // Copy and insert: the inserted copy keeps its own name.
    body->entryForm(2)->InsertDown->click();
    // The newest in the cut buffer is the copy of C, so it is inserted first, below C at index 3.
    // The next one, Cu-0004, then goes below B at index 2, and B keeps Cu-0002 at index 1.
    QCOMPARE(body->schedule().size(), 4);
    QCOMPARE(body->schedule().at(3).dataFile, QString());
    body->entryForm(1)->InsertDown->click();
    QCOMPARE(body->schedule().at(2).dataFile, QStringLiteral("Cu-0004.dat"));
    QCOMPARE(body->schedule().at(1).dataFile, QStringLiteral("Cu-0002.dat"));
}

void TestBody::cutBufferWindowScrolls()
{
    auto body = makeBody();
    body->ShowCutBuffer->setChecked(true);
    // Six entries are put into the cut buffer at once by Clear, more than its window has room for
    // at the height it opens with.
    fill(*body,
        QStringList { QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("X3"),
            QStringLiteral("X4"), QStringLiteral("X5"), QStringLiteral("X6") });
    body->Clear->click();
    QAbstractScrollArea* area = body->cutBufferView();
    QVERIFY(body->cutWindow()->isAncestorOf(area));
    // The scroll range is worked out when the window is laid out, so the check is repeated while
    // events are handled.
    QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
}

void TestBody::thousandEntriesLoadScrollAndSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int count = 1000;
    const QString name = dir.filePath(QStringLiteral("thousand.csv"));
    {
        QVector<EntryValue> values;
        for (int i = 0; i < count; ++i) {
            EntryValue value = EntryValue::newEntry();
            // Padded to four digits: i = 0 gives T0001 and i = 999 gives T1000, so the thousand
            // IDs are distinct and equally long.
            value.sampleId = QStringLiteral("T%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            values << value;
        }
        Csv csv;
        QVERIFY(csv.writeCsv(name, values));
    }
    QFile loadedFile(name);
    QVERIFY(loadedFile.open(QIODevice::ReadOnly));
    // Kept as bytes, because saving the untouched schedule has to give the same file again, line
    // ends and quoting included.
    const QByteArray loaded = loadedFile.readAll();

    auto body = makeBody();
    body->openScheduleFile(name);
    QCOMPARE(body->schedule().size(), count);
    QCOMPARE(body->schedule().at(0).sampleId, QStringLiteral("T0001"));
    QCOMPARE(body->schedule().at(count - 1).sampleId, QStringLiteral("T1000"));
    EntryListView* view = body->scheduleView();
    QVERIFY(!shownForms(view).isEmpty());
    // About a screen's worth of forms, not one per entry.
    QVERIFY2(view->formCount() < 50, qPrintable(QString::number(view->formCount())));

    // Wherever the view stands, its forms show the entries of their rows.
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // All rows have the same height, so a scroll position and a row can be worked out from each
    // other: the first row in view at position p is p / h.
    const int h = view->rowHeight();
    const int maximum = bar->maximum();
    // The positions cover both ends, a row cut in half, a place just over a row short of the end,
    // and jumps both down and up, so that forms are taken over for other rows in both directions.
    for (const int position :
        { 0, h / 2, maximum / 7, maximum / 2, maximum - h - 1, maximum, maximum / 3, 0 }) {
        bar->setValue(position);
        const QVector<ScheduleEdit*> forms = shownForms(view);
        QVERIFY(!forms.isEmpty());
        // Whole division: at h / 2 the result is still row 0, so the form numbered 1 comes first
        // although part of it is scrolled out.
        QCOMPARE(forms.first()->No->text(), QString::number(position / h + 1));
        for (int k = 0; k < forms.size(); ++k) {
            const int row = position / h + k;
            // y() is measured from the top of the view and is negative for a form that is partly
            // scrolled out. At position h / 2 the first form stands at -(h / 2), and adding the
            // position gives its place in the whole list, 0.
            QCOMPARE(forms.at(k)->y() + position, row * h);
            QCOMPARE(forms.at(k)->No->text(), QString::number(row + 1));
            QCOMPARE(forms.at(k)->SampleId->text(), body->schedule().at(row).sampleId);
        }
        if (position == maximum)
            QCOMPARE(forms.last()->No->text(), QString::number(count));
        QVERIFY2(view->formCount() < 50, qPrintable(QString::number(view->formCount())));
    }

    // Scrolling showed the entries and changed none of them.
    const QString savedName = dir.filePath(QStringLiteral("saved.csv"));
    body->SaveSchedule->click();
    // Does what the dialog does when a file is accepted. The click before it is needed, since it
    // is what turns the shared dialog to saving.
    emit scheduleDialog(*body)->fileSelected(savedName);
    QFile savedFile(savedName);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    QVERIFY(savedFile.readAll() == loaded);

    // An edit in a shown form reaches the list, and stays with its entry
    // while the form goes on to show others.
    bar->setValue(maximum / 2);
    const QVector<ScheduleEdit*> forms = shownForms(view);
    QVERIFY(forms.size() >= 2);
    ScheduleEdit* form = forms.at(1);
    // The number on a form counts from 1, the list from 0. The form is the second one in view, so
    // it is complete and not the one cut off at the top.
    const int edited = form->No->text().toInt() - 1;
    QCOMPARE(form->SampleId->text(), body->schedule().at(edited).sampleId);
    form->Comment->setText(QStringLiteral("edited in the middle"));
    QCOMPARE(body->schedule().at(edited).comment, QStringLiteral("edited in the middle"));
    bar->setValue(0);
    // shownForm() answers only for rows in view, so null here proves that the edited row has been
    // scrolled away and its form is free to show another entry.
    QVERIFY(!view->shownForm(edited));
    QCOMPARE(body->schedule().at(edited).comment, QStringLiteral("edited in the middle"));
    for (ScheduleEdit* shown : shownForms(view)) {
        const int row = shown->No->text().toInt() - 1;
        QVERIFY(row != edited);
        QCOMPARE(shown->Comment->text(), body->schedule().at(row).comment);
        QVERIFY(shown->Comment->text() != QLatin1String("edited in the middle"));
    }
    // Unlike shownForm(), entryForm() gives a form for a row that is out of view as well. The form
    // has to be filled from the list again, the edit included.
    ScheduleEdit* again = body->entryForm(edited);
    QVERIFY(again);
    QCOMPARE(again->Comment->text(), QStringLiteral("edited in the middle"));
    QCOMPARE(again->SampleId->text(), body->schedule().at(edited).sampleId);

    // Saved again, only the edited entry's line differs.
    QVERIFY(savedFile.remove());
    // No new click is needed: the dialog is still set to saving from the first time.
    emit scheduleDialog(*body)->fileSelected(savedName);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> savedLines = savedFile.readAll().split('\n');
    const QList<QByteArray> loadedLines = loaded.split('\n');
    // Equal counts mean that the edit neither split nor joined lines, so line i can be compared
    // with line i.
    QCOMPARE(savedLines.size(), loadedLines.size());
    // The file has no heading, so the line's index is the entry's index.
    for (int i = 0; i < loadedLines.size(); ++i) {
        if (i == edited)
            QVERIFY(savedLines.at(i).contains("edited in the middle"));
        else
            QVERIFY2(savedLines.at(i) == loadedLines.at(i), qPrintable(QString::number(i)));
    }
}

// Entries come and go above an entry whose element is being typed: its form
// stays with it, and finishing the edit applies the element's rules to it.
void TestBody::formBeingTypedInKeepsItsEntry_data()
{
    QTest::addColumn<QString>("op");
    // Where C, at index 2 before the operation, is found after it.
    QTest::addColumn<int>("indexAfter");
    QTest::newRow("new entry at the top") << QStringLiteral("top") << 3;
    QTest::newRow("entry above cut") << QStringLiteral("cut") << 1;
    QTest::newRow("new entry at the bottom") << QStringLiteral("bottom") << 2;
}

void TestBody::formBeingTypedInKeepsItsEntry()
{
    QFETCH(QString, op);
    QFETCH(int, indexAfter);
    auto body = makeBody();
    // Room for every entry, also the one pushed down, so that the form being
    // typed in stays on screen.
    body->resize(1600, 1600);
    // A field gets keyboard focus only in the active window. Without the activation hasFocus()
    // would stay false, and the test would not cover typing at all.
    QApplication::setActiveWindow(body.get());
    QVERIFY(QTest::qWaitForWindowActive(body.get()));
    fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    // Taken before the typing starts: C's values are the base for the expected result, those of A
    // and B show that they were left alone.
    const QVector<EntryValue> before = body->schedule().values();

    ScheduleEdit* form = body->entryForm(2);
    QVERIFY(form);
    form->TargetElm->setFocus();
    QVERIFY(form->TargetElm->hasFocus());
    // A new entry may already have an element in this field. Selecting it all makes the first key
    // replace the old text instead of adding to it.
    form->TargetElm->selectAll();
    QTest::keyClicks(form->TargetElm, QStringLiteral("F"));
    // The list changes while the element is half typed (a click from code
    // leaves the focus in the field).
    if (op == QLatin1String("top"))
        body->NewAtTop->click();
    else if (op == QLatin1String("cut"))
        body->entryForm(0)->Cut->click();
    else
        body->NewAtBottom->click();
    QVERIFY(form->TargetElm->hasFocus());
    // The pointers are compared, not the contents. Were the view to give the form to another row,
    // the "e" typed next would go into the wrong entry, or the field would lose its focus.
    QCOMPARE(body->scheduleView()->shownForm(indexAfter), form);
    QCOMPARE(form->SampleId->text(), QStringLiteral("C"));
    QCOMPARE(form->No->text(), QString::number(indexAfter + 1));
    QTest::keyClicks(form->TargetElm, QStringLiteral("e"));
    // Return makes the field emit editingFinished(), the point at which the element's rules are
    // applied.
    QTest::keyClick(form->TargetElm, Qt::Key_Return);

    // The expected values are worked out without a form: C's old values, the new element, then
    // targetChanged(), which applies the same rules as a finished edit.
    EntryValue iron = before.at(2);
    iron.targetElm = QStringLiteral("Fe");
    iron.targetChanged();
    QCOMPARE(body->schedule().at(indexAfter).sampleId, QStringLiteral("C"));
    QCOMPARE(body->schedule().at(indexAfter).targetElm, QStringLiteral("Fe"));
    QCOMPARE(body->schedule().at(indexAfter).getValues(), iron.getValues());
    // The entries around it are as they were.
    QHash<QString, QStringList> others;
    // A and B are looked up by sample ID because the operation may have moved them. A new entry is
    // not in this table and is passed over.
    for (int i = 0; i < 2; ++i)
        others.insert(before.at(i).sampleId, before.at(i).getValues());
    for (int i = 0; i < body->schedule().size(); ++i) {
        const EntryValue& value = body->schedule().at(i);
        if (others.contains(value.sampleId))
            QCOMPARE(value.getValues(), others.value(value.sampleId));
    }
}

void TestBody::rowsAreAsWideAsTheirEntries_data()
{
    // The view's width, against the forms' minimum and the width they ask for.
    QTest::addColumn<QString>("room");
    QTest::newRow("wider than the forms ask") << QStringLiteral("wide");
    QTest::newRow("between their minimum and what they ask") << QStringLiteral("between");
    QTest::newRow("narrower than their minimum") << QStringLiteral("narrow");
}

void TestBody::rowsAreAsWideAsTheirEntries()
{
    QFETCH(QString, room);
    ScheduleList list;
    for (const QString& id : { QStringLiteral("A"), QStringLiteral("B") }) {
        EntryValue value = EntryValue::newEntry();
        value.sampleId = id;
        list.append(value);
    }
    EntryListView view;
    // The view is given the list's address. The list is declared first and is therefore destroyed
    // after the view.
    view.setList(&list);
    view.resize(800, 400);
    view.show();
    ScheduleEdit* first = view.formFor(0);
    QVERIFY(first);
    const int asked = first->sizeHint().width();
    const int minimum = first->minimumSizeHint().width();
    QVERIFY(minimum < asked);
    // What the view takes up around its viewport. It is added again below, so that the viewport
    // itself gets the width the case asks for.
    const int frame = view.width() - view.viewport()->width();
    // If a form asks for 900 pixels and needs at least 600, for example, the viewport becomes
    // 1100, 750 or 300 wide. The rows should then be 1100, 750 and 600 wide.
    const int viewWidth = room == QLatin1String("wide") ? asked + 200
        : room == QLatin1String("between")              ? (asked + minimum) / 2
                                                        : minimum - 300;
    view.resize(viewWidth + frame, 400);
    QCoreApplication::processEvents();
    QCOMPARE(view.viewport()->width(), viewWidth);

    // Rows fill the view, no narrower than the forms' minimum.
    const int expected = std::max(viewWidth, minimum);
    for (ScheduleEdit* form : shownForms(&view))
        QCOMPARE(form->width(), expected);
    QScrollBar* bar = view.horizontalScrollBar();
    // Only rows wider than the view can be scrolled sideways. With a minimum of 600 the range is 0
    // in a view 750 wide and 300 in one that is 300 wide.
    QCOMPARE(bar->maximum(), std::max(0, minimum - viewWidth));
    // Scrolled to the right, the right edge of each entry comes into view.
    bar->setValue(bar->maximum());
    for (ScheduleEdit* form : shownForms(&view))
        QCOMPARE(form->x() + form->width(), view.viewport()->width());
    bar->setValue(0);
    for (ScheduleEdit* form : shownForms(&view))
        QCOMPARE(form->x(), 0);
}

void TestBody::formForEntryInViewLowerThanIt_data()
{
    QTest::addColumn<int>("height");
    QTest::newRow("no height at all") << 0;
    QTest::newRow("a few pixels") << 5;
}

void TestBody::formForEntryInViewLowerThanIt()
{
    QFETCH(int, height);
    ScheduleList list;
    for (const QString& id : { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") }) {
        EntryValue value = EntryValue::newEntry();
        value.sampleId = id;
        list.append(value);
    }
    EntryListView view;
    view.setList(&list);
    // With both scroll bars off nothing takes height away from the viewport, and it can be held to
    // exactly 0 or 5 pixels.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(600, height);
    view.show();
    QCOMPARE(view.viewport()->height(), height);
    // The order asks for a row further down, then one above the row in view, then one below it
    // again.
    for (int i : { 2, 0, 1 }) {
        ScheduleEdit* form = view.formFor(i);
        QVERIFY(form);
        QCOMPARE(form->SampleId->text(), list.at(i).sampleId);
        // A row does not fit into such a height, so being in view can only mean that its top is at
        // the top of the viewport.
        QCOMPARE(form->y(), 0);
    }
}

void TestBody::savingWritesScheduleAndShowsName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto body = makeBody();
    // The comma in the second ID makes its field need quoting, which reading the file back then
    // covers too.
    fill(*body, { QStringLiteral("A"), QStringLiteral("B, with comma") });
    body->entryForm(1)->TargetElm->setText(QStringLiteral("Pb"));
    QCOMPARE(body->schedule().at(1).targetElm, QStringLiteral("Pb"));

    body->SaveSchedule->click();
    QFileDialog* dialog = scheduleDialog(*body);
    QVERIFY(dialog->isVisible());
    // The click returns while the dialog is open, which lets the test, like the rest of the
    // program, go on beside it.
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);

    const QString name = dir.filePath(QStringLiteral("saved.csv"));
    emit dialog->fileSelected(name);
    QCOMPARE(body->ScheduleFile->text(), name);

    Csv csv;
    QVector<EntryValue> back;
    // Read back by the same class that wrote it and compared value by value, so a field that is
    // lost or shifted on the way shows up.
    QVERIFY(csv.readCsv(name, back));
    QCOMPARE(back.size(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(back.at(i).getValues(), body->schedule().at(i).getValues());
}

void TestBody::savingKeepsTheFileEncoding_data()
{
    QTest::addColumn<bool>("readCp932");
    // Either "save", for writing to the same file without a dialog, or the exact text of the
    // dialog's filter to choose.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("writtenCp932");

    QTest::newRow("Shift-JIS file, Save keeps Shift-JIS") << true << "save" << true;
    // The plain csv filter names no encoding, so the one the file was read with stays in force.
    QTest::newRow("Shift-JIS file, Save As csv keeps Shift-JIS") << true << "csv (*.csv)" << true;
    QTest::newRow("Shift-JIS file, Save As UTF-8 when chosen")
        << true << "csv, UTF-8 (*.csv)" << false;
    QTest::newRow("UTF-8 file, Save keeps UTF-8") << false << "save" << false;
    QTest::newRow("UTF-8 file, Save As Shift-JIS when chosen")
        << false << "csv, Shift-JIS/CP932 (*.csv)" << true;
}

void TestBody::savingKeepsTheFileEncoding()
{
    QFETCH(bool, readCp932);
    QFETCH(QString, how);
    QFETCH(bool, writtenCp932);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // "Sample, powder" in Japanese.
    const QString japanese
        = QString::fromUtf8("\xe8\xa9\xa6\xe6\x96\x99\xe3\x80\x81\xe7\xb2\x89\xe6\x9c\xab");
    const QString name = dir.filePath(QStringLiteral("read.csv"));
    {
        // A window used just to make the entries. It is gone at the end of the block, before the
        // window under test is built.
        Body source;
        fill(source, { QStringLiteral("A"), QStringLiteral("B") });
        QVector<EntryValue> values = source.schedule().values();
        values[1].comment = japanese;
        Csv csv;
        QVERIFY(csv.writeCsv(name, values, readCp932 ? Csv::Encoding::Cp932 : Csv::Encoding::Utf8));
    }

    auto body = makeBody();
    body->openScheduleFile(name);
    QCOMPARE(body->schedule().size(), 2);
    QCOMPARE(body->schedule().at(1).comment, japanese);
    QString written = name;
    if (how == QLatin1String("save")) {
        QVERIFY(QMetaObject::invokeMethod(body.get(), "save"));
    } else {
        body->SaveSchedule->click();
        QFileDialog* dialog = scheduleDialog(*body);
        // Checked before it is selected, so that a renamed filter fails here and does not show up
        // later as a wrong encoding.
        QVERIFY(dialog->nameFilters().contains(how));
        dialog->selectNameFilter(how);
        // Another name than the one loaded, so the source file stays as it was and the name shown
        // by the window has to follow.
        written = dir.filePath(QStringLiteral("written.csv"));
        emit dialog->fileSelected(written);
    }
    QCOMPARE(body->ScheduleFile->text(), written);

    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Made by Qt's own codecs, independently of the class that wrote the file. The Japanese text
    // has different bytes in the two encodings, so finding these settles which one was used.
    const QByteArray expected = writtenCp932
        ? QTextCodec::codecForName("CP932")->fromUnicode(japanese)
        : japanese.toUtf8();
    QVERIFY2(bytes.contains(expected), bytes.constData());
    const QString log = body->logWindow()->LogDisp->toPlainText();
    // The log tells the path with the platform's own separators, so the expected text has to
    // convert it the same way.
    const QString said
        = QStringLiteral("%1 written as %2.")
              .arg(QDir::toNativeSeparators(written),
                  writtenCp932 ? QStringLiteral("Shift-JIS (CP932)") : QStringLiteral("UTF-8"));
    QVERIFY2(log.contains(said), qPrintable(log));
}

void TestBody::loadingAppendsAfterExistingEntries()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("three.csv"));
    {
        Body source;
        fill(source, { QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3") });
        Csv csv;
        QVERIFY(csv.writeCsv(name, source.schedule().values()));
    }

    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B") });
    // ClearOnLoad is ticked in a new window. Unticked, the loaded entries go below A and B, and
    // nothing is moved to the cut buffer.
    body->ClearOnLoad->setChecked(false);
    body->LoadSchedule->click();
    QFileDialog* dialog = scheduleDialog(*body);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    emit dialog->fileSelected(name);

    const QStringList expected { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("L1"),
        QStringLiteral("L2"), QStringLiteral("L3") };
    QCOMPARE(sampleIds(body->schedule()), expected);
    QCOMPARE(scrollThrough(body->scheduleView(), sampleIdOf), expected);
    QCOMPARE(scrollThrough(body->scheduleView(), numberOf), numbers(expected.size()));
    QCOMPARE(body->ScheduleFile->text(), name);
    QVERIFY(body->cutBufferEntries().isEmpty());

    // Loaded entries take part in the list operations like any other.
    body->entryForm(3)->Cut->click();
    QCOMPARE(sampleIds(body->cutBufferEntries()), QStringList { QStringLiteral("L2") });
}

void TestBody::entryBlockFileProblemsReachTheLog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("junk.prm"));
    {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a block file\n");
    }

    auto body = makeBody();
    body->NewAtBottom->click();
    ScheduleEdit* entry = body->entryForm(0);
    QVERIFY(entry);
    // Has to be announced before the slot runs. Only the start of the message is fixed by the
    // pattern, since a path in a temporary folder differs from run to run.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Block-file not read:")));
    QVERIFY(QMetaObject::invokeMethod(
        entry, "loadBlockFile", Qt::DirectConnection, Q_ARG(QString, name)));
    const QString shown = body->logWindow()->LogDisp->toPlainText();
    QVERIFY2(shown.contains(QDir::toNativeSeparators(name)), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("is not a block definition file")));
}

void TestBody::clearOnLoadKeepsOldEntriesInCutBuffer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("one.csv"));
    {
        Body source;
        fill(source, { QStringLiteral("L1") });
        Csv csv;
        QVERIFY(csv.writeCsv(name, source.schedule().values()));
    }

    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B") });
    QVERIFY(body->ClearOnLoad->isChecked());
    body->LoadSchedule->click();
    emit scheduleDialog(*body)->fileSelected(name);

    QCOMPARE(sampleIds(body->schedule()), QStringList { QStringLiteral("L1") });
    // Nothing is lost: the old schedule waits in the cut buffer as Clear leaves it.
    QCOMPARE(scrollThrough(body->cutBufferView(), sampleIdOf),
        (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
    // A is the newest in the cut buffer, so it goes above L1. Row 0 is then A, and inserting below
    // it puts B in second place: A, B, L1.
    body->entryForm(0)->InsertUp->click();
    body->entryForm(0)->InsertDown->click();
    QCOMPARE(sampleIds(body->schedule()),
        (QStringList { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("L1") }));
}

void TestBody::failedLoadChangesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto body = makeBody();
    fill(*body, { QStringLiteral("A") });
    // Set by hand so that there is a name which a failed load could wrongly replace.
    body->ScheduleFile->setText(QStringLiteral("before.csv"));
    // The case that could lose entries: with the box ticked, a schedule cleared before the file is
    // known to be readable would be gone from view.
    QVERIFY(body->ClearOnLoad->isChecked());
    body->LoadSchedule->click();
    const QString missing = dir.filePath(QStringLiteral("missing.csv"));
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("Can't open .*missing.csv")));
    emit scheduleDialog(*body)->fileSelected(missing);

    QCOMPARE(sampleIds(body->schedule()), QStringList { QStringLiteral("A") });
    QVERIFY(body->cutBufferEntries().isEmpty());
    QCOMPARE(body->ScheduleFile->text(), QStringLiteral("before.csv"));
    // Close the message Csv showed, so it does not outlive the test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            w->close();
}

void TestBody::checkShowsFindingsAndBringsEntryIntoView()
{
    auto body = makeBody();
    // Too low for six forms, so the last entry is out of view while the list stands at its top.
    body->resize(1600, 300);
    fill(*body,
        { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
            QStringLiteral("E"), QStringLiteral("F") });
    // The last entry names an element nobody knows and repeats a file name.
    ScheduleList& ss = body->schedule();
    EntryValue last = ss.at(5);
    last.targetElm = QStringLiteral("Xx");
    last.dataFile = QStringLiteral("A.dat");
    // The entry is changed in the list and not through its form, so the form has to pick up the
    // new values from the list.
    ss.setValue(5, last);
    // The estimate follows a change of the schedule by itself, without the Check button, and may
    // come with some delay.
    QTRY_VERIFY(body->scheduleEstimate()->text().startsWith(QStringLiteral("Schedule: ~")));

    body->Check->click();
    CheckWindow* window = body->checkWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The findings stand on the entries' own buttons too.
    QVERIFY(!ss.at(5).errors.isEmpty());
    QVERIFY(!ss.at(0).errors.isEmpty()); // the file name it shares
    QVERIFY(ss.at(2).errors.isEmpty());
    QCOMPARE(body->entryForm(5)->Errors->styleSheet(), pink);
    QCOMPARE(body->entryForm(2)->Errors->styleSheet(), QString());

    // A finding of the last entry brings it into view.
    body->scheduleView()->verticalScrollBar()->setValue(0);
    // Which finding belongs to the last entry is not fixed, so the first rows are searched for one
    // that does.
    int row = -1;
    for (int r = 0; r < 20 && row < 0; ++r)
        if (window->entryOfRow(r) == 5)
            row = r;
    QVERIFY(row >= 0);
    // Stands for the user choosing a finding. The argument is the index of the entry, not the row
    // of the finding.
    emit window->entryActivated(5);
    QVERIFY(body->scheduleView()->shownForm(5));
    QVERIFY(body->scheduleView()->shownForm(5)->isVisible());

    // Mended, the schedule checks clean, and the buttons lose their colour.
    last.targetElm = QStringLiteral("Zn");
    last.dataFile = QStringLiteral("F.dat");
    ss.setValue(5, last);
    body->Check->click();
    QVERIFY(ss.at(5).errors.isEmpty());
    QCOMPARE(body->entryForm(5)->Errors->styleSheet(), QString());
}

// The same schedule checked at once and off the window's thread: the same
// findings on the same entries, told when the check ends.
void TestBody::checkOffTheWindowsThreadFindsTheSame_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("at once") << false;
    QTest::newRow("off the window's thread") << true;
}

void TestBody::checkOffTheWindowsThreadFindsTheSame()
{
    QFETCH(bool, background);
    auto body = makeBody();
    fill(*body,
        { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D") });
    ScheduleList& ss = body->schedule();
    EntryValue last = ss.at(3);
    last.targetElm = QStringLiteral("Xx");
    last.dataFile = QStringLiteral("A.dat");
    ss.setValue(3, last);
    EntryValue second = ss.at(1);
    // Not a number, so this entry has an error of its own, next to the unknown element and the
    // file name shared by the first and the last.
    second.measTimes = QStringLiteral("abc");
    ss.setValue(1, second);
    // With 0 even this schedule of four entries is checked off the window's thread. Without the
    // call it is short enough to be checked within the click.
    if (background)
        body->setBackgroundCheckEntries(0);

    const int steps = body->undoStack()->count();
    QSignalSpy finished(body.get(), &Body::checkFinished);
    body->Check->click();
    // Checked at once, the signal has been emitted before click() returns. From the other thread
    // the result comes in through the event loop, which has not run since the click, so nothing is
    // counted yet.
    QCOMPARE(finished.count(), background ? 0 : 1);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!body->isCheckRunning());
    // Findings change no entry's values: no step to undo.
    QCOMPARE(body->undoStack()->count(), steps);
    QVERIFY(finished.at(0).at(0).toInt() > 0);
    QVERIFY(body->checkWindow() && body->checkWindow()->isVisible());
    QStringList withErrors;
    for (int i = 0; i < ss.size(); ++i)
        withErrors << (ss.at(i).errors.isEmpty() ? QStringLiteral("-") : QStringLiteral("E"));
    // The second's times, the last's element, and the file name the first shares.
    QCOMPARE(withErrors, (QStringList { "E", "E", "-", "E" }));
    QCOMPARE(body->entryForm(3)->Errors->styleSheet(), pink);
}

// Start checks first; with a check off the window's thread the run starts,
// or asks, only when its findings are in.
void TestBody::startWaitsForTheCheck_data()
{
    QTest::addColumn<bool>("errors");
    QTest::newRow("clean schedule starts") << false;
    QTest::newRow("errors ask first") << true;
}

void TestBody::startWaitsForTheCheck()
{
    QFETCH(bool, errors);
    testsupport::ScriptedServer server;
    auto body = makeReadyBody(server);
    QVERIFY(body);
    fill(*body, { QStringLiteral("A"), QStringLiteral("B") });
    if (errors) {
        EntryValue second = body->schedule().at(1);
        second.measTimes = QStringLiteral("abc");
        body->schedule().setValue(1, second);
    }
    // From here on the check of these two entries goes through the other thread. Go therefore
    // returns before it is known whether there are errors.
    body->setBackgroundCheckEntries(0);
    QSignalSpy started(body.get(), &Body::startExec);
    QSignalSpy finished(body.get(), &Body::checkFinished);
    body->Go->click();
    // A second press while the check runs starts nothing more.
    body->Go->click();
    // Neither the run nor the question may be there yet, as no event has been handled since the
    // click.
    QCOMPARE(started.count(), 0);
    QVERIFY(!body->runAnywayQuestion());
    QTRY_COMPARE(finished.count(), 1);
    if (errors) {
        QVERIFY(body->runAnywayQuestion());
        QCOMPARE(started.count(), 0);
        body->runAnywayQuestion()->close();
    } else {
        QTRY_COMPARE(started.count(), 1);
        body->Stop->click();
    }
    // Still one check after both presses of Go: the second press neither queued another one nor
    // started one later.
    QCOMPARE(finished.count(), 1);
}

void TestBody::crashedSessionIsOfferedForRestore_data()
{
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("runs");
    // What the killed session held. The other list is what the new window holds by the time the
    // offer is answered.
    const QStringList crashed { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") };
    const QStringList loaded { QStringLiteral("D"), QStringLiteral("E") };
    QTest::newRow("restore brings the entries back")
        << QStringList() << "Restore" << crashed << false;
    QTest::newRow("restore replaces the schedule the window had loaded")
        << loaded << "Restore" << crashed << false;
    // The button counts entries from 1, while the run position the crashed session leaves is 1
    // counted from 0: both mean B.
    QTest::newRow("restore and run goes on from the entry the crash left")
        << loaded << "Restore and run from entry 2" << crashed << true;
    QTest::newRow("discard leaves the schedule empty")
        << QStringList() << "Discard" << QStringList() << false;
    QTest::newRow("discard keeps what the window had loaded")
        << loaded << "Discard" << loaded << false;
}

void TestBody::crashedSessionIsOfferedForRestore()
{
    QFETCH(QStringList, loaded);
    QFETCH(QString, answer);
    QFETCH(QStringList, entries);
    QFETCH(bool, runs);

    // What a session killed in the middle of a run leaves: its schedule aside
    // and its marker, with nobody holding its lock.
    const QString crashedFile = QStringLiteral("/beamtime/night.csv");
    QString folder;
    {
        auto before = makeBody();
        QTRY_VERIFY(before->autosaver());
        fill(*before, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
        before->ScheduleFile->setText(crashedFile);
        // Written at once, so the files to be copied below are there and hold the three entries
        // and the schedule's name.
        QVERIFY(before->autosaver()->saveNow());
        folder = before->autosaver()->folder();
        before->autosaver()->setRunPosition(1);
        // Gone without the clean end a closed window makes.
        const QStringList left { before->autosaver()->autosaveFile(),
            before->autosaver()->markerFile() };
        // A window that ends properly takes these files away, so copies are made while it still
        // lives.
        for (const QString& file : left)
            QVERIFY(QFile::copy(file, file + QStringLiteral(".kept")));
        before.reset();
        // QFile::rename() does not overwrite an existing file. That it works here also proves that
        // the clean end had removed both originals.
        for (const QString& file : left)
            QVERIFY(QFile::rename(file + QStringLiteral(".kept"), file));
    }

    testsupport::ScriptedServer server;
    // One of the answers starts a run, and for that the window has to be logged in with its target
    // present.
    auto body = makeReadyBody(server);
    QVERIFY(body);
    fill(*body, loaded);
    const QString loadedFile = body->ScheduleFile->text();
    // The offer follows the window's first paint.
    QTRY_VERIFY(body->restoreOffer());
    QMessageBox* offer = body->restoreOffer();
    QSignalSpy started(body.get(), &Body::startExec);
    // The button is found by its text, which for the run also names the entry it would go on from.
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : offer->buttons())
        if (b->text() == answer)
            button = b;
    QVERIFY(button);
    button->click();
    QCOMPARE(sampleIds(body->schedule()), entries);
    const bool restored = answer.startsWith(QLatin1String("Restore"));
    // The schedule comes back under its own name; what it replaced waits in
    // the cut buffer.
    QCOMPARE(body->ScheduleFile->text(), restored ? crashedFile : loadedFile);
    if (restored) {
        // The replaced schedule goes into the cut buffer as Clear does it, last entry first: D, E
        // is held as E, D.
        QStringList cut = loaded;
        std::reverse(cut.begin(), cut.end());
        QCOMPARE(sampleIds(body->cutBufferEntries()), cut);
    }
    QCOMPARE(started.count(), runs ? 1 : 0);
    if (runs) {
        // The run goes on from the second entry: the first is not run again.
        QCOMPARE(started.first().first().value<QVector<quint64>>(), body->schedule().ids().mid(1));
        body->Stop->click();
    }
    // Answered once, the offer does not come back.
    body.reset();
    // The window has to be gone before this, so that nothing but a leftover of the crashed session
    // could still be claimed from the folder. The empty list serves just to build the Autosave.
    ScheduleList later;
    QVERIFY(!Autosave(&later, folder).claimRecovery());
}

void TestBody::startWithErrorsAsksFirst_data()
{
    QTest::addColumn<bool>("runAnyway");
    QTest::newRow("cancel sends nothing") << false;
    QTest::newRow("run anyway starts") << true;
}

void TestBody::startWithErrorsAsksFirst()
{
    QFETCH(bool, runAnyway);
    testsupport::ScriptedServer server;
    auto body = makeReadyBody(server);
    QVERIFY(body);
    fill(*body, { QStringLiteral("A"), QStringLiteral("B") });
    EntryValue second = body->schedule().at(1);
    second.measTimes = QStringLiteral("abc");
    body->schedule().setValue(1, second);

    QSignalSpy started(body.get(), &Body::startExec);
    // The schedule is short and the check is left at its default, so it is over when click()
    // returns and the question can be asked for right away.
    body->Go->click();
    QMessageBox* question = body->runAnywayQuestion();
    QVERIFY(question);
    QCOMPARE(started.count(), 0);
    // With runAnyway the button of that text is taken, otherwise a button with any other text.
    // Comparing the two truth values covers both cases in one condition.
    QAbstractButton* answer = nullptr;
    for (QAbstractButton* b : question->buttons())
        if ((b->text() == QStringLiteral("Run anyway")) == runAnyway
            && question->buttonRole(b) != QMessageBox::InvalidRole)
            answer = b;
    QVERIFY(answer);
    answer->click();
    QCOMPARE(started.count(), runAnyway ? 1 : 0);
    // The mark is compared and not the colour: an entry that is waiting for its turn is marked
    // Queued, which has no colour.
    QCOMPARE(body->schedule().markAt(0) != ScheduleList::Unmarked, runAnyway);
    body->Stop->click();
}

void TestBody::unreadChoiceIsCheckedAndAsked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile demo(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv"));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QByteArray bytes = demo.readAll();
    // The Fe2O3 entry on the third line, a Step scan with the user's blocks.
    QVERIFY(bytes.contains(",Step,Trans,Def. User,"));
    // The commas on both sides keep the change to whole fields, and the longer text makes sure
    // that it is the entry of the user's blocks that gets the misspelt scan type.
    bytes.replace(",Step,Trans,Def. User,", ",Stpe,Trans,Def. User,");
    const QString file = dir.filePath(QStringLiteral("typo.csv"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    auto body = makeBody();
    body->openScheduleFile(file);
    ScheduleList& ss = body->schedule();
    QCOMPARE(ss.size(), 4);
    const QString message = QStringLiteral("Line 3, Scan Type: \"Stpe\" is not one of the choices "
                                           "(Quick, Step); \"Quick\" is shown instead.");
    // Loaded as it could be read, with the error on its E. button.
    QCOMPARE(ss.at(2).errors, QStringList { message });
    QCOMPARE(body->entryForm(2)->Errors->styleSheet(), pink);

    // An error found on import counts for the start as much as one found by the check: Go asks
    // first and nothing is started.
    QSignalSpy started(body.get(), &Body::startExec);
    body->Go->click();
    QVERIFY(body->runAnywayQuestion());
    QCOMPARE(started.count(), 0);
    // The check that Start made kept the import's finding on the entry.
    QVERIFY(ss.at(2).errors.contains(message));
    body->runAnywayQuestion()->close();
}

void TestBody::demoScheduleLoadsCleanly()
{
    auto body = makeBody();
    body->ClearOnLoad->setChecked(false);
    body->LoadSchedule->click();
    emit scheduleDialog(*body)->fileSelected(
        QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv"));

    QStringList elements;
    QStringList scanTypes;
    // Each entry is checked through its form, and the complaints are joined into the failure
    // message, so a demo file that no longer fits tells at once why.
    for (int i = 0; i < body->schedule().size(); ++i) {
        ScheduleEdit* e = body->entryForm(i);
        QVERIFY(e);
        QVERIFY2(e->checkErrors().isEmpty(), qPrintable(e->checkErrors().join(QLatin1Char(' '))));
        QVERIFY2(
            e->checkWarnings().isEmpty(), qPrintable(e->checkWarnings().join(QLatin1Char(' '))));
        elements << e->TargetElm->text() + QLatin1Char(' ') + e->TargetCore->text();
        scanTypes << e->ScanType->currentText() + QLatin1Char(' ') + e->BlockDefType->currentText();
    }
    QCOMPARE(elements,
        (QStringList { QStringLiteral("Cu K"), QStringLiteral("Cu K"), QStringLiteral("Fe K"),
            QStringLiteral("Pb L3") }));
    QCOMPARE(scanTypes,
        (QStringList { QStringLiteral("Quick Standard"), QStringLiteral("Quick Standard"),
            QStringLiteral("Step Def. User"), QStringLiteral("Step Standard") }));
}

void TestBody::progressColours_data()
{
    QTest::addColumn<int>("idx");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("whileRunning");
    QTest::addColumn<QStringList>("afterFinish");

    const QString none;
    QTest::newRow("second entry finished well turns grey")
        << 1 << true << QStringList { none, green, none } << QStringList { none, grey, none };
    QTest::newRow("first entry failed turns pink")
        << 0 << false << QStringList { green, none, none } << QStringList { pink, none, none };
    QTest::newRow("last entry finished")
        << 2 << true << QStringList { none, none, green } << QStringList { none, none, grey };
    // With three entries, index 3 is one past the end.
    QTest::newRow("index past the end colours nothing")
        << 3 << true << QStringList { none, none, none } << QStringList { none, none, none };
}

void TestBody::progressColours()
{
    QFETCH(int, idx);
    QFETCH(bool, ok);
    QFETCH(QStringList, whileRunning);
    QFETCH(QStringList, afterFinish);

    testsupport::ScriptedServer server;
    auto body = makeReadyBody(server);
    QVERIFY(body);
    fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    // A run of the three entries, started without the executor: what the
    // window makes of the executor's reports is what is looked at.
    holdExecutor(*body);
    body->Go->click();
    invoke(*body, "noticedExecuting", Q_ARG(int, idx));
    // The number counts from 1 and is shown even for the index past the end: index 3 reads "4"
    // while no entry is coloured.
    QCOMPARE(body->CurrentNo->text(), QString::number(idx + 1));
    QCOMPARE(shownStyles(*body), whileRunning);
    QCOMPARE(markStyles(*body), whileRunning);
    // The report of an end carries no index. It applies to the entry last reported as executing,
    // so the two calls have to come in this order.
    invoke(*body, "noticedExecFinished", Q_ARG(bool, ok));
    QCOMPARE(shownStyles(*body), afterFinish);
    QCOMPARE(markStyles(*body), afterFinish);
}

void TestBody::finishBeforeAnyEntryColoursNothing_data()
{
    QTest::addColumn<QString>("currentNo");
    QTest::addColumn<bool>("ok");
    QTest::newRow("initial dash, finished well") << QStringLiteral("-") << true;
    QTest::newRow("initial dash, failed") << QStringLiteral("-") << false;
    QTest::newRow("number typed past the end") << QStringLiteral("9") << false;
    QTest::newRow("zero typed") << QStringLiteral("0") << true;
}

void TestBody::finishBeforeAnyEntryColoursNothing()
{
    QFETCH(QString, currentNo);
    QFETCH(bool, ok);
    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B") });
    // No entry has been reported as executing, so there is none for the end of a run to mark. The
    // numbers typed here also lie outside 1 to 2, the entries there are.
    body->CurrentNo->setText(currentNo);
    invoke(*body, "noticedExecFinished", Q_ARG(bool, ok));
    QCOMPARE(shownStyles(*body), (QStringList { QString(), QString() }));
    QCOMPARE(markStyles(*body), (QStringList { QString(), QString() }));
}

void TestBody::startClearsOldColours()
{
    testsupport::ScriptedServer server;
    auto body = makeReadyBody(server);
    QVERIFY(body);
    fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    // What earlier runs left: one entry finished, one failed, one running.
    body->schedule().setMark(0, ScheduleList::Finished);
    body->schedule().setMark(1, ScheduleList::Failed);
    body->schedule().setMark(2, ScheduleList::Running);
    QCOMPARE(shownStyles(*body), (QStringList { grey, pink, green }));

    QSignalSpy started(body.get(), &Body::startExec);
    body->Go->click();
    QCOMPARE(started.count(), 1);
    // Compared straight after the click, before any event is handled. The three old colours have
    // to be gone by then, and the executor's first report has not come in yet.
    const QStringList none { QString(), QString(), QString() };
    QCOMPARE(shownStyles(*body), none);
    QCOMPARE(markStyles(*body), none);
    // The executor then marks the first entry; the target never reports its
    // move, so the run waits there.
    QTRY_COMPARE(body->entryForm(0)->styleSheet(), green);
    QCOMPARE(body->schedule().markAt(0), ScheduleList::Running);
    QCOMPARE(body->CurrentNo->text(), QStringLiteral("1"));
    QCOMPARE(body->entryForm(1)->styleSheet(), QString());
    body->Stop->click();
    // A stopped entry does not look done.
    QTRY_COMPARE(body->schedule().markAt(0), ScheduleList::Stopped);
    QCOMPARE(body->entryForm(0)->styleSheet(), styleOfMark(ScheduleList::Stopped));
}

// Cut from the schedule while it runs, the entry is coloured in the cut
// buffer; the next entry run takes the running colour from it.
void TestBody::markFollowsTheEntryRunIntoTheCutBuffer()
{
    testsupport::ScriptedServer server;
    auto body = makeReadyBody(server);
    QVERIFY(body);
    fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    holdExecutor(*body);
    body->Go->click();
    // A reference to the window's own list, so each later check sees its state at that moment.
    ScheduleList& cutBuffer = body->cutBufferEntries();

    invoke(*body, "noticedExecuting", Q_ARG(int, 0));
    // The running entry is not held back: it leaves the schedule like any other and takes its mark
    // along.
    body->entryForm(0)->Cut->click();
    QCOMPARE(sampleIds(cutBuffer), QStringList { QStringLiteral("A") });
    QCOMPARE(cutBuffer.markAt(0), ScheduleList::Running);
    QCOMPARE(body->cutBufferView()->formFor(0)->styleSheet(), green);
    QCOMPARE(markStyles(*body), (QStringList { QString(), QString() }));
    // The end finds its entry in the cut buffer, so the run has to follow the entry itself and not
    // its row in the schedule.
    invoke(*body, "noticedExecFinished", Q_ARG(bool, true));
    QCOMPARE(cutBuffer.markAt(0), ScheduleList::Finished);
    QCOMPARE(body->cutBufferView()->formFor(0)->styleSheet(), grey);
    QCOMPARE(shownStyles(*body), (QStringList { QString(), QString() }));

    // B runs at its place in the run, second, though it stands first now; A
    // keeps the state its run left.
    invoke(*body, "noticedExecuting", Q_ARG(int, 1));
    QCOMPARE(shownStyles(*body), (QStringList { green, QString() }));
    QCOMPARE(markStyles(*body), (QStringList { green, QString() }));
    QCOMPARE(cutBuffer.markAt(0), ScheduleList::Finished);
    QCOMPARE(body->cutBufferView()->formFor(0)->styleSheet(), grey);
    // Only B may turn pink. C now stands at index 1, the place B had when the run began, and must
    // stay uncoloured.
    invoke(*body, "noticedExecFinished", Q_ARG(bool, false));
    QCOMPARE(shownStyles(*body), (QStringList { pink, QString() }));
    QCOMPARE(markStyles(*body), (QStringList { pink, QString() }));
}

void TestBody::startStopResumeSignals_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("mode");
    QTest::newRow("This(here) resumes from here")
        << QStringLiteral("ResumeFromHere") << int(Exec::FromHere);
    QTest::newRow("This(Begin) resumes from the beginning of the entry")
        << QStringLiteral("ResumeFromInit") << int(Exec::FromInit);
    QTest::newRow("Next resumes with the next entry")
        << QStringLiteral("ResumeFromNext") << int(Exec::FromNext);
    // The empty name matches none of the three buttons, so all of them end up unchecked.
    QTest::newRow("none selected resumes from here") << QString() << int(Exec::FromHere);
}

void TestBody::startStopResumeSignals()
{
    QFETCH(QString, radio);
    QFETCH(int, mode);
    testsupport::ScriptedServer server;
    auto body = makeReadyBody(server);
    QVERIFY(body);
    fill(*body, { QStringLiteral("A"), QStringLiteral("B") });

    for (QRadioButton* b : { body->ResumeFromHere, body->ResumeFromInit, body->ResumeFromNext }) {
        // Qt does not let the checked button of an exclusive group be unchecked by itself, so
        // setChecked(false) would do nothing without this, and the row with no choice could not be
        // set up.
        b->setAutoExclusive(false);
        b->setChecked(b->objectName() == radio);
    }
    QSignalSpy resumed(body.get(), &Body::resumeExec);
    QSignalSpy stopped(body.get(), &Body::stopExec);
    QSignalSpy started(body.get(), &Body::startExec);
    // Nothing to resume before a run.
    body->Resume->click();
    QCOMPARE(resumed.count(), 0);
    body->Go->click();
    QCOMPARE(started.count(), 1);
    // The signal carries the ids of the entries in the order they are to run, not their row
    // numbers, so entries can be moved while the run is on.
    QCOMPARE(started.first().first().value<QVector<quint64>>(), body->schedule().ids());
    body->Stop->click();
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().toBool(), true);
    // Stop takes effect after a while. Resume is pressed once the session has ended its run.
    QTRY_VERIFY(!body->runSession()->isActive());
    body->Resume->click();
    QCOMPARE(resumed.count(), 1);
    // Compared as a plain number, the type of the data column, which a failed comparison can also
    // print.
    QCOMPARE(int(resumed.first().first().value<Exec::ResumeMode>()), mode);
    body->Stop->click();
}

void TestBody::closingMainWindowClosesTheOthers()
{
    auto body = makeBody();
    // The connection is made by the test. What is looked at is that closing emits closed() once
    // and that the other windows then agree to close.
    connect(body.get(), &Body::closed, qApp, &QApplication::closeAllWindows);
    QSignalSpy closed(body.get(), &Body::closed);
    body->ShowCutBuffer->setChecked(true);
    QTRY_VERIFY(body->logWindow()->isVisible());
    QVERIFY(body->cutWindow()->isVisible());

    body->close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!body->isVisible());
    QVERIFY(!body->logWindow()->isVisible());
    QVERIFY(!body->cutWindow()->isVisible());
    // Goes through all top-level widgets and not just the known ones, so a dialog or message box
    // left open is found as well.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->metaObject()->className()));
}

void TestBody::destroyingDuringRunStopsTheExecutor()
{
    testsupport::ScriptedServer server;
    auto body = makeReadyBody(server);
    QVERIFY(body);
    fill(*body, { QStringLiteral("A"), QStringLiteral("B") });
    body->Go->click();
    // Waits until the executor has really begun with the first entry, since the window is to be
    // destroyed in the middle of a run.
    QTRY_COMPARE(body->entryForm(0)->styleSheet(), green);
    {
        MessageCatcher catcher;
        body.reset();
    }
    // Qt prints a warning that names the thread when one is destroyed while it runs or is used
    // from the wrong side. No such message may come while the window goes.
    for (const QString& m : MessageCatcher::messages)
        QVERIFY2(!m.contains(QLatin1String("thread"), Qt::CaseInsensitive), qPrintable(m));
}

namespace {

// The values lists of every entry, as the files keep them.
QVector<QStringList> valuesOf(const ScheduleList& list)
{
    // Ids and marks belong to the list and are not in these strings, so two snapshots are equal
    // whenever the entries' values are.
    QVector<QStringList> values;
    for (int i = 0; i < list.size(); ++i)
        values.append(list.at(i).getValues());
    return values;
}

void clearSettings()
{
    // The two names have to be the pair the program keeps its settings under. The temporary object
    // writes the change out when it is destroyed at the end of this line, so the next window
    // starts from empty settings.
    QSettings(QStringLiteral("Tarvoq"), QStringLiteral("tarvoq")).clear();
}

// A schedule file of entries with these sample IDs.
void writeSchedule(const QString& name, const QStringList& ids)
{
    // Written without a window: the entries have the values of new ones apart from their sample
    // IDs. As in fill(), the check at the end leaves this helper and not the calling test.
    QVector<EntryValue> values;
    for (const QString& id : ids) {
        EntryValue v = EntryValue::newEntry();
        v.sampleId = id;
        values.append(v);
    }
    Csv csv;
    QVERIFY(csv.writeCsv(name, values));
}

} // namespace

// Each kind of change of the schedule [A, B, C], written as a word.
void TestBody::undoRedoRestoresEveryValue_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("edit of a field") << QStringLiteral("edit");
    QTest::newRow("insert at the top") << QStringLiteral("top");
    QTest::newRow("insert at the bottom") << QStringLiteral("bottom");
    QTest::newRow("delete by cut") << QStringLiteral("cut");
    QTest::newRow("move up from the cut buffer") << QStringLiteral("up");
    QTest::newRow("move down from the cut buffer") << QStringLiteral("down");
    QTest::newRow("come back at the bottom") << QStringLiteral("back");
    QTest::newRow("load clearing the schedule") << QStringLiteral("load");
    QTest::newRow("load appending") << QStringLiteral("append");
    QTest::newRow("clear") << QStringLiteral("clear");
}

void TestBody::undoRedoRestoresEveryValue()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("two.csv"));
    writeSchedule(file, { QStringLiteral("L1"), QStringLiteral("L2") });

    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    // A moved entry comes from the cut buffer.
    body->entryForm(1)->Cut->click();
    // B is back below A, so the order is A, B, C again, but B has been through the cut buffer and
    // the undo stack holds both moves.
    body->entryForm(0)->InsertDown->click();
    const QVector<QStringList> before = valuesOf(body->schedule());
    const QStringList cutBefore = sampleIds(body->cutBufferEntries());
    const int steps = body->undoStack()->count();

    if (change == QLatin1String("edit")) {
        body->entryForm(1)->SampleId->setText(QStringLiteral("B2"));
    } else if (change == QLatin1String("top")) {
        body->NewAtTop->click();
    } else if (change == QLatin1String("bottom")) {
        body->NewAtBottom->click();
    } else if (change == QLatin1String("cut")) {
        body->entryForm(0)->Cut->click();
    } else if (change == QLatin1String("up") || change == QLatin1String("down")
        || change == QLatin1String("back")) {
        // These three need something in the cut buffer, so C is cut first and the state after that
        // cut is what undo has to give back. The common part below compares with the state before
        // the cut, which is why this branch does its own checks and returns.
        body->entryForm(2)->Cut->click();
        body->undoStack()->setClean();
        const QVector<QStringList> cutOnce = valuesOf(body->schedule());
        // With A and B left, "up" gives C, A, B, "down" gives A, C, B and "back" gives A, B, C.
        if (change == QLatin1String("up"))
            body->entryForm(0)->InsertUp->click();
        else if (change == QLatin1String("down"))
            body->entryForm(0)->InsertDown->click();
        else
            body->ComeBack->click();
        const QVector<QStringList> after = valuesOf(body->schedule());
        QVERIFY(after != cutOnce);
        body->undoStack()->undo();
        QCOMPARE(valuesOf(body->schedule()), cutOnce);
        QCOMPARE(sampleIds(body->cutBufferEntries()), QStringList { QStringLiteral("C") });
        body->undoStack()->redo();
        QCOMPARE(valuesOf(body->schedule()), after);
        QVERIFY(body->cutBufferEntries().isEmpty());
        return;
    } else if (change == QLatin1String("load") || change == QLatin1String("append")) {
        // Ticked, the load moves A, B and C to the cut buffer first. Unticked, L1 and L2 go below
        // them.
        body->ClearOnLoad->setChecked(change == QLatin1String("load"));
        body->openScheduleFile(file);
    } else if (change == QLatin1String("clear")) {
        body->Clear->click();
    }
    const QVector<QStringList> after = valuesOf(body->schedule());
    const QStringList cutAfter = sampleIds(body->cutBufferEntries());
    QVERIFY(after != before);
    // A load that clears, or a clear, moves several entries between two lists and still has to be
    // one step, or a single undo would leave the schedule half restored.
    QCOMPARE(body->undoStack()->count(), steps + 1);

    body->undoStack()->undo();
    QCOMPARE(valuesOf(body->schedule()), before);
    QCOMPARE(sampleIds(body->cutBufferEntries()), cutBefore);
    // The view is scrolled through as well, since undo changes the list underneath forms that are
    // already shown.
    QCOMPARE(scrollThrough(body->scheduleView(), sampleIdOf), sampleIds(body->schedule()));
    body->undoStack()->redo();
    QCOMPARE(valuesOf(body->schedule()), after);
    QCOMPARE(sampleIds(body->cutBufferEntries()), cutAfter);
    QCOMPARE(scrollThrough(body->scheduleView(), sampleIdOf), sampleIds(body->schedule()));
    // Applying undo and redo records nothing new.
    QCOMPARE(body->undoStack()->count(), steps + 1);
    QCOMPARE(body->undoStack()->index(), steps + 1);
}

void TestBody::typingIntoOneEntryIsOneUndoStep()
{
    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B") });
    // Edits of one entry merge only while no other change comes between.
    body->entryForm(0)->SampleId->setText(QStringLiteral("A0"));
    // The change of A just made stands between the edits fill() made to B and the typing below.
    // Without it the typing could join those older edits, and one undo would take back more than
    // "xyz".
    const QVector<QStringList> before = valuesOf(body->schedule());
    const int steps = body->undoStack()->count();
    QLineEdit* field = body->entryForm(1)->SampleId;
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("xyz"));
    QCOMPARE(body->schedule().at(1).sampleId, QStringLiteral("Bxyz"));
    // Three keys, three changes of the value, one step.
    QCOMPARE(body->undoStack()->count(), steps + 1);
    body->undoStack()->undo();
    QCOMPARE(valuesOf(body->schedule()), before);
    QCOMPARE(body->entryForm(1)->SampleId->text(), QStringLiteral("B"));
    // Another entry's edit is a step of its own.
    body->undoStack()->redo();
    body->entryForm(0)->SampleId->setText(QStringLiteral("A2"));
    QCOMPARE(body->schedule().at(1).sampleId, QStringLiteral("Bxyz"));
    QCOMPARE(body->undoStack()->count(), steps + 2);
}

void TestBody::runMarksAreNotUndoable()
{
    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B") });
    // fill() has changed the schedule. Declaring this state clean lets the last check tell whether
    // the marks and the note have changed it again.
    body->undoStack()->setClean();
    const int steps = body->undoStack()->count();
    body->schedule().setMark(0, ScheduleList::Running);
    body->schedule().markEnded(0, ScheduleList::Finished, QDateTime::currentDateTime());
    body->schedule().setNote(1, QStringLiteral("late"));
    body->schedule().clearMarks();
    QCOMPARE(body->undoStack()->count(), steps);
    QVERIFY(!body->isScheduleModified());
}

// When the question comes: after which change, before which action.
void TestBody::unsavedQuestion_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("asked");

    // Seven kinds of change with each of three actions, and the appending load after them, make 22
    // rows.
    for (const QString& action :
        { QStringLiteral("new"), QStringLiteral("load clearing"), QStringLiteral("close") }) {
        QTest::addRow("nothing changed, %s", qPrintable(action))
            << QStringLiteral("none") << action << false;
        QTest::addRow("edited, %s", qPrintable(action)) << QStringLiteral("edit") << action << true;
        QTest::addRow("entry added, %s", qPrintable(action))
            << QStringLiteral("bottom") << action << true;
        QTest::addRow("saved after the edit, %s", qPrintable(action))
            << QStringLiteral("edit, save") << action << false;
        QTest::addRow("edit undone, %s", qPrintable(action))
            << QStringLiteral("edit, undo") << action << false;
        QTest::addRow("loaded, %s", qPrintable(action))
            << QStringLiteral("load") << action << false;
        QTest::addRow("marks of a run only, %s", qPrintable(action))
            << QStringLiteral("marks") << action << false;
    }
    // Appending takes nothing away from the schedule, so there is nothing to ask even with unsaved
    // changes.
    QTest::newRow("edited, load appending")
        << QStringLiteral("edit") << QStringLiteral("load appending") << false;
}

void TestBody::unsavedQuestion()
{
    QFETCH(QString, change);
    QFETCH(QString, action);
    QFETCH(bool, asked);
    clearSettings();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("start.csv"));
    writeSchedule(file, { QStringLiteral("A"), QStringLiteral("B") });

    auto body = makeBody();
    body->openScheduleFile(file);
    QVERIFY(!body->isScheduleModified());
    // "edit, undo" is done as two steps in turn. "none" matches no branch below and leaves the
    // schedule as it was loaded.
    const QStringList steps = change.split(QStringLiteral(", "));
    for (const QString& step : steps) {
        if (step == QLatin1String("edit")) {
            body->entryForm(0)->SampleId->setText(QStringLiteral("A2"));
        } else if (step == QLatin1String("bottom")) {
            body->NewAtBottom->click();
        } else if (step == QLatin1String("save")) {
            QMetaObject::invokeMethod(body.get(), "save", Qt::DirectConnection);
        } else if (step == QLatin1String("undo")) {
            body->undoStack()->undo();
        } else if (step == QLatin1String("load")) {
            body->openScheduleFile(file);
        } else if (step == QLatin1String("marks")) {
            body->schedule().setMark(1, ScheduleList::Failed);
        }
    }
    // A later save or undo in the same row makes the schedule unmodified again, so just the rows
    // ending with an edit or a new entry count as changed.
    QCOMPARE(body->isScheduleModified(),
        change == QLatin1String("edit") || change == QLatin1String("bottom"));

    QSignalSpy closed(body.get(), &Body::closed);
    if (action == QLatin1String("new")) {
        QMetaObject::invokeMethod(body.get(), "newSchedule", Qt::DirectConnection);
        // While the question is open the entries stay. Without a question the schedule is emptied
        // at once.
        QCOMPARE(body->schedule().isEmpty(), !asked);
    } else if (action.startsWith(QLatin1String("load"))) {
        body->ClearOnLoad->setChecked(action == QLatin1String("load clearing"));
        body->LoadSchedule->click();
        // The file dialog and the question exclude each other: the dialog may come up only when
        // nothing has to be asked.
        QCOMPARE(scheduleDialog(*body)->isVisible(), !asked);
        scheduleDialog(*body)->hide();
    } else {
        body->close();
        QCOMPARE(closed.count(), asked ? 0 : 1);
        QCOMPARE(body->isVisible(), asked);
    }
    QCOMPARE(body->unsavedQuestion() != nullptr, asked);
    if (!asked)
        return;
    QVERIFY(body->unsavedQuestion()->isVisible());
    QVERIFY(!body->unsavedQuestion()->isModal());
    // Cancel leaves everything as it was.
    const QVector<QStringList> values = valuesOf(body->schedule());
    body->unsavedQuestion()->button(QMessageBox::Cancel)->click();
    // The question goes away through the event loop, so its end is waited for before the schedule
    // is looked at.
    QTRY_VERIFY(!body->unsavedQuestion());
    QCOMPARE(valuesOf(body->schedule()), values);
    QCOMPARE(closed.count(), 0);
    QVERIFY(body->isScheduleModified());
}

// The answers to the question on closing a changed schedule.
void TestBody::closingWithChangesWaitsForAnAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    // The sample ID the file holds in the end: A2 only if the edit was written, A as the file was
    // made at first.
    QTest::addColumn<QStringList>("inFile");

    QTest::newRow("save writes the file, then closes")
        << QStringLiteral("save") << true << QStringList { QStringLiteral("A2") };
    QTest::newRow("discard closes without writing")
        << QStringLiteral("discard") << true << QStringList { QStringLiteral("A") };
    QTest::newRow("cancel stays open")
        << QStringLiteral("cancel") << false << QStringList { QStringLiteral("A") };
}

void TestBody::closingWithChangesWaitsForAnAnswer()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(QStringList, inFile);
    clearSettings();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("one.csv"));
    writeSchedule(file, { QStringLiteral("A") });

    auto body = makeBody();
    body->openScheduleFile(file);
    body->entryForm(0)->SampleId->setText(QStringLiteral("A2"));
    QSignalSpy closed(body.get(), &Body::closed);
    body->close();
    QVERIFY(body->unsavedQuestion());
    const QMessageBox::StandardButton button = answer == QLatin1String("save") ? QMessageBox::Save
        : answer == QLatin1String("discard") ? QMessageBox::Discard
                                             : QMessageBox::Cancel;
    body->unsavedQuestion()->button(button)->click();
    // No event is handled between the click and this count, so the answer, writing the file
    // included, has to be carried out within the click.
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(body->isVisible(), !closes);

    // The file on disk is read and not the window, since it alone shows whether the answer wrote
    // anything.
    QVector<EntryValue> back;
    Csv csv;
    QVERIFY(csv.readCsv(file, back));
    QStringList ids;
    for (const EntryValue& v : back)
        ids.append(v.sampleId);
    QCOMPARE(ids, inFile);
}

void TestBody::saveAddsCsvSuffix_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");

    QTest::newRow("bare name gets .csv") << QStringLiteral("name") << QStringLiteral("name.csv");
    QTest::newRow(".csv stays") << QStringLiteral("name.csv") << QStringLiteral("name.csv");
    QTest::newRow("another suffix stays")
        << QStringLiteral("name.txt") << QStringLiteral("name.txt");
}

void TestBody::saveAddsCsvSuffix()
{
    QFETCH(QString, given);
    QFETCH(QString, written);
    clearSettings();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto body = makeBody();
    fill(*body, { QStringLiteral("A") });
    QVERIFY(body->isScheduleModified());
    body->SaveSchedule->click();
    emit scheduleDialog(*body)->fileSelected(dir.filePath(given));

    QVERIFY(QFileInfo::exists(dir.filePath(written)));
    // The whole folder is compared, so a second file left under the bare name would fail this too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { written });
    QCOMPARE(body->ScheduleFile->text(), dir.filePath(written));
    QVERIFY(!body->isScheduleModified());
}

void TestBody::recentFilesAndFolderAreKept()
{
    clearSettings();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QStringList names;
    QSize saved;
    for (int i = 0; i < 10; ++i) {
        // Each file goes in front of the earlier ones: names runs from s9 down to s0, the order in
        // which recent files are expected. The paths are made absolute, as the window's list has
        // them.
        names.prepend(QFileInfo(dir.filePath(QStringLiteral("s%1.csv").arg(i))).absoluteFilePath());
        writeSchedule(names.first(), { QStringLiteral("E%1").arg(i) });
    }
    {
        auto body = makeBody();
        // Opens s0 first and s9 last.
        for (int i = 9; i >= 0; --i)
            body->openScheduleFile(names.at(i));
        // The newest file is opened again: it stays once, at the top.
        body->openScheduleFile(names.first());
        // Ten files were opened and eight are kept, s9 down to s2.
        QCOMPARE(Body::recentFiles(), names.mid(0, 8));
        auto* recent = body->findChild<QMenu*>(QStringLiteral("RecentMenu"));
        QVERIFY(recent);
        QCOMPARE(recent->actions().size(), 8);
        // The dialog opens in the current schedule's folder.
        const QString inSub = dir.filePath(QStringLiteral("sub/x.csv"));
        writeSchedule(inSub, { QStringLiteral("X") });
        body->openScheduleFile(inSub);
        QCOMPARE(QDir(scheduleDialog(*body)->directory()).canonicalPath(),
            QDir(dir.filePath(QStringLiteral("sub"))).canonicalPath());
        body->resize(body->width() + 40, body->height() + 30);
        saved = body->size();
        // Nothing was edited after the last load, so the window closes without a question and its
        // size is kept for the next one.
        body->close();
    }
    // A new window starts in the last folder and with the last size, and
    // Open Recent loads the file.
    auto body = makeBody();
    QCOMPARE(QDir(scheduleDialog(*body)->directory()).canonicalPath(),
        QDir(dir.filePath(QStringLiteral("sub"))).canonicalPath());
    // The size is kept as far as the screen has room for it (the offscreen
    // screen is smaller than the window's least size).
    const QSize room = QGuiApplication::primaryScreen()->availableSize();
    // First cut down to the screen, then raised to the least size. With 1500 x 1000 saved, a
    // screen of 800 x 600 and a minimum of 1200 x 700, for example, the window opens at 1200 x
    // 700.
    QCOMPARE(body->size(), saved.boundedTo(room).expandedTo(body->minimumSize()));
    auto* recent = body->findChild<QMenu*>(QStringLiteral("RecentMenu"));
    QVERIFY(recent);
    // x.csv was opened last and is the first in the menu, so the second is s9.csv with its entry
    // E9.
    recent->actions().at(1)->trigger();
    QCOMPARE(sampleIds(body->schedule()), QStringList { QStringLiteral("E9") });
    // Keeps the folder, size and file list from windows of later tests. A failed check above
    // returns before this line, so tests that depend on the settings also empty them at their
    // start.
    clearSettings();
}

void TestBody::menusReachTheButtons()
{
    clearSettings();
    auto body = makeBody();
    QVERIFY(body->menuBar());
    QCOMPARE(body->layout()->menuBar(), body->menuBar());
    const auto action
        = [&body](const char* name) { return body->findChild<QAction*>(QLatin1String(name)); };
    // Compared with Qt's standard keys and not with fixed letters, because these differ between
    // platforms.
    QCOMPARE(action("ActionNew")->shortcut(), QKeySequence(QKeySequence::New));
    QCOMPARE(action("ActionOpen")->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(action("ActionSave")->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(action("ActionUndo")->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(action("ActionStart")->shortcut(), QKeySequence(Qt::Key_F5));
    // Save As has a key on every desktop, also where the platform binds none.
    QVERIFY(action("ActionSaveAs")
                ->shortcuts()
                .contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    QVERIFY(action("ActionQuit"));
    QVERIFY(action("ActionRedo"));
    // Each resume choice says what it does.
    QSet<QString> tips;
    for (const QRadioButton* choice :
        { body->ResumeFromHere, body->ResumeFromInit, body->ResumeFromNext })
        tips.insert(choice->toolTip());
    // A set drops equal texts, so three are left only if all differ. The next check rules out that
    // one of them is empty.
    QCOMPARE(tips.size(), 3);
    QVERIFY(!tips.contains(QString()));
    QVERIFY(action("ActionCheck"));
    QVERIFY(action("ActionStop"));
    QVERIFY(action("ActionStopAfter"));
    QVERIFY(action("ActionResume"));
    // The run's actions are enabled exactly while their buttons are.
    for (const auto& [name, button] : { std::pair { "ActionStart", body->Go },
             std::pair { "ActionStop", body->Stop }, std::pair { "ActionResume", body->Resume } }) {
        QCOMPARE(action(name)->isEnabled(), button->isEnabled());
        // The button is switched by hand, with no run going on, to show that the action follows
        // the button itself.
        button->setEnabled(!button->isEnabled());
        QCOMPARE(action(name)->isEnabled(), button->isEnabled());
    }
    for (const char* name : { "ActionCut", "ActionCopy", "ActionPaste", "ActionDelete",
             "ActionMoveUp", "ActionMoveDown" })
        QVERIFY2(action(name), name);

    fill(*body, { QStringLiteral("A") });
    body->NewAtTop->click();
    QVERIFY(action("ActionUndo")->isEnabled());
    action("ActionUndo")->trigger();
    QCOMPARE(sampleIds(body->schedule()), QStringList { QStringLiteral("A") });
    action("ActionRedo")->trigger();
    QCOMPARE(body->schedule().size(), 2);

    action("ActionOpen")->trigger();
    // The schedule has unsaved entries, so Open asks before it shows the dialog. Discard then goes
    // on with the action that was asked for.
    QVERIFY(body->unsavedQuestion());
    body->unsavedQuestion()->button(QMessageBox::Discard)->click();
    QVERIFY(scheduleDialog(*body)->isVisible());
    QCOMPARE(scheduleDialog(*body)->acceptMode(), QFileDialog::AcceptOpen);
    scheduleDialog(*body)->hide();

    action("ActionSaveAs")->trigger();
    QCOMPARE(scheduleDialog(*body)->acceptMode(), QFileDialog::AcceptSave);
    scheduleDialog(*body)->hide();
}

void TestBody::editMenuActsOnTheFocusedEntry_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("focused");
    QTest::addColumn<QStringList>("schedule");
    QTest::addColumn<QStringList>("cutBuffer");

    const QStringList none;
    QTest::newRow("move up") << "ActionMoveUp" << 1 << QStringList { "B", "A", "C" } << none;
    QTest::newRow("move up at the top does nothing")
        << "ActionMoveUp" << 0 << QStringList { "A", "B", "C" } << none;
    QTest::newRow("move down") << "ActionMoveDown" << 1 << QStringList { "A", "C", "B" } << none;
    QTest::newRow("move down at the bottom does nothing")
        << "ActionMoveDown" << 2 << QStringList { "A", "B", "C" } << none;
    // Deleted entries do not go to the cut buffer, in contrast to the row for cut below. The test
    // gets them back by undo.
    QTest::newRow("delete") << "ActionDelete" << 1 << QStringList { "A", "C" } << none;
    QTest::newRow("cut") << "ActionCut" << 2 << QStringList { "A", "B" } << QStringList { "C" };
    QTest::newRow("copy") << "ActionCopy" << 0 << QStringList { "A", "B", "C" }
                          << QStringList { "A" };
    QTest::newRow("no entry focused does nothing")
        << "ActionDelete" << -1 << QStringList { "A", "B", "C" } << none;
}

void TestBody::editMenuActsOnTheFocusedEntry()
{
    QFETCH(QString, action);
    QFETCH(int, focused);
    QFETCH(QStringList, schedule);
    QFETCH(QStringList, cutBuffer);
    clearSettings();
    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    const QVector<EntryValue> before = body->schedule().values();
    // Focus is given only in an active window, and the focused form is what tells the Edit menu
    // its entry.
    QApplication::setActiveWindow(body.get());
    // An index of -1 puts the focus on Go, outside of all entry forms, so that no entry is
    // selected.
    if (focused >= 0)
        body->entryForm(focused)->setFocus();
    else
        body->Go->setFocus();
    QCOMPARE(body->selectedEntries(), focused >= 0 ? QVector<int> { focused } : QVector<int> {});

    auto* act = body->findChild<QAction*>(action);
    QVERIFY(act);
    act->trigger();
    QCOMPARE(sampleIds(body->schedule()), schedule);
    QCOMPARE(sampleIds(body->cutBufferEntries()), cutBuffer);
    if (action == QLatin1String("ActionCopy"))
        QVERIFY(QApplication::clipboard()->text().contains(QLatin1Char('\t')));

    // One step of undo gives back the schedule as it was, values and all.
    if (schedule != QStringList { "A", "B", "C" }) {
        // Done only for rows that changed the schedule. In the others undo would take back the
        // last step of fill() and not the action.
        body->undoStack()->undo();
        QCOMPARE(body->schedule().values(), before);
        QVERIFY(body->cutBufferEntries().isEmpty());
    }
}

void TestBody::tableIsASecondViewKeptAcrossSessions()
{
    clearSettings();
    {
        auto body = makeBody();
        fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
        // The entry forms are the default; the table is built when first asked for.
        QVERIFY(!body->isTableShown());
        QVERIFY(!body->scheduleTable());
        auto* toggle = body->findChild<QAction*>(QStringLiteral("ActionTableView"));
        QVERIFY(toggle);
        toggle->trigger();
        QVERIFY(body->isTableShown());
        QVERIFY(body->MainScroll->isHidden());
        QCOMPARE(body->scheduleTable()->model()->rowCount(), 3);

        // The Edit menu acts on the rows selected in the table, as one undo step.
        const QVector<EntryValue> before = body->schedule().values();
        // Two rows that are not neighbours: taking out the first moves the other up, so a delete
        // that went by stale row numbers would take out the wrong entry.
        body->scheduleTable()->selectRows({ 0, 2 });
        QCOMPARE(body->selectedEntries(), (QVector<int> { 0, 2 }));
        body->findChild<QAction*>(QStringLiteral("ActionDelete"))->trigger();
        QCOMPARE(sampleIds(body->schedule()), QStringList { QStringLiteral("B") });
        body->undoStack()->undo();
        QCOMPARE(body->schedule().values(), before);
        // The two selected entries move as a block past C, which gives C, A, B. The selection goes
        // along and is then rows 1 and 2, so the action can be repeated.
        body->scheduleTable()->selectRows({ 0, 1 });
        body->findChild<QAction*>(QStringLiteral("ActionMoveDown"))->trigger();
        QCOMPARE(sampleIds(body->schedule()),
            (QStringList { QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B") }));
        QCOMPARE(body->selectedEntries(), (QVector<int> { 1, 2 }));
        body->undoStack()->undo();
        QCOMPARE(body->schedule().values(), before);
        // An emptied stack counts as clean, so close() is not held up by the question about
        // unsaved changes.
        body->undoStack()->clear();
        body->close();
    }
    // The next window opens with the table, and the toggle brings the forms back.
    auto body = makeBody();
    QVERIFY(body->isTableShown());
    body->findChild<QAction*>(QStringLiteral("ActionTableView"))->trigger();
    QVERIFY(!body->isTableShown());
    QVERIFY(!body->MainScroll->isHidden());
    clearSettings();
}

void TestBody::pasteBringsBackTheNewestCutEntryBelowTheFocusedOne()
{
    clearSettings();
    auto body = makeBody();
    fill(*body, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    QApplication::setActiveWindow(body.get());
    const auto trigger
        = [&body](const char* name) { body->findChild<QAction*>(QLatin1String(name))->trigger(); };
    body->entryForm(2)->setFocus();
    trigger("ActionCut");
    const QVector<EntryValue> cut = body->schedule().values();
    // C was cut from the bottom and the focus is now on A, so Paste has to go by the focus and not
    // by the place C came from.
    body->entryForm(0)->setFocus();
    trigger("ActionPaste");
    QCOMPARE(sampleIds(body->schedule()),
        (QStringList { QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B") }));
    QVERIFY(body->cutBufferEntries().isEmpty());
    // One step of undo puts it back into the cut buffer.
    body->undoStack()->undo();
    QCOMPARE(body->schedule().values(), cut);
    QCOMPARE(sampleIds(body->cutBufferEntries()), QStringList { QStringLiteral("C") });
    // With the cut buffer empty, Paste changes nothing.
    body->undoStack()->undo();
    // The first undo took back the paste and the one above the cut, so C is in the schedule again.
    // Emptying the cut buffer here makes sure Paste finds nothing to insert.
    body->cutBufferEntries().takeAll();
    const QVector<EntryValue> before = body->schedule().values();
    const int steps = body->undoStack()->count();
    trigger("ActionPaste");
    QCOMPARE(body->schedule().values(), before);
    QCOMPARE(body->undoStack()->count(), steps);
}

void TestBody::dockPlacesAreKeptAcrossSessions()
{
    clearSettings();
    {
        auto body = makeBody();
        QTRY_VERIFY(body->logDock()->isVisible());
        // The log starts at the bottom, as initialState() shows, so the top is a place only a kept
        // layout can give the next window.
        body->addDockWidget(Qt::TopDockWidgetArea, body->logDock());
        body->close();
    }
    auto body = makeBody();
    QCOMPARE(body->dockWidgetArea(body->logDock()), Qt::TopDockWidgetArea);
    // The dock that was not moved has to stay where it was, next to one that was.
    QCOMPARE(body->dockWidgetArea(body->statusDock()), Qt::BottomDockWidgetArea);
    clearSettings();
}

// Makes main() with an application object and runs the class's tests. The include after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestBody)
#include "tst_body.moc"
