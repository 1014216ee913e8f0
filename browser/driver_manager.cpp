/*
 * Finds a ChromeDriver that fits the installed Chrome, trying a copy kept on disk, then one on the
 * PATH, then a download from Chrome for Testing. Chrome's version steers each step: cache and
 * download match it by build (the first three numbers), the PATH search by the major number alone.
 * A downloaded archive and the executable unpacked from it are part files until a rename puts the
 * driver in a folder named after its own version, which is the name the cache search reads next
 * time. Expected failures come back as text in driver_lookup, with an empty path.
 */
#include "browser/driver_manager.h"

#include "base/config.h"
#include "base/paths.h"
#include "base/status.h"
#include "browser/child_process.h"
#include "browser/chrome_version.h"
#include "browser/http.h"
#include "browser/zip_entry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

std::string glb_chrome_version_fixed;
std::string glb_program_dir;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One minute for the index and ten for the archive, each for the whole transfer. The stall limit
// of http_download_limits is left at its default, so a dead connection ends sooner.
constexpr long index_timeout_ms = 60'000;
constexpr long archive_timeout_ms = 600'000;
// Bounds far above the real sizes (an index near 1 MiB, a driver archive near 10 MiB and
// its executable near 20 MiB): anything larger is damage or an attack.
constexpr curl_off_t index_size_limit = 32 << 20;
constexpr std::uint64_t driver_size_limit = 64 << 20;

// The empty path is what marks the failure; tls_failed stays false.
driver_lookup failed(std::string why) {
    return {{}, std::move(why)};
}

// Passes on whether TLS was the cause, so that a caller can tell it from other failed downloads.
driver_lookup failed_download(std::string why, const http_reply& reply) {
    return {{}, std::move(why), reply.tls_failed};
}

bool is_plain_version(const std::string& text) {
    // regex_match wants the whole text, so "120.0.6099.109/x" fails. Six digits at most per number
    // also keep std::stoll in version_before within range.
    static const std::regex version(R"(\d{1,6}\.\d{1,6}\.\d{1,6}\.\d{1,6})");
    return std::regex_match(text, version);
}

std::string major_of(const std::string& version) {
    // Without a dot, find gives npos and the whole text comes back.
    return version.substr(0, version.find('.'));
}

// "156.0.8078" of "156.0.8078.149": Chrome for Testing keeps one patch per build.
std::string build_of(const std::string& version) {
    return version.substr(0, version.rfind('.'));
}

// These names must equal the "platform" values in the downloaded index. _WIN64 is tested first
// because 64-bit Windows builds define _WIN32 too.
std::string cft_platform() {
#if defined(_WIN64)
    return "win64";
#elif defined(_WIN32)
    return "win32";
#elif defined(__APPLE__) && defined(__aarch64__)
    return "mac-arm64";
#elif defined(__APPLE__)
    return "mac-x64";
#else
    return "linux64";
#endif
}

bool is_executable_file(const fs::path& p) {
    // With an error_code, a missing or unreadable path counts as "no" instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(p, ec))
        return false;
#ifdef _WIN32
    return true;
#else
    return ::access(p.c_str(), X_OK) == 0;
#endif
}

