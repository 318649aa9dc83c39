// The main window's layout at a real desktop's size: whole entries, status
// texts that never widen the window, the table's use of the room, readable
// state words and colours, the title and where the side windows open.
#include "bodytestsupport.h"

#include "exec/runsession.h"
#include "schedule/schedulelist.h"
#include "ui/body.h"
#include "ui/checkwindow.h"
#include "ui/entrylistview.h"
#include "ui/execctrl.h"
#include "ui/historywindow.h"
#include "ui/oneblock.h"
#include "ui/oneblocks.h"
#include "ui/scheduleedit.h"
#include "ui/scheduletable.h"

#include <QDockWidget>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

// Q_INIT_RESOURCE declares a function by itself, so it must expand outside any namespace; that is
// why this stands apart from the helpers below.
static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

// Test columns hold their values through Qt's meta-type system, so an enum used as a column type,
// as RunSession::Outcome is in statusLineTakesTheOutcomesColour_data, must be declared before that
// use and outside the unnamed namespace.
Q_DECLARE_METATYPE(ScheduleList::Mark)
Q_DECLARE_METATYPE(RunSession::Outcome)

namespace {

QSettings windowSettings()
{
    return QSettings(QStringLiteral("Tarvoq"), QStringLiteral("tarvoq"));
}

// The relative luminance of a colour, as contrast ratios are reckoned.
double luminance(const QColor& c)
{
    // Turns a 0 to 255 channel value into linear light: a straight line near black, a power curve
    // above it. For example 176 becomes about 0.43 and 192 about 0.53.
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the two colours does not matter. The result runs from 1 for equal colours to 21 for
// black on white, and the 0.05 keeps the divisor above zero.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// All three limits must hold, so black fails on its red channel, and white or orange on its green
// one.
bool isReddish(const QColor& c)
{
    return c.red() > 120 && c.green() < 80 && c.blue() < 80;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. init and cleanup run around every row, so no row may count on settings or windows
// left by another.
class TestWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeEntryFitsTheWindow_data();
    void wholeEntryFitsTheWindow();
    void longStatusLeavesTheWidth_data();
    void longStatusLeavesTheWidth();
    void restoredGeometryIsClippedToTheScreen_data();
    void restoredGeometryIsClippedToTheScreen();
    void stateWordsShowWhole_data();
    void stateWordsShowWhole();
    void captionsShowWhole();
    void doneGreyKeepsDisabledFieldsReadable_data();
    void doneGreyKeepsDisabledFieldsReadable();
    void statusLineTakesTheOutcomesColour_data();
    void statusLineTakesTheOutcomesColour();
    void progressSaysNothingBeforeARun();
    void titleNamesTheFileAndMarksChanges();
    void tableFillsTheWindow();
    void sidePanelIsANarrowForm_data();
    void sidePanelIsANarrowForm();
    void sideWindowsOpenOverTheMainWindow_data();
    void sideWindowsOpenOverTheMainWindow();

private:
    // Kept out of the slots so that Qt Test does not take it for a test.
    std::unique_ptr<Body> makeBody(const QSize& size = QSize(1920, 1000));
};

void TestWindowLayout::initTestCase()
{
    initResources();
    // Sends the standard paths to Qt's test locations. It has to come before the first window, so
    // that nothing looks up the user's own folders first.
    QStandardPaths::setTestModeEnabled(true);
    // A desktop's usual font; the offscreen platform's own is larger.
    QFont font = QApplication::font();
    // Set before any widget exists, because the width checks below measure text in the font the
    // widgets take from the application.
    font.setPointSize(9);
    QApplication::setFont(font);
}

void TestWindowLayout::init()
{
    // Geometry kept from an earlier row would otherwise be there for the next window to restore.
    windowSettings().clear();
    bodytest::loadReferenceData({ QStringLiteral("CONNECT_TO_ORVO 0") });
}

void TestWindowLayout::cleanup()
{
    windowSettings().clear();
}

// Returns a window that is already on screen, or null if it was not exposed in time. Callers must
// check the pointer themselves, since a QVERIFY in here could only leave this function, not the
// test. An invalid size, QSize(), skips the resize, so the window keeps the geometry it chose
// itself.
std::unique_ptr<Body> TestWindowLayout::makeBody(const QSize& size)
{
    auto body = std::make_unique<Body>();
    if (size.isValid())
        body->resize(size);
    body->show();
    if (!QTest::qWaitForWindowExposed(body.get()))
        return nullptr;
    return body;
}

void TestWindowLayout::wholeEntryFitsTheWindow_data()
{
    QTest::addColumn<int>("blocks");
    QTest::newRow("one block") << 1;
    QTest::newRow("four blocks") << 4;
}

void TestWindowLayout::wholeEntryFitsTheWindow()
{
    QFETCH(int, blocks);
    auto body = makeBody();
    QVERIFY(body);
    QCOMPARE(body->width(), 1920);
    // The schedule is empty at this point, so the new entry's form is number 0.
    body->NewAtBottom->click();
    ScheduleEdit* form = body->entryForm(0);
    QVERIFY(form);
    form->Blocks->setValue(blocks);
    QCOMPARE(form->activeBlocks()->blockCount(), blocks);
    // Layouts are redone by posted events. Without this the sizes below could be those from before
    // the block count changed.
    QCoreApplication::processEvents();

    // The form asks for no more than the view has: every field and block
    // shows without the horizontal scroll bar.
    EntryListView* view = body->scheduleView();
    // The viewport is measured rather than the view, as frame and vertical scroll bar take their
    // share of the view's width.
    const int room = view->viewport()->width();
    QVERIFY2(form->sizeHint().width() <= room,
        qPrintable(QStringLiteral("%1 > %2").arg(form->sizeHint().width()).arg(room)));
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    // Rows count from 0 up to and including the block count: with four blocks the last is row(4).
    // Its corner is mapped into the form's coordinates, as the row's own geometry is relative to
    // its direct parent.
    const QRect lastBlock(form->activeBlocks()->row(blocks)->mapTo(form, QPoint()),
        form->activeBlocks()->row(blocks)->size());
    QVERIFY(form->rect().contains(lastBlock));
}

void TestWindowLayout::longStatusLeavesTheWidth_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("the run's status") << QStringLiteral("status");
    QTest::newRow("a watchdog warning on the status panel") << QStringLiteral("warning");
}

void TestWindowLayout::longStatusLeavesTheWidth()
{
    QFETCH(QString, where);
    auto body = makeBody(QSize(1200, 900));
    QVERIFY(body);
    // The panel has to be up before the width is noted, or its appearance could be mistaken for
    // the effect of the text.
    QTRY_VERIFY(body->statusDock()->isVisible());
    const int width = body->width();
    // Checked before the text is set too, so that a failure of the same check further down can be
    // put down to the text.
    QVERIFY(body->minimumSizeHint().width() <= width);

    const QString text = QStringLiteral("Entry 12 is waiting longer than expected (estimate "
                                        "3 min 20 s): awaiting the end of the measurement. ")
                             .repeated(6);
    QLabel* label = nullptr;
    if (where == QLatin1String("status")) {
        // The signals are emitted straight from the session object, so the window reacts as in a
        // run without one being started.
        emit body->runSession()->statusChanged(text);
        label = body->findChild<QLabel*>(QStringLiteral("RunStatus"));
    } else {
        emit body->runSession()->message(text, RunSession::Warning);
        label = body->statusPanel()->findChild<QLabel*>(QStringLiteral("ErrMsg"));
    }
    QVERIFY(label);
    QCoreApplication::processEvents();
    // A top-level window grows when its layout's minimum exceeds its size, so a label that asked
    // for its full text width would show up here.
    QCOMPARE(body->width(), width);
    QVERIFY(body->minimumSizeHint().width() <= width);
    // right() is the last pixel inside the label, hence less than the parent's width and not equal
    // to it.
    QVERIFY2(label->geometry().right() < label->parentWidget()->width(),
        qPrintable(QString::number(label->geometry().right())));
    // The whole text is there to read.
    QCOMPARE(label->text(), text);
    QCOMPARE(label->toolTip(), text);
}

void TestWindowLayout::restoredGeometryIsClippedToTheScreen_data()
{
    QTest::addColumn<QRect>("saved");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // At least twice the screen each way: a 1920 x 1080 screen gives 3840 x 2160, while a small
    // 800 x 600 one gives the floor of 2600 x 1400.
    const QSize large(std::max(2600, 2 * screen.width()), std::max(1400, 2 * screen.height()));
    QTest::newRow("larger than the screen") << QRect(screen.topLeft(), large);
    QTest::newRow("larger than the screen, off to the right")
        << QRect(screen.topLeft() + QPoint(screen.width() / 2, 0), large);
}

void TestWindowLayout::restoredGeometryIsClippedToTheScreen()
{
    QFETCH(QRect, saved);
    {
        // The block ends the first window's life before the second is made, so the second can know
        // the geometry only from what was stored.
        auto body = makeBody(saved.size());
        QVERIFY(body);
        body->setGeometry(saved);
        // Makes sure that the oversized geometry was really granted; otherwise there would be
        // nothing to clip.
        QCOMPARE(body->size(), saved.size());
        body->close();
    }
    // The invalid size keeps makeBody from resizing, which would overwrite the restored geometry.
    auto body = makeBody(QSize());
    QVERIFY(body);
    // Within the screen, as far as the window's minimum lets it (the
    // offscreen screen is smaller than a desktop's).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize least = body->minimumSizeHint();
    const QString where = QStringLiteral("%1,%2 %3 x %4")
                              .arg(body->x())
                              .arg(body->y())
                              .arg(body->width())
                              .arg(body->height());
    // The larger of screen and minimum is the limit: with a screen 800 wide and a minimum of 1100,
    // a width of 1100 still passes.
    QVERIFY2(body->width() <= std::max(screen.width(), least.width()), qPrintable(where));
    QVERIFY2(body->height() <= std::max(screen.height(), least.height()), qPrintable(where));
    // The frame's corner is used rather than the window's contents, so that the title bar is on
    // the screen as well.
    QVERIFY2(screen.contains(body->frameGeometry().topLeft()), qPrintable(where));
}

void TestWindowLayout::stateWordsShowWhole_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("shownStart");
    for (const ScheduleList::Mark mark :
        { ScheduleList::Queued, ScheduleList::Running, ScheduleList::Finished,
            ScheduleList::Stopped, ScheduleList::Failed, ScheduleList::Interrupted }) {
        // The words come from markName itself, so a renamed mark is tested under its new name.
        const QString word = ScheduleList::markName(mark);
        QTest::newRow(qPrintable(word)) << word << word;
    }
    QTest::newRow("an estimate of almost an hour")
        << QStringLiteral("~59 min 59 s") << QStringLiteral("~59 min 59 s");
    QTest::newRow("a long note shows its first word whole")
        << QStringLiteral("waiting longer than expected") << QStringLiteral("waiting");
}

