/*
 * Turns typed events into lines of one bounded CSV file and reads them back. The event_listing,
 * event_price, event_hold and event_note helpers each fill a tool_event and hand it to
 * event_write, which stamps it, formats it with line_of, appends it and prunes the file.
 * event_log_read goes the other way: it takes the file's tail, parses it and lets event_read
 * refuse what is no event. Both directions share the name tables and the order of the eight
 * columns, so a change to either must suit both. glb_event_mutex guards the file and the failure
 * flag.
 */
#include "book/event_log.h"

#include "base/paths.h"
#include "base/status.h"
#include "book/csv_text.h"
#include "book/write_trouble.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

std::mutex glb_event_mutex;
bool glb_event_write_failed = false; // named already: the next failure says nothing

// Each enum's values with the names they are written under: one table, read both ways.
template <typename E> struct named_value {
    E value;
    std::string_view name; // of a literal, so its data() ends in a NUL
};

// These names are the file's format: after a name is changed here, value_in no longer finds it in
// lines already written, and event_read drops them. A kind without a row here is written as an
// empty name, which reads back as no event.
constexpr named_value<event_kind> glb_event_kind_names[] = {
    {event_kind::relisted, "relisted"},
    {event_kind::copy_found, "copy_found"},
    {event_kind::refreshed, "refreshed"},
    {event_kind::refresh_found, "refresh_found"},
    {event_kind::refresh_failed, "refresh_failed"},
    {event_kind::old_deleted, "old_deleted"},
    {event_kind::delete_failed, "delete_failed"},
    {event_kind::price_cut, "price_cut"},
    {event_kind::cut_failed, "cut_failed"},
    {event_kind::attempt_failed, "attempt_failed"},
    {event_kind::hold_began, "hold_began"},
    {event_kind::hold_ended, "hold_ended"},
    {event_kind::job_failed, "job_failed"},
    {event_kind::named_once, "named_once"},
};

// As with the kinds, a changed name loses old lines: event_read refuses the whole record when its
// cause is filled but unknown.
constexpr named_value<notice_cause> glb_notice_cause_names[] = {
    {notice_cause::listing_refused, "listing_refused"},
    {notice_cause::login_lost, "login_lost"},
    {notice_cause::failures_in_row, "failures_in_row"},
    {notice_cause::page_changed, "page_changed"},
    {notice_cause::file_held, "file_held"},
    {notice_cause::safety_records, "safety_records"},
    {notice_cause::book_unreadable, "book_unreadable"},
    {notice_cause::delete_failed, "delete_failed"},
    {notice_cause::copy_in_doubt, "copy_in_doubt"},
    {notice_cause::job_ended, "job_ended"},
};

template <typename E, std::size_t N>
const char* name_in(const named_value<E> (&table)[N], E value) {
    // A linear search by the value member. A value without a row gives "" rather than a null
    // pointer, so the result can go straight into a string.
    const auto found = std::ranges::find(table, value, &named_value<E>::value);
    return found == std::end(table) ? "" : found->name.data();
}

template <typename E, std::size_t N>
std::optional<E> value_in(const named_value<E> (&table)[N], std::string_view name) {
    // The match is exact, case included; an unknown name gives nullopt, which event_read takes as
    // a record to refuse.
    const auto found = std::ranges::find(table, name, &named_value<E>::name);
    return found == std::end(table) ? std::nullopt : std::optional<E>(found->value);
}

