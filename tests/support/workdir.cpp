/*
 * Gives a test its own directory on disk and helpers to read, write and list what is in it. The
 * working directory belongs to the whole process, so two scoped_workdir objects must nest, not
 * overlap.
 */
#include "tests/support/workdir.h"

#include "base/paths.h"

#include <fstream>
#include <random>
#include <sstream>

scoped_workdir::scoped_workdir() : previous(std::filesystem::current_path()) {
    std::random_device seed;
    dir = std::filesystem::temp_directory_path() /
          ("zanoki_test_" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    // Must follow the directory change, since the paths are fixed from the current directory.
    paths_fix();
}

scoped_workdir::~scoped_workdir() {
    std::error_code ignored;
    // Leaves before removing, as Windows refuses to delete a current directory; the error codes
    // keep the destructor from throwing.
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(dir, ignored);
}

std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> folders_left_beside(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_directory() && entry.path().has_extension())
            names.push_back(entry.path().filename().string());
    return names;
}
