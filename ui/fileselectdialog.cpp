#include "schedule/fileselectdialog.h"

FileSelectDialog::FileSelectDialog(QWidget* parent)
    : QFileDialog(parent)
{
}
