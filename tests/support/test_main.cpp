// Every test runs in Japan's time zone, as the seller does, whatever the machine's, and
// starts from the same module-wide state whatever the test before it left behind.
#include "base/clock.h"
#include "base/notice.h"
#include "tests/support/headless_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// After each test, once its fixture is gone: the real clock with no stop asked for, a
// fresh headless status line and window fields, no desktop notice.
class fresh_state_after_each_test : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        clock_use_real();
        clock_clear_stop();
        headless_ui_install();
        notice_install({});
    }
};

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _putenv_s("TZ", "JST-9");
    _tzset();
#else
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
#endif
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new fresh_state_after_each_test);
    return RUN_ALL_TESTS();
}
