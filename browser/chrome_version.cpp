/*
 * Gets Chrome's version as four dotted numbers, or nothing, from several sources: any text, a
 * refusal message and, on Windows, the registry or the program file itself. The registry text goes
 * through version_in, while the file's version is put together from its binary resource.
 * installed_file_version gathers possible paths first and then asks file_version about each in
 * turn. No function relies on another having been called before.
 */
#include "browser/chrome_version.h"

#include <regex>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>
#endif

std::optional<std::string> version_in(const std::string& text) {
    // Static, so the pattern is compiled once. The first match anywhere counts: "Google Chrome
    // 120.0.6099.109" gives "120.0.6099.109".
    static const std::regex version(R"((\d+)\.(\d+)\.(\d+)\.(\d+))");
    std::smatch m;
    if (!std::regex_search(text, m, version))
        return std::nullopt;
    return m.str(0);
}

std::optional<std::string> refused_browser_version(const std::string& message) {
    // The fixed words pick out the browser's number from any other version in the message; group 1
    // returns it without them.
    static const std::regex current(R"(Current browser version is (\d+\.\d+\.\d+\.\d+))");
    std::smatch m;
    if (!std::regex_search(message, m, current))
        return std::nullopt;
    return m.str(1);
}

#ifdef _WIN32
namespace {

// A plain cast to char could turn a foreign character into a digit, so each one becomes '?', which
// the version pattern cannot match.
std::string ascii_of(const wchar_t* value) {
    std::string text;
    for (const wchar_t* c = value; *c; ++c)
        text += *c < 128 ? static_cast<char>(*c) : '?';
    return text;
}

std::optional<std::filesystem::path> app_path(HKEY root) {
    wchar_t value[MAX_PATH + 2] = L"";
    DWORD size = sizeof value;
    // The null value name reads the key's default value. A path too long for the buffer fails here
    // and counts as none.
    if (RegGetValueW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe",
                     nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring path = value;
    // Some installers write the path in quotes.
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    return std::filesystem::path(path);
}

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
    wchar_t* folder = nullptr;
    std::optional<std::filesystem::path> found;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder)))
        found = std::filesystem::path(folder);
    // Freed whether or not the call succeeded; a null pointer is allowed, and found holds its own
    // copy.
    CoTaskMemFree(folder);
    return found;
}

} // namespace

std::optional<std::string> registry_version() {
    const struct {
        HKEY root;
        const wchar_t* key;
    } places[] = {
        {HKEY_CURRENT_USER, L"Software\\Google\\Chrome\\BLBeacon"},
        {HKEY_LOCAL_MACHINE, L"Software\\Google\\Chrome\\BLBeacon"},
        {HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\Google\\Chrome\\BLBeacon"},
    };
    for (const auto& place : places) {
        wchar_t value[64] = L"";
        // Set anew for each place, because the call overwrites it with the size it read.
        DWORD size = sizeof value;
        if (RegGetValueW(place.root, place.key, L"version", RRF_RT_REG_SZ, nullptr, value, &size) !=
            ERROR_SUCCESS)
            continue;
        if (auto version = version_in(ascii_of(value)))
            return version;
    }
    return std::nullopt;
}

std::optional<std::string> file_version(const std::filesystem::path& exe) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    // fixed will point into this buffer, so info must live until the numbers are read.
    std::vector<char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) ||
        fixed_size < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD)
        return std::nullopt;
    // Each 32-bit half holds two numbers of 16 bits: 0x00780000 and 0x17D3006D give
    // "120.0.6099.109".
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

// Registered paths come before the usual install folders, and the current user's before the
// machine's. Paths are not checked for existence here: file_version gives none for a missing file,
// and the next is tried.
std::optional<std::string> installed_file_version() {
    std::vector<std::filesystem::path> candidates;
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        if (auto path = app_path(root))
            candidates.push_back(*path);
    for (const KNOWNFOLDERID* id :
         {&FOLDERID_LocalAppData, &FOLDERID_ProgramFilesX64, &FOLDERID_ProgramFilesX86})
        if (auto folder = known_folder(*id))
            candidates.push_back(*folder / L"Google\\Chrome\\Application\\chrome.exe");
    for (const auto& exe : candidates)
        if (auto version = file_version(exe))
            return version;
    return std::nullopt;
}
#endif
