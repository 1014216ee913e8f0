// The relisting loop left running for two weeks: the loop on the virtual clock against
// the test marketplace for 14 simulated days, with buyers every day, a spreadsheet that
// holds the book now and then, a my-page too slow to load, a killed Chrome or
// ChromeDriver and an unreachable marketplace now and then. It reports the program's
// resident memory after its first round and at the end (Chrome and ChromeDriver are
// processes of their own and not counted; nor is the test marketplace, which runs in a
// process of its own, since the seller's program has none), the allocator's figures
// beside it (bytes in use, bytes held, and the resident memory once the allocator has
// given back what it holds free), its open files and threads at the end, the files in
// the data folder, and the fresh listings against the purchases, which they must never
// exceed (the program fails if they do).
// Run: bench_relist_soak [days]   (needs chromium and chromium-driver; Linux)
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/config.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/ui.h"
#include "bench/relist/market_process.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "browser/driver_manager.h"
#include "browser/wd_start.h"
#include "marketplace/login.h"
#include "relist/loop.h"
#include "relist/relist_rules.h"
#include "tests/browser/test_env.h"
#include "tests/fake_market/fake_market.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;

constexpr int book_items = 8;

// A field of /proc/self/status ("VmRSS:", "Threads:") as a number.
long proc_status(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field))
            return std::atol(line.c_str() + field.size());
    return -1;
}

long open_files() {
    long n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n - 1; // the iterator's own
}

long files_under(const fs::path& dir, const fs::path& skip = {}) {
    long n = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(dir, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!skip.empty() && it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        n += it->is_regular_file(error) ? 1 : 0;
    }
    return n;
}

// The running children of parent, by name ("chromedriver"), read from /proc.
std::vector<int> children(int parent, const std::string& name = "") {
    std::vector<int> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(e.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z' &&
            (name.empty() || stat.substr(open + 1, close - open - 1) == name))
            found.push_back(std::stoi(pid));
    }
    return found;
}

void kill_chrome() {
    for (int driver : children(::getpid(), "chromedriver"))
        for (int chrome : children(driver))
            ::kill(chrome, SIGKILL);
}

void kill_chromedriver() {
    for (int driver : children(::getpid(), "chromedriver"))
        ::kill(driver, SIGKILL);
}

fake_item book_item(int n) {
    fake_item item;
    item.id = "m" + std::to_string(700000 + n);
    item.title = "長く売る商品 " + std::to_string(n);
    item.price_text = "¥2,400";
    item.photos = {fake_photo("photo a of " + item.id), fake_photo("photo b of " + item.id)};
    return item;
}

// The test marketplace, driven through two pipes, one line each way: "buy" (a random item
// on sale is bought; answers 1, or 0 when none is on sale), "slow 1" or "slow 0" (the
// my-page stalls or not), "listings" (the listings made), "rss" (its resident memory in kB).
// It ends when its input closes.
void market_serve(std::FILE* in, std::FILE* out) {
    fake_market market;
    for (int n = 0; n < book_items; ++n)
        market.add_item(book_item(n));
    std::mt19937 random(20260501);
    std::fprintf(out, "%d\n", market.port);
    std::fflush(out);
    for (std::string command; !(command = read_line(in)).empty();) {
        long answer = 0;
        if (command == "buy") {
            std::vector<std::string> on_sale;
            {
                std::lock_guard hold(market.shop.mutex);
                for (const fake_item& item : market.shop.items)
                    if (item.status == fake_status::on_sale)
                        on_sale.push_back(item.id);
            }
            if (!on_sale.empty()) {
                market.buy(on_sale[std::uniform_int_distribution<std::size_t>(0, on_sale.size() -
                                                                                     1)(random)]);
                answer = 1;
            }
        } else if (command.starts_with("slow ")) {
            market.set_mypage_stalls(command == "slow 1");
        } else if (command == "listings") {
            answer = static_cast<long>(market.listings().size());
        } else if (command == "rss") {
            answer = proc_status("VmRSS:");
        }
        std::fprintf(out, "%ld\n", answer);
        std::fflush(out);
    }
}

long market_ask(market_process& market, const std::string& command) {
    std::fprintf(market.to, "%s\n", command.c_str());
    std::fflush(market.to);
    return std::atol(read_line(market.from).c_str());
}

// What the allocator holds, in kB: in use by the program, and taken from the system.
struct heap_figures {
    long in_use_kb = -1;
    long held_kb = -1;
};

heap_figures heap_now() {
    const struct mallinfo2 info = ::mallinfo2();
    return {static_cast<long>((info.uordblks + info.hblkhd) / 1024),
            static_cast<long>((info.arena + info.hblkhd) / 1024)};
}

