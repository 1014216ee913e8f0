#pragma once
// The files the seller edits and the loop reads every round, the listing book and the
// relisting history: one that a spreadsheet saved with something the tool cannot read
// must never end the loop. The round then holds (hold_for) until the seller has mended
// and saved it.
#include <optional>
#include <string>

struct unreadable_file {
    std::string file_name; // "shuppin.csv" or "history.csv"
    std::string why;       // read_failure_text: the row, the column and the bytes
};

// None when the book (or its absence) and the history read whole; otherwise the first
// that does not.
std::optional<unreadable_file> seller_files_unreadable();

// The message the loop shows while it holds for why.
std::string book_unreadable_hold_text(const std::string& why);
// The message the builder ends with, changing nothing, for why.
std::string book_unreadable_refusal_text(const std::string& why);
// The message when it goes on.
std::string book_readable_again_text(const std::string& file_name);
