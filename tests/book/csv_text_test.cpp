// The lenient reader, the quoting writer and the round trip between them.
#include "book/csv_text.h"

#include "tests/book/sjis.h"

#include <gtest/gtest.h>

namespace {

struct parse_case {
    std::string text;
    csv_records records;
};

TEST(CsvText, ReaderRules) {
    const parse_case cases[] = {
        {"a,b,c\r\n", {{"a", "b", "c"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a\rb", {{"a"}, {"b"}}},
        // A line that holds nothing is a record with no fields.
        {"a\r\n\r\nb", {{"a"}, {}, {"b"}}},
        {"a\n\rb", {{"a"}, {}, {"b"}}},
        {"\n", {{}}},
        {"", {}},
        // Quoted fields: commas, doubled quotes and line breaks belong to the field.
        {"\"a,b\",c", {{"a,b", "c"}}},
        {"\"a\"\"b\"", {{"a\"b"}}},
        {"\"a\"\"\"", {{"a\""}}},
        {"\"a\r\nb\",c\n", {{"a\r\nb", "c"}}},
        {"\"\"\r\n", {{""}}},
        // Text after the closing quote joins the field.
        {"\"ab\"cd,e", {{"abcd", "e"}}},
        {"\"a\"b\"c\"", {{"ab\"c\""}}},
        // A quote inside an unquoted field is an ordinary character.
        {"ab\"cd\",e", {{"ab\"cd\"", "e"}}},
        {" \"a\",b", {{" \"a\"", "b"}}},
        // Without a closing quote the field runs to the end.
        {"\"open,x\ny", {{"open,x\ny"}}},
        // Empty fields.
        {"a,\n", {{"a", ""}}},
        {"a,", {{"a", ""}}},
        {",\n", {{"", ""}}},
        {"x,\"\"", {{"x", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csv_parse(c.text), c.records) << c.text;
}

// The builder's LF lines and the rewrite's CR LF records, in either order.
TEST(CsvText, ReadsLfLinesAndCrLfRecordsTogether) {
    const csv_records want = {
        {"1", "m1", "\u5e3d\u5b50"}, {"2", "m2", "m2,m3"}, {"3", "m4", "x"}, {"4", "m5", "y"}};
    EXPECT_EQ(csv_parse("1,m1,\u5e3d\u5b50\n2,m2,\"m2,m3\"\n3,m4,x\r\n4,m5,y\r\n"), want);
    EXPECT_EQ(csv_parse("1,m1,\u5e3d\u5b50\r\n2,m2,\"m2,m3\"\r\n3,m4,x\n4,m5,y\n"), want);
}

TEST(CsvText, WriterQuoting) {
    const struct {
        csv_records records;
        std::string text;
    } cases[] = {
        {{{"a", "b"}}, "a,b\r\n"},
        {{{"m1,m2"}}, "\"m1,m2\"\r\n"},
        {{{"say \"hi\""}}, "\"say \"\"hi\"\"\"\r\n"},
        {{{"a\rb", "c\nd"}}, "\"a\rb\",\"c\nd\"\r\n"},
        {{{" spaced ", "", "x"}}, " spaced ,,x\r\n"},
        {{{}}, "\r\n"},
        {{{""}}, "\"\"\r\n"},
        {{{"", ""}}, ",\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csv_format(c.records), c.text);
}

TEST(CsvText, RoundTrip) {
    const csv_records records = {
        {"ナンバー", "商品ID", "商品ID履歴"},
        {"1", "m1", "m1,m2,m3"},
        {"2", "a \"quoted\" title", "\"starts with a quote"},
        {"3", "line\r\nbreaks\nand\rcarriage", ""},
        {"", "", ""},
        {},
        {""},
        {",", "\"", "\"\""},
    };
    EXPECT_EQ(csv_parse(csv_format(records)), records);
}

// The rewrite's one pass writes the bytes that formatting and then encoding give, quoted
// Japanese fields and words longer than eight bytes included; a character the code page
// cannot hold fails it and is named.
TEST(CsvText, EncodedInOnePassAsFormattedThenEncoded) {
    const csv_records records = {
        {"ナンバー", "商品ID", "タイトル"},
        {"1", "m12345678901", "①髙～ 帽子 ｶﾀｶﾅ 0123456789"},
        {"2", "m1,m2", "「帽子」と\"引用\"、改行\r\nあり"},
        {""},
        {},
        {"abcdefghijklmnopqrstuvwxyz", "\"", "x"},
    };
    const encoded_text one_pass = csv_encode(records, text_encoding::shift_jis);
    ASSERT_TRUE(one_pass.ok);
    EXPECT_EQ(one_pass.bytes,
              encode_text(csv_format(records), unencodable::fail, text_encoding::shift_jis).bytes);
    EXPECT_EQ(csv_encode(records, text_encoding::utf8).bytes, csv_format(records));

    const encoded_text refused = csv_encode({{"1", "帽子😀\"a\""}}, text_encoding::shift_jis);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.bad_char, "😀");
    EXPECT_TRUE(refused.bytes.empty());
}

// The reader decodes as it scans, ASCII eight bytes at a time, and the writer copies
// ASCII fields as they stand and quotes the others in place: a field reads and writes
// the same wherever its characters fall against those words, against the end of the
// text and, for a long one, against the reader's buffer.
TEST(CsvText, SameTextWhereverItsCharactersFall) {
    std::string long_title;
    for (int i = 0; i < 400; ++i)
        long_title += i % 7 == 0 ? "ｶ" : "帽";
    const std::string texts[] = {
        "帽子",     "ｶﾀｶﾅ",       "①髙～",          "abc帽defghｶijk0123",
        "m1,m2,m3", "say \"hi\"", "改行\r\nあり\r", long_title,
    };
    for (const std::string& text : texts)
        for (std::size_t pad = 0; pad <= 16; ++pad) {
            const std::string padding(pad, 'x');
            const csv_records records = {{padding + text, text + padding, "1"}, {padding, text}};
            const std::string formatted = csv_format(records);
            const encoded_text encoded = csv_encode(records, text_encoding::shift_jis);
            ASSERT_TRUE(encoded.ok);
            EXPECT_EQ(encoded.bytes, sjis(formatted)) << pad << " " << text;
            // Read as written, and with the last line end left out, so that the last
            // field ends where the bytes do.
            for (const std::size_t cut : {0, 2}) {
                const std::string bytes = encoded.bytes.substr(0, encoded.bytes.size() - cut);
                const csv_read_result read = csv_read_bytes(bytes);
                ASSERT_TRUE(read.ok) << pad << " " << text;
                EXPECT_EQ(read.records, records) << pad << " " << text;
                EXPECT_EQ(
                    csv_read_bytes(formatted.substr(0, formatted.size() - cut), text_encoding::utf8)
                        .records,
                    records);
            }
        }
}

TEST(CsvText, PlainLineIsNeverQuoted) {
    EXPECT_EQ(plain_line({"1", "m1", "a \"b\"", "c", ""}), "1,m1,a \"b\",c,\n");
}

// A byte that does not read is named by its row and column (for a spreadsheet, whose row
// is a record), the header over it and what comes before.
TEST(CsvText, ReadFailureNamesTheLineRowAndCell) {
    const struct {
        std::string bytes;
        std::size_t row, column;
        std::string header, bad, before;
    } cases[] = {
        {"\x85\x40", 1, 0, "", "\x85\x40", ""},
        {"a\r\nb\r\n\x85\x40", 3, 0, "a", "\x85\x40", ""},
        {"a\nb\rc\r\n\r\nd,\x82\xA0\x85\x40", 5, 1, "", "\x85\x40", "\u3042"},
        {"x,y\n\"a\r\nb\",\x81", 2, 1, "y", "\x81", ""},
        {"no,memo\n1,\"\x87\x40,\x81\x60\x86\x40", 2, 1, "memo", "\x86\x40", "\u2460,\uFF5E"},
        // After a run of ASCII read eight bytes at a time, quoted and not.
        {"abcdefghijklmnopq\x85\x40", 1, 0, "", "\x85\x40", "hijklmnopq"},
        {"a\n\"m1,m2,m3\x82\xA0\x85\x40", 2, 0, "a", "\x85\x40", "m1,m2,m3\u3042"},
    };
    for (const auto& c : cases) {
        const csv_read_result got = csv_read_bytes(c.bytes);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.bad_row, c.row) << c.bytes;
        EXPECT_EQ(got.bad_column, c.column) << c.bytes;
        EXPECT_EQ(got.bad_header, c.header) << c.bytes;
        EXPECT_EQ(got.bad_bytes, c.bad) << c.bytes;
        EXPECT_EQ(got.bad_cell_before, c.before) << c.bytes;
        EXPECT_EQ(got.bad_offset, c.bytes.size() - (c.bytes.back() == '\x81' ? 1 : 2));
        EXPECT_TRUE(got.records.empty());
    }
}

} // namespace
