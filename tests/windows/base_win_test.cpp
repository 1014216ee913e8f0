// The lowest layer on Windows: the data folder under a working folder with a Japanese
// name (UTF-8 texts turned into wide-character paths and back), CR LF line breaks in the
// history, the settings file and the day log, the rewrite of a file whole or not at all
// and its read back, LibreOffice's lock file beside the book, local time through
// localtime_s, the PC kept awake while asked, and the folders the data folder must not be
// in.
#include "base/clock.h"
#include "base/data_place.h"
#include "base/keep_awake.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/text_file.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "tests/windows/check.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include <windows.h>

namespace {

namespace fs = std::filesystem;

std::string file_bytes(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void path_texts_survive_the_round_trip() {
    for (const std::string text :
         {"C:/Users/出品者/ザノキ/zanoki_datas", "plain/ascii", "半角ｶﾅ と 全角"})
        CHECK(path_text(fs_path(text)) == text);
}

void data_folder_under_a_japanese_working_folder() {
    const fs::path work = fs::temp_directory_path() / fs_path("ザノキ 作業フォルダ");
    fs::remove_all(work);
    fs::create_directories(work);
    fs::current_path(work);

    paths_fix();
    startup_create_files();
    CHECK(glb_cpro_path == path_text(work) + "/zanoki_datas/chrome_profile");
    CHECK(fs::is_directory(fs_path(glb_cpro_path)));
    CHECK(fs::is_directory(work / "zanoki_datas" / "drivers"));
    // "自動出品日付,自動出品日時,新商品ID,新商品URL" in Shift_JIS, then CR LF.
    CHECK(file_bytes(glb_history_path) ==
          "\x8e\xa9\x93\xae\x8f\x6f\x95\x69\x93\xfa\x95\x74\x2c\x8e\xa9\x93\xae\x8f\x6f\x95"
          "\x69\x93\xfa\x8e\x9e\x2c\x90\x56\x8f\xa4\x95\x69\x49\x44\x2c\x90\x56\x8f\xa4\x95"
          "\x69\x55\x52\x4c\r\n");

    CHECK(info_reset({"600", "300", "1,2,3", "120", "25", "出品者A"}));
    CHECK(file_bytes(glb_uinfo_path) == "600\r\n300\r\n1,2,3\r\n120\r\n25\r\n出品者A\r\n");
    const settings read = settings_read();
    CHECK(read.nspan == "600");
    CHECK(read.smax == "25");
    CHECK(read.account_name == "出品者A");

    echo("ツールを起動しました");
    const std::string log = glb_log_path + "/log_" + clock_text("%Y%m%d", clock_now()) + ".txt";
    CHECK(file_bytes(log).ends_with(",ツールを起動しました\r\n"));
    echo("一行目\n二行目");
    CHECK(file_bytes(log).ends_with(",一行目\r\n二行目\r\n"));

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
}

// Every rewrite of a data file goes through a temporary file beside it, flushed to the
// disk, then moved over the file: a program holding the file (as a spreadsheet does)
// makes the rewrite fail and leaves the old bytes, and no temporary file stays.
void rewrite_whole_or_not_at_all() {
    const fs::path folder = fs::temp_directory_path() / fs_path("書き換え");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = path_text(folder / fs_path("出品.csv"));
    CHECK(write_whole_file(file, "old\r\n"));
    CHECK(write_whole_file(file, "new\r\n"));
    CHECK(file_bytes(file) == "new\r\n");
    // Read back whole by the book's reader, or refused unread when larger than it takes.
    bool too_large = false;
    CHECK(whole_file(file, 1 << 20, too_large) == std::optional<std::string>("new\r\n"));
    CHECK(!too_large && !whole_file(file, 4, too_large) && too_large);
    const HANDLE held = CreateFileW(fs_path(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    CHECK(!write_whole_file(file, "lost\r\n"));
    CloseHandle(held);
    CHECK(file_bytes(file) == "new\r\n");
    CHECK(std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1);
    fs::remove_all(folder);
}

// LibreOffice for Windows may leave the book open to other programs while it edits it;
// its lock file beside the book holds the book all the same.
void lock_file_beside_the_book_holds_it() {
    const fs::path folder = fs::temp_directory_path() / fs_path("ロック");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string book = path_text(folder / "shuppin.csv");
    CHECK(write_whole_file(book, "x\r\n"));
    CHECK(csv_hold_check(book) == csv_hold::none);
    CHECK(write_whole_file(path_text(folder / ".~lock.shuppin.csv#"), ",seller,PC,;\r\n"));
    CHECK(csv_hold_check(book) == csv_hold::lock_file);
    CHECK(!csv_closed_check(book));
    fs::remove_all(folder);
}

void local_time_in_japan() {
    _putenv_s("TZ", "JST-9");
    _tzset();
    const wall_time t{std::chrono::seconds(1'700'000'000)}; // 2023-11-14 22:13:20 UTC
    CHECK(clock_text("%Y%m%d %H:%M", t) == "20231115 07:13");
    CHECK(clock_local(t).tm_hour == 7);
}

// The request holds from the start of the job to its end, and the display is not held.
// Each call answers the state before it: asked again for the same, the state is read.
void the_pc_stays_awake_while_asked() {
    {
        const keep_system_awake awake;
        CHECK(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) ==
              (ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
    }
    CHECK(SetThreadExecutionState(ES_CONTINUOUS) == ES_CONTINUOUS);
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A ZIP opened in Explorer runs the program from a folder such as
// "%TEMP%\Temp1_zanoki-21.4.18-Windows.zip\zanoki-21.4.18-Windows".
void a_temporary_folder_is_refused() {
    std::string temp = path_text(fs::temp_directory_path());
    while (temp.ends_with("\\") || temp.ends_with("/"))
        temp.pop_back();
    const std::string zip_view =
        temp + "\\Temp1_zanoki-21.4.18-Windows.zip\\zanoki-21.4.18-Windows";
    for (const std::string& folder : {zip_view, upper(zip_view), temp}) {
        const auto refusal = data_place_refusal(folder);
        CHECK(refusal && refusal->find("一時フォルダ") != std::string::npos &&
              refusal->find("すべて展開") != std::string::npos);
    }
    CHECK(!data_place_refusal("C:\\Users\\出品者\\Documents\\ザノキ"));
    CHECK(!data_place_refusal(temp + "-other\\ザノキ"));
}

void a_onedrive_folder_is_warned_of() {
    SetEnvironmentVariableW(L"OneDrive", L"C:\\Users\\出品者\\OneDrive");
    const auto warning = data_place_warning("C:\\Users\\出品者\\OneDrive\\ドキュメント\\ザノキ");
    CHECK(warning && warning->find("OneDrive") != std::string::npos);
    CHECK(data_place_warning("c:\\users\\出品者\\onedrive"));
    CHECK(!data_place_warning("C:\\Users\\出品者\\OneDrive2\\ザノキ"));
    CHECK(!data_place_warning("C:\\Users\\出品者\\Documents\\ザノキ"));
    SetEnvironmentVariableW(L"OneDrive", nullptr);
    CHECK(!data_place_warning("C:\\Users\\出品者\\OneDrive\\ザノキ"));
}

} // namespace

int main() {
    path_texts_survive_the_round_trip();
    data_folder_under_a_japanese_working_folder();
    rewrite_whole_or_not_at_all();
    lock_file_beside_the_book_holds_it();
    local_time_in_japan();
    the_pc_stays_awake_while_asked();
    a_temporary_folder_is_refused();
    a_onedrive_folder_is_warned_of();
    return check_summary("base_win_test");
}
