/*
 * Gives the paths of two helper programs, fixed by macros at build time, installs copies of them
 * as executables, and changes environment variables for the lifetime of an object.
 */
#include "tests/browser/test_env.h"

#include <cstdlib>

std::filesystem::path standin_driver() {
    return ZANOKI_STANDIN_DRIVER;
}

std::filesystem::path session_holder() {
    return ZANOKI_SESSION_HOLDER;
}

void copy_executable(const std::filesystem::path& file, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(file, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_all);
}

scoped_env::scoped_env(std::string name_, std::optional<std::string> value)
    : name(std::move(name_)) {
    // Read before the change. A variable that was not set leaves previous empty, so the destructor
    // removes it again.
    if (const char* old = std::getenv(name.c_str()))
        previous = old;
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

scoped_env::~scoped_env() {
    if (previous)
        setenv(name.c_str(), previous->c_str(), 1);
    else
        unsetenv(name.c_str());
}
