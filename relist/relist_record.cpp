#include "relist/relist_record.h"

#include "base/clock.h"
#include "base/notice.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"
#include "relist/relist_rules.h"
#include "relist/report.h"

#include <filesystem>

namespace {

const char* const glb_retry_note = "(1分後に再試行します)";

std::string own_name(const std::string& filename) {
    return path_text(fs_path(filename).filename());
}

// The file is held open by a spreadsheet or refused by the disk.
std::string held_message(const std::string& filename) {
    const std::string name = own_name(filename);
    return name + "に出品記録を書き込めません。" + name + "を閉じて下さい" + glb_retry_note;
}

// What keeps the file from taking the record now, as the message to show.
std::optional<std::string> hold_message(const std::string& filename) {
    switch (csv_hold_check(filename)) {
    case csv_hold::none:
        return std::nullopt;
    case csv_hold::spreadsheet:
        return held_message(filename);
    case csv_hold::read_only:
        return own_name(filename) + "が読み取り専用のため出品記録を書き込めません。" +
               "読み取り専用を解除して下さい" + glb_retry_note;
    }
    return std::nullopt;
}

// The history holds new_id as the new product ID of some line.
std::optional<bool> history_holds(const std::string& new_id, std::string& failure) {
    const csv_read_result history = read_csv(glb_history_path);
    if (!history.ok) {
        failure = read_failure_text(history) + glb_retry_note;
        return std::nullopt;
    }
    for (const csv_record& line : history.records)
        if (line.size() > 2 && line[2] == new_id)
            return true;
    return false;
}

std::optional<std::string> write_history(const csv_record& line) {
    std::string failure;
    const std::optional<bool> held = history_holds(line.at(2), failure);
    if (!held)
        return failure;
    if (*held)
        return std::nullopt;
    if (auto hold = hold_message(glb_history_path))
        return hold;
    if (!append_plain_line(glb_history_path, line, glb_line_break))
        return held_message(glb_history_path);
    return std::nullopt;
}

// The served file with line added, unless it holds its bought ID already (so it is
// written exactly once); rewritten whole or not at all.
std::optional<std::string> write_served(const csv_record& line) {
    if (line.empty())
        return std::nullopt;
    std::error_code error;
    csv_records served;
    if (std::filesystem::exists(fs_path(relist_served_path()), error)) {
        const csv_read_result kept = read_csv(relist_served_path(), text_encoding::utf8);
        if (!kept.ok)
            return read_failure_text(kept) + glb_retry_note;
        served = kept.records;
    }
    for (const csv_record& record : served)
        if (!record.empty() && record[0] == line.at(0))
            return std::nullopt;
    if (auto hold = hold_message(relist_served_path()))
        return hold;
    served.push_back(line);
    if (!write_csv(relist_served_path(), served, text_encoding::utf8).ok)
        return held_message(relist_served_path());
    return std::nullopt;
}

std::optional<std::string> write_book_row(const csv_record& row) {
    if (auto hold = hold_message(glb_shuppin_path))
        return hold;
    csv_read_result book = read_csv(glb_shuppin_path);
    if (!book.ok)
        return read_failure_text(book) + glb_retry_note;
    // Only the columns the fresh listing changed: the seller may have edited the row
    // since the round read it (a count set to 0, a memo), and that edit stands.
    update_list(book.records, row, col_id, relist_changed_columns);
    const csv_write_result written = write_csv(glb_shuppin_path, book.records);
    if (!written.ok)
        return written.bad_char.empty() ? held_message(glb_shuppin_path)
                                        : write_failure_text(glb_shuppin_path, written);
    return std::nullopt;
}

} // namespace

std::string relist_served_path() {
    return glb_root_path + "/relist_served.csv";
}

csv_record served_record(const std::string& bought_id, const std::string& new_id, wall_time t) {
    return {bought_id, new_id, clock_text("%Y-%m-%d %H:%M:%S", t)};
}

std::optional<std::map<std::string, std::string>> served_listings() {
    std::map<std::string, std::string> served;
    std::error_code error;
    if (!std::filesystem::exists(fs_path(relist_served_path()), error))
        return served;
    const csv_read_result kept = read_csv(relist_served_path(), text_encoding::utf8);
    if (!kept.ok)
        return std::nullopt;
    for (const csv_record& record : kept.records)
        if (record.size() >= 2 && !record[0].empty())
            served.emplace(record[0], record[1]);
    return served;
}

std::string relist_pending_path() {
    return glb_root_path + "/relist_pending.csv";
}

bool relist_pending_save(const relist_record& record) {
    csv_records kept = {record.history, record.row};
    if (!record.served.empty())
        kept.push_back(record.served);
    return write_csv(relist_pending_path(), kept, text_encoding::utf8).ok;
}

std::optional<relist_record> relist_pending_load() {
    std::error_code error;
    if (!std::filesystem::exists(fs_path(relist_pending_path()), error))
        return std::nullopt;
    const csv_read_result kept = read_csv(relist_pending_path(), text_encoding::utf8);
    const std::size_t lines = kept.records.size();
    const std::optional<csv_record> row =
        kept.ok && (lines == 2 || lines == 3) ? book_row_of(kept.records[1]) : std::nullopt;
    if (!row || kept.records[0].size() < 3 || (lines == 3 && kept.records[2].size() < 3)) {
        trace("保留中の出品記録を読み込めませんでした");
        return std::nullopt;
    }
    return relist_record{kept.records[0], *row, lines == 3 ? kept.records[2] : csv_record{}};
}

std::optional<std::string> relist_record_write(const relist_record& record) {
    if (auto failure = write_history(record.history))
        return failure;
    if (auto failure = write_served(record.served))
        return failure;
    return write_book_row(record.row);
}

void relist_record_until_written(const relist_record& record) {
    while (const auto failure = relist_record_write(record)) {
        notice_raise(notice_cause::file_held, *failure);
        report_write();
        clock_sleep_seconds(60);
    }
    notice_clear(notice_cause::file_held);
    std::error_code error;
    std::filesystem::remove(fs_path(relist_pending_path()), error);
}

void relist_pending_apply() {
    if (const auto record = relist_pending_load()) {
        echo("前回書き込めなかった出品記録を書き込みます:" + record->history.at(2));
        relist_record_until_written(*record);
    }
}
