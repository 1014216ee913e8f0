#pragma once
// The test marketplace in a process of its own, so that the program's own figures count
// the program alone (the seller's program has no marketplace in it). It is forked, so
// start it before the program starts any thread of its own: the fork copies one.
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

#include "browser/session.h"

struct market_process {
    pid_t pid = -1;
    int port = 0;
    std::FILE* to = nullptr;   // its input; closed to end it
    std::FILE* from = nullptr; // its answers
};

// Runs serve in the new process: serve starts the marketplace, writes its port as a line
// to out, answers what comes from in until in closes, and ends the process.
market_process market_start(const std::function<void(std::FILE* in, std::FILE* out)>& serve);

// A line without its line break; empty once the other end has closed.
std::string read_line(std::FILE* in);

// Closes its input and waits for it to end.
void market_stop(market_process& market);

// A browser on the profile the seller has logged in on by hand, as a seller does once:
// the login page visited, the browser closed so that the login is on disk, and a new
// one started. Empty when a browser does not start.
chrome logged_in_chrome();
