/*
 * Finds one entry through a zip archive's central directory and streams its contents to a file.
 * The search goes from the end record through the directory, and the first accepted name goes to
 * entry_extract, which checks sizes, method and local header before unpack copies or inflates the
 * data. Offsets and lengths come from the archive, so they are checked against the file size. The
 * steps share one stream, so each seeks before it reads.
 */
#include "browser/zip_entry.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t chunk_size = 1 << 16;

// Little-endian value of at most 4 bytes, built from the highest down: 50 4b 05 06 gives
// 0x06054b50. The unsigned char cast keeps bytes from 0x80 up from sign-extending.
uint32_t le(const char* bytes, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

// The archive file, read at given offsets.
struct zip_file {
    std::ifstream in;
    uint64_t size = 0;

    // count bytes at offset, or none past the end.
    std::optional<std::string> read(uint64_t offset, uint64_t count) {
        // Testing offset first keeps size - offset from wrapping, and subtracting avoids a sum
        // that could overflow.
        if (offset > size || count > size - offset)
            return std::nullopt;
        std::string bytes(count, '\0');
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(bytes.data(), static_cast<std::streamsize>(count)))
            return std::nullopt;
        return bytes;
    }
};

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
std::optional<uint64_t> end_record(zip_file& zip) {
    if (zip.size < 22)
        return std::nullopt;
    const uint64_t tail_start = zip.size > 22 + 65535 ? zip.size - 22 - 65535 : 0;
    const auto tail = zip.read(tail_start, zip.size - tail_start);
    if (!tail)
        return std::nullopt;
    // Starts at the last place a 22-byte record fits and goes down to 0; a 22-byte tail tries only
    // 0.
    for (size_t at = tail->size() - 22 + 1; at-- > 0;)
        if (le(tail->data() + at, 4) == 0x06054b50)
            return tail_start + at;
    return std::nullopt;
}

struct unpacked {
    bool whole = false;               // exactly the declared size, written
    uLong crc = crc32(0, nullptr, 0); // of what was written
};

// Copies the entry's packed bytes at data to out, inflating them for method 8, a chunk
// at a time; stops as soon as the result passes the declared size.
unpacked unpack(zip_file& zip, uint64_t data, const central_entry& e, std::ofstream& out) {
    unpacked result;
    z_stream z{};
    // Negative window bits select raw deflate, as zip entries carry no zlib header. Stored entries
    // need no inflate state.
    if (e.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return result;
    std::vector<char> input(chunk_size), output(chunk_size);
    uint64_t read = 0, written = 0;
    int status = Z_OK;
    zip.in.seekg(static_cast<std::streamoff>(data));
    bool ok = true;
    while (ok && read < e.packed_size && status != Z_STREAM_END) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk_size, e.packed_size - read));
        if (!zip.in.read(input.data(), static_cast<std::streamsize>(n)))
            break;
        read += n;
        if (e.method == 0) {
            result.crc = crc32(result.crc, reinterpret_cast<const Bytef*>(input.data()),
                               static_cast<uInt>(n));
            written += n;
            ok = static_cast<bool>(out.write(input.data(), static_cast<std::streamsize>(n)));
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(n);
        // One input chunk can inflate to several output chunks, so this repeats while the output
        // buffer comes back full. When nothing was left after a full buffer, the extra call gives
        // Z_BUF_ERROR with got 0, which is accepted.
        do {
            z.next_out = reinterpret_cast<Bytef*>(output.data());
            z.avail_out = static_cast<uInt>(chunk_size);
            status = inflate(&z, Z_NO_FLUSH);
            const size_t got = chunk_size - z.avail_out;
            written += got;
            // More than the entry declared: a damaged entry or a bomb, never written.
            if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ||
                written > e.size) {
                ok = false;
                break;
            }
            result.crc = crc32(result.crc, reinterpret_cast<const Bytef*>(output.data()),
                               static_cast<uInt>(got));
            ok = static_cast<bool>(out.write(output.data(), static_cast<std::streamsize>(got)));
        } while (ok && z.avail_out == 0 && status != Z_STREAM_END);
    }
    if (e.method == 8)
        inflateEnd(&z);
    // The flush comes last so that a failure to write buffered bytes counts too. A deflated entry
    // must reach its end marker, so one with packed_size 0 fails, while an empty stored one
    // passes.
    result.whole = ok && read == e.packed_size && written == e.size &&
                   (e.method == 0 || status == Z_STREAM_END) && out.flush();
    return result;
}

zip_extract entry_extract(zip_file& zip, const central_entry& e, const fs::path& out_path,
                          uint64_t max_size) {
    if (e.size > max_size)
        return zip_extract::too_large;
    // Other compression methods count as absent. Equal sizes for a stored entry let unpack copy it
    // without testing written on the way.
    if ((e.method != 0 && e.method != 8) || (e.method == 0 && e.packed_size != e.size))
        return zip_extract::absent;
    const auto local = zip.read(e.local_offset, 30);
    if (!local || le(local->data(), 4) != 0x04034b50)
        return zip_extract::absent;
    // The local header has its own name and extra field lengths, which may differ from the central
    // ones: offset 100, name 12 and extra 0 give 142. The 64-bit start keeps the sum from
    // wrapping.
    const uint64_t data =
        uint64_t{e.local_offset} + 30 + le(local->data() + 26, 2) + le(local->data() + 28, 2);
    if (data > zip.size || e.packed_size > zip.size - data)
        return zip_extract::absent;
    // Opened only after the checks, so an entry refused above leaves an existing out untouched. A
    // failed open leaves whole false.
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    const unpacked result = unpack(zip, data, e, out);
    return result.whole && result.crc == e.crc ? zip_extract::extracted : zip_extract::absent;
}

} // namespace

zip_extract zip_entry_extract(const fs::path& archive,
                              const std::function<bool(const std::string&)>& wanted,
                              const fs::path& out, std::uint64_t max_size) {
    zip_file zip;
    zip.in.open(archive, std::ios::binary);
    std::error_code ec;
    zip.size = fs::file_size(archive, ec);
    if (!zip.in || ec)
        return zip_extract::absent;
    const auto end = end_record(zip);
    const auto end_fields = end ? zip.read(*end, 22) : std::nullopt;
    if (!end_fields)
        return zip_extract::absent;
    const uint32_t count = le(end_fields->data() + 10, 2);
    uint64_t at = le(end_fields->data() + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const auto header = zip.read(at, 46);
        if (!header || le(header->data(), 4) != 0x02014b50)
            return zip_extract::absent;
        const char* h = header->data();
        central_entry e;
        e.method = le(h + 10, 2);
        e.crc = le(h + 16, 4);
        e.packed_size = le(h + 20, 4);
        e.size = le(h + 24, 4);
        const uint32_t name_length = le(h + 28, 2);
        const uint32_t rest = le(h + 30, 2) + le(h + 32, 2);
        e.local_offset = le(h + 42, 4);
        const auto name = zip.read(at + 46, name_length);
        if (!name)
            return zip_extract::absent;
        e.name = *name;
        // The first accepted name settles the result, even when its extraction fails; later
        // entries are not tried.
        if (wanted(e.name))
            return entry_extract(zip, e, out, max_size);
        at += 46 + name_length + rest;
    }
    return zip_extract::absent;
}
