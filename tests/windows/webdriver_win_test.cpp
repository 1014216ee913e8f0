// The WebDriver path of the Windows program, under Wine, against the test marketplace
// run as its own process on 127.0.0.1, from a working folder with a Japanese name:
//  - the login check's start as the program does it (get_chrome), then a job's account
//    check on a browser started again: the driver manager finds
//    the ChromeDriver kept for the installed Chrome's version, read from the registry; the
//    child start puts it in a job object; the WebDriver client speaks to it through the
//    Windows libcurl; the browser opens the member page, the test marketplace logs it in,
//    and the account check reads the account's name;
//  - a photo downloaded through the Windows libcurl into the data folder;
//  - the browser ended with the session, ChromeDriver and Chrome.
// The test (exe_test.py) sets the registry key, puts driver_standin.exe where the driver
// manager keeps drivers and starts the marketplace.
//   webdriver_win_test MARKET_HOST     (say 127.0.0.1:48575)
#include "base/clock.h"
#include "base/paths.h"
#include "browser/session.h"
#include "marketplace/login.h"
#include "marketplace/pages.h"
#include "marketplace/site.h"
#include "tests/windows/check.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string host = argv[1];
    glb_market.url = "http://" + host;
    glb_market.domain = host;
    glb_market.image_host = host + "/static";
    paths_fix();
    CHECK(!startup_create_folders());

    // The login check: the test marketplace sends the browser to its login page, which
    // logs it in by itself.
    const std::string mypage = glb_market.url + glb_site.mypage_path;
    chrome browser = get_chrome(mypage);
    if (CHECK(browser))
        clock_sleep_real(std::chrono::seconds(5)); // the seller logs in meanwhile
    chrome_end(browser);
    // A job's account check, on a browser started again.
    browser = get_chrome(mypage);
    if (CHECK(browser) && CHECK(elm_wait(*browser, site_element(&site_table::account_name), 60))) {
        const auto header = wd_find(*browser, glb_site.account_name);
        const std::string name = header ? wd_text(*browser, *header) : "";
        std::printf("account: %s\n", name.c_str());
        CHECK(name == "ザノキデモ商店");
    }
    chrome_end(browser);

    const auto photo = download_img(
        "http://" + glb_market.image_host + "/item/detail/orig/photos/m10000000001_1.jpg", "写真");
    if (CHECK(photo)) {
        std::printf("photo: %s\n", photo->c_str());
        CHECK(std::filesystem::file_size(fs_path(*photo)) > 1000);
    }
    return check_summary("webdriver_win_test");
}
