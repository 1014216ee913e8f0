// Recording a fresh listing in the history and the book: retried once a minute while a
// spreadsheet holds a file, the history line written exactly once, and a record left
// pending by a closed program written at the next round.
#include "relist/relist_record.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "relist/relist_rules.h"
#include "tests/relist/relist_test_support.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;

const std::string book_held = record_held_by_lock_file("shuppin.csv");
const std::string history_held = record_held_by_lock_file("history.csv");

struct RelistRecord : testing::Test {
    scoped_workdir workdir;
    wall_time start = clock_make_local(2026, 5, 1, 10, 0, 0);
    csv_records old_book = {book_header, book_row("1", "m1", "2800", "2", "0"),
                            book_row("2", "m2", "3000", "0", "0")};
    relist_record record;

    RelistRecord() {
        startup_create_files();
        headless_ui_install();
        EXPECT_TRUE(write_csv(glb_shuppin_path, old_book).ok);
        relist_candidate c = relist_candidates_of(old_book).at("m1");
        relist_candidate_change(c, "m11", "05/01 10:00");
        record = {history_record(start, "m11"), c.row, served_record("m1", "m11", start)};
    }
    // The spreadsheet's lock file beside file, from `from` until `until` minutes in.
    static fs::path lock_of(const std::string& file) {
        return fs_path(file).parent_path() /
               (".~lock." + path_text(fs_path(file).filename()) + "#");
    }
    void hold_until(const std::string& file, int until_minute) {
        write_bytes(lock_of(file), "lock");
        clock_use_virtual(start, [this, file, until_minute](wall_time now) {
            if (now - start >= minutes(until_minute))
                fs::remove(lock_of(file));
        });
    }
    csv_records book_after() {
        csv_records want = old_book;
        want[1] = record.row;
        return want;
    }
};

TEST_F(RelistRecord, HeldBookIsRetriedEveryMinuteUntilClosed) {
    hold_until(glb_shuppin_path, 3);
    relist_record_until_written(record);

    EXPECT_EQ(clock_now() - start, minutes(3));
    EXPECT_EQ(shown_texts(), std::vector<std::string>(3, book_held));
    EXPECT_NE(day_logs().find(book_held), std::string::npos);
    EXPECT_EQ(history_lines(), csv_records{record.history}); // once, not once a try
    EXPECT_EQ(book_records(), book_after());
    EXPECT_FALSE(fs::exists(fs_path(glb_data.relist_pending)));
}

TEST_F(RelistRecord, HeldHistoryIsRetriedBeforeTheBookIsTouched) {
    const std::string before = file_bytes(fs_path(glb_shuppin_path));
    hold_until(glb_history_path, 2);
    clock_use_virtual(start, [&](wall_time now) {
        if (now - start < minutes(2))
            EXPECT_EQ(file_bytes(fs_path(glb_shuppin_path)), before);
        else
            fs::remove(lock_of(glb_history_path));
    });
    relist_record_until_written(record);
    EXPECT_EQ(shown_texts(), std::vector<std::string>(2, history_held));
    EXPECT_EQ(history_lines(), csv_records{record.history});
    EXPECT_EQ(book_records(), book_after());
}

