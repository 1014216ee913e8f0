#include "browser/zip_entry.h"

#include <zlib.h>

#include <cstdint>

namespace {

// Larger entries are taken for damage: a ChromeDriver is far smaller.
constexpr uint32_t entry_size_limit = 512u << 20;

uint32_t le(std::string_view bytes, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

struct central_entry {
    std::string name;
    uint32_t method = 0;
    uint32_t crc = 0;
    uint32_t packed_size = 0;
    uint32_t size = 0;
    uint32_t local_offset = 0;
};

// Offset of the end-of-central-directory record, searched from the end (it may be
// followed by a comment of up to 64 KiB).
std::optional<size_t> end_record(std::string_view zip) {
    if (zip.size() < 22)
        return std::nullopt;
    const size_t lowest = zip.size() > 22 + 65535 ? zip.size() - 22 - 65535 : 0;
    for (size_t at = zip.size() - 22 + 1; at-- > lowest;)
        if (le(zip, at, 4) == 0x06054b50)
            return at;
    return std::nullopt;
}

std::optional<std::string> inflated(std::string_view packed, uint32_t size) {
    std::string out(size, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = size;
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    if (!whole)
        return std::nullopt;
    return out;
}

std::optional<std::string> entry_data(std::string_view zip, const central_entry& e) {
    const size_t local = e.local_offset;
    if (e.size > entry_size_limit || local + 30 > zip.size() || le(zip, local, 4) != 0x04034b50)
        return std::nullopt;
    const size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
    if (data > zip.size() || e.packed_size > zip.size() - data)
        return std::nullopt;
    const std::string_view packed = zip.substr(data, e.packed_size);
    std::optional<std::string> out;
    if (e.method == 0 && e.packed_size == e.size)
        out = std::string(packed);
    else if (e.method == 8)
        out = inflated(packed, e.size);
    if (!out || crc32(0, reinterpret_cast<const Bytef*>(out->data()),
                      static_cast<uInt>(out->size())) != e.crc)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::string> zip_entry_read(std::string_view zip,
                                          const std::function<bool(const std::string&)>& wanted) {
    const auto end = end_record(zip);
    if (!end)
        return std::nullopt;
    const uint32_t count = le(zip, *end + 10, 2);
    size_t at = le(zip, *end + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > zip.size() || le(zip, at, 4) != 0x02014b50)
            return std::nullopt;
        central_entry e;
        e.method = le(zip, at + 10, 2);
        e.crc = le(zip, at + 16, 4);
        e.packed_size = le(zip, at + 20, 4);
        e.size = le(zip, at + 24, 4);
        const size_t name_length = le(zip, at + 28, 2);
        const size_t rest = le(zip, at + 30, 2) + le(zip, at + 32, 2);
        e.local_offset = le(zip, at + 42, 4);
        if (at + 46 + name_length > zip.size())
            return std::nullopt;
        e.name = std::string(zip.substr(at + 46, name_length));
        if (wanted(e.name))
            return entry_data(zip, e);
        at += 46 + name_length + rest;
    }
    return std::nullopt;
}
