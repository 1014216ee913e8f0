#include "marketplace/seller_standing.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/status.h"
#include "marketplace/site.h"

namespace {

// How long the my-page may take to show either sign of the login.
constexpr int glb_header_wait_seconds = 30;

} // namespace

login_state mypage_login_state(chrome_session& s) {
    wd_get(s, market_page(glb_site.mypage_path));
    // Either sign will do: the wait names both entries when neither shows.
    const page_element account = site_element(&site_table::account_name);
    const page_element logged_out = site_element(&site_table::logged_out_sign);
    elm_wait(s, {account.name + ", " + logged_out.name, account.css + ", " + logged_out.css},
             glb_header_wait_seconds);
    if (!wd_find_all(s, glb_site.account_name).empty())
        return login_state::logged_in;
    if (!wd_find_all(s, glb_site.logged_out_sign).empty())
        return login_state::logged_out;
    return login_state::unknown;
}

bool mypage_login_holds(chrome_session& s) {
    for (int tries = 1;; ++tries) {
        const login_state state = mypage_login_state(s);
        if (state != login_state::unknown)
            return state == login_state::logged_in;
        const long long pause = growing_wait_seconds(tries);
        echo("マイページが表示されないためログイン状態を確認できません("
             "通信の問題の可能性があります)。"
             "\n" +
             hold_interval_text(pause) + "後にもう一度確認します");
        clock_sleep_seconds(pause);
    }
}

// Tests every occurrence, since a past-attempt report may precede a standing notice: in
// "出品できませんでした。出品できません" the first match is skipped for its "でした" and the second returns true.
bool listing_refusal_in(std::string_view text) {
    for (const std::string_view notice : site_listing_refusal_texts)
        for (auto at = text.find(notice); at != std::string_view::npos;
             at = text.find(notice, at + 1))
            if (!text.substr(at + notice.size()).starts_with(glb_site.listing_refusal_past))
                return true;
    return false;
}

bool listing_refusal_shown(chrome_session& s) {
    for (const wd_element& notice : wd_find_all(s, glb_site.listing_refusal_notice))
        if (listing_refusal_in(wd_text(s, notice)))
            return true;
    return false;
}

bool sell_page_refuses(chrome_session& s) {
    wd_get(s, market_page(glb_site.sell_path));
    // A page without a notice offers no element to wait for, hence a fixed pause.
    clock_sleep_seconds(5);
    return listing_refusal_shown(s);
}

chrome login_restore(chrome_session& s) {
    return chrome_restart_restored(s, s.driver_file, chrome_options_build());
}
