// 500 WebDriver commands on a test page through our client, against the same commands
// sent by Python's selenium client to the same ChromeDriver in the same run, with a raw
// HTTP loop (the same requests, prepared in advance, replies unread) as the floor.
// Run: bench_webdriver [repeats]   (needs chromium, chromium-driver, python3-selenium)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "browser/wd_start.h"
#include "browser/webdriver.h"
#include "tests/browser/test_env.h"

namespace {

std::string test_page() {
    std::string page = "data:text/html;charset=utf-8,<ul>";
    for (int i = 0; i < 20; ++i)
        page += "<li class='item' id='m" + std::to_string(1000 + i) + "' data-src='/p/" +
                std::to_string(i) + ".jpg'>商品 " + std::to_string(i) + "</li>";
    return page + "</ul>";
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 100 rounds of five commands: find, text, attribute, property, script.
double our_commands(chrome_session& s) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 100; ++round) {
        const auto items = wd_find_all(s, "li.item");
        const wd_element& item = items[static_cast<size_t>(round) % items.size()];
        wd_text(s, item);
        wd_attribute(s, item, "data-src");
        wd_property(s, item, "id");
        wd_execute(s, "return arguments[0].id;", {item});
    }
    return seconds_since(start);
}

struct raw_request {
    std::string method, path, body;
};

// The same 500 requests, prepared in advance with the same elements.
std::vector<raw_request> raw_requests(chrome_session& s) {
    const auto items = wd_find_all(s, "li.item");
    std::vector<raw_request> all;
    for (size_t round = 0; round < 100; ++round) {
        const std::string id = items[round % items.size()].id;
        const std::string e = "/element/" + id;
        all.push_back({"POST", "/elements", R"({"using":"css selector","value":"li.item"})"});
        all.push_back({"GET", e + "/text", ""});
        all.push_back({"GET", e + "/attribute/data-src", ""});
        all.push_back({"GET", e + "/property/id", ""});
        all.push_back(
            {"POST", "/execute/sync",
             R"({"script":"return arguments[0].id;","args":[{"element-6066-11e4-a52e-4f735466cecf":")" +
                 id + R"("}]})"});
    }
    return all;
}

double raw_loop(chrome_session& s, const std::vector<raw_request>& requests) {
    const std::string prefix = "/session/" + s.id;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& r : requests)
        http_call(s.http, r.method, prefix + r.path, r.body, 10'000);
    return seconds_since(start);
}

// One repeat by Python's selenium client, joined to our session (same Chrome, same page).
std::optional<double> selenium_run(chrome_session& s) {
    const std::string command = "/usr/bin/python3 '" ZANOKI_BENCH_DIR "/bench_selenium.py' '" +
                                s.http.base + "' '" + s.id + "' 1";
    std::optional<double> seconds;
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[128];
        if (std::fgets(line, sizeof line, out))
            seconds = std::atof(line);
        pclose(out);
    }
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    const auto dir = std::filesystem::temp_directory_path() / "zanoki_bench_webdriver";
    std::filesystem::remove_all(dir);
    glb_cpro_path = (dir / "ours").string();
    setenv("ZANOKI_CHROME_ARGS", headless_chromium_args, 0); // headless, as the tests run it
    start_result started = wd_start("/usr/bin/chromedriver", chrome_options_build());
    if (!started.session) {
        std::cerr << start_failure_kind_name(started.failure.kind) << ": "
                  << started.failure.message << "\n";
        return 1;
    }
    chrome_session& s = *started.session;
    const std::string page = test_page();
    wd_get(s, page);

    const auto requests = raw_requests(s);
    std::vector<double> ours, raw, selenium;
    our_commands(s); // warm-up
    // Interleaved in turning order, so that a slow spell of the machine or the place in
    // the round touches all three alike.
    for (int i = 0; i < repeats; ++i)
        for (int k = 0; k < 3; ++k)
            switch ((i + k) % 3) {
            case 0:
                ours.push_back(our_commands(s));
                break;
            case 1:
                raw.push_back(raw_loop(s, requests));
                break;
            default:
                if (auto seconds = selenium_run(s))
                    selenium.push_back(*seconds);
            }
    wd_quit(s);
    std::filesystem::remove_all(dir);
    if (selenium.size() != ours.size()) {
        std::cerr << "the selenium client gave no figures\n";
        return 1;
    }

    const double floor = median(raw);
    std::printf("500 WebDriver commands, %d interleaved repeats; per command, median (range):\n",
                repeats);
    const auto row = [&](const char* name, const std::vector<double>& runs) {
        const auto [low, high] = std::minmax_element(runs.begin(), runs.end());
        std::printf("  %-24s %7.0f us (%.0f-%.0f)  %.2fx the floor\n", name,
                    median(runs) / 500 * 1e6, *low / 500 * 1e6, *high / 500 * 1e6,
                    median(runs) / floor);
    };
    row("raw HTTP loop (floor)", raw);
    row("zanoki client", ours);
    row("python selenium client", selenium);
    std::printf("  selenium / zanoki: %.2f\n", median(selenium) / median(ours));
    return 0;
}
