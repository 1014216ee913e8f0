#pragma once
// Where every file of the tool lives. Fixed once at start-up from the working
// directory; the tool never changes its working directory afterwards.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/config.h"

// The data folder and everything the tool keeps in it. Every name is spelled once, in
// paths_fix, which fixes the paths at start-up: the relative ones begin with "./", the
// absolute ones with the working directory as the platform writes it.
struct data_folder {
    std::string root;               // ./zanoki_datas
    std::string absolute;           // the data folder by absolute path, ending in "/"
    std::string log;                // day logs
    std::string img;                // downloaded photos
    std::string drivers;            // the driver manager's folder
    std::string run;                // the output of the programs the tool starts
    std::string uinfo;              // settings file user_info.txt
    std::string uinfo_unreadable;   // a settings file that could not be read, kept
    std::string shuppin;            // listing book shuppin.csv
    std::string history;            // relisting history history.csv
    std::string relist_pending;     // a fresh listing not yet in the book and the history
    std::string relist_unconfirmed; // sell forms submitted without the new listing's link
    std::string relist_served;      // the purchases already relisted
    std::string relist_unsold;      // price cuts and fresh copies of listings that do not sell
    std::string events;             // what the tool did and met, for the report
    std::string site_override;      // the page settings file
    std::string notify;             // where the phone messages go, with their secrets
    std::string site_check;         // the last page check's result site_check.txt
    std::string site_check_pages;   // the pages of that check with an unmatched element
    std::string lock;               // held by the one tool running on this folder
    std::string report;             // the report for the seller, absolute
    std::string cpro;               // browser profile, absolute
    std::string cpro_backup;        // its backup, absolute
};
extern data_folder glb_data;

// The data folder's paths by the names the rest of the tool knows them by.
inline std::string& glb_root_path = glb_data.root;
inline std::string& glb_log_path = glb_data.log;
inline std::string& glb_img_dir_path = glb_data.img;
inline std::string& glb_drivers_path = glb_data.drivers;
inline std::string& glb_uinfo_path = glb_data.uinfo;
inline std::string& glb_shuppin_path = glb_data.shuppin;
inline std::string& glb_history_path = glb_data.history;
inline std::string& glb_cpro_path = glb_data.cpro;
inline std::string& glb_cpro_backup_path = glb_data.cpro_backup;

// The platform's line break: CR LF on Windows, LF elsewhere.
extern const char* const glb_line_break;

// A UTF-8 path text as a filesystem path (Windows needs the conversion).
std::filesystem::path fs_path(const std::string& utf8);
std::string path_text(const std::filesystem::path& p);

// The file's own name, as messages to the seller name it: "shuppin.csv" of
// "./zanoki_datas/shuppin.csv".
std::string file_name_of(const std::string& filename);

// Replaces the file with bytes, whole or not at all: they go to a temporary file beside
// it, named "{file name}.{six letters or digits}", flushed to disk and only then renamed
// into the file's place. False when any step fails (a full disk, a file a program holds
// open); the old file then stands unchanged. Every rewrite of a file of the data folder
// goes through here.
// A file that holds secrets (notify.txt) is written owner_only: only the seller's own
// account can read it, from the moment it is created.
enum class file_access { usual, owner_only };
bool write_whole_file(const std::string& filename, std::string_view bytes,
                      file_access access = file_access::usual);

// Removes the temporary files that rewrites of filename left beside it when a run ended
// in the middle of one. Only for start-up, while no other run can be rewriting it.
void clear_rewrite_leftovers(const std::string& filename);

// Start-up: fixes the paths from the working directory and creates the folders (the
// history, a file format, is the book layer's: startup_create_files). A folder that
// cannot be created (a read-only folder, a file of the same name) is returned as the
// system's reason.
void paths_fix();
std::optional<std::string> startup_create_folders();
