#include "relist/loop.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/keep_awake.h"
#include "base/paths.h"
#include "base/status.h"
#include "base/ui.h"
#include "book/listing_book.h"
#include "marketplace/login.h"
#include "marketplace/site_override.h"
#include "relist/book_unreadable.h"
#include "relist/hold.h"
#include "relist/listing_photos.h"
#include "relist/page_check.h"
#include "relist/relist_rules.h"
#include "relist/report.h"
#include "relist/restart.h"
#include "relist/round.h"
#include "relist/setting_number.h"
#include "relist/unsold.h"

#include <mutex>
#include <random>

namespace {

double random_draw() {
    static std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

std::mutex glb_loop_random_mutex;
std::function<double()> glb_loop_random = random_draw;

double loop_random() {
    std::lock_guard lock(glb_loop_random_mutex);
    return glb_loop_random();
}

// The start of the hour `hours` hours after the hour of t: the next day's start for 24
// minus the hour.
wall_time hour_start_after(wall_time t, int hours) {
    const std::tm local = clock_local(t);
    return clock_make_local(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                            local.tm_hour + hours, 0, 0);
}

// Waits while the date is still day_text: the day's cap is reached.
void wait_for_next_day(const std::string& day_text, long long cap) {
    const std::tm now = clock_local(clock_now());
    const wall_time midnight = hour_start_after(clock_now(), 24 - now.tm_hour);
    report_loop_state({.phase = loop_phase::waiting,
                       .words = "今日の出品数が上限(" + std::to_string(cap) + ")に達しました",
                       .until = midnight,
                       .failed = false,
                       .next_write = midnight + std::chrono::minutes(1)});
    while (clock_day_text(clock_now()) == day_text) {
        echo("今日の出品数が上限(" + std::to_string(cap) +
             ")に達しました。\n日付が変わるまで待機します");
        clock_sleep_seconds(60);
    }
}

std::string current_hour_text() {
    return std::to_string(clock_local(clock_now()).tm_hour);
}

// The start of the first hour from now that is not a quiet hour of field.
wall_time quiet_hours_end(const std::string& field) {
    const wall_time now = clock_now();
    const int hour = clock_local(now).tm_hour;
    int ahead = 1;
    while (ahead < 24 && quiet_hour(field, std::to_string((hour + ahead) % 24)))
        ++ahead;
    return hour_start_after(now, ahead);
}

// The pacing before a round: today's count against the daily cap, then the quiet hours.
void wait_until_round_may_start() {
    if (const auto unreadable = seller_files_unreadable())
        hold_while_book_unreadable(*unreadable);
    const long long cap = setting_number(&settings::smax);
    const std::string day_text = clock_day_text(clock_now());
    cap_count today = day_cap_count(day_text);
    while (today.unreadable) { // the history stopped reading since it was checked
        hold_while_book_unreadable(*today.unreadable);
        today = day_cap_count(day_text);
    }
    const long long count = today.count;
    echo("今日のザノキによる出品数:" + std::to_string(count));
    user_sleep();
    if (count >= cap)
        wait_for_next_day(day_text, cap);
    roop_stop_time();
}

// One round, then the hold its stop asks for. The cuts and fresh copies of listings that
// do not sell come after the round's purchases, and only after a round that ran to its
// end: a purchase is always served first.
round_result round_and_hold(loop_browser& browser, round_tabs tabs, round_watch& watch) {
    page_check_if_asked(browser);
    // Each tab is read once for the whole round, on its first need, by either part.
    tab_readings readings;
    const round_result result = relist_round(*browser.session, tabs, watch, readings);
    echo("今回のループ処理では\n" + std::to_string(result.successes) +
         "個の出品処理を実行しました");
    user_sleep();
    if (result.stop == round_stop::none)
        unsold_round(*browser.session, watch, readings);
    hold_for(result, browser, watch);
    return result;
}

} // namespace

void auto_shuppin_job() {
    // Only while the loop runs: the job's end, however it comes, lets the PC sleep again.
    const keep_system_awake awake;
    chrome driver = get_chrome("");
    if (!driver)
        job_fail({});     // the start failure is on the status line already
    page_check_request(); // the loop checks the pages before its first round
    mercari_auto_shuppin_ctrl(*driver);
}

void mercari_auto_shuppin_ctrl(chrome_session& driver) {
    photos_clear_leftovers();
    loop_browser browser{&driver, nullptr};
    round_watch watch;
    int browser_failures = 0;
    // Round 1 reads the completed tab too; so does every round after one that stopped
    // early or whose tabs did not read, so that an item completed meanwhile is still found.
    bool read_all_tabs = false;
    for (int round = 1;; ++round) {
        wait_until_round_may_start();
        site_override_refresh();
        echo(std::to_string(round) + "回目のループ処理を開始します");
        report_loop_state({.phase = loop_phase::running,
                           .words = std::to_string(round) + "回目のループ処理を開始します",
                           .until = std::nullopt,
                           .failed = false,
                           .next_write = clock_now() + report_attempt_bound});
        user_sleep();
        const round_tabs tabs = round == 1      ? round_tabs::first_round
                                : read_all_tabs ? round_tabs::after_stop
                                                : round_tabs::in_progress;
        round_result result;
        try {
            result = round_and_hold(browser, tabs, watch);
        } catch (const job_end& end) {
            if (end.cause != job_end_cause::browser)
                throw;
            browser_restart(browser, end.message, ++browser_failures);
            read_all_tabs = true;
            continue;
        }
        browser_failures = 0;
        read_all_tabs = result.stop != round_stop::none || result.tabs_unread;
        if (result.stop != round_stop::none)
            continue;
        echo("次のループ処理まで待機します");
        user_sleep();
        // A check the window asks for meanwhile is made at once, its browser failure
        // handled as a round's.
        user_sleep_loop([&] {
            try {
                page_check_if_asked(browser);
            } catch (const job_end& end) {
                if (end.cause != job_end_cause::browser)
                    throw;
                browser_restart(browser, end.message, ++browser_failures);
            }
        });
    }
}

void roop_stop_time() {
    for (;;) {
        const std::string field = ui_field_text(&settings::roop_stoph);
        trace(field);
        const std::string hour = current_hour_text();
        if (field.empty() || !quiet_hour(field, hour))
            return;
        echo("待機中(ループ処理しない時間帯です:" + hour + "時)");
        report_loop_state({.phase = loop_phase::waiting,
                           .words = "待機中(ループ処理しない時間帯です:" + hour + "時)",
                           .until = quiet_hours_end(field),
                           .failed = false,
                           .next_write = clock_now() + std::chrono::minutes(1)});
        clock_sleep_seconds(60);
    }
}

void user_sleep_loop(const std::function<void()>& each_second) {
    const long long span = setting_number(&settings::nspan);
    const long long addition = setting_number(&settings::nyuragi);
    const long long wait = loop_wait_seconds(span, addition, loop_random());
    if (wait <= 0) {
        echo("次のループ処理までの待機無し:" + std::to_string(wait) + "秒");
        return;
    }
    echo("次のループ処理まで" + std::to_string(wait) + "秒待機します");
    const wall_time until = clock_now() + std::chrono::seconds(3 + wait);
    report_loop_state({.phase = loop_phase::waiting,
                       .words = "次のループ処理まで" + std::to_string(wait) + "秒待機します",
                       .until = until,
                       .failed = false,
                       .next_write = until});
    user_sleep();
    for (long long s = 0; s < wait; ++s) {
        if ((wait - s) % 60 == 0)
            echo("次のループ処理まで" + std::to_string(wait - s) + "秒", 0);
        clock_sleep_seconds(1);
        if (each_second)
            each_second();
    }
}

void loop_random_install(std::function<double()> draw) {
    std::lock_guard lock(glb_loop_random_mutex);
    glb_loop_random = draw ? std::move(draw) : random_draw;
}
