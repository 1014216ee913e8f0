// One round of the relisting loop on a large shop with nothing bought and nothing due: the
// purchases, then the care for listings that do not sell, as the loop runs them, against
// the test marketplace in a process of its own with real headless Chromium. Every row of
// the book asks for price cuts, none for relistings; the first round sees every listing
// for the first time, so that no cut is due in the rounds after it, which are measured:
// the program's own processor time (Chrome, ChromeDriver and the marketplace are processes
// of their own and not counted), the elapsed time and the WebDriver commands sent. Then a
// round with something due in each part: one purchase to relist whose earlier attempt is
// to be settled first, and one cut; with the commands, the walks of each tab, as the
// marketplace counted them.
// Run: bench_relist_round [rows [on_sale]]   (default 20000 rows, 5000 of them on sale;
// needs chromium and chromium-driver; Linux)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "base/config.h"
#include "base/paths.h"
#include "base/ui.h"
#include "bench/relist/market_process.h"
#include "book/book_format.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "book/safety_records.h"
#include "book/unsold_record.h"
#include "browser/driver_manager.h"
#include "browser/wd_start.h"
#include "browser/webdriver.h"
#include "marketplace/login.h"
#include "relist/round.h"
#include "relist/unconfirmed.h"
#include "relist/unsold.h"
#include "tests/browser/test_env.h"
#include "tests/fake_market/fake_market.h"

