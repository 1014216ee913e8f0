#include "base/paths.h"

#include <fstream>

std::string glb_root_path;
std::string glb_log_path;
std::string glb_img_dir_path;
std::string glb_drivers_path;
std::string glb_uinfo_path;
std::string glb_shuppin_path;
std::string glb_history_path;
std::string glb_cpro_path;
std::string glb_cpro_backup_path;

#ifdef _WIN32
const char* const glb_line_break = "\r\n";
#else
const char* const glb_line_break = "\n";
#endif

const std::string glb_history_header_sjis = "\x8e\xa9\x93\xae\x8f\x6f\x95\x69\x93\xfa\x95\x74,"
                                            "\x8e\xa9\x93\xae\x8f\x6f\x95\x69\x93\xfa\x8e\x9e,"
                                            "\x90\x56\x8f\xa4\x95\x69ID,"
                                            "\x90\x56\x8f\xa4\x95\x69URL";

std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_text(const std::filesystem::path& p) {
    std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

void paths_fix() {
    const std::string data = "zanoki_datas";
    const std::string cwd = path_text(std::filesystem::current_path());
    glb_root_path = "./" + data;
    glb_log_path = glb_root_path + "/log";
    glb_img_dir_path = glb_root_path + "/img";
    glb_drivers_path = glb_root_path + "/drivers";
    glb_uinfo_path = glb_root_path + "/user_info.txt";
    glb_shuppin_path = glb_root_path + "/shuppin.csv";
    glb_history_path = glb_root_path + "/history.csv";
    glb_cpro_path = cwd + "/" + data + "/chrome_profile";
    glb_cpro_backup_path = cwd + "/" + data + "/chrome_profile_backup";
}

std::optional<std::string> startup_create_files() {
    for (const auto& dir :
         {glb_root_path, glb_log_path, glb_img_dir_path, glb_drivers_path, glb_cpro_path}) {
        std::error_code failed;
        std::filesystem::create_directories(fs_path(dir), failed);
        if (failed)
            return dir + ": " + failed.message();
    }
    if (!std::filesystem::exists(fs_path(glb_history_path))) {
        std::ofstream out(fs_path(glb_history_path), std::ios::binary);
        out << glb_history_header_sjis << glb_line_break;
    }
    return std::nullopt;
}
