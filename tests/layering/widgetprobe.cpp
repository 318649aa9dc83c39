// Built only by the test core_links_no_widgets, with what the core library
// gives its users: a widget named here must not compile.
#include <QWidget>

QWidget* probe()
{
    return new QWidget;
}