namespace {

namespace fs = std::filesystem;

std::string row_id(int n) {
    return "m" + std::to_string(800000 + n);
}

// The listing bought before the round with something due: a row of its own.
const std::string bought_id = "m900001";

// The test marketplace with the first on_sale rows' items on sale and the bought item; it
// writes its port to out, answers each "w" from in with the walks of its three tabs, and
// ends when in closes.
void market_serve(int on_sale, std::FILE* in, std::FILE* out) {
    fake_market market;
    for (int n = 1; n <= on_sale; ++n) {
        fake_item item = item_of(row_id(n));
        item.price_text = "¥2,400";
        market.add_item(item);
    }
    market.add_item(item_of(bought_id, "売れた商品", "¥2,400", fake_status::in_progress));
    std::fprintf(out, "%d\n", market.port);
    std::fflush(out);
    for (int c; (c = std::fgetc(in)) != EOF;)
        if (c == 'w') {
            std::fprintf(out, "%d %d %d\n", market.walks(fake_tab_on_sale_path),
                         market.walks(fake_tab_in_progress_path),
                         market.walks(fake_tab_completed_path));
            std::fflush(out);
        }
}

// The walks of the on-sale, in-progress and completed tabs so far.
struct tab_walks {
    int on_sale = 0, in_progress = 0, completed = 0;
};

tab_walks walks_so_far(const market_process& market) {
    std::fputc('w', market.to);
    std::fflush(market.to);
    tab_walks walks;
    if (std::sscanf(read_line(market.from).c_str(), "%d %d %d", &walks.on_sale, &walks.in_progress,
                    &walks.completed) != 3)
        std::exit(1);
    return walks;
}

// The book: rows with price cuts, and the bought item's row, with relisting_wanted
// relistings wanted.
void write_book(int rows, const std::string& relisting_wanted) {
    csv_records book = {book_header};
    for (int n = 1; n <= rows; ++n) {
        const std::string id = row_id(n);
        csv_record row = {std::to_string(n),
                          id,
                          "長く売る商品 " + std::to_string(n),
                          "0",
                          "2400",
                          "2400",
                          id,
                          id,
                          "0",
                          "0",
                          "0",
                          "05/01 00:00",
                          "初回取り込みデータ",
                          ""};
        row.resize(book_columns);
        row.set(col_cut_step, "100");
        row.set(col_cut_floor, "1000");
        row.set(col_cut_interval, "3");
        book.push_back(row);
    }
    csv_record bought = {std::to_string(rows + 1),
                         bought_id,
                         "売れた商品",
                         "0",
                         "2400",
                         "2400",
                         bought_id,
                         bought_id,
                         relisting_wanted,
                         "0",
                         "0",
                         "05/01 00:00",
                         "初回取り込みデータ",
                         ""};
    bought.resize(book_columns);
    book.push_back(bought);
    if (!write_csv(glb_shuppin_path, book).ok)
        std::exit(1);
}

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A round as the loop runs one: the purchases, then the care when they ran to their end.
void loop_round(chrome_session& driver, round_tabs tabs, round_watch& watch) {
    tab_readings readings;
    if (relist_round(driver, tabs, watch, readings).stop == round_stop::none)
        unsold_round(driver, watch, readings);
}

// Something due in each part of the next round: the bought item now wants a relisting, an
// earlier attempt for it whose link did not show is kept (its copy is nowhere: the lookup
// reads every tab and opens no page), and the first row's cut is due.
void make_something_due(int rows) {
    write_book(rows, "1");
    unconfirmed_attempt earlier;
    earlier.bought_id = bought_id;
    earlier.time = clock_now() - std::chrono::hours(1);
    earlier.title = "前回の出品";
    if (unconfirmed_keep(earlier))
        std::exit(1);
    unsold_read read = unsold_record_read();
    for (unsold_listing& l : read.record.listings)
        if (l.row_id == row_id(1))
            l.last_change = clock_now() - std::chrono::days(4);
    if (read.state != record_state::read || unsold_record_write(read.record))
        std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const int rows = std::max(1, argc > 1 ? std::atoi(argv[1]) : 20000);
    const int on_sale = std::max(0, argc > 2 ? std::atoi(argv[2]) : 5000);
    market_process market = market_start(
        [&](std::FILE* in, std::FILE* out) { market_serve(std::min(rows, on_sale), in, out); });
    const auto dir =
        fs::temp_directory_path() / ("zanoki_bench_round_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    paths_fix();
    startup_create_files();
    fake_market_point_config(market.port);
    glb_cdriver_type = driver_source::bundled;
    glb_program_dir = (dir / "program").string();
    fs::create_directories(glb_program_dir);
    fs::copy_file("/usr/bin/chromedriver", fs::path(glb_program_dir) / "chromedriver");
    setenv("ZANOKI_CHROME_ARGS", headless_chromium_args, 0); // headless, as the tests run it
    setenv("ZANOKI_CHROME_BINARY", "/usr/bin/chromium", 0);
    write_book(rows, "0");

    ui_install({[](const std::string&) {}, [](bool) {}, [](const std::string&) {}});
    const std::pair<setting_key, const char*> fields[] = {{&settings::nspan, "3600"},
                                                          {&settings::nyuragi, "1800"},
                                                          {&settings::roop_stoph, ""},
                                                          {&settings::sspan, "60"},
                                                          {&settings::smax, "30"}};
    for (const auto& [field, text] : fields)
        ui_field_store(field, text);
    clock_use_virtual(clock_make_local(2026, 5, 1, 10, 0, 0), [](wall_time) {});

    {
        chrome browser = logged_in_chrome();
        if (!browser)
            return 1;
        round_watch watch;
        loop_round(*browser, round_tabs::first_round, watch); // every listing first seen
        std::printf("round of %d rows with price cuts, %d listings on sale, nothing due\n", rows,
                    std::min(rows, on_sale));
        for (int round = 2; round <= 3; ++round) {
            const long commands = wd_commands_sent();
            const double cpu = cpu_seconds();
            const auto wall = std::chrono::steady_clock::now();
            loop_round(*browser, round_tabs::in_progress, watch);
            std::printf(
                "round %d: %.3f s processor time, %.1f s elapsed, %ld WebDriver "
                "commands\n",
                round, cpu_seconds() - cpu,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
                wd_commands_sent() - commands);
        }
        make_something_due(rows);
        const long commands = wd_commands_sent();
        const tab_walks before = walks_so_far(market);
        const double cpu = cpu_seconds();
        const auto wall = std::chrono::steady_clock::now();
        loop_round(*browser, round_tabs::in_progress, watch);
        const double round_cpu = cpu_seconds() - cpu;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        const tab_walks after = walks_so_far(market);
        std::printf("round with one purchase (its earlier attempt settled first) and one cut "
                    "due: %.3f s processor time, %.1f s elapsed, %ld WebDriver commands, tab "
                    "walks: on sale %d, in progress %d, completed %d\n",
                    round_cpu, elapsed, wd_commands_sent() - commands,
                    after.on_sale - before.on_sale, after.in_progress - before.in_progress,
                    after.completed - before.completed);
    }
    clock_use_real();
    market_stop(market);
    std::error_code error;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir, error);
    return 0;
}
