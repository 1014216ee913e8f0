// The Shift_JIS codec against every character and byte sequence of Python's cp932
// codec, and the points where code page 932 parts from JIS X 0208 Shift_JIS.
#include "book/text_codec.h"

#include "base/paths.h"
#include "tests/book/sjis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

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

// Code page 932 as Python's cp932 codec has it, asked about every character and every
// one- and two-byte sequence by the generator's --reference run.
const sjis_reference& reference() {
    static const sjis_reference ref = [] {
        sjis_reference r;
        const std::string command =
            std::string("\"") + ZANOKI_PYTHON + "\" \"" + ZANOKI_SJIS_GENERATOR + "\" --reference";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return r;
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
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

bool nec_selected(const std::string& code) {
    const auto lead = static_cast<unsigned char>(code[0]);
    return code.size() == 2 && (lead == 0xED || lead == 0xEE);
}

bool ibm_extension(const std::string& code) {
    const auto lead = static_cast<unsigned char>(code[0]);
    return code.size() == 2 && lead >= 0xFA && lead <= 0xFC;
}

TEST(SjisCodec, DecodesExactlyAsCodePage932) {
    ASSERT_EQ(reference().decode.size(), 9604u + 196u) << "python3 reference missing?";
    for (int b = 0; b < 0x100; ++b) {
        const std::string one(1, static_cast<char>(b));
        const decoded_text got = decode_text(one);
        const auto want = reference().decode.find(one);
        if (want != reference().decode.end()) {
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
                ASSERT_TRUE(pair.ok) << b << " " << t;
                ASSERT_EQ(pair.text, utf8_of(want_pair->second)) << b << " " << t;
            } else {
                ASSERT_FALSE(pair.ok) << b << " " << t;
                ASSERT_EQ(pair.bad_offset, 0u) << b << " " << t;
            }
        }
    }
}

// Python writes the NEC-selected code of a character that has two; Windows, and so the
// tool, the IBM one, which reads back as the same character.
TEST(SjisCodec, EncodesAsCodePage932WithWindowsCodes) {
    ASSERT_GT(reference().encode.size(), 9000u) << "python3 reference missing?";
    std::size_t ibm_instead = 0;
    // Every BMP character, then a sample of the planes above, where nothing is encodable.
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 0xFF) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::string text = utf8_of(cp);
        const encoded_text got = encode_text(text, unencodable::fail);
        const auto want = reference().encode.find(cp);
        if (cp == 0xA5 || cp == 0x203E) {
            EXPECT_EQ(got.bytes, cp == 0xA5 ? "\x5C" : "\x7E"); // as Windows writes them
        } else if (want == reference().encode.end()) {
            ASSERT_FALSE(got.ok) << std::hex << static_cast<unsigned>(cp);
            ASSERT_EQ(got.bad_char, text) << std::hex << static_cast<unsigned>(cp);
        } else if (nec_selected(want->second)) {
            ++ibm_instead;
            ASSERT_TRUE(ibm_extension(got.bytes)) << std::hex << static_cast<unsigned>(cp);
            ASSERT_EQ(reference().decode.at(got.bytes), cp);
        } else {
            ASSERT_TRUE(got.ok) << std::hex << static_cast<unsigned>(cp);
            ASSERT_EQ(got.bytes, want->second) << std::hex << static_cast<unsigned>(cp);
        }
    }
    EXPECT_EQ(ibm_instead, 373u);
}

