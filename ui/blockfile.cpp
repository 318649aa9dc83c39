// The block definition files of an entry form: its file dialog and what the
// user is told of writing and reading them.
#include "schedule/scheduleedit.h"

#include "app/config.h"
#include "schedule/fileselectdialog.h"
#include "text/items.h"
#include "text/logcategories.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>

namespace {

QString startDirectory()
{
    const QString home = QDir::homePath();
    QString dir
        = config.value(QStringLiteral("-root"), config.value(QStringLiteral("ROOT_DIR"), home));
    if (dir.isEmpty())
        dir = home;
    dir.replace(QLatin1Char('~'), home);
    return dir;
}

FileSelectDialog* newBlockFileDialog(QWidget* parent)
{
    auto* dialog = new FileSelectDialog(parent);
    dialog->setNameFilters({ QStringLiteral("Block Def (*.prm)"), QStringLiteral("9809 (*.dat)"),
        QStringLiteral("any (*, *.*)") });
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(startDirectory());
    return dialog;
}

void tellUser(const QString& text)
{
    // Without a widget application (a run without a display) no one sees it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* box = new QMessageBox(QMessageBox::Warning,
        QCoreApplication::translate("ScheduleEdit", "Block definition file"), text,
        QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace

// The dialog is made when it is first asked for: a file dialog with its file
// system model and watcher thread is costly, and a loaded schedule holds
// hundreds of entries of which few ever open it.
void ScheduleEdit::setupBlockFileDialog()
{
    connect(BlockDefFileSelect, &QPushButton::clicked, this, &ScheduleEdit::selectBlockDefFile);
    connect(BlockDefFileSave, &QPushButton::clicked, this, &ScheduleEdit::saveBlockDefFile);
}

void ScheduleEdit::selectBlockDefFile()
{
    if (!blockFileDialog) {
        blockFileDialog = newBlockFileDialog(parentWidget());
        connect(
            blockFileDialog, &QFileDialog::fileSelected, this, &ScheduleEdit::blockFileSelected);
    }
    blockFileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    blockFileDialog->setFileMode(QFileDialog::ExistingFile);
    blockFileDialog->selectFile(BlockDefFile->text());
    blockFileDialog->show();
    savingBlockFile = false;
}

void ScheduleEdit::saveBlockDefFile()
{
    if (!blockFileDialog) {
        blockFileDialog = newBlockFileDialog(parentWidget());
        connect(
            blockFileDialog, &QFileDialog::fileSelected, this, &ScheduleEdit::blockFileSelected);
    }
    blockFileDialog->setAcceptMode(QFileDialog::AcceptSave);
    blockFileDialog->setFileMode(QFileDialog::AnyFile);
    blockFileDialog->selectFile(BlockDefFile->text());
    blockFileDialog->show();
    savingBlockFile = true;
}

void ScheduleEdit::blockFileSelected(QString fname)
{
    BlockDefFile->setText(fname);
    if (savingBlockFile)
        saveBlockFile(fname);
    else
        loadBlockFile(fname);
}

void ScheduleEdit::saveBlockFile(QString fname)
{
    const QString path = withSuffix(fname, QStringLiteral("prm"), true);
    const QString shown = QDir::toNativeSeparators(path);
    const BlockFileOutcome outcome = ::saveBlockFile(m_value, path);
    QString text;
    if (outcome.kind == BlockFileOutcome::CannotOpen) {
        qCDebug(lcSchedule) << "Can't open block-file" << path;
        text = tr("Can't open block file %1 to write: %2").arg(shown, outcome.reason);
    } else if (outcome.kind == BlockFileOutcome::CannotWrite) {
        qCDebug(lcSchedule) << "Can't write block-file" << path << ":" << outcome.reason;
        text = tr("Can't write block file %1: %2. The file was left as it was.")
                   .arg(shown, outcome.reason);
    } else {
        return;
    }
    emit log(text, Qt::red);
    tellUser(text);
}

void reportBlockFileLoad(const BlockFileOutcome& outcome, const QString& fname,
    const std::function<void(const QString&, const QColor&)>& log)
{
    const QString shown = QDir::toNativeSeparators(outcome.path);
    switch (outcome.kind) {
    case BlockFileOutcome::Done:
        log(ScheduleEdit::tr("Blocks loaded from %1.").arg(shown), Qt::black);
        break;
    case BlockFileOutcome::CannotOpen:
    case BlockFileOutcome::CannotWrite: {
        qCDebug(lcSchedule) << "Can't open block-file" << outcome.path << "to read";
        const QString text
            = ScheduleEdit::tr("Can't open block file %1 to read: %2; the entry keeps its blocks.")
                  .arg(shown, outcome.reason);
        log(text, Qt::red);
        tellUser(text);
        break;
    }
    case BlockFileOutcome::NotBlockFile:
        qCDebug(lcSchedule) << "Block-file not read:" << fname << outcome.reason;
        log(ScheduleEdit::tr("%1 is not a block definition file (%2); the entry keeps its blocks.")
                .arg(shown, outcome.reason),
            Qt::red);
        break;
    case BlockFileOutcome::Format9809:
        qCDebug(lcSchedule) << "Block-file of the 9809 format is not read:" << outcome.path;
        log(ScheduleEdit::tr("%1 is a 9809 data file; blocks are not read from such files, the "
                             "entry keeps its blocks.")
                .arg(shown),
            Qt::red);
        break;
    }
}

void ScheduleEdit::loadBlockFile(QString fname)
{
    const BlockFileOutcome outcome = ::loadBlockFile(m_value, fname);
    if (outcome.kind == BlockFileOutcome::Done)
        changed();
    reportBlockFileLoad(
        outcome, fname, [this](const QString& text, const QColor& c) { emit log(text, c); });
}

void ScheduleEdit::readBlockFromNormal(QString fname)
{
    const BlockFileOutcome outcome = readNormalBlockFile(m_value, fname);
    if (outcome.kind == BlockFileOutcome::Done)
        changed();
    reportBlockFileLoad(
        outcome, fname, [this](const QString& text, const QColor& c) { emit log(text, c); });
}

void ScheduleEdit::readBlockFrom9809(QString fname)
{
    BlockFileOutcome outcome;
    outcome.kind = BlockFileOutcome::Format9809;
    outcome.path = fname;
    reportBlockFileLoad(
        outcome, fname, [this](const QString& text, const QColor& c) { emit log(text, c); });
}
