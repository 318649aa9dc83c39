// The main window against our relay server and simulated target on loopback:
// log-in, initial commands, the target's readiness, whole runs and the answer
// to unknown commands, and the commands of a whole run of the demo schedule.

#include "bodytestsupport.h"

#include "exec/history.h"
#include "schedule/schedulelist.h"
#include "tests/common/crystalcases.h"
#include "tests/common/testsupport.h"
#include "ui/body.h"
#include "ui/historywindow.h"
#include "ui/logarea.h"
#include "ui/orvo.h"
#include "ui/scheduleedit.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using bodytest::serverLines;
using testsupport::LineClient;
using testsupport::SimFixture;

// The resources live in the static core library.
static void initResources()
{
    Q_INIT_RESOURCE(tarvoq);
}

namespace {

const QString green = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString grey = QStringLiteral("background-color: rgb(176, 192, 192);");
const QString pink = QStringLiteral("background-color: rgb(255, 192, 192);");

// The log pane's lines without their time stamps.
QStringList logMessages(Body& body)
{
    QStringList messages;
    const QStringList lines = body.logWindow()->LogDisp->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (!line.isEmpty())
            messages << line.mid(int(qstrlen("yy/MM/dd hh:mm:ss.zzz: ")));
    return messages;
}

// Sets an entry up through its form from the fields of a schedule line.
void setEntry(ScheduleEdit* entry, const QString& csvLikeFields)
{
    QVERIFY(entry);
    QStringList errors;
    QStringList warnings;
    entry->setValues(csvLikeFields.split(QLatin1Char('|')), errors, warnings);
}

// The colour of schedule entry i as its form shows it on screen.
QString shownStyle(Body& body, int i)
{
    ScheduleEdit* form = body.entryForm(i);
    return form ? form->styleSheet() : QStringLiteral("<no form>");
}

// The lines of a text file, without the empty line after the last LF.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return { QStringLiteral("<cannot read %1>").arg(path) };
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestBodySim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logInSendsInitialCommands();
    void unknownCommandIsAnswered();
    void runsScheduleToTheEnd();
    void entriesConvertWithTheirOwnCrystal_data();
    void entriesConvertWithTheirOwnCrystal();
    void targetErrorEndsRunPink();
    void programLogsInFromCommandLine();
    void demoRunMatchesGoldenTranscript();

private:
    // Relay and target (with targetArgs) up, the program logged in and
    // following the target.
    std::unique_ptr<Body> startLoggedIn(
        SimFixture& fx, const QStringList& extraLines = {}, const QStringList& targetArgs = {});
};

void TestBodySim::initTestCase()
{
    initResources();
}

std::unique_ptr<Body> TestBodySim::startLoggedIn(
    SimFixture& fx, const QStringList& extraLines, const QStringList& targetArgs)
{
    if (!fx.startRelay() || !fx.startTarget(targetArgs))
        return nullptr;
    return bodytest::loggedInBody(fx, extraLines);
}

void TestBodySim::logInSendsInitialCommands()
{
    SimFixture fx(
        { QStringLiteral("pirsel"), QStringLiteral("Dormik"), QStringLiteral("watcher") });
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget());
    auto watcher = fx.connectNode(QStringLiteral("watcher"));
    QVERIFY(watcher);

    bodytest::loadReferenceData(serverLines(fx)
        + QStringList { QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_ORVO watcher FirstInit a"),
            QStringLiteral("init_cmds_on_connected_to_orvo \"watcher\"  SecondInit"),
            QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_TARGET Dormik Hello there"),
            QStringLiteral("INIT_CMDS_ON_CONNECTED_TO_TARGET Dormik.remote SetBlockUnit") });
    Body body;
    QSignalSpy ready(&body, &Body::setTargetIsReady);
    body.show();

    // The init commands to the server's side arrive in file order, each with
    // the white space that stood before it.
    QVERIFY(watcher->waitForLine(QStringLiteral("pirsel>watcher  FirstInit a")));
    QCOMPARE(watcher->nextLine(), QStringLiteral("pirsel>watcher   SecondInit"));
    QCOMPARE(body.OrvoCtrl->state(), 2);

    // "listnodes" and "flgon Dormik" went to System before any init command.
    const QStringList sent = logMessages(body).filter(QStringLiteral("---- Snd "));
    QVERIFY2(sent.size() >= 4, qPrintable(sent.join(QLatin1Char('|'))));
    QCOMPARE(sent.mid(0, 4),
        (QStringList { QStringLiteral("---- Snd pirsel>System listnodes"),
            QStringLiteral("---- Snd pirsel>System flgon Dormik"),
            QStringLiteral("---- Snd pirsel>watcher  FirstInit a"),
            QStringLiteral("---- Snd pirsel>watcher   SecondInit") }));
    QVERIFY(logMessages(body).contains(QStringLiteral("Connected To Orvo")));
    QTRY_VERIFY(fx.relayLog().contains(QLatin1String("pirsel follows the events of Dormik")));

    // The node list names the target: "RemoteOn", then its init commands.
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(ready.first().first().toBool(), true);
    const QStringList expected { QStringLiteral("pirsel>Dormik.remote RemoteOn"),
        QStringLiteral("pirsel>Dormik Hello there"),
        QStringLiteral("pirsel>Dormik.remote SetBlockUnit") };
    const auto fromProgram
        = [&fx] { return fx.transcript().filter(QRegularExpression(QStringLiteral("^pirsel>"))); };
    QTRY_COMPARE(fromProgram().size(), 3);
    QStringList received;
    for (const QString& line : fromProgram())
        received << line.simplified();
    QCOMPARE(received, expected);
    // The command text keeps its leading blank on the wire.
    QCOMPARE(fromProgram().at(1), QStringLiteral("pirsel>Dormik  Hello there"));
}

