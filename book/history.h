#pragma once
// The relisting history history.csv: its header, its line and what its columns hold,
// its creation at start-up and the counts taken from it. Shift_JIS, one plain line per
// fresh listing; the file only grows.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "book/csv_text.h"

// Columns of a history line, counted from 0.
inline constexpr std::size_t hist_day = 0;    // 自動出品日付, "%Y%m%d"
inline constexpr std::size_t hist_time = 1;   // 自動出品日時, "%Y%m%d %H:%M"
inline constexpr std::size_t hist_new_id = 2; // 新商品ID
inline constexpr std::size_t hist_url = 3;    // 新商品URL
inline constexpr std::size_t history_columns = 4;

// "自動出品日付,自動出品日時,新商品ID,新商品URL".
extern const csv_record history_header;

// The history line of a fresh listing new_id made at t, whose public page is url.
csv_record history_line(wall_time t, const std::string& new_id, const std::string& url);

// Start-up: the data folder's folders (startup_create_folders), then a history holding
// only its header when it is missing; an existing one is left as it is. None when done,
// else the system's reason.
std::optional<std::string> startup_create_files();

// Lines of the history dated day_text ("%Y%m%d"); the header and blank records never
// count.
int history_day_count(const csv_records& history, std::string_view day_text);

// Some line of the history names new_id as its fresh listing.
bool history_names(const csv_records& history, std::string_view new_id);
