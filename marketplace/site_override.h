#pragma once
// The page settings file: "name=value" lines in the data folder that replace entries of
// the page table (site.h) by name, so that a page the marketplace changed can be followed
// the same day without a new build. Read at start-up, before any job reads a page, and
// again when it has changed, before a round or a page check.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The largest file read: many times what the whole table takes.
inline constexpr size_t site_override_largest = 256 * 1024;

// Applies a page settings text (UTF-8, a byte order mark allowed; "#" begins a comment
// line; space around names and values is left out) and returns the status messages it
// calls for: a malformed text changes nothing and gets one message; the unknown names
// get one message in all (the first few named, all counted) and the rest still applies;
// the names changed get one message.
std::vector<std::string> site_override_apply(std::string_view text);

// Reads the page settings file of the data folder, when there is one, applies it and
// shows the messages on the status line. Anything there but a plain file (a folder, a
// pipe), or a file larger than site_override_largest, is refused with a message. From
// then on, an entry the browser refuses as no valid CSS selector is named once on the
// status line, with the file, and the pages that use it do not read.
void site_override_load();

// Reads the file again when it changed since it was last read (written, added, removed):
// the table becomes the built-in one corrected by the file as it stands now, and the
// status line says which entries changed. False, and nothing done, when it did not change.
// Only on the job thread, between page readings.
bool site_override_refresh();
