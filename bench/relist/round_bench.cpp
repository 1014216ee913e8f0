// One round of the relisting loop on a large shop with nothing bought and nothing due: the
// purchases, then the care for listings that do not sell, as the loop runs them, against
// the test marketplace in a process of its own with real headless Chromium. Every row of
// the book asks for price cuts, none for relistings; the first round sees every listing
// for the first time, so that no cut is due in the rounds after it, which are measured:
// the program's own processor time (Chrome, ChromeDriver and the marketplace are processes
// of their own and not counted), the elapsed time and the WebDriver commands sent.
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
#include "browser/driver_manager.h"
#include "browser/wd_start.h"
#include "browser/webdriver.h"
#include "marketplace/login.h"
#include "relist/round.h"
#include "relist/unsold.h"
#include "tests/browser/test_env.h"
#include "tests/fake_market/fake_market.h"

namespace {

namespace fs = std::filesystem;

std::string row_id(int n) {
    return "m" + std::to_string(800000 + n);
}

// The test marketplace with the first on_sale rows' items on sale; it writes its port to
// out and ends when in closes.
void market_serve(int on_sale, std::FILE* in, std::FILE* out) {
    fake_market market;
    for (int n = 1; n <= on_sale; ++n) {
        fake_item item = item_of(row_id(n));
        item.price_text = "¥2,400";
        market.add_item(item);
    }
    std::fprintf(out, "%d\n", market.port);
    std::fflush(out);
    while (std::fgetc(in) != EOF) {
    }
}

void write_book(int rows) {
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
        row[col_cut_step] = "100";
        row[col_cut_floor] = "1000";
        row[col_cut_interval] = "3";
        book.push_back(row);
    }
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
    if (relist_round(driver, tabs, watch).stop == round_stop::none)
        unsold_round(driver, watch);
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
    write_book(rows);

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
        chrome browser = get_chrome("");
        if (!browser)
            return 1;
        // The seller logs in by hand.
        wd_get(*browser, glb_market.url + std::string(fake_login_path));
        browser.reset(); // and closes the browser, so that the login is on disk
        browser = get_chrome("");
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
    }
    clock_use_real();
    market_stop(market);
    std::error_code error;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir, error);
    return 0;
}
