// A program that owns one running browser session, for the tests that end it from
// outside. Started with a working directory whose data folder holds the profile, it
// starts ChromeDriver and headless Chromium (ZANOKI_CHROME_ARGS, ZANOKI_CHROME_BINARY)
// on a thread that then ends, as a job's session is, prints "ready" and waits to be
// killed.
#include "base/paths.h"
#include "browser/wd_start.h"

#include <unistd.h>

#include <iostream>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2 || ::chdir(argv[1]) != 0)
        return 2;
    paths_fix();
    start_result started;
    std::thread([&] {
        started = wd_start("/usr/bin/chromedriver", chrome_options_build());
    }).join();
    if (!started.session) {
        std::cout << "failed: " << started.failure.message << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (;;)
        ::pause();
}
