#pragma once
// Starting a browser: ChromeDriver as a child process on a loopback port, then a new
// WebDriver session on it with the browser options.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/webdriver.h"

struct chrome_options {
    std::vector<std::string> args; // Chrome's command-line arguments, in order
    std::string binary;            // the browser executable; empty: ChromeDriver's choice
};

// The options of every start: "window-size=360,768", "--user-data-dir=" and the profile
// folder, then the space-separated words of ZANOKI_CHROME_ARGS; the browser binary from
// ZANOKI_CHROME_BINARY. (Both settings let tests and CI run Chromium headless.)
chrome_options chrome_options_build();

// The category of a failed start.
enum class start_failure_kind {
    webdriver_error,      // the new-session request failed (code says how)
    driver_start_error,   // ChromeDriver did not start or did not get ready
    connection_error,     // ChromeDriver did not answer the new-session request
    driver_manager_error, // the driver manager found no ChromeDriver
    tls_error,            // its download found no secure connection
    profile_in_use,       // another Chrome holds the profile folder
};

// The kind's short name shown to the user: "WebDriverError", "DriverStartError",
// "ConnectionError", "DriverManagerError", "TLSError", "ProfileInUse".
const char* start_failure_kind_name(start_failure_kind kind);

// Why a start failed; code is the W3C error code of a webdriver_error.
struct start_failure {
    start_failure_kind kind = start_failure_kind::webdriver_error;
    std::string code;
    std::string message;
};

struct start_result {
    std::unique_ptr<chrome_session> session; // null when failed
    start_failure failure;
};

// Starts ChromeDriver from driver, waits until it is ready and opens a session with the
// options. First a Chrome that an earlier run of the tool left on the profile folder is
// ended, and one that is not provably the tool's fails the start (profile_in_use).
// Ends the job (job_end{}) when the program starts closing meanwhile.
start_result wd_start(const std::filesystem::path& driver, const chrome_options& options);
