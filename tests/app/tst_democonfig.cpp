// Where the demo configuration is found, and what the question about a
// missing configuration says and offers.

#include "ui/democonfig.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The lookup is tried on folder trees made afresh for each row. The question is only built and
// inspected, not shown, so no test waits for a click.
class TestDemoConfig : public QObject
{
    Q_OBJECT

private slots:
    void demoIsFound_data();
    void demoIsFound();
    void questionNamesTheFilesAndOffersTheDemo_data();
    void questionNamesTheFilesAndOffersTheDemo();
};

void TestDemoConfig::demoIsFound_data()
{
    // Folders below a temporary root: where the program is, the working
    // folder, and where the demo file is put ("" for nowhere).
    QTest::addColumn<QString>("appDir");
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<QString>("demoAt");
    QTest::addColumn<bool>("found");

    // From prefix/bin the file is reached one folder up, through share.
    QTest::newRow("installed beside the program") << "prefix/bin"
                                                  << "home"
                                                  << "prefix/share/tarvoq/demo/config.cfg" << true;
    // Nothing lies near the program here, so only the working folder can lead to the file.
    QTest::newRow("a source tree as the working folder") << "elsewhere/bin"
                                                         << "src"
                                                         << "src/demo/config.cfg" << true;
    // The program's folder is src/build, and the demo folder is its neighbour.
    QTest::newRow("a build folder in the source tree") << "src/build"
                                                       << "home"
                                                       << "src/demo/config.cfg" << true;
    QTest::newRow("nowhere") << "prefix/bin"
                             << "home"
                             << "" << false;
    // The final slash makes the test create a folder called config.cfg where a file would be
    // expected.
    QTest::newRow("a folder of that name is no file") << "prefix/bin"
                                                      << "src"
                                                      << "src/demo/config.cfg/" << false;
}

void TestDemoConfig::demoIsFound()
{
    QFETCH(QString, appDir);
    QFETCH(QString, workDir);
    QFETCH(QString, demoAt);
    QFETCH(bool, found);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir base(root.path());
    QVERIFY(base.mkpath(appDir) && base.mkpath(workDir));
    if (demoAt.endsWith(QLatin1Char('/'))) {
        QVERIFY(base.mkpath(demoAt));
    } else if (!demoAt.isEmpty()) {
        // Opening a file for writing does not create its folders, so they are made first.
        QVERIFY(base.mkpath(QFileInfo(demoAt).path()));
        QFile f(base.filePath(demoAt));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ORVO_IP 127.0.0.1\n");
    }
    // Both folders are passed in, so the process's own working folder has no influence.
    const QString demo = findDemoConfig(base.filePath(appDir), base.filePath(workDir));
    // The expected path is cleaned, so a result that still holds ".." fails even if it leads to
    // the right file.
    if (found)
        QCOMPARE(demo, QDir::cleanPath(QFileInfo(base.filePath(demoAt)).absoluteFilePath()));
    else
        QVERIFY2(demo.isEmpty(), qPrintable(demo));
}

void TestDemoConfig::questionNamesTheFilesAndOffersTheDemo_data()
{
    QTest::addColumn<QString>("demo");
    QTest::newRow("a demo to offer") << QStringLiteral("/opt/tarvoq/demo/config.cfg");
    QTest::newRow("no demo") << QString();
}

void TestDemoConfig::questionNamesTheFilesAndOffersTheDemo()
{
    QFETCH(QString, demo);
    // The question is given the bare name, so the whole path has to come from the current folder.
    const QString looked = QDir::current().absoluteFilePath(QStringLiteral("config.cfg"));
    // The caller owns the returned box.
    const std::unique_ptr<QMessageBox> box(
        missingConfigQuestion({ QStringLiteral("config.cfg") }, demo));
    QVERIFY(box->text().contains(QStringLiteral("No configuration file")));
    // The file looked for, as a whole path.
    QVERIFY2(box->informativeText().contains(QDir::toNativeSeparators(looked)),
        qPrintable(box->informativeText()));
    // The button is found by its role, not its text, so that its absence can be checked as well.
    QPushButton* take = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::AcceptRole)
            take = qobject_cast<QPushButton*>(b);
    QCOMPARE(take != nullptr, !demo.isEmpty());
    if (!demo.isEmpty())
        QVERIFY(box->informativeText().contains(QDir::toNativeSeparators(demo)));
    if (take)
        QCOMPARE(take->text(), QStringLiteral("Use the Demo Configuration"));
    // One button is there in both cases; the demo adds the second.
    QCOMPARE(box->buttons().size(), demo.isEmpty() ? 1 : 2);
}

// A message box is a widget, so a full application object is needed.
QTEST_MAIN(TestDemoConfig)
#include "tst_democonfig.moc"
