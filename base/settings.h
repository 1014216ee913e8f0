#pragma once
// The settings file user_info.txt: five setting texts and the account name, one per
// line, UTF-8. The texts are not validated; users of a value read it as a whole
// number when they need it.
#include <string>
#include <vector>

struct settings {
    std::string nspan = "900";            // loop interval (s)
    std::string nyuragi = "900";          // random addition to the loop interval (s)
    std::string roop_stoph = "1,2,3,4,5"; // quiet hours
    std::string sspan = "300";            // listing interval (s)
    std::string smax = "30";              // daily cap
    std::string account_name;
};

// One setting field of the window: its entry's object name, its label's object name and
// text, and the value of the settings it shows. This one table, in the order of the
// settings file, builds the window's rows, reads and saves the file and fills the tests'
// stand-in window.
struct setting_field {
    const char* name;       // the entry, "txt_nspan"
    const char* label_name; // "lbl_nspan"
    const char* label;      // "ループ処理間隔(秒)"
    std::string settings::*value;
};

inline const setting_field setting_fields[] = {
    {"txt_nspan", "lbl_nspan", "ループ処理間隔(秒)", &settings::nspan},
    {"txt_nyuragi", "lbl_nyuragi", "ループ処理間隔のゆらぎ(秒)", &settings::nyuragi},
    {"txt_roop_stoph", "lbl_rstoph", "ループ処理しない時間帯", &settings::roop_stoph},
    {"txt_sspan", "lbl_sspan", "出品間隔(秒)", &settings::sspan},
    {"txt_smax", "lbl_smax", "1日の出品上限数", &settings::smax},
};

// A setting asked for by its member of settings (&settings::smax): a misspelt key does
// not compile, as a widget's name in a string would.
using setting_key = std::string settings::*;

// The row of setting_fields of key; every key has one.
const setting_field& setting_field_of(setting_key key);

// The account name read by the latest account check; saved as the sixth line.
extern std::string user_mercari_name;

// Reads the settings file, or the defaults when it is missing. A file that is not UTF-8
// text gives the defaults too, and as the next save will replace it, a copy of it is
// kept first as user_info_unreadable.txt; notice, when given, then receives the status
// message that tells the seller so (it is left empty otherwise).
settings settings_read(std::string* notice = nullptr);

// Replaces the settings file with the values, each followed by a line break, in one
// write that leaves the old file whole if it is cut short (a forced end, a full disk):
// a settings file cut to its first line would give the defaults at the next start.
// False when the file could not be replaced.
bool info_reset(const std::vector<std::string>& values);

// The title computed at start-up: "ザノキ ({account name})" or "ザノキ ".
std::string window_title_for(const settings& s);

// The window title computed once at start-up; each job applies it again at its end.
extern std::string win_title_default;
