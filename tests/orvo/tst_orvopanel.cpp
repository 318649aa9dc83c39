/*
 * Checks the Orvo panel and ConnectStat, which shows a connection state on a label and a button.
 * The panel tests build a fresh Orvo and look at its form, at the history file written when hostLE
 * or portLE is edited, and at its table of message words. The ConnectStat tests mostly work on a
 * bare label and button, without the panel. The history file is opened by its bare name, so init()
 * moves into an empty temporary directory before a test function or data row, and cleanup() leaves
 * it again.
 */
#include "ui/connectstat.h"
#include "ui/orvo.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Used both for the freshly built panel in formFrame() and for state 0 in
// connectStatAppearance_data(), which must look the same.
const char* const disconnectedLabelStyle = "background-color: rgb(176, 192, 192);";

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one.
QByteArray readAll(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Replaces what the file held. It is opened without the Text flag, so CR LF in the test data
// reaches the disk unchanged. write() gives -1 on an error, which no size equals. The QFile closes
// on return, so the bytes are there for the next reader.
bool writeAll(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes) == bytes.size();
}

// Types a new value into a field and leaves it with Return, as the user does.
void editField(QLineEdit* field, const QString& text)
{
    field->setText(text);
    // setText() alone does not count as the user finishing the field; the Return key makes the
    // line edit report that.
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

class TestOrvoPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formWidgets_data();
    void formWidgets();
    void formFrame();
    void captionLabelsInOrder();

    void connectStatAppearance_data();
    void connectStatAppearance();
    void connectStatOtherValueChangesNothing();
    void connectStatWithoutWidgets();
    void connectButtonAsks_data();
    void connectButtonAsks();

    void historyHost();
    void historyPort_data();
    void historyPort();
    void historyNeverRewritten();

    void messageTableOrder();
    void messageTableLookups_data();
    void messageTableLookups();
    void addMsgDefRefusesDuplicates();

private:
    // Owns the directory of the running test; destroying the object deletes the directory with its
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldDir;
};

// The history file lands in the working directory: each test works in a fresh one.
void TestOrvoPanel::init()
{
    // Must be taken before setCurrent(), as cleanup() goes back to it.
    m_oldDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestOrvoPanel::cleanup()
{
    // The directory has to be left before it is deleted: Windows does not remove one that is a
    // process's working directory.
    QDir::setCurrent(m_oldDir);
    m_dir.reset();
}

void TestOrvoPanel::formWidgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hPolicy"); // -1: not checked
    QTest::addColumn<int>("vPolicy");
    QTest::addColumn<int>("stretch");

    // Captions pass this for their policies. formWidgets() then skips the stretch too, so the 0 in
    // those rows is not compared.
    const int none = -1;
    QTest::newRow("L01 node name caption")
        << "L01" << 0 << 1 << "Name on Orvoes" << none << none << 0;
    QTest::newRow("L02 key file caption")
        << "L02" << 0 << 2 << "Key File Name" << none << none << 0;
    QTest::newRow("L03 host caption") << "L03" << 0 << 3 << "Host" << none << none << 0;
    QTest::newRow("L04 port caption") << "L04" << 0 << 4 << "Port" << none << none << 0;
    QTest::newRow("L05 action caption") << "L05" << 0 << 5 << "Action" << none << none << 0;
    QTest::newRow("L06 status caption") << "L06" << 0 << 6 << "Status" << none << none << 0;
    QTest::newRow("L11 row title") << "L11" << 1 << 0 << "Orvo:" << none << none << 0;
    // From column 1 to 6 the stretches are 1, 2, 4, 1, 1 and 1, so the host field has the largest
    // claim on spare width.
    QTest::newRow("nameOnOrvoLE") << "nameOnOrvoLE" << 1 << 1 << "velmorand"
                                  << int(QSizePolicy::Expanding) << int(QSizePolicy::Fixed) << 1;
    QTest::newRow("keyFileLE") << "keyFileLE" << 1 << 2 << "velmorand.key"
                               << int(QSizePolicy::Expanding) << int(QSizePolicy::Fixed) << 2;
    QTest::newRow("hostLE") << "hostLE" << 1 << 3 << "localhost" << int(QSizePolicy::Expanding)
                            << int(QSizePolicy::Fixed) << 4;
    QTest::newRow("portLE") << "portLE" << 1 << 4 << "6057" << int(QSizePolicy::Expanding)
                            << int(QSizePolicy::Fixed) << 1;
    QTest::newRow("connectB shows Connect")
        << "connectB" << 1 << 5 << "Connect" << int(QSizePolicy::Minimum) << int(QSizePolicy::Fixed)
        << 1;
    QTest::newRow("statusL shows Disconnected")
        << "statusL" << 1 << 6 << "Disconnected" << int(QSizePolicy::Preferred)
        << int(QSizePolicy::Preferred) << 1;
}

