// The Shift_JIS codec against every character and byte sequence of Python's
// shift_jis codec, and the points where standard Shift_JIS and code page 932 part.
#include "book/text_codec.h"

#include "base/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

std::string utf8_of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string bytes_of_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

struct sjis_reference {
    std::map<char32_t, std::string> encode; // code point -> bytes
    std::map<std::string, char32_t> decode; // bytes -> code point
};

const sjis_reference& reference() {
    static const sjis_reference ref = [] {
        sjis_reference r;
        std::ifstream in(ZANOKI_SJIS_REFERENCE);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string kind, a, b;
            fields >> kind >> a >> b;
            if (kind == "E")
                r.encode[static_cast<char32_t>(std::stoul(a, nullptr, 16))] = bytes_of_hex(b);
            else if (kind == "D")
                r.decode[bytes_of_hex(a)] = static_cast<char32_t>(std::stoul(b, nullptr, 16));
        }
        return r;
    }();
    return ref;
}

TEST(SjisCodec, EncodesExactlyTheReferenceCharacters) {
    ASSERT_EQ(reference().encode.size(), 7072u);
    std::size_t encodable = 0;
    // Every BMP character, then a sample of the planes above, where nothing is encodable.
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 0xFF) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::string text = utf8_of(cp);
        const encoded_text got = encode_text(text, unencodable::fail);
        const auto want = reference().encode.find(cp);
        if (want != reference().encode.end()) {
            ++encodable;
            ASSERT_TRUE(got.ok) << std::hex << static_cast<unsigned>(cp);
            ASSERT_EQ(got.bytes, want->second) << std::hex << static_cast<unsigned>(cp);
        } else {
            ASSERT_FALSE(got.ok) << std::hex << static_cast<unsigned>(cp);
            ASSERT_EQ(got.bad_char, text) << std::hex << static_cast<unsigned>(cp);
        }
    }
    EXPECT_EQ(encodable, 7072u);
}

TEST(SjisCodec, DecodesExactlyTheReferenceSequences) {
    ASSERT_EQ(reference().decode.size(), 7070u);
    std::size_t decodable = 0;
    for (int b = 0; b < 0x100; ++b) {
        const std::string one(1, static_cast<char>(b));
        const decoded_text got = decode_text(one);
        const auto want = reference().decode.find(one);
        if (want != reference().decode.end()) {
            ++decodable;
            ASSERT_TRUE(got.ok) << b;
            ASSERT_EQ(got.text, utf8_of(want->second)) << b;
            continue;
        }
        ASSERT_FALSE(got.ok) << b;
        ASSERT_EQ(got.bad_offset, 0u);
        // A byte that is no character by itself may lead a pair: every pair it leads
        // decodes to the reference's character or fails at the lead byte.
        for (int t = 0; t < 0x100; ++t) {
            const std::string two = one + static_cast<char>(t);
            const decoded_text pair = decode_text(two);
            const auto want_pair = reference().decode.find(two);
            if (want_pair != reference().decode.end()) {
                ++decodable;
                ASSERT_TRUE(pair.ok) << b << " " << t;
                ASSERT_EQ(pair.text, utf8_of(want_pair->second)) << b << " " << t;
            } else {
                ASSERT_FALSE(pair.ok) << b << " " << t;
                ASSERT_EQ(pair.bad_offset, 0u) << b << " " << t;
            }
        }
    }
    EXPECT_EQ(decodable, 7070u);
}

// Where the standard form and code page 932 part, which a spreadsheet may bring in.
TEST(SjisCodec, StandardFormNotCodePage932) {
    struct {
        const char* text;
        const char* bytes;
    } both_ways[] = {
        {"\\", "\x5C"},
        {"~", "\x7E"},
        {"\u301C", "\x81\x60"}, // WAVE DASH
        {"\u2212", "\x81\x7C"}, // MINUS SIGN (code page 932 has FULLWIDTH HYPHEN-MINUS)
        {"\uFF71", "\xB1"},     // half-width katakana
        {"\u3042\u4E9C", "\x82\xA0\x88\x9F"},
    };
    for (const auto& c : both_ways) {
        EXPECT_EQ(encode_text(c.text, unencodable::fail).bytes, c.bytes) << c.text;
        EXPECT_EQ(decode_text(c.bytes).text, c.text) << c.text;
    }
    // YEN SIGN and OVERLINE encode to the bytes that decode as ASCII.
    EXPECT_EQ(encode_text("\u00A5\u203E", unencodable::fail).bytes, "\x5C\x7E");

    for (const char* cp932_only : {"\uFF5E", "\uFF0D", "\u2460", "\u2170", "\u2252\u2460"})
        EXPECT_FALSE(encode_text(cp932_only, unencodable::fail).ok) << cp932_only;
    // Circled digit one, NEC row 13, NEC-selected and IBM extensions.
    for (const char* cp932_pair : {"\x87\x40", "\x87\x90", "\xED\x40", "\xFA\x40", "\xFC\x4B"})
        EXPECT_FALSE(decode_text(cp932_pair).ok);
}

TEST(SjisCodec, DropModeDropsAndFailModeNamesTheCharacter) {
    const std::string text = "a\uFF5Eb\u2460c\u3042";
    const encoded_text dropped = encode_text(text, unencodable::drop);
    EXPECT_TRUE(dropped.ok);
    EXPECT_EQ(dropped.bytes, "abc\x82\xA0");

    const encoded_text failed = encode_text(text, unencodable::fail);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.bad_char, "\uFF5E");
    EXPECT_EQ(failed.bytes, "");

    // Malformed UTF-8 is no character: dropped, or named as U+FFFD.
    EXPECT_EQ(encode_text("a\xFF"
                          "b",
                          unencodable::drop)
                  .bytes,
              "ab");
    EXPECT_EQ(encode_text("a\xE3\x81", unencodable::fail).bad_char, "\uFFFD");
}

TEST(SjisCodec, DecodeFailsAtTheFirstUnreadableByte) {
    struct {
        std::string bytes;
        std::size_t offset;
        std::string decoded_before;
    } cases[] = {
        {"abc\x87\x40xyz", 3, "abc"},                // circled digit one of code page 932
        {"\x82\xA0\x82\xA2\x81", 4, "\u3042\u3044"}, // lead byte at the end
        {"ok\x81\x20", 2, "ok"},                     // lead byte with an ASCII byte after it
        {"\x80", 0, ""},
        {"\xA0", 0, ""},
        {"\xB1\xFD", 1, "\uFF71"},
        {"x\xEB\x40", 1, "x"}, // lead row with nothing defined
    };
    for (const auto& c : cases) {
        const decoded_text got = decode_text(c.bytes);
        EXPECT_FALSE(got.ok) << c.offset;
        EXPECT_EQ(got.bad_offset, c.offset);
        EXPECT_EQ(got.text, c.decoded_before);
    }
}

TEST(SjisCodec, Utf8EncodingChecksButKeepsText) {
    EXPECT_EQ(decode_text("\u3042\uFF5E", text_encoding::utf8).text, "\u3042\uFF5E");
    const decoded_text bad = decode_text("ab\xE3\x81"
                                         "c",
                                         text_encoding::utf8);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.bad_offset, 2u);
    EXPECT_EQ(encode_text("\uFF5E", unencodable::fail, text_encoding::utf8).bytes, "\uFF5E");
}

} // namespace
