// The photo download and the sell-form filler end to end: real headless Chromium fills
// the test marketplace's sell form, and the listing the marketplace received is
// compared with the item it copies.
#include "base/paths.h"
#include "marketplace/pages.h"
#include "tests/marketplace/page_fixture.h"
#include "tests/support/headless_ui.h"
#include "tests/support/wait_until.h"

#include <filesystem>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

const std::string png_photo("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-not-a-jpeg", 24);
const std::string jpeg_photo("\xff\xd8\xff\xe0\0\x10JFIF\0photo-2\xff\xd9", 20);

class SellForm : public PageTest {
  protected:
    // The record of item as the detail reader reads it from the market, at price.
    product_detail record_of(const fake_item& item, const std::string& price = "2500") {
        current_market->add_item(item);
        std::optional<product_detail> record = mercari_detail_get(item.id, browser.get());
        EXPECT_TRUE(record);
        if (!record)
            return {};
        (*record)["price"] = price;
        phase();
        return *record;
    }
    // The value of the sell form's title input as the page holds it now.
    std::string title_typed() {
        return wd_execute(*browser,
                          "var e = document.querySelector(\"input[name='name']\");"
                          "return e ? e.value : '';",
                          {});
    }
};

fake_item source_item(const std::string& id) {
    fake_item item = item_of(id);
    item.title = "ノースフェイス マウンテンパーカー";
    item.description = "購入後一度だけ着用しました。\n\n  状態は良好です ★\n即購入OK";
    item.category = {"レディース", "トップス", "Tシャツ/カットソー(半袖/袖なし)"};
    item.size = "L";
    item.brand = "ザ ノースフェイス";
    item.condition = "未使用に近い";
    item.shipping_fee = "送料込み(出品者負担)";
    item.shipping_way = "ゆうゆうメルカリ便";
    item.shipping_from = "北海道";
    item.shipping_span = "1~2日で発送";
    item.photos = {png_photo, jpeg_photo};
    return item;
}

strings waiting_for_link(int tests) {
    strings messages;
    for (int counter = 1; counter <= tests; ++counter)
        messages.push_back("要素が見つかりません(" + std::to_string(counter) + "秒待機)");
    return messages;
}

strings concat(strings a, const strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool contains(const strings& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The photos in the img folder, by name.
std::set<std::string> photo_files() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs_path(glb_img_dir_path)))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST_F(SellForm, ListsACopyOfTheItem) {
    // The link shows 8 s after the submit: at the third test, after waits of 1 and 2 s.
    current_market->set_confirm_delay(8);
    const fake_item source = source_item("m8001");
    const product_detail record = record_of(source);
    const regist_result result = mercari_product_regist(record, browser.get());

    const std::vector<fake_listing> listings = current_market->listings();
    ASSERT_EQ(listings.size(), 1u);
    const fake_listing& l = listings[0];
    EXPECT_EQ(result.outcome, regist_outcome::listed);
    EXPECT_EQ(result.product_id, l.id);
    EXPECT_EQ(l.title, source.title);
    EXPECT_EQ(l.description, source.description);
    EXPECT_EQ(l.category, source.category);
    EXPECT_EQ(l.size, "L");
    EXPECT_EQ(l.brand, "ザノースフェイス"); // matched with the spaces left out
    EXPECT_EQ(l.condition, source.condition);
    EXPECT_EQ(l.shipping_fee, source.shipping_fee);
    EXPECT_EQ(l.shipping_way, source.shipping_way);
    EXPECT_EQ(l.shipping_from, source.shipping_from);
    EXPECT_EQ(l.shipping_span, source.shipping_span);
    EXPECT_EQ(l.price, "2500");
    EXPECT_EQ(l.photos, source.photos); // byte for byte, the PNG under its ".jpg" name too

    EXPECT_EQ(
        shown_texts(),
        concat(concat({"出品処理を開始します:m8001", "画像を入力します", "タイトルを入力します",
                       "説明を入力します", "カテゴリ[1]を選択します", "カテゴリ[2]を選択します",
                       "カテゴリ[3]を選択します", "サイズを選択します", "「L」を選択しました",
                       "ブランドを選択します", "「ザノースフェイスTHE NORTH FACE」を選択しました",
                       "プルダウンを選択します", "価格を入力します", "決定ボタンをクリックします",
                       "要素チェックの開始"},
                      waiting_for_link(2)),
               {"出品処理が成功しました:" + l.id}));
    // Pauses of 3 s after the start, the page and eleven steps, 1 s after each photo,
    // 5 s after the submit, the two waits, and the pause after the success.
    EXPECT_EQ(waited(), 3 + 3 + 2 * 1 + 3 + 3 + 3 + 3 * 3 + 3 + 2 * 3 + 3 + 3 + 5 + 1 + 2 + 3);

    // Two photos, one second apart, saved unchanged.
    const std::set<std::string> files = photo_files();
    ASSERT_EQ(files.size(), 2u);
    const long long first = std::stoll(*files.begin());
    EXPECT_EQ(*files.begin(), std::to_string(first) + ".jpg");
    EXPECT_EQ(*files.rbegin(), std::to_string(first + 1) + ".jpg");
    EXPECT_EQ(file_bytes(fs_path(glb_img_dir_path) / *files.begin()), png_photo);
}

