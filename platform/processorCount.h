#pragma once

namespace platform {

// The processors this process may run on: fewer than the machine has when the
// process is bound to some of them. At least 1.
int usableProcessors();

}  // namespace platform
