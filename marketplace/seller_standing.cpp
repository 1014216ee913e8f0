#include "marketplace/seller_standing.h"

#include "base/clock.h"
#include "base/config.h"
#include "marketplace/site.h"

namespace {

// How long the my-page may take to show its header before the login counts as lost.
constexpr int glb_header_wait_seconds = 30;

std::string page_text(chrome_session& s) {
    const nlohmann::json text =
        wd_execute(s, "return document.body ? document.body.innerText : '';", {});
    return text.is_string() ? text.get<std::string>() : std::string();
}

} // namespace

bool mypage_login_holds(chrome_session& s) {
    wd_get(s, glb_market_url + std::string(site_mypage_path));
    return elm_wait(s, std::string(site_account_name), glb_header_wait_seconds);
}

bool listing_refusal_in(std::string_view text) {
    for (const std::string_view notice : site_listing_refusal_texts)
        for (auto at = text.find(notice); at != std::string_view::npos;
             at = text.find(notice, at + 1))
            if (!text.substr(at + notice.size()).starts_with(site_listing_refusal_past))
                return true;
    return false;
}

bool listing_refusal_shown(chrome_session& s) {
    return listing_refusal_in(page_text(s));
}

bool sell_page_refuses(chrome_session& s) {
    wd_get(s, glb_market_url + std::string(site_sell_path));
    clock_sleep_seconds(5);
    return listing_refusal_shown(s);
}

chrome login_restore(chrome_session& s) {
    const std::filesystem::path driver = s.driver_file;
    wd_close_window(s);
    wd_quit(s);
    clock_sleep_seconds(5);
    profile_replace("chrome_profile");
    clock_sleep_seconds(5);
    return chrome_start_again(driver, chrome_options_build());
}
