#include "testsupport.h"

namespace testsupport {

QString demoDir()
{
    return QStringLiteral(TARVOQ_SOURCE_DIR "/demo");
}

} // namespace testsupport
