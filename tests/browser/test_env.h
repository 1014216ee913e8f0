#pragma once
// What the browser tests share: the stand-in driver and environment settings that are
// put back afterwards.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The stand-in ChromeDriver built beside the tests.
std::filesystem::path standin_driver();

// The program that owns one browser session until it is killed (session_holder.cpp).
std::filesystem::path session_holder();

// Copies file to to (creating its folder) as an executable.
void copy_executable(const std::filesystem::path& file, const std::filesystem::path& to);

// Sets an environment variable (or unsets it for nullopt) until destroyed.
struct scoped_env {
    std::string name;
    std::optional<std::string> previous;
    scoped_env(std::string name, std::optional<std::string> value);
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;
};

// Headless Chromium as root: the extra arguments the tests run Chromium with.
inline const char* const headless_chromium_args =
    "--headless=new --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run "
    "--disable-background-networking --disable-component-update --disable-sync";
