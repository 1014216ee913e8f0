#include "relist/hold.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/notice.h"
#include "base/status.h"
#include "marketplace/seller_standing.h"
#include "relist/page_check.h"
#include "relist/report.h"
#include "relist/safety_trouble.h"

namespace {

// Tells the seller, and the report, why the loop holds until the next check.
void hold_notice(notice_cause cause, const std::string& text) {
    notice_raise(cause, text);
    report_loop_state({.phase = loop_phase::holding,
                       .words = text,
                       .until = clock_now() + std::chrono::seconds(glb_hold_recheck_seconds),
                       .failed = false});
}

std::string every_recheck() {
    return "(" + hold_interval_text(glb_hold_recheck_seconds) + "ごとに確認します)";
}

// Waits while the sell page shows the notice.
void hold_while_refused(chrome_session& s) {
    do {
        hold_notice(notice_cause::listing_refused,
                    "メルカリに出品制限か出品数上限のお知らせが表示されています。\n"
                    "お知らせが消えるまで出品を止めて待機します" +
                        every_recheck());
        clock_sleep_seconds(glb_hold_recheck_seconds);
    } while (sell_page_refuses(s));
    notice_clear(notice_cause::listing_refused);
    echo("出品制限のお知らせが消えたため自動出品を再開します");
}

// The sell form has probably changed: the pages are checked, and held for while one a
// round needs cannot be read; when they all read, one recheck interval before the next
// attempt.
void hold_after_failures(loop_browser& browser, round_watch& watch) {
    if (page_check_and_hold(browser)) {
        watch.failures_in_row = 0;
        notice_clear(notice_cause::failures_in_row);
        return;
    }
    hold_notice(notice_cause::failures_in_row,
                "自動出品に" + std::to_string(watch.failures_in_row) +
                    "回続けて失敗しました。出品フォームが変わった可能性があります。\n" +
                    hold_interval_text(glb_hold_recheck_seconds) + "待機してから再開します");
    clock_sleep_seconds(glb_hold_recheck_seconds);
    watch.failures_in_row = 0;
    echo("待機を終えたため自動出品を再開します");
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
    do {
        hold_notice(notice_cause::login_lost,
                    "メルカリのログインが切れています。ブラウザでメルカリにログインして下さい\n"
                    "ログインするまで待機します" +
                        every_recheck());
        clock_sleep_seconds(glb_hold_recheck_seconds);
    } while (!mypage_login_holds(*browser.session));
    notice_clear(notice_cause::login_lost);
    echo("ログインを確認しました。自動出品を再開します");
}

// A safety record cannot be read or written: nothing is listed until it can. Rechecked
// each minute, since the seller mends a file in minutes; the notice is shown again only
// when what is wrong changes, and at least one minute passes, so that a write that
// failed for a cause no look can find is not retried at once.
void hold_while_records_unsafe(std::string trouble) {
    std::string shown;
    for (;;) {
        if (trouble != shown)
            hold_notice(notice_cause::safety_records, trouble + "(1分ごとに確認します)");
        shown = trouble;
        clock_sleep_seconds(60);
        const std::optional<std::string> now = safety_records_trouble();
        if (!now)
            break;
        trouble = *now;
    }
    notice_clear(notice_cause::safety_records);
    echo("出品の記録ファイルを読み書きできるようになったため自動出品を再開します");
}

} // namespace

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
    }
}
