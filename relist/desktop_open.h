#pragma once
// Opening a local folder or file as a double click in the file manager would: a folder in
// the file manager, a page in the default web browser. Without waiting for it. The
// desktop's opener is installed by the program (the window's side, which links the
// desktop toolkit); tests install their own, so that no window opens.
#include <functional>
#include <string>

// Opens the absolute path; false when nothing could be started for it, or no opener is
// installed.
bool open_local(const std::string& path);

// Installs what starts the desktop's opener on a path (on Windows a path with
// backslashes, as explorer takes it); none: nothing opens. Once this returns, no thread
// is still in the opener it replaced.
void open_local_install(std::function<bool(const std::string& path)> opener);
