/*
 * Checks what happens on disk around a start: making the data folders, reading and saving
 * user_info.txt, and clearing the temporary files of interrupted rewrites. Each test works in a
 * scoped_workdir of its own, and most call startup_create_folders first because the files lie
 * inside zanoki_datas. A save takes its fields from the ui that headless_ui_install sets up and
 * the account name from the global user_mercari_name, so both must be set before
 * command_info_save.
 */
#include "base/paths.h"
#include "base/settings.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace fs = std::filesystem;

TEST(Startup, CreatesTheFolders) {
    scoped_workdir wd;
    startup_create_folders();
    for (const char* dir : {"log", "img", "drivers", "chrome_profile"})
        EXPECT_TRUE(fs::is_directory(wd.dir / "zanoki_datas" / dir)) << dir;
    // The backup folder is not among those made at the start, so its absence can be told from an
    // empty backup.
    EXPECT_FALSE(fs::exists(wd.dir / "zanoki_datas" / "chrome_profile_backup"));
    // The profile path is absolute, while the CSV path stays relative and so depends on the
    // current folder.
    EXPECT_EQ(glb_cpro_path, fs::current_path().string() + "/zanoki_datas/chrome_profile");
    EXPECT_EQ(glb_shuppin_path, "./zanoki_datas/shuppin.csv");
}

TEST(Startup, ReportsAFolderItCannotCreate) {
    for (const char* in_the_way : {"zanoki_datas", "zanoki_datas/log"}) {
        scoped_workdir wd;
        // For "zanoki_datas" the parent is the test folder, which already exists; for
        // "zanoki_datas/log" this makes zanoki_datas, so that only the subfolder is blocked.
        fs::create_directories((wd.dir / in_the_way).parent_path());
        write_bytes(wd.dir / in_the_way, "a file, not a folder");
        const auto failed = startup_create_folders();
        ASSERT_TRUE(failed) << in_the_way;
        // The message begins with the path that failed, as in "./zanoki_datas/log: "; what follows
        // is left open.
        EXPECT_TRUE(failed->starts_with("./" + std::string(in_the_way) + ": ")) << *failed;
    }
}

TEST(Settings, DefaultsWithoutAFile) {
    scoped_workdir wd;
    startup_create_folders();
    settings s = settings_read();
    EXPECT_EQ(s.nspan, "900");
    EXPECT_EQ(s.nyuragi, "900");
    EXPECT_EQ(s.roop_stoph, "1,2,3,4,5");
    EXPECT_EQ(s.sspan, "300");
    EXPECT_EQ(s.smax, "30");
    EXPECT_EQ(s.account_name, "");
    EXPECT_EQ(window_title_for(s), "ザノキ ");
}

TEST(Settings, ReadsEveryFormOfTheFile) {
    // Lines are matched to fields by position. An empty line is a value of its own, as the third
    // field of the BOM case shows, whereas a line missing at the end leaves the default. Spaces
    // within a line are kept, as in " 1,2".
    struct {
        const char* name;
        std::string bytes;
        settings expected;
    } cases[] = {
        {"LF", "60\n5\n 1,2\n10\n3\n出品者A\n", {"60", "5", " 1,2", "10", "3", "出品者A"}},
        {"CR LF",
         "60\r\n5\r\n 1,2\r\n10\r\n3\r\n出品者A\r\n",
         {"60", "5", " 1,2", "10", "3", "出品者A"}},
        {"BOM, no final break",
         "\xef\xbb\xbf"
         "60\n5\n\n10\n3\nB",
         {"60", "5", "", "10", "3", "B"}},
        {"extra lines ignored", "1\n2\n3\n4\n5\n6\n7\n", {"1", "2", "3", "4", "5", "6"}},
        {"fewer lines keep defaults", "45\n0\n", {"45", "0", "1,2,3,4,5", "300", "30", ""}},
    };
    for (const auto& c : cases) {
        scoped_workdir wd;
        startup_create_folders();
        write_bytes(wd.dir / "zanoki_datas" / "user_info.txt", c.bytes);
        settings s = settings_read();
        for (const setting_field& field : setting_fields)
            EXPECT_EQ(s.*field.value, c.expected.*field.value) << c.name << " " << field.name;
        EXPECT_EQ(s.account_name, c.expected.account_name) << c.name;
        // Reading must not rewrite the file, not even to even out its line breaks or drop the BOM.
        EXPECT_EQ(file_bytes(wd.dir / "zanoki_datas" / "user_info.txt"), c.bytes) << c.name;
    }
}

TEST(Settings, AFileThatIsNotUtf8GivesTheDefaultsAndIsKeptForTheSeller) {
    scoped_workdir wd;
    startup_create_folders();
    const fs::path file = wd.dir / "zanoki_datas" / "user_info.txt";
    const std::string shift_jis = "60\n\x82\xa0\n";
    write_bytes(file, shift_jis);
    std::string notice;
    const settings s = settings_read(&notice);
    // The first line, 60, is readable by itself, yet one bad byte further down discards the whole
    // file, so no mix of read and default values arises.
    EXPECT_EQ(s.nspan, "900");
    EXPECT_EQ(s.nyuragi, "900");
    EXPECT_EQ(notice, "[注意]設定ファイル(user_info.txt)を読み込めないため既定値を使います\n"
                      "元のファイルはuser_info_unreadable.txtとして残しました");

    headless_ui_install(s);
    command_info_save(); // the first save replaces the file, not the copy
    EXPECT_EQ(file_bytes(wd.dir / "zanoki_datas" / "user_info_unreadable.txt"), shift_jis);
    // The same string is passed again with the old notice still in it, so a good read has to empty
    // it.
    EXPECT_EQ(settings_read(&notice).nspan, "900");
    EXPECT_EQ(notice, ""); // readable again
}

