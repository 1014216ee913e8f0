/*
 * Pulls a four-part version number out of free text, and on Windows puts the text of Chrome's
 * registry values through the same search.
 */
#include "browser/chrome_version.h"

#include <regex>

#ifdef _WIN32
#include <windows.h>
#endif

std::optional<std::string> version_in(const std::string& text) {
    static const std::regex version(R"((\d+)\.(\d+)\.(\d+)\.(\d+))");
    std::smatch m;
    if (!std::regex_search(text, m, version))
        return std::nullopt;
    return m.str(0);
}

#ifdef _WIN32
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
        // Set anew on each pass, because RegGetValueW overwrites it; a value too long for the
        // buffer fails and the next place is tried.
        DWORD size = sizeof value;
        if (RegGetValueW(place.root, place.key, L"version", RRF_RT_REG_SZ, nullptr, value, &size) !=
            ERROR_SUCCESS)
            continue;
        std::string text;
        // A non-ASCII character becomes '?', which cannot pass for a digit.
        for (const wchar_t* c = value; *c; ++c)
            text += *c < 128 ? static_cast<char>(*c) : '?';
        if (auto version = version_in(text))
            return version;
    }
    return std::nullopt;
}
#endif
