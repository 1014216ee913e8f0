#include "tests/support/headless_ui.h"

#include "base/ui.h"

headless_ui_state& headless_ui() {
    static headless_ui_state state;
    return state;
}

void headless_ui_install(const settings& s) {
    auto& ui = headless_ui();
    {
        std::lock_guard lock(ui.mutex);
        ui.statuses.clear();
        ui.button_changes.clear();
        ui.buttons_enabled = true;
        ui.title = window_title_for(s);
    }
    for (const setting_field& field : setting_fields)
        ui_field_store(field.name, s.*field.value);
    ui_reopen();
    ui_install({
        .set_status =
            [](const std::string& text) {
                std::lock_guard lock(headless_ui().mutex);
                headless_ui().statuses.push_back(text);
            },
        .set_buttons_enabled =
            [](bool enabled) {
                std::lock_guard lock(headless_ui().mutex);
                headless_ui().buttons_enabled = enabled;
                headless_ui().button_changes.push_back(enabled);
            },
        .set_title =
            [](const std::string& title) {
                std::lock_guard lock(headless_ui().mutex);
                headless_ui().title = title;
            },
    });
}

std::vector<std::string> headless_statuses() {
    std::lock_guard lock(headless_ui().mutex);
    return headless_ui().statuses;
}

std::string headless_last_status() {
    std::lock_guard lock(headless_ui().mutex);
    return headless_ui().statuses.empty() ? std::string() : headless_ui().statuses.back();
}

std::vector<bool> headless_button_changes() {
    std::lock_guard lock(headless_ui().mutex);
    return headless_ui().button_changes;
}

bool headless_buttons_enabled() {
    std::lock_guard lock(headless_ui().mutex);
    return headless_ui().buttons_enabled;
}

std::string headless_title() {
    std::lock_guard lock(headless_ui().mutex);
    return headless_ui().title;
}
