// An unattended run that meets a fault, with the relay server and the
// simulated target on loopback: a refused command, an end event that never
// comes, a Start while the target still measures, a stop after the entry in
// progress. Each fault is said at once, in the window, the log and a
// notification, and no command goes out that the target would refuse.

#include "exec/estimate.h"
#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"
#include "tests/common/testsupport.h"
#include "tests/ui/bodytestsupport.h"
#include "ui/body.h"
#include "ui/execctrl.h"
#include "ui/logarea.h"
#include "ui/orvo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using bodytest::serverLines;
using testsupport::SimFixture;

static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

// Short entries whose estimate is their measuring time alone (1 s each):
// Quick scans over blocks of the user's, each writing a file of its own.
void addEntries(Body& body, int count)
{
    const QString elements[] = { QStringLiteral("Cu"), QStringLiteral("Fe"), QStringLiteral("Zn") };
    const QString edges[]
        = { QStringLiteral("8700"), QStringLiteral("6900"), QStringLiteral("9400") };
    for (int i = 0; i < count; ++i) {
        const QString line
            = QStringLiteral("%1|S%1|sample %1||run-%1.dat|%2|K|-|-|-|Quick|Trans|Def. User|XAFS|"
                             "MyBlock.prm|1|1|eV|%3|10|30")
                  .arg(i + 1)
                  .arg(elements[i % 3], edges[i % 3]);
        bodytest::appendEntry(body, line);
    }
}

int sent(SimFixture& fx, const QString& command)
{
    return fx.targetCommands()
        .filter(QRegularExpression(QStringLiteral("^%1( |$)").arg(command)))
        .size();
}

QString logText(Body& body)
{
    return body.logWindow()->LogDisp->toPlainText();
}

QString panelMessage()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* panel = qobject_cast<ExecCtrl*>(w))
            return panel->findChild<QLabel*>(QStringLiteral("ErrMsg"))->text();
    return QString();
}

// The notifications a NOTIFY_CMD script wrote down, a line each.
QStringList notifications(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestUnattended : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void refusalFailsTheEntry_data();
    void refusalFailsTheEntry();
    void lostEndEventFiresWatchdog();
    void startAfterStopWaitsForTheMeasurement();
    void stopAfterThisEntry();

private:
    std::unique_ptr<Body> startLoggedIn(
        SimFixture& fx, const QStringList& targetArgs, const QStringList& configLines = {});

    QTemporaryDir dir;
    QString notifyLog;
};

