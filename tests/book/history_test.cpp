// The relisting history at start-up: made with its header when missing, an existing one
// left as it is.
#include "book/history.h"

#include "base/paths.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(History, StartUpCreatesTheFoldersAndAHistoryHoldingOnlyItsHeader) {
    scoped_workdir wd;
    ASSERT_FALSE(startup_create_files());
    EXPECT_TRUE(fs::is_directory(wd.dir / "zanoki_datas" / "log"));
    // "自動出品日付,自動出品日時,新商品ID,新商品URL" in Shift_JIS, then the line break.
    EXPECT_EQ(file_bytes(wd.dir / "zanoki_datas" / "history.csv"),
              "\x8e\xa9\x93\xae\x8f\x6f\x95\x69\x93\xfa\x95\x74\x2c\x8e\xa9\x93\xae\x8f\x6f\x95"
              "\x69\x93\xfa\x8e\x9e\x2c\x90\x56\x8f\xa4\x95\x69\x49\x44\x2c\x90\x56\x8f\xa4\x95"
              "\x69\x55\x52\x4c\n");
}

TEST(History, StartUpLeavesAnExistingHistoryAsItIs) {
    scoped_workdir wd;
    fs::create_directories(wd.dir / "zanoki_datas");
    write_bytes(wd.dir / "zanoki_datas" / "history.csv", "20261215,x\r\n");
    startup_create_files();
    startup_create_files();
    EXPECT_EQ(file_bytes(wd.dir / "zanoki_datas" / "history.csv"), "20261215,x\r\n");
}