void TestWindowLayout::stateWordsShowWhole()
{
    QFETCH(QString, word);
    QFETCH(QString, shownStart);
    ScheduleEdit form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.setStateWord(word, QStringLiteral("tip"));
    QCoreApplication::processEvents();
    // The label may hold a shortened form of the word, so the checks work on what it shows, and
    // the start tells how much must survive.
    const QString shown = form.label_3->text();
    QVERIFY2(shown.startsWith(shownStart), qPrintable(shown));
    // Measured in the label's own font and held against its contents rectangle, which leaves out
    // frame and margins.
    const int needed = form.label_3->fontMetrics().horizontalAdvance(shown);
    QVERIFY2(needed <= form.label_3->contentsRect().width(),
        qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(form.label_3->width())));
    // What does not show is in the tooltip.
    if (shown != word)
        QVERIFY(form.label_3->toolTip().contains(word));
}

void TestWindowLayout::captionsShowWhole()
{
    ScheduleEdit form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Picks the captions by object name, such as T03 or Rem01; a name with anything after the
    // digits does not match.
    const QRegularExpression caption(QStringLiteral("^(T|Rem)\\d+$"));
    int checked = 0;
    for (QLabel* label : form.findChildren<QLabel*>(caption)) {
        // Labels hidden within the form are passed over, as the layout gives them no proper width.
        if (!label->isVisibleTo(&form) || label->text().isEmpty())
            continue;
        ++checked;
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(needed <= label->contentsRect().width(),
            qPrintable(QStringLiteral("%1 \"%2\": %3 > %4")
                           .arg(label->objectName(), label->text())
                           .arg(needed)
                           .arg(label->contentsRect().width())));
    }
    // Guards against a pass without any check, should the names change and the pattern find too
    // few labels.
    QVERIFY(checked > 20);
}