void TestBodySim::unknownCommandIsAnswered()
{
    SimFixture fx(
        { QStringLiteral("pirsel"), QStringLiteral("Dormik"), QStringLiteral("watcher") });
    auto body = startLoggedIn(fx);
    QVERIFY(body);
    auto watcher = fx.connectNode(QStringLiteral("watcher"));
    QVERIFY(watcher);

    body->logWindow()->Verbose->setChecked(true);
    watcher->sendLine(QStringLiteral("watcher>pirsel Frobnicate 1 2"));
    QVERIFY(watcher->waitForLine(QStringLiteral("pirsel>watcher @Frobnicate Er: Unknown Command")));
    QTRY_VERIFY(logMessages(*body).contains(QStringLiteral("**** Er: Frobnicate")));
    // With Verbose checked the log window also shows every received line.
    QVERIFY(logMessages(*body).contains(
        QStringLiteral("msg from orvo[watcher>pirsel Frobnicate 1 2]")));

    // Commands the client knows are answered by the client, not as unknown.
    watcher->sendLine(QStringLiteral("watcher>pirsel IsBusy"));
    QVERIFY(watcher->waitForLine(QStringLiteral("pirsel>watcher @IsBusy 0")));
    QVERIFY(!logMessages(*body).contains(QStringLiteral("**** Er: IsBusy")));
}

