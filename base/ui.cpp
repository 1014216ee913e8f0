#include "base/ui.h"

#include "base/job_end.h"

#include <atomic>

namespace {

ui_hooks glb_ui;
std::atomic<bool> glb_ui_closed{false};

void end_job_if_closed() {
    if (glb_ui_closed)
        throw job_end{};
}

} // namespace

void ui_install(ui_hooks hooks) {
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

void ui_set_status(const std::string& text) {
    end_job_if_closed();
    if (glb_ui.set_status)
        glb_ui.set_status(text);
}

std::string ui_field_text(const std::string& field) {
    end_job_if_closed();
    return glb_ui.field_text ? glb_ui.field_text(field) : std::string();
}

void ui_set_buttons_enabled(bool enabled) {
    end_job_if_closed();
    if (glb_ui.set_buttons_enabled)
        glb_ui.set_buttons_enabled(enabled);
}

void ui_set_title(const std::string& title) {
    end_job_if_closed();
    if (glb_ui.set_title)
        glb_ui.set_title(title);
}