void TestOrvoPanel::formWidgets()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(int, hPolicy);
    QFETCH(int, vPolicy);
    QFETCH(int, stretch);

    Orvo orvo;
    // The search goes by object name, so renaming a widget in the form breaks its row here.
    auto* w = orvo.findChild<QWidget*>(name);
    QVERIFY(w);
    auto* grid = qobject_cast<QGridLayout*>(orvo.layout());
    QVERIFY(grid);
    // indexOf() gives -1 for a widget that is not directly in this grid, such as one inside a
    // nested layout.
    const int index = grid->indexOf(w);
    QVERIFY(index >= 0);
    int r = -1, c = -1, rs = 0, cs = 0;
    // The call also fills in the row and column spans, which are not compared.
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    QCOMPARE(r, row);
    QCOMPARE(c, column);

    // Stays empty for any other type of widget. No row expects an empty text, so such a widget
    // fails the comparison.
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(w))
        shown = label->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        shown = edit->text();
    else if (auto* button = qobject_cast<QPushButton*>(w))
        shown = button->text();
    QCOMPARE(shown, text);

    if (hPolicy >= 0) {
        QCOMPARE(int(w->sizePolicy().horizontalPolicy()), hPolicy);
        QCOMPARE(int(w->sizePolicy().verticalPolicy()), vPolicy);
        QCOMPARE(w->sizePolicy().horizontalStretch(), stretch);
    }
}

void TestOrvoPanel::formFrame()
{
    Orvo orvo;
    QCOMPARE(orvo.objectName(), QStringLiteral("Orvo"));
    QCOMPARE(orvo.windowTitle(), QStringLiteral("Orvo Settings"));
    // The panel has not been shown, so this is the size it got at construction and not one from a
    // window or an outer layout.
    QCOMPARE(orvo.size(), QSize(591, 37));
    QCOMPARE(orvo.frameShape(), QFrame::NoFrame);
    QCOMPARE(orvo.frameShadow(), QFrame::Raised);
    auto* grid = qobject_cast<QGridLayout*>(orvo.layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 3);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));

    QCOMPARE(orvo.statusL->frameShape(), QFrame::StyledPanel);
    QCOMPARE(orvo.statusL->frameShadow(), QFrame::Raised);
    // The form's own pink is replaced by the Disconnected look at construction.
    QCOMPARE(orvo.statusL->styleSheet(), QString::fromLatin1(disconnectedLabelStyle));
    QCOMPARE(orvo.state(), 0);
}

void TestOrvoPanel::captionLabelsInOrder()
{
    Orvo orvo;
    // L11 is left out because it titles the row and not a column. The list holds pointers, so this
    // compares the very widgets and their order, not their texts.
    const QList<QLabel*> expected { orvo.L01, orvo.L02, orvo.L03, orvo.L04, orvo.L05, orvo.L06 };
    QCOMPARE(orvo.captionLabels, expected);
}

