#include "browser/run_folder.h"

#include "base/paths.h"

#include <atomic>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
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
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(dir.c_str(), 0700) == 0;
}

bool create_exclusive(const fs::path& file) {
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
    const fs::path dir = fs_path(glb_root_path) / "run";
    if (!private_folder(dir))
        return std::nullopt;
    return dir;
}

fs::path run_output_file(const std::string& stem) {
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
    if (in >> owner && owner > 0)
        return owner;
    return std::nullopt;
}

#endif