// Characters that key input takes as keys (U+E007 Enter, U+E004 Tab, U+E000 and U+E05D
// at the ends of that range) are typed as text: the form is not submitted early, and the
// listing holds the title and the description as the item shows them.
TEST_F(SellForm, KeyCharactersAreTypedAsText) {
    fake_item source = source_item("m8004");
    source.title = "帽子\uE007赤\uE000\uE05D";
    source.description = "一行目\uE004タブ\n二行目\uE007終わり\uE05E";
    const product_detail record = record_of(source);
    ASSERT_EQ(record.at("title"), source.title);
    const regist_result result = mercari_product_regist(record, browser.get());

    const std::vector<fake_listing> listings = current_market->listings();
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(result.outcome, regist_outcome::listed);
    EXPECT_EQ(listings[0].title, source.title);
    EXPECT_EQ(listings[0].description, source.description);
    EXPECT_EQ(listings[0].price, "2500");
}

TEST_F(SellForm, CategoriesSizesBrandsAndTheConfirmation) {
    // Form variations: each case changes the source item and tells what the listing holds.
    struct variant {
        const char* name;
        void (*change)(fake_item&);
        strings category;
        int category_selects; // on the page after level 2
        std::string size, brand;
        strings shown, not_shown; // status texts among, and not among, the run's
    };
    const variant variants[] = {
        {"empty size: the second option",
         [](fake_item& i) {
             i.category = {"レディース", "トップス", "ニット/セーター"};
             i.size.clear();
             i.brand = "無名ブランド";
         },
         {"レディース", "トップス", "ニット/セーター"},
         3,
         "XS(SS)",
         "",
         {"サイズを選択します(自動)", "ブランドを選択します"},
         {"サイズを選択します"}},
        {"two levels, no size select; brand by its text",
         [](fake_item& i) {
             i.category = {"本・音楽・ゲーム", "本"};
             i.brand = "NIKE";
         },
         {"本・音楽・ゲーム", "本"},
         2,
         "",
         "ナイキ",
         {"「ナイキNIKE」を選択しました"},
         {"カテゴリ[3]を選択します", "サイズを選択します", "サイズを選択します(自動)"}},
        {"four levels: three chosen",
         [](fake_item& i) {
             i.category = {"おもちゃ・ホビー・グッズ", "トレーディングカード",
                           "ポケモンカードゲーム", "シングルカード"};
             i.brand.clear();
         },
         {"おもちゃ・ホビー・グッズ", "トレーディングカード", "ポケモンカードゲーム"},
         3,
         "",
         "",
         {"カテゴリ[3]を選択します"},
         {"ブランドを選択します"}},
    };
    int id = 8101;
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        fake_item item = source_item("m" + std::to_string(id++));
        v.change(item);
        const product_detail record = record_of(item);
        testing::internal::CaptureStdout();
        const regist_result result = mercari_product_regist(record, browser.get());
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.outcome, regist_outcome::listed);
        const fake_listing l = current_market->listings().back();
        EXPECT_EQ(result.product_id, l.id);
        EXPECT_EQ(l.category, v.category);
        EXPECT_EQ(l.size, v.size);
        EXPECT_EQ(l.brand, v.brand);
        EXPECT_EQ(l.title, item.title);
        const strings shown = shown_texts();
        for (const auto& text : v.shown)
            EXPECT_TRUE(contains(shown, text)) << text;
        for (const auto& text : v.not_shown)
            EXPECT_FALSE(contains(shown, text)) << text;
        EXPECT_NE(output.find("cate_cnt:" + std::to_string(v.category_selects) + "\n"),
                  std::string::npos);
    }

    // No link ever: "失敗" after 9 tests and 45 s; the listing may exist, or not.
    struct unconfirmed_case {
        const char* name;
        bool listing_made;
    };
    for (const auto& c : {unconfirmed_case{"link never shows", true},
                          unconfirmed_case{"submit makes nothing", false}}) {
        SCOPED_TRACE(c.name);
        current_market->set_never_confirm(c.listing_made);
        current_market->set_submit_creates_nothing(!c.listing_made);
        const size_t before = current_market->listings().size();
        const product_detail record = record_of(source_item("m" + std::to_string(id++)));
        const regist_result result = mercari_product_regist(record, browser.get());
        EXPECT_EQ(result.outcome, regist_outcome::unconfirmed);
        EXPECT_EQ(result.product_id, "");
        EXPECT_EQ(current_market->listings().size(), before + (c.listing_made ? 1 : 0));
        const strings shown = shown_texts();
        const strings tail(std::find(shown.begin(), shown.end(), "要素チェックの開始"),
                           shown.end());
        EXPECT_EQ(tail, concat(concat({"要素チェックの開始"}, waiting_for_link(9)),
                               {"出品処理に失敗した可能性があります"}));
        // As for a listing up to the submit, then waits of 1 to 9 s and the last pause.
        EXPECT_EQ(waited(), 3 + 3 + 2 * 1 + 3 + 3 + 3 + 3 * 3 + 3 + 2 * 3 + 3 + 3 + 5 + 45 + 3);
    }
}

