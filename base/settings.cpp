#include "base/settings.h"

#include "base/paths.h"
#include "base/status.h"
#include "base/ui.h"

#include <fstream>
#include <sstream>
#include <vector>

std::string user_mercari_name;
std::string win_title_default;

namespace {

bool valid_utf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t tail = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : 3;
        if (lead >= 0x80 && (lead < 0xc2 || lead > 0xf4 || i + tail >= text.size()))
            return false;
        for (size_t k = 1; k <= tail; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += tail + 1;
    }
    return true;
}

// The file's lines, as a text-mode reader sees them: CR LF, LF and CR end a line,
// and the line end is not part of the value. A leading byte-order mark is skipped.
std::vector<std::string> settings_lines(std::string_view text) {
    if (text.starts_with("\xef\xbb\xbf"))
        text.remove_prefix(3);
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

void write_setting(const std::string& value, std::ios::openmode mode) {
    std::ofstream out(fs_path(glb_uinfo_path), std::ios::binary | mode);
    out << value << glb_line_break;
}

} // namespace

settings settings_read() {
    settings s;
    std::ifstream in(fs_path(glb_uinfo_path), std::ios::binary);
    if (!in) {
        trace("設定ファイル無し");
        return s;
    }
    trace("設定ファイルあり");
    std::stringstream content;
    content << in.rdbuf();
    if (!valid_utf8(content.str())) {
        trace("設定ファイルがUTF-8ではないため既定値を使います");
        return s;
    }
    std::string* values[] = {&s.nspan, &s.nyuragi, &s.roop_stoph,
                             &s.sspan, &s.smax,    &s.account_name};
    auto lines = settings_lines(content.str());
    for (size_t i = 0; i < lines.size() && i < std::size(values); ++i)
        *values[i] = lines[i];
    return s;
}

void info_reset(const std::string& value) {
    write_setting(value, std::ios::trunc);
}

void info_add(const std::string& value) {
    write_setting(value, std::ios::app);
}

void command_info_save() {
    trace("ツール設定保存開始");
    bool first = true;
    for (const char* field : ui_setting_fields) {
        std::string text = ui_field_text(field);
        first ? info_reset(text) : info_add(text);
        first = false;
    }
    info_add(user_mercari_name);
    trace("ツール設定保存完了");
}

std::string window_title_for(const settings& s) {
    return s.account_name.empty() ? "ザノキ " : "ザノキ (" + s.account_name + ")";
}
