#pragma once

#include "ui_layoutframe.h"

#include <QFrame>

// A scrollable vertical list in a frame of its own: widgets placed in its
// grid `Layout` appear one under the other. Serves as the cut-buffer window.
class LayoutFrame : public QFrame, public Ui_LayoutFrame
{
    Q_OBJECT

public:
    explicit LayoutFrame(QWidget* parent = nullptr);
};
