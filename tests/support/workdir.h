#pragma once
// A fresh temporary working directory for one test: entered on construction, with
// the paths fixed from it; left and removed on destruction.
#include <filesystem>
#include <string>
#include <vector>

struct scoped_workdir {
    std::filesystem::path dir;
    std::filesystem::path previous;

    scoped_workdir();
    ~scoped_workdir();
    scoped_workdir(const scoped_workdir&) = delete;
    scoped_workdir& operator=(const scoped_workdir&) = delete;
};

// Whole contents of a file as bytes ("" when missing).
std::string file_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::string& bytes);

// What a profile copy or swap left in dir: folders with an extension, such as
// "chrome_profile.partial" or "chrome_profile_backup.old".
std::vector<std::string> folders_left_beside(const std::filesystem::path& dir);
