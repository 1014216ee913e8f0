// The book and the history on disk: read, update by key, rewrite, the builder's
// lines and the test for a book held open.
#include "book/book_format.h"
#include "book/listing_book.h"

#include "base/paths.h"
#include "book/history.h"
#include "tests/book/sjis.h"
#include "tests/support/wait_until.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A book row as the builder writes it, fourteen fields.
csv_record book_row(const std::string& number, const std::string& id, const std::string& history) {
    return {number,
            id,
            "帽子",
            "0",
            "3000",
            "3000",
            id,
            history,
            "2",
            "0",
            "0",
            "01/02 03:04",
            "初回取り込みデータ",
            ""};
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct ListingBook : testing::Test {
    scoped_workdir workdir;
    ListingBook() { startup_create_files(); }
    static std::filesystem::path book() { return fs_path(glb_shuppin_path); }
};

TEST_F(ListingBook, QuotedIdHistoryIsOneField) {
    const csv_records records = {book_header, book_row("1", "m11", "m11,m22")};
    ASSERT_TRUE(write_csv(glb_shuppin_path, records).ok);
    const std::string bytes = file_bytes(book());
    EXPECT_NE(bytes.find(",m11,\"m11,m22\",2,"), std::string::npos);
    EXPECT_EQ(count_of(bytes, "\r\n"), 2u);
    EXPECT_TRUE(bytes.ends_with(",\r\n"));

    const csv_read_result read = read_csv(glb_shuppin_path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.records, records);
}

// The builder writes LF lines; the rewrite makes them CR LF records; the builder then
// appends LF lines after them. Each stage reads back whole.
TEST_F(ListingBook, BuilderLinesAndRewrittenRecordsReadTogether) {
    ASSERT_TRUE(append_plain_line(glb_shuppin_path, book_header));
    ASSERT_TRUE(append_plain_line(glb_shuppin_path, book_row("1", "m11", "m11")));
    EXPECT_EQ(file_bytes(book()),
              sjis(plain_line(book_header) + plain_line(book_row("1", "m11", "m11"))));
    csv_records records = read_csv(glb_shuppin_path).records;
    ASSERT_EQ(records, (csv_records{book_header, book_row("1", "m11", "m11")}));

    records[1] = book_row("1", "m11", "m11,m22");
    ASSERT_TRUE(write_csv(glb_shuppin_path, records).ok);
    ASSERT_TRUE(append_plain_line(glb_shuppin_path, book_row("2", "m22", "m22")));
    const std::string bytes = file_bytes(book());
    EXPECT_EQ(count_of(bytes, "\r\n"), 2u);
    EXPECT_TRUE(bytes.ends_with(",\n"));

    const csv_read_result read = read_csv(glb_shuppin_path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.records, (csv_records{book_header, book_row("1", "m11", "m11,m22"),
                                         book_row("2", "m22", "m22")}));
}

TEST_F(ListingBook, BuilderLineReplacesWhatShiftJisCannotHold) {
    ASSERT_TRUE(append_plain_line(glb_shuppin_path, {"1", "m1", "帽子～①♡セット", "0"}));
    EXPECT_EQ(file_bytes(book()),
              "1,m1,\x96\x58\x8E\x71\x81\x60\x87\x40\x81\xAC" + sjis("セット,0\n"));
}

TEST_F(ListingBook, UnreadableByteNamesFileAndLineAndLeavesTheFile) {
    // Row 3 (line 4: a quoted line break counts as a line of the file) holds bytes that no
    // code page 932 character has, in its title after "帽子①".
    const std::string bytes = sjis(plain_line(book_header) + "1,m1,\"a\r\nb\",x\r\n") + "2,m2," +
                              sjis("帽子①") + "\x85\x40,x\r\n";
    write_bytes(book(), bytes);
    const csv_read_result read = read_csv(glb_shuppin_path);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read_failure_text(read), "shuppin.csvの3行目、「タイトル」の列に読み込めない文字が"
                                       "あります(「帽子①」の次、バイト85 40)");
    EXPECT_EQ(file_bytes(book()), bytes);

    // A book saved as UTF-8 says so.
    write_bytes(book(), plain_line(book_header) + "1,m1,帽子\n");
    const csv_read_result utf8 = read_csv(glb_shuppin_path);
    EXPECT_FALSE(utf8.ok);
    EXPECT_TRUE(read_failure_text(utf8).ends_with("\nUTF-8で保存されています。文字コードを"
                                                  "日本語(Shift_JIS)にして保存し直して下さい"))
        << read_failure_text(utf8);

    const csv_read_result missing = read_csv(glb_root_path + "/none.csv");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(read_failure_text(missing), "none.csvを読み込めませんでした");
}

