/*
 * Builds the lines of the relisting history, creates its file at start-up and answers questions
 * about records already parsed. history_line, the header and both lookups rely on the same column
 * order.
 */
#include "book/history.h"

#include "base/paths.h"
#include "book/text_codec.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

const csv_record history_header = {"自動出品日付", "自動出品日時", "新商品ID", "新商品URL"};

csv_record history_line(wall_time t, const std::string& new_id, const std::string& url) {
    csv_record line(history_columns);
    line.set(hist_day, clock_day_text(t));
    line.set(hist_time, clock_text("%Y%m%d %H:%M", t));
    line.set(hist_new_id, new_id);
    line.set(hist_url, url);
    return line;
}

std::optional<std::string> startup_create_files() {
    // The folders come first: opening a file for writing creates the file but no folder.
    if (auto failed = startup_create_folders())
        return failed;
    if (!std::filesystem::exists(fs_path(glb_history_path))) {
        std::string header = plain_line(history_header);
        header.pop_back(); // plain_line's LF: the history's lines end as the platform's do
        std::ofstream out(fs_path(glb_history_path), std::ios::binary);
        out << encode_text(header, unencodable::fail).bytes << glb_line_break;
    }
    return std::nullopt;
}

int history_day_count(const csv_records& history, std::string_view day_text) {
    return static_cast<int>(std::count_if(history.begin(), history.end(), [&](const auto& r) {
        // The size is tested before the column is read, so a blank or short record is skipped
        // instead of being indexed past its end.
        return r.size() > hist_day && r[hist_day] == day_text;
    }));
}

bool history_names(const csv_records& history, std::string_view new_id) {
    return std::any_of(history.begin(), history.end(), [&](const csv_record& line) {
        // The ID must match in full and untrimmed.
        return line.size() > hist_new_id && line[hist_new_id] == new_id;
    });
}
