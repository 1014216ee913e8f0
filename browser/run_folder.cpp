/*
 * Keeps a private folder of small files through which one run of the tool can recognise what an
 * earlier run left behind. Ownership is carried by names and contents: an output file has its
 * creator's process id in its name, while a group record has the group in its name and the
 * recording process id inside. Each public function goes through run_folder, which checks the
 * folder anew, and gives up quietly when that check fails. Clearing at start-up parses the same
 * names that the creating functions build, so both sides must change together.
 */
#include "browser/run_folder.h"

#include "base/paths.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32

long current_process_id() {
    return static_cast<long>(GetCurrentProcessId());
}

// The data folder lies in the user's own tree, whose access the user's account sets.
bool private_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directory(dir, ec);
    // The creation error is ignored because this check decides; symlink_status doesn't follow a
    // link, so a link to a folder is refused.
    return fs::is_directory(fs::symlink_status(dir, ec));
}

bool create_exclusive(const fs::path& file) {
    HANDLE h = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

#else

long current_process_id() {
    return static_cast<long>(getpid());
}

// A real folder (no link) of this user, open to nobody else.
bool private_folder(const fs::path& dir) {
    // An existing entry is no failure yet: the lstat below judges it, and sees a link itself
    // rather than its target.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Mode 0755 leaves 055 under the mask and is tightened to 0700; a folder that can't be
    // tightened is refused.
    return (st.st_mode & 077) == 0 || ::chmod(dir.c_str(), 0700) == 0;
}

bool create_exclusive(const fs::path& file) {
    // O_EXCL makes the existence test and the creation one step, so two callers can't both get the
    // same name.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

fs::path group_record(const fs::path& dir, int group) {
    return dir / ("group_" + std::to_string(group));
}

#endif

} // namespace

std::optional<fs::path> run_folder() {
    const fs::path dir = fs_path(glb_data.run);
    if (!private_folder(dir))
        return std::nullopt;
    return dir;
}

fs::path run_output_file(const std::string& stem) {
    // Shared by all stems and threads of the process, so no number is handed out twice in a run.
    static std::atomic<long> counter{0};
    const auto dir = run_folder();
    if (!dir)
        return {};
    // A name left by an earlier run under the same process id is passed over.
    for (int tries = 0; tries < 100; ++tries) {
        const fs::path file = *dir / (stem + "_" + std::to_string(current_process_id()) + "_" +
                                      std::to_string(++counter) + ".txt");
        if (create_exclusive(file))
            return file;
    }
    return {};
}

namespace {

// "{stem}_{process id}_{count}.txt", as run_output_file names it; the process id.
std::optional<long> output_file_owner(const std::string& name) {
    if (!name.ends_with(".txt"))
        return std::nullopt;
    // Parsed from the right, since a stem may itself contain underscores: "a_b_4211_3.txt" gives
    // 4211.
    const size_t count_at = name.rfind('_');
    const size_t pid_at = count_at == std::string::npos || count_at == 0
                              ? std::string::npos
                              : name.rfind('_', count_at - 1);
    if (pid_at == std::string::npos)
        return std::nullopt;
    const std::string pid = name.substr(pid_at + 1, count_at - pid_at - 1);
    if (pid.empty() || pid.size() > 18 ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stol(pid);
}

#ifndef _WIN32
// "group_{group}": the group, when no process of it runs any more.
bool is_dead_group_record(const std::string& name) {
    const std::string prefix = "group_";
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > 16)
        return false;
    const std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long group = std::stol(digits);
    // Signal 0 only tests for existence, and the negative number addresses the whole group. Only
    // ESRCH proves the group gone; EPERM means that a process is still there, so the record stays.
    return group > 0 && ::kill(static_cast<pid_t>(-group), 0) != 0 && errno == ESRCH;
}
#endif

} // namespace

void run_folder_clear_dead() {
    const auto dir = run_folder();
    if (!dir)
        return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*dir, ec)) {
        const std::string name = entry.path().filename().string();
        const std::optional<long> owner = output_file_owner(name);
        bool dead = owner && *owner != current_process_id();
#ifndef _WIN32
        dead = dead || is_dead_group_record(name);
#endif
        if (dead && entry.is_regular_file(ec))
            fs::remove(entry.path(), ec); // a file a leftover still holds stays (Windows)
    }
}

#ifndef _WIN32

void run_group_record(int group) {
    const auto dir = run_folder();
    if (!dir)
        return;
    std::ofstream(group_record(*dir, group), std::ios::trunc) << current_process_id() << "\n";
}

void run_group_forget(int group) {
    std::error_code ignored;
    if (const auto dir = run_folder())
        fs::remove(group_record(*dir, group), ignored);
}

std::optional<int> run_group_owner(int group) {
    const auto dir = run_folder();
    if (!dir)
        return std::nullopt;
    std::ifstream in(group_record(*dir, group));
    int owner = 0;
    // A missing, empty or non-numeric record fails the extraction and counts as no owner.
    if (in >> owner && owner > 0)
        return owner;
    return std::nullopt;
}

#endif
