#pragma once
// The system's screen-saver password services, looked up by name at every call.
#include <cstdint>

namespace platform {

// Asks the system to change the screen-saver password, with window as the parent.
void ChangeScreenSaverPassword(uint64_t window);
// Asks the system whether the saver may end; true as well whenever the service is not there.
bool VerifyScreenSaverPassword(uint64_t window);

} // namespace platform
