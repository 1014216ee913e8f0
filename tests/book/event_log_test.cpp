// The event record: each event read back as written, whatever its texts hold; the file
// kept within its bound; a line cut short passed over; a write that fails named once.
#include "book/event_log.h"

#include "base/paths.h"
#include "book/history.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct EventLog : testing::Test {
    scoped_workdir workdir;
    EventLog() {
        startup_create_files();
        headless_ui_install();
    }
    static fs::path file() { return fs_path(glb_data.events); }
};

TEST_F(EventLog, ReadsBackEveryKindAsWritten) {
    const wall_time t = clock_make_local(2026, 5, 30, 15, 4, 5);
    // Texts that a line-per-event file must survive: commas, quotes, line breaks,
    // backslashes and a Windows path.
    const std::string awkward = "一行目,\"引用\"\n二行目 C:\\data\\n end\\";
    clock_use_virtual(t);
    event_listing(event_kind::relisted, "m1", "m2", "2800");
    event_price(event_kind::price_cut, "m3", 2000, 1900);
    event_hold(event_kind::hold_began, notice_cause::login_lost, awkward);
    event_note(event_kind::named_once, "");
    tool_event written[4];
    written[0].kind = event_kind::relisted;
    written[0].listing = "m1";
    written[0].fresh = "m2";
    written[0].price = "2800";
    written[1].kind = event_kind::price_cut;
    written[1].listing = "m3";
    written[1].price = "1900";
    written[1].old_price = "2000";
    written[2].kind = event_kind::hold_began;
    written[2].cause = notice_cause::login_lost;
    written[2].text = awkward;
    written[3].kind = event_kind::named_once;
    const std::string bytes = file_bytes(file());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4); // one line per event
    const std::vector<tool_event> back = event_log_read();
    ASSERT_EQ(back.size(), std::size(written));
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].kind, written[i].kind);
        EXPECT_EQ(back[i].listing, written[i].listing);
        EXPECT_EQ(back[i].fresh, written[i].fresh);
        EXPECT_EQ(back[i].price, written[i].price);
        EXPECT_EQ(back[i].old_price, written[i].old_price);
        EXPECT_EQ(back[i].cause, written[i].cause);
        EXPECT_EQ(back[i].text, written[i].text);
        EXPECT_EQ(back[i].time, t);
    }
}

// A forced end cut the last line short: it is passed over, and the next event stands on a
// line of its own. Lines of unknown kinds or with times too long to be one are passed over.
TEST_F(EventLog, LinesThatDoNotReadArePassedOver) {
    write_bytes(file(), "100,relisted,m1,m2,900,,,\r\n"
                        "100,unknown_kind,m1,m2,900,,,\r\n"
                        "1234567890123456789,relisted,m1,m2,900,,,\r\n"
                        "100,relisted,m1,m2,9");
    event_listing(event_kind::old_deleted, "m5", "m6", "");
    const std::vector<tool_event> back = event_log_read();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].fresh, "m2");
    EXPECT_EQ(back[1].kind, event_kind::old_deleted);
    EXPECT_EQ(back[1].listing, "m5");
}

// Years of events never grow the file past its bound; the newest are kept.
TEST_F(EventLog, OldestLinesArePruned) {
    const std::string words(300, 'x');
    int written = 0;
    while (written < 10 || fs::file_size(file()) > event_log_kept_bytes + 1000)
        event_note(event_kind::named_once, words + std::to_string(++written));
    for (int i = 0; i < 10000; ++i) {
        event_note(event_kind::named_once, words + std::to_string(++written));
        ASSERT_LE(fs::file_size(file()), event_log_max_bytes);
    }
    const std::vector<tool_event> back = event_log_read();
    ASSERT_GT(back.size(), 100u);
    EXPECT_EQ(back.back().text, words + std::to_string(written));
    // What is kept runs without a gap up to the newest.
    for (std::size_t i = 1; i < back.size(); ++i)
        EXPECT_EQ(std::stoi(back[i].text.substr(300)), std::stoi(back[i - 1].text.substr(300)) + 1);
}

// A record that cannot be written is named once, never stops the caller, and is named
// again only after it has been written once more.
TEST_F(EventLog, AFailedWriteIsNamedOnce) {
    fs::create_directory(file()); // nothing can be appended to a folder
    for (int i = 0; i < 3; ++i)
        event_listing(event_kind::relisted, "m1", "m2", "");
    EXPECT_EQ(shown_count_prefix("events.csv(レポートに載せる出来事の記録)に書き込めませんでした"),
              1);
    EXPECT_TRUE(event_log_read().empty());
    fs::remove(file());
    event_listing(event_kind::relisted, "m1", "m2", "");
    EXPECT_EQ(event_log_read().size(), 1u);
    fs::remove(file());
    fs::create_directory(file());
    event_note(event_kind::job_failed, "x");
    EXPECT_EQ(shown_count_prefix("events.csv(レポートに載せる出来事の記録)に書き込めませんでした"),
              2);
}

} // namespace
