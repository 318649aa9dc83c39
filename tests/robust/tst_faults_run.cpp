// The main window running a schedule while its relay or its target dies, with
// the relay server and the simulated target on loopback: the window shows what
// happened, the run waits, and once things are back the user can finish it.

#include "exec/history.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "tests/common/testsupport.h"
#include "tests/ui/bodytestsupport.h"
#include "ui/body.h"
#include "ui/execctrl.h"
#include "ui/logarea.h"
#include "ui/orvo.h"
#include "ui/scheduleedit.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using bodytest::serverLines;
using testsupport::SimFixture;

static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

const QString runningStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString finishedStyle = QStringLiteral("background-color: rgb(176, 192, 192);");
const QString interruptedStyle = QStringLiteral("background-color: rgb(255, 210, 150);");
const QString flagSetStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString flagClearStyle = QStringLiteral("background-color: rgb(176, 192, 192);");

// Two entries: Cu K Quick with the standard blocks, Fe K Step with user blocks.
void addTwoEntries(Body& body)
{
    const QStringList lines {
        QStringLiteral("1|S001|Cu foil||Cu-0001.dat|Cu|K|-|-|-|Quick|Trans|Standard|XAFS|"
                       "MyBlock.prm|300|1|eV"),
        QStringLiteral("2|S002|Fe2O3 pellet|Fe foil|Fe2O3-0001.dat|Fe|K|-|-|-|Step|Trans|"
                       "Def. User|XAFS|MyBlock.prm|1,2|2|eV|6900|20|5|7000|40|0.5"),
    };
    for (const QString& line : lines) {
        bodytest::appendEntry(body, line);
    }
}

int startsSent(SimFixture& fx)
{
    return fx.targetCommands().filter(QRegularExpression(QStringLiteral("^Start$"))).size();
}

// The label of the status panel that shows whether the target is ready.
QLabel* targetReadyLabel()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* panel = qobject_cast<ExecCtrl*>(w))
            return panel->findChild<QLabel*>(QStringLiteral("TargetIsReady"));
    return nullptr;
}

} // namespace

class TestFaultsRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void relayKilledDuringRun();
    void targetKilledDuringMeasurement();
    void recoversByItself_data();
    void recoversByItself();

private:
    std::unique_ptr<Body> startLoggedIn(SimFixture& fx);
};

void TestFaultsRun::initTestCase()
{
    initResources();
}

std::unique_ptr<Body> TestFaultsRun::startLoggedIn(SimFixture& fx)
{
    return bodytest::loggedInBody(fx, {});
}

