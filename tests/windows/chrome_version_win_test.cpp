// The installed Chrome's version as read from the registry. The test writes Chrome's
// "BLBeacon" keys itself, so it runs only under Wine, in a Wine prefix made for the check:
// on a real Windows machine it would overwrite what Chrome's installer recorded.
#include "browser/chrome_version.h"
#include "tests/windows/check.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE alike; the second is the 32-bit view.
const wchar_t* const glb_beacon_key = L"Software\\Google\\Chrome\\BLBeacon";
const wchar_t* const glb_beacon_32_key = L"Software\\WOW6432Node\\Google\\Chrome\\BLBeacon";

// Wine's ntdll exports wine_get_version and Windows' own does not, so finding the name is enough
// and it is never called. ntdll is loaded in every process, so GetModuleHandleW finds it without
// taking a reference to release.
bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Deletes the whole keys, with their values and subkeys. The results are ignored because a key
// that is not there is the usual case.
void forget_every_version() {
    RegDeleteTreeW(HKEY_CURRENT_USER, glb_beacon_key);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, glb_beacon_key);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, glb_beacon_32_key);
}

// RegSetKeyValueW creates the key when it is missing, so this works straight after
// forget_every_version. The size is in bytes and counts the closing null: "120.0.6099.109" has 14
// characters, so (14 + 1) * 2 = 30.
bool record_text(HKEY root, const wchar_t* key, const std::wstring& version) {
    return RegSetKeyValueW(root, key, L"version", REG_SZ, version.c_str(),
                           static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

// Writes the same value name as record_text but as REG_DWORD, so the reader meets a type that is
// not text.
bool record_number(HKEY root, const wchar_t* key, DWORD number) {
    return RegSetKeyValueW(root, key, L"version", REG_DWORD, &number, sizeof number) ==
           ERROR_SUCCESS;
}

// An expected std::nullopt means that registry_version must report no version. The record lambdas
// capture nothing, as a plain function pointer requires.
struct registry_case {
    const char* name;
    bool (*record)(); // writes the case's values; false when the registry refused
    std::optional<std::string> expected;
};

void reads_the_first_place_with_a_version() {
    const std::vector<registry_case> cases = {
        {"nothing recorded", [] { return true; }, std::nullopt},
        {"user install",
         [] { return record_text(HKEY_CURRENT_USER, glb_beacon_key, L"120.0.6099.109"); },
         "120.0.6099.109"},
        {"machine install",
         [] { return record_text(HKEY_LOCAL_MACHINE, glb_beacon_key, L"121.0.6167.85"); },
         "121.0.6167.85"},
        {"32-bit machine install",
         [] { return record_text(HKEY_LOCAL_MACHINE, glb_beacon_32_key, L"119.0.6045.200"); },
         "119.0.6045.200"},
        {"user install before machine install",
         [] {
             // The two versions differ so that the result shows which root was read.
             return record_text(HKEY_CURRENT_USER, glb_beacon_key, L"122.0.6261.57") &&
                    record_text(HKEY_LOCAL_MACHINE, glb_beacon_key, L"121.0.6167.85");
         },
         "122.0.6261.57"},
        {"user value without a version passed by",
         [] {
             return record_text(HKEY_CURRENT_USER, glb_beacon_key, L"unknown") &&
                    record_text(HKEY_LOCAL_MACHINE, glb_beacon_key, L"121.0.6167.85");
         },
         "121.0.6167.85"},
        {"number instead of text",
         [] { return record_number(HKEY_CURRENT_USER, glb_beacon_key, 120); }, std::nullopt},
        {"text longer than any version",
         [] { return record_text(HKEY_CURRENT_USER, glb_beacon_key, std::wstring(200, L'1')); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        std::printf("registry: %s\n", c.name);
        // Without this, the 120.0.6099.109 of "user install" would still be there in "machine
        // install" and could be returned instead of 121.0.6167.85.
        forget_every_version();
        if (CHECK(c.record()))
            CHECK(registry_version() == c.expected);
    }
    forget_every_version();
}

} // namespace

// The Wine check has to come before the first case, since that begins by deleting Chrome's keys.
// Elsewhere the exit code is 0, so a skipped run does not count as a failure.
int main() {
    if (!under_wine()) {
        std::printf("chrome_version_win_test: not under Wine; it would overwrite Chrome's "
                    "registry keys, so it runs nothing\n");
        return 0;
    }
    reads_the_first_place_with_a_version();
    return check_summary("chrome_version_win_test");
}
