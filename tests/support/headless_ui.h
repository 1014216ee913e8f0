#pragma once
// A stand-in for the window: the bridge's calls land in memory, where tests read them.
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
