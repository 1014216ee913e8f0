#pragma once
// Where every file of the tool lives. Fixed once at start-up from the working
// directory; the tool never changes its working directory afterwards.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/config.h"

extern std::string glb_root_path;        // ./zanoki_datas
extern std::string glb_log_path;         // day logs
extern std::string glb_img_dir_path;     // downloaded photos
extern std::string glb_drivers_path;     // the driver manager's folder
extern std::string glb_uinfo_path;       // settings file user_info.txt
extern std::string glb_shuppin_path;     // listing book shuppin.csv
extern std::string glb_history_path;     // relisting history history.csv
extern std::string glb_cpro_path;        // browser profile, absolute
extern std::string glb_cpro_backup_path; // its backup, absolute

// The platform's line break: CR LF on Windows, LF elsewhere.
extern const char* const glb_line_break;

// Header of history.csv, in Shift_JIS:
// "自動出品日付,自動出品日時,新商品ID,新商品URL".
extern const std::string glb_history_header_sjis;

// A UTF-8 path text as a filesystem path (Windows needs the conversion).
std::filesystem::path fs_path(const std::string& utf8);
std::string path_text(const std::filesystem::path& p);

// Replaces the file with bytes, whole or not at all: they go to a temporary file beside
// it, named "{file name}.{six letters or digits}", flushed to disk and only then renamed
// into the file's place. False when any step fails (a full disk, a file a program holds
// open); the old file then stands unchanged. Every rewrite of a file of the data folder
// goes through here.
bool write_whole_file(const std::string& filename, std::string_view bytes);

// Removes the temporary files that rewrites of filename left beside it when a run ended
// in the middle of one. Only for start-up, while no other run can be rewriting it.
void clear_rewrite_leftovers(const std::string& filename);

// Start-up: fixes the paths from the working directory, creates the folders and a
// history holding only its header when it is missing. A folder that cannot be created
// (a read-only folder, a file of the same name) is returned as the system's reason.
void paths_fix();
std::optional<std::string> startup_create_files();
