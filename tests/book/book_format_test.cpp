// The builder's row and title for a new item: the fields as written, a quoted title
// that reads back as it was, and a title kept to one Shift_JIS line.
#include "book/book_format.h"

#include <gtest/gtest.h>

namespace {

TEST(BookFormat, BuilderRow) {
    const kept_item item{"m7", "帽子 \"赤\" 新品", "0", "1200"};
    EXPECT_EQ(plain_line(builder_row(4, item, "05/01 10:00", "無し")),
              "4,m7,帽子 \"赤\" 新品,0,1200,1200,m7,m7,0,0,0,05/01 10:00,無し,,,,,\n");

    // A title that begins with a double quote is quoted, and reads back as it was.
    const kept_item quoted{"m8", "\"限定\"帽子", "0", "0900"};
    const std::string line =
        plain_line(builder_row(1, quoted, "05/01 10:00", "初回取り込みデータ"));
    EXPECT_EQ(line, "1,m8,\"\"\"限定\"\"帽子\",0,0900,900,m8,m8,0,0,0,05/01 10:00,"
                    "初回取り込みデータ,,,,,\n");
    const csv_records back = csv_parse(line);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].size(), book_columns);
    EXPECT_EQ(back[0][col_title], "\"限定\"帽子");

    // A price without digits leaves both price columns empty.
    const csv_record no_price = builder_row(2, {"m9", "帽子", "0", ""}, "05/01 10:00", "無し");
    EXPECT_EQ(no_price[col_price], "");
    EXPECT_EQ(no_price[col_relist_price], "");
}

TEST(BookFormat, BuilderTitle) {
    EXPECT_EQ(builder_title("帽子,赤，青"), "帽子赤，青");          // the full-width comma stays
    EXPECT_EQ(builder_title("帽子～①髙セット"), "帽子～①髙セット"); // code page 932 holds them
    // Only what code page 932 cannot hold gives way, and the rest of the title stays.
    EXPECT_EQ(builder_title("帽子♡セット😀"), "帽子〓セット〓");
    EXPECT_EQ(builder_title("〜波"), "～波"); // WAVE DASH is written as 81 60, FULLWIDTH TILDE
    // A title read with line breaks stays one line, so its row reads back as one record.
    EXPECT_EQ(builder_title("帽子\r\n赤\n青\r白"), "帽子 赤 青 白");
    const std::string line = plain_line(
        builder_row(3, {"m3", builder_title("帽子\n赤"), "0", "100"}, "05/01 10:00", "無し"));
    const csv_records back = csv_parse(line);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].size(), book_columns);
}

} // namespace
