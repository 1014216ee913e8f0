#pragma once
// Finding processes of ours that are still running, to prove that ending a session
// leaves no ChromeDriver and no Chrome behind (Linux: reads /proc).
#include <string>
#include <vector>

// "pid: command line" of every running (not zombie) process that is a child of this one
// or whose command line holds text (a profile or data folder path).
std::vector<std::string> processes_left(const std::string& text);
