#include "schedule/scheduleedit.h"

#include "schedule/fileselectdialog.h"

// The block definition files of an entry. Placeholders until the file
// format and its dialog are in place.

void ScheduleEdit::setupBlockFileDialog() { }

void ScheduleEdit::selectBlockDefFile()
{
    savingBlockFile = false;
}

void ScheduleEdit::saveBlockDefFile()
{
    savingBlockFile = true;
}

void ScheduleEdit::blockFileSelected(QString fname)
{
    BlockDefFile->setText(fname);
}

void ScheduleEdit::saveBlockFile(QString fname)
{
    Q_UNUSED(fname)
}

void ScheduleEdit::loadBlockFile(QString fname)
{
    Q_UNUSED(fname)
}

void ScheduleEdit::readBlockFromNormal(QString fname)
{
    Q_UNUSED(fname)
}

void ScheduleEdit::readBlockFrom9809(QString fname)
{
    Q_UNUSED(fname)
}
