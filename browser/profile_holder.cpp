#include "browser/profile_holder.h"

#include "base/clock.h"
#include "browser/run_folder.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace fs = std::filesystem;

#ifdef _WIN32

profile_holder profile_holder_end(const fs::path& profile_dir) {
    // A running Chrome keeps "lockfile" open without sharing, so it cannot be removed.
    std::error_code ec;
    const fs::path lock = profile_dir / "lockfile";
    if (!fs::exists(lock, ec))
        return profile_holder::none;
    fs::remove(lock, ec);
    return ec ? profile_holder::other : profile_holder::none;
}

#else

namespace {

// Real-time bound for a killed leftover to end, in tenths of a second.
constexpr int leftover_end_tenths = 100;

struct chrome_lock {
    std::string host;
    int pid = 0;
};

// Chrome's lock on its profile: the link "SingletonLock" whose target is "{host}-{pid}".
std::optional<chrome_lock> singleton_lock(const fs::path& profile_dir) {
    std::error_code ec;
    const std::string target = fs::read_symlink(profile_dir / "SingletonLock", ec).string();
    const size_t dash = target.rfind('-');
    if (ec || dash == std::string::npos)
        return std::nullopt;
    chrome_lock lock{target.substr(0, dash), 0};
    const char* end = target.data() + target.size();
    if (std::from_chars(target.data() + dash + 1, end, lock.pid).ptr != end || lock.pid <= 0)
        return std::nullopt;
    return lock;
}

std::string host_name() {
    char name[256] = "";
    ::gethostname(name, sizeof name - 1);
    return name;
}

std::string proc_text(int pid, const char* part) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + part, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process runs (an ended one that nobody has collected yet does not).
bool is_running(int pid) {
#ifdef __linux__
    // "/proc/N/stat": "N (name) S ...", the state S after the name's last ")".
    const std::string stat = proc_text(pid, "stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
           stat[close + 2] != 'X';
#else
    return ::kill(pid, 0) == 0 || errno == EPERM;
#endif
}

// The process's command line holds the argument "--user-data-dir={profile_dir}". Only
// Linux shows another process's command line plainly; elsewhere nothing is proved.
bool names_profile(int pid, const fs::path& profile_dir) {
    const std::string wanted = "--user-data-dir=" + profile_dir.string();
    std::istringstream args(proc_text(pid, "cmdline"));
    for (std::string arg; std::getline(args, arg, '\0');)
        if (arg == wanted)
            return true;
    return false;
}

// The group of pid when it is the tool's leftover: started by a tool process that has
// ended, on this profile.
std::optional<int> leftover_group(int pid, const fs::path& profile_dir) {
    const int group = static_cast<int>(::getpgid(pid));
    if (group <= 0)
        return std::nullopt;
    const std::optional<int> owner = run_group_owner(group);
    if (!owner || *owner == static_cast<int>(::getpid()) || is_running(*owner) ||
        !names_profile(pid, profile_dir))
        return std::nullopt;
    return group;
}

} // namespace

profile_holder profile_holder_end(const fs::path& profile_dir) {
    const std::optional<chrome_lock> lock = singleton_lock(profile_dir);
    if (!lock)
        return profile_holder::none;
    if (lock->host != host_name())
        return profile_holder::other; // a Chrome on another machine: nothing to end here
    if (!is_running(lock->pid))
        return profile_holder::none; // a stale lock, which Chrome takes over itself
    const std::optional<int> group = leftover_group(lock->pid, profile_dir);
    if (!group)
        return profile_holder::other;
    ::kill(-*group, SIGKILL);
    for (int i = 0; i < leftover_end_tenths && is_running(lock->pid); ++i)
        clock_sleep_real(std::chrono::milliseconds(100));
    if (is_running(lock->pid))
        return profile_holder::other;
    run_group_forget(*group);
    return profile_holder::ended;
}

#endif
