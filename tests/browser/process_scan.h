#pragma once
// Finding processes of ours that are still running, to prove that ending a session
// leaves no ChromeDriver and no Chrome behind (Linux: reads /proc).
#include <string>
#include <vector>

// "pid: command line" of every running (not zombie) process that is a child of this one
// or whose command line holds text (a profile or data folder path).
std::vector<std::string> processes_left(const std::string& text);

struct process_child {
    int pid = 0;
    std::string name; // the short name of /proc/N/stat ("chromedriver")
};

// The running children of parent.
std::vector<process_child> process_children(int parent);

// True while pid runs (an ended process that nobody collected does not).
bool process_running(int pid);
