#include "base/numbers.h"
#include "base/text.h"

#include <gtest/gtest.h>

TEST(WholeNumber, ReadsSettingTexts) {
    // Some literals are split because a hex escape takes in every hex digit after it: "\x80"
    // directly followed by 12 would be read as one escape.
    struct {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"900", 900},
        {"-5", -5},
        {"+7", 7},
        {"0", 0},
        {"  30\t", 30},
        {"\xe3\x80\x80"
         "12\xe3\x80\x80",
         12},                             // full-width spaces around
        {"\xef\xbc\x93\xef\xbc\x90", 30}, // full-width digits
        {"-\xef\xbc\x95", -5},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"1.5", std::nullopt},
        {"10s", std::nullopt},
        {"1 0", std::nullopt},
        {"1,000", std::nullopt},
        {"--1", std::nullopt},
        {"\xef\xbc\x8b"
         "1",
         std::nullopt}, // a full-width plus is no sign
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(whole_number(c.text), c.value) << '"' << c.text << '"';
}

// A price or a count as a page shows it: its digits, full-width ones as ASCII.
TEST(DigitsOf, KeepsTheDigitsOfAShownNumber) {
    struct {
        const char* text;
        const char* digits;
    } cases[] = {
        {"\xc2\xa5"
         "1,200",
         "1200"},
        {"\xef\xbf\xa5\xef\xbc\x91\xef\xbc\x8c\xef\xbc\x92\xef\xbc\x90\xef\xbc\x90",
         "1200"}, // "￥１，２００"
        {"\xef\xbc\x93"
         "0\xef\xbc\x99",
         "309"},                          // full-width and ASCII digits mixed
        {"\xef\xbc\x8f\xef\xbc\x9a", ""}, // U+FF0F, U+FF1A: the code points around them
        {"\xe3\x81\x84\xe3\x81\x84\xe3\x81\xad! 3", "3"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(digits_of(c.text), c.digits) << '"' << c.text << '"';
}
