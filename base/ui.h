#pragma once
// The bridge between the rest of the program and the window. Any thread may call these,
// and none of them waits for the GUI thread:
// - the status text, the button states and the title go to hooks that the window (or
//   the tests' stand-in) installs; each hook hands its call on to the GUI thread;
// - the setting fields are read from a copy of their texts that the window updates on
//   every edit, so a read sees the field's text at the moment of the read.
// Once the window is closed, a call from a job ends that job (throws job_end) instead of
// reaching a window that is gone.
#include <functional>
#include <string>

#include "base/settings.h"

struct ui_hooks {
    std::function<void(const std::string&)> set_status;
    std::function<void(bool)> set_buttons_enabled;
    std::function<void(const std::string&)> set_title;
};

void ui_install(ui_hooks hooks);
// The hook that gets each message that lasts (one the day log keeps, not a countdown),
// for the window's list of the latest messages; none: nobody keeps them.
void ui_install_recent(std::function<void(const std::string&)> remember);
// The window is gone: later calls end the running job.
void ui_close();
void ui_reopen(); // tests only
bool ui_closed();

// lasting: the message also goes to the list of the latest messages.
void ui_set_status(const std::string& text, bool lasting = true);
void ui_set_buttons_enabled(bool enabled);
void ui_set_title(const std::string& title);

// The window stores a setting field's text here whenever it changes; field is its member
// of settings (&settings::nspan, one of setting_fields).
void ui_field_store(setting_key field, const std::string& text);
// The field's text as last stored.
std::string ui_field_text(setting_key field);

// Saves the five fields' current texts and the account name to the settings file.
void command_info_save();
