#include "browser/webdriver.h"

#include "base/clock.h"
#include "base/job_end.h"

#include <atomic>
#include <cstdio>

namespace {

using nlohmann::json;

// The W3C key that marks a web element reference in JSON.
const char* const element_key = "element-6066-11e4-a52e-4f735466cecf";

// Page loads are limited by the session's own page-load timeout (see the start); a
// request waits a little longer so that the driver's answer comes first.
constexpr long command_timeout_ms = 150'000;

// Every operation that fails ends here: the one place that tells a failure of the
// browser (which a new browser may well not meet) from one of the job.
[[noreturn]] void fail_operation(const std::string& what, const std::string& code,
                                 const std::string& message) {
    job_fail_browser("[エラー]ブラウザ操作に失敗しました(" + what + ")\n" + code + ": " + message);
}

// Outcome of one command: its "value", or the driver's error.
struct wd_outcome {
    json value;
    std::optional<wd_error> error;
};

std::atomic<long> glb_wd_commands_sent{0};

// Sends one command of the session; a reply that is no WebDriver answer ends the job.
wd_outcome wd_send(chrome_session& s, const std::string& method, const std::string& path,
                   const json& body, const std::string& what) {
    ++glb_wd_commands_sent;
    const std::string text = method == "POST" ? body.dump() : std::string();
    http_reply reply =
        http_call(s.http, method, "/session/" + s.id + path, text, command_timeout_ms);
    if (!reply.answered)
        fail_operation(what, "ChromeDriverとの通信", reply.error);
    if (auto error = wd_error_of(reply.body); error && reply.status != 200)
        return {json(), error};
    json parsed = json::parse(reply.body, nullptr, false);
    if (reply.status != 200 || parsed.is_discarded() || !parsed.is_object())
        fail_operation(what, "HTTP " + std::to_string(reply.status), reply.body.substr(0, 200));
    return {parsed.value("value", json()), std::nullopt};
}

// The selector that err says the browser refused as no valid CSS selector: the one
// searched for ("invalid selector"), or the one a page script's query named.
std::optional<std::string> refused_selector(const wd_error& err, const std::string& searched) {
    if (err.code == "invalid selector")
        return searched;
    const size_t end = err.message.find("' is not a valid selector");
    // A query's SyntaxError comes as "javascript error" or, from Chrome, as "invalid
    // element state"; its message is the same.
    if (end == std::string::npos)
        return std::nullopt;
    const size_t start = err.message.rfind(": '", end);
    return start == std::string::npos ? std::string()
                                      : err.message.substr(start + 3, end - start - 3);
}

// The command's value; for a selector the browser refuses, the hook is told and the
// value is null. Any other error ends the job.
json wd_command_or_refused(chrome_session& s, const std::string& path, const json& body,
                           const std::string& what, const std::string& searched) {
    wd_outcome outcome = wd_send(s, "POST", path, body, what);
    if (!outcome.error)
        return outcome.value;
    const std::optional<std::string> refused = refused_selector(*outcome.error, searched);
    if (!refused)
        fail_operation(what, outcome.error->code, outcome.error->message);
    if (glb_wd_invalid_selector)
        glb_wd_invalid_selector(*refused);
    return json();
}

// Sends one command that must succeed.
json wd_command(chrome_session& s, const std::string& method, const std::string& path,
                const json& body, const std::string& what) {
    wd_outcome outcome = wd_send(s, method, path, body, what);
    if (outcome.error)
        fail_operation(what, outcome.error->code, outcome.error->message);
    return outcome.value;
}

std::string element_path(const wd_element& e) {
    return "/element/" + e.id;
}

json element_json(const wd_element& e) {
    return {{element_key, e.id}};
}

std::vector<wd_element> elements_of(const json& value) {
    std::vector<wd_element> found;
    if (value.is_array())
        for (const auto& item : value)
            if (item.is_object() && item.contains(element_key))
                found.push_back({item[element_key].get<std::string>()});
    return found;
}

std::vector<wd_element> find_elements(chrome_session& s, const std::string& from,
                                      const std::string& using_, const std::string& value) {
    const json body = {{"using", using_}, {"value", value}};
    const std::string what = "要素の検索 " + using_ + " " + value;
    if (using_ == "css selector")
        return elements_of(wd_command_or_refused(s, from + "/elements", body, what, value));
    return elements_of(wd_command(s, "POST", from + "/elements", body, what));
}

std::optional<std::string> text_or_none(const json& value) {
    if (value.is_null())
        return std::nullopt;
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Clicks option unless it is already selected, as WebDriver clients' select helpers do.
void select_option(chrome_session& s, const wd_element& option) {
    const json selected =
        wd_command(s, "GET", element_path(option) + "/selected", json(), "選択状態の取得");
    if (!selected.is_boolean() || !selected.get<bool>())
        wd_command(s, "POST", element_path(option) + "/click", json::object(), "選択肢のクリック");
}

char hex_digit(int v) {
    return "0123456789abcdef"[v & 15];
}

std::string css_code_point(unsigned char c) {
    std::string out = "\\";
    if (c >= 16)
        out += hex_digit(c >> 4);
    return out + hex_digit(c) + " ";
}

} // namespace

std::function<void(const std::string& css)> glb_wd_invalid_selector;

long wd_commands_sent() {
    return glb_wd_commands_sent;
}

std::optional<wd_error> wd_error_of(const std::string& body) {
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("value"))
        return std::nullopt;
    const json& value = parsed["value"];
    if (!value.is_object() || !value.contains("error") || !value["error"].is_string())
        return std::nullopt;
    wd_error error{value["error"].get<std::string>(), value.value("message", std::string())};
    // Some drivers append their stack trace to the message as well.
    if (auto at = error.message.find("\nStacktrace:"); at != std::string::npos)
        error.message.erase(at);
    return error;
}

