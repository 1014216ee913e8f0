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

namespace {

// The page settings file as last read: its text, or why there was none to use ("" for no
// file at all), so that a file changed since can be told from one left as it was.
struct override_read {
    std::optional<std::string> text;
    std::string refusal;
    bool operator==(const override_read&) const = default;
};

std::mutex glb_override_mutex;
std::optional<override_read> glb_override_seen;

// Anything there but a plain file of a size a page table can have is refused: a pipe
// would hold the reading until something writes to it, a folder is no settings at all.
override_read read_override_file() {
    const std::filesystem::path path = fs_path(glb_data.site_override);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return {};
    if (!std::filesystem::is_regular_file(status))
        return {std::nullopt, "ファイルではありません"};
    if (const auto size = std::filesystem::file_size(path, error);
        !error && size > site_override_largest)
        return {std::nullopt, "ファイルが大きすぎます(" + std::to_string(size) + "バイト、上限" +
                                  std::to_string(site_override_largest) + "バイト)"};
    bool too_large = false;
    std::optional<std::string> text = whole_file(path_text(path), site_override_largest, too_large);
    if (!text)
        return {std::nullopt, "ファイルを開けません"};
    return {std::move(text), ""};
}

std::vector<std::string> messages_of(const override_read& read) {
    if (read.text)
        return site_override_apply(*read.text);
    if (!read.refusal.empty())
        return {malformed(read.refusal)};
    return {};
}

std::vector<std::string> table_texts() {
    std::vector<std::string> texts;
    for (const table_row<site_table>& row : site_rows)
        texts.push_back(glb_site.*row.member);
    return texts;
}

} // namespace

void site_override_load() {
    glb_wd_invalid_selector = report_invalid_selector;
    const override_read read = read_override_file();
    {
        std::lock_guard lock(glb_override_mutex);
        glb_override_seen = read;
    }
    for (const std::string& message : messages_of(read))
        echo(message);
}

bool site_override_refresh() {
    override_read read = read_override_file();
    {
        // Before the start-up reading (a program that never loads the file) there is
        // nothing to compare with: what stands now is the reading.
        std::lock_guard lock(glb_override_mutex);
        const bool first = !glb_override_seen;
        if (first || glb_override_seen == read) {
            glb_override_seen = read;
            return false;
        }
        glb_override_seen = read;
    }
    // The file is taken as it stands now: an entry it no longer names is the built-in one.
    const std::vector<std::string> before = table_texts();
    glb_site = site_table{};
    const std::vector<std::string> messages = messages_of(read);
    const std::vector<std::string> after = table_texts();
    std::vector<std::string> changed;
    for (size_t i = 0; i < std::size(site_rows); ++i)
        if (before[i] != after[i])
            changed.emplace_back(site_rows[i].name);
    for (const std::string& message : messages)
        echo(message);
    echo(changed.empty()
             ? "ページ設定ファイルの変更を読み込みました(変わった項目はありません)"
             : "ページ設定ファイルの変更を読み込みました:変わった項目 " + listed(changed));
    return true;
}
