#pragma once

#include <QFileDialog>

// The file dialog of an entry's block definition files.
class FileSelectDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit FileSelectDialog(QWidget* parent = nullptr);
};
