// The builder's file part: the book created with its header or appended to, the
// markers, the numbering, and a row the disk refuses.
#include "relist/book_unreadable.h"
#include "relist/builder.h"
#include "relist/desktop_open.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "tests/book/sjis.h"
#include "tests/relist/relist_test_support.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

struct BuilderBook : testing::Test {
    scoped_workdir workdir;
    BuilderBook() {
        startup_create_files();
        clock_use_virtual(clock_make_local(2026, 5, 1, 10, 0, 0));
        headless_ui_install();
    }
    static std::filesystem::path book() { return fs_path(glb_shuppin_path); }
};

TEST_F(BuilderBook, FirstRunCreatesTheBookWithItsHeader) {
    book_write_new_items(
        {{"m1", "帽子", "0", "1200"}, {"m2", "靴", "0", "800"}, {"m3", "\"限定\"鞄", "0", "5000"}},
        1, "05/01 10:00");
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"ファイルが存在しないため新規作成します",
                                                       "CSV書き込み中:m1", "CSV書き込み中:m2",
                                                       "CSV書き込み中:m3"}));
    EXPECT_EQ(file_bytes(book()),
              sjis(plain_line(book_header) +
                   "1,m1,帽子,0,1200,1200,m1,m1,0,0,0,05/01 10:00,初回取り込みデータ,,,,,\n"
                   "2,m2,靴,0,800,800,m2,m2,0,0,0,05/01 10:00,初回取り込みデータ,,,,,\n"
                   "3,m3,\"\"\"限定\"\"鞄\",0,5000,5000,m3,m3,0,0,0,05/01 10:00,"
                   "初回取り込みデータ,,,,,\n"));
    const csv_records records = book_records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3][2], "\"限定\"鞄"); // read back as it was
}

// A book the seller saved without a line end after its last row, one row relisted as
// m222: the new rows go on lines of their own with their markers.
TEST_F(BuilderBook, AppendsAfterLastLineWithoutLineEnd) {
    csv_records old_book = {book_header, book_row("1", "m1", "3000", "0", "0"),
                            book_row("2", "m2", "3000", "2", "1")};
    old_book[2].set(6, "m222");
    old_book[2].set(7, "m2,m222");
    ASSERT_TRUE(write_csv(glb_shuppin_path, old_book).ok);
    std::string bytes = file_bytes(book());
    bytes.resize(bytes.size() - 2); // no CR LF after the last row
    write_bytes(book(), bytes);

    book_write_new_items({{"m222", "帽子2", "0", "3000"}, {"m9", "新品", "0", "100"}}, 3,
                         "05/01 10:00");
    EXPECT_EQ(file_bytes(book()),
              bytes + sjis("\n3,m222,帽子2,0,3000,3000,m222,m222,0,0,0,05/01 10:00,m2,,,,,\n"
                           "4,m9,新品,0,100,100,m9,m9,0,0,0,05/01 10:00,無し,,,,,\n"));
    EXPECT_EQ(shown_texts(), (std::vector<std::string>{"ファイルが存在するため追記します",
                                                       "CSV書き込み中:m222", "CSV書き込み中:m9"}));
}

TEST_F(BuilderBook, EmptyBookGetsRowsWithoutHeader) {
    write_bytes(book(), "");
    book_write_new_items({{"m1", "帽子", "0", "1200"}}, 1, "05/01 10:00");
    EXPECT_EQ(file_bytes(book()),
              sjis("1,m1,帽子,0,1200,1200,m1,m1,0,0,0,05/01 10:00,無し,,,,,\n"));
}

#ifndef _WIN32
// The disk takes only so much (a file size limit stands in for a full disk).
struct file_size_limit {
    rlimit saved{};
    void (*old_handler)(int) = nullptr;
    explicit file_size_limit(std::size_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
    }
};

// A row the disk refuses is written once more with the title that says so; a row that
// does not fit either ends the job, and the book keeps no part of it.
TEST_F(BuilderBook, RefusedRowIsRetriedWithPlaceholderTitleThenEndsTheJob) {
    ASSERT_TRUE(append_plain_line(glb_shuppin_path, book_header));
    const std::string header_only = file_bytes(book());
    const std::string long_title(300, 'A');
    const std::string retried =
        sjis("1,m1,取得失敗(商品タイトルに不正な文字列がある可能性があります),0,1200,1200,m1,"
             "m1,0,0,0,05/01 10:00,無し,,,,,\n");
    {
        file_size_limit limit(header_only.size() + retried.size() + 10);
        book_write_new_items({{"m1", long_title, "0", "1200"}}, 1, "05/01 10:00");
    }
    EXPECT_EQ(file_bytes(book()), header_only + retried);

    std::string message;
    {
        file_size_limit limit(header_only.size() + retried.size() + 10);
        try {
            book_write_new_items({{"m2", long_title, "0", "1200"}}, 2, "05/01 10:00");
        } catch (const job_end& end) {
            message = end.message;
        }
    }
    EXPECT_EQ(message, "shuppin.csvに書き込めませんでした:m2");
    EXPECT_EQ(file_bytes(book()), header_only + retried);
}
#endif

} // namespace

namespace {

// A book the seller saved with bytes that do not read: the builder ends before it opens
// a browser, naming the row, the column and the bytes, and leaves the book as it was.
TEST_F(BuilderBook, UnreadableBookIsRefusedAndLeftAsItIs) {
    const std::string bytes = sjis(plain_line(book_header)) + "1,m1," + sjis("帽子") + "\x85\x40\n";
    write_bytes(book(), bytes);
    std::string message;
    try {
        mercari_list_create({"https://jp.mercari.com/item/m2"});
    } catch (const job_end& end) {
        message = end.message;
    }
    EXPECT_EQ(message, book_unreadable_refusal_text(
                           "shuppin.csvの2行目、「タイトル」の列に読み込めない文字があります"
                           "(「帽子」の次、バイト85 40)"));
    EXPECT_EQ(file_bytes(book()), bytes);
}

// The data folder opens in the file manager; a file manager that cannot be started, or
// none installed (no desktop), is named on the status line.
TEST_F(BuilderBook, OpenFolder) {
    std::vector<std::string> asked;
    open_local_install([&](const std::string& path) {
        asked.push_back(path);
        return true;
    });
    open_folder(glb_data.absolute);
    EXPECT_EQ(asked, std::vector<std::string>{path_text(std::filesystem::current_path()) +
                                              "/zanoki_datas/"});
    EXPECT_EQ(shown_texts(), std::vector<std::string>{});

    open_local_install([](const std::string&) { return false; });
    open_folder(glb_data.absolute);
    open_local_install({});
    open_folder(glb_data.absolute);
    EXPECT_EQ(shown_texts(), std::vector<std::string>(2, "フォルダのオープンに失敗しました"));
}

} // namespace
