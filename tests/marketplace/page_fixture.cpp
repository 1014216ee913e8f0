#include "tests/marketplace/page_fixture.h"

#include "base/paths.h"
#include "marketplace/login.h"
#include "tests/support/headless_ui.h"

void PageTest::SetUp() {
    glb_cdriver_type = driver_source::manager;
    use_clock(last);
    browser = get_chrome("");
    ASSERT_NE(browser, nullptr) << testing::PrintToString(shown_texts());
    wd_get(*browser, market.url(fake_login_path));
    phase();
}

void PageTest::TearDown() {
    browser.reset();
    browser_scene::TearDown();
}

fake_market& PageTest::open_market() {
    const wall_time now = clock_now(); // the clock never goes back
    clock_use_real();                  // the hook of the market before goes
    // The assignment destroys any market opened before, so a reference from an earlier call ends
    // here.
    opened = std::make_unique<fake_market>();
    current_market = opened.get();
    fake_market_point_config(*opened);
    fake_market_use_virtual_clock(*opened, now);
    return *opened;
}

void PageTest::phase() {
    headless_ui_install();
    waited();
}

long long PageTest::waited() {
    const wall_time now = clock_now();
    const auto d = std::chrono::duration_cast<std::chrono::seconds>(now - last).count();
    last = now;
    return d;
}

std::vector<std::string> wait_messages(int limit, const std::string& missing) {
    std::vector<std::string> expected;
    for (int remaining = limit - 1; remaining >= 0; --remaining)
        expected.push_back("[待機中(残り" + std::to_string(remaining) + "秒)]要素を探しています");
    expected.push_back("[待機終了]要素が見つかりませんでした");
    expected.push_back(missing);
    return expected;
}
