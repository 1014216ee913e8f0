#pragma once
// The browser session's operations: each one W3C WebDriver command (a few for choosing
// an option) sent to the session's ChromeDriver. A WebDriver error that no caller expects
// ends the running job with a message that names the operation, the W3C error code and
// its message.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/child_process.h"
#include "browser/http.h"

// One running ChromeDriver, its Chrome and the WebDriver session on it. The destructor
// ends all three (wd_quit).
struct chrome_session {
    child_process driver;              // ChromeDriver, with its Chrome in its group or job
    http_connection http;              // the kept-alive connection to ChromeDriver
    std::string id;                    // WebDriver session id; empty once ended
    std::filesystem::path driver_file; // ChromeDriver's executable
    std::filesystem::path output;      // where ChromeDriver and Chrome print

    chrome_session() = default;
    ~chrome_session();
    chrome_session(const chrome_session&) = delete;
    chrome_session& operator=(const chrome_session&) = delete;
};

struct wd_element {
    std::string id; // W3C web element reference
};

// A WebDriver error as the driver reports it, without its stack trace.
struct wd_error {
    std::string code; // "invalid argument", "no such element", ...
    std::string message;
};

// A CSS selector the browser refuses as no valid selector (a page table entry corrected
// wrongly) ends nothing: the search finds nothing and the page script gives null, as on
// a page that does not read, and this hook, when set, is told the selector (empty when
// the browser did not say which).
extern std::function<void(const std::string& css)> glb_wd_invalid_selector;

void wd_get(chrome_session& s, const std::string& url);
// The address of the page the browser shows.
std::string wd_current_url(chrome_session& s);
// Every element matching the CSS selector; empty when none.
std::vector<wd_element> wd_find_all(chrome_session& s, const std::string& css);
// The first element matching the CSS selector; none when nothing matches.
std::optional<wd_element> wd_find(chrome_session& s, const std::string& css);
std::vector<wd_element> wd_find_by_class(chrome_session& s, const std::string& class_name);
std::vector<wd_element> wd_find_by_tag(chrome_session& s, const wd_element& within,
                                       const std::string& tag);
std::vector<wd_element> wd_find_by_partial_link(chrome_session& s, const std::string& text);
std::string wd_text(chrome_session& s, const wd_element& e);
// The attribute as written in the page; none when the element lacks it.
std::optional<std::string> wd_attribute(chrome_session& s, const wd_element& e,
                                        const std::string& name);
// The DOM property (href as the resolved absolute URL, innerHTML, outerHTML...); a
// property that is not text comes as its JSON text; none when null.
std::optional<std::string> wd_property(chrome_session& s, const wd_element& e,
                                       const std::string& name);
// Types text; a file input takes several paths separated by LF.
void wd_send_keys(chrome_session& s, const wd_element& e, const std::string& text);
// Types text into a text input or text area as text, every character as itself: the
// characters U+E000 to U+E05D, which key input takes as keys (U+E007 is Enter and would
// submit a form), are put in by a fixed page script with the text as its argument, as a
// typed insertion the page sees (its input event), the rest typed as keys.
void wd_type_text(chrome_session& s, const wd_element& e, const std::string& text);
// Chooses the option of a select whose whitespace-normalised text is text, clicking it
// unless it is already selected. No such option ends the job.
void wd_select_by_text(chrome_session& s, const wd_element& select, const std::string& text);
// Chooses the option at index (0 is the first), as above.
void wd_select_by_index(chrome_session& s, const wd_element& select, int index);
nlohmann::json wd_execute(chrome_session& s, const std::string& script,
                          const std::vector<wd_element>& args);
// Runs a fixed script with arguments that are plain JSON values (texts, flags, objects
// of texts): outside texts such as selectors reach the page as arguments[i], never as
// script text.
nlohmann::json wd_execute_with(chrome_session& s, const std::string& script,
                               const nlohmann::json& args);
void wd_close_window(chrome_session& s);
// Ends the session, ChromeDriver and its Chrome; never fails, and the object stays
// destructible. Gentle first (session end, then ChromeDriver's /shutdown), then
// terminate, then kill.
void wd_quit(chrome_session& s) noexcept;

// The number of session commands sent so far in this program, for the benchmarks.
long wd_commands_sent();

// Helpers for the start and for tests.
// CSS selector text of a class name: "." and the name escaped as a CSS identifier.
std::string css_class_selector(const std::string& class_name);
// An XPath string literal holding text exactly.
std::string xpath_literal(const std::string& text);
// The W3C error in a reply body, with the stack trace cut off.
std::optional<wd_error> wd_error_of(const std::string& body);