// Where code page 932 parts from JIS X 0208 Shift_JIS, and the characters with two
// codes: each case reads from its bytes and the character is written as the first code.
TEST(SjisCodec, CodePage932MappingsBothWays) {
    struct {
        const char* text;
        std::vector<std::string> bytes; // the code written first, then others that read so
    } cases[] = {
        {"\uFF5E", {"\x81\x60"}},                         // FULLWIDTH TILDE, not WAVE DASH
        {"\u2225", {"\x81\x61"}},                         // PARALLEL TO
        {"\uFF0D", {"\x81\x7C"}},                         // FULLWIDTH HYPHEN-MINUS, not MINUS SIGN
        {"\uFFE0", {"\x81\x91"}},                         // FULLWIDTH CENT SIGN
        {"\uFFE1", {"\x81\x92"}},                         // FULLWIDTH POUND SIGN
        {"\uFFE2", {"\x81\xCA", "\xEE\xF9", "\xFA\x54"}}, // FULLWIDTH NOT SIGN
        {"\u2252", {"\x81\xE0", "\x87\x90"}},             // JIS X 0208 before the NEC row
        {"\u2235", {"\x81\xE6", "\x87\x9A", "\xFA\x5B"}},
        {"\u2460", {"\x87\x40"}},             // circled digit one
        {"\u3231", {"\x87\x8A"}},             // ㈱
        {"\u2116", {"\x87\x82"}},             // №
        {"\u2160", {"\x87\x54", "\xFA\x4A"}}, // Ⅰ: the NEC row before IBM
        {"\u2170", {"\xFA\x40", "\xEE\xEF"}}, // ⅰ
        {"\u9AD9", {"\xFB\xFC", "\xEE\xE0"}}, // 髙
        {"\uFA11", {"\xFA\xB1", "\xED\x95"}}, // 﨑
        {"\uE000", {"\xF0\x40"}},             // the first user-defined character
        {"\\~\uFF71", {"\x5C\x7E\xB1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_text(c.text, unencodable::fail).bytes, c.bytes.front()) << c.text;
        for (const std::string& bytes : c.bytes)
            EXPECT_EQ(decode_text(bytes).text, c.text) << c.text;
    }
    // The JIS X 0208 forms, which a page may hold, are written as code page 932's codes.
    EXPECT_EQ(encode_text("\u301C\u2016\u2212\u00A2\u00A3\u00AC", unencodable::fail).bytes,
              "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA");
}

TEST(SjisCodec, UnencodableReplacedOrNamed) {
    const std::string text = "a\u2661b\U0001F600c\u3042"; // ♡ and an emoji
    EXPECT_EQ(encode_text(text, unencodable::replace).bytes, "a\x81\xAC"
                                                             "b\x81\xAC"
                                                             "c\x82\xA0");

    const encoded_text failed = encode_text(text, unencodable::fail);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.bad_char, "\u2661");
    EXPECT_EQ(failed.bytes, "");

    // Malformed UTF-8 is no character: dropped, or named as U+FFFD.
    EXPECT_EQ(encode_text("a\xFF"
                          "b",
                          unencodable::replace)
                  .bytes,
              "ab");
    EXPECT_EQ(encode_text("a\xE3\x81", unencodable::fail).bad_char, "\uFFFD");
    // Within Japanese text too: a cut character, a stray continuation byte, and the
    // characters after them.
    EXPECT_EQ(encode_text("\u5E3D\xE3\x81"
                          "a\u5E3D\x80\u5B50\u00D7\uFF76xyz",
                          unencodable::replace)
                  .bytes,
              sjis("\u5E3Da\u5E3D\u5B50\u00D7\uFF76xyz"));
    EXPECT_EQ(encode_text("\u5E3D\u5B50\u5E3D\xE3\x81", unencodable::fail).bad_char, "\uFFFD");
}

TEST(SjisCodec, DecodeFailsAtTheFirstUnreadableByte) {
    struct {
        std::string bytes;
        std::size_t offset;
        std::string decoded_before;
    } cases[] = {
        {"abc\x85\x40xyz", 3, "abc"},                // no lead byte in code page 932
        {"\x82\xA0\x82\xA2\x81", 4, "\u3042\u3044"}, // lead byte at the end
        {"ok\x81\x20", 2, "ok"},                     // lead byte with an ASCII byte after it
        {"\x87\x40\x87\x9E", 2, "\u2460"},           // a gap in the NEC row
        {"\xB1\x86\x9F", 1, "\uFF71"},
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
