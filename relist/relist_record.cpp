/*
 * Writes the record of a fresh listing into the history, the served file and the listing book, and
 * keeps it in a pending file until they have taken it. Each writer returns none on success or the
 * message to show, and can be repeated: the two that add lines first look for their ID, and the
 * book gets the same columns again. relist_record_fresh saves, writes and removes the record for a
 * new listing; relist_pending_apply finishes one left by an earlier run. The served file is also
 * read back to restore book rows that a spreadsheet saved over, and is pruned of old lines.
 */
#include "relist/relist_record.h"

#include "base/clock.h"
#include "base/notice.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/event_log.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "book/write_trouble.h"
#include "relist/hold.h"
#include "relist/relist_rules.h"
#include "relist/report.h"
#include "relist/safety_trouble.h"
#include "relist/unconfirmed.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

const char* const glb_retry_note = "(1分後に再試行します)";

// What keeps the file from taking the record now (a spreadsheet holding it, a read-only
// mark, a full disk, a folder that refuses writes), as the message to show.
std::optional<std::string> hold_message(const std::string& filename) {
    const write_trouble trouble = write_trouble_of(filename);
    if (trouble == write_trouble::none)
        return std::nullopt;
    if (trouble == write_trouble::read_only)
        return file_name_of(filename) + "が読み取り専用のため出品記録を書き込めません。" +
               "読み取り専用を解除して下さい" + glb_retry_note;
    return file_name_of(filename) + "に出品記録を書き込めません。" +
           write_trouble_text(filename, trouble) + glb_retry_note;
}

// A write of the file failed: what kept it, when it can be seen.
std::string held_message(const std::string& filename) {
    return hold_message(filename).value_or(file_name_of(filename) + "に出品記録を書き込めません" +
                                           glb_retry_note);
}

// The history holds new_id as the new product ID of some line.
std::optional<bool> history_holds(std::string_view new_id, std::string& failure) {
    const csv_read_result history = read_csv(glb_history_path);
    if (!history.ok) {
        failure = read_failure_text(history) + glb_retry_note;
        return std::nullopt;
    }
    return history_names(history.records, new_id);
}

std::optional<std::string> write_history(const csv_record& line) {
    std::string failure;
    const std::optional<bool> held = history_holds(line.at(hist_new_id), failure);
    if (!held)
        return failure;
    // Looked up before hold_message, so a line already there counts as success even while the file
    // is held or read-only.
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
    // A record may come without a served line; then there is nothing to add and the next file is
    // written.
    if (line.empty())
        return std::nullopt;
    std::error_code error;
    csv_records served;
    // A missing file starts an empty list, but an unreadable one stops here: the whole file is
    // rewritten below, and going on would lose the lines it holds.
    if (std::filesystem::exists(fs_path(glb_data.relist_served), error)) {
        const csv_read_result kept = read_csv(glb_data.relist_served, text_encoding::utf8);
        if (!kept.ok)
            return read_failure_text(kept) + glb_retry_note;
        served = kept.records;
    }
    // Compared by the bought ID alone, so a purchase keeps its first line even if the new ID
    // differs.
    for (const csv_record& record : served)
        if (!record.empty() && record[0] == line.at(0))
            return std::nullopt;
    if (auto hold = hold_message(glb_data.relist_served))
        return hold;
    served.push_back(line);
    if (!write_csv(glb_data.relist_served, served, text_encoding::utf8).ok)
        return held_message(glb_data.relist_served);
    return std::nullopt;
}

std::optional<std::string> write_book_row(const csv_record& row) {
    if (auto hold = hold_message(glb_shuppin_path))
        return hold;
    // Read again at each try, since the book may have been edited during the minute between two
    // tries.
    csv_read_result book = read_csv(glb_shuppin_path);
    if (!book.ok)
        return read_failure_text(book) + glb_retry_note;
    // Only the columns the fresh listing changed: the seller may have edited the row
    // since the round read it (a count set to 0, a memo), and that edit stands.
    csv_records records = book.records;
    update_list(records, row, col_id, relist_changed_columns);
    const csv_write_result written = write_csv(glb_shuppin_path, records, book);
    // A write that names a bad character gets a message of its own, because closing another
    // program would not cure it.
    if (!written.ok)
        return written.bad_char.empty() ? held_message(glb_shuppin_path)
                                        : write_failure_text(glb_shuppin_path, written);
    return std::nullopt;
}

