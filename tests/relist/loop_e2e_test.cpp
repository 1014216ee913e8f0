// The relisting loop over weeks, end to end: real headless Chromium under real
// ChromeDriver against the test marketplace, on the virtual clock. The loop outlives a
// killed Chrome or ChromeDriver and an unreachable marketplace, and ends only when a
// fresh browser keeps failing to start; a slow my-page is no lost login; help text on
// the sell page is no refusal notice; the daily cap holds within a round; a book that
// does not read holds the loop until the seller has mended it.
#include "relist/loop.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/job_end.h"
#include "base/notice.h"
#include "base/paths.h"
#include "book/history.h"
#include "browser/driver_manager.h"
#include "marketplace/login.h"
#include "marketplace/seller_standing.h"
#include "marketplace/site.h"
#include "relist/book_unreadable.h"
#include "relist/page_check.h"
#include "relist/restart.h"
#include "tests/book/sjis.h"
#include "tests/browser/process_scan.h"
#include "tests/browser/test_env.h"
#include "tests/fake_market/fake_market.h"
#include "tests/relist/loop_scene.h"
#include "tests/relist/relist_test_support.h"
#include "tests/support/headless_ui.h"
#include "tests/support/saved_values.h"
#include "tests/support/wait_until.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using namespace std::chrono_literals;

// The ChromeDrivers this test started, and the Chromes they started.
std::vector<process_child> drivers() {
    std::vector<process_child> found;
    for (const process_child& child : process_children(::getpid()))
        if (child.name == "chromedriver")
            found.push_back(child);
    return found;
}

std::vector<process_child> chromes() {
    std::vector<process_child> found;
    for (const process_child& driver : drivers())
        for (const process_child& child : process_children(driver.pid))
            found.push_back(child);
    return found;
}

// Kills the processes, as a crash or the seller's task manager would, and sees them gone.
void kill_all(const std::vector<process_child>& processes) {
    ASSERT_FALSE(processes.empty());
    for (const process_child& p : processes)
        ::kill(p.pid, SIGKILL);
    EXPECT_TRUE(wait_until([&] {
        for (const process_child& p : processes)
            if (process_running(p.pid))
                return false;
        return true;
    }));
}

class LoopE2E : public loop_scene {
  protected:
    void SetUp() override {
        loop_scene::SetUp();
        if (HasFatalFailure())
            return;
        // Ended as the seller would, so that the login is on disk before any kill.
        browser.reset();
        browser = get_chrome("");
        ASSERT_NE(browser, nullptr);
    }

    fs::path bundled_driver() const { return fs::path(glb_program_dir) / "chromedriver"; }

    // Ends the loop once a round after shown_first has run to its end.
    void stop_after_a_whole_round_after(const std::string& shown_first) {
        bool seen = false;
        for (const std::string& text : shown_texts()) {
            seen = seen || text.starts_with(shown_first);
            if (seen && text == "次のループ処理まで待機します")
                return clock_request_stop();
        }
    }
};