void TestOrvoPanel::connectStatAppearance_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("labelText");
    QTest::addColumn<QString>("labelStyle");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("buttonStyle");

    // The label names the state and the button the action it offers, so "Disconnected" goes with
    // "Connect" and "Connected" with "Disconnect". While connecting, both show the same word.
    QTest::newRow("0 disconnected") << 0 << "Disconnected" << disconnectedLabelStyle << "Connect"
                                    << "background-color: rgb(96, 255, 181);";
    QTest::newRow("1 connecting") << 1 << "Connecting"
                                  << "background-color: rgb(255, 243, 162);"
                                  << "Connecting"
                                  << "background-color: rgb(240, 240, 240);";
    QTest::newRow("2 connected") << 2 << "Connected"
                                 << "background-color: rgb(211, 255, 241);"
                                 << "Disconnect"
                                 << "background-color: rgb(255, 255, 128);";
}

void TestOrvoPanel::connectStatAppearance()
{
    QFETCH(int, state);
    QFETCH(QString, labelText);
    QFETCH(QString, labelStyle);
    QFETCH(QString, buttonText);
    QFETCH(QString, buttonStyle);

    QLabel label;
    QPushButton button;
    ConnectStat stat;
    // State 0 holds from construction on, before any widgets are set up.
    QCOMPARE(stat.state(), 0);
    stat.setup(&label, &button);
    stat.setState(state);
    QCOMPARE(stat.state(), state);
    QCOMPARE(label.text(), labelText);
    QCOMPARE(label.styleSheet(), labelStyle);
    QCOMPARE(button.text(), buttonText);
    QCOMPARE(button.styleSheet(), buttonStyle);
}

void TestOrvoPanel::connectStatOtherValueChangesNothing()
{
    QLabel label;
    QPushButton button;
    ConnectStat stat;
    stat.setup(&label, &button);
    stat.setState(2);
    // There is no look for 5: the number is stored, but label and button keep what state 2 gave
    // them.
    stat.setState(5);
    QCOMPARE(stat.state(), 5);
    QCOMPARE(label.text(), QStringLiteral("Connected"));
    QCOMPARE(button.text(), QStringLiteral("Disconnect"));
    QCOMPARE(button.styleSheet(), QStringLiteral("background-color: rgb(255, 255, 128);"));
}

void TestOrvoPanel::connectStatWithoutWidgets()
{
    ConnectStat stat;
    // Setting a state before setup() must work and just keep the number.
    stat.setState(1);
    QCOMPARE(stat.state(), 1);
    QLabel label;
    // The button may be null; the label must still follow the state.
    stat.setup(&label, nullptr);
    stat.setState(2);
    QCOMPARE(label.text(), QStringLiteral("Connected"));
}

void TestOrvoPanel::connectButtonAsks_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("asksConnect");

    QTest::newRow("disconnected asks to connect") << 0 << true;
    // A click while connecting asks to disconnect, which lets the user give up an attempt.
    QTest::newRow("connecting asks to disconnect") << 1 << false;
    QTest::newRow("connected asks to disconnect") << 2 << false;
}

void TestOrvoPanel::connectButtonAsks()
{
    QFETCH(int, state);
    QFETCH(bool, asksConnect);

    QLabel label;
    QPushButton button;
    ConnectStat stat;
    stat.setup(&label, &button);
    stat.setState(state);
    // The spies start after setState(), so they count what the click brings about and nothing
    // earlier.
    QSignalSpy connectSpy(&stat, &ConnectStat::askConnect);
    QSignalSpy disconnectSpy(&stat, &ConnectStat::askDisconnect);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(connectSpy.count(), asksConnect ? 1 : 0);
    QCOMPARE(disconnectSpy.count(), asksConnect ? 0 : 1);
    // The click just asks. The state stays as it was until someone calls setState().
    QCOMPARE(stat.state(), state);
}