void TestWindowLayout::doneGreyKeepsDisabledFieldsReadable_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("an entry finished on screen") << QStringLiteral("run");
    QTest::newRow("a form coloured before it shows") << QStringLiteral("before");
    QTest::newRow("a form coloured while it shows") << QStringLiteral("after");
    QTest::newRow("a form coloured green, then grey") << QStringLiteral("again");
}

void TestWindowLayout::doneGreyKeepsDisabledFieldsReadable()
{
    QFETCH(QString, how);
    const QString greyStyle = QStringLiteral("background-color: rgb(176, 192, 192);");
    // Only one of the two owners is filled, depending on the row. Both live to the end of the
    // test, so the plain form pointer stays valid.
    std::unique_ptr<Body> body;
    std::unique_ptr<ScheduleEdit> own;
    ScheduleEdit* form = nullptr;
    if (how == QLatin1String("run")) {
        body = makeBody();
        QVERIFY(body);
        body->NewAtBottom->click();
        // The mark is set directly in the schedule, so here the window itself has to give the form
        // its grey.
        body->schedule().setMark(0, ScheduleList::Finished);
        form = body->entryForm(0);
    } else {
        own = std::make_unique<ScheduleEdit>();
        form = own.get();
        // The three rows differ in when the sheet arrives: before the first show, after it, or
        // after it in place of another sheet. Widgets take up their style when first shown, so the
        // order matters to the palettes read below.
        if (how == QLatin1String("before"))
            form->setStyleSheet(greyStyle);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        if (how == QLatin1String("again"))
            form->setStyleSheet(QStringLiteral("background-color: rgb(211, 255, 241);"));
        if (how != QLatin1String("before"))
            form->setStyleSheet(greyStyle);
    }
    QCoreApplication::processEvents();
    QVERIFY(form);
    QCOMPARE(form->styleSheet(), greyStyle);
    const QColor grey(176, 192, 192);
    int disabled = 0;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // A field counts as disabled also when only a parent of it is switched off.
        if (w->isEnabled() || !w->isVisibleTo(form))
            continue;
        ++disabled;
        // Labels draw with WindowText and input fields with Text, so both roles are checked on
        // each widget.
        for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text }) {
            const QColor text = w->palette().color(QPalette::Disabled, role);
            // The grey has a luminance of about 0.51. Black on it reaches about 11, but white only
            // about 1.9, so just text that is clearly darker than the grey can pass 3.0.
            QVERIFY2(contrast(text, grey) >= 3.0,
                qPrintable(QStringLiteral("%1: %2 on the grey").arg(w->objectName(), text.name())));
        }
    }
    // A new entry has fields switched off by its block set-up.
    QVERIFY(disabled > 0);
}

