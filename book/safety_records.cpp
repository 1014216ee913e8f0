/*
 * Keeps two small UTF-8 CSV records on disk, one of a pending relisting and one of the unconfirmed
 * attempts. Both go through record_file_read_whole and record_file_write, which share one size
 * limit, and the functions above them check the shape of each record. Reading keeps a missing file
 * apart from an unreadable one, and a single bad record makes the whole file unreadable. The write
 * and remove functions return nothing on success, else the text to show. keep_unreadable_copy sets
 * a damaged file's contents aside under another name.
 */
#include "book/safety_records.h"

#include "base/paths.h"
#include "book/listing_book.h"
#include "book/write_trouble.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

bool all_digits(std::string_view text) {
    // Any number of 18 digits is below the largest long long, which has 19, so the stoll and
    // stoull calls on checked fields cannot go out of range.
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string bad_record_text(const std::string& path, std::size_t n) {
    return file_name_of(path) + "の" + std::to_string(n) + "件目の記録が正しくありません";
}

std::optional<std::string> write_failure(const std::string& path) {
    // Gives the known cause when there is one, else a general text. The result is never empty, so
    // callers can return it directly as their failure.
    const std::string text = write_trouble_text(path, write_trouble_of(path));
    return text.empty() ? file_name_of(path) + "を書き換えられませんでした" : text;
}

std::optional<std::string> remove_file(const std::string& path) {
    std::error_code error;
    // Removing a file that is not there sets no error, so it counts as done.
    std::filesystem::remove(fs_path(path), error);
    if (error)
        return write_failure(path);
    return std::nullopt;
}

std::string joined_ids(const std::set<std::string>& ids) {
    std::string text;
    // The set yields the IDs sorted and without duplicates. An ID that held a space would come
    // back from split_ids as two.
    for (const std::string& id : ids)
        text += (text.empty() ? "" : " ") + id;
    return text;
}

std::set<std::string> split_ids(std::string_view text) {
    std::set<std::string> ids;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t space = text.find(' ', start);
        if (space == std::string_view::npos)
            space = text.size();
        // Skips the empty pieces between neighbouring spaces: "a  b" gives a and b, and an empty
        // text gives an empty set.
        if (space > start)
            ids.emplace(text.substr(start, space - start));
        start = space + 1;
    }
    return ids;
}

csv_record record_of(const unconfirmed_attempt& a) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(a.time.time_since_epoch());
    // The short form has three fields; attempt_of recognises it by that count alone, so the long
    // form must keep a different one.
    if (a.title_only)
        return {a.bought_id, std::to_string(seconds.count()), a.title};
    return {a.bought_id,
            std::to_string(seconds.count()),
            a.title,
            a.price,
            std::to_string(a.photos),
            a.category,
            a.explain,
            joined_ids(a.seen)};
}

std::optional<unconfirmed_attempt> attempt_of(const csv_record& record) {
    // Exactly 3 or 8 fields, a filled ID and a time in digits; anything else is refused rather
    // than guessed at.
    if ((record.size() != 3 && record.size() != 8) || record[0].empty() || !all_digits(record[1]))
        return std::nullopt;
    unconfirmed_attempt a;
    a.bought_id = record[0];
    a.time = wall_time(std::chrono::seconds(std::stoll(std::string(record[1]))));
    a.title = record[2];
    a.title_only = record.size() == 3;
    if (a.title_only)
        return a;
    // Checked before stoull, which would throw on a text without a number.
    if (!all_digits(record[4]))
        return std::nullopt;
    a.price = record[3];
    a.photos = static_cast<std::size_t>(std::stoull(std::string(record[4])));
    a.category = record[5];
    a.explain = record[6];
    a.seen = split_ids(record[7]);
    return a;
}

// The two plain files hold the same bytes; read a block at a time, since an unreadable
// record may be a huge one.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
    if (!in_a || !in_b)
        return false;
    std::string block_a(1 << 16, '\0'), block_b(1 << 16, '\0');
    while (in_a && in_b) {
        in_a.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
        in_b.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
        // The last, shorter block is compared by its real count, so what an earlier block left in
        // the buffers does not matter.
        if (in_a.gcount() != in_b.gcount() ||
            block_a.compare(0, static_cast<std::size_t>(in_a.gcount()), block_b, 0,
                            static_cast<std::size_t>(in_b.gcount())) != 0)
            return false;
    }
    // Both must have stopped at their end; a read error midway does not pass for equality.
    return in_a.eof() && in_b.eof();
}

} // namespace

