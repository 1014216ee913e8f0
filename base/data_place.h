#pragma once
// Where the data folder must not be. The tool keeps its data in the folder it is started
// from, so a folder that is not the seller's own keeps it where the next start never finds
// it, and a synchronised one may hold its files while it copies them.
#include <optional>
#include <string>

// Windows: why the tool may not keep its data in folder (the working folder), when it
// lies in a temporary folder, where Explorer runs a program double-clicked inside a ZIP.
// None elsewhere.
std::optional<std::string> data_place_refusal(const std::string& folder);

// Windows: a warning when folder lies in a folder OneDrive synchronises (OneDrive,
// OneDriveConsumer, OneDriveCommercial). None elsewhere.
std::optional<std::string> data_place_warning(const std::string& folder);