void TestWindowLayout::statusLineTakesTheOutcomesColour_data()
{
    QTest::addColumn<RunSession::Outcome>("outcome");
    QTest::addColumn<bool>("red");
    QTest::newRow("finished") << RunSession::Finished << false;
    QTest::newRow("stopped") << RunSession::Stopped << false;
    QTest::newRow("failed") << RunSession::Failed << true;
}

void TestWindowLayout::statusLineTakesTheOutcomesColour()
{
    QFETCH(RunSession::Outcome, outcome);
    QFETCH(bool, red);
    auto body = makeBody();
    QVERIFY(body);
    auto* label = body->findChild<QLabel*>(QStringLiteral("RunStatus"));
    QVERIFY(label);
    // The text comes first and the outcome second, so the colour read below is the one left after
    // the outcome.
    emit body->runSession()->statusChanged(QStringLiteral("The run ended."));
    emit body->runSession()->finished(outcome, 0);
    // Asks for the role the label paints its text with. Only red or not red is tested, which
    // leaves the exact shade free.
    QCOMPARE(isReddish(label->palette().color(label->foregroundRole())), red);
}

void TestWindowLayout::progressSaysNothingBeforeARun()
{
    auto body = makeBody();
    QVERIFY(body);
    // QCOMPARE treats null and empty strings as equal, so either will do.
    QCOMPARE(body->runProgress()->text(), QString());
    body->NewAtBottom->click();
    QCoreApplication::processEvents();
    QCOMPARE(body->runProgress()->text(), QString());
}

