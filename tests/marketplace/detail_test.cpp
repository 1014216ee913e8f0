// The item detail reader end to end: real headless Chromium against the test
// marketplace's item pages.
#include "base/paths.h"
#include "marketplace/pages.h"
#include "tests/marketplace/page_fixture.h"

#include <filesystem>

namespace {

class DetailReader : public PageTest {};

// An item with every row filled in, so that each variant below can clear or change one thing and
// leave the rest readable.
fake_item full_item() {
    fake_item item = item_of("m5001");
    item.title = "ザノースフェイス マウンテンパーカー";
    // The blank line, the leading spaces and the star are expected back unchanged in "explain".
    item.description = "購入後一度だけ着用しました。\n\n  状態は良好です ★\n即購入OK";
    item.price_text = "¥1,200";
    item.brand = "ザ ノースフェイス";
    item.photos = {"photo-1", "photo-2"};
    // A row the reader has no field for: it must be reported on standard output and stay out of
    // the record.
    item.extra_rows = {{"商品の特徴", "撥水"}};
    return item;
}

// Every line of standard output that is exactly text.
int lines_equal(const std::string& output, const std::string& text) {
    // Compares whole lines, so text inside a longer line doesn't count. A last line without a
    // newline counts, and a trailing newline adds no empty line: "a\nb\na" searched for "a" gives
    // 2.
    int count = 0;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        count += output.compare(start, end - start, text) == 0;
        start = end + 1;
    }
    return count;
}

} // namespace

TEST_F(DetailReader, ItemPages) {
    fake_market& m = open_market();
    const fake_item full = full_item();
    m.add_item(full);

    testing::internal::CaptureStdout();
    const auto read = mercari_detail_get("m5001", browser.get());
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(read);
    const product_detail expected = {
        {"pid", "m5001"},
        {"title", full.title},
        {"explain", full.description},
        {"price", "1200"},
        {"like", "0"},
        {"comments", "0"},
        {"image_urls", m.photo_url("m5001", 0) + "#" + m.photo_url("m5001", 1)},
        {"seller", m.seller_name + "\n25"},
        {"category", "レディース\nトップス\nTシャツ/カットソー(半袖/袖なし)"},
        {"brand", "ザ ノースフェイス"},
        {"size", "M"},
        {"condition", "目立った傷や汚れなし"},
        {"shipping_fee", "送料込み(出品者負担)"},
        {"shipping_way", "らくらくメルカリ便"},
        {"shipping_from", "東京都"},
        {"shipping_span", "2~3日で発送"},
    };
    EXPECT_EQ(*read, expected);
    EXPECT_EQ(lines_equal(output, "------error------"), 1); // the unknown row
    EXPECT_EQ(shown_texts(), std::vector<std::string>{});
    EXPECT_EQ(waited(), 0);

    // Rows that may be missing, prices and photos: each case changes the full item.
    struct variant {
        const char* name;
        void (*change)(fake_item&);
        std::map<std::string, std::optional<std::string>> fields; // nullopt: not in the record
    };
    const variant variants[] = {
        {"price with a space",
         [](fake_item& i) { i.price_text = "¥ 12,000"; },
         {{"price", "12000"}}},
        {"price in full-width digits",
         [](fake_item& i) { i.price_text = "￥１，２００"; },
         {{"price", "1200"}}},
        {"price without digits", [](fake_item& i) { i.price_text = "価格未定"; }, {{"price", ""}}},
        {"no photos", [](fake_item& i) { i.photos.clear(); }, {{"image_urls", ""}}},
        {"no brand row", [](fake_item& i) { i.brand.clear(); }, {{"brand", ""}}},
        {"no size row", [](fake_item& i) { i.size.clear(); }, {{"size", ""}}},
        {"no condition row",
         [](fake_item& i) { i.condition.clear(); },
         {{"condition", std::nullopt}, {"brand", "ザ ノースフェイス"}}},
        {"no shipping rows",
         [](fake_item& i) {
             i.shipping_fee = i.shipping_way = i.shipping_from = i.shipping_span = "";
         },
         {{"shipping_fee", std::nullopt},
          {"shipping_way", std::nullopt},
          {"shipping_from", std::nullopt},
          {"shipping_span", std::nullopt}}},
        {"two-level category",
         [](fake_item& i) {
             i.category = {"本・音楽・ゲーム", "本"};
         },
         {{"category", "本・音楽・ゲーム\n本"}}},
    };
    int next_id = 6001;
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        fake_item item = full;
        item.id = "m" + std::to_string(next_id++);
        v.change(item);
        m.add_item(item);
        const auto record = mercari_detail_get(item.id, browser.get());
        ASSERT_TRUE(record);
        for (const auto& [field, value] : v.fields) {
            if (value)
                EXPECT_EQ(record->at(field), *value) << field;
            else
                EXPECT_EQ(record->count(field), 0u) << field;
        }
        EXPECT_EQ(record->at("title"), full.title);
    }

    // One photo: its URL alone.
    {
        fake_item item = full;
        item.id = "m7001";
        item.photos = {"only"};
        m.add_item(item);
        const auto record = mercari_detail_get("m7001", browser.get());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->at("image_urls"), m.photo_url("m7001", 0));
    }

    // A page whose title never shows: false after the 60-second wait.
    phase();
    EXPECT_EQ(mercari_detail_get("m404", browser.get()), std::nullopt);
    EXPECT_EQ(
        shown_texts(),
        wait_messages(60, "見つからない要素:item_name(.item-name) ページ:/jp/mypage/items/m404/"));
    EXPECT_EQ(waited(), 60);

    // Without a session: its own browser opens on the page (the login test finds the
    // seller logged in and a backup present) and ends with the reading.
    browser.reset();
    std::filesystem::create_directories(glb_cpro_backup_path);
    open_market().add_item(full);
    phase();
    const auto own = mercari_detail_get("m5001");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->at("title"), full.title);
    EXPECT_EQ(shown_texts(), std::vector<std::string>{});
    EXPECT_EQ(waited(), 3 + 5);
}
