#pragma once
// Why a file of the data folder could not be written, found out by looking: the seller
// is asked for what mends it. Closing a spreadsheet does not mend a full disk or a
// folder that refuses new files, and a write into that folder needs a new file: the
// rewrite goes through a temporary file beside the one it replaces.
#include <string>

enum class write_trouble {
    none,           // nothing found that keeps the file from being written
    held,           // held open by another program (a spreadsheet)
    read_only,      // the file is marked read-only
    folder_refused, // its folder takes no new file (its permissions, a read-only disk)
    disk_full,      // the disk has no room for the file's new copy
};

// Looks at the file and its folder without changing either (a probe file made in the
// folder is removed at once).
write_trouble write_trouble_of(const std::string& filename);

// What is wrong and what to do about it, such as "ディスクの空き容量が足りません。
// 空き容量を増やして下さい"; empty for none.
std::string write_trouble_text(const std::string& filename, write_trouble trouble);