// A field on one line: a line break is written as "\n", a backslash as "\\".
std::string one_line(const std::string& text) {
    // Each event has to stay on one physical line, because tail_of cuts the file at line breaks
    // without looking at CSV quoting. A CR is dropped and not restored, so CR LF in a text comes
    // back as LF.
    std::string out;
    for (char c : text) {
        // The backslash is doubled so that a typed backslash followed by n stays apart from a real
        // line break: the first is written as two backslashes and n, the second as one backslash
        // and n.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Turns a field that one_line wrote back into its text, in place.
void undo_one_line(std::string& text) {
    std::size_t from = text.find('\\');
    if (from == std::string::npos)
        return; // most fields hold no backslash
    // Writes over the text it is reading: an escape takes two characters and gives one, so to
    // never overtakes from. For a, backslash, n, b the copy starts at index 1, puts a line break
    // there and b at 2, and the resize leaves 3 characters.
    std::size_t to = from;
    for (; from < text.size(); ++from) {
        // A backslash that ends the text has nothing to escape and is kept as it stands. After a
        // backslash, any character but n stands for itself.
        if (text[from] == '\\' && from + 1 < text.size()) {
            ++from;
            text[to++] = text[from] == 'n' ? '\n' : text[from];
        } else {
            text[to++] = text[from];
        }
    }
    text.resize(to);
}

std::string line_of(const tool_event& e) {
    // Fractions of a second are lost here. A time a second or more before the epoch would get a
    // minus sign, which event_read does not accept.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(e.time.time_since_epoch()).count();
    return csv_format({{std::to_string(seconds), event_kind_name(e.kind), one_line(e.listing),
                        one_line(e.fresh), one_line(e.price), one_line(e.old_price),
                        e.cause ? notice_cause_name(*e.cause) : "", one_line(e.text)}});
}

// Reads the event of a record into e; false for a record that is no event.
bool event_read(const csv_record& r, tool_event& e) {
    // At most 12 digits and nothing else, so the number fits a long long and the from_chars below
    // needs no check of its result.
    if (r.size() != 8 || r[0].empty() || r[0].size() > 12 ||
        !std::all_of(r[0].begin(), r[0].end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::optional<event_kind> kind = value_in(glb_event_kind_names, r[1]);
    if (!kind)
        return false;
    e.kind = *kind;
    // An empty column means an event without a cause and leaves e.cause unset. On a refusal here e
    // is already partly filled, so the caller has to discard it.
    if (!r[6].empty()) {
        e.cause = value_in(glb_notice_cause_names, r[6]);
        if (!e.cause)
            return false;
    }
    long long seconds = 0;
    std::from_chars(r[0].data(), r[0].data() + r[0].size(), seconds);
    e.time = wall_time(std::chrono::seconds(seconds));
    // Pairs each text member with its column; columns 0, 1 and 6 (time, kind, cause) were read
    // above. The numbers must match the order in line_of.
    for (const auto& [field, column] : {std::pair{&e.listing, 2},
                                        {&e.fresh, 3},
                                        {&e.price, 4},
                                        {&e.old_price, 5},
                                        {&e.text, 7}}) {
        field->assign(r[column]);
        undo_one_line(*field);
    }
    return true;
}

std::uintmax_t size_of(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(fs_path(path), error);
    // An error counts as size 0, so for a missing file prune has nothing to do and tail_of returns
    // an empty text.
    return error ? 0 : size;
}

// The last bytes of the file, at most `most`, from the start of a line on.
std::string tail_of(const std::string& path, std::uintmax_t most) {
    const std::uintmax_t size = size_of(path);
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in || size == 0)
        return "";
    // With a size of 1,100,000 and most at 524,288, reading starts at byte 575,712, which may lie
    // in the middle of a line.
    const std::uintmax_t from = size > most ? size - most : 0;
    in.seekg(static_cast<std::streamoff>(from));
    std::string bytes(static_cast<std::size_t>(size - from), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cuts the buffer to what was really read, so that a short read leaves no NUL bytes at its
    // end.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // The first piece may be half a line, so everything through the first line break goes; a start
    // that happens to fall on a whole line loses that line too. Without any line break nothing is
    // kept.
    if (from > 0) {
        const std::size_t line_start = bytes.find('\n');
        bytes.erase(0, line_start == std::string::npos ? bytes.size() : line_start + 1);
    }
    return bytes;
}

bool ends_in_line_break(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    // Seeking to one byte before the end fails for an empty file as well as for one that did not
    // open, so this one test covers both.
    if (!in.seekg(-1, std::ios::end))
        return true; // empty or missing
    char last = '\n';
    in.get(last);
    return last == '\n';
}

// Appends one line; a line left cut short by a forced end is closed first, so that it
// takes no whole event with it.
bool append_line(const std::string& path, const std::string& line) {
    const bool closed = ends_in_line_break(path);
    std::ofstream out(fs_path(path), std::ios::binary | std::ios::app);
    out << (closed ? "" : "\r\n") << line;
    // Closed before the state is tested, since buffered bytes may fail to reach the file only at
    // the flush.
    out.close();
    return static_cast<bool>(out);
}

// The oldest lines dropped once the file has passed its bound.
bool prune(const std::string& path) {
    // The bound is twice what is kept, so after a prune about half a mebibyte can be appended
    // before the file has to be rewritten again.
    if (size_of(path) <= event_log_max_bytes)
        return true;
    return write_whole_file(path, tail_of(path, event_log_kept_bytes));
}

} // namespace

const char* event_kind_name(event_kind kind) {
    return name_in(glb_event_kind_names, kind);
}

const char* notice_cause_name(notice_cause cause) {
    return name_in(glb_notice_cause_names, cause);
}

void event_write(tool_event event) {
    // The default time serves as "unset", so an event cannot be recorded with exactly that time.
    if (event.time == wall_time{})
        event.time = clock_now();
    const std::string path = glb_data.events;
    bool name_failure = false;
    {
        // Held over append and prune together: a line appended by another thread between prune's
        // read and its rewrite would be lost.
        std::lock_guard lock(glb_event_mutex);
        // A failed append skips the prune, and a failed prune counts as a failed write although
        // the line itself was added.
        const bool written = append_line(path, line_of(event)) && prune(path);
        // Speaks only on the change from working to failing. A later success clears the flag, so a
        // new run of failures is named again.
        name_failure = !written && !glb_event_write_failed;
        glb_event_write_failed = !written;
    }
    // Finding the reason and showing it happen after the lock is released, so other threads can go
    // on writing events meanwhile.
    if (name_failure) {
        const std::string why = write_trouble_text(path, write_trouble_of(path));
        echo(file_name_of(path) + "(レポートに載せる出来事の記録)に書き込めませんでした。" +
             (why.empty() ? "" : why + "。") + "出品は続けます");
    }
}

void event_listing(event_kind kind, const std::string& listing, const std::string& fresh,
                   const std::string& price, const std::string& text) {
    tool_event e;
    e.kind = kind;
    e.listing = listing;
    e.fresh = fresh;
    e.price = price;
    e.text = text;
    event_write(std::move(e));
}

void event_price(event_kind kind, const std::string& listing, long long old_price, long long price,
                 const std::string& text) {
    tool_event e;
    e.kind = kind;
    e.listing = listing;
    // The amounts become digits because tool_event holds prices as text. The parameters come old
    // price first, then new.
    e.old_price = std::to_string(old_price);
    e.price = std::to_string(price);
    e.text = text;
    event_write(std::move(e));
}

void event_hold(event_kind kind, notice_cause cause, const std::string& text) {
    tool_event e;
    e.kind = kind;
    e.cause = cause;
    e.text = text;
    event_write(std::move(e));
}

void event_note(event_kind kind, const std::string& text) {
    tool_event e;
    e.kind = kind;
    e.text = text;
    event_write(std::move(e));
}

std::vector<tool_event> event_log_read() {
    std::string bytes;
    {
        std::lock_guard lock(glb_event_mutex);
        // Only the copy of the bytes needs the lock; parsing works on that copy. If prunes have
        // failed and the file has outgrown its bound, just its last event_log_max_bytes are read.
        bytes = tail_of(glb_data.events, event_log_max_bytes);
    }
    const csv_records records = csv_parse(bytes);
    std::vector<tool_event> events;
    events.reserve(records.size());
    // The event is read straight into a new last element, and a refused record takes that element
    // away again, partly filled members included.
    for (const csv_record& r : records)
        if (!event_read(r, events.emplace_back()))
            events.pop_back();
    return events;
}