void TestUnattended::initTestCase()
{
    initResources();
    // Learned overheads go to a settings file of the tests', not the user's.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(dir.isValid());
    // Settings of this process alone: estimates other tests teach at the
    // same time would move the watchdog's deadline.
    QSettings::setPath(
        QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    notifyLog = dir.filePath(QStringLiteral("notified.txt"));
    const QString script = dir.filePath(QStringLiteral("notify.sh"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write("#!/bin/sh\nprintf '%s|%s\\n' \"$1\" \"$2\" >> \"$0.txt\"\n");
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    // The script writes next to itself: notify.sh.txt.
    notifyLog = script + QStringLiteral(".txt");
}

void TestUnattended::init()
{
    QSettings settings { QLatin1String(overheadsOrganization),
        QLatin1String(overheadsApplication) };
    settings.remove(QStringLiteral("estimates"));
    QFile::remove(notifyLog);
}

std::unique_ptr<Body> TestUnattended::startLoggedIn(
    SimFixture& fx, const QStringList& targetArgs, const QStringList& configLines)
{
    if (!fx.startRelay() || !fx.startTarget(targetArgs))
        return nullptr;
    // A history of its own: runs of other tests teach no estimates here.
    return bodytest::loggedInBody(fx,
        configLines
            + QStringList {
                QStringLiteral("NOTIFY_CMD \"%1\"").arg(dir.filePath(QStringLiteral("notify.sh"))),
                QStringLiteral("HISTORY_FILE \"%1\"")
                    .arg(QDir(fx.dir()).filePath(QStringLiteral("history.sqlite"))) });
}

void TestUnattended::refusalFailsTheEntry_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("failedEntry");
    QTest::addColumn<int>("startsSent");

    QTest::newRow("the second entry's move is refused") << "SetCurrentEnergy:2" << 1 << 1;
    QTest::newRow("the first entry's start is refused") << "Start:1" << 0 << 1;
    QTest::newRow("the third entry's element is refused") << "SelectAtom:3" << 2 << 2;
}

void TestUnattended::refusalFailsTheEntry()
{
    QFETCH(QString, refused);
    QFETCH(int, failedEntry);
    QFETCH(int, startsSent);

    SimFixture fx;
    auto body = startLoggedIn(fx, { QStringLiteral("--refuse"), refused });
    QVERIFY(body);
    addEntries(*body, 3);
    body->Go->click();
    QVERIFY(!body->runAnywayQuestion());

    // The run stops on the refused entry: pink, the reason in the panel and the log.
    QTRY_COMPARE_WITH_TIMEOUT(body->schedule().markAt(failedEntry), ScheduleList::Failed, 10000);
    QCOMPARE(body->CurrentNo->text(), QString::number(failedEntry + 1));
    for (int i = 0; i < failedEntry; ++i)
        QCOMPARE(body->schedule().markAt(i), ScheduleList::Finished);
    for (int i = failedEntry + 1; i < 3; ++i)
        QCOMPARE(body->schedule().markAt(i), ScheduleList::Queued);
    QTRY_VERIFY(panelMessage().contains(QStringLiteral("Command refused")));
    QVERIFY(logText(*body).contains(QStringLiteral("The target refused")));
    QVERIFY(body->runStatus().startsWith(QStringLiteral("The run failed")));
    QCOMPARE(sent(fx, QStringLiteral("Start")), startsSent);
    QTRY_VERIFY(
        notifications(notifyLog).contains(QStringLiteral("failed|The run failed at entry %1 (%2).")
                                              .arg(failedEntry + 1)
                                              .arg(body->schedule().at(failedEntry).targetElm)));
}

void TestUnattended::lostEndEventFiresWatchdog()
{
    SimFixture fx;
    // The first measurement's end never reaches the program.
    auto body = startLoggedIn(fx,
        { QStringLiteral("--drop"), QStringLiteral("_EvEndQMeas:1"), QStringLiteral("--meas-ms"),
            QStringLiteral("100") },
        { QStringLiteral("WATCHDOG_FACTOR 1"), QStringLiteral("WATCHDOG_MARGIN_S 2") });
    QVERIFY(body);
    addEntries(*body, 2);
    QSignalSpy executing(body.get(), &Body::startExec);
    QElapsedTimer clock;
    body->Go->click();
    clock.start();
    QCOMPARE(executing.count(), 1);

    // The estimate is the entry's 1 s; with the factor 1 and 2 s of margin
    // the watchdog speaks after 3 s, not before, and the run goes on waiting.
    QTRY_VERIFY_WITH_TIMEOUT(
        body->runStatus().contains(QStringLiteral("waiting longer than expected")), 8000);
    QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(body->schedule().itemAt(0).note, QStringLiteral("waiting longer than expected"));
    QCOMPARE(body->schedule().markAt(0), ScheduleList::Running);
    QVERIFY(body->runStatus().contains(QStringLiteral("awaiting the end of the measurement")));
    QVERIFY(logText(*body).contains(QStringLiteral("awaiting the end of the measurement")));
    QTRY_VERIFY(panelMessage().contains(QStringLiteral("waiting longer than expected")));
    QTRY_VERIFY(notifications(notifyLog).contains(
        QStringLiteral("watchdog|Entry 1 is waiting longer than expected")));
    QCOMPARE(sent(fx, QStringLiteral("Start")), 1);

    // The user decides: stop, and go on with the next entry.
    body->Stop->click();
    QTRY_COMPARE(body->schedule().markAt(0), ScheduleList::Stopped);
    body->ResumeFromNext->setChecked(true);
    body->Resume->click();
    QTRY_COMPARE_WITH_TIMEOUT(body->schedule().markAt(1), ScheduleList::Finished, 10000);
    QTRY_COMPARE(notifications(notifyLog).filter(QStringLiteral("finished|")).size(), 1);
}

void TestUnattended::startAfterStopWaitsForTheMeasurement()
{
    SimFixture fx;
    auto body = startLoggedIn(fx, { QStringLiteral("--meas-ms"), QStringLiteral("1500") });
    QVERIFY(body);
    addEntries(*body, 2);
    body->Go->click();
    QTRY_VERIFY_WITH_TIMEOUT(fx.targetLog().contains(QLatin1String("event _EvStartQMeas")), 10000);

    // Stop leaves the target measuring; a Start now waits for its end.
    body->Stop->click();
    QTRY_COMPARE(body->schedule().markAt(0), ScheduleList::Stopped);
    const int before = fx.targetCommands().size();
    body->Go->click();
    QCOMPARE(body->runStatus(),
        QStringLiteral("Waiting for the measurement in progress to end before starting."));
    QCOMPARE(fx.targetCommands().size(), before);

    QTRY_COMPARE_WITH_TIMEOUT(body->schedule().markAt(1), ScheduleList::Finished, 15000);
    QCOMPARE(body->schedule().markAt(0), ScheduleList::Finished);
    QVERIFY2(!fx.targetLog().contains(QLatin1String("Er:")), qPrintable(fx.targetLog()));
    QCOMPARE(sent(fx, QStringLiteral("Start")), 3);
}

void TestUnattended::stopAfterThisEntry()
{
    SimFixture fx;
    auto body = startLoggedIn(fx, { QStringLiteral("--meas-ms"), QStringLiteral("800") });
    QVERIFY(body);
    addEntries(*body, 3);
    body->Go->click();
    QTRY_VERIFY_WITH_TIMEOUT(fx.targetLog().contains(QLatin1String("event _EvStartQMeas")), 10000);

    // The entry in progress finishes; nothing further is started.
    body->stopAfterButton()->click();
    QVERIFY(body->runStatus().startsWith(QStringLiteral("Stopping after entry 1")));
    QTRY_COMPARE_WITH_TIMEOUT(body->schedule().markAt(0), ScheduleList::Finished, 10000);
    QTRY_VERIFY(body->runStatus().startsWith(QStringLiteral("The run was stopped")));
    QCOMPARE(body->schedule().markAt(1), ScheduleList::Queued);
    QVERIFY(!fx.targetLog().contains(QLatin1String("SelectAtom 26")));
    QCOMPARE(sent(fx, QStringLiteral("Start")), 1);

    // Resume with Next goes on after it, to the end.
    body->ResumeFromNext->setChecked(true);
    body->Resume->click();
    QTRY_COMPARE_WITH_TIMEOUT(body->schedule().markAt(2), ScheduleList::Finished, 15000);
    QCOMPARE(body->schedule().markAt(1), ScheduleList::Finished);
    QCOMPARE(sent(fx, QStringLiteral("Start")), 3);
    QTRY_VERIFY(!notifications(notifyLog).filter(QStringLiteral("finished|")).isEmpty());
}

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
