#include "base/keep_awake.h"

#ifdef _WIN32
#include <windows.h>

keep_system_awake::keep_system_awake() {
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

keep_system_awake::~keep_system_awake() {
    SetThreadExecutionState(ES_CONTINUOUS);
}
#else
// Elsewhere the desktop's own power settings hold.
keep_system_awake::keep_system_awake() = default;
keep_system_awake::~keep_system_awake() = default;
#endif
