// The marketplace-aware browser start: the login test on a marketplace page, with the
// profile backup it makes or puts back.
#include "marketplace/login.h"

#include "base/clock.h"
#include "base/config.h"
#include "base/status.h"
#include "marketplace/site.h"

bool login_holds(chrome_session& s, const std::string& url) {
    const bool sell_page = url.find(glb_market.domain + glb_site.sell_path) != std::string::npos;
    const std::string css =
        sell_page ? glb_site.submit_button
                  : "img[src*='" + glb_market.image_host + glb_site.member_image_path + "']";
    const std::vector<wd_element> found = wd_find_all(s, css);
    if (found.empty()) {
        trace("ログアウト状態");
        return false;
    }
    trace("ログイン状態");
    trace(std::to_string(found.size()));
    trace(wd_property(s, found.front(), "outerHTML").value_or(""));
    return true;
}

chrome get_chrome(const std::string& url) {
    const chrome_options options = chrome_options_build();
    std::filesystem::path driver;
    chrome session = chrome_start(options, driver);
    if (!session || url.empty())
        return session;

    wd_get(*session, url);
    clock_sleep_seconds(5);
    if (url.find(glb_market.domain) == std::string::npos)
        return session;
    trace("mercari_url");
    const bool backup_exists = profile_backup_exists();
    if (login_holds(*session, url)) {
        if (backup_exists)
            return session;
        chrome_end(session);
        clock_sleep_seconds(3);
        profile_backup();
        clock_sleep_seconds(3);
        session = chrome_start_again(driver, options);
    } else {
        // A page that shows no sign of being logged out either has not loaded: the
        // backup is put back only for a login that is positively lost.
        if (!backup_exists || wd_find_all(*session, glb_site.logged_out_sign).empty())
            return session;
        session = chrome_restart_restored(*session, driver, options);
    }
    wd_get(*session, url);
    clock_sleep_seconds(5);
    return session;
}
