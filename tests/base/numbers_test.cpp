/*
 * Checks whole_number against a table of setting texts, with nullopt for every text it must
 * refuse, including one too large for long long.
 */
#include "base/numbers.h"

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
