#include "relist/desktop_open.h"

#include "relist/relist_rules.h"

#include <mutex>

namespace {

// Held while opening, so that an opener being replaced is never still running.
std::mutex glb_opener_mutex;
std::function<bool(const std::string&)> glb_opener;

} // namespace

bool open_local(const std::string& path) {
    std::lock_guard lock(glb_opener_mutex);
    if (!glb_opener)
        return false;
#ifdef _WIN32
    return glb_opener(explorer_path(path));
#else
    return glb_opener(path);
#endif
}

void open_local_install(std::function<bool(const std::string& path)> opener) {
    std::lock_guard lock(glb_opener_mutex);
    glb_opener = std::move(opener);
}
