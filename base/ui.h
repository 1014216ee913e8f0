#pragma once
// The bridge between the rest of the program and the window. Any thread may call
// these; the window (or the headless stand-in of the tests) installs the hooks that
// carry each call to the GUI thread. Once the window is closed, a call from a job
// ends that job (throws job_end) instead of touching a destroyed window.
#include <functional>
#include <string>

struct ui_hooks {
    std::function<void(const std::string&)> set_status;
    std::function<std::string(const std::string& field)> field_text; // "txt_nspan", ...
    std::function<void(bool)> set_buttons_enabled;
    std::function<void(const std::string&)> set_title;
};

void ui_install(ui_hooks hooks);
// The window is gone: later calls end the running job.
void ui_close();
void ui_reopen(); // tests only
bool ui_closed();

void ui_set_status(const std::string& text);
std::string ui_field_text(const std::string& field);
void ui_set_buttons_enabled(bool enabled);
void ui_set_title(const std::string& title);

// The five setting fields, in the order of the settings file.
inline const char* const ui_setting_fields[] = {"txt_nspan", "txt_nyuragi", "txt_roop_stoph",
                                                "txt_sspan", "txt_smax"};
