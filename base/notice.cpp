#include "base/notice.h"

#include "base/status.h"

#include <mutex>
#include <set>

namespace {

// Held while delivering, so that a delivery being replaced is never still running.
std::mutex glb_notice_mutex;
std::function<void(const std::string&)> glb_notice_deliver;
std::set<notice_cause> glb_notice_raised;

} // namespace

void notice_raise(notice_cause cause, const std::string& text) {
    echo(text);
    std::lock_guard lock(glb_notice_mutex);
    if (!glb_notice_raised.insert(cause).second)
        return;
    if (glb_notice_deliver)
        glb_notice_deliver(text);
}

void notice_clear(notice_cause cause) {
    std::lock_guard lock(glb_notice_mutex);
    glb_notice_raised.erase(cause);
}

void notice_install(std::function<void(const std::string& text)> deliver) {
    std::lock_guard lock(glb_notice_mutex);
    glb_notice_deliver = std::move(deliver);
    glb_notice_raised.clear();
}
