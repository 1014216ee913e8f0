// The sell form's brand match, as a table of what the form offers, without a browser.
#include "marketplace/pages.h"

#include <gtest/gtest.h>

namespace {

struct brand_case {
    const char* what;
    // Each candidate is a pair: its markup, whose part before the first <br> is the name, then its
    // text as shown.
    std::vector<brand_candidate> offered;
    std::string brand;
    std::optional<std::size_t> index;
    // Not compared when index is nullopt, so the cases without a match leave it out.
    bool by_name = false;
};

// Order matters in the second case: the shown text of candidate 0 already holds ナイキ, yet candidate
// 1 is expected because its name equals the brand. A single pass taking the first hit of either
// kind would return 0.
TEST(BrandMatch, PicksByNameThenByShownText) {
    const brand_case cases[] = {
        {"the name, spaces aside on both",
         {{"ザノースフェイス<br><span>THE NORTH FACE</span>", "ザノースフェイス THE NORTH FACE"}},
         "ザ ノースフェイス",
         0,
         true},
        {"a name match wins over an earlier text match",
         {{"ナイキゴルフ<br>NIKE GOLF", "ナイキゴルフ NIKE GOLF"},
          {"ナイキ<br>NIKE", "ナイキ NIKE"}},
         "ナイキ",
         1,
         true},
        {"the name is what stands before the first line break",
         {{"ナイキ ゴルフ", "ナイキ ゴルフ"}, {"ナイキゴルフ<br>x", "ナイキゴルフ x"}},
         "ナイキゴルフ",
         0,
         true},
        {"else the first whose shown text holds the brand as it stands",
         {{"ナイキ<br>NIKE", "ナイキ NIKE"},
          {"ナイキゴルフ<br>NIKE GOLF", "ナイキゴルフ NIKE GOLF"}},
         "NIKE",
         0,
         false},
        {"the shown text is compared with its spaces",
         {{"ナイキゴルフ<br>NIKE GOLF", "ナイキゴルフ NIKE GOLF"}},
         "NIKEGOLF",
         std::nullopt},
        {"nothing offered", {}, "NIKE", std::nullopt},
    };
    for (const brand_case& c : cases) {
        const std::optional<brand_pick> pick = brand_match(c.offered, c.brand);
        // Fatal on a mismatch, since the lines below dereference both optionals; the remaining
        // cases then don't run.
        ASSERT_EQ(pick.has_value(), c.index.has_value()) << c.what;
        if (!pick)
            continue;
        EXPECT_EQ(pick->index, *c.index) << c.what;
        EXPECT_EQ(pick->by_name, c.by_name) << c.what;
    }
}

} // namespace
