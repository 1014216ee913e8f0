#pragma once
// Opening a local folder or file as a double click in the file manager would: a folder in
// the file manager, a page in the default web browser. Without waiting for it.
#include <functional>
#include <string>

// Opens the absolute path; false when nothing could be started for it.
bool open_local(const std::string& path);

// Starts the desktop's opener on a path; false when it cannot be started. Tests put their
// own in its place, so that no window opens.
extern std::function<bool(const std::string& path)> glb_path_opener;
