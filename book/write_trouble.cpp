/*
 * Finds why a write failed by trying the folder, then measuring the disk, then asking what holds
 * the file. The first trouble met is the answer, so a later one shows only once the earlier is
 * mended. write_trouble_text turns the answer into words for the user, and for a held file it
 * looks at the file again.
 */
#include "book/write_trouble.h"

#include "base/paths.h"
#include "book/listing_book.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

// Room the rewrite needs besides the file's own size: its new copy is written in full
// before the old one goes, and a disk this close to full refuses more than this file.
constexpr std::uintmax_t room_to_spare = 64 * 1024;

// A bare name such as "a.csv" has an empty parent; "." stands for the current folder there.
std::filesystem::path folder_of(const std::string& filename) {
    const std::filesystem::path parent = fs_path(filename).parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// The folder takes a new file: one is made and removed again.
bool folder_takes_files(const std::filesystem::path& folder) {
    // The atomic counter gives each probe of this process its own name, even when two threads look
    // at once.
    static std::atomic<int> probes{0};
    const std::filesystem::path probe =
        folder / (".zanoki_write_probe_" + std::to_string(++probes) + ".tmp");
    bool made = false;
    {
        // The block closes the stream before the removal, because Windows does not normally remove
        // a file that is still open.
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        made = out.is_open();
    }
    std::error_code error;
    std::filesystem::remove(probe, error);
    return made;
}

bool disk_full(const std::string& filename, const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    // Room that cannot be measured is not reported as a full disk.
    if (error)
        return false;
    // A file that does not exist yet counts as empty, which leaves only the spare room to ask for.
    std::uintmax_t size = std::filesystem::file_size(fs_path(filename), error);
    if (error)
        size = 0;
    // A file of 100000 bytes needs 165536 bytes available.
    return space.available < size + room_to_spare;
}

} // namespace

write_trouble write_trouble_of(const std::string& filename) {
    const std::filesystem::path folder = folder_of(filename);
    if (!folder_takes_files(folder))
        return write_trouble::folder_refused;
    if (disk_full(filename, folder))
        return write_trouble::disk_full;
    switch (csv_hold_check(filename)) {
    case csv_hold::none:
        return write_trouble::none;
    case csv_hold::spreadsheet:
    case csv_hold::lock_file:
        return write_trouble::held;
    case csv_hold::read_only:
        return write_trouble::read_only;
    }
    return write_trouble::none;
}

std::string write_trouble_text(const std::string& filename, write_trouble trouble) {
    const std::string name = file_name_of(filename);
    switch (trouble) {
    case write_trouble::none:
        return "";
    case write_trouble::held:
        // held covers two kinds of hold, so the kind is asked for again. If the hold has changed
        // or gone since, the spreadsheet wording is used.
        return csv_hold_text(csv_hold_check(filename) == csv_hold::lock_file
                                 ? csv_hold::lock_file
                                 : csv_hold::spreadsheet,
                             filename);
    case write_trouble::read_only:
        return name + "が読み取り専用です。読み取り専用を解除して下さい";
    case write_trouble::folder_refused:
        return "フォルダ" + path_text(folder_of(filename)) +
               "が書き込みを受け付けません。フォルダの書き込み権限とディスクを確かめて下さい";
    case write_trouble::disk_full:
        return "ディスクの空き容量が足りません。空き容量を増やして下さい";
    }
    return "";
}