// A fault of the browser, in a round (the round has just found its candidates) or in
// the wait between rounds: the loop ends that browser, waits a minute, starts a fresh one
// and lists every bought item once, the one bought meanwhile included.
TEST_F(LoopE2E, TheLoopOutlivesABrowserFailure) {
    const struct {
        const char* name;
        const char* shown_at; // the status text after which the fault comes
        std::function<void()> fault;
    } cases[] = {
        {"Chrome killed in a round", "自動出品が有効な商品が", [] { kill_all(chromes()); }},
        {"ChromeDriver killed in a round", "自動出品が有効な商品が", [] { kill_all(drivers()); }},
        {"Chrome killed in a wait", "次のループ処理まで待機します", [] { kill_all(chromes()); }},
        {"ChromeDriver killed in a wait", "次のループ処理まで待機します",
         [] { kill_all(drivers()); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = "m" + std::to_string(++n * 10);
        const std::string second = "m" + std::to_string(n * 10 + 1);
        market.add_item(bought_item(first, "帽子" + first));
        fake_item later = bought_item(second, "靴" + second);
        later.status = fake_status::on_sale;
        market.add_item(later);
        write_book(
            {book_row("1", first, "2800", "3", "0"), book_row("2", second, "1500", "3", "0")});
        const std::size_t listed_before = market.listings().size();
        headless_ui_install(loop_fields());
        bool faulted = false;
        on_sleep = [&](wall_time) {
            if (!faulted && shown_count_prefix(c.shown_at) > 0) {
                faulted = true;
                market.buy(second);
                c.fault();
            }
            stop_after_a_whole_round_after("ブラウザを起動し直しました");
        };
        EXPECT_EQ(run_loop(), "");
        EXPECT_TRUE(faulted);
        const std::vector<std::string> titles = listed_titles();
        EXPECT_EQ(std::vector<std::string>(titles.begin() + static_cast<long>(listed_before),
                                           titles.end()),
                  (std::vector<std::string>{"帽子" + first, "靴" + second}));
        EXPECT_EQ(shown_count_prefix("[エラー]ブラウザ操作に失敗しました("), 1);
        EXPECT_EQ(
            shown_count("ブラウザを終了しました。1分後にブラウザを起動し直します(1回続けての失敗)"),
            1);
        EXPECT_EQ(shown_count("ブラウザを起動し直しました。次のループ処理から続けます"), 1);
        // The test's own browser was ended by the loop; the next case starts another.
        browser = get_chrome("");
        ASSERT_NE(browser, nullptr);
    }
}

// The marketplace cannot be reached for two hours: the browser shows its own error page,
// which shows no sign of the login either way, so the my-page is opened again after a
// pause twice as long each time, the profile left alone; once the marketplace answers
// again, the bought item is listed.
TEST_F(LoopE2E, TheLoopWaitsOutAnUnreachableMarketplace) {
    browser.reset();
    profile_backup();
    browser = get_chrome("");
    ASSERT_NE(browser, nullptr);
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});
    const std::string reachable = glb_market.url;
    wall_time cut_at{};
    on_sleep = [&](wall_time now) {
        if (cut_at == wall_time{} && shown_count_prefix("自動出品が有効な商品が") > 0) {
            cut_at = now;
            glb_market.url = "http://127.0.0.1:9"; // nothing listens there
        } else if (cut_at != wall_time{} && now - cut_at >= hours(2)) {
            glb_market.url = reachable;
        }
        stop_after_a_whole_round_after("マイページが表示されない");
    };
    EXPECT_EQ(run_loop(), "");
    EXPECT_EQ(listed_titles(), std::vector<std::string>{"帽子"});
    const std::string retry = "マイページが表示されないためログイン状態を確認できません(通信の問題"
                              "の可能性があります)。\n";
    for (const char* pause : {"1分", "2分", "4分", "8分", "16分", "32分", "1時間"})
        EXPECT_EQ(shown_count(retry + pause + "後にもう一度確認します"), 1) << pause;
    EXPECT_EQ(shown_count("Chrome設定の復元処理開始します"), 0);
    EXPECT_EQ(shown_count_prefix("メルカリのログインが切れています"), 0);
}

// A fresh browser that does not start is tried again after a longer wait; once its
// driver is back the loop goes on. A start that keeps failing ends the job, saying so.
TEST_F(LoopE2E, OnlyAStartThatKeepsFailingEndsTheLoop) {
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});
    const fs::path kept = workdir.dir / "kept_chromedriver";
    bool faulted = false;
    on_sleep = [&](wall_time) {
        if (!faulted && shown_count_prefix("自動出品が有効な商品が") > 0) {
            faulted = true;
            fs::rename(bundled_driver(), kept);
            kill_all(chromes());
        }
        if (faulted && shown_count_prefix("ブラウザを終了しました。4分後") > 0 && fs::exists(kept))
            fs::rename(kept, bundled_driver());
        stop_after_a_whole_round_after("ブラウザを起動し直しました");
    };
    EXPECT_EQ(run_loop(), "");
    EXPECT_EQ(listed_titles(), std::vector<std::string>{"帽子"});
    EXPECT_EQ(
        shown_count("ブラウザを終了しました。2分後にブラウザを起動し直します(2回続けての失敗)"), 1);

    // Now the driver never comes back.
    browser = get_chrome("");
    ASSERT_NE(browser, nullptr);
    market.buy(market.listings()[0].id);
    headless_ui_install(loop_fields());
    faulted = false;
    on_sleep = [&](wall_time) {
        if (!faulted && shown_count_prefix("自動出品が有効な商品が") > 0) {
            faulted = true;
            fs::remove(bundled_driver());
            kill_all(chromes());
        }
    };
    EXPECT_EQ(run_loop(), "[エラー]ブラウザを5回続けて起動できなかったため自動出品を終了しました\n"
                          "Chromeを全て閉じてから自動出品をやり直して下さい");
    for (const char* wait : {"1分", "2分", "4分", "8分", "16分"})
        EXPECT_EQ(shown_count_prefix(std::string("ブラウザを終了しました。") + wait + "後に"), 1)
            << wait;
    EXPECT_EQ(market.listings().size(), 1u);
}

