/*
 * Builds the data folder's paths from the working directory, converts between UTF-8 text and
 * filesystem paths, and replaces files whole. paths_fix fills glb_data, to which the header's path
 * names are bound as references, so it has to run before startup_create_folders or any other use
 * of those paths. A rewrite takes three steps: temporary_beside picks a name, write_new_file fills
 * and flushes that file, and put_in_place renames it over the target. clear_rewrite_leftovers
 * finds what an interrupted rewrite left behind by the same name pattern.
 */
#include "base/paths.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

data_folder glb_data;

#ifdef _WIN32
const char* const glb_line_break = "\r\n";
#else
const char* const glb_line_break = "\n";
#endif

// The char8_t text marks the bytes as UTF-8; a path built from plain char would be read in the
// system's code page on Windows.
std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_text(const std::filesystem::path& p) {
    std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string file_name_of(const std::string& filename) {
    return path_text(fs_path(filename).filename());
}

void paths_fix() {
    const std::string data = "zanoki_datas";
    const std::string root = "./" + data + "/";
    const std::string absolute = path_text(std::filesystem::current_path()) + "/" + data + "/";
    // Assigns into the existing object, so the references bound to its members stay valid. The
    // initializers must follow the member order of data_folder, and a member left out here would
    // become empty.
    glb_data = {
        .root = "./" + data,
        .absolute = absolute,
        .log = root + "log",
        .img = root + "img",
        .drivers = root + "drivers",
        .run = root + "run",
        .uinfo = root + "user_info.txt",
        .uinfo_unreadable = root + "user_info_unreadable.txt",
        .shuppin = root + "shuppin.csv",
        .history = root + "history.csv",
        .relist_pending = root + "relist_pending.csv",
        .relist_unconfirmed = root + "relist_unconfirmed.csv",
        .relist_served = root + "relist_served.csv",
        .relist_unsold = root + "relist_unsold.csv",
        .events = root + "events.csv",
        .site_override = root + "site_override.txt",
        .notify = root + "notify.txt",
        .site_check = root + "site_check.txt",
        .site_check_pages = root + "site_check",
        .lock = root + "zanoki.lock",
        .report = absolute + "report.html",
        .cpro = absolute + "chrome_profile",
        .cpro_backup = absolute + "chrome_profile_backup",
    };
}

std::optional<std::string> startup_create_folders() {
    for (const auto& dir :
         {glb_root_path, glb_log_path, glb_img_dir_path, glb_drivers_path, glb_cpro_path}) {
        // A folder that already exists sets no error, so later starts pass too. The first failure
        // ends the loop, and folders made before it stay.
        std::error_code failed;
        std::filesystem::create_directories(fs_path(dir), failed);
        if (failed)
            return dir + ": " + failed.message();
    }
    return std::nullopt;
}

namespace {

// Used both to make the names and to recognise leftovers; with two different lengths the leftovers
// would no longer be found.
constexpr std::size_t temporary_letters = 6;

std::filesystem::path temporary_beside(const std::filesystem::path& file) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    // Both bounds are included: the array holds 62 characters and a closing zero, so its size is
    // 63 and the highest index picked is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = path_text(file.filename()) + ".";
    for (std::size_t i = 0; i < temporary_letters; ++i)
        name += letters[pick(random)];
    // The same folder keeps the later rename within one file system, which std::filesystem::rename
    // needs on POSIX.
    return file.parent_path() / fs_path(name);
}

// Writes bytes to a new file at path, flushed to the disk; false when any step fails.
bool write_new_file(const std::filesystem::path& path, std::string_view bytes, file_access access) {
#ifdef _WIN32
    // Owner only: a protected list that grants the owner alone (and the system) access,
    // inheriting nothing from the folder. The rename keeps it.
    SECURITY_ATTRIBUTES owner_only{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (access == file_access::owner_only &&
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;;FA;;;OW)(A;;FA;;;SY)", SDDL_REVISION_1, &owner_only.lpSecurityDescriptor,
            nullptr))
        return false;
    // Through the handle, since FlushFileBuffers needs one: no C runtime flushes a stream
    // to the disk in a way every Windows runtime offers.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0,
                                      access == file_access::owner_only ? &owner_only : nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Freed before the handle is tested, so the descriptor is released whether or not the file was
    // created.
    if (owner_only.lpSecurityDescriptor)
        ::LocalFree(owner_only.lpSecurityDescriptor);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        // WriteFile takes a 32-bit count, so larger contents go out in pieces of at most 1 GiB:
        // 2.5 GiB takes at least three calls. Empty contents skip the loop and leave an empty
        // file.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        DWORD n = 0;
        written = ::WriteFile(file, bytes.data() + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    written = written && ::FlushFileBuffers(file);
    // CloseHandle stands first so that the handle is closed even when a write failed.
    return ::CloseHandle(file) && written;
#else
    // O_EXCL refuses a name that already exists. The mode is set at creation, and the umask can
    // only take rights away from it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          access == file_access::owner_only ? 0600 : 0644);
    if (fd < 0)
        return false;
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the call before any byte was written, so the same range is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    // The contents must reach the disk before the rename; otherwise a power cut could leave the
    // file's name on incomplete data.
    written = written && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
#endif
}

// Puts the flushed temporary file in the file's place, the rename itself written through
// to the disk where the system lets us ask for it.
bool put_in_place(const std::filesystem::path& temporary, const std::filesystem::path& file) {
#ifdef _WIN32
    return ::MoveFileExW(temporary.c_str(), file.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    // A POSIX rename replaces an existing file in one step, so a reader opens either the old
    // contents or the new.
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return !error;
#endif
}

} // namespace

bool write_whole_file(const std::string& filename, std::string_view bytes, file_access access) {
    const std::filesystem::path file = fs_path(filename);
    const std::filesystem::path temporary = temporary_beside(file);
    if (write_new_file(temporary, bytes, access) && put_in_place(temporary, file))
        return true;
    // The result is already false, so an error while removing the temporary file is ignored; one
    // that was never created is no error either.
    std::error_code error;
    std::filesystem::remove(temporary, error);
    return false;
}

void clear_rewrite_leftovers(const std::string& filename) {
    const std::filesystem::path file = fs_path(filename);
    const std::string prefix = path_text(file.filename()) + ".";
    std::error_code error;
    // A folder that cannot be opened yields an empty iteration, so nothing is removed.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        const std::string name = path_text(entry.path().filename());
        // The length is tested first, which keeps the offset into name within range. For
        // "notify.txt" the prefix has 11 characters, so only names of 17 qualify, such as
        // "notify.txt.aB3xY9"; "notify.txt" itself does not. The lambda takes unsigned char
        // because isalnum is undefined for negative values.
        const bool leftover =
            name.size() == prefix.size() + temporary_letters && name.starts_with(prefix) &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](unsigned char c) { return std::isalnum(c) != 0; });
        if (leftover && entry.is_regular_file(error))
            std::filesystem::remove(entry.path(), error);
    }
}
