#include "ui/guistartup.h"

#include <QtGlobal>

int main(int argc, char** argv)
{
    // The resources live in the static core library.
    Q_INIT_RESOURCE(tarvoq);
    return runTarvoq(argc, argv);
}
