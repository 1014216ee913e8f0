/*
 * Runs the marketplace in a forked child behind two pipes, down for the program's lines and up for
 * the answers. The child's first line is its port, so market_start returns only after that line
 * has arrived. The streams stay open until market_stop closes them and reaps the child.
 */
#include "bench/relist/market_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "base/config.h"
#include "browser/webdriver.h"
#include "marketplace/login.h"
#include "tests/fake_market/fake_market.h"

market_process market_start(const std::function<void(std::FILE* in, std::FILE* out)>& serve) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0)
        std::exit(1);
    market_process market;
    market.pid = ::fork();
    if (market.pid < 0)
        std::exit(1);
    // Each side closes the ends it doesn't use: a reader sees the end of a pipe only when every
    // copy of its write end is closed.
    if (market.pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        serve(::fdopen(down[0], "r"), ::fdopen(up[1], "w"));
        // _Exit flushes no stdio buffers, so serve has to flush its own answers.
        std::_Exit(0); // the server's threads end with the process
    }
    ::close(down[0]);
    ::close(up[1]);
    // Not inherited by Chrome and ChromeDriver, which would keep the marketplace's input
    // open after the program closed it.
    ::fcntl(down[1], F_SETFD, FD_CLOEXEC);
    ::fcntl(up[0], F_SETFD, FD_CLOEXEC);
    market.to = ::fdopen(down[1], "w");
    market.from = ::fdopen(up[0], "r");
    // If the child ends without writing a port, the line is empty, atoi gives 0 and the program
    // exits.
    market.port = std::atoi(read_line(market.from).c_str());
    if (market.port <= 0)
        std::exit(1);
    return market;
}

std::string read_line(std::FILE* in) {
    char line[256];
    if (!std::fgets(line, sizeof line, in))
        return {};
    std::string text = line;
    if (text.ends_with('\n'))
        text.pop_back();
    return text;
}

// The input is closed before the wait, because its end is what lets serve return.
void market_stop(market_process& market) {
    std::fclose(market.to);
    std::fclose(market.from);
    ::waitpid(market.pid, nullptr, 0);
}

chrome logged_in_chrome() {
    chrome browser = get_chrome("");
    if (!browser)
        return browser;
    wd_get(*browser, glb_market.url + std::string(fake_login_path));
    browser.reset();
    return get_chrome("");
}
