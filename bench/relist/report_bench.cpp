// Writing the report (every round and every job does) from a data folder after a long
// time of relisting: a history of 10,000 lines (a year at a cap of 30 a day), a listing
// book of 2,000 rows relisted five times each, and the event record of 30 busy days (30
// relistings, 80 cuts, fresh copies, a hold a day).
// The anchor is reading that history with the book reader alone, as the loop does for
// the daily count before every round.
#include "relist/report.h"

#include "base/clock.h"
#include "base/paths.h"
#include "book/event_log.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "relist/relist_rules.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr int history_lines = 10'000;
constexpr int per_day = 30;
constexpr int relistings_per_row = 5;

std::string bought_of(int n) {
    return "m" + std::to_string(70'000'000'000LL + n);
}

void write_history_and_book(wall_time now) {
    const int rows = history_lines / relistings_per_row;
    std::vector<std::string> chains(rows);
    for (int r = 0; r < rows; ++r)
        chains[r] = bought_of(r);
    for (int n = 0; n < history_lines; ++n) {
        const int back = (history_lines - 1 - n) / per_day;
        const wall_time t = now - hours(24) * back - minutes(30 * (n % per_day));
        const std::string id = "m" + std::to_string(80'000'000'000LL + n);
        append_plain_line(glb_history_path, history_record(t, id));
        chains[n % rows] += "," + id;
    }
    csv_records book{book_header};
    for (int r = 0; r < rows; ++r) {
        const std::string last = chains[r].substr(chains[r].rfind(',') + 1);
        book.push_back(
            {std::to_string(r + 1), bought_of(r),
             "【美品】コットン ニット セーター 秋冬 レディース グレー 番号" + std::to_string(r),
             "0", "2980", "2800", last, chains[r], "9", std::to_string(relistings_per_row),
             "05/01 10:00", "04/01 09:00", "初回取り込みデータ", ""});
    }
    write_csv(glb_shuppin_path, book);
}

// The event record of 30 busy days, written as the tool writes it: each day's relistings,
// a cut for one row in five, two fresh copies with their deletes, a hold begun and ended,
// a row named once.
void write_events(wall_time now) {
    const auto at = [](wall_time t, tool_event e) {
        e.time = t;
        event_write(std::move(e));
    };
    for (int back = 29; back >= 0; --back) {
        wall_time t = now - hours(24) * back - hours(20);
        for (int n = 0; n < per_day; ++n) {
            tool_event e;
            e.kind = event_kind::relisted;
            e.listing = bought_of(n);
            e.fresh = "m" + std::to_string(80'000'000'000LL + back * per_day + n);
            e.price = "2800";
            at(t += minutes(20), e);
        }
        for (int r = 0; r < 400; r += 5) {
            tool_event e;
            e.kind = event_kind::price_cut;
            e.listing = bought_of(r);
            e.old_price = "2980";
            e.price = "2880";
            at(t += seconds(30), e);
        }
        for (int r = 0; r < 2; ++r) {
            tool_event copy;
            copy.kind = event_kind::refreshed;
            copy.listing = bought_of(1000 + r);
            copy.fresh = "m" + std::to_string(90'000'000'000LL + back * 2 + r);
            copy.price = "2500";
            at(t += minutes(1), copy);
            copy.kind = event_kind::old_deleted;
            at(t += minutes(1), copy);
        }
        tool_event hold;
        hold.kind = event_kind::hold_began;
        hold.cause = notice_cause::login_lost;
        hold.text = "メルカリのログインが切れています。ブラウザでメルカリにログインして下さい";
        at(t += minutes(1), hold);
        hold.kind = event_kind::hold_ended;
        at(t += hours(1), hold);
        tool_event named;
        named.kind = event_kind::named_once;
        named.text =
            "出品CSVの9行目(m8)の設定は使いません:[設定]最低価格は300円以上にしてください(200)";
        at(t += minutes(1), named);
    }
}

// A data folder of its own in a temporary folder, made once.
void data_folder() {
    static const bool made = [] {
        const fs::path dir = fs::temp_directory_path() / "zanoki_report_bench";
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        paths_fix();
        startup_create_files();
        const wall_time now = clock_now();
        write_history_and_book(now);
        write_events(now);
        return true;
    }();
    (void)made;
}

void BM_history_read_anchor(benchmark::State& state) {
    data_folder();
    for (auto _ : state) {
        csv_read_result history = read_csv(glb_history_path);
        if (!history.ok)
            state.SkipWithError("history not readable");
        benchmark::DoNotOptimize(history.records.data());
    }
}

void BM_report_write(benchmark::State& state) {
    data_folder();
    report_loop_state({.phase = loop_phase::waiting,
                       .words = "次のループ処理まで1200秒待機します",
                       .until = clock_now() + minutes(20),
                       .failed = false,
                       .next_write = clock_now() + minutes(20)});
    for (auto _ : state)
        report_write();
    state.counters["report_bytes"] = static_cast<double>(fs::file_size(fs_path(glb_data.report)));
}

} // namespace

BENCHMARK(BM_history_read_anchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_report_write)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
