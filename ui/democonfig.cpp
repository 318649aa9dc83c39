/*
 * When the configuration file does not exist, looks for a demo file in three places, asks the user
 * in a modal box and, if the offer is accepted, reads the demo file into the store. The search and
 * the building of the box are functions of their own that neither run the box nor touch the store;
 * the last function joins them.
 */
#include "democonfig.h"

#include "app/config.h"
#include "text/logcategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

QString findDemoConfig(const QString& appDir, const QString& workDir)
{
    const QString name = QStringLiteral("demo/config.cfg");
    const QStringList candidates {
        // Installed: bin/tarvoq and share/tarvoq/demo/config.cfg.
        QDir(appDir).filePath(QStringLiteral("../share/tarvoq/") + name),
        // A source tree: run from its top folder, or built in a folder below it.
        QDir(workDir).filePath(name),
        QDir(appDir).filePath(QStringLiteral("../") + name),
    };
    // The first readable file wins, so an installed demo goes before one in a source tree.
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isReadable())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return QString();
}

QMessageBox* missingConfigQuestion(
    const QStringList& lookedFor, const QString& demoFile, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("MissingConfig"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QObject::tr("Tarvoq: no configuration"));
    QStringList shown;
    for (const QString& file : lookedFor)
        shown << QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    box->setText(QObject::tr("No configuration file was found. Without one the crystals, the "
                             "choices of an entry and the server's address are empty."));
    QString info = QObject::tr("Looked for:\n%1").arg(shown.join(QLatin1Char('\n')));
    if (!demoFile.isEmpty()) {
        info += QStringLiteral("\n\n")
            + QObject::tr("The demo configuration (%1) works with the relay server and the "
                          "simulated target started by run.sh.")
                  .arg(QDir::toNativeSeparators(demoFile));
        // The accept role exists only together with a demo file; without one the box can only be
        // declined.
        box->addButton(QObject::tr("Use the Demo Configuration"), QMessageBox::AcceptRole);
    }
    box->setInformativeText(info);
    box->addButton(QObject::tr("Continue Without"), QMessageBox::RejectRole);
    return box;
}

QString offerDemoConfigIfMissing(Config& store, const QString& configFile)
{
    // A folder at this path counts as missing, but a file that exists and cannot be read does not.
    if (QFileInfo(configFile).isFile())
        return QString();
    const QString demo
        = findDemoConfig(QCoreApplication::applicationDirPath(), QDir::currentPath());
    // The box gets no parent here, so this pointer is its only owner and deletes it on each
    // return.
    const std::unique_ptr<QMessageBox> box(missingConfigQuestion({ configFile }, demo));
    box->exec();
    if (demo.isEmpty() || box->buttonRole(box->clickedButton()) != QMessageBox::AcceptRole)
        return QString();
    qCDebug(lcConfig).noquote() << QStringLiteral("Using the demo configuration ") + demo;
    store.readFile(demo);
    return demo;
}