TEST(UpdateList, MatchesTrimmedKeyAndTracesEachComparison) {
    const struct {
        csv_records list;
        csv_record data;
        csv_records want;
        std::string traces;
    } cases[] = {
        // A trailing space in the book's key still matches; only the first match changes.
        {{{"h", "商品ID"}, {"1", "m1 "}, {"2", "m2"}, {"3", "m2"}},
         {"2", "m2", "new"},
         {{"h", "商品ID"}, {"1", "m1 "}, {"2", "m2", "new"}, {"3", "m2"}},
         "商品ID=>m2\nm1=>m2\nm2=>m2\nmatch:1\n"},
        {{{"1", "\u3000m1\t"}},
         {"1", " m1\u3000", "x"},
         {{"1", " m1\u3000", "x"}},
         "m1=>m1\nmatch:1\n"},
        // No match: appended. A record too short to hold the key is not compared.
        {{{"1", "m1"}, {}, {"x"}},
         {"9", "m9"},
         {{"1", "m1"}, {}, {"x"}, {"9", "m9"}},
         "m1=>m9\nnot_match\n"},
        {{}, {"9", "m9"}, {{"9", "m9"}}, "not_match\n"},
    };
    for (auto c : cases) {
        testing::internal::CaptureStdout();
        const csv_records& returned = update_list(c.list, c.data, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.traces);
        EXPECT_EQ(&returned, &c.list);
        EXPECT_EQ(c.list, c.want);
    }
}

TEST_F(ListingBook, ClosedCheck) {
    EXPECT_EQ(csv_hold_check(glb_shuppin_path), csv_hold::none);
    EXPECT_TRUE(csv_closed_check(glb_shuppin_path));
    EXPECT_FALSE(std::filesystem::exists(book())); // never created

    const std::string bytes = sjis(plain_line(book_header));
    write_bytes(book(), bytes);
    const auto written = std::filesystem::last_write_time(book());
    EXPECT_EQ(csv_hold_check(glb_shuppin_path), csv_hold::none);
    EXPECT_TRUE(csv_closed_check(glb_shuppin_path));
    EXPECT_EQ(file_bytes(book()), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(book()), written);

    // LibreOffice holds the book open: its lock file stands beside the book (on Windows
    // too, where LibreOffice may leave the book itself open to writing). The message
    // names it, and what to do when a spreadsheet that ended left it behind.
    const auto lock = fs_path(glb_root_path) / ".~lock.shuppin.csv#";
    write_bytes(lock, ",seller,host,01.01.2026 12:00,file:///seller;\n");
    EXPECT_EQ(csv_lock_file_of(glb_shuppin_path), path_text(lock));
    EXPECT_EQ(csv_hold_check(glb_shuppin_path), csv_hold::lock_file);
    EXPECT_FALSE(csv_closed_check(glb_shuppin_path));
    EXPECT_TRUE(csv_closed_check(glb_history_path)); // another file is not held
    EXPECT_EQ(
        csv_hold_text(csv_hold::lock_file, glb_shuppin_path),
        "CSVファイルを閉じてからやり直して下さい\nshuppin.csvの横にLibreOfficeのロックファイル"
        ".~lock.shuppin.csv#があります。LibreOfficeで開いていないのに残っている場合"
        "(LibreOfficeが異常終了したとき)は、そのファイルを削除して下さい");
    std::filesystem::remove(lock);
    EXPECT_TRUE(csv_closed_check(glb_shuppin_path));
}

