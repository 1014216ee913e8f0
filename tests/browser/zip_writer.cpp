/*
 * Builds a whole zip archive in memory. Each file adds a local header with its data to one string
 * and a central header to another; the result is the two joined, followed by the end record. The
 * directory starts where the body ends, so the body's size serves as its offset.
 */
#include "tests/browser/zip_writer.h"

#include <zlib.h>

#include <cstdint>

namespace {

// Writes the low byte first, as zip requires: 0x04034b50 in four bytes becomes 50 4B 03 04, which
// begins with "PK".
void put(std::string& out, uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::string deflated(const std::string& data) {
    z_stream z{};
    // Negative window bits give raw deflate data without the zlib header and checksum, the form a
    // zip entry holds.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so a single call with Z_FINISH can pack everything.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace

std::string zip_bytes(const std::vector<zip_file>& files) {
    std::string body, directory;
    for (const auto& f : files) {
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(f.data.data()),
                                   static_cast<uInt>(f.data.size()));
        const std::string packed = f.deflate ? deflated(f.data) : f.data;
        // Taken before the local header is appended, because the central header must point to its
        // first byte.
        const uint32_t offset = static_cast<uint32_t>(body.size());
        // The 26 bytes that both headers have in common, built once so that they agree.
        std::string common;
        put(common, 20, 2);                // version needed
        put(common, 0, 2);                 // flags
        put(common, f.deflate ? 8 : 0, 2); // method
        put(common, 0, 2);                 // time
        put(common, 0x21, 2);              // date: 1980-01-01
        put(common, crc, 4);
        put(common, static_cast<uint32_t>(packed.size()), 4);
        put(common, static_cast<uint32_t>(f.data.size()), 4);
        put(common, static_cast<uint32_t>(f.name.size()), 2);
        put(common, 0, 2); // extra field length

        put(body, 0x04034b50, 4);
        body += common + f.name + packed;

        put(directory, 0x02014b50, 4);
        put(directory, 0x031e, 2); // made by: Unix
        directory += common;
        put(directory, 0, 2); // comment length
        put(directory, 0, 2); // disk
        put(directory, 0, 2); // internal attributes
        // The upper 16 bits hold the Unix mode: a regular file with permissions 755.
        put(directory, 0100755u << 16, 4);
        put(directory, offset, 4);
        directory += f.name;
    }
    std::string end;
    put(end, 0x06054b50, 4);
    put(end, 0, 2);
    put(end, 0, 2);
    put(end, static_cast<uint32_t>(files.size()), 2);
    put(end, static_cast<uint32_t>(files.size()), 2);
    put(end, static_cast<uint32_t>(directory.size()), 4);
    put(end, static_cast<uint32_t>(body.size()), 4);
    put(end, 0, 2);
    return body + directory + end;
}