// What is no UTF-8 is refused as the page settings file refuses it: a surrogate, the
// overlong forms and a code point above U+10FFFF, each a setting nobody typed; a byte
// order mark and four-byte characters are fine.
TEST(Settings, TheFileIsHeldToTheOneUtf8Rule) {
    struct file_case {
        const char* bytes;
        bool taken;
    };
    const file_case cases[] = {
        {"60\n\xED\xA0\x80\n", false},     // the surrogate U+D800
        {"60\n\xC0\xAF\n", false},         // "/" as an overlong two-byte form
        {"60\n\xE0\x80\xAF\n", false},     // the same in three bytes
        {"60\n\xF0\x80\x80\xAF\n", false}, // and in four
        {"60\n\xF4\x90\x80\x80\n", false}, // U+110000, beyond Unicode
        {"60\n\xE3\x81", false},           // a character cut short
        {"\xEF\xBB\xBF"
         "60\n\xF0\x9F\x98\x80\n",
         true},
    };
    for (const file_case& c : cases) {
        scoped_workdir wd;
        startup_create_folders();
        write_bytes(wd.dir / "zanoki_datas" / "user_info.txt", c.bytes);
        std::string notice;
        const settings s = settings_read(&notice);
        // Every case has a valid 60 on its first line, so nspan alone tells whether the file was
        // taken or the defaults were used.
        EXPECT_EQ(s.nspan, c.taken ? "60" : "900") << c.bytes;
        EXPECT_EQ(notice.empty(), c.taken) << c.bytes;
    }
}

TEST(Settings, SaveWritesTheFieldsAndTheAccountNameAsSixLines) {
    scoped_workdir wd;
    startup_create_folders();
    // Seven old lines against six new ones: anything left of the old content would show in the
    // comparison.
    write_bytes(wd.dir / "zanoki_datas" / "user_info.txt", "old\nold\nold\nold\nold\nold\nold\n");
    // The empty second field must still be written as a line. Without it "1,2" would move up into
    // its place, and on reading it back the field must be "" and not the default 900.
    headless_ui_install({"120", "", "1,2", "300", "30", ""});
    user_mercari_name = "出品者B";
    command_info_save();
    EXPECT_EQ(file_bytes(wd.dir / "zanoki_datas" / "user_info.txt"),
              std::string("120") + glb_line_break + glb_line_break + "1,2" + glb_line_break +
                  "300" + glb_line_break + "30" + glb_line_break + "出品者B" + glb_line_break);
    settings s = settings_read();
    EXPECT_EQ(s.nyuragi, "");
    EXPECT_EQ(window_title_for(s), "ザノキ (出品者B)");
    // The name is global to the process and would otherwise carry over into later tests.
    user_mercari_name.clear();
}

#ifndef _WIN32
// A save cut short (here by a file size limit, as by a full disk; a forced end leaves the
// same) leaves the old settings whole, not the first line alone, and no temporary file.
TEST(Settings, SaveCutShortLeavesTheOldFileWhole) {
    scoped_workdir wd;
    startup_create_folders();
    const std::string old = "600\n300\n1,2\n120\n25\n出品者A\n";
    write_bytes(wd.dir / "zanoki_datas" / "user_info.txt", old);
    headless_ui_install({"120", "900", "1,2", "300", "30", ""});
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered, because a process without privileges may raise that again
    // but not a lowered hard limit. Eight bytes are fewer than the six new lines need, so the
    // write fails part way.
    rlimit small = saved;
    small.rlim_cur = 8;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // save can handle, so this has to come before the limit is set.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    command_info_save();
    // The limit applies to every file the process writes, so it is lifted before any check can
    // report something, and the signal handler comes back only after that.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(file_bytes(wd.dir / "zanoki_datas" / "user_info.txt"), old);
    // A default-constructed iterator marks the end, so this counts the entries; a temporary file
    // left behind would make six.
    EXPECT_EQ(std::distance(fs::directory_iterator(wd.dir / "zanoki_datas"), {}), 5)
        << "log, img, drivers, chrome_profile and user_info.txt alone";
}
#endif

// Temporary files that rewrites cut short left beside a file are cleared; files of
// other names, even alike, stay.
TEST(Startup, RewriteLeftoversAreCleared) {
    scoped_workdir wd;
    startup_create_folders();
    const fs::path data = wd.dir / "zanoki_datas";
    // A leftover is the file's own name, a dot and exactly six letters or digits. The others each
    // miss by one thing: three or seven characters, a hyphen, or another base name.
    for (const char* name :
         {"shuppin.csv", "shuppin.csv.a1B2c3", "shuppin.csv.Zz9999", "shuppin.csv.abc",
          "shuppin.csv.abcdefg", "shuppin.csv.ab-def", "history.csv.a1B2c3", "shuppin.csv.bak"})
        write_bytes(data / name, "x");
    // "folder" has six letters and fits the pattern, so this entry stays only because it is a
    // directory.
    fs::create_directory(data / "shuppin.csv.folder");
    clear_rewrite_leftovers(glb_shuppin_path);
    for (const char* name : {"shuppin.csv.a1B2c3", "shuppin.csv.Zz9999"})
        EXPECT_FALSE(fs::exists(data / name)) << name;
    for (const char* name :
         {"shuppin.csv", "shuppin.csv.abc", "shuppin.csv.abcdefg", "shuppin.csv.ab-def",
          "history.csv.a1B2c3", "shuppin.csv.bak", "shuppin.csv.folder"})
        EXPECT_TRUE(fs::exists(data / name)) << name;
}
