#include "tests/relist/relist_test_support.h"

#include "base/paths.h"
#include "book/listing_book.h"
#include "relist/relist_rules.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

std::vector<shown_text> shown_with_time() {
    std::vector<shown_text> texts;
    for (const auto& status : headless_statuses())
        texts.push_back(status.size() > 15 ? shown_text{status.substr(0, 14), status.substr(15)}
                                           : shown_text{"", status});
    return texts;
}

std::vector<std::string> shown_texts() {
    std::vector<std::string> texts;
    for (const auto& s : shown_with_time())
        texts.push_back(s.text);
    return texts;
}

int shown_count(const std::string& text) {
    const auto texts = shown_texts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

int shown_count_prefix(const std::string& prefix) {
    const auto texts = shown_texts();
    return static_cast<int>(std::count_if(
        texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(prefix); }));
}

std::string day_logs() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(fs_path(glb_log_path)))
        files.push_back(entry.path());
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
    ASSERT_TRUE(write_csv(glb_shuppin_path, book).ok);
}

void write_book_as_spreadsheet(const csv_records& rows) {
    csv_records book = {book_header};
    book.insert(book.end(), rows.begin(), rows.end());
    for (csv_record& row : book)
        while (!row.empty() && row.back().empty())
            row.pop_back();
    const encoded_text bytes = encode_text(csv_format(book), unencodable::fail);
    ASSERT_TRUE(bytes.ok);
    write_bytes(fs_path(glb_shuppin_path), bytes.bytes);
}

csv_record book_row(const std::string& number, const std::string& id, const std::string& price,
                    const std::string& wanted, const std::string& made) {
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
            ""};
}
