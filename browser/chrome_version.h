#pragma once
// Reading the installed Chrome's version: out of what a browser prints for --version, or on
// Windows out of what Chrome's installer records in the registry.
#include <optional>
#include <string>

// The first "a.b.c.d" version in text ("Chromium 120.0.6099.109 built on Debian 12").
std::optional<std::string> version_in(const std::string& text);

#ifdef _WIN32
// The version under Chrome's "BLBeacon" key: the user's own install first, then the
// machine's, in the 64-bit and then the 32-bit view. Values without a version are passed by.
std::optional<std::string> registry_version();
#endif