void TestOrvoPanel::historyHost()
{
    Orvo orvo;
    // A host is kept as a line "A: value" and a port as "P: value". A line is appended when the
    // value differs from the last one of its own kind.
    editField(orvo.hostLE, QStringLiteral("beam.example"));
    QCOMPARE(readAll(QStringLiteral("QMZHistory.dat")), QByteArray("A: beam.example\n"));

    // The last A line already holds this host, so the file must stay as it is.
    editField(orvo.hostLE, QStringLiteral("beam.example"));
    QCOMPARE(readAll(QStringLiteral("QMZHistory.dat")), QByteArray("A: beam.example\n"));

    // A port line in between does not hide the last host.
    editField(orvo.portLE, QStringLiteral("7001"));
    editField(orvo.hostLE, QStringLiteral("beam.example"));
    editField(orvo.hostLE, QStringLiteral("10.0.0.7"));
    // The repeated host added nothing and the new one added a line, which makes three lines from
    // four edits since the start of the file.
    QCOMPARE(readAll(QStringLiteral("QMZHistory.dat")),
        QByteArray("A: beam.example\nP: 7001\nA: 10.0.0.7\n"));
}

void TestOrvoPanel::historyPort_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("last P line holds the port") << QByteArray(
        "P: 5000\nA: host\nP: 6057\n") << "6057" << QByteArray("P: 5000\nA: host\nP: 6057\n");
    // The last P line counts. 6057 is in the file, but 5000 came after it, so 6057 is appended
    // again.
    QTest::newRow("earlier P line is overridden")
        << QByteArray("P: 6057\nP: 5000\n") << "6057" << QByteArray("P: 6057\nP: 5000\nP: 6057\n");
    // Neither the case of the letter nor the number of blanks matters, and a further word is
    // ignored, so 7000 counts as already there.
    QTest::newRow("lower case p with a further word")
        << QByteArray("p:   7000 extra\n") << "7000" << QByteArray("p:   7000 extra\n");
    // A P line without a value does not hide the one before it: 7000 is still the last port.
    QTest::newRow("lone P line is ignored")
        << QByteArray("P: 7000\nP:\n") << "7000" << QByteArray("P: 7000\nP:\n");
    // CR LF endings, an empty line and an unknown letter do not disturb the search, and those
    // bytes stay as they are.
    QTest::newRow("CR LF lines and other kinds")
        << QByteArray("X: 1\r\nP: 7000\r\n\r\n") << "7000" << QByteArray("X: 1\r\nP: 7000\r\n\r\n");
    // An empty "before" means that no file is written first. The field already shows 6057 at the
    // start, so Return must record a port even when its text is unchanged.
    QTest::newRow("no file appends") << QByteArray() << "6057" << QByteArray("P: 6057\n");
}

void TestOrvoPanel::historyPort()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, port);
    QFETCH(QByteArray, after);

    if (!before.isEmpty())
        QVERIFY(writeAll(QStringLiteral("QMZHistory.dat"), before));
    Orvo orvo;
    editField(orvo.portLE, port);
    QCOMPARE(readAll(QStringLiteral("QMZHistory.dat")), after);
}

void TestOrvoPanel::historyNeverRewritten()
{
    // The first line is of no known kind and the second has no host. Both must stay, and the new
    // host goes behind them.
    QVERIFY(writeAll(QStringLiteral("QMZHistory.dat"), QByteArray("# kept\nA:\n")));
    Orvo orvo;
    editField(orvo.hostLE, QStringLiteral("h1"));
    QCOMPARE(readAll(QStringLiteral("QMZHistory.dat")), QByteArray("# kept\nA:\nA: h1\n"));
}

