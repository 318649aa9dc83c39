/*
 * Builds the frame's widgets from its form when it is constructed.
 */
#include "layoutframe.h"

LayoutFrame::LayoutFrame(QWidget* parent)
    : QFrame(parent)
{
    setupUi(this);
}
