#pragma once
// A tiny zip writer for tests: archives shaped as Chrome for Testing ships ChromeDriver,
// and damaged or hostile ones.
#include <string>
#include <vector>

struct zip_file {
    std::string name;
    std::string data;
    bool deflate = true; // else stored
};

std::string zip_bytes(const std::vector<zip_file>& files);