void TestWindowLayout::titleNamesTheFileAndMarksChanges()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fname = dir.filePath(QStringLiteral("night-run.csv"));
    auto body = makeBody();
    QVERIFY(body);
    // windowTitle() returns Qt's [*] placeholder as it was set; on screen it becomes an asterisk
    // only while the window is marked modified.
    QVERIFY(body->windowTitle().contains(QLatin1String("[*]")));
    QVERIFY(!body->isWindowModified());

    body->NewAtBottom->click();
    QVERIFY(body->isWindowModified());

    body->ScheduleFile->setText(fname);
    // Called by name through the meta-object, which gives false if there is no such method. The
    // direct connection means that saving is over before the next line looks for the file.
    QVERIFY(QMetaObject::invokeMethod(body.get(), "save", Qt::DirectConnection));
    QVERIFY(QFileInfo::exists(fname));
    QCOMPARE(body->windowFilePath(), fname);
    QVERIFY2(body->windowTitle().startsWith(QLatin1String("night-run.csv[*]")),
        qPrintable(body->windowTitle()));
    QVERIFY(body->windowTitle().contains(QLatin1String("Tarvoq")));
    QVERIFY(!body->isWindowModified());

    body->NewAtBottom->click();
    QVERIFY(body->isWindowModified());
    // Undoing the one step made since the save leads back to the saved state, which must count as
    // unmodified.
    body->undoStack()->undo();
    QVERIFY(!body->isWindowModified());
}

void TestWindowLayout::tableFillsTheWindow()
{
    auto body = makeBody(QSize(1600, 1000));
    QVERIFY(body);
    body->setTableShown(true);
    QCoreApplication::processEvents();
    ScheduleTable* table = body->scheduleTable();
    QVERIFY(table && table->isVisible());
    // The table takes all the central room the two button rows leave.
    const int rows = body->frame->sizeHint().height() + body->frame_2->sizeHint().height();
    // The 30 pixels allowed below are for margins and spacing: with 900 of central height and rows
    // of 80 together, room is 820 and the table needs at least 790.
    const int room = body->centralWidget()->height() - rows;
    QVERIFY2(table->height() >= room - 30,
        qPrintable(QStringLiteral("%1 of %2").arg(table->height()).arg(room)));
    // A button row taller than its hint would be taking spare height that belongs to the table.
    QVERIFY2(body->frame_2->height() <= body->frame_2->sizeHint().height(),
        qPrintable(QString::number(body->frame_2->height())));
}