TEST_F(SellForm, StopsBeforeSubmittingWhatCannotBeListed) {
    // Each case ends the attempt with the reason and the product ID; nothing is listed.
    struct stop_case {
        const char* name;
        void (*change)(product_detail&);
        std::string message; // after "[エラー]", before "ため出品を中止しました:{pid}"
        std::string missing_field;
        bool typed; // something was typed into the form before it stopped
    };
    const stop_case cases[] = {
        {"no photos", [](product_detail& r) { r["image_urls"] = ""; }, "画像のURLがない", "",
         false},
        {"photo not found",
         [](product_detail& r) { r["image_urls"] += "#http://127.0.0.1:1/x.jpg"; },
         "画像をダウンロードできない", "", false},
        {"photo URL not on the web",
         [](product_detail& r) { r["image_urls"] = "file:///etc/passwd"; },
         "画像をダウンロードできない", "", false},
        {"no condition row", [](product_detail& r) { r.erase("condition"); },
         "商品の状態の情報がない", "condition", true},
        {"area not offered", [](product_detail& r) { r["shipping_from"] = "月面"; },
         "配送元地域に「月面」の選択肢がない", "", true},
        {"category level not offered",
         [](product_detail& r) { r["category"] = "レディース\n家電"; },
         "カテゴリ[2]に「家電」の選択肢がない", "", true},
        {"category of one level", [](product_detail& r) { r["category"] = "レディース"; },
         "カテゴリ[2]の情報がない", "", true},
    };
    int id = 8201;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        product_detail record = record_of(source_item("m" + std::to_string(id++)));
        c.change(record);
        const regist_result result = mercari_product_regist(record, browser.get());
        EXPECT_EQ(result.outcome, regist_outcome::not_submitted);
        EXPECT_EQ(result.missing_field, c.missing_field);
        EXPECT_EQ(shown_texts().back(),
                  "[エラー]" + c.message + "ため出品を中止しました:" + record["pid"]);
        EXPECT_EQ(title_typed().empty(), !c.typed);
        EXPECT_EQ(current_market->listings().size(), 0u);
    }

    // The login lost: the sell page shows no form, and the attempt says which field it lacked.
    const product_detail record = record_of(source_item("m8301"));
    wd_get(*browser, current_market->url(fake_logout_path));
    const regist_result result = mercari_product_regist(record, browser.get());
    EXPECT_EQ(result.outcome, regist_outcome::not_submitted);
    EXPECT_EQ(shown_texts().back(),
              "[エラー]出品フォームに画像の入力欄がないため出品を中止しました:m8301");
    EXPECT_EQ(current_market->listings().size(), 0u);
}

