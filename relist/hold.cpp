#include "relist/hold.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/notice.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/event_log.h"
#include "marketplace/seller_standing.h"
#include "marketplace/site_override.h"
#include "relist/attempt.h"
#include "relist/book_unreadable.h"
#include "relist/page_check.h"
#include "relist/report.h"

namespace {

// The report says the loop holds, and when it looks again: it is written anew then.
void hold_report(const std::string& words, long long recheck_seconds) {
    const wall_time next = clock_now() + std::chrono::seconds(recheck_seconds);
    report_loop_state({.phase = loop_phase::holding,
                       .words = words,
                       .until = next,
                       .failed = false,
                       .next_write = next});
}

// Tells the seller, and the report, why the loop holds until the next check in
// recheck_seconds.
// report_words, when given, is what the report shows in place of text.
void hold_notice(notice_cause cause, const std::string& text, long long recheck_seconds,
                 const std::string& report_words = "") {
    notice_raise(cause, text);
    hold_report(report_words.empty() ? text : report_words, recheck_seconds);
}

// A hold of cause begins: recorded once, whatever its rechecks say.
void hold_begin(notice_cause cause, const std::string& text, long long recheck_seconds,
                const std::string& report_words = "") {
    event_hold(event_kind::hold_began, cause, text);
    hold_notice(cause, text, recheck_seconds, report_words);
}

// The hold of cause is over: the end recorded and said.
void hold_over(notice_cause cause, const std::string& words) {
    event_hold(event_kind::hold_ended, cause, words);
    echo(words);
}

// The same, and the cause gone: its notice cleared with the words.
void hold_end(notice_cause cause, const std::string& words) {
    notice_clear(cause, words);
    hold_over(cause, words);
}

// Appended piece by piece: GCC 12 reports a false overlap for "(" + a string (its bug
// 105329).
std::string every_recheck() {
    std::string text = "(";
    text += hold_interval_text(glb_hold_recheck_seconds);
    return text + "ごとに確認します)";
}

// The text as a hold's trouble while still, else none.
std::optional<std::string> trouble_while(bool still, const std::string& text) {
    return still ? std::optional<std::string>(text) : std::nullopt;
}

// Waits while the sell page shows the notice.
void hold_while_refused(chrome_session& s) {
    const std::string text = "メルカリに出品制限か出品数上限のお知らせが表示されています。\n"
                             "お知らせが消えるまで出品を止めて待機します" +
                             every_recheck();
    hold_rechecking({.cause = notice_cause::listing_refused,
                     .every_seconds = glb_hold_recheck_seconds,
                     .telling = hold_telling::each_recheck,
                     .trouble_now = [&] { return trouble_while(sell_page_refuses(s), text); }},
                    text);
    hold_end(notice_cause::listing_refused, "出品制限のお知らせが消えたため自動出品を再開します");
}

// Waits up to the recheck interval, a minute at a time: a changed page settings file or a
// check the window asks for ends the wait at once.
void wait_for_page_recheck() {
    for (long long waited = 0; waited < glb_hold_recheck_seconds; waited += 60) {
        clock_sleep_seconds(std::min<long long>(60, glb_hold_recheck_seconds - waited));
        if (site_override_refresh() || page_check_take())
            return;
    }
}

std::string names_listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

std::string pages_unreadable_text(const std::vector<std::string>& blockers) {
    std::string text = "メルカリのページ構成が変わったため出品を止めて待機します:見つからない要素 ";
    text += names_listed(blockers);
    text += "\nレポートの「ページ構成チェック」を見て site_override.txt を直して下さい(";
    text += hold_interval_text(glb_hold_recheck_seconds);
    return text + "ごとと、site_override.txtが変わった時に確認します)";
}

// The sell form has probably changed: the pages are checked and, while one a round needs
// cannot be read, held for as such; when they all read, one recheck interval before the
// next attempt.
void hold_after_failures(loop_browser& browser, round_watch& watch) {
    if (page_check_and_hold(browser)) {
        watch.failures_in_row = 0;
        return;
    }
    hold_begin(notice_cause::failures_in_row,
               "自動出品に" + std::to_string(watch.failures_in_row) +
                   "回続けて失敗しました。出品フォームが変わった可能性があります。\n" +
                   hold_interval_text(glb_hold_recheck_seconds) + "待機してから再開します",
               glb_hold_recheck_seconds);
    clock_sleep_seconds(glb_hold_recheck_seconds);
    watch.failures_in_row = 0;
    // The notice stands until a listing succeeds: only that shows the form works again.
    hold_over(notice_cause::failures_in_row, "待機を終えたため自動出品を再開します");
}

// The profile backup put back once, as the login test does; then, if the seller is
// still logged out, a wait until the seller has logged in again in the browser.
void hold_until_logged_in(loop_browser& browser) {
    echo("メルカリのログインが切れています");
    if (profile_backup_exists()) {
        browser.restarted = login_restore(*browser.session);
        browser.session = browser.restarted.get();
        if (mypage_login_holds(*browser.session)) {
            echo("ログイン情報を復元しました。自動出品を続けます");
            return;
        }
    }
    const std::string text =
        "メルカリのログインが切れています。ブラウザでメルカリにログインして下さい\n"
        "ログインするまで待機します" +
        every_recheck();
    hold_rechecking(
        {.cause = notice_cause::login_lost,
         .every_seconds = glb_hold_recheck_seconds,
         .telling = hold_telling::each_recheck,
         .trouble_now = [&] { return trouble_while(!mypage_login_holds(*browser.session), text); }},
        text);
    hold_end(notice_cause::login_lost, "ログインを確認しました。自動出品を再開します");
}

// The notice of a hold rechecked each minute.
std::string each_minute(const std::string& trouble) {
    return trouble + "(1分ごとに確認します)";
}

// A safety record cannot be read or written: nothing is listed until it can. Rechecked
// each minute, since the seller mends a file in minutes, and at least one minute passes,
// so that a write that failed for a cause no look can find is not retried at once.
void hold_while_records_unsafe(const std::string& trouble) {
    hold_rechecking({.cause = notice_cause::safety_records,
                     .every_seconds = 60,
                     .telling = hold_telling::when_changed,
                     .trouble_now = safety_records_trouble,
                     .notice_of = each_minute},
                    trouble);
    hold_end(notice_cause::safety_records,
             "出品の記録ファイルを読み書きできるようになったため自動出品を再開します");
}

} // namespace

