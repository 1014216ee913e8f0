#pragma once
// Status messages: the status line, a trace line on standard output and the day log.
#include <string>
#include <string_view>

#include "base/clock.h"

// Shows one message: trace "[{time}]{text}", status text "{time} {text}", and, when
// log_insert is 1, an entry in the day log.
void echo(const std::string& log_text, int log_insert = 1);

// Appends x and a line break to the day log of the current date, each line of x ending
// as the file's lines do (log_lines).
void log_add(const std::string& x);

// x as lines of a file whose lines end in line_break: each of its line breaks (LF or
// CR LF) written as line_break, and line_break after its last line.
std::string log_lines(std::string_view x, std::string_view line_break);

// The day log of day_text ("%Y%m%d").
std::string day_log_path(const std::string& day_text);

// A diagnostic line on standard output; never shown, never logged.
void trace(const std::string& text);

// The day log entry time: "YYYY-MM-DD HH:MM:SS", then ".ffffff" unless that is zero.
std::string log_entry_time(wall_time t);

// The pause between browser actions: 3 seconds.
void user_sleep();
