#include "browser/wd_start.h"

#include "base/clock.h"
#include "base/paths.h"
#include "base/status.h"
#include "browser/profile_holder.h"
#include "browser/run_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <variant>

namespace {

using nlohmann::json;

// Real-time bounds of the start, in tenths of a second.
constexpr int driver_port_tenths = 300;  // ChromeDriver prints its port
constexpr int driver_ready_tenths = 100; // its /status says ready
// Asked for any free port, ChromeDriver takes one for one address family and then asks
// for the same number on the other, where another program may hold it by then ("IPv4 port
// not available. Exiting..."). A driver that ends during its start-up is started again.
constexpr int driver_starts = 3;
// A new session starts Chrome, which may take long on a slow machine.
constexpr long new_session_timeout_ms = 90'000;
// Session timeouts: a page load that takes longer fails the operation.
constexpr int page_load_timeout_ms = 120'000;
constexpr int script_timeout_ms = 30'000;

start_result failed(start_failure_kind kind, std::string message, std::string code = {}) {
    return {nullptr, {kind, std::move(code), std::move(message)}};
}

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string last_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// The port from ChromeDriver's start-up line "... started successfully on port N.".
std::optional<int> port_in(const std::string& output) {
    const std::string marker = "started successfully on port ";
    const size_t at = output.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    int port = 0;
    size_t i = at + marker.size();
    for (; i < output.size() && output[i] >= '0' && output[i] <= '9' && port < 65536; ++i)
        port = port * 10 + (output[i] - '0');
    if (i == at + marker.size() || port <= 0 || port > 65535)
        return std::nullopt;
    return port;
}

// Waits for the start-up line; a message instead when ChromeDriver ended or stayed silent.
std::variant<int, std::string> driver_port(chrome_session& s) {
    for (int i = 0; i < driver_port_tenths; ++i) {
        clock_end_job_if_stopping();
        const std::string output = file_text(s.output);
        if (auto port = port_in(output))
            return *port;
        if (!child_running(s.driver))
            return "ChromeDriverが起動中に終了しました: " + last_line(file_text(s.output));
        clock_sleep_real(std::chrono::milliseconds(100));
    }
    return std::string("ChromeDriverが起動しません(ポート番号が出力されません)");
}

// Starts ChromeDriver and learns its port; a message when it does not start. A driver
// that ends during its start-up is started again (driver_starts).
std::optional<std::string> driver_launch(chrome_session& s, const std::filesystem::path& driver) {
    for (int start = 1;; ++start) {
        auto child = child_start(driver, {"--port=0"}, s.output);
        if (!child)
            return "ChromeDriverを起動できません: " + path_text(driver);
        s.driver = std::move(*child);
        auto port = driver_port(s);
        if (const int* number = std::get_if<int>(&port)) {
            s.http.base = "http://127.0.0.1:" + std::to_string(*number);
            return std::nullopt;
        }
        if (child_running(s.driver) || start == driver_starts)
            return std::get<std::string>(port);
        trace(std::get<std::string>(port));
        std::ofstream(s.output, std::ios::trunc); // the next start's output alone
    }
}

bool driver_ready(chrome_session& s) {
    for (int i = 0; i < driver_ready_tenths && child_running(s.driver); ++i) {
        clock_end_job_if_stopping();
        http_reply reply = http_call(s.http, "GET", "/status", "", 2000);
        const json status = json::parse(reply.body, nullptr, false);
        if (reply.answered && reply.status == 200 && status.is_object() &&
            status.value("value", json::object()).value("ready", false))
            return true;
        clock_sleep_real(std::chrono::milliseconds(100));
    }
    return false;
}

// The profile folder named by the option "--user-data-dir=".
std::optional<std::filesystem::path> profile_of(const chrome_options& options) {
    const std::string option = "--user-data-dir=";
    for (const auto& arg : options.args)
        if (arg.starts_with(option))
            return fs_path(arg.substr(option.size()));
    return std::nullopt;
}

// Ends a Chrome that an earlier run left on the profile; a message when another holds it.
std::optional<std::string> profile_refusal(const chrome_options& options) {
    const auto profile = profile_of(options);
    if (!profile)
        return std::nullopt;
    switch (profile_holder_end(*profile)) {
    case profile_holder::none:
        break;
    case profile_holder::ended:
        trace("前回のChromeがプロファイルを使ったまま残っていたので終了しました");
        break;
    case profile_holder::other:
        return "[エラー]他のChromeがプロファイルを使用中です\n"
               "そのChromeを閉じてからやり直して下さい";
    }
    return std::nullopt;
}

json capabilities(const chrome_options& options) {
    json chrome_options = {{"args", options.args}};
    if (!options.binary.empty())
        chrome_options["binary"] = options.binary;
    return {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"pageLoadStrategy", "normal"},
            {"timeouts",
             {{"pageLoad", page_load_timeout_ms}, {"script", script_timeout_ms}, {"implicit", 0}}},
            {"goog:chromeOptions", chrome_options}}}}}};
}

} // namespace

