#pragma once

#include <QString>

namespace platform {

// Absolute path of the running executable, read from the system rather than from the
// command line, so a start through PATH or a link still finds the program folder.
// Usable before the Qt application object exists.
QString executablePath();

}  // namespace platform
