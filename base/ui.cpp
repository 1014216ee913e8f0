/*
 * Stands between jobs and the window: jobs call these functions, which pass on to the hooks
 * installed by the window's side, and an unset hook is skipped. Field texts are kept in a copy
 * under a mutex of their own, so reading one does not touch a widget. After ui_close, the status,
 * button, title and field-reading calls throw job_end, which ends a job at its next such call,
 * until ui_reopen.
 */
#include "base/ui.h"

#include "base/job_end.h"
#include "base/status.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The hooks are called under their mutex, so once ui_install returns, no thread is still
// in a hook it replaced.
std::mutex glb_ui_hooks_mutex;
ui_hooks glb_ui;
std::function<void(const std::string&)> glb_ui_recent;
std::mutex glb_ui_fields_mutex;
settings glb_ui_fields;
std::atomic<bool> glb_ui_closed{false};

void end_job_if_closed() {
    if (glb_ui_closed)
        throw job_end{};
}

} // namespace

void ui_install_recent(std::function<void(const std::string&)> remember) {
    std::lock_guard lock(glb_ui_hooks_mutex);
    glb_ui_recent = std::move(remember);
}

void ui_install(ui_hooks hooks) {
    std::lock_guard lock(glb_ui_hooks_mutex);
    glb_ui = std::move(hooks);
}

void ui_close() {
    glb_ui_closed = true;
}

void ui_reopen() {
    glb_ui_closed = false;
}

bool ui_closed() {
    return glb_ui_closed;
}

// The hook runs with the mutex held, so it must not call back into a function here that takes the
// same mutex: std::mutex is not recursive.
void ui_set_status(const std::string& text, bool lasting) {
    end_job_if_closed();
    std::lock_guard lock(glb_ui_hooks_mutex);
    if (glb_ui.set_status)
        glb_ui.set_status(text);
    if (lasting && glb_ui_recent)
        glb_ui_recent(text);
}

void ui_set_buttons_enabled(bool enabled) {
    end_job_if_closed();
    std::lock_guard lock(glb_ui_hooks_mutex);
    if (glb_ui.set_buttons_enabled)
        glb_ui.set_buttons_enabled(enabled);
}

void ui_set_title(const std::string& title) {
    end_job_if_closed();
    std::lock_guard lock(glb_ui_hooks_mutex);
    if (glb_ui.set_title)
        glb_ui.set_title(title);
}

// Does not test for a closed window, unlike ui_field_text, so storing a text never throws job_end.
void ui_field_store(setting_key field, const std::string& text) {
    std::lock_guard lock(glb_ui_fields_mutex);
    glb_ui_fields.*field = text;
}

std::string ui_field_text(setting_key field) {
    end_job_if_closed();
    std::lock_guard lock(glb_ui_fields_mutex);
    return glb_ui_fields.*field;
}

void command_info_save() {
    trace("ツール設定保存開始");
    std::vector<std::string> values;
    // The table's order is the line order settings_read expects, with the account name after it as
    // the last line.
    for (const setting_field& field : setting_fields)
        values.push_back(ui_field_text(field.value));
    values.push_back(user_mercari_name);
    if (!info_reset(values))
        trace("設定ファイルを保存できませんでした");
    trace("ツール設定保存完了");
}
