#pragma once
// A stand-in for the window: the bridge's calls land in memory, where tests read them.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/ui.h"

struct headless_ui_state {
    std::mutex mutex;
    std::vector<std::string> statuses; // every status text, in order
    bool buttons_enabled = true;
    std::vector<bool> button_changes; // every enable/disable, in order
    std::string title;
};

headless_ui_state& headless_ui();

// Installs the stand-in with the fields holding s's texts; clears what it recorded. A
// test edits a field as the seller would with ui_field_store.
void headless_ui_install(const settings& s = {});

// Thread-safe accessors.
std::vector<std::string> headless_statuses();
std::string headless_last_status();
std::vector<bool> headless_button_changes();
bool headless_buttons_enabled();
std::string headless_title();

// A status text begins with its time "MM/DD HH:MM:SS" and one space.
inline constexpr std::size_t status_time_length = 14;

// Status texts shown since the headless window was installed, without their time.
std::vector<std::string> shown_texts();
// The same with their time kept apart.
struct shown_text {
    std::string time;
    std::string text;
};
std::vector<shown_text> shown_with_time();
// How many status texts equal text / begin with prefix.
int shown_count(const std::string& text);
int shown_count_prefix(const std::string& prefix);
