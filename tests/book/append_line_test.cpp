// The builder's and the history's appended lines: a line of their own after a last line
// without a line end, and never a partial line when the disk refuses part of it.
#include "book/listing_book.h"

#include "base/paths.h"
#include "book/history.h"
#include "tests/book/sjis.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

struct AppendLine : testing::Test {
    scoped_workdir workdir;
    AppendLine() { startup_create_files(); }
    static std::filesystem::path book() { return fs_path(glb_shuppin_path); }
};

TEST_F(AppendLine, LastLineWithoutLineEndGetsOneFirst) {
    const struct {
        std::string before;
        const char* line_end;
        std::string after;
    } cases[] = {
        {"", "\n", "1,m1,帽子\n"},           {"h,i", "\n", "h,i\n1,m1,帽子\n"},
        {"h,i\n", "\n", "h,i\n1,m1,帽子\n"}, {"h,i\r\n", "\n", "h,i\r\n1,m1,帽子\n"},
        {"h,i\r", "\n", "h,i\r1,m1,帽子\n"}, {"h,i", "\r\n", "h,i\r\n1,m1,帽子\r\n"},
    };
    for (const auto& c : cases) {
        write_bytes(book(), sjis(c.before));
        ASSERT_TRUE(append_plain_line(glb_shuppin_path, {"1", "m1", "帽子"}, c.line_end));
        EXPECT_EQ(file_bytes(book()), sjis(c.after)) << c.before;
    }
}

#ifndef _WIN32
// The disk takes only part of the line (a file size limit stands in for a full disk):
// the book is cut back to its old bytes, and a later append goes on from there.
TEST_F(AppendLine, PartialWriteIsCutBack) {
    const std::string old_bytes = sjis("ナンバー,商品ID,タイトル");
    write_bytes(book(), old_bytes);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = old_bytes.size() + 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written =
        append_plain_line(glb_shuppin_path, {"1", "m1", "とても長い商品タイトルです"});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(written);
    EXPECT_EQ(file_bytes(book()), old_bytes);
    ASSERT_TRUE(append_plain_line(glb_shuppin_path, {"1", "m1", "帽子"}));
    EXPECT_EQ(file_bytes(book()), old_bytes + sjis("\n1,m1,帽子\n"));
}
#endif

} // namespace
