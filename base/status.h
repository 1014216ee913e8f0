#pragma once
// Status messages: the status line, a trace line on standard output and the day log.
#include <functional>
#include <string>
#include <string_view>

#include "base/clock.h"

// Shows one message: trace "[{time}]{text}", status text "{time} {text}", and, when
// log_insert is 1, an entry in the day log.
void echo(const std::string& log_text, int log_insert = 1);

// Appends x and a line break to the day log of the current date.
void log_add(const std::string& x);

// The day log of day_text ("%Y%m%d").
std::string day_log_path(const std::string& day_text);

// Calls each with every entry of the day log of day_text, in the order written: its time as
// written ("YYYY-MM-DD HH:MM:SS", maybe ".ffffff") and its message, whose line breaks
// continue on the lines that follow the entry's own. A missing log has no entries. The
// views live only during the call.
void day_log_each(const std::string& day_text,
                  const std::function<void(std::string_view time, std::string_view text)>& each);

// A diagnostic line on standard output; never shown, never logged.
void trace(const std::string& text);

// The day log entry time: "YYYY-MM-DD HH:MM:SS", then ".ffffff" unless that is zero.
std::string log_entry_time(wall_time t);

// The pause between browser actions: 3 seconds.
void user_sleep();
