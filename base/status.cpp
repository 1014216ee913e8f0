#include "base/status.h"

#include "base/paths.h"
#include "base/ui.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>

namespace {

std::mutex glb_trace_mutex;

// The day log of the date of t.
std::string log_file_path(wall_time t) {
    return day_log_path(clock_text("%Y%m%d", t));
}

bool digits_at(std::string_view line, std::size_t at, std::size_t count) {
    if (line.size() < at + count)
        return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (line[i] < '0' || line[i] > '9')
            return false;
    return true;
}

// The length of the entry time that begins line, up to the comma; 0 when line continues
// the entry before it.
std::size_t entry_time_length(std::string_view line) {
    static constexpr std::string_view shape = "0000-00-00 00:00:00";
    if (line.size() <= shape.size())
        return 0;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '0' ? (line[i] < '0' || line[i] > '9') : line[i] != shape[i])
            return 0;
    std::size_t end = shape.size();
    if (line[end] == '.' && digits_at(line, end + 1, 6))
        end += 7;
    return end < line.size() && line[end] == ',' ? end : 0;
}

// The whole log in one read, as large as the file is now.
std::string whole_log(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace

std::string day_log_path(const std::string& day_text) {
    return glb_log_path + "/log_" + day_text + ".txt";
}

void day_log_each(const std::string& day_text,
                  const std::function<void(std::string_view time, std::string_view text)>& each) {
    const std::string log = whole_log(day_log_path(day_text));
    const std::string_view all = log;
    std::string_view time, text; // the entry read so far
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (const std::size_t length = entry_time_length(line)) {
            if (!time.empty())
                each(time, text);
            time = line.substr(0, length);
            text = line.substr(length + 1);
        } else if (!time.empty()) {
            // The entry's text runs on: one view from its start to this line's end.
            text = all.substr(static_cast<std::size_t>(text.data() - all.data()),
                              static_cast<std::size_t>(line.data() + line.size() - text.data()));
        }
        start = end + 1;
    }
    if (!time.empty())
        each(time, text);
}

void trace(const std::string& text) {
    std::lock_guard lock(glb_trace_mutex);
    std::cout << text << std::endl;
}

std::string log_entry_time(wall_time t) {
    std::string text = clock_text("%Y-%m-%d %H:%M:%S", t);
    auto micros = t.time_since_epoch().count() % 1000000;
    if (micros < 0)
        micros += 1000000;
    if (micros != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
        text += buf;
    }
    return text;
}

void log_add(const std::string& x) {
    std::ofstream out(fs_path(log_file_path(clock_now())), std::ios::binary | std::ios::app);
    out << x << glb_line_break;
}

void echo(const std::string& log_text, int log_insert) {
    const wall_time now = clock_now();
    const std::string shown = clock_text("%m/%d %H:%M:%S", now);
    trace("[" + shown + "]" + log_text);
    if (log_insert == 1)
        log_add(log_entry_time(now) + "," + log_text);
    ui_set_status(shown + " " + log_text, log_insert == 1);
}

void user_sleep() {
    clock_sleep_seconds(3);
}