const char* start_failure_kind_name(start_failure_kind kind) {
    const char* name = "";
    switch (kind) {
    case start_failure_kind::webdriver_error:
        name = "WebDriverError";
        break;
    case start_failure_kind::driver_start_error:
        name = "DriverStartError";
        break;
    case start_failure_kind::connection_error:
        name = "ConnectionError";
        break;
    case start_failure_kind::driver_manager_error:
        name = "DriverManagerError";
        break;
    case start_failure_kind::tls_error:
        name = "TLSError";
        break;
    case start_failure_kind::profile_in_use:
        name = "ProfileInUse";
        break;
    }
    return name;
}

chrome_options chrome_options_build() {
    chrome_options options;
    options.args = {"window-size=360,768", "--user-data-dir=" + glb_cpro_path};
    if (const char* extra = std::getenv("ZANOKI_CHROME_ARGS")) {
        std::istringstream words(extra);
        for (std::string word; words >> word;)
            options.args.push_back(word);
    }
    if (const char* binary = std::getenv("ZANOKI_CHROME_BINARY"))
        options.binary = binary;
    return options;
}

start_result wd_start(const std::filesystem::path& driver, const chrome_options& options) {
    if (auto refusal = profile_refusal(options))
        return failed(start_failure_kind::profile_in_use, *refusal);
    auto s = std::make_unique<chrome_session>();
    s->driver_file = driver;
    s->output = run_output_file("chromedriver");
    if (s->output.empty())
        return failed(start_failure_kind::driver_start_error,
                      "ChromeDriverの出力ファイルを作れません: " + glb_data.run);
    if (auto failure = driver_launch(*s, driver))
        return failed(start_failure_kind::driver_start_error, *failure);
    if (!driver_ready(*s))
        return failed(start_failure_kind::driver_start_error,
                      "ChromeDriverの準備ができません: " + last_line(file_text(s->output)));

    http_reply reply = http_call(s->http, "POST", "/session", capabilities(options).dump(),
                                 new_session_timeout_ms);
    if (!reply.answered)
        return failed(start_failure_kind::connection_error, reply.error);
    if (auto error = wd_error_of(reply.body); error && reply.status != 200)
        return failed(start_failure_kind::webdriver_error, error->message, error->code);
    const json created = json::parse(reply.body, nullptr, false);
    if (reply.status != 200 || !created.is_object() || !created.contains("value") ||
        !created["value"].is_object() || !created["value"].contains("sessionId"))
        return failed(start_failure_kind::webdriver_error,
                      "HTTP " + std::to_string(reply.status) + " " + reply.body.substr(0, 200));
    s->id = created["value"]["sessionId"].get<std::string>();
    return {std::move(s), {}};
}

chrome_session::~chrome_session() {
    wd_quit(*this);
}

void wd_quit(chrome_session& s) noexcept {
    // While the program closes, a command cut short may still hold ChromeDriver busy:
    // the gentle steps then get less time before Chrome is terminated.
    const bool closing = clock_stopping();
    try {
        const bool running = !s.http.base.empty() && child_running(s.driver);
        if (running && !s.id.empty())
            http_call(s.http, "DELETE", "/session/" + s.id, "", closing ? 2000 : 15000, false);
        s.id.clear();
        if (running && child_running(s.driver)) {
            http_call(s.http, "GET", "/shutdown", "", closing ? 1000 : 3000, false);
            if (!child_wait_exit(s.driver, closing ? 10 : 30)) {
                child_terminate(s.driver);
                child_wait_exit(s.driver, 20);
            }
        }
    } catch (...) {
        // Ending must go on to the kill below whatever failed.
    }
    child_kill(s.driver);
    std::error_code ignored;
    if (!s.output.empty())
        std::filesystem::remove(s.output, ignored);
}
