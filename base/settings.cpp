#include "base/settings.h"

#include "base/paths.h"
#include "base/status.h"
#include "base/text_file.h"

#include <filesystem>
#include <limits>
#include <vector>

std::string user_mercari_name;
std::string win_title_default;

namespace {

// The file's lines, as a text-mode reader sees them: CR LF, LF and CR end a line,
// and the line end is not part of the value.
std::vector<std::string> settings_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        size_t skip = text.substr(end, 2) == "\r\n" ? 2 : 1;
        text.remove_prefix(end + skip);
    }
    return lines;
}

// Keeps the unreadable settings file beside it, where the next save will not reach it,
// and returns what the seller is told.
std::string keep_unreadable_file() {
    const std::filesystem::path kept = fs_path(glb_data.uinfo_unreadable);
    std::error_code failed;
    std::filesystem::copy_file(fs_path(glb_uinfo_path), kept,
                               std::filesystem::copy_options::overwrite_existing, failed);
    return "[注意]設定ファイル(user_info.txt)を読み込めないため既定値を使います\n" +
           (failed ? "元のファイルを残せませんでした(次の保存で上書きされます)"
                   : "元のファイルは" + path_text(kept.filename()) + "として残しました");
}

} // namespace

const setting_field& setting_field_of(setting_key key) {
    for (const setting_field& field : setting_fields)
        if (field.value == key)
            return field;
    return setting_fields[0]; // not reached: account_name alone has no field, and no user asks for
                              // it
}

settings settings_read(std::string* notice) {
    settings s;
    if (notice)
        notice->clear();
    bool too_large = false;
    const std::optional<std::string> bytes =
        whole_file(glb_uinfo_path, std::numeric_limits<std::uintmax_t>::max(), too_large);
    if (!bytes) {
        trace("設定ファイル無し");
        return s;
    }
    trace("設定ファイルあり");
    const std::optional<std::string_view> text = utf8_text(*bytes);
    if (!text) {
        const std::string told = keep_unreadable_file();
        if (notice)
            *notice = told;
        return s;
    }
    const auto lines = settings_lines(*text);
    size_t line = 0;
    for (const setting_field& field : setting_fields)
        if (line < lines.size())
            s.*field.value = lines[line++];
    if (line < lines.size())
        s.account_name = lines[line];
    return s;
}

bool info_reset(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values)
        text += value + glb_line_break;
    return write_whole_file(glb_uinfo_path, text);
}

std::string window_title_for(const settings& s) {
    return s.account_name.empty() ? "ザノキ " : "ザノキ (" + s.account_name + ")";
}