void TestOrvoPanel::messageTableOrder()
{
    Orvo orvo;
    QCOMPARE(orvo.msgList(),
        QStringLiteral("Hello Help IsBusy Connected Disconnected EvMovingCurTh EvStartMeas "
                       "EvEndMeas EvStartQMeas EvEndQMeas EvErrStartXAFSMeas RemoteOn "
                       "listnodes"));
    QVector<int> ids;
    for (const MsgDef& d : orvo.messageTable())
        ids << d.id;
    // The table keeps its own order and is not sorted by id: RemoteOn with 12 stands before
    // listnodes with 11, just as in msgList().
    QCOMPARE(ids, (QVector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11 }));
}

void TestOrvoPanel::messageTableLookups_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("comment");

    QTest::newRow("Hello") << "Hello" << 0 << "Answer greeting message";
    QTest::newRow("Help") << "Help" << 1 << "Show help message";
    QTest::newRow("IsBusy") << "IsBusy" << 2 << "Answer if pirsel is busy";
    // A known word may have an empty comment, and so has an unknown one, so the id has to be used
    // to tell them apart.
    QTest::newRow("Connected has no comment") << "Connected" << 3 << "";
    QTest::newRow("EvErrStartXAFSMeas") << "EvErrStartXAFSMeas" << 10 << "";
    QTest::newRow("listnodes") << "listnodes" << 11 << "";
    QTest::newRow("RemoteOn") << "RemoteOn" << 12 << "";
    // An unknown word gives the id 14. Words match by case and with no prefix taken off, so
    // "hello" and "@Hello" are both unknown although Hello is in the table.
    QTest::newRow("lower case hello is unknown") << "hello" << 14 << "";
    QTest::newRow("empty word is unknown") << "" << 14 << "";
    QTest::newRow("word with prefix is unknown") << "@Hello" << 14 << "";
}

void TestOrvoPanel::messageTableLookups()
{
    QFETCH(QString, word);
    QFETCH(int, id);
    QFETCH(QString, comment);

    Orvo orvo;
    QCOMPARE(orvo.msgId(word), id);
    QCOMPARE(orvo.msgComment(word), comment);
}

void TestOrvoPanel::addMsgDefRefusesDuplicates()
{
    Orvo orvo;
    const int rows = orvo.messageTable().size();

    // ignoreMessage() must come before the call that prints. The test also fails if exactly this
    // text is not printed, so the wording of the messages is part of what is checked.
    QTest::ignoreMessage(QtDebugMsg, "Duplicated id 3 \"Other\" \"a comment\"");
    orvo.addMsgDef(3, QStringLiteral("Other"), QStringLiteral("a comment"));
    // The id 20 is still free, so here it is the word that clashes.
    QTest::ignoreMessage(QtDebugMsg, "Duplicated msg 20 \"Help\" \"\"");
    orvo.addMsgDef(20, QStringLiteral("Help"), QString());
    // The id check comes first when both clash.
    QTest::ignoreMessage(QtDebugMsg, "Duplicated id 0 \"Help\" \"x\"");
    orvo.addMsgDef(0, QStringLiteral("Help"), QStringLiteral("x"));
    QCOMPARE(orvo.messageTable().size(), rows);
    // A refused definition must not replace the old one either: Help keeps its first comment.
    QCOMPARE(orvo.msgComment(QStringLiteral("Help")), QStringLiteral("Show help message"));

    // The id 20 can be used now because the earlier attempt with it was refused.
    orvo.addMsgDef(20, QStringLiteral("@Hidden"), QStringLiteral("an answer word"));
    orvo.addMsgDef(21, QStringLiteral("Extra"), QStringLiteral("extra command"));
    QCOMPARE(orvo.messageTable().size(), rows + 2);
    QCOMPARE(orvo.msgId(QStringLiteral("Extra")), 21);
    // "@Hidden" was added between listnodes and Extra and counts in the table size, yet it does
    // not show up here: msgList() leaves it out.
    QVERIFY(orvo.msgList().endsWith(QStringLiteral("RemoteOn listnodes Extra")));
}

QTEST_MAIN(TestOrvoPanel)
#include "tst_orvopanel.moc"
