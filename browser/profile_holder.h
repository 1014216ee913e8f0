#pragma once
// A Chrome that still holds the profile folder when a browser is to start on it: one
// left running by an earlier run of the tool is ended; any other is named, so that the
// start does not fail with a message that blames the versions.
#include <filesystem>

enum class profile_holder {
    none,  // no running Chrome holds the folder
    ended, // a Chrome of an earlier run held it and has been ended
    other, // a Chrome that is not provably a leftover of the tool holds it
};

// On POSIX a Chrome is the tool's leftover when its process group is recorded in the run
// folder (run_group_record) by a tool process that has ended and its command line names
// profile_dir; it is ended with its whole group (ChromeDriver too). On Windows the tool's
// Chrome ends with the tool (its job object), so any Chrome holding the folder is
// another.
profile_holder profile_holder_end(const std::filesystem::path& profile_dir);