// The my-page does not load for three hours while a backup of the profile exists: no
// lost login, so the backup stays unused; the loop says why it waits, and lists the item
// once the page shows again.
TEST_F(LoopE2E, ASlowMyPageIsNoLostLogin) {
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});
    browser.reset();
    profile_backup();
    browser = get_chrome("");
    ASSERT_NE(browser, nullptr);
    market.set_mypage_stalls(true);
    on_sleep = [&](wall_time now) {
        if (now - start >= hours(3))
            market.set_mypage_stalls(false);
        stop_after_a_whole_round_after("1回目のループ処理を開始します");
    };
    EXPECT_EQ(run_loop(), "");
    EXPECT_EQ(shown_count("Chrome設定の復元処理開始します"), 0);
    EXPECT_EQ(shown_count_prefix("メルカリのログインが切れています"), 0);
    EXPECT_GE(shown_count("マイページが表示されないためログイン状態を確認できません(通信の問題の"
                          "可能性があります)。\n1時間後にもう一度確認します"),
              1);
    EXPECT_EQ(listed_titles(), std::vector<std::string>{"帽子"});

    // A browser started on the stalled my-page leaves the profile as it is, too.
    browser.reset();
    market.set_mypage_stalls(true);
    headless_ui_install(loop_fields());
    browser = get_chrome(market.url(glb_site.mypage_path));
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(shown_count("Chrome設定の復元処理開始します"), 0);
}

// The loop's restore of the profile backup on a browser whose Chrome is gone: the
// window cannot be closed, and the restore goes on to a fresh browser.
TEST_F(LoopE2E, RestoringTheLoginOnABrowserWhoseChromeIsGone) {
    browser.reset();
    profile_backup();
    browser = get_chrome("");
    ASSERT_NE(browser, nullptr);
    kill_all(chromes());
    chrome restored;
    EXPECT_NO_THROW(restored = login_restore(*browser));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(mypage_login_holds(*restored));
}

// The sell page's help text names "出品できません" and "出品数上限": no notice. The
// listing-limit notice in its place is one.
TEST_F(LoopE2E, HelpTextOnTheSellPageIsNoRefusal) {
    EXPECT_FALSE(sell_page_refuses(*browser));
    market.set_listing_limit(true);
    EXPECT_TRUE(sell_page_refuses(*browser));
}

// A daily cap of 1 with three bought items: one fresh listing a day, the round stopping
// at the cap and saying so; the rounds after it read the completed tab too, saying why.
TEST_F(LoopE2E, TheDailyCapHoldsWithinARound) {
    for (const auto& [id, title] : {std::pair{"m1", "帽子"}, {"m2", "靴"}, {"m3", "傘"}})
        market.add_item(bought_item(id, title));
    write_book({book_row("1", "m1", "2800", "3", "0"), book_row("2", "m2", "1500", "3", "0"),
                book_row("3", "m3", "1000", "3", "0")});
    headless_ui_install(loop_fields("1"));
    on_sleep = [&](wall_time now) {
        if (now >= clock_make_local(2026, 5, 3, 12, 0, 0))
            clock_request_stop();
    };
    EXPECT_EQ(run_loop(), "");
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"帽子", "靴", "傘"}));
    const csv_records history = history_lines();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0][0], "20260501");
    EXPECT_EQ(history[1][0], "20260502");
    EXPECT_EQ(history[2][0], "20260503");
    EXPECT_EQ(shown_count("今日の出品数が上限(1)に達しました。\n残りの商品は日付が変わってから"
                          "出品します"),
              2);
    EXPECT_EQ(shown_count("初回ループ処理のため取引中&売却済データ全てチェックします"), 1);
    EXPECT_EQ(
        shown_count("前回のループ処理が途中で止まったため取引中&売却済データ全てチェックします"),
        2);
}