#ifndef _WIN32
TEST_F(RelistRecord, ReadOnlyBookIsNamedAsSuch) {
    const fs::path book = fs_path(glb_shuppin_path);
    fs::permissions(book, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    clock_use_virtual(start, [&](wall_time now) {
        if (now - start >= minutes(1))
            fs::permissions(book, fs::perms::owner_write, fs::perm_options::add);
    });
    relist_record_until_written(record);
    EXPECT_EQ(shown_texts(),
              std::vector<std::string>{"shuppin.csvが読み取り専用のため出品記録を書き込めません。"
                                       "読み取り専用を解除して下さい(1分後に再試行します)"});
    EXPECT_EQ(book_records(), book_after());
}
#endif

// The program closes while the book is held: the record stays in the pending file and
// the next round writes it before anything else, the history line still once.
TEST_F(RelistRecord, ClosedWhilePendingIsWrittenAtTheNextRound) {
    write_bytes(lock_of(glb_shuppin_path), "lock");
    clock_use_virtual(start, [this](wall_time now) {
        if (now - start >= minutes(5))
            clock_request_stop();
    });
    ASSERT_FALSE(relist_pending_save(record));
    EXPECT_THROW(relist_record_until_written(record), job_end);
    EXPECT_EQ(history_lines(), csv_records{record.history});
    EXPECT_EQ(book_records(), old_book);
    ASSERT_EQ(relist_pending_load().record->row, record.row);

    // Started again, the spreadsheet closed.
    clock_clear_stop();
    clock_use_virtual(start + minutes(60));
    fs::remove(lock_of(glb_shuppin_path));
    headless_ui_install();
    EXPECT_FALSE(relist_pending_apply());
    EXPECT_EQ(shown_texts(),
              std::vector<std::string>{"前回書き込めなかった出品記録を書き込みます:m11"});
    EXPECT_EQ(history_lines(), csv_records{record.history});
    EXPECT_EQ(book_records(), book_after());
    EXPECT_FALSE(relist_pending_load().record);
    EXPECT_FALSE(fs::exists(fs_path(glb_data.relist_pending)));
}

// While the book is held the seller edits the row being recorded (relisting stopped
// with a count of 0, a memo, a price cut and a refresh set in columns added by hand) and
// saves it as a spreadsheet does, the empty cells at its end dropped. The retry writes the four
// columns the fresh listing changed onto the row as it stands then; the edit stands too. The same
// for a record applied at the next start.
TEST_F(RelistRecord, SellersEditsMadeMeanwhileSurvive) {
    csv_records edited = old_book;
    edited[1].set(8, "0");
    edited[1].set(13, "止める");
    edited[1].resize(book_columns);
    edited[1].set(col_cut_step, "100");
    edited[1].set(col_cut_floor, "1000");
    edited[1].set(col_refresh_days, "30");
    edited[2].resize(11); // saved by a spreadsheet: the empty memo dropped
    csv_records want = edited;
    for (const std::size_t column : relist_changed_columns)
        want[1].set(column, record.row[column]);
    for (const bool at_next_start : {false, true}) {
        SCOPED_TRACE(at_next_start ? "at the next start" : "while held");
        EXPECT_TRUE(write_csv(glb_shuppin_path, old_book).ok);
        fs::remove(fs_path(glb_history_path));
        startup_create_files();
        write_bytes(lock_of(glb_shuppin_path), "lock");
        clock_use_virtual(start, [&](wall_time now) {
            if (now - start == minutes(1)) {
                EXPECT_TRUE(write_csv(glb_shuppin_path, edited).ok);
            }
            if (now - start >= minutes(2) && at_next_start)
                clock_request_stop(); // closed while the book is held
            else if (now - start >= minutes(2))
                fs::remove(lock_of(glb_shuppin_path));
        });
        ASSERT_FALSE(relist_pending_save(record));
        if (at_next_start) {
            EXPECT_THROW(relist_record_until_written(record), job_end);
            clock_clear_stop();
            clock_use_virtual(start + minutes(60));
            fs::remove(lock_of(glb_shuppin_path));
            EXPECT_FALSE(relist_pending_apply());
        } else {
            relist_record_until_written(record);
            EXPECT_FALSE(relist_pending_remove());
        }
        EXPECT_EQ(book_records(), want);
        EXPECT_EQ(history_lines(), csv_records{record.history});
    }
}

TEST_F(RelistRecord, NothingPendingWritesNothing) {
    clock_use_virtual(start);
    const std::string history = file_bytes(fs_path(glb_history_path));
    EXPECT_FALSE(relist_pending_apply());
    EXPECT_EQ(shown_texts(), std::vector<std::string>{});
    EXPECT_EQ(file_bytes(fs_path(glb_history_path)), history);
}

// The served record keeps a purchase as long as a row could serve it again: a line goes
// only when no row names its bought ID and it is older than the weeks kept.
TEST_F(RelistRecord, ServedLinesGoOnlyWhenNoRowNamesThemAndTheyAreOld) {
    const wall_time old = start - std::chrono::weeks(served_kept_weeks) - minutes(1);
    const wall_time recent = start - std::chrono::weeks(served_kept_weeks) + minutes(1);
    csv_record renamed = book_row("3", "m30", "2800", "2", "1");
    renamed.set(col_current_id, "m31");
    renamed.set(col_id_history, "m30,m31");
    csv_record other = book_row("4", "m40", "2800", "2", "0");
    other.set(col_current_id, "m30"); // a relisted copy taken in as a row of its own
    const csv_records book = {book_header, book_row("1", "m1", "2800", "2", "0"), renamed, other};
    const struct {
        csv_record line;
        bool kept;
    } cases[] = {
        {served_record("m9", "m91", old), false},    // named nowhere, old
        {served_record("m9x", "m9y", recent), true}, // named nowhere, within the weeks
        {served_record("m30", "m31", old), true},    // in a row's col_id_history and col_current_id
        {served_record("m1", "m11", old), true},     // a row's current ID
        {{"m8", "m81"}, true},                       // no time
        {{"m7", "m71", "2026年3月1日"}, true},       // a time it cannot read
        {{"m6", "m61", "2026-03-01 10:00:00"}, false}, // an older version's line, dated
    };
    csv_records lines, want;
    for (const auto& c : cases) {
        lines.push_back(c.line);
        if (c.kept)
            want.push_back(c.line);
    }
    ASSERT_TRUE(write_csv(glb_data.relist_served, lines, text_encoding::utf8).ok);

    served_prune(book, start);

    EXPECT_EQ(read_csv(glb_data.relist_served, text_encoding::utf8).records, want);
    const auto served = served_listings();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->count("m30"), 1u); // row 4 still names it in col_current_id
}

} // namespace