void write_book() {
    csv_records book = {book_header};
    for (int n = 0; n < book_items; ++n) {
        const std::string id = book_item(n).id;
        book.push_back({std::to_string(n + 1), id, book_item(n).title, "0", "2400", "2200", id, id,
                        "1000", "0", "0", "05/01 00:00", "初回取り込みデータ", ""});
    }
    if (!write_csv(glb_shuppin_path, book).ok)
        std::exit(1);
}

// One thing that happens to the loop at a time of the virtual clock, for a while.
struct event {
    wall_time at;
    wall_time until;
    std::string kind; // buy, hold, slow, kill_chrome, kill_driver, unreachable
};

std::vector<event> schedule(wall_time start, int days, std::mt19937& random) {
    std::vector<event> events;
    const auto some_time = [&](int day, int from_hour, int to_hour) {
        return start + hours(24 * day + from_hour) +
               std::chrono::seconds(
                   std::uniform_int_distribution<int>(0, (to_hour - from_hour) * 3600 - 1)(random));
    };
    for (int day = 0; day < days; ++day) {
        for (int buyer = 0; buyer < 3; ++buyer) {
            const wall_time at = some_time(day, 7, 23);
            events.push_back({at, at, "buy"});
        }
        const wall_time held = some_time(day, 8, 22);
        events.push_back({held, held + minutes(40), "hold"});
        if (day % 3 == 1) {
            const wall_time slow = some_time(day, 9, 20);
            events.push_back({slow, slow + hours(1), "slow"});
        }
        if (day % 4 == 2) {
            const wall_time at = some_time(day, 9, 20);
            events.push_back({at, at, day % 8 == 2 ? "kill_chrome" : "kill_driver"});
        }
        if (day % 5 == 3) {
            const wall_time cut = some_time(day, 9, 20);
            events.push_back({cut, cut + hours(1), "unreachable"});
        }
    }
    std::sort(events.begin(), events.end(),
              [](const event& a, const event& b) { return a.at < b.at; });
    return events;
}

struct figures {
    long rss_first_round_kb = -1;
    heap_figures heap_first_round;
    long market_rss_first_round_kb = -1;
    long rss_end_kb = -1;
    heap_figures heap_end;
    long rss_trimmed_kb = -1;
    // At the start of each simulated day: resident memory and bytes in use, in kB.
    std::vector<std::pair<long, long>> daily;
    long market_rss_end_kb = -1;
    long open_files_end = -1;
    long threads_end = -1;
    int rounds = 0;
    int restarts = 0;
    int purchases = 0;
    int statuses = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int days = std::max(1, argc > 1 ? std::atoi(argv[1]) : 14);
    market_process market = market_start(market_serve);
    const auto dir = fs::temp_directory_path() / "zanoki_bench_soak";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    paths_fix();
    startup_create_files();

    fake_market_point_config(market.port);
    const std::string reachable = glb_market.url;
    glb_cdriver_type = driver_source::bundled;
    glb_program_dir = (dir / "program").string();
    fs::create_directories(glb_program_dir);
    fs::copy_file("/usr/bin/chromedriver", fs::path(glb_program_dir) / "chromedriver");
    setenv("ZANOKI_CHROME_ARGS", headless_chromium_args, 0); // headless, as the tests run it
    setenv("ZANOKI_CHROME_BINARY", "/usr/bin/chromium", 0);
    write_book();

    // The window's stand-in keeps nothing but a count, so that it adds no memory.
    figures f;
    ui_install({[&](const std::string& text) {
                    ++f.statuses;
                    if (text.ends_with("回目のループ処理を開始します"))
                        ++f.rounds;
                    // The status text comes with its time in front.
                    if (text.find("ブラウザを起動し直しました") != std::string::npos)
                        ++f.restarts;
                    if (text.ends_with("次のループ処理まで待機します") &&
                        f.rss_first_round_kb < 0) {
                        f.rss_first_round_kb = proc_status("VmRSS:");
                        f.heap_first_round = heap_now();
                        f.market_rss_first_round_kb = market_ask(market, "rss");
                    }
                },
                [](bool) {}, [](const std::string&) {}});
    const std::pair<setting_key, const char*> fields[] = {{&settings::nspan, "3600"},
                                                          {&settings::nyuragi, "1800"},
                                                          {&settings::roop_stoph, "1,2,3,4,5"},
                                                          {&settings::sspan, "60"},
                                                          {&settings::smax, "30"}};
    for (const auto& [field, text] : fields)
        ui_field_store(field, text);

