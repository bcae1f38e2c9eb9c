#pragma once

#include <QByteArray>

namespace platform {

// What ends a line in a text file written for the user: CR LF on Windows, LF
// elsewhere.
QByteArray textLineEnd();

}  // namespace platform
