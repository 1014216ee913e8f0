#pragma once
// The settings file user_info.txt: five setting texts and the account name, one per
// line, UTF-8. The texts are not validated; users of a value read it as a whole
// number when they need it.
#include <string>

struct settings {
    std::string nspan = "900";            // loop interval (s)
    std::string nyuragi = "900";          // random addition to the loop interval (s)
    std::string roop_stoph = "1,2,3,4,5"; // quiet hours
    std::string sspan = "300";            // listing interval (s)
    std::string smax = "30";              // daily cap
    std::string account_name;
};

// The account name read by the latest account check; saved as the sixth line.
extern std::string user_mercari_name;

// Reads the settings file, or the defaults when it is missing or not UTF-8 text.
settings settings_read();

// Replaces the settings file with value and a line break / appends them.
void info_reset(const std::string& value);
void info_add(const std::string& value);

// Saves the five fields' current texts and the account name.
void command_info_save();

// The title computed at start-up: "ザノキ ({account name})" or "ザノキ ".
std::string window_title_for(const settings& s);

// The window title computed once at start-up; each job applies it again at its end.
extern std::string win_title_default;
