// The page settings file: which texts change the page table, which are refused whole,
// and what the status line says about each.
#include "base/paths.h"
#include "marketplace/site.h"
#include "marketplace/site_override.h"
#include "tests/support/headless_ui.h"
#include "tests/support/workdir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <map>

namespace {

using entry_texts = std::map<std::string, std::string>;

entry_texts table_now() {
    entry_texts texts;
    for (const table_row<site_table>& row : site_rows)
        texts[std::string(row.name)] = glb_site.*row.member;
    return texts;
}

// Puts the built-in table back after each case.
class SiteOverride : public testing::Test {
  protected:
    const entry_texts built_in = table_now();

    void TearDown() override { glb_site = site_table{}; }
};

// The check that keeps the page table and its names together, on small tables: a text
// without its row, a row given twice or a member that is no text does not compile.
struct two_texts {
    std::string a;
    std::string b;
};
constexpr table_row<two_texts> both_rows[] = {{"a", &two_texts::a}, {"b", &two_texts::b}};
constexpr table_row<two_texts> row_forgotten[] = {{"a", &two_texts::a}};
constexpr table_row<two_texts> member_twice[] = {{"a", &two_texts::a}, {"b", &two_texts::a}};
constexpr table_row<two_texts> name_twice[] = {{"a", &two_texts::a}, {"a", &two_texts::b}};
static_assert(rows_cover_every_member(both_rows));
static_assert(!rows_cover_every_member(row_forgotten));
static_assert(!rows_cover_every_member(member_twice));
static_assert(!rows_cover_every_member(name_twice));

struct text_and_number {
    std::string a;
    int n = 0;
};
constexpr table_row<text_and_number> text_rows[] = {{"a", &text_and_number::a}};
static_assert(!rows_cover_every_member(text_rows));

std::string refused(const std::string& reason) {
    return "ページ設定ファイルを読み込めませんでした:" + reason + "(標準の設定を使います)";
}

struct override_case {
    std::string text;
    entry_texts changed; // name -> new text; every other entry keeps its built-in text
    std::vector<std::string> messages;
};

} // namespace

TEST_F(SiteOverride, EveryNameSetsItsOwnText) {
    for (const table_row<site_table>& row : site_rows)
        EXPECT_EQ(site_entry_named(row.name), &(glb_site.*row.member)) << row.name;
    EXPECT_EQ(site_entry_named("item_name"), &glb_site.item_name);
    EXPECT_EQ(site_entry_named("site_item_name"), nullptr);
}

TEST_F(SiteOverride, TextsAppliedOrRefused) {
    const std::string used = "ページ設定ファイルの項目を使います:";
    const override_case cases[] = {
        {"item_name = h1.item-title\r\n# 商品ページ\r\n\r\ntab_head=h2.tab\r\n",
         {{"item_name", "h1.item-title"}, {"tab_head", "h2.tab"}},
         {used + "item_name, tab_head"}},
        // Notepad's UTF-8 with a byte order mark, a page text, full-width spaces around.
        {"\xEF\xBB\xBF status_on_sale\u3000=\u3000販売中\n",
         {{"status_on_sale", "販売中"}},
         {used + "status_on_sale"}},
        {"item_photo=img[data-src='a=b']",
         {{"item_photo", "img[data-src='a=b']"}},
         {used + "item_photo"}},
        {"item_nmae=.x\nitem_price=span.price\n",
         {{"item_price", "span.price"}},
         {"ページ設定ファイルの項目名が不明です:item_nmae(無視します)", used + "item_price"}},
        // Many unknown names: one message, the first five named, all counted.
        {"a=1\nb=1\nc=1\nd=1\ne=1\nf=1\ng=1\ntab_head=h2.tab\n",
         {{"tab_head", "h2.tab"}},
         {"ページ設定ファイルの項目名が不明です:a, b, c, d, e ほか2件(全7件)(無視します)",
          used + "tab_head"}},
        {"product_id_pattern=x\n",
         {},
         {"ページ設定ファイルの項目名が不明です:product_id_pattern(無視します)"}},
        {"", {}, {}},
        {"# 何も変えません\n", {}, {}},
        {"item_name=h1.item-title\nitem_price span.price\n",
         {},
         {refused("2行目に「=」がありません")}},
        {"item_name=\n", {}, {refused("1行目の値が空です")}},
        {"=h1.item-title\n", {}, {refused("1行目に項目名がありません")}},
        {"item_name=a\n\nitem_name=b\n",
         {},
         {refused("3行目の項目名 item_name は1行目にもあります")}},
        {"unknown=a\nitem_name=b\nitem_name", {}, {refused("3行目に「=」がありません")}},
        // Notepad's "ANSI": Shift_JIS bytes of "販売中".
        {"status_on_sale=\x94\xcc\x94\x84\x92\x86\n", {}, {refused("UTF-8 で保存されていません")}},
        {"item_name=\xED\xA0\x80\n", {}, {refused("UTF-8 で保存されていません")}},
    };
    for (const override_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(site_override_apply(c.text), c.messages);
        entry_texts expected = built_in;
        for (const auto& [name, text] : c.changed)
            expected[name] = text;
        EXPECT_EQ(table_now(), expected);
        TearDown();
    }
}

TEST_F(SiteOverride, FileOfTheDataFolderReadAtStart) {
    scoped_workdir workdir;
    startup_create_folders();
    headless_ui_install();
    site_override_load(); // no file: nothing to say
    EXPECT_TRUE(headless_statuses().empty());

    write_bytes(fs_path(glb_data.site_override), "item_name=h1.item-title\n");
    site_override_load();
    EXPECT_EQ(glb_site.item_name, "h1.item-title");
    ASSERT_EQ(headless_statuses().size(), 1u);
    EXPECT_NE(headless_last_status().find("ページ設定ファイルの項目を使います:item_name"),
              std::string::npos);
}

// Anything in the file's place but a plain file of sane size is refused with a message,
// never waited on (a pipe) or passed over in silence (a folder).
TEST_F(SiteOverride, OnlyAPlainFileOfSaneSizeIsRead) {
    scoped_workdir workdir;
    startup_create_folders();
    const std::filesystem::path file = fs_path(glb_data.site_override);
    const struct {
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {[&] { std::filesystem::create_directory(file); }, "ファイルではありません"},
#ifndef _WIN32
        {[&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "ファイルではありません"},
#endif
        {[&] { write_bytes(file, std::string(site_override_largest + 1, '#')); },
         "ファイルが大きすぎます(262145バイト、上限262144バイト)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        std::filesystem::remove_all(file);
        c.make();
        headless_ui_install();
        site_override_load();
        EXPECT_EQ(headless_statuses().size(), 1u);
        EXPECT_NE(headless_last_status().find(refused(c.reason)), std::string::npos);
        EXPECT_EQ(table_now(), built_in);
    }
}