std::string css_class_selector(const std::string& class_name) {
    std::string out = ".";
    for (size_t i = 0; i < class_name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(class_name[i]);
        const bool digit = c >= '0' && c <= '9';
        if (c == 0)
            out += "\xEF\xBF\xBD";
        else if (c < 0x20 || c == 0x7F || (digit && (i == 0 || (i == 1 && class_name[0] == '-'))))
            out += css_code_point(c);
        else if (i == 0 && c == '-' && class_name.size() == 1)
            out += "\\-";
        else if (c >= 0x80 || c == '-' || c == '_' || digit || (c >= 'a' && c <= 'z') ||
                 (c >= 'A' && c <= 'Z'))
            out += static_cast<char>(c);
        else
            out += std::string("\\") + static_cast<char>(c);
    }
    return out;
}

std::string xpath_literal(const std::string& text) {
    if (text.find('"') == std::string::npos)
        return "\"" + text + "\"";
    if (text.find('\'') == std::string::npos)
        return "'" + text + "'";
    std::string out = "concat(";
    size_t start = 0;
    while (true) {
        const size_t quote = text.find('"', start);
        out.append("\"").append(text, start, quote - start).append("\"");
        if (quote == std::string::npos)
            break;
        out += ", '\"', ";
        start = quote + 1;
    }
    return out + ")";
}

void wd_get(chrome_session& s, const std::string& url) {
    wd_command(s, "POST", "/url", {{"url", url}}, "ページを開く " + url);
}