TEST(PhotoDownload, SavesThePhotoUnchangedUnderANewName) {
    scoped_workdir workdir;
    startup_create_folders();
    fake_market market;
    fake_item item = item_of("m9001");
    item.photos = {png_photo, jpeg_photo, std::string(21 * 1024 * 1024, 'x'),
                   "<!DOCTYPE html><html><body>メンテナンス中</body></html>"};
    market.add_item(item);
    const wall_time start = clock_make_local(2030, 1, 1, 0, 0, 0); // later than other tests
    clock_use_virtual(start);
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count();
    const std::string folder = fs::current_path().string() + "/zanoki_datas/img/";

    // Two photos in a row: one second apart; the PNG kept as it is under its ".jpg" name.
    EXPECT_EQ(download_img(market.photo_url("m9001", 0)),
              folder + std::to_string(seconds) + ".jpg");
    EXPECT_EQ(download_img(market.photo_url("m9001", 1)),
              folder + std::to_string(seconds + 1) + ".jpg");
    EXPECT_EQ(file_bytes(folder + std::to_string(seconds) + ".jpg"), png_photo);
    EXPECT_EQ(file_bytes(folder + std::to_string(seconds + 1) + ".jpg"), jpeg_photo);
    EXPECT_EQ(download_img(market.photo_url("m9001", 1), "named"), folder + "named.jpg");

    // The clock set back: still a new name, never one given before.
    clock_use_virtual(start);
    EXPECT_EQ(download_img(market.photo_url("m9001", 0)),
              folder + std::to_string(seconds + 2) + ".jpg");

    // Failures: an error status, a photo over the size cap, a page instead of a photo,
    // no web URL.
    for (const std::string& url :
         {market.photo_url("m9001", 5), market.photo_url("m9001", 2), market.photo_url("m9001", 3),
          std::string(""), std::string("not a url"), std::string("ftp://127.0.0.1/x.jpg"),
          std::string("file:///etc/hostname")})
        EXPECT_EQ(download_img(url), std::nullopt) << url;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4);
    clock_use_real();
}

// Plain http is taken from this machine's own name alone, as every download is: a photo
// served over http at another address (here 127.0.0.2, on this machine all the same, so
// no traffic leaves it) is refused, never fetched.
TEST(PhotoDownload, PlainHttpOffThisMachinesNameIsRefused) {
    scoped_workdir workdir;
    startup_create_folders();
    httplib::Server elsewhere;
    elsewhere.Get("/p.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(jpeg_photo, "image/jpeg");
    });
    const int port = elsewhere.bind_to_any_port("127.0.0.2");
    ASSERT_GT(port, 0);
    std::thread serving([&] { elsewhere.listen_after_bind(); });
    ASSERT_TRUE(wait_until([&] { return elsewhere.is_running(); }));
    EXPECT_EQ(download_img("http://127.0.0.2:" + std::to_string(port) + "/p.jpg"), std::nullopt);
    elsewhere.stop();
    serving.join();
    EXPECT_TRUE(fs::is_empty(fs::current_path() / "zanoki_datas" / "img"));
}