void hold_rechecking(const hold_recheck& hold, std::string trouble) {
    const auto notice_of = [&](const std::string& t) {
        return hold.notice_of ? hold.notice_of(t) : t;
    };
    hold_begin(hold.cause, notice_of(trouble), hold.every_seconds, trouble);
    for (;;) {
        if (hold.wait)
            hold.wait();
        else
            clock_sleep_seconds(hold.every_seconds);
        std::optional<std::string> now = hold.trouble_now();
        if (!now)
            return;
        if (hold.telling == hold_telling::each_recheck || *now != trouble)
            hold_notice(hold.cause, notice_of(*now), hold.every_seconds, *now);
        else
            hold_report(*now, hold.every_seconds);
        trouble = std::move(*now);
    }
}

void hold_while_book_unreadable(unreadable_file trouble) {
    hold_rechecking({.cause = notice_cause::book_unreadable,
                     .every_seconds = 60,
                     .telling = hold_telling::when_changed,
                     .trouble_now = [&]() -> std::optional<std::string> {
                         const std::optional<unreadable_file> now = seller_files_unreadable();
                         if (!now)
                             return std::nullopt;
                         trouble = *now;
                         return trouble.why;
                     },
                     .notice_of = book_unreadable_hold_text},
                    trouble.why);
    hold_end(notice_cause::book_unreadable, book_readable_again_text(trouble.file_name));
}

void hold_for(const round_result& round, loop_browser& browser, round_watch& watch) {
    switch (round.stop) {
    case round_stop::none:
    case round_stop::day_cap: // the loop waits for the next day before its next round
        return;
    case round_stop::listing_refused:
        return hold_while_refused(*browser.session);
    case round_stop::login_lost:
        return hold_until_logged_in(browser);
    case round_stop::failures_in_row:
        return hold_after_failures(browser, watch);
    case round_stop::safety_records:
        return hold_while_records_unsafe(round.trouble);
    case round_stop::book_unreadable:
        return hold_while_book_unreadable({round.trouble_file, round.trouble});
    }
}

bool page_check_and_hold(loop_browser& browser) {
    std::vector<std::string> blockers = site_check_round_blockers(page_check_run(*browser.session));
    if (blockers.empty())
        return false;
    hold_rechecking({.cause = notice_cause::page_changed,
                     .every_seconds = glb_hold_recheck_seconds,
                     .telling = hold_telling::each_recheck,
                     .trouble_now = [&]() -> std::optional<std::string> {
                         blockers = site_check_round_blockers(page_check_run(*browser.session));
                         return trouble_while(!blockers.empty(), pages_unreadable_text(blockers));
                     },
                     .wait = wait_for_page_recheck},
                    pages_unreadable_text(blockers));
    hold_end(notice_cause::page_changed,
             "ページ構成チェックで問題がなくなったため自動出品を再開します");
    return true;
}