// The pending record as this round writes it: the history line's fields, the new ID in
// the row's col_current_id and at the end of its col_id_history, a row the book can take,
// and the served line's bought and new IDs when there is one (earlier versions kept
// none).
std::optional<relist_record> pending_record_sound(const relist_record& r) {
    // The size is checked before the field is read; a history line of another length leaves id
    // empty and is refused below.
    const std::string_view id =
        r.history.size() == history_columns ? r.history[hist_new_id] : std::string_view();
    const std::optional<csv_record> row = book_row_of(r.row);
    // All parts must name the same new listing. For new ID B bought as A: col_current_id is B,
    // col_id_history ends in B, and the served line is A, B, time. A record mixed from two
    // listings would otherwise point the book's row at the wrong one.
    if (id.empty() || !row || (*row)[col_current_id] != id ||
        !(*row)[col_id_history].ends_with(id) ||
        (!r.served.empty() && (r.served.size() < 3 || r.served[1] != id)))
        return std::nullopt;
    return relist_record{r.history, *row, r.served};
}

} // namespace

// served_prune compares this time as text, so its form and fixed width must stay as they are.
csv_record served_record(const std::string& bought_id, const std::string& new_id, wall_time t) {
    return {bought_id, new_id, clock_text("%Y-%m-%d %H:%M:%S", t)};
}

// A missing file gives an empty map, nothing served yet, while an unreadable one gives none;
// callers must keep the two apart. For a bought ID found twice, emplace keeps the first line.
std::optional<std::map<std::string, std::string>> served_listings() {
    std::map<std::string, std::string> served;
    std::error_code error;
    if (!std::filesystem::exists(fs_path(glb_data.relist_served), error))
        return served;
    const csv_read_result kept = read_csv(glb_data.relist_served, text_encoding::utf8);
    if (!kept.ok)
        return std::nullopt;
    for (const csv_record& record : kept.records)
        if (record.size() >= 2 && !record[0].empty())
            served.emplace(record[0], record[1]);
    return served;
}

void served_prune(const csv_records& book, wall_time now) {
    std::error_code error;
    if (!std::filesystem::exists(fs_path(glb_data.relist_served), error))
        return;
    const csv_read_result kept = read_csv(glb_data.relist_served, text_encoding::utf8);
    if (!kept.ok)
        return;
    const std::string cutoff =
        clock_text("%Y-%m-%d %H:%M:%S", now - std::chrono::weeks(served_kept_weeks));
    // Searches inside the cells, since col_id_history can hold several IDs in one. A chance match
    // within a longer text only keeps a line longer than needed.
    const auto named = [&](std::string_view id) {
        return std::ranges::any_of(book, [&](const csv_record& row) {
            return std::ranges::any_of(row, [&](std::string_view cell) {
                return cell.find(id) != std::string_view::npos;
            });
        });
    };
    // A time text of the served line's form sorts as the time does: a fixed width, the
    // largest unit first.
    const auto dated_before_cutoff = [&](std::string_view time) {
        const std::string_view form = "0000-00-00 00:00:00";
        if (time.size() != form.size() || time >= cutoff)
            return false;
        for (std::size_t i = 0; i < form.size(); ++i)
            if (form[i] == '0' ? std::isdigit(static_cast<unsigned char>(time[i])) == 0
                               : time[i] != form[i])
                return false;
        return true;
    };
    csv_records still;
    // One reason is enough to keep a line. The empty ID is tested before named, which would find
    // it in every cell, and the search through the whole book comes last.
    for (const csv_record& line : kept.records)
        if (line.size() < 3 || line[0].empty() || !dated_before_cutoff(line[2]) || named(line[0]))
            still.push_back(line);
    // With nothing dropped the file is left alone, so most rounds need no write.
    if (still.size() == kept.records.size())
        return;
    if (!write_csv(glb_data.relist_served, still, text_encoding::utf8).ok)
        trace("relist_served.csvの古い記録を削除できませんでした");
}

namespace {

// col_relist_time of each fresh listing in the history: "%Y%m%d %H:%M" as "%m/%d %H:%M".
std::map<std::string, std::string> made_times_of_history() {
    std::map<std::string, std::string> times;
    const csv_read_result history = read_csv(glb_history_path);
    for (const csv_record& line : history.records) {
        // The length of 14 and the space at position 8 ensure that the cuts below stay within the
        // text: month at 4, day at 6, time from 9.
        if (line.size() <= hist_new_id || line[hist_time].size() != 14 || line[hist_time][8] != ' ')
            continue;
        const std::string_view t = line[hist_time];
        std::string& time = times[std::string(line[hist_new_id])];
        time.append(t.substr(4, 2)).append("/").append(t.substr(6, 2)).append(" ");
        time.append(t.substr(9, 5));
    }
    return times;
}

} // namespace

