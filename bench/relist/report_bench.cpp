// Writing the report (every round and every job does) from a data folder after a long
// time of relisting: a history of 10,000 lines (a year at a cap of 30 a day), a listing
// book of 2,000 rows relisted five times each, and 30 day logs as busy days leave them
// (30 relistings, rounds every half hour, a minute's cap message once the cap is reached).
// The anchor is reading that history with the book reader alone, as the loop does for
// the daily count before every round.
#include "relist/report.h"

#include "base/clock.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "relist/relist_rules.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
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

void write_day_logs(wall_time now) {
    for (int back = 0; back < 30; ++back) {
        const wall_time day = now - hours(24) * back;
        std::ofstream log(fs_path(day_log_path(clock_text("%Y%m%d", day))), std::ios::binary);
        const auto entry = [&](wall_time t, const std::string& text) {
            log << clock_text("%Y-%m-%d %H:%M:%S", t) << ".123456," << text << "\n";
        };
        wall_time t = day - hours(20);
        for (int round = 1; round <= 40; ++round) {
            entry(t, "今日のザノキによる出品数:" + std::to_string(round));
            entry(t, std::to_string(round) + "回目のループ処理を開始します");
            entry(t, "自動出品処理を開始します");
            entry(t, "自動出品が有効な商品が2000件あります");
            entry(t, "取引中データをチェックします");
            if (round <= per_day) {
                for (const char* step :
                     {"出品処理を開始します:m70000000001", "画像を入力します",
                      "タイトルを入力します", "説明を入力します", "カテゴリ[1]を選択します",
                      "カテゴリ[2]を選択します", "カテゴリ[3]を選択します", "サイズを選択します",
                      "「M」を選択しました", "プルダウンを選択します", "価格を入力します",
                      "決定ボタンをクリックします", "要素チェックの開始",
                      "出品処理が成功しました:m80000000001", "自動出品が成功しました:m80000000001"})
                    entry(t += seconds(5), step);
            }
            entry(t, "自動出品処理が完了しました");
            entry(t, "今回のループ処理では\n1個の出品処理を実行しました");
            entry(t, "次のループ処理まで1200秒待機します");
            t += minutes(20);
        }
        for (int minute = 0; minute < 240; ++minute)
            entry(t += minutes(1),
                  "今日の出品数が上限(30)に達しました。\n日付が変わるまで待機します");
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
        write_day_logs(now);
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
