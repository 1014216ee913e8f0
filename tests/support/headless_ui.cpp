/*
 * Keeps what the program sends to its window in one shared state and answers tests from it.
 * headless_ui_install resets that state, then registers callbacks that write to it under its
 * mutex. The accessors take the same mutex and return copies, so a result stays valid while other
 * threads go on reporting. The shown_ functions build on headless_statuses and take no lock
 * themselves.
 */
#include "tests/support/headless_ui.h"

#include "base/ui.h"

#include <algorithm>

headless_ui_state& headless_ui() {
    static headless_ui_state state;
    return state;
}

void headless_ui_install(const settings& s) {
    auto& ui = headless_ui();
    {
        // Held for this block only: the callbacks below lock the same non-recursive mutex, so
        // keeping it during the ui_ calls would deadlock if one of them reported back on this
        // thread.
        std::lock_guard lock(ui.mutex);
        ui.statuses.clear();
        ui.button_changes.clear();
        ui.buttons_enabled = true;
        ui.title = window_title_for(s);
    }
    // field.value is a pointer to member, used both to name the field and to pick its text out of
    // s.
    for (const setting_field& field : setting_fields)
        ui_field_store(field.value, s.*field.value);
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
    // back() on an empty vector is undefined, so no status yet gives "".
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

std::vector<shown_text> shown_with_time() {
    std::vector<shown_text> texts;
    // Split by length alone: "03/05 14:07:09 ok" gives time "03/05 14:07:09" and text "ok",
    // skipping the character at index 14. A status of 14 characters or fewer stays whole as text,
    // with an empty time.
    for (const auto& status : headless_statuses())
        texts.push_back(status.size() > status_time_length
                            ? shown_text{status.substr(0, status_time_length),
                                         status.substr(status_time_length + 1)}
                            : shown_text{"", status});
    return texts;
}

std::vector<std::string> shown_texts() {
    std::vector<std::string> texts;
    for (const auto& s : shown_with_time())
        texts.push_back(s.text);
    return texts;
}

int shown_count(const std::string& text) {
    const auto texts = shown_texts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

int shown_count_prefix(const std::string& prefix) {
    const auto texts = shown_texts();
    // An empty prefix matches every status.
    return static_cast<int>(std::count_if(
        texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(prefix); }));
}
