// The test marketplace as a program of its own, for the demo and the end-to-end test:
// the sample shop on 127.0.0.1, with the buyer's page "/demo/", until it is stopped.
//   fake_market_server [--port N] [--login-by-itself]
// Prints "ready {buyer page URL}" once it listens.
#include "tests/fake_market/demo_shop.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    int port = ZANOKI_DEMO_PORT;
    bool login_by_itself = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = std::stoi(argv[++i]);
        else if (std::strcmp(argv[i], "--login-by-itself") == 0)
            login_by_itself = true;
        else {
            std::cerr << "usage: fake_market_server [--port N] [--login-by-itself]\n";
            return 2;
        }
    }
    // The server's threads inherit the blocked signals; this thread takes them below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        fake_market market({.port = port, .more_pages = [&](fake_market& m) {
                                demo_add_pages(m, login_by_itself);
                            }});
        if (!demo_stock_shop(market, ZANOKI_DEMO_PHOTOS)) {
            std::cerr << "fake_market_server: no sample photos in " << ZANOKI_DEMO_PHOTOS << "\n";
            return 1;
        }
        std::cout << "ready " << market.url("/demo/") << std::endl;
        int received = 0;
        sigwait(&stop, &received);
    } catch (const std::exception& e) {
        std::cerr << "fake_market_server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
