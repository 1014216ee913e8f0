#pragma once
// The safety records (book/safety_records.h) exist so that nothing is listed twice, so
// they never fail open: one that cannot be read or written stops listing, and only
// listing, until it can be again. These make the message that names the record, says
// what is wrong and what to do, and keeps a copy of an unreadable record beside it.
#include <optional>
#include <string>

// A record that cannot be read, why naming it (a copy is kept beside it).
std::string record_unreadable(const std::string& path, const std::string& why);
// A record that cannot be written; why says what is wrong and what to do.
std::string record_unwritable(const std::string& path, const std::string& why);
