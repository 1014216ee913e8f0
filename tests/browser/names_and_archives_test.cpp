// The small texts the WebDriver client builds and reads, and the reading of a downloaded
// ChromeDriver archive.
#include <gtest/gtest.h>

#include "browser/driver_manager.h"
#include "browser/webdriver.h"
#include "browser/zip_entry.h"
#include "tests/browser/zip_writer.h"
#include "tests/support/workdir.h"

namespace {

namespace fs = std::filesystem;

// One MiB, 1,048,576 bytes, small enough for the tests to build entries of exactly this size and
// of one byte more in memory.
constexpr std::uint64_t bound = 1 << 20;

// Extracts the driver of the archive zip with the bound; what was written, if anything.
struct extraction {
    zip_extract result;
    std::string written;
};

// Both paths are fixed names in the current folder, so each call replaces the files of the one
// before it.
extraction extract(const std::string& zip) {
    const fs::path archive = fs::current_path() / "archive.zip";
    const fs::path out = fs::current_path() / "chromedriver.part";
    write_bytes(archive, zip);
    // A test may extract several archives in a row. Without this, the bytes read back after a
    // refusal could be those of an earlier success.
    fs::remove(out);
    const zip_extract result = zip_entry_extract(archive, driver_entry_wanted, out, bound);
    return {result, file_bytes(out)};
}

// Gives nullopt for an absent entry and for a too large one alike; tests that must tell the two
// apart call extract and look at its result.
std::optional<std::string> driver_in(const std::string& zip) {
    extraction e = extract(zip);
    if (e.result != zip_extract::extracted)
        return std::nullopt;
    return e.written;
}

// The archive with the declared size of its one entry replaced, in the local and the
// central header alike.
std::string declaring(std::string zip, uint32_t size) {
    // The unpacked size lies 22 bytes into the local header and 24 into the central one, which has
    // two more bytes ("made by") before the shared fields. Both are written low byte first: 1000
    // is 0x3E8, so the bytes become E8 03 00 00. The search finds the first central header, which
    // is enough because these archives hold one entry.
    for (size_t at : {size_t{22}, zip.find("PK\x01\x02") + 24})
        for (int i = 0; i < 4; ++i)
            zip[at + static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    return zip;
}

struct ZipEntry : testing::Test {
    scoped_workdir workdir;
};

} // namespace

TEST_F(ZipEntry, TakesOnlyTheDriverItself) {
    const std::string driver(300000, 'D');
    const std::string notices = "THIRD PARTY NOTICES";
    for (bool deflate : {true, false}) {
        // The notices stand before the driver and their name also ends in "chromedriver", so a
        // match on the end of the name would return the wrong text.
        const std::string zip =
            zip_bytes({{"chromedriver-linux64/LICENSE.chromedriver", notices, deflate},
                       {"chromedriver-linux64/chromedriver", driver, deflate}});
        EXPECT_EQ(driver_in(zip), driver) << "deflate " << deflate;
    }
    EXPECT_EQ(
        driver_in(zip_bytes({{"chromedriver-linux64/THIRD_PARTY_NOTICES.chromedriver", notices}})),
        std::nullopt);
}

TEST_F(ZipEntry, RefusesDamagedArchives) {
    const std::string good =
        zip_bytes({{"chromedriver-linux64/chromedriver", std::string(5000, 'x')}});
    std::string flipped = good;
    // The local header takes 30 bytes and the name 33, so the packed data begins at index 63 and
    // this changes its eighth byte.
    flipped[70] ^= 0x55; // inside the packed data: the CRC-32 no longer matches
    // Half the archive still holds the local header and the name, but has lost the end record.
    const std::string truncated = good.substr(0, good.size() / 2);
    for (const std::string& zip : {flipped, truncated, std::string("PK"), std::string()})
        EXPECT_EQ(driver_in(zip), std::nullopt);
}

TEST_F(ZipEntry, RefusesWhatPassesTheBoundBeforeAllocatingOrWritingIt) {
    const char* const name = "chromedriver-linux64/chromedriver";
    const std::string small(5000, 'x');
    for (bool deflate : {true, false}) {
        // A bomb: the unpacked entry passes the bound.
        EXPECT_EQ(extract(zip_bytes({{name, std::string(bound + 1, '\0'), deflate}})).result,
                  zip_extract::too_large)
            << "deflate " << deflate;
        // A small entry declaring 512 MiB is refused by its declaration.
        const extraction claimed =
            extract(declaring(zip_bytes({{name, small, deflate}}), 512u << 20));
        // The content is only 5000 bytes, well within the bound, so this result can come only from
        // the declared size. The empty output shows that the refusal came before any writing.
        EXPECT_EQ(claimed.result, zip_extract::too_large) << "deflate " << deflate;
        EXPECT_EQ(claimed.written, "");
    }
    // One that unpacks to more than it declares is damaged, and never written past its
    // declaration.
    const extraction lying = extract(declaring(zip_bytes({{name, std::string(bound, 'y')}}), 1000));
    // The declared 1000 is within the bound, so the answer is absent and not too_large, although
    // the data unpacks to 1,048,576 bytes. Some output may remain, hence an upper limit and not an
    // exact size.
    EXPECT_EQ(lying.result, zip_extract::absent);
    EXPECT_LE(lying.written.size(), 1000u);
    // Exactly the bound is a driver still.
    EXPECT_EQ(extract(zip_bytes({{name, std::string(bound, 'z')}})).result, zip_extract::extracted);
}

// The last part of the path must be the whole word "chromedriver", bare or in a folder. Names that
// climb with "..", start at a root or a drive, or end in a slash as folders do are refused.
TEST(ZipEntryNames, DriverEntryNames) {
    const struct {
        const char* name;
        bool wanted;
    } cases[] = {
        {"chromedriver-linux64/chromedriver", true},
        {"chromedriver", true},
        {"chromedriver-linux64/LICENSE.chromedriver", false},
        {"chromedriver-linux64/THIRD_PARTY_NOTICES.chromedriver", false},
        {"../chromedriver", false},
        {"chromedriver-linux64/../../chromedriver", false},
        {"/usr/bin/chromedriver", false},
        {"\\chromedriver", false},
        {"C:chromedriver", false},
        {"chromedriver/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(driver_entry_wanted(c.name), c.wanted) << c.name;
}

// A CSS identifier cannot begin with a digit, nor with a hyphen and a digit, so that digit is
// written as its hexadecimal code and a space: "1" is 0x31, which gives "\31 ". Other special
// characters take a plain backslash, and non-ASCII text stays as it is.
TEST(WebDriverTexts, ClassNameAsCssSelector) {
    const struct {
        const char* name;
        const char* css;
    } cases[] = {
        {"merItemThumbnail", ".merItemThumbnail"},
        {"item_box-2", ".item_box-2"},
        {"1st", ".\\31 st"},
        {"-2x", ".-\\32 x"},
        {"-", ".\\-"},
        {"a b", ".a\\ b"},
        {"a.b:c", ".a\\.b\\:c"},
        {"商品", ".商品"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(css_class_selector(c.name), c.css) << c.name;
}

// XPath 1.0 literals have no escape character, so the quote sign is chosen by what the text holds,
// and text with both kinds is joined by concat. The last case has three double quotes and so four
// pieces between them, the final one empty.
TEST(WebDriverTexts, XPathLiteralHoldsAnyText) {
    EXPECT_EQ(xpath_literal("目立った傷や汚れなし"), "\"目立った傷や汚れなし\"");
    EXPECT_EQ(xpath_literal("5\" inch"), "'5\" inch'");
    EXPECT_EQ(xpath_literal("it's 5\" \"x\""),
              "concat(\"it's 5\", '\"', \" \", '\"', \"x\", '\"', \"\")");
}

TEST(WebDriverTexts, ErrorKeepsCodeAndMessageWithoutStackTrace) {
    const auto error = wd_error_of(
        R"({"value":{"error":"session not created","message":"session not created: too old\nStacktrace:\n#0 0x1 <unknown>","stacktrace":"#0 0x1 <unknown>"}})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, "session not created");
    EXPECT_EQ(error->message, "session not created: too old");
    // A null value is a successful answer, and a body that is not JSON is no WebDriver error
    // either; both give nullopt.
    EXPECT_EQ(wd_error_of(R"({"value":null})"), std::nullopt);
    EXPECT_EQ(wd_error_of("<html>502</html>"), std::nullopt);
}
