// The block definition files of an entry form: its file dialog and what the
// user is told of writing and reading them.
#include "ui/scheduleedit.h"

#include "app/config.h"
#include "text/items.h"
#include "text/logcategories.h"
#include "ui/fileselectdialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>

namespace {

// Looks up "-root" first, then ROOT_DIR, then the home directory. With home /home/u, a setting of
// "~/blocks" gives "/home/u/blocks".
QString startDirectory()
{
    const QString home = QDir::homePath();
    QString dir
        = config.value(QStringLiteral("-root"), config.value(QStringLiteral("ROOT_DIR"), home));
    // An empty setting counts as none, so the dialog is not handed an empty path.
    if (dir.isEmpty())
        dir = home;
    dir.replace(QLatin1Char('~'), home);
    return dir;
}

// The name filters and start directory are set just here, once per dialog; showBlockFileDialog
// sets the accept and file modes again before each showing.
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

// Returns at once, without waiting for an answer. A free function has no tr() of its own, so the
// title names the ScheduleEdit context itself.
void tellUser(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning,
        QCoreApplication::translate("ScheduleEdit", "Block definition file"), text,
        QMessageBox::Ok);
    // The box has no parent to delete it, so it must free itself when closed.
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
    showBlockFileDialog(false);
}

void ScheduleEdit::saveBlockDefFile()
{
    showBlockFileDialog(true);
}

// Loading and saving share one dialog, so whatever differs between them is set again on each call.
void ScheduleEdit::showBlockFileDialog(bool saving)
{
    // The connection is made along with the dialog; made on every call, it would handle one
    // selection several times.
    if (!blockFileDialog) {
        blockFileDialog = newBlockFileDialog(parentWidget());
        connect(
            blockFileDialog, &QFileDialog::fileSelected, this, &ScheduleEdit::blockFileSelected);
    }
    blockFileDialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    blockFileDialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    blockFileDialog->selectFile(BlockDefFile->text());
    blockFileDialog->show();
    // show() does not wait for the user, so the flag is in place before blockFileSelected reads it
    // to choose between saving and loading.
    savingBlockFile = saving;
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
    // The leading :: reaches the free function; without it the member of the same name would hide
    // it.
    const BlockFileOutcome outcome = ::saveBlockFile(m_value, path);
    QString text;
    if (outcome.kind == BlockFileOutcome::CannotOpen) {
        qCDebug(lcSchedule) << "Can't open block-file" << path;
        // Both values go in through one arg() call, so a "%2" within the path is not taken for the
        // place of the reason.
        text = tr("Can't open block file %1 to write: %2").arg(shown, outcome.reason);
    } else if (outcome.kind == BlockFileOutcome::CannotWrite) {
        qCDebug(lcSchedule) << "Can't write block-file" << path << ":" << outcome.reason;
        text = tr("Can't write block file %1: %2. The file was left as it was.")
                   .arg(shown, outcome.reason);
    } else {
        // Any other outcome ends quietly: only the two failures reach the log and the message box.
        return;
    }
    emit log(text, Qt::red);
    tellUser(text);
}

void ScheduleEdit::loadBlockFile(QString fname)
{
    const BlockFileOutcome outcome = ::loadBlockFile(m_value, fname);
    // changed() is called for a completed load only, and before the report.
    if (outcome.kind == BlockFileOutcome::Done)
        changed();
    // The lambda passes log lines on as this form's log signal; the returned text is for the
    // message box, and empty means there is nothing to tell.
    const QString problem = reportBlockFileLoad(
        outcome, fname, [this](const QString& text, const QColor& c) { emit log(text, c); });
    if (!problem.isEmpty())
        tellUser(problem);
}

// Works as loadBlockFile does, but goes straight to readNormalBlockFile.
void ScheduleEdit::readBlockFromNormal(QString fname)
{
    const BlockFileOutcome outcome = readNormalBlockFile(m_value, fname);
    if (outcome.kind == BlockFileOutcome::Done)
        changed();
    const QString problem = reportBlockFileLoad(
        outcome, fname, [this](const QString& text, const QColor& c) { emit log(text, c); });
    if (!problem.isEmpty())
        tellUser(problem);
}

// Opens no file and leaves m_value alone: it fills in a Format9809 outcome by hand so that
// reportBlockFileLoad words the message as for a load.
void ScheduleEdit::readBlockFrom9809(QString fname)
{
    BlockFileOutcome outcome;
    outcome.kind = BlockFileOutcome::Format9809;
    outcome.path = fname;
    const QString problem = reportBlockFileLoad(
        outcome, fname, [this](const QString& text, const QColor& c) { emit log(text, c); });
    if (!problem.isEmpty())
        tellUser(problem);
}
