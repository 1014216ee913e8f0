/*
 * Sends a message to standard output, the day log and the window's status line. echo reads the
 * clock once and passes that time to all three, calling trace, log_add and ui_set_status in this
 * order. A mutex keeps trace lines from different threads apart.
 */
#include "base/status.h"

#include "base/paths.h"
#include "base/ui.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>

namespace {

std::mutex glb_trace_mutex;

// The day log of the date of t.
std::string log_file_path(wall_time t) {
    return day_log_path(clock_day_text(t));
}

} // namespace

std::string day_log_path(const std::string& day_text) {
    return glb_log_path + "/log_" + day_text + ".txt";
}

void trace(const std::string& text) {
    std::lock_guard lock(glb_trace_mutex);
    std::cout << text << std::endl;
}

std::string log_entry_time(wall_time t) {
    std::string text = clock_text("%Y-%m-%d %H:%M:%S", t);
    // The remainder is negative for times before the epoch, hence the correction: a count of -1
    // gives 999999.
    auto micros = t.time_since_epoch().count() % 1000000;
    if (micros < 0)
        micros += 1000000;
    if (micros != 0) {
        // Exactly a point, six digits and the closing zero.
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
        text += buf;
    }
    return text;
}

std::string log_lines(std::string_view x, std::string_view line_break) {
    std::string lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = x.find('\n', at);
        std::string_view line = x.substr(at, end == std::string_view::npos ? end : end - at);
        // Only a CR directly before an LF is dropped; one at the very end of x stays. With "\n" as
        // the line break, "a\r\nb" becomes "a\nb\n", and an empty x becomes a single line break.
        if (line.ends_with('\r') && end != std::string_view::npos)
            line.remove_suffix(1);
        lines.append(line).append(line_break);
        if (end == std::string_view::npos)
            return lines;
        at = end + 1;
    }
}

void log_add(const std::string& x) {
    // Binary mode, because log_lines has already written the line breaks; text mode on Windows
    // would turn CR LF into CR CR LF.
    std::ofstream out(fs_path(log_file_path(clock_now())), std::ios::binary | std::ios::app);
    out << log_lines(x, glb_line_break);
}

void echo(const std::string& log_text, int log_insert) {
    const wall_time now = clock_now();
    const std::string shown = clock_text("%m/%d %H:%M:%S", now);
    trace("[" + shown + "]" + log_text);
    if (log_insert == 1)
        log_add(log_entry_time(now) + "," + log_text);
    // Comes last because it throws job_end once the window is closed; by then the message is
    // already traced and logged.
    ui_set_status(shown + " " + log_text, log_insert == 1);
}

void user_sleep() {
    clock_sleep_seconds(3);
}