void TestFaultsRun::relayKilledDuringRun()
{
    SimFixture fx;
    QVERIFY(fx.startRelay());
    // Long enough a measurement that the relay dies in the middle of it.
    QVERIFY(fx.startTarget({ QStringLiteral("--meas-ms"), QStringLiteral("3000") }));
    auto body = startLoggedIn(fx);
    QVERIFY(body);
    addTwoEntries(*body);

    body->Go->click();
    QTRY_VERIFY_WITH_TIMEOUT(fx.targetLog().contains(QLatin1String("event _EvStartQMeas")), 10000);
    fx.killRelay();

    // The window shows the lost connection, and the run stops visibly: the
    // entry is marked interrupted and the window says where the relay went.
    QTRY_COMPARE(body->OrvoCtrl->state(), 0);
    QTRY_COMPARE(body->entryForm(0)->styleSheet(), interruptedStyle);
    QCOMPARE(body->schedule().markAt(0), ScheduleList::Interrupted);
    QCOMPARE(body->schedule().markAt(1), ScheduleList::Queued);
    QVERIFY2(body->runStatus().contains(QStringLiteral("Relay lost at entry 1")),
        qPrintable(body->runStatus()));
    QVERIFY(body->logWindow()->LogDisp->toPlainText().contains(
        QStringLiteral("Relay lost at entry 1")));
    QCOMPARE(body->CurrentNo->text(), QStringLiteral("1"));
    // The end of the measurement cannot reach the window.
    QTRY_VERIFY_WITH_TIMEOUT(
        fx.targetLog().contains(QLatin1String("not logged in, dropped: Dormik>System _EvEndQMeas")),
        10000);

    // The relay comes back; the target and the program find it by themselves.
    QVERIFY(fx.startRelay());
    QVERIFY(fx.waitForTargetLogIns(2, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(body->OrvoCtrl->state(), 2, 20000);
    QCOMPARE(body->OrvoCtrl->statusL->text(), QStringLiteral("Connected"));
    QTRY_VERIFY(fx.relayLog().contains(QLatin1String("pirsel follows the events of Dormik")));
    QCOMPARE(startsSent(fx), 1);
    // Nothing is measured behind the user's back: the redo is offered.
    QTRY_VERIFY_WITH_TIMEOUT(body->redoOffer(), 10000);
    QCOMPARE(startsSent(fx), 1);
    QPushButton* redo = nullptr;
    for (QAbstractButton* b : body->redoOffer()->buttons())
        if (b->text().startsWith(QStringLiteral("Redo")))
            redo = qobject_cast<QPushButton*>(b);
    QVERIFY(redo);
    redo->click();
    QTRY_COMPARE_WITH_TIMEOUT(body->schedule().markAt(1), ScheduleList::Finished, 20000);
    QCOMPARE(body->schedule().markAt(0), ScheduleList::Finished);
    QCOMPARE(body->entryForm(1)->styleSheet(), finishedStyle);
    QCOMPARE(body->CurrentNo->text(), QStringLiteral("2"));
    QCOMPARE(startsSent(fx), 3);
    const QStringList cmds = fx.targetCommands();
    QCOMPARE(cmds.filter(QRegularExpression(QStringLiteral("^SelectAtom "))),
        (QStringList { QStringLiteral("SelectAtom 29"), QStringLiteral("SelectAtom 29"),
            QStringLiteral("SelectAtom 26") }));
    QVERIFY(!fx.targetLog().contains(QLatin1String("Er:")));

    // Two log-ins later, no key of the program's is in its log window or the relay's log.
    const QString shown = body->logWindow()->LogDisp->toPlainText();
    QCOMPARE(shown.count(QStringLiteral("sending key [pirsel]")), 2);
    for (const QString& key : fx.keys(QStringLiteral("pirsel"))) {
        QVERIFY(!shown.contains(key));
        QVERIFY(!fx.relayLog().contains(key));
    }
}

void TestFaultsRun::targetKilledDuringMeasurement()
{
    SimFixture fx;
    QVERIFY(fx.startRelay());
    // A measurement that would outlast the test: only its target's death ends it.
    QVERIFY(fx.startTarget({ QStringLiteral("--meas-ms"), QStringLiteral("60000") }));
    auto body = startLoggedIn(fx);
    QVERIFY(body);
    QLabel* readyLabel = targetReadyLabel();
    QVERIFY(readyLabel);
    QTRY_COMPARE(readyLabel->styleSheet(), flagSetStyle);
    addTwoEntries(*body);
    QSignalSpy ready(body.get(), &Body::setTargetIsReady);
    QSignalSpy stops(body.get(), &Body::stopExec);

    body->Go->click();
    QTRY_VERIFY_WITH_TIMEOUT(fx.targetLog().contains(QLatin1String("event _EvStartQMeas")), 10000);
    fx.killTarget();

    // The relay's Disconnected event lowers the ready flag; the client stays
    // connected, and the entry is interrupted at once, visibly.
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(ready.first().first().toBool(), false);
    QTRY_COMPARE(readyLabel->styleSheet(), flagClearStyle);
    QCOMPARE(body->OrvoCtrl->state(), 2);
    QTRY_COMPARE(body->schedule().markAt(0), ScheduleList::Interrupted);
    QCOMPARE(body->entryForm(0)->styleSheet(), interruptedStyle);
    QVERIFY2(body->runStatus().contains(QStringLiteral("left the relay")),
        qPrintable(body->runStatus()));
    QVERIFY(body->logWindow()->LogDisp->toPlainText().contains(QStringLiteral("left the relay")));
    QCOMPARE(stops.count(), 1);
    QCOMPARE(startsSent(fx), 1);

    // A target that comes back is ready again; the entry is measured anew
    // after a countdown the user may cut short or call off.
    QVERIFY(fx.startTarget());
    QTRY_COMPARE(ready.count(), 2);
    QCOMPARE(ready.last().first().toBool(), true);
    QTRY_COMPARE(readyLabel->styleSheet(), flagSetStyle);
    QTRY_VERIFY(body->redoOffer());
    QCOMPARE(startsSent(fx), 1);
    QPushButton* redo = nullptr;
    for (QAbstractButton* b : body->redoOffer()->buttons())
        if (b->text().startsWith(QStringLiteral("Redo")))
            redo = qobject_cast<QPushButton*>(b);
    QVERIFY(redo);
    redo->click();
    QTRY_COMPARE_WITH_TIMEOUT(body->entryForm(1)->styleSheet(), finishedStyle, 20000);
    QCOMPARE(body->schedule().markAt(0), ScheduleList::Finished);
    QCOMPARE(startsSent(fx), 3);
}

void TestFaultsRun::recoversByItself_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("targetArgs");
    QTest::addColumn<QStringList>("configLines");
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<QString>("runOutcome");

    const QStringList slow { "--meas-ms", "2000", "--move-ms", "0" };
    const QStringList redone { "interrupted", "finished", "finished" };
    QTest::newRow("relay killed and back: the entry is redone")
        << "relay" << slow << QStringList() << redone << "finished";
    QTest::newRow("target killed and back: the entry is redone")
        << "target" << slow << QStringList() << redone << "finished";
    QTest::newRow("ON_INTERRUPT stop ends the run at the entry")
        << "relay" << slow << QStringList { "ON_INTERRUPT stop" } << QStringList { "interrupted" }
        << "interrupted";
    QTest::newRow("beyond REDO_LIMIT the entry fails and the run goes on")
        << "target" << slow << QStringList { "REDO_LIMIT 0" }
        << QStringList { "failed", "finished" } << "failed";
    QTest::newRow("WATCHDOG_ACTION next fails an entry whose end never comes")
        << "none" << QStringList { "--meas-ms", "100", "--move-ms", "0", "--drop", "_EvEndQMeas:1" }
        << QStringList { "WATCHDOG_ACTION next", "WATCHDOG_FACTOR 0", "WATCHDOG_MARGIN_S 2" }
        << QStringList { "failed", "finished" } << "failed";
}

void TestFaultsRun::recoversByItself()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, targetArgs);
    QFETCH(QStringList, configLines);
    QFETCH(QStringList, attempts);
    QFETCH(QString, runOutcome);

    SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget(targetArgs));
    const QString history = fx.dir() + QStringLiteral("/history.sqlite");
    auto body = bodytest::loggedInBody(fx,
        configLines
            + QStringList { QStringLiteral("REDO_COUNTDOWN_S 1"),
                QStringLiteral("HISTORY_FILE \"%1\"").arg(history) });
    QVERIFY(body);
    addTwoEntries(*body);
    QSignalSpy finished(body->runSession(), &RunSession::finished);

    body->Go->click();
    QTRY_VERIFY_WITH_TIMEOUT(fx.targetLog().contains(QLatin1String("event _EvStartQMeas")), 10000);
    if (fault == QLatin1String("relay")) {
        fx.killRelay();
        QTRY_COMPARE(body->schedule().markAt(0), ScheduleList::Interrupted);
        if (runOutcome != QLatin1String("interrupted"))
            QVERIFY(fx.startRelay());
    } else if (fault == QLatin1String("target")) {
        fx.killTarget();
        QTRY_VERIFY(body->schedule().markAt(0) != ScheduleList::Running);
        QVERIFY(fx.startTarget({ QStringLiteral("--meas-ms"), QStringLiteral("100") }));
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 40000);

    RunHistory* h = body->runRecorder().history();
    QVERIFY(h);
    const QVector<RunHistory::Run> runs = h->runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().outcome, runOutcome);
    QStringList outcomes;
    for (const RunHistory::Entry& e : h->entries(runs.first().id))
        outcomes << e.outcome;
    QCOMPARE(outcomes, attempts);
}

QTEST_MAIN(TestFaultsRun)
#include "tst_faults_run.moc"
