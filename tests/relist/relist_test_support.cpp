/*
 * Reads back the files the relisting code writes, builds book rows and writes them to disk, and
 * makes disks that are full or read-only. The readers and writers go through the shared glb_ path
 * globals, so a test must have its data folder set up first. A scoped_mount owns at most one
 * mount: its factories set made only when the system call succeeds, and undo, also run by the
 * destructor, acts on that flag.
 */
#include "tests/relist/relist_test_support.h"

#include "base/paths.h"
#include "book/listing_book.h"
#include "relist/relist_rules.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

std::string day_logs() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(fs_path(glb_log_path)))
        files.push_back(entry.path());
    // directory_iterator gives entries in no set order, so the paths are sorted before joining.
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& f : files)
        all += file_bytes(f);
    return all;
}

std::map<std::string, std::string> img_files() {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(fs_path(glb_img_dir_path)))
        files[path_text(entry.path().filename())] = file_bytes(entry.path());
    return files;
}

csv_records history_lines() {
    csv_records lines = read_csv(glb_history_path).records;
    // An unreadable history gives no records, and erasing begin() of an empty vector is undefined.
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

csv_records book_records() {
    return read_csv(glb_shuppin_path).records;
}

void write_book(const csv_records& rows) {
    csv_records book = {book_header};
    book.insert(book.end(), rows.begin(), rows.end());
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(write_csv(glb_shuppin_path, book).ok);
}

std::string record_held_by_lock_file(const std::string& file) {
    return file + "に出品記録を書き込めません。" + csv_hold_text(csv_hold::lock_file, file) +
           "(1分後に再試行します)";
}

void write_book_as_spreadsheet(const csv_records& rows) {
    csv_records book = {book_header};
    book.insert(book.end(), rows.begin(), rows.end());
    // Only cells at the end go: "a", "", "b", "", "" becomes "a", "", "b", and a row of empty
    // cells becomes an empty record.
    for (csv_record& row : book)
        while (!row.empty() && row.back().empty())
            row.resize(row.size() - 1);
    const encoded_text bytes = encode_text(csv_format(book), unencodable::fail);
    ASSERT_TRUE(bytes.ok);
    write_bytes(fs_path(glb_shuppin_path), bytes.bytes);
}

csv_record book_row(const std::string& number, const std::string& id, const std::string& price,
                    const std::string& wanted, const std::string& made) {
    // The ID fills three columns, its own, the current one and the history, as in a row not yet
    // relisted.
    return {number,
            id,
            "帽子" + number,
            "0",
            "3000",
            price,
            id,
            id,
            wanted,
            made,
            "0",
            "05/01 09:00",
            "初回取り込みデータ",
            "",
            "",
            "",
            "",
            ""};
}

#ifdef __linux__
#include <sys/mount.h>
#endif

#include <fstream>

scoped_mount scoped_mount::small_disk(const std::string& target, std::size_t size) {
    scoped_mount m;
    m.target = target;
#ifdef __linux__
    const std::string options = "size=" + std::to_string(size);
    m.made = ::mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) == 0;
#else
    (void)size;
#endif
    return m;
}

scoped_mount scoped_mount::read_only(const std::string& target) {
    scoped_mount m;
    m.target = target;
#ifdef __linux__
    // Binding the target onto itself makes it a mount point of its own. Linux ignores a read-only
    // flag given with the first bind, so a remount must follow.
    m.made = ::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (m.made && !m.make_read_only())
        m.undo();
#endif
    return m;
}

bool scoped_mount::make_read_only() {
#ifdef __linux__
    // The first remount changes just this mount's flags; if refused, the second asks for the whole
    // filesystem to be read-only.
    return ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0 ||
           ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
#else
    return false;
#endif
}

void scoped_mount::undo() {
#ifdef __linux__
    // MNT_DETACH lets the unmount succeed while files there are still open.
    if (made)
        ::umount2(target.c_str(), MNT_DETACH);
#endif
    made = false;
}

scoped_mount::scoped_mount(scoped_mount&& other) noexcept
    : target(std::move(other.target)), made(other.made) {
    // Otherwise both destructors would unmount the same target.
    other.made = false;
}

scoped_mount& scoped_mount::operator=(scoped_mount&& other) noexcept {
    if (this != &other) {
        // Must come before target is overwritten, since undo unmounts by that path.
        undo();
        target = std::move(other.target);
        made = other.made;
        other.made = false;
    }
    return *this;
}

scoped_mount::~scoped_mount() {
    undo();
}

std::string fill_disk(const std::string& folder) {
    const std::string path = folder + "/filler.bin";
    std::ofstream out(fs_path(path), std::ios::binary | std::ios::app);
    const std::string block(4096, 'x');
    // Flushing each block brings a full disk to light at once; the count stops the loop at 4 GiB
    // (1048576 × 4096 bytes) if no write fails.
    for (int i = 0; i < 1 << 20 && out.write(block.data(), block.size()).flush(); ++i) {
    }
    return path;
}

std::vector<tool_event> events_of(event_kind kind) {
    std::vector<tool_event> events = event_log_read();
    std::erase_if(events, [&](const tool_event& e) { return e.kind != kind; });
    return events;
}