// A round whose in-progress tab answered a maintenance page did not see that tab empty:
// the next round reads the completed tab too, so a purchase completed meanwhile is still
// relisted, and the round between them lists nothing on the word of the page.
TEST_F(LoopE2E, AnInProgressTabThatDidNotReadIsReadWithTheCompletedTabNextRound) {
    fake_item on_sale = bought_item("m1", "帽子");
    on_sale.status = fake_status::on_sale;
    market.add_item(on_sale);
    write_book({book_row("1", "m1", "2800", "3", "0")});
    headless_ui_install(loop_fields());
    int step = 0; // 1: bought while its tab is down; 2: completed, the tab up again
    on_sleep = [&](wall_time) {
        if (step == 0 && shown_count("2回目のループ処理を開始します") == 1) {
            market.set_tab_down(fake_tab_in_progress_path, true);
            market.buy("m1");
            step = 1;
        }
        if (step == 1 && shown_count("3回目のループ処理を開始します") == 1) {
            market.set_tab_down(fake_tab_in_progress_path, false);
            market.complete("m1");
            step = 2;
        }
        if (shown_count("4回目のループ処理を開始します") == 1)
            clock_request_stop();
    };
    EXPECT_EQ(run_loop(), "");
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"帽子"}));
    EXPECT_EQ(
        shown_count("前回のループ処理が途中で止まったため取引中&売却済データ全てチェックします"),
        1);
}

// A spreadsheet saved the book with bytes no code page 932 character has in a memo: the
// loop lists nothing, names the row, the column and the bytes on the status line, in the
// day log and on the desktop once, rechecks each minute, and goes on by itself once the
// seller has saved the book mended; the history likewise.
TEST_F(LoopE2E, AnUnreadableBookHoldsTheLoopUntilMended) {
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});
    const std::string good = file_bytes(fs_path(glb_shuppin_path));
    const std::string memo = sjis(",,,,,,,,,,,,①まとめ") + "\x85\x40\r\n";
    write_bytes(fs_path(glb_shuppin_path), good + "2,m2" + memo);
    const std::string named = "shuppin.csvの3行目、「自由メモ」の列に読み込めない文字があります"
                              "(「①まとめ」の次、バイト85 40)";
    const wall_time mended = start + 10min;
    on_sleep = [&](wall_time now) {
        if (now >= mended && file_bytes(fs_path(glb_shuppin_path)) != good) {
            EXPECT_TRUE(listed_titles().empty());
            write_bytes(fs_path(glb_shuppin_path), good);
        }
        if (!listed_titles().empty())
            clock_request_stop();
    };
    EXPECT_EQ(run_loop(), "");
    EXPECT_EQ(listed_titles(), std::vector<std::string>{"帽子"});
    const std::string hold = book_unreadable_hold_text(named);
    EXPECT_EQ(shown_count(hold), 1);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].second, hold);
    EXPECT_NE(day_logs().find(named), std::string::npos);
    EXPECT_EQ(shown_count(book_readable_again_text("shuppin.csv")), 1);
    // Rechecked each minute: listed within a minute and a round of the mend.
    EXPECT_LT(clock_now() - mended, 5min);
    // The event record holds the hold once, for the report: begun with what is wrong,
    // ended when the book read again.
    const std::vector<tool_event> began = events_of(event_kind::hold_began);
    ASSERT_EQ(began.size(), 1u);
    EXPECT_EQ(began[0].cause, notice_cause::book_unreadable);
    EXPECT_EQ(began[0].text, hold);
    EXPECT_EQ(events_of(event_kind::hold_ended).size(), 1u);

    // The history, read before each round for the daily count, holds the loop the same way.
    fresh_window();
    const std::string history = file_bytes(fs_path(glb_history_path));
    write_bytes(fs_path(glb_history_path), history + "\x85\x40\n");
    on_sleep = [&](wall_time now) {
        if (now >= mended + 1h)
            write_bytes(fs_path(glb_history_path), history);
        if (shown_count(book_readable_again_text("history.csv")) > 0)
            clock_request_stop();
    };
    EXPECT_EQ(run_loop(), "");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].second.starts_with("history.csvの"));
}

