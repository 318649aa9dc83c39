#pragma once

#include <QString>

// Helpers shared by the test programs.
namespace testsupport {

// A directory with the project's demo files (config, keys, schedules).
QString demoDir();

} // namespace testsupport
