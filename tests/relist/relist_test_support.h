#pragma once
// What the relisting tests share: the day log, book rows and mounts made for one test.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "book/csv_text.h"
#include "book/event_log.h"

// Every day log of the data folder, joined in name order.
std::string day_logs();

// The photos in the img folder: file name -> bytes.
std::map<std::string, std::string> img_files();

// The history's records after its header (empty when unreadable).
csv_records history_lines();
// The book's records (empty when unreadable).
csv_records book_records();

// The event record's events of kind, oldest first.
std::vector<tool_event> events_of(event_kind kind);

// What the round shows while LibreOffice's lock file beside file ("shuppin.csv") keeps a
// fresh listing's record from it.
std::string record_held_by_lock_file(const std::string& file);

// Writes the book: its header, then rows (the test fails if it cannot).
void write_book(const csv_records& rows);

// Writes the book as a spreadsheet saves it as CSV: code page 932 (the same bytes as
// Shift_JIS for what the tests write), CR LF, and each row's empty cells at its end
// dropped.
void write_book_as_spreadsheet(const csv_records& rows);

// A book row as the builder writes it, with the fields the round reads.
csv_record book_row(const std::string& number, const std::string& id, const std::string& price,
                    const std::string& wanted, const std::string& made);

// A mount made for one test and undone when it goes: a small disk that can be filled, or
// a file or folder made read-only even for root, who writes whatever the permission bits
// say. Linux, for a user allowed to mount (as the test command runs); made is false
// otherwise, and the test skips.
struct scoped_mount {
    std::string target;
    bool made = false;
    // A tmpfs of size bytes at the folder target.
    static scoped_mount small_disk(const std::string& target, std::size_t size);
    // target read-only in place (a file or a folder).
    static scoped_mount read_only(const std::string& target);
    // Makes the mount read-only (a small disk made read-only).
    bool make_read_only();
    void undo();
    scoped_mount() = default;
    scoped_mount(scoped_mount&& other) noexcept;
    scoped_mount& operator=(scoped_mount&& other) noexcept;
    ~scoped_mount();
};

// Fills the disk of folder until a write fails, adding to the filler file of an earlier
// call; returns its path.
std::string fill_disk(const std::string& folder);
