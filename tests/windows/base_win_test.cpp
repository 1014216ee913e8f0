// The lowest layer on Windows: the data folder under a working folder with a Japanese
// name (UTF-8 texts turned into wide-character paths and back), CR LF line breaks in the
// history, the settings file and the day log, and local time through localtime_s.
#include "base/clock.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"
#include "tests/windows/check.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
    CHECK(file_bytes(glb_history_path) == glb_history_header_sjis + "\r\n");

    CHECK(info_reset({"600", "300", "1,2,3", "120", "25", "出品者A"}));
    CHECK(file_bytes(glb_uinfo_path) == "600\r\n300\r\n1,2,3\r\n120\r\n25\r\n出品者A\r\n");
    const settings read = settings_read();
    CHECK(read.nspan == "600");
    CHECK(read.smax == "25");
    CHECK(read.account_name == "出品者A");

    echo("ツールを起動しました");
    const std::string log = glb_log_path + "/log_" + clock_text("%Y%m%d", clock_now()) + ".txt";
    CHECK(file_bytes(log).ends_with(",ツールを起動しました\r\n"));

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
}

void local_time_in_japan() {
    _putenv_s("TZ", "JST-9");
    _tzset();
    const wall_time t{std::chrono::seconds(1'700'000'000)}; // 2023-11-14 22:13:20 UTC
    CHECK(clock_text("%Y%m%d %H:%M", t) == "20231115 07:13");
    CHECK(clock_local(t).tm_hour == 7);
}

} // namespace

int main() {
    path_texts_survive_the_round_trip();
    data_folder_under_a_japanese_working_folder();
    local_time_in_japan();
    return check_summary("base_win_test");
}
