// The rewrite replaces the book whole or not at all: a failure part-way, or a crash
// in the middle of many rewrites, leaves the old book byte for byte.
#include "book/listing_book.h"

#include "base/paths.h"
#include "book/book_format.h"
#include "book/history.h"
#include "tests/book/sjis.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

csv_records numbered_book(int rows, const std::string& title) {
    csv_records records = {{"ナンバー", "商品ID", "タイトル", "商品ID履歴"}};
    for (int i = 1; i <= rows; ++i) {
        const std::string id = "m" + std::to_string(1000 + i);
        records.push_back({std::to_string(i), id, title, id + ",m9" + std::to_string(i)});
    }
    return records;
}

// Files beside the book other than the book: a temporary file left behind.
std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fs_path(glb_root_path))) {
        const std::string name = path_text(entry.path().filename());
        if (name.starts_with("shuppin.csv") && name != "shuppin.csv")
            names.push_back(name);
    }
    return names;
}

#ifndef _WIN32
// A child process that is killed and reaped however the test ends.
struct killed_child {
    pid_t pid;
    void stop() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~killed_child() { stop(); }
};
#endif

struct Rewrite : testing::Test {
    scoped_workdir workdir;
    std::string old_bytes;

    Rewrite() {
        startup_create_files();
        EXPECT_TRUE(write_csv(glb_shuppin_path, numbered_book(50, "帽子")).ok);
        old_bytes = file_bytes(fs_path(glb_shuppin_path));
    }
};

TEST_F(Rewrite, UnencodableCharacterInLastRecordLeavesOldBook) {
    csv_records records = numbered_book(60, "帽子");
    records.back().set(2, "帽子♡");
    const csv_write_result result = write_csv(glb_shuppin_path, records);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.bad_char, "♡");
    EXPECT_EQ(write_failure_text(glb_shuppin_path, result),
              "shuppin.csvに書き込めない文字があります:♡");
    EXPECT_EQ(file_bytes(fs_path(glb_shuppin_path)), old_bytes);
    EXPECT_TRUE(leftovers().empty());
}

// A book as a spreadsheet saves it in code page 932 (LF lines, a quoted field that needs
// no quotes, the NEC-selected codes of 髙 and 﨑 beside the IBM ones, circled digits, the
// tilde, no line end at the end) is rewritten byte for byte but for the cells changed.
TEST_F(Rewrite, SpreadsheetBookKeepsItsBytesOutsideTheChangedCells) {
    const std::string header = sjis(plain_line(book_header));
    const std::string row1 = "1,m1,\xEE\xE0" + sjis("島屋①,0,1000,1000,m1,m1,2,0,0,05/01 10:00,") +
                             sjis("初回取り込みデータ,\"メモ～\",,,,\n");
    const std::string row2_before = "2,m2,\xFB\xFC" + sjis("橋,0,800,800,");
    const std::string row2_after = sjis(",1,0,0,05/01 10:00,初回取り込みデータ,") + "\xED\x95,,,,";
    const std::string old_book = header + row1 + row2_before + "m2,m2" + row2_after;
    write_bytes(fs_path(glb_shuppin_path), old_book);

    const csv_read_result read = read_csv(glb_shuppin_path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.records[1][col_title], "髙島屋①");
    EXPECT_EQ(read.records[1][col_memo], "メモ～");
    EXPECT_EQ(read.records[2][col_memo], "﨑");
    csv_records records = read.records;
    records[2].set(col_current_id, "m22");
    records[2].set(col_id_history, "m2,m22");
    ASSERT_TRUE(write_csv(glb_shuppin_path, records, read).ok);
    const std::string changed = header + row1 + row2_before + "m22,\"m2,m22\"" + row2_after;
    EXPECT_EQ(file_bytes(fs_path(glb_shuppin_path)), changed);
    EXPECT_EQ(read_csv(glb_shuppin_path).records, records);

    // A row after the last line, which had no line end: that line gets one, the new row
    // the tool's own CR LF.
    const csv_read_result again = read_csv(glb_shuppin_path);
    records.push_back({"3", "m3", "髙"});
    ASSERT_TRUE(write_csv(glb_shuppin_path, records, again).ok);
    EXPECT_EQ(file_bytes(fs_path(glb_shuppin_path)), changed + "\r\n3,m3,\xFB\xFC\r\n");
}

#ifndef _WIN32
// The temporary file cannot take the whole book (a full disk, in effect): the write
// fails part-way, and neither the book nor a temporary file is changed or left.
TEST_F(Rewrite, TemporaryFileThatCannotBeWrittenLeavesOldBook) {
    const csv_records records = numbered_book(3000, "帽子");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const csv_write_result result = write_csv(glb_shuppin_path, records);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.bad_char.empty());
    EXPECT_EQ(write_failure_text(glb_shuppin_path, result),
              "shuppin.csvを書き換えられませんでした");
    EXPECT_EQ(file_bytes(fs_path(glb_shuppin_path)), old_bytes);
    EXPECT_TRUE(leftovers().empty());
}

// A child rewrites the book again and again, alternating two versions, and is killed
// at some moment; the book read meanwhile and afterwards is always one version whole.
TEST_F(Rewrite, KilledRewriterLeavesOldOrNewBookNeverPartial) {
    const csv_records old_book = numbered_book(3000, "帽子");
    const csv_records new_book = numbered_book(3000, "新しい帽子");
    ASSERT_TRUE(write_csv(glb_shuppin_path, old_book).ok);
    const std::string old_version = file_bytes(fs_path(glb_shuppin_path));
    ASSERT_TRUE(write_csv(glb_shuppin_path, new_book).ok);
    const std::string new_version = file_bytes(fs_path(glb_shuppin_path));

    for (int round = 0; round < 4; ++round) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(started[0]);
            for (long n = 0;; ++n) {
                write_csv(glb_shuppin_path, n % 2 == 0 ? old_book : new_book);
                if (n == 0 && write(started[1], "s", 1) != 1)
                    _exit(1);
            }
        }
        killed_child writer{child};
        close(started[1]);
        char signal_byte = 0;
        ASSERT_EQ(read(started[0], &signal_byte, 1), 1);
        close(started[0]);

        // Read until the book has changed a few times (more each round), then kill.
        std::string last;
        int changes = 0;
        for (int reads = 0; changes < 2 + round * 3 && reads < 20000; ++reads) {
            const std::string now = file_bytes(fs_path(glb_shuppin_path));
            ASSERT_TRUE(now == old_version || now == new_version)
                << "partial book of " << now.size() << " bytes";
            changes += now != last && !last.empty();
            last = now;
        }
        writer.stop();
        const std::string after = file_bytes(fs_path(glb_shuppin_path));
        EXPECT_TRUE(after == old_version || after == new_version);
        EXPECT_TRUE(read_csv(glb_shuppin_path).ok);
    }
}
#endif

} // namespace