record_file_read record_file_read_whole(const std::string& path) {
    std::error_code error;
    const bool there = std::filesystem::exists(fs_path(path), error);
    // Only a file known to be missing gives the default result. When the existence test itself
    // fails, the read below is tried and its failure is reported as unreadable.
    if (!there && !error)
        return {};
    const csv_read_result read = read_csv(path, text_encoding::utf8, safety_record_max_bytes);
    if (!read.ok)
        return {record_state::unreadable, {}, read_failure_text(read)};
    return {record_state::read, read.records, ""};
}

std::optional<std::string> record_file_write(const std::string& path, const csv_records& records) {
    // Refuses before writing what record_file_read_whole would later refuse to read, so an
    // oversized record does not replace a readable one.
    if (csv_format(records).size() > safety_record_max_bytes)
        return file_name_of(path) + "に書く記録が大きすぎます";
    if (!write_csv(path, records, text_encoding::utf8).ok)
        return write_failure(path);
    return std::nullopt;
}

pending_read pending_record_read() {
    const std::string path = glb_data.relist_pending;
    record_file_read read = record_file_read_whole(path);
    if (read.state != record_state::read)
        return {read.state, {}, read.why};
    const csv_records& r = read.records;
    // Two records, history and row, or three with served; pending_record_write leaves an empty
    // served out, and it comes back here as an empty record.
    if (r.size() != 2 && r.size() != 3)
        return {record_state::unreadable, {}, file_name_of(path) + "の記録の数が正しくありません"};
    // The first record is a line of the history, which has four columns.
    if (r[0].size() != 4)
        return {record_state::unreadable, {}, bad_record_text(path, 1)};
    return {record_state::read, {r[0], r[1], r.size() == 3 ? r[2] : csv_record{}}, ""};
}

std::optional<std::string> pending_record_write(const pending_record& record) {
    csv_records records = {record.history, record.row};
    if (!record.served.empty())
        records.push_back(record.served);
    return record_file_write(glb_data.relist_pending, records);
}

std::optional<std::string> pending_record_remove() {
    return remove_file(glb_data.relist_pending);
}

unconfirmed_read unconfirmed_attempts_read() {
    const std::string path = glb_data.relist_unconfirmed;
    record_file_read read = record_file_read_whole(path);
    if (read.state != record_state::read)
        return {read.state, {}, read.why};
    unconfirmed_read result{record_state::read, {}, ""};
    for (std::size_t n = 0; n < read.records.size(); ++n) {
        const std::optional<unconfirmed_attempt> a = attempt_of(read.records[n]);
        // One bad record fails the read, so a shortened list is not mistaken for the full one.
        // Records are counted from 1 in the text.
        if (!a)
            return {record_state::unreadable, {}, bad_record_text(path, n + 1)};
        result.attempts.push_back(*a);
    }
    return result;
}

std::optional<std::string>
unconfirmed_attempts_write(const std::vector<unconfirmed_attempt>& attempts) {
    // No attempts are stored as no file, not as an empty one.
    if (attempts.empty())
        return remove_file(glb_data.relist_unconfirmed);
    csv_records records;
    for (const unconfirmed_attempt& a : attempts)
        records.push_back(record_of(a));
    return record_file_write(glb_data.relist_unconfirmed, records);
}

std::optional<std::string> keep_unreadable_copy(const std::string& path) {
    const std::filesystem::path file = fs_path(path);
    std::error_code error;
    // A folder or a pipe in the file's place is never opened: a pipe would wait for a
    // writer.
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    const std::string stem = path_text(file.stem()) + "_unreadable_";
    // Looks for an earlier copy with the same contents, so repeated calls on one damaged file do
    // not pile up copies. The name and size are compared before the bytes, which is the costly
    // step.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        const std::string name = path_text(entry.path().filename());
        std::error_code size_error;
        if (name.starts_with(stem) && entry.is_regular_file(size_error) &&
            entry.file_size(size_error) == size && same_bytes(entry.path(), file))
            return name;
    }
    const std::string name =
        stem + clock_text("%Y%m%d_%H%M%S", clock_now()) + path_text(file.extension());
    // copy_file without options does not overwrite, so a name already taken within the same second
    // makes this fail and leaves the older copy alone.
    if (!std::filesystem::copy_file(file, file.parent_path() / fs_path(name), error))
        return std::nullopt;
    return name;
}
