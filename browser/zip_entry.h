#pragma once
// Reading one file out of a zip archive held in memory (a downloaded ChromeDriver).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The contents of the first entry, stored or deflated, whose name wanted accepts; none
// when there is none, or the archive or that entry is damaged (its CRC-32 is checked).
std::optional<std::string> zip_entry_read(std::string_view archive,
                                          const std::function<bool(const std::string&)>& wanted);
