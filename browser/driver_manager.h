#pragma once
// Where the ChromeDriver executable comes from: the driver manager (source "s") or the
// program's own files (source "z").
#include <filesystem>
#include <optional>
#include <string>

// Tests: when not empty, taken as the installed Chrome's version ("120.0.6099.109").
extern std::string glb_chrome_version_fixed;
// Folder of the program's own files, where source "z" finds its ChromeDriver; empty: the
// folder of the running executable.
extern std::string glb_program_dir;

struct driver_lookup {
    std::filesystem::path path; // the ChromeDriver executable; empty on failure
    std::string failure;        // why there is none, for the user
    bool tls_failed = false;    // the download found no secure connection
};

// Source "s": a ChromeDriver for the installed Chrome's version (or for chrome_version,
// when given: the one a refusing ChromeDriver named). A driver cached under drivers_dir
// for that version is reused without asking the network; else a chromedriver on the PATH
// of the same major version; else the matching build is downloaded from the Chrome for
// Testing endpoints at glb_cft_url and kept in drivers_dir/{version}/. After a download
// drivers_dir keeps that driver and the newest one before it, no older ones.
driver_lookup driver_manager_install(const std::string& drivers_dir,
                                     const std::optional<std::string>& chrome_version = {});

// Source "z": the ChromeDriver beside the program's own files.
std::filesystem::path driver_bundled_path();

// The installed Chrome's version: on Windows chrome.exe's file version, else the registry;
// elsewhere what the first of
// ZANOKI_CHROME_BINARY, google-chrome, chrome or chromium on the PATH prints for --version.
std::optional<std::string> chrome_version_installed();

// "chromedriver.exe" on Windows, "chromedriver" elsewhere.
std::string driver_file_name();

// True for a zip entry that is the driver executable itself: its last path part is
// driver_file_name(), and it has no absolute path and no ".." part.
bool driver_entry_wanted(const std::string& entry_name);