// The history stops reading in the middle of a round, after the loop counted today's
// listings and before the round's first attempt: the cap check before the attempt cannot
// count them, so the round lists nothing and the loop holds, naming the history, instead
// of ending; the seller mends it an hour later and the purchase is relisted then.
TEST_F(LoopE2E, AHistoryThatStopsReadingMidRoundHoldsTheRound) {
    market.add_item(bought_item("m1", "帽子"));
    write_book({book_row("1", "m1", "2800", "3", "0")});
    const fs::path file = fs_path(glb_history_path);
    const std::string good = file_bytes(file);
    std::optional<wall_time> spoilt_at;
    on_sleep = [&](wall_time now) {
        if (!spoilt_at && shown_count_prefix("自動出品が有効な商品が") == 1) {
            write_bytes(file, good + "\x85\x40\n");
            spoilt_at = now;
        }
        if (spoilt_at && now >= *spoilt_at + 1h && file_bytes(file) != good) {
            EXPECT_TRUE(listed_titles().empty());
            write_bytes(file, good);
        }
        if (!listed_titles().empty())
            clock_request_stop();
    };
    EXPECT_EQ(run_loop(), "");
    ASSERT_TRUE(spoilt_at);
    EXPECT_EQ(listed_titles(), std::vector<std::string>{"帽子"});
    EXPECT_GE(clock_now() - *spoilt_at, 1h);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].second.starts_with("history.csvの")) << delivered[0].second;
    EXPECT_EQ(shown_count(book_readable_again_text("history.csv")), 1);
}

} // namespace

// The marketplace renames a few elements: the check at the loop's start names them, and
// the loop holds, listing nothing and reading no page it cannot read, instead of failing
// the sell form. Once the seller writes the override lines half an hour after a recheck,
// the next check, within a minute, finds every page readable, without a restart, and the bought
// item is listed.
TEST_F(LoopE2E, ARenamedPageHoldsTheLoopUntilTheOverrideLinesMendIt) {
    saved_values<site_table> saved_table{glb_site};
    market.add_item(bought_item("m1", "帽子"));
    fake_item on_sale = bought_item("m2", "靴");
    on_sale.status = fake_status::on_sale;
    market.add_item(on_sale);
    write_book({book_row("1", "m1", "2800", "3", "0")});
    market.set_pages_renamed(true);
    std::optional<wall_time> mended_at;
    size_t listed_while_held = 0;
    on_sleep = [&](wall_time now) {
        if (!delivered.empty() && now - delivered[0].first >= std::chrono::minutes(90) &&
            !mended_at) {
            listed_while_held = market.listings().size();
            write_bytes(fs_path(glb_data.site_override),
                        "item_name = h1.item-title\n"
                        "sell_price = input[name='sellingPrice']\n"
                        "tab_item_link = a.mypage-item-link, a.transaction-item-link\n");
            mended_at = now;
        }
        stop_after_a_whole_round_after("ページ構成チェックで問題がなくなったため");
    };
    page_check_request(); // as the job does before the loop
    EXPECT_EQ(run_loop(), "");

    const std::string held =
        "メルカリのページ構成が変わったため出品を止めて待機します:見つからない要素 "
        "tab_item_link, item_name, sell_price\nレポートの「ページ構成チェック」を見て "
        "site_override.txt を直して下さい(1時間ごとと、site_override.txtが変わった時に確認します)";
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].second, held);
    EXPECT_EQ(shown_count("ページ構成チェック:3件の要素が見つかりません(tab_item_link, item_name, "
                          "sell_price)"),
              2); // at the start, then at the hourly recheck
    EXPECT_EQ(listed_while_held, 0u);
    EXPECT_EQ(shown_count_prefix("出品処理を開始します"), 1);
    EXPECT_EQ(shown_count("ページ設定ファイルの変更を読み込みました:変わった項目 "
                          "tab_item_link, item_name, sell_price"),
              1);
    std::string resumed_at;
    for (const shown_text& t : shown_with_time())
        if (resumed_at.empty() &&
            t.text == "ページ構成チェックで問題がなくなったため自動出品を再開します")
            resumed_at = t.time;
    ASSERT_TRUE(mended_at);
    ASSERT_FALSE(resumed_at.empty());
    EXPECT_LE(resumed_at, clock_text("%m/%d %H:%M:%S", *mended_at + std::chrono::minutes(2)));
    EXPECT_EQ(listed_titles(), std::vector<std::string>{"帽子"});
    EXPECT_NE(file_bytes(fs_path(glb_data.report)).find("ページ構成チェック"), std::string::npos);
}
