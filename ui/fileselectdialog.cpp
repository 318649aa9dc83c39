/*
 * Adds nothing to QFileDialog beyond passing the parent on.
 */
#include "ui/fileselectdialog.h"

FileSelectDialog::FileSelectDialog(QWidget* parent)
    : QFileDialog(parent)
{
}