    const wall_time start = clock_make_local(2026, 5, 1, 0, 0, 0);
    const wall_time end = start + hours(24 * days);
    std::mt19937 random(20260501);
    const std::vector<event> events = schedule(start, days, random);
    std::size_t next = 0;
    std::vector<event> lasting;
    const fs::path lock = fs_path(glb_shuppin_path).parent_path() / ".~lock.shuppin.csv#";
    bool stalls = false;
    clock_use_virtual(start, [&](wall_time now) {
        for (; next < events.size() && events[next].at <= now; ++next) {
            const event& e = events[next];
            if (e.kind == "buy")
                f.purchases += static_cast<int>(market_ask(market, "buy"));
            else if (e.kind == "kill_chrome")
                kill_chrome();
            else if (e.kind == "kill_driver")
                kill_chromedriver();
            else
                lasting.push_back(e);
        }
        bool held = false, slow = false, cut = false;
        std::erase_if(lasting, [&](const event& e) { return e.until <= now; });
        for (const event& e : lasting) {
            held = held || e.kind == "hold";
            slow = slow || e.kind == "slow";
            cut = cut || e.kind == "unreachable";
        }
        if (held != fs::exists(lock)) {
            if (held)
                std::ofstream(lock) << "lock";
            else
                fs::remove(lock);
        }
        if (slow != stalls)
            market_ask(market, slow ? "slow 1" : "slow 0");
        stalls = slow;
        glb_market.url = cut ? "http://127.0.0.1:9" : reachable;
        if (now - start >= hours(24) * static_cast<int>(f.daily.size() + 1))
            f.daily.emplace_back(proc_status("VmRSS:"), heap_now().in_use_kb);
        if (now >= end && f.rss_end_kb < 0) {
            f.rss_end_kb = proc_status("VmRSS:");
            f.heap_end = heap_now();
            f.open_files_end = open_files();
            f.threads_end = proc_status("Threads:");
            f.market_rss_end_kb = market_ask(market, "rss");
            ::malloc_trim(0);
            f.rss_trimmed_kb = proc_status("VmRSS:");
            clock_request_stop();
        }
    });

    const long rss_before_kb = proc_status("VmRSS:");
    const auto real_start = std::chrono::steady_clock::now();
    std::string ended = "returned";
    try {
        chrome browser = logged_in_chrome();
        if (!browser)
            return 1;
        mercari_auto_shuppin_ctrl(*browser);
    } catch (const job_end& e) {
        ended = e.message;
    }
    const double real_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start).count();
    clock_use_real();

    const long listings = market_ask(market, "listings");
    market_stop(market);
    const fs::path data = fs_path(glb_root_path);
    std::printf("Soak: %d simulated days in %.0f s of real time, %d rounds, %d browser restarts, "
                "%d status messages\n",
                days, real_seconds, f.rounds, f.restarts, f.statuses);
    std::printf("loop ended with: %s\n", ended.empty() ? "(the clock's stop)" : ended.c_str());
    std::printf("resident memory: %ld kB before the browser, %ld kB after the first round, "
                "%ld kB at the end (%+ld kB)\n",
                rss_before_kb, f.rss_first_round_kb, f.rss_end_kb,
                f.rss_end_kb - f.rss_first_round_kb);
    std::printf("allocator: %ld kB in use and %ld kB held after the first round, %ld kB in use "
                "(%+ld kB) and %ld kB held (%+ld kB) at the end; resident memory %ld kB "
                "(%+ld kB) once it gave back what it held free\n",
                f.heap_first_round.in_use_kb, f.heap_first_round.held_kb, f.heap_end.in_use_kb,
                f.heap_end.in_use_kb - f.heap_first_round.in_use_kb, f.heap_end.held_kb,
                f.heap_end.held_kb - f.heap_first_round.held_kb, f.rss_trimmed_kb,
                f.rss_trimmed_kb - f.rss_first_round_kb);
    std::printf("test marketplace (a process of its own): %ld kB after the first round, %ld kB "
                "at the end\n",
                f.market_rss_first_round_kb, f.market_rss_end_kb);
    std::printf("each day's start, resident / in use (kB):");
    for (const auto& [rss, in_use] : f.daily)
        std::printf(" %ld/%ld", rss, in_use);
    std::printf("\n");
    std::printf("at the end: %ld open files (two of them the pipes to the test marketplace), "
                "%ld threads\n",
                f.open_files_end, f.threads_end);
    std::printf("data folder: %ld files, %ld outside the browser profile (img %ld, log %ld, "
                "run %ld)\n",
                files_under(data), files_under(data, data / fs_path(glb_cpro_path).filename()),
                files_under(data / "img"), files_under(data / "log"), files_under(data / "run"));
    std::printf("fresh listings %ld, purchases %d\n", listings, f.purchases);
    if (listings > f.purchases) {
        std::printf("MORE LISTINGS THAN PURCHASES\n");
        return 1;
    }
    return 0;
}
