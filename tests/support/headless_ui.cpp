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
        ui.fields = {{"txt_nspan", s.nspan},
                     {"txt_nyuragi", s.nyuragi},
                     {"txt_roop_stoph", s.roop_stoph},
                     {"txt_sspan", s.sspan},
                     {"txt_smax", s.smax}};
    }
    ui_reopen();
    ui_install({
        .set_status =
            [](const std::string& text) {
                std::lock_guard lock(headless_ui().mutex);
                headless_ui().statuses.push_back(text);
            },
        .field_text =
            [](const std::string& field) {
                std::lock_guard lock(headless_ui().mutex);
                return headless_ui().fields[field];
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
