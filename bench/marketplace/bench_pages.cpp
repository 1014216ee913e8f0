// Reading the seller's pages: the tool's one script per page against the per-element
// reading of the same pages in the same run, counted in WebDriver commands and timed.
// The work: collecting an on-sale tab of 500 items over 5 pages, then reading 50 item
// pages (three photos, ten detail rows, and like and comment counts, some of them 0,
// each). Both readings must give the same
// results, status messages and traces, or the program fails.
// Run: bench_marketplace_pages [repeats]   (needs chromium and chromium-driver)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/paths.h"
#include "bench/marketplace/per_element.h"
#include "browser/wd_start.h"
#include "marketplace/pages.h"
#include "tests/browser/test_env.h"
#include "tests/fake_market/fake_market.h"

namespace {

constexpr int tab_items = 500, page_size = 100, item_pages = 50;

void fill_shop(fake_market& m) {
    m.set_page_size(page_size);
    for (int i = 0; i < tab_items; ++i) {
        fake_item item;
        item.id = "m" + std::to_string(100000 + i);
        item.title = "ベンチ用の商品 " + std::to_string(i);
        item.brand = "ザ ノースフェイス";
        item.photos = {fake_photo("photo-a"), fake_photo("photo-b"), fake_photo("photo-c")};
        item.extra_rows = {{"商品の特徴", "撥水"}};
        item.likes = i % 3;
        item.comments = i % 4 == 0 ? 2 : 0;
        if (i % 25 == 24)
            item.status = fake_status::stopped;
        m.add_item(item);
    }
}

// What one reading gave: its results and everything it printed (messages and traces).
struct reading {
    std::vector<std::string> links;
    std::vector<std::optional<product_detail>> items;
    std::string printed;
    long commands = 0;
    double seconds = 0;
};

using list_reader = std::function<std::vector<std::string>(chrome_session&)>;
using item_reader =
    std::function<std::optional<product_detail>(const std::string&, chrome_session&)>;

// One reading from the same clock time, so that the printed times agree.
reading read_pages(chrome_session& s, const list_reader& list, const item_reader& item) {
    clock_use_virtual(clock_make_local(2024, 5, 1, 10, 0, 0));
    std::ostringstream printed;
    std::streambuf* before = std::cout.rdbuf(printed.rdbuf());
    reading r;
    const long commands = wd_commands_sent();
    const auto start = std::chrono::steady_clock::now();
    r.links = list(s);
    for (int i = 0; i < item_pages; ++i)
        r.items.push_back(item(product_id_of(r.links[static_cast<size_t>(i)]), s));
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.commands = wd_commands_sent() - commands;
    std::cout.rdbuf(before);
    r.printed = printed.str();
    return r;
}

bool same(const reading& a, const reading& b) {
    return a.links == b.links && a.items == b.items && a.printed == b.printed;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
    const auto dir = std::filesystem::temp_directory_path() / "zanoki_bench_pages";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    paths_fix();
    startup_create_folders();

    fake_market market;
    fill_shop(market);
    fake_market_point_config(market);
    setenv("ZANOKI_CHROME_ARGS", headless_chromium_args, 0); // headless, as the tests run it
    start_result started = wd_start("/usr/bin/chromedriver", chrome_options_build());
    if (!started.session) {
        std::cerr << started.failure.message << "\n";
        return 1;
    }
    chrome_session& s = *started.session;
    wd_get(s, market.url(fake_login_path));

    const list_reader script_list = [](chrome_session& c) { return mercari_list(&c).found; };
    const item_reader script_item = [](const std::string& pid, chrome_session& c) {
        return mercari_detail_get(pid, &c);
    };
    reading script, per_element;
    std::vector<double> script_seconds, per_element_seconds;
    for (int i = 0; i < repeats; ++i) { // alternating, so a slow spell touches both alike
        script = read_pages(s, script_list, script_item);
        per_element = read_pages(s, mercari_list_per_element, mercari_detail_get_per_element);
        script_seconds.push_back(script.seconds);
        per_element_seconds.push_back(per_element.seconds);
    }
    clock_use_real();

    const double t_script = median(script_seconds), t_per_element = median(per_element_seconds);
    std::printf("Tab of %d items over %d pages, then %d item pages (median of %d runs)\n",
                tab_items, tab_items / page_size, item_pages, repeats);
    std::printf("%-14s %10s %10s\n", "", "commands", "seconds");
    std::printf("%-14s %10ld %10.2f\n", "one script", script.commands, t_script);
    std::printf("%-14s %10ld %10.2f\n", "per element", per_element.commands, t_per_element);
    std::printf("%-14s %9.1fx %9.1fx\n", "fewer/faster",
                static_cast<double>(per_element.commands) / static_cast<double>(script.commands),
                t_per_element / t_script);
    const bool agree = same(script, per_element);
    std::printf("results, messages and traces: %s\n", agree ? "the same" : "DIFFERENT");
    if (!agree) {
        std::cerr << "one script:\n" << script.printed << "\nper element:\n" << per_element.printed;
        return 1;
    }
    return 0;
}
