// The record of cuts and fresh copies: read back as written with full dates, and a file
// that cannot be read whole is unreadable, never an empty record.
#include "book/unsold_record.h"

#include "base/paths.h"
#include "book/history.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct UnsoldRecord : testing::Test {
    scoped_workdir workdir;
    UnsoldRecord() { startup_create_files(); }
    static std::filesystem::path file() { return fs_path(glb_data.relist_unsold); }
};

TEST_F(UnsoldRecord, ReadsBackWhatWasWritten) {
    EXPECT_EQ(unsold_record_read().state, record_state::absent);
    unsold_record record;
    // A year end between the two times: the book's "%m/%d" could not tell them apart.
    const wall_time sale = clock_make_local(2026, 12, 30, 23, 59, 0);
    const wall_time cut = clock_make_local(2027, 1, 2, 0, 1, 0);
    record.listings = {{"m1", "m11", sale, cut}, {"m2", "m2", cut, cut}};
    record.cuts_by_day = {{"20270102", 3}};
    record.deletes = {{"m3", "m30", "m31"}};
    ASSERT_FALSE(unsold_record_write(record));
    const unsold_read back = unsold_record_read();
    ASSERT_EQ(back.state, record_state::read);
    ASSERT_EQ(back.record.listings.size(), 2u);
    EXPECT_EQ(back.record.listings[0].listing_id, "m11");
    EXPECT_EQ(back.record.listings[0].on_sale, sale);
    EXPECT_EQ(back.record.listings[0].last_change, cut);
    EXPECT_EQ(back.record.cuts_by_day, record.cuts_by_day);
    ASSERT_EQ(back.record.deletes.size(), 1u);
    EXPECT_EQ(back.record.deletes[0].old_id, "m30");
    EXPECT_EQ(back.record.deletes[0].new_id, "m31");
    ASSERT_NE(unsold_listing_of(record, "m2"), nullptr);
    EXPECT_EQ(unsold_listing_of(record, "m9"), nullptr);
}

TEST_F(UnsoldRecord, DamagedFileIsUnreadableNamingItsLine) {
    const struct {
        std::string bytes;
        std::string why;
    } cases[] = {
        {"listing,m1,m1,100,100\r\nlisting,m2,m2,x,100\r\n",
         "relist_unsold.csvの2件目の記録が正しくありません"},
        {"cuts,2027010,1\r\n", "relist_unsold.csvの1件目の記録が正しくありません"},
        {"delete,m1,m2\r\n", "relist_unsold.csvの1件目の記録が正しくありません"},
        // 18 digits of seconds: no time the clock gives, and an overflow once taken as one
        {"listing,m1,m1,100000000000000000,100\r\n",
         "relist_unsold.csvの1件目の記録が正しくありません"},
        {"\xff\xfe\r\n", ""}, // no UTF-8: the reader's own reason
    };
    for (const auto& c : cases) {
        write_bytes(file(), c.bytes);
        const unsold_read read = unsold_record_read();
        EXPECT_EQ(read.state, record_state::unreadable) << c.bytes;
        EXPECT_TRUE(read.record.listings.empty());
        if (!c.why.empty()) {
            EXPECT_EQ(read.why, c.why);
        }
        EXPECT_FALSE(read.why.empty());
    }
    // One over the size the record never reaches is refused unread.
    write_bytes(file(), std::string(safety_record_max_bytes + 1, 'a'));
    EXPECT_EQ(unsold_record_read().state, record_state::unreadable);
}

} // namespace
