#pragma once
// Reading the installed Chrome's version: out of what a browser prints for --version, out
// of ChromeDriver's refusal of a browser it does not match, or on Windows out of
// chrome.exe's own file and what Chrome's installer records in the registry.
#include <filesystem>
#include <optional>
#include <string>

// The first "a.b.c.d" version in text ("Chromium 120.0.6099.109 built on Debian 12").
std::optional<std::string> version_in(const std::string& text);

// The browser's version named by ChromeDriver's "session not created" message ("This
// version of ChromeDriver only supports Chrome version 120\nCurrent browser version is
// 121.0.6167.85 with binary path ...").
std::optional<std::string> refused_browser_version(const std::string& message);

#ifdef _WIN32
// The version under Chrome's "BLBeacon" key: the user's own install first, then the
// machine's, in the 64-bit and then the 32-bit view. Values without a version are passed by.
// Chrome writes it when it runs: missing before its first start, old after an update
// until it runs again.
std::optional<std::string> registry_version();

// An executable's file version ("131.0.6778.86") from its version resource.
std::optional<std::string> file_version(const std::filesystem::path& exe);

// chrome.exe's file version, the version an update installed: where its "App Paths"
// entry points (the user's, then the machine's), else in the usual install folders (the
// user's own, Program Files, Program Files (x86)).
std::optional<std::string> installed_file_version();
#endif