void TestWindowLayout::sidePanelIsANarrowForm_data()
{
    QTest::addColumn<int>("blocks");
    QTest::newRow("one block") << 1;
    QTest::newRow("four blocks") << 4;
}

void TestWindowLayout::sidePanelIsANarrowForm()
{
    QFETCH(int, blocks);
    auto body = makeBody(QSize(1600, 1000));
    QVERIFY(body);
    body->NewAtBottom->click();
    body->setTableShown(true);
    ScheduleTable* table = body->scheduleTable();
    QVERIFY(table);
    // The pane's form belongs to the selected entry, so the row is selected before the form is
    // asked for.
    table->selectRows({ 0 });
    ScheduleEdit* form = table->entryForm();
    QVERIFY(form);
    form->Blocks->setValue(blocks);
    QCOMPARE(form->activeBlocks()->blockCount(), blocks);
    QCoreApplication::processEvents();

    // The whole form fits the pane's width: no horizontal scrolling.
    QScrollArea* area = nullptr;
    // Climbs from the form to the nearest scroll area, since a scroll area's viewport lies between
    // it and its contents.
    for (QWidget* w = form->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    QVERIFY(area);
    // The minimum is compared here, not the preferred width, as the pane may squeeze the form down
    // to that.
    QVERIFY2(form->minimumSizeHint().width() <= area->viewport()->width(),
        qPrintable(QStringLiteral("%1 > %2")
                       .arg(form->minimumSizeHint().width())
                       .arg(area->viewport()->width())));
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
    // Each label above its field.
    QVERIFY(form->T03->mapTo(form, QPoint()).y() < form->TargetElm->mapTo(form, QPoint()).y());
    // The blocks as a small table: a line per position, the titles above.
    const OneBlocks* set = form->activeBlocks();
    // Only row 0 is looked at for the titles, which stand above the first line.
    QVERIFY(set->row(0)->Rem01->mapTo(form, QPoint()).y()
        < set->row(0)->StartPos->mapTo(form, QPoint()).y());
    // Compares each line with the next, so one block gives one pair and four blocks give the pairs
    // 0-1 to 3-4. The fields must go down the form in one straight column.
    for (int i = 0; i < blocks; ++i) {
        const QPoint here = set->row(i)->StartPos->mapTo(form, QPoint());
        const QPoint next = set->row(i + 1)->StartPos->mapTo(form, QPoint());
        QVERIFY2(next.y() > here.y() && next.x() == here.x(), qPrintable(QString::number(i)));
    }
}

void TestWindowLayout::sideWindowsOpenOverTheMainWindow_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("check") << QStringLiteral("check");
    QTest::newRow("history") << QStringLiteral("history");
}

void TestWindowLayout::sideWindowsOpenOverTheMainWindow()
{
    QFETCH(QString, which);
    auto body = makeBody(QSize(1200, 800));
    QVERIFY(body);
    // Moved before the click, so that a side window placed without regard to the main one is
    // unlikely to end up over it by chance.
    body->move(300, 150);
    QWidget* window = nullptr;
    if (which == QLatin1String("check")) {
        body->Check->click();
        window = body->checkWindow();
    } else {
        body->findChild<QPushButton*>(QStringLiteral("ShowHistory"))->click();
        // Read after the click, as the window need not exist before it.
        window = body->historyWindow();
    }
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    const QPoint offset = window->frameGeometry().center() - body->frameGeometry().center();
    // Sums the distances across and down, so 2 and 2 pass while 3 and 2 do not; the small slack
    // covers rounding of the centres.
    QVERIFY2(offset.manhattanLength() <= 4,
        qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
}

// Supplies a main() with a QApplication, which the widgets need. The moc file is included because
// the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