void TestBodySim::runsScheduleToTheEnd()
{
    SimFixture fx;
    auto body = startLoggedIn(fx);
    QVERIFY(body);

    // Cu K Quick with the standard blocks, Fe K Step with user blocks in eV,
    // Pb L3 Step XANES.
    const QStringList lines {
        QStringLiteral("1|S001|Cu foil||Cu-0001.dat|Cu|K|-|-|-|Quick|Trans|Standard|XAFS|"
                       "MyBlock.prm|300|1|eV"),
        QStringLiteral("2|S002|Fe2O3 pellet|Fe foil|Fe2O3-0001.dat|Fe|K|-|-|-|Step|Trans|"
                       "Def. User|XAFS|MyBlock.prm|1,2|2|eV|6900|20|5|7000|40|0.5"),
        QStringLiteral("3|S003|PbO powder||PbO-0001.dat|Pb|L3|-|-|-|Step|Fluo|Standard|XANES|"
                       "MyBlock.prm|1,1,1,1|4|eV")
    };
    for (const QString& line : lines) {
        body->NewAtBottom->click();
        setEntry(body->entryForm(body->schedule().size() - 1), line);
    }
    QSignalSpy executing(body.get(), &Body::startExec);
    body->Go->click();
    QCOMPARE(executing.count(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(shownStyle(*body, 2), grey, 20000);
    QCOMPARE(body->schedule().markAt(2), ScheduleList::Finished);
    QCOMPARE(body->CurrentNo->text(), QStringLiteral("3"));
    // Every entry keeps its state after it ran, with the times of its run.
    QCOMPARE(shownStyle(*body, 0), grey);
    QCOMPARE(shownStyle(*body, 1), grey);
    for (int i = 0; i < 3; ++i) {
        const ScheduleList::Item& item = body->schedule().itemAt(i);
        QCOMPARE(item.mark, ScheduleList::Finished);
        QVERIFY(item.started.isValid() && item.ended.isValid());
        QVERIFY(item.started <= item.ended);
    }
    QVERIFY2(body->runStatus().startsWith(QStringLiteral("The run finished")),
        qPrintable(body->runStatus()));
    QCOMPARE(body->runProgress()->value(), 3);

    const QStringList cmds = fx.targetCommands();
    QCOMPARE(cmds.filter(QRegularExpression(QStringLiteral("^Start$"))).size(), 3);
    QCOMPARE(cmds.filter(QRegularExpression(QStringLiteral("^SelectAtom "))),
        (QStringList { QStringLiteral("SelectAtom 29"), QStringLiteral("SelectAtom 26"),
            QStringLiteral("SelectAtom 82") }));
    QVERIFY2(cmds.contains(QStringLiteral("SetBlock 0 6900 7000 0 1 20")),
        qPrintable(cmds.join(QLatin1Char('|'))));
    QVERIFY(cmds.contains(QStringLiteral("SelectEdge 3")));
    QVERIFY(!fx.targetLog().contains(QLatin1String("Er:")));
}

void TestBodySim::entriesConvertWithTheirOwnCrystal_data()
{
    QTest::addColumn<QList<int>>("order");
    const quint32 seed = quint32(QDate::currentDate().toJulianDay());
    const QList<QList<int>> orders = crystalcases::orders(seed, 1);
    // The whole schedule in three orders; each entry alone is the core's test.
    for (const QList<int>& order : orders.mid(crystalcases::cases().size()))
        QTest::addRow("entries %s", qPrintable(crystalcases::orderName(order))) << order;
}

void TestBodySim::entriesConvertWithTheirOwnCrystal()
{
    QFETCH(QList<int>, order);
    SimFixture fx;
    auto body = startLoggedIn(fx, {},
        { QStringLiteral("--move-ms"), QStringLiteral("0"), QStringLiteral("--meas-ms"),
            QStringLiteral("0") });
    QVERIFY(body);
    const QString path = QDir(fx.dir()).filePath(QStringLiteral("schedule.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(crystalcases::scheduleText(order).toUtf8());
    file.close();
    body->openScheduleFile(path);
    QCOMPARE(body->schedule().size(), order.size());
    // The forms shown while the schedule loads display their own entries' angles.
    body->Go->click();
    QTRY_COMPARE_WITH_TIMEOUT(
        body->schedule().markAt(order.size() - 1), ScheduleList::Finished, 20000);
    const QString differs = crystalcases::mismatch(order, fx.targetCommands());
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestBodySim::targetErrorEndsRunPink()
{
    SimFixture fx;
    auto body = startLoggedIn(fx);
    QVERIFY(body);

    body->NewAtBottom->click();
    setEntry(body->entryForm(0),
        QStringLiteral("1|S001|Cu foil||Cu-0001.dat|Cu|K|-|-|-|Quick|Trans|Standard|XAFS|"
                       "MyBlock.prm|300|1|eV"));
    // An element the target does not know: it refuses to start.
    body->NewAtBottom->click();
    body->entryForm(1)->TargetElm->setText(QStringLiteral("Xx"));
    body->entryForm(1)->DataFile->setText(QStringLiteral("Xx-0001.dat"));
    body->NewAtBottom->click();
    body->entryForm(2)->DataFile->setText(QStringLiteral("Cu-0002.dat"));

    // The check finds the unknown element: nothing goes out unless the user
    // says to run anyway.
    body->Go->click();
    QVERIFY(body->runAnywayQuestion());
    QCOMPARE(fx.targetCommands().filter(QStringLiteral("SelectAtom")).size(), 0);
    QPushButton* runAnyway = nullptr;
    for (QAbstractButton* b : body->runAnywayQuestion()->buttons())
        if (b->text() == QStringLiteral("Run anyway"))
            runAnyway = qobject_cast<QPushButton*>(b);
    QVERIFY(runAnyway);
    runAnyway->click();
    QTRY_COMPARE_WITH_TIMEOUT(shownStyle(*body, 1), pink, 20000);
    QCOMPARE(body->schedule().markAt(1), ScheduleList::Failed);
    QCOMPARE(body->CurrentNo->text(), QStringLiteral("2"));
    QCOMPARE(shownStyle(*body, 0), grey);
    QCOMPARE(shownStyle(*body, 2), QString());
    QCOMPARE(body->schedule().markAt(0), ScheduleList::Finished);
    QCOMPARE(body->schedule().markAt(2), ScheduleList::Queued);
    QTRY_VERIFY(fx.targetLog().contains(QLatin1String("_EvErrStartXAFSMeas")));
    // The run stopped there: the third entry was never started.
    QCOMPARE(fx.targetCommands().filter(QRegularExpression(QStringLiteral("^Start$"))).size(), 2);

    // A new start runs again from the first entry and clears the pink mark;
    // the schedule is clean now, so nothing is asked.
    body->entryForm(1)->TargetElm->setText(QStringLiteral("Zn"));
    body->Go->click();
    QVERIFY(!body->runAnywayQuestion());
    QTRY_COMPARE_WITH_TIMEOUT(shownStyle(*body, 2), grey, 20000);
    QCOMPARE(body->schedule().markAt(2), ScheduleList::Finished);
    QCOMPARE(shownStyle(*body, 1), grey);
    QCOMPARE(body->schedule().markAt(1), ScheduleList::Finished);
}

void TestBodySim::programLogsInFromCommandLine()
{
    SimFixture fx;
    QVERIFY(fx.startRelay());
    QVERIFY(fx.startTarget());
    const QString cfgPath = QDir(fx.dir()).filePath(QStringLiteral("program.cfg"));
    QFile cfg(cfgPath);
    QVERIFY(cfg.open(QIODevice::WriteOnly | QIODevice::Text));
    cfg.write(serverLines(fx).join(QLatin1Char('\n')).toUtf8() + '\n');
    cfg.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(fx.dir());
    program.start(QStringLiteral(TARVOQ_PROGRAM_BIN), { QStringLiteral("-c"), cfgPath });
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(fx.relayLog().contains(QLatin1String("pirsel logged in")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        fx.transcript().contains(QStringLiteral("pirsel>Dormik.remote RemoteOn")), 10000);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

void TestBodySim::demoRunMatchesGoldenTranscript()
{
    SimFixture fx;
    auto body = startLoggedIn(fx, {},
        { QStringLiteral("--move-ms"), QStringLiteral("50"), QStringLiteral("--meas-ms"),
            QStringLiteral("100") });
    QVERIFY(body);
    body->openScheduleFile(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/schedule.csv"));
    QCOMPARE(body->schedule().size(), 4);

    body->Go->click();
    QTRY_COMPARE_WITH_TIMEOUT(body->schedule().markAt(3), ScheduleList::Finished, 30000);
    QCOMPARE(shownStyle(*body, 3), grey);
    // Every command the run sent the target, in order, as the golden file records it.
    const QStringList golden
        = fileLines(QStringLiteral(TARVOQ_SOURCE_DIR "/tests/ui/golden/demo-run.txt"));
    QVERIFY(golden.size() > 1);
    QCOMPARE(fx.targetCommands(), golden);
    QVERIFY(!fx.targetLog().contains(QLatin1String("Er:")));

    // The run stands in the history, started in the window, with its four
    // entries and the commands the target received.
    RunHistory* history = body->runRecorder().history();
    QVERIFY(history);
    QCOMPARE(history->integrityCheck(), QStringLiteral("ok"));
    const RunHistory::Run run = history->runs().first();
    QCOMPARE(run.startedBy, QStringLiteral("window"));
    QCOMPARE(run.outcome, QStringLiteral("finished"));
    const QVector<RunHistory::Entry> entries = history->entries(run.id);
    QCOMPARE(entries.size(), 4);
    for (const RunHistory::Entry& e : entries)
        QCOMPARE(e.outcome, QStringLiteral("finished"));
    QStringList sent;
    const QString prefix = QStringLiteral("pirsel>Dormik.remote ");
    for (const RunHistory::Message& m : history->messages(run.id))
        if (m.direction == QLatin1String("sent") && m.line.startsWith(prefix))
            sent << m.line.mid(prefix.size());
    QCOMPARE(sent, golden.mid(1)); // RemoteOn went before the run

    // The History button shows the run, its entries ready to look at.
    body->findChild<QPushButton*>(QStringLiteral("ShowHistory"))->click();
    HistoryWindow* window = body->historyWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->Runs->model()->rowCount() >= 1);
    window->selectRun(run.id);
    QCOMPARE(window->selectedRun(), run.id);
    QCOMPARE(window->Entries->model()->rowCount(), 4);
}

QTEST_MAIN(TestBodySim)
#include "tst_body_sim.moc"
