// Any bytes as a book: the reader never crashes, fails only at a byte it cannot
// decode, and what it reads survives a rewrite and a second read unchanged.
#include "book/csv_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void check(std::string_view bytes, text_encoding encoding) {
    const decoded_text decoded = decode_text(bytes, encoding);
    const csv_read_result read = csv_read_bytes(bytes, encoding);
    require(read.ok == decoded.ok);
    if (!read.ok) {
        require(read.bad_offset < bytes.size() && read.bad_row >= 1);
        require(read.bad_offset == decoded.bad_offset);
        require(decode_text(bytes.substr(0, read.bad_offset), encoding).ok);
        return;
    }
    // Decoding is exact: the text encodes, and its bytes read back as the same text (the
    // very bytes in UTF-8; code page 932 writes one code of a character that has two).
    const encoded_text again = encode_text(decoded.text, unencodable::fail, encoding);
    require(again.ok && decode_text(again.bytes, encoding).text == decoded.text);
    require(encoding != text_encoding::utf8 || again.bytes == bytes);
    // A rewrite that changes nothing gives the very bytes back.
    const encoded_text kept = csv_rewrite_bytes(bytes, read.records, read.records, encoding);
    require(kept.ok && kept.bytes == bytes);
    // The rewrite of what was read reads back as the same records.
    const encoded_text rewritten =
        encode_text(csv_format(read.records), unencodable::fail, encoding);
    require(rewritten.ok);
    // The writer's one pass gives the bytes of formatting and then encoding.
    const encoded_text encoded = csv_encode(read.records, encoding);
    require(encoded.ok && encoded.bytes == rewritten.bytes);
    const csv_read_result reread = csv_read_bytes(rewritten.bytes, encoding);
    require(reread.ok && reread.records == read.records);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes, text_encoding::shift_jis);
    check(bytes, text_encoding::utf8);
    return 0;
}
