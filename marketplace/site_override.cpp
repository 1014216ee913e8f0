// The page settings file: parsed whole first, so that a malformed file leaves the
// built-in table as it is, then applied entry by entry.
#include "marketplace/site_override.h"

#include "base/paths.h"
#include "base/status.h"
#include "base/text.h"
#include "base/text_file.h"
#include "browser/webdriver.h"
#include "marketplace/site.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <variant>

namespace {

struct parsed_settings {
    std::vector<std::pair<std::string*, std::string>> changes; // entry, its new text
    std::vector<std::string> changed_names;
    std::vector<std::string> unknown_names;
};

// The settings of the file's bytes, or the reason they are malformed. Only UTF-8 is
// taken: Notepad's "ANSI" (Shift_JIS) would otherwise turn Japanese page texts into
// wrong ones.
std::variant<parsed_settings, std::string> parse(std::string_view bytes) {
    auto lines = name_value_lines(bytes);
    if (const std::string* reason = std::get_if<std::string>(&lines))
        return *reason;
    parsed_settings parsed;
    for (name_value& line : std::get<std::vector<name_value>>(lines)) {
        if (line.value.empty())
            return std::to_string(line.line) + "行目の値が空です";
        if (std::string* entry = site_entry_named(line.name)) {
            parsed.changes.emplace_back(entry, std::move(line.value));
            parsed.changed_names.push_back(std::move(line.name));
        } else {
            parsed.unknown_names.push_back(std::move(line.name));
        }
    }
    return parsed;
}

std::string listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// One message for all the unknown names, however many: the first few named, the rest
// counted, so that a huge file cannot flood the status line and the day log.
std::string unknown_names_text(const std::vector<std::string>& names) {
    constexpr size_t named = 5;
    const std::vector<std::string> first(names.begin(),
                                         names.begin() + std::min(names.size(), named));
    std::string text = "ページ設定ファイルの項目名が不明です:" + listed(first);
    if (names.size() > named)
        text += " ほか" + std::to_string(names.size() - named) + "件(全" +
                std::to_string(names.size()) + "件)";
    return text + "(無視します)";
}

std::string malformed(const std::string& reason) {
    return "ページ設定ファイルを読み込めませんでした:" + reason + "(標準の設定を使います)";
}

// The message for a selector the browser refused, naming the entry that holds it.
std::string invalid_selector_text(const std::string& css) {
    for (const table_row<site_table>& row : site_rows)
        if (!css.empty() && glb_site.*row.member == css)
            return "ページ設定ファイル(" + path_text(fs_path(glb_data.site_override).filename()) +
                   ")の項目 " + std::string(row.name) +
                   " がCSSセレクタとして正しくありません:" + css +
                   "\nこの項目を使うページは読み込めません。項目を直してから起動し直して下さい";
    return "CSSセレクタとして正しくないためページを読み込めません:" + css;
}

// Names each refused selector once: every page that uses it stays unread until the seller
// mends the file, and the loop goes on meanwhile.
void report_invalid_selector(const std::string& css) {
    static std::mutex mutex;
    static std::set<std::string> told;
    {
        std::lock_guard lock(mutex);
        if (!told.insert(css).second)
            return;
    }
    echo(invalid_selector_text(css));
}

} // namespace

std::vector<std::string> site_override_apply(std::string_view text) {
    auto result = parse(text);
    if (const std::string* reason = std::get_if<std::string>(&result))
        return {malformed(*reason)};
    const parsed_settings& parsed = std::get<parsed_settings>(result);
    std::vector<std::string> messages;
    if (!parsed.unknown_names.empty())
        messages.push_back(unknown_names_text(parsed.unknown_names));
    for (const auto& [entry, value] : parsed.changes)
        *entry = value;
    for (size_t i = 0; i < parsed.changes.size(); ++i)
        trace("ページ設定 " + parsed.changed_names[i] + "=" + parsed.changes[i].second);
    if (!parsed.changed_names.empty())
        messages.push_back("ページ設定ファイルの項目を使います:" + listed(parsed.changed_names));
    return messages;
}

void site_override_load() {
    glb_wd_invalid_selector = report_invalid_selector;
    const std::filesystem::path path = fs_path(glb_data.site_override);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return;
    // Only a plain file of a size a page table can have is read: a pipe would hold the
    // start-up until something writes to it, a folder is no settings at all.
    std::optional<std::string> refusal;
    if (!std::filesystem::is_regular_file(status))
        refusal = "ファイルではありません";
    else if (const auto size = std::filesystem::file_size(path, error);
             !error && size > site_override_largest)
        refusal = "ファイルが大きすぎます(" + std::to_string(size) + "バイト、上限" +
                  std::to_string(site_override_largest) + "バイト)";
    if (refusal) {
        echo(malformed(*refusal));
        return;
    }
    bool too_large = false;
    const std::optional<std::string> text =
        whole_file(path_text(path), site_override_largest, too_large);
    const std::vector<std::string> messages =
        text ? site_override_apply(*text) : std::vector{malformed("ファイルを開けません")};
    for (const std::string& message : messages)
        echo(message);
}