std::vector<std::string> relist_restore_saved_over(csv_records& book) {
    std::vector<std::string> told;
    const std::optional<std::map<std::string, std::string>> served = served_listings();
    // Without served lines no row can be recognised as saved over, so the book is left as it was
    // read.
    if (!served || served->empty())
        return told;
    for (saved_over_row& r : saved_over_rows(book, *served, made_times_of_history())) {
        std::string ids;
        for (const std::string& id : r.fresh_ids)
            ids += (ids.empty() ? "" : ",") + id;
        // index counts from 0 and the message from 1: index 4 is told as row 5.
        const std::string row_text = "出品CSVの" + std::to_string(r.index + 1) + "行目(" +
                                     std::string(r.row[col_id]) +
                                     ")は、表計算ソフトで再出品前の内容のまま"
                                     "保存されていました。";
        if (const auto failure = write_book_row(r.row))
            told.push_back(row_text + "再出品した商品(" + ids +
                           ")を書き戻せないため、次のループで書き戻します:" + *failure);
        else
            told.push_back(row_text + "再出品した商品(" + ids +
                           ")と自動出品実績をツールの記録から書き戻しました");
        // Done after a failed write too, so this round works with the live listing. The row is
        // moved only here, after its last use above.
        book[r.index] = std::move(r.row);
    }
    return told;
}

std::optional<std::string> relist_pending_save(const relist_record& record) {
    const pending_read there = pending_record_read();
    // A file that is there but unreadable blocks as well, since it may hold a listing recorded
    // nowhere else.
    if (there.state != record_state::absent)
        return record_unwritable(glb_data.relist_pending,
                                 "書き込まれていない前の出品記録が残っています");
    if (auto why = pending_record_write(record))
        return record_unwritable(glb_data.relist_pending, *why);
    return std::nullopt;
}

// Both fields empty means there is no pending file. A record that reads well but whose parts
// disagree is reported as trouble, and is neither written nor removed.
pending_load relist_pending_load() {
    const pending_read kept = pending_record_read();
    if (kept.state == record_state::absent)
        return {};
    if (kept.state == record_state::read)
        if (auto record = pending_record_sound(kept.record))
            return {record, std::nullopt};
    const std::string why =
        kept.state == record_state::read ? "relist_pending.csvの記録が正しくありません" : kept.why;
    return {std::nullopt, record_unreadable(glb_data.relist_pending, why)};
}

// Stops at the first failure, and a retry starts from the top. With the book held open, the first
// try adds the history and served lines and returns the book's message; the next finds both lines
// there and writes just the row.
std::optional<std::string> relist_record_write(const relist_record& record) {
    if (auto failure = write_history(record.history))
        return failure;
    if (auto failure = write_served(record.served))
        return failure;
    return write_book_row(record.row);
}

// Each minute until written, the loop holding meanwhile: each try names the file to close
// and the report the next try; then the round goes on.
void relist_record_until_written(const relist_record& record) {
    const std::optional<std::string> failure = relist_record_write(record);
    if (failure)
        hold_rechecking({.cause = notice_cause::file_held,
                         .every_seconds = 60,
                         .telling = hold_telling::each_recheck,
                         .trouble_now = [&] { return relist_record_write(record); }},
                        *failure);
    // Cleared on the first success as well, so a notice left by an earlier hold does not stay.
    notice_clear(notice_cause::file_held);
    if (!failure)
        return;
    // Reached only after a hold, whose end is logged and whose state in the report is set back to
    // running.
    event_hold(event_kind::hold_ended, notice_cause::file_held, "出品の記録を書き込みました");
    report_loop_state({.phase = loop_phase::running,
                       .words = "出品の記録を書き込みました",
                       .until = std::nullopt,
                       .failed = false,
                       .next_write = clock_now() + report_attempt_bound});
}

std::optional<std::string> relist_pending_remove() {
    if (auto why = pending_record_remove())
        return record_unwritable(glb_data.relist_pending, *why);
    return std::nullopt;
}

std::optional<std::string> relist_record_fresh(const relist_record& record,
                                               const std::string& attempt_id,
                                               const std::string& message) {
    const std::optional<std::string> unsaved = relist_pending_save(record);
    // Settled early only when the pending file holds the record. Otherwise the kept attempt is the
    // one trace of the listing should the program close before the files are written.
    std::optional<std::string> trouble = unsaved ? unsaved : unconfirmed_settle(attempt_id);
    // Shown before the writing, which can hold for minutes while a file is open elsewhere.
    if (!message.empty()) {
        echo(message);
        user_sleep();
    }
    relist_record_until_written(record);
    // When the save failed, the pending file is not removed: what lies there may be another
    // listing's record.
    const std::optional<std::string> after =
        unsaved ? unconfirmed_settle(attempt_id) : relist_pending_remove();
    return trouble ? trouble : after;
}

std::optional<std::string> relist_pending_apply() {
    const pending_load pending = relist_pending_load();
    // Returns none when there is no pending file, and the trouble when its record cannot be used.
    if (!pending.record)
        return pending.trouble;
    echo("前回書き込めなかった出品記録を書き込みます:" +
         std::string(pending.record->history.at(hist_new_id)));
    relist_record_until_written(*pending.record);
    // Removed only after the writing. If the program closes between the two, the next run applies
    // the record again, which adds no second line and sets the same columns in the book.
    return relist_pending_remove();
}