TEST_F(ListingBook, ReadOnlyBookIsNamedAsSuch) {
    write_bytes(book(), sjis(plain_line(book_header)));
    // Marked read-only as a file manager does; the tests run as root, who could still
    // open it for writing.
    std::filesystem::permissions(book(),
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(csv_hold_check(glb_shuppin_path), csv_hold::read_only);
    EXPECT_FALSE(csv_closed_check(glb_shuppin_path));
#ifndef _WIN32
    // Read-only wins over a lock file: the spreadsheet cannot make the book writable.
    write_bytes(fs_path(glb_root_path) / ".~lock.shuppin.csv#", "x\n");
    EXPECT_EQ(csv_hold_check(glb_shuppin_path), csv_hold::read_only);
#endif

    EXPECT_EQ(csv_hold_text(csv_hold::spreadsheet, glb_shuppin_path),
              "CSVファイルを閉じてからやり直して下さい");
    EXPECT_EQ(
        csv_hold_text(csv_hold::read_only, glb_shuppin_path),
        "CSVファイルが読み取り専用になっています\n読み取り専用を解除してからやり直して下さい");
    EXPECT_EQ(csv_hold_text(csv_hold::none, glb_shuppin_path), "");
}

#ifndef _WIN32
TEST_F(ListingBook, WhatIsNoPlainFileIsAFailedRead) {
    std::filesystem::remove(book());
    std::filesystem::create_directory(book());
    const csv_read_result folder = read_csv(glb_shuppin_path);
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(read_failure_text(folder), "shuppin.csvを読み込めませんでした");
    std::filesystem::remove(book());

    // A pipe with no writer: the read fails at once instead of waiting for one.
    ASSERT_EQ(mkfifo(book().c_str(), 0600), 0);
    std::atomic<bool> done{false};
    csv_read_result pipe;
    std::thread reader([&] {
        pipe = read_csv(glb_shuppin_path);
        done = true;
    });
    const bool returned = wait_until([&] { return done.load(); }, std::chrono::seconds(3));
    EXPECT_TRUE(returned) << "read_csv waits on a pipe";
    if (!returned) // lets the reader go: a writer that writes nothing
        ::close(::open(book().c_str(), O_WRONLY));
    reader.join();
    EXPECT_FALSE(pipe.ok);
    EXPECT_EQ(read_failure_text(pipe), "shuppin.csvを読み込めませんでした");
}
#endif

TEST_F(ListingBook, HistoryDayCount) {
    for (const char* line : {"20260101,20260101 23:59,m1,https://jp.mercari.com/jp/items/m1/",
                             "20260102,20260102 00:00,m2,https://jp.mercari.com/jp/items/m2/",
                             "20260102,20260102 08:00,m3,https://jp.mercari.com/jp/items/m3/"})
        write_bytes(fs_path(glb_history_path),
                    file_bytes(fs_path(glb_history_path)) + line + "\r\n");
    write_bytes(fs_path(glb_history_path), file_bytes(fs_path(glb_history_path)) + "\n");
    const csv_read_result history = read_csv(glb_history_path);
    ASSERT_TRUE(history.ok);
    ASSERT_EQ(history.records.size(), 5u);
    EXPECT_EQ(history.records[0][0], "自動出品日付");
    EXPECT_EQ(history_day_count(history.records, "20260102"), 2);
    EXPECT_EQ(history_day_count(history.records, "20260101"), 1);
    EXPECT_EQ(history_day_count(history.records, "20260103"), 0);
}

} // namespace
