#include "base/data_place.h"

#include "base/paths.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>

namespace {

namespace fs = std::filesystem;

// The full, long form of a folder, so that "C:\Users\SELLER~1\..." and a path ending in a
// separator compare as the folder they name.
std::wstring full_form(const std::wstring& path) {
    std::wstring full(32768, L'\0');
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size())
        return path;
    full.resize(n);
    std::wstring longer(32768, L'\0');
    n = GetLongPathNameW(full.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
    if (n > 0 && n < longer.size())
        full = longer.substr(0, n);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return full;
}

// True when folder is inside, or is, place (Windows compares names without case).
bool lies_in(const std::wstring& folder, const std::wstring& place) {
    const std::wstring f = full_form(folder);
    const std::wstring p = full_form(place);
    if (p.empty() || f.size() < p.size() ||
        CompareStringOrdinal(f.c_str(), static_cast<int>(p.size()), p.c_str(),
                             static_cast<int>(p.size()), TRUE) != CSTR_EQUAL)
        return false;
    return f.size() == p.size() || f[p.size()] == L'\\' || p.back() == L'\\';
}

std::wstring environment(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(n < value.size() ? n : 0);
    return value;
}

} // namespace

std::optional<std::string> data_place_refusal(const std::string& folder) {
    std::vector<std::wstring> temporary = {environment(L"TEMP"), environment(L"TMP")};
    std::wstring temp(MAX_PATH + 1, L'\0');
    temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
    temporary.push_back(temp);
    const std::wstring wide = fs_path(folder).wstring();
    for (const auto& place : temporary)
        if (!place.empty() && lies_in(wide, place))
            return "ザノキは一時フォルダの中から起動されたため起動できません(" + folder +
                   ")\nZIPファイルの中のzanoki.exeを開いた場合は、ZIPファイルを右クリックして"
                   "「すべて展開」で展開してから、展開したフォルダのzanoki.exeを起動して下さい";
    return std::nullopt;
}

std::optional<std::string> data_place_warning(const std::string& folder) {
    const std::wstring wide = fs_path(folder).wstring();
    for (const wchar_t* name : {L"OneDrive", L"OneDriveConsumer", L"OneDriveCommercial"}) {
        const std::wstring synced = environment(name);
        if (!synced.empty() && lies_in(wide, synced))
            return "[注意]データフォルダがOneDriveで同期されるフォルダの中にあります(" + folder +
                   ")\n同期中は出品用CSVやChromeの設定が使えないことがあります。"
                   "OneDriveの外のフォルダ(例: C:\\ザノキ)に移して起動して下さい";
    }
    return std::nullopt;
}
#else
std::optional<std::string> data_place_refusal(const std::string&) {
    return std::nullopt;
}

std::optional<std::string> data_place_warning(const std::string&) {
    return std::nullopt;
}
#endif