// The search Qt's QStandardPaths::findExecutable does; written out here because the
// browser layer links no Qt.
std::optional<fs::path> path_search(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
#ifdef _WIN32
    const char separator = ';';
    const std::string file = name + ".exe";
#else
    const char separator = ':';
    const std::string file = name;
#endif
    std::string dirs = path;
    size_t start = 0;
    // For "a:b" the starts are 0 and 2, and 4 ends the loop. The <= admits a start equal to the
    // size, which yields an empty part; empty parts are skipped, not read as the current folder.
    while (start <= dirs.size()) {
        size_t end = dirs.find(separator, start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && is_executable_file(fs_path(dir) / file))
            return fs_path(dir) / file;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> printed_version(const fs::path& exe) {
    // Runs the program. No output and output without a version both give nullopt.
    if (auto printed = child_output(exe, {"--version"}))
        return version_in(*printed);
    return std::nullopt;
}

// A driver kept under drivers_dir for the build of version (the exact one first).
std::optional<fs::path> cached_driver(const std::string& drivers_dir, const std::string& version) {
    // When drivers_dir does not exist yet, ec takes the error and the loop runs zero times, so the
    // search moves on to the next source.
    std::error_code ec;
    std::vector<std::string> versions;
    for (const auto& entry : fs::directory_iterator(fs_path(drivers_dir), ec)) {
        const std::string name = path_text(entry.path().filename());
        if (is_plain_version(name) && build_of(name) == build_of(version))
            versions.push_back(name);
    }
    std::sort(versions.begin(), versions.end(), [&](const std::string& a, const std::string& b) {
        // The exact version sorts first, the rest in descending text order. For 120.0.6099.109, a
        // folder of that name comes before 120.0.6099.71, although "71" is the greater text.
        return (a == version) > (b == version) || ((a == version) == (b == version) && a > b);
    });
    for (const auto& name : versions) {
        const fs::path driver = fs_path(drivers_dir) / fs_path(name) / driver_file_name();
        // A version folder without a runnable driver is passed by, and the next one of the same
        // build is tried.
        if (is_executable_file(driver))
            return driver;
    }
    return std::nullopt;
}

std::optional<fs::path> path_driver(const std::string& version) {
    auto driver = path_search("chromedriver");
    if (!driver)
        return std::nullopt;
    // The driver has to be started to learn its version. Only the major number must agree: a
    // 120.0.6099.71 driver serves any Chrome 120, and one that prints no version is not used.
    auto driver_version = printed_version(*driver);
    if (!driver_version || major_of(*driver_version) != major_of(version))
        return std::nullopt;
    return driver;
}

// "a.b.c.d" versions by their numbers.
bool version_before(const std::string& a, const std::string& b) {
    std::istringstream left(a), right(b);
    // Compares at the first number that differs: 120.0.6099.71 comes before 120.0.6099.109 because
    // 71 < 109, where text order would say the opposite. Equal versions give false, as std::sort
    // requires. Both texts must have passed is_plain_version, or std::stoll could throw.
    for (std::string x, y; std::getline(left, x, '.') && std::getline(right, y, '.');)
        if (x != y)
            return std::stoll(x) < std::stoll(y);
    return false;
}

// Every Chrome update brings a driver of its own: drivers_dir keeps the one just kept
// and the newest other (the one used until now, for a Chrome that has not restarted
// since its update). A folder a running driver holds stays until the next download.
void remove_older_drivers(const fs::path& drivers_dir, const std::string& kept) {
    std::error_code ec;
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(drivers_dir, ec)) {
        const std::string name = path_text(entry.path().filename());
        if (is_plain_version(name) && name != kept && entry.is_directory(ec))
            others.push_back(name);
    }
    // Ascending, so the last is the newest and pop_back spares it. With 121.0.6167.85 just kept
    // and folders for 119 and 120 beside it, only 119 is deleted.
    std::sort(others.begin(), others.end(), version_before);
    if (!others.empty())
        others.pop_back();
    for (const auto& name : others) {
        // A folder that cannot be deleted is only traced: the new driver is already in place, so
        // the install still succeeds.
        fs::remove_all(drivers_dir / fs_path(name), ec);
        if (ec)
            trace("古いChromeDriverを削除できません: " + name + " " + ec.message());
    }
}

// Files that exist only while a download is under way, removed whatever happens.
struct part_files {
    std::vector<fs::path> files;
    ~part_files() {
        // Errors are ignored because a missing file is normal here: after a successful keep_driver
        // the executable's part has been renamed away.
        std::error_code ignored;
        for (const auto& file : files)
            fs::remove(file, ignored);
    }
};

// Puts the unpacked executable part in the driver's place: made executable first, so that
// a broken step never leaves a driver that looks cached.
bool keep_driver(const fs::path& part, const fs::path& driver) {
    std::error_code ec;
    fs::permissions(part,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    fs::create_directories(driver.parent_path(), ec);
    // Part and target both lie under drivers_dir, so the driver appears under its final name by a
    // rename, not by a slow copy. If the folder could not be created, this fails too, and ec holds
    // the result of this last step.
    fs::rename(part, driver, ec);
    return !ec;
}

// Looks up the build in the index, picks the archive for this platform, unpacks the driver and
// moves it into place. Each step returns its own failure text, and older drivers are touched only
// after the last step has succeeded.
driver_lookup downloaded_driver(const std::string& drivers_dir, const std::string& version) {
    const http_reply index =
        http_download(glb_cft_url + "/latest-patch-versions-per-build-with-downloads.json",
                      {index_timeout_ms, index_size_limit});
    if (!index.answered)
        return failed_download("Chrome for Testingに接続できません: " + index.error, index);
    // The false turns exceptions off: a body that is not JSON gives a discarded value, which the
    // check below reports.
    const json builds = json::parse(index.body, nullptr, false);
    const std::string build = build_of(version);
    // Each level is checked before it is indexed, because operator[] on a const json must not be
    // given a missing key. Chrome 120.0.6099.109 is looked up as "120.0.6099".
    if (builds.is_discarded() || !builds.is_object() || !builds.contains("builds") ||
        !builds["builds"].is_object() || !builds["builds"].contains(build))
        return failed("Chrome " + version + " に合うChromeDriverがChrome for Testingにありません");
    const json& entry = builds["builds"][build];
    const std::string driver_version = entry.value("version", std::string());
    // The version names a folder: nothing but digits and dots may reach the path.
    if (!is_plain_version(driver_version) || build_of(driver_version) != build)
        return failed("Chrome for Testingのバージョン表記が不正です: " + driver_version);
    std::string url;
    // A missing "downloads" or "chromedriver" becomes null, which is no array, so url stays empty
    // and the failure below is returned.
    const json downloads = entry.value("downloads", json::object()).value("chromedriver", json());
    if (downloads.is_array())
        for (const auto& item : downloads)
            if (item.is_object() && item.value("platform", std::string()) == cft_platform())
                url = item.value("url", std::string());
    if (url.empty())
        return failed("ChromeDriver " + driver_version + " (" + cft_platform() + ")がありません");

    // The archive and the executable go to disk as they come, never whole into memory.
    const fs::path dir = fs_path(drivers_dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path archive_part = dir / "chromedriver.zip.part";
    const fs::path driver_part = dir / (driver_file_name() + ".part");
    // Must stand before the download: its destructor then removes both files on each return below,
    // and also when http_download_file throws job_end because the program is closing.
    const part_files parts{{archive_part, driver_part}};
    const http_reply archive =
        http_download_file(url, archive_part, {archive_timeout_ms, driver_size_limit});
    if (!archive.answered)
        return failed_download("ChromeDriverをダウンロードできません: " + archive.error, archive);
    // driver_entry_wanted picks the entry. The size limit applies again to the unpacked
    // executable, since a small archive can unpack to something far larger.
    switch (zip_entry_extract(archive_part, driver_entry_wanted, driver_part, driver_size_limit)) {
    case zip_extract::extracted:
        break;
    case zip_extract::absent:
        return failed("ダウンロードしたzipに" + driver_file_name() + "がありません: " + url);
    case zip_extract::too_large:
        return failed("ダウンロードしたzipの" + driver_file_name() + "が大きすぎます: " + url);
    }
    // The folder bears the driver's version, not Chrome's. Chrome 120.0.6099.71 may get a driver
    // 120.0.6099.109; cached_driver still finds it, as both share the build 120.0.6099.
    const fs::path driver = dir / fs_path(driver_version) / driver_file_name();
    if (!keep_driver(driver_part, driver))
        return failed("ChromeDriverを保存できません: " + path_text(driver));
    remove_older_drivers(dir, driver_version);
    return {driver, {}};
}

fs::path program_dir() {
    if (!glb_program_dir.empty())
        return fs_path(glb_program_dir);
#ifdef _WIN32
    std::wstring exe(32768, L'\0');
    // The call returns the number of characters written, and resize cuts the unused zeros off,
    // which would otherwise become part of the path.
    exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
    return fs::path(exe).parent_path();
#elif defined(__APPLE__)
    char exe[4096];
    uint32_t size = sizeof exe;
    // A result other than 0 means the buffer is too small; the current folder is then the
    // fallback.
    if (_NSGetExecutablePath(exe, &size) == 0)
        return fs::path(exe).parent_path();
    return fs::current_path();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
#endif
}

} // namespace

std::string driver_file_name() {
#ifdef _WIN32
    return "chromedriver.exe";
#else
    return "chromedriver";
#endif
}

bool driver_entry_wanted(const std::string& entry_name) {
    if (entry_name.empty() || entry_name[0] == '/' || entry_name[0] == '\\' ||
        entry_name.find(':') != std::string::npos)
        return false;
    std::string part;
    // i runs one past the end so that the last part is judged too. In
    // "chromedriver-linux64/chromedriver" the slash clears the first part and the end compares
    // "chromedriver". A name ending in a slash leaves an empty part and is refused. Backslashes
    // separate parts on every platform.
    for (size_t i = 0; i <= entry_name.size(); ++i) {
        if (i == entry_name.size() || entry_name[i] == '/' || entry_name[i] == '\\') {
            if (part == "..")
                return false;
            if (i == entry_name.size())
                return part == driver_file_name();
            part.clear();
        } else {
            part += entry_name[i];
        }
    }
    return false;
}

std::optional<std::string> chrome_version_installed() {
    if (!glb_chrome_version_fixed.empty())
        return glb_chrome_version_fixed;
#ifdef _WIN32
    if (auto version = installed_file_version())
        return version;
    return registry_version();
#else
    // When set and not empty, this variable decides alone: if its program prints no version, the
    // PATH is not searched.
    if (const char* binary = std::getenv("ZANOKI_CHROME_BINARY"); binary && *binary)
        return printed_version(fs_path(binary));
    std::vector<std::string> names = {"google-chrome", "google-chrome-stable", "chrome", "chromium",
                                      "chromium-browser"};
    // A name that is found but prints no version does not end the search; the next name is tried.
    for (const auto& name : names)
        if (auto exe = path_search(name))
            if (auto version = printed_version(*exe))
                return version;
#ifdef __APPLE__
    return printed_version("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
#else
    return std::nullopt;
#endif
#endif
}

driver_lookup driver_manager_install(const std::string& drivers_dir,
                                     const std::optional<std::string>& chrome_version) {
    // A given version replaces the lookup altogether, so the installed Chrome is not asked.
    const auto version = chrome_version ? chrome_version : chrome_version_installed();
    if (!version)
        return failed("インストールされたChromeのバージョンが分かりません");
    // The cache comes before the PATH because it needs only folder names, while path_driver has to
    // start a program.
    if (auto driver = cached_driver(drivers_dir, *version))
        return {*driver, {}};
    if (auto driver = path_driver(*version))
        return {*driver, {}};
    return downloaded_driver(drivers_dir, *version);
}

std::filesystem::path driver_bundled_path() {
    // Only builds the path; whether a file is there is left to the caller.
    return program_dir() / driver_file_name();
}
