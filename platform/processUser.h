#pragma once

namespace platform {

// True when this process runs with the system administrator's user id (root). Always
// false on Windows, where no such single user exists.
bool runsAsRoot();

}  // namespace platform