std::string wd_current_url(chrome_session& s) {
    const json value = wd_command(s, "GET", "/url", json(), "ページのアドレス");
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::vector<wd_element> wd_find_all(chrome_session& s, const std::string& css) {
    return find_elements(s, "", "css selector", css);
}

std::optional<wd_element> wd_find(chrome_session& s, const std::string& css) {
    const std::string what = "要素の検索 css selector " + css;
    wd_outcome outcome =
        wd_send(s, "POST", "/element", {{"using", "css selector"}, {"value", css}}, what);
    if (outcome.error && outcome.error->code == "no such element")
        return std::nullopt;
    if (outcome.error && outcome.error->code == "invalid selector") {
        if (glb_wd_invalid_selector)
            glb_wd_invalid_selector(css);
        return std::nullopt;
    }
    if (outcome.error)
        fail_operation(what, outcome.error->code, outcome.error->message);
    std::vector<wd_element> found = elements_of(json::array({outcome.value}));
    if (found.empty())
        fail_operation(what, "invalid reply", outcome.value.dump());
    return found.front();
}

std::vector<wd_element> wd_find_by_class(chrome_session& s, const std::string& class_name) {
    return find_elements(s, "", "css selector", css_class_selector(class_name));
}

std::vector<wd_element> wd_find_by_tag(chrome_session& s, const wd_element& within,
                                       const std::string& tag) {
    return find_elements(s, element_path(within), "tag name", tag);
}

std::vector<wd_element> wd_find_by_partial_link(chrome_session& s, const std::string& text) {
    return find_elements(s, "", "partial link text", text);
}

std::string wd_text(chrome_session& s, const wd_element& e) {
    const json value = wd_command(s, "GET", element_path(e) + "/text", json(), "要素のテキスト");
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::optional<std::string> wd_attribute(chrome_session& s, const wd_element& e,
                                        const std::string& name) {
    return text_or_none(
        wd_command(s, "GET", element_path(e) + "/attribute/" + name, json(), "属性 " + name));
}

std::optional<std::string> wd_property(chrome_session& s, const wd_element& e,
                                       const std::string& name) {
    return text_or_none(
        wd_command(s, "GET", element_path(e) + "/property/" + name, json(), "プロパティ " + name));
}

void wd_send_keys(chrome_session& s, const wd_element& e, const std::string& text) {
    wd_command(s, "POST", element_path(e) + "/value", {{"text", text}}, "文字の入力");
}

namespace {

// The length of the UTF-8 sequence at text[i] when it is one of the characters U+E000 to
// U+E05D, which WebDriver's key input reads as keys; 0 otherwise.
std::size_t key_character_at(const std::string& text, std::size_t i) {
    if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xEE)
        return 0;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    const auto third = static_cast<unsigned char>(text[i + 2]);
    if ((third & 0xC0) != 0x80)
        return 0;
    const unsigned code = 0xE000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
    return (second & 0xC0) == 0x80 && code <= 0xE05D ? 3 : 0;
}

// Inserts arguments[1] at the end of the element's text as a user's typing does, with
// the input event a page listens to; where the browser offers no such insertion, sets
// the value through the element's own value setter and sends the input event itself.
const char* const insert_text_script = R"JS(
var e = arguments[0], text = arguments[1];
e.focus();
var end = e.value.length;
e.setSelectionRange(end, end);
if (!document.execCommand('insertText', false, text)) {
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(e), 'value').set.call(e, e.value + text);
  e.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertText', data: text}));
})JS";

} // namespace

void wd_type_text(chrome_session& s, const wd_element& e, const std::string& text) {
    std::string keys, inserted;
    const auto type_keys = [&] {
        if (!keys.empty())
            wd_send_keys(s, e, keys);
        keys.clear();
    };
    const auto insert = [&] {
        if (!inserted.empty())
            wd_execute_with(s, insert_text_script, json::array({element_json(e), inserted}));
        inserted.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = key_character_at(text, i)) {
            type_keys();
            inserted += text.substr(i, n);
            i += n;
        } else {
            insert();
            keys += text[i++];
        }
    }
    type_keys();
    insert();
}

void wd_select_by_text(chrome_session& s, const wd_element& select, const std::string& text) {
    const std::vector<wd_element> options =
        find_elements(s, element_path(select), "xpath",
                      ".//option[normalize-space(.) = " + xpath_literal(text) + "]");
    if (options.empty())
        fail_operation("選択肢の選択", "no such element", "選択肢がありません: " + text);
    select_option(s, options.front());
}

void wd_select_by_index(chrome_session& s, const wd_element& select, int index) {
    const std::vector<wd_element> options = wd_find_by_tag(s, select, "option");
    if (index < 0 || static_cast<size_t>(index) >= options.size())
        fail_operation("選択肢の選択", "no such element",
                       "選択肢がありません: index " + std::to_string(index));
    select_option(s, options[static_cast<size_t>(index)]);
}

nlohmann::json wd_execute(chrome_session& s, const std::string& script,
                          const std::vector<wd_element>& args) {
    json arguments = json::array();
    for (const auto& e : args)
        arguments.push_back(element_json(e));
    return wd_execute_with(s, script, arguments);
}

nlohmann::json wd_execute_with(chrome_session& s, const std::string& script,
                               const nlohmann::json& args) {
    return wd_command_or_refused(s, "/execute/sync", {{"script", script}, {"args", args}},
                                 "スクリプトの実行", "");
}

void wd_close_window(chrome_session& s) {
    wd_command(s, "DELETE", "/window", json(), "ウィンドウを閉じる");
}
