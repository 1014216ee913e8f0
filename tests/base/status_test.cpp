/*
 * Checks that one echo call reaches standard output, the status line and a log file for its day,
 * each with its own time format, and that waits and a closed window act on a running job as
 * expected. The cases that compare times set a virtual clock first, so the stamps are exact.
 * Results are then read back through the headless UI and from the log files in the work folder.
 */
#include "base/clock.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"
#include "base/ui.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The work folder is a member, so it is set up before the constructor body runs and creates the
// program's folders.
struct status_fixture : testing::Test {
    scoped_workdir wd;
    status_fixture() {
        startup_create_folders();
        headless_ui_install();
    }
    std::string day_log(const char* date) {
        return file_bytes(wd.dir / "zanoki_datas" / "log" / (std::string("log_") + date + ".txt"));
    }
};

} // namespace

TEST_F(status_fixture, OneMessageReachesTheTraceTheStatusLineAndTheDayLog) {
    clock_use_virtual(clock_make_local(2021, 4, 18, 13, 5, 9, 120000));
    testing::internal::CaptureStdout();
    echo("ツールを起動しました");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[04/18 13:05:09]ツールを起動しました\n");
    EXPECT_EQ(headless_last_status(), "04/18 13:05:09 ツールを起動しました");
    EXPECT_EQ(day_log("20210418"),
              std::string("2021-04-18 13:05:09.120000,ツールを起動しました") + glb_line_break);
}

TEST_F(status_fixture, DayLogEntryTimesAndTheirFiles) {
    clock_use_virtual(clock_make_local(2021, 4, 18, 23, 59, 59));
    echo("");             // whole second: no microseconds; empty text ends in the comma
    echo("countdown", 0); // status line only
    clock_advance(std::chrono::microseconds(1)); // 2021-04-19 00:00:00 minus 999,999 us
    echo("a\nb");
    // 1 + 999,999 microseconds make one whole second, so the next entry falls exactly on midnight:
    // it opens the next day's file and again shows no fraction.
    clock_advance(std::chrono::microseconds(999999));
    echo("after midnight");

    const std::string lb = glb_line_break;
    EXPECT_EQ(day_log("20210418"),
              "2021-04-18 23:59:59," + lb + "2021-04-18 23:59:59.000001,a" + lb + "b" + lb);
    EXPECT_EQ(day_log("20210419"), "2021-04-19 00:00:00,after midnight" + lb);
    // Four echo calls give four statuses, the countdown included, while the two logs hold three
    // entries between them.
    auto statuses = headless_statuses();
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[0], "04/18 23:59:59 ");
    EXPECT_EQ(statuses[1], "04/18 23:59:59 countdown");
}

// Every line of an entry ends as the file's lines do, on Windows CR LF, whichever line
// ends the text brought.
TEST(DayLogLines, EachLineOfAnEntryEndsAsTheFilesLinesDo) {
    const struct {
        const char* text;
        const char* lines;
    } cases[] = {
        {"", "\r\n"},
        {"一行", "一行\r\n"},
        {"一行目\n二行目", "一行目\r\n二行目\r\n"},
        {"一行目\r\n二行目\r\n", "一行目\r\n二行目\r\n\r\n"},
        {"\n\n", "\r\n\r\n\r\n"},
        {"改行でないCR\rと末尾のCR\r", "改行でないCR\rと末尾のCR\r\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(log_lines(c.text, "\r\n"), c.lines) << c.text;
    // With LF as the line end, a CR LF in the text loses its CR as well.
    EXPECT_EQ(log_lines("一行目\r\n二行目", "\n"), "一行目\n二行目\n");
}

TEST_F(status_fixture, PausesTakeNoRealTimeOnTheVirtualClock) {
    const wall_time start = clock_make_local(2026, 12, 15, 9, 0, 0);
    int sleeps = 0;
    // The callback counts sleeps, not seconds: two calls give 2, and 903 - 900 leaves 3 seconds
    // for user_sleep.
    clock_use_virtual(start, [&](wall_time) { ++sleeps; });
    user_sleep();
    clock_sleep_seconds(900);
    EXPECT_EQ(clock_now() - start, std::chrono::seconds(903));
    EXPECT_EQ(sleeps, 2);
}

TEST_F(status_fixture, AClosedWindowEndsTheJobAtItsNextMessageOrWait) {
    ui_close();
    EXPECT_THROW(echo("x"), job_end);
    EXPECT_THROW(ui_field_text(&settings::nspan), job_end);
    ui_reopen();

    clock_request_stop();
    // steady_clock runs in real time, so this shows that the 600 second wait is broken off, not
    // sat through.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_THROW(clock_sleep_seconds(600), job_end);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    clock_clear_stop();
}
