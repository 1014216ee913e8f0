/*
 * Keeps the record in memory and in the CSV file that glb_data.relist_unsold names, one line per
 * listing, day of cuts or pending delete. Reading is all or nothing: take_line must accept each
 * line, and the first it refuses makes the result unreadable with an empty record. Times cross as
 * whole seconds since the epoch. Changes made through unsold_listing_of stay in memory until
 * unsold_record_write replaces the file.
 */
#include "book/unsold_record.h"

#include "base/paths.h"

#include <algorithm>

namespace {

// Digits only, so a sign or a blank is refused. With at most 18 of them the largest value,
// 999999999999999999, fits a long long and stoll cannot throw.
std::optional<long long> count_of(std::string_view text) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(std::string(text));
}

// A time of the record: seconds since the epoch up to the end of year 9999. A larger one
// is no time the clock can give, and would overflow once taken as one.
std::optional<long long> time_count_of(std::string_view text) {
    const auto seconds = count_of(text);
    if (!seconds || *seconds > 253'402'300'799)
        return std::nullopt;
    return seconds;
}

// Fractions are cut off: 12.9 s is written as "12". The time must not lie before the epoch, since
// count_of takes no minus sign.
std::string seconds_text(wall_time t) {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

wall_time time_of(long long seconds) {
    return wall_time(std::chrono::seconds(seconds));
}

// Takes one line into the record; false when it is not one of the three kinds whole.
bool take_line(const csv_record& line, unsold_record& record) {
    // The size is tested first, so the fields indexed after it exist.
    if (line.size() == 5 && line[0] == "listing" && unsold_id_usable(line[1]) &&
        unsold_id_usable(line[2])) {
        const auto on_sale = time_count_of(line[3]);
        const auto last_change = time_count_of(line[4]);
        if (!on_sale || !last_change)
            return false;
        record.listings.push_back(
            {std::string(line[1]), std::string(line[2]), time_of(*on_sale), time_of(*last_change)});
        return true;
    }
    // Eight digits are asked for, not a real calendar date.
    if (line.size() == 3 && line[0] == "cuts" && line[1].size() == 8 && count_of(line[1])) {
        const auto count = count_of(line[2]);
        // The limit also keeps the cast to int in range.
        if (!count || *count > 1'000'000)
            return false;
        // A day that appears twice keeps the later count.
        record.cuts_by_day[std::string(line[1])] = static_cast<int>(*count);
        return true;
    }
    if (line.size() == 4 && line[0] == "delete" && unsold_id_usable(line[1]) &&
        unsold_id_usable(line[2]) && unsold_id_usable(line[3])) {
        record.deletes.push_back(
            {std::string(line[1]), std::string(line[2]), std::string(line[3])});
        return true;
    }
    return false;
}

} // namespace

bool unsold_id_usable(std::string_view text) {
    return !text.empty() && text.find_first_of(" ,\r\n\"") == std::string_view::npos;
}

unsold_read unsold_record_read() {
    const std::string path = glb_data.relist_unsold;
    const record_file_read read = record_file_read_whole(path);
    // Any other state is passed on as it is, so an absent file stays distinct from an unreadable
    // one.
    if (read.state != record_state::read)
        return {read.state, {}, read.why};
    unsold_read result{record_state::read, {}, ""};
    // Lines taken before a refused one are dropped with result. The message counts from one: a
    // fault in records[0] is named as 1.
    for (std::size_t n = 0; n < read.records.size(); ++n)
        if (!take_line(read.records[n], result.record))
            return {record_state::unreadable,
                    {},
                    file_name_of(path) + "の" + std::to_string(n + 1) +
                        "件目の記録が正しくありません"};
    return result;
}

std::optional<std::string> unsold_record_write(const unsold_record& record) {
    csv_records lines;
    for (const unsold_listing& l : record.listings)
        lines.push_back({"listing", l.row_id, l.listing_id, seconds_text(l.on_sale),
                         seconds_text(l.last_change)});
    for (const auto& [day, count] : record.cuts_by_day)
        lines.push_back({"cuts", day, std::to_string(count)});
    for (const unsold_delete& d : record.deletes)
        lines.push_back({"delete", d.row_id, d.old_id, d.new_id});
    return record_file_write(glb_data.relist_unsold, lines);
}

// The pointer goes into record.listings, so adding or removing listings can leave it dangling.
unsold_listing* unsold_listing_of(unsold_record& record, const std::string& row_id) {
    const auto found = std::ranges::find(record.listings, row_id, &unsold_listing::row_id);
    return found == record.listings.end() ? nullptr : &*found;
}
