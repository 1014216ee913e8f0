#pragma once
// The desktop's opener for a local path, as a double click in the file manager would
// open it: explorer on Windows, the desktop's default application elsewhere.
#include <string>

// Starts it on path without waiting; false when it cannot be started.
bool desktop_open_path(const std::string& path);
