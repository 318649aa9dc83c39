// The reference of the start-up benchmark: a minimal Qt Widgets program, a
// separate executable linked against Qt Widgets alone, showing one widget.
#include "firstpaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.installEventFilter(new firstpaint::Watcher("QWidget"));
    QWidget window;
    window.resize(640, 480);
    window.show();
    return app.exec();
}
