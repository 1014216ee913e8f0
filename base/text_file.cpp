/*
 * Reads files whole under a size limit, checks their bytes for valid UTF-8 and splits settings
 * text into names and values. whole_file delivers raw bytes, with one implementation for Windows
 * and one for POSIX. name_value_lines takes such bytes, has utf8_text drop the byte order mark and
 * check the rest through is_utf8 and utf8_length_at, and then parses line by line, stopping at the
 * first malformed line.
 */
#include "base/text_file.h"

#include "base/paths.h"
#include "base/text.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

// too_large is not cleared on entry, so the caller sets it to false beforehand, as settings_read
// does.
std::optional<std::string> whole_file(const std::string& filename, std::uintmax_t max_bytes,
                                      bool& too_large) {
    const std::filesystem::path path = fs_path(filename);
#ifdef _WIN32
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    if (size > max_bytes) {
        too_large = true;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // One allocation of the file's size, read in one call; what a file that grew meanwhile
    // holds beyond it is read as well.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken delivers fewer bytes; without this cut the text
    // would end in zero bytes.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // The stream is still good only when the full size arrived, and only then can there be more to
    // read.
    if (in)
        bytes.append(std::istreambuf_iterator<char>(in), {});
    if (in.bad() || bytes.size() > max_bytes)
        return std::nullopt;
    return bytes;
#else
    // Opened without waiting and tested once open, so that nothing swapped in between
    // a test and the open is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes;
    struct stat st {};
    // Tests the open descriptor, not the name, so the answer holds for the very file that is read
    // below.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && static_cast<std::uintmax_t>(st.st_size) > max_bytes)
        too_large = true;
    else if (regular) {
        // Read straight into one allocation of the file's size, with a byte to spare so
        // that the read which finds the end needs no more room; a file that grows while
        // read gets more.
        bytes.emplace(static_cast<std::size_t>(st.st_size) + 1, '\0');
        std::size_t size = 0;
        for (;;) {
            // The buffer starts with at least one byte, so doubling always makes room. A 10-byte
            // file gets 11 bytes: the first read can take 10, and the next has one byte of room in
            // which to find the end.
            if (size == bytes->size())
                bytes->resize(2 * size);
            const ssize_t n = ::read(fd, bytes->data() + size, bytes->size() - size);
            if (n == 0)
                break;
            if (n < 0 && errno == EINTR)
                continue;
            // A file that grew past the limit while read is refused as well.
            if (n < 0 || size + static_cast<std::size_t>(n) > max_bytes) {
                // n is negative when the read itself failed, which must not be reported as a file
                // over the limit.
                too_large = n > 0;
                bytes.reset();
                break;
            }
            size += static_cast<std::size_t>(n);
        }
        // Cuts off the spare byte and any unused room from doubling.
        if (bytes)
            bytes->resize(size);
    }
    ::close(fd);
    return bytes;
#endif
}

// at must lie inside text, since the lead byte is read before any length check. When the result is
// 0, code_point holds no usable value. For the bytes C3 A9 the lead gives 3, and 3 shifted by six
// bits plus 0x29 is U+00E9, length 2.
std::size_t utf8_length_at(std::string_view text, std::size_t at, char32_t& code_point) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    code_point = lead;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The smallest code point that needs this length; a lower result is an overlong form. E0 80 80
    // decodes to 0, below 0x800, and is refused.
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code_point = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code_point = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code_point = lead & 0x07, least = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of text is malformed; the test also keeps the loop below from
    // reading past the end.
    if (at + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        code_point = (code_point << 6) | (byte(k) & 0x3F);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    return code_point < least || code_point > 0x10FFFF || surrogate ? 0 : length;
}

bool is_utf8(std::string_view text) {
    char32_t code_point = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length_at(text, at, code_point);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// The view points into the caller's bytes, which must outlive it. Empty input is valid and gives
// an empty view, not nullopt.
std::optional<std::string_view> utf8_text(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (!is_utf8(bytes))
        return std::nullopt;
    return bytes;
}

std::variant<std::vector<name_value>, std::string> name_value_lines(std::string_view bytes) {
    const std::optional<std::string_view> text = utf8_text(bytes);
    if (!text)
        return std::string("UTF-8 で保存されていません");
    std::vector<name_value> found;
    std::map<std::string, int, std::less<>> line_of_name;
    std::istringstream lines{std::string(*text)};
    std::string raw;
    // Blank and comment lines are counted too, so the number in a message matches the line an
    // editor shows.
    for (int number = 1; std::getline(lines, raw); ++number) {
        // Trimming also removes the CR that getline leaves on a CR LF line. The view points into
        // raw and is valid only until the next getline.
        const std::string_view line = trim_space(raw);
        if (line.empty() || line.starts_with('#'))
            continue;
        const std::string at = std::to_string(number) + "行目";
        // Only the first "=" divides the line, so a value may contain more: "a = b=c" gives the
        // name "a" and the value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return at + "に「=」がありません";
        std::string name(trim_space(line.substr(0, equals)));
        if (name.empty())
            return at + "に項目名がありません";
        // emplace leaves an existing entry alone, so earlier still holds the line where the name
        // first appeared.
        if (const auto [earlier, fresh] = line_of_name.emplace(name, number); !fresh)
            return at + "の項目名 " + name + " は" + std::to_string(earlier->second) +
                   "行目にもあります";
        found.push_back({std::move(name), trimmed(line.substr(equals + 1)), number});
    }
    return found;
}
