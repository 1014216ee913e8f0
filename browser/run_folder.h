#pragma once
// The private folder of the programs the tool runs: "run" in the data folder, open to
// its owner alone. It holds the output files of ChromeDriver and Chrome while they run
// and, on POSIX, one record per running process group (ChromeDriver with its Chrome),
// so that a later run can tell a browser left behind by the tool from any other.
#include <filesystem>
#include <optional>
#include <string>

// The folder, created owner-only when missing; none when it cannot be made or when what
// stands there is not a folder of this user's own (a link, say).
std::optional<std::filesystem::path> run_folder();

// A new empty file for one program's output, made in the run folder by exclusive
// creation (never an existing file, never through a link); an empty path when none can
// be made.
std::filesystem::path run_output_file(const std::string& stem);

// Clears what ended runs left in the run folder: their programs' output files and the
// records of process groups of which no process runs any more. Only for start-up, once
// this run holds the data folder's lock: no other run of the tool can be using the folder
// then, and a record of a browser left running stays, so that it can still be ended.
void run_folder_clear_dead();

#ifndef _WIN32
// Records that this process started the process group group, until forgotten.
void run_group_record(int group);
void run_group_forget(int group);
// The process that recorded group, while its record stands.
std::optional<int> run_group_owner(int group);
#endif
