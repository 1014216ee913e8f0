#include "base/ui.h"

#include "base/job_end.h"
#include "base/settings.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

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

const setting_field& field_named(const std::string& field) {
    const setting_field* found = setting_field_named(field);
    if (!found)
        throw std::invalid_argument("no setting field " + field);
    return *found;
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

void ui_field_store(const std::string& field, const std::string& text) {
    const setting_field& stored = field_named(field);
    std::lock_guard lock(glb_ui_fields_mutex);
    glb_ui_fields.*stored.value = text;
}

std::string ui_field_text(const std::string& field) {
    end_job_if_closed();
    const setting_field& read = field_named(field);
    std::lock_guard lock(glb_ui_fields_mutex);
    return glb_ui_fields.*read.value;
}
