#pragma once
// The marketplace's pages and the CSS selectors the tool relies on: every page path,
// selector and page label stands here, in one table. Paths are relative to the
// marketplace address. The texts of the table (site_table) are read at the moment of use,
// so that the page settings file (site_override.h) can correct them by name at start-up;
// the fixed ones (constexpr, below it) are not the page's structure or are lists.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "browser/session.h"

struct site_table {
    // My-page; its header holds the seller's display name.
    std::string mypage_path = "/jp/mypage/";
    std::string account_name = "section.mypage-user-icon h2";

    // What only a logged-out browser shows: a link to the login page, or the login page's
    // own form. A my-page with neither this nor the header has not loaded (a connection
    // problem), whatever the login.
    std::string logged_out_sign = "a[href*='login'], input[type='password']";

    // Sell page and its submit button (present only while logged in).
    std::string sell_path = "/jp/sell/";
    std::string submit_button = "button[type='submit']";

    // Member images: their source holds the image host followed by this path, and they
    // show only while logged in. The login test looks for
    // "img[src*='{image host}/thumb/members']".
    std::string member_image_path = "/thumb/members";

    // The listing tabs of the my-page, one page of items at a time.
    std::string tab_on_sale_path = "/jp/mypage/listings/listing/";
    std::string tab_in_progress_path = "/jp/mypage/listings/in_progress/";
    std::string tab_completed_path = "/jp/mypage/listings/completed/";
    std::string tab_head = "h2.mypage-tab-head";
    // What a tab with no items shows in place of its list: with the heading, it tells a
    // tab read and empty from a page that did not read.
    std::string tab_empty_sign = ".mypage-item-not-found";
    std::string tab_item_link = "a.mypage-item-link";
    std::string tab_item_status = ".mypage-item-status";
    // Inside an item link: the item's title as the tab shows it.
    std::string tab_item_title = ".mypage-item-text";
    std::string tab_next_page = "li.pager-next a";
    std::string status_on_sale = "出品中";

    // An item page of the seller: "{prefix}{product ID}/".
    std::string item_page_prefix = "/jp/mypage/items/";
    std::string item_name = ".item-name";
    std::string item_description = "p.item-description-inner";
    std::string item_price = "span.item-price";
    std::string item_photo = "img.owl-lazy[data-src]";
    std::string item_photo_attribute = "data-src";
    std::string item_detail_table_class = "item-detail-table";
    // On the item page, the elements whose text holds the listing's number of likes and of
    // comments: the digits in them, none meaning no likes or comments yet.
    std::string item_like_count = "button.item-button-like";
    std::string item_comment_count = "button.item-button-comment";
    // The public page of a listing, "{prefix}{product ID}/", as the history records it.
    std::string public_item_prefix = "/jp/items/";

    // The edit page of one of the seller's listings on sale: "{prefix}{product ID}/". Only
    // a listing the seller can still change shows its form.
    std::string edit_page_prefix = "/jp/sell/edit/";
    // Its price field and the button that saves the form.
    std::string edit_price = "input[name='price']";
    std::string edit_save = "button[type='submit']";
    // What shows once the change is saved, and where the page says why it refused one
    // (a price out of range, a listing that can no longer be changed).
    std::string edit_result = ".edit-result";
    std::string edit_error = ".form-error";
    // The edit page's button that deletes the listing: it opens a confirmation dialog
    // in the page, whose confirm button deletes it; then what shows once it is gone.
    std::string delete_button = "button.item-delete-button";
    std::string delete_confirm = "[role='dialog'] button.modal-confirm";
    std::string delete_done = ".delete-complete";

    // The sell form's fields.
    std::string sell_photos = "input[type=file]";
    std::string sell_title = "input[placeholder*='40文字まで']";
    std::string sell_description = "textarea[name='description']";
    std::string sell_category = "select[name='categoryId']";
    std::string sell_size = "select[name='size']";
    std::string sell_brand = "input[name=brandName]";
    std::string sell_brand_candidate = "li[id*=brand-]";
    std::string sell_condition = "select[name='itemCondition']";
    std::string sell_shipping_payer = "select[name='shippingPayer']";
    std::string sell_shipping_method = "select[name='shippingMethod']";
    std::string sell_shipping_from = "select[name='shippingFromArea']";
    std::string sell_shipping_days = "select[name='shippingDuration']";
    std::string sell_price = "input[name='price']";
    std::string sell_submit = "button[type=submit]";
    // The link to the new listing that shows once the listing is made.
    std::string sell_done_link = "出品した商品をみる";

    // Notices by which the marketplace refuses listings for now (see
    // site_listing_refusal_texts): the element where such notices show, and the ending
    // that turns a match into the report of one attempt that did not go through
    // ("出品できません" then "でした"), not a standing notice.
    std::string listing_refusal_past = "でした";
    std::string listing_refusal_notice = ".sell-notice, [role='alert']";
};

// The page table the tool reads; the page settings file corrects it at start-up.
inline site_table glb_site;

// The product ID in a URL or a link.
inline constexpr std::string_view site_product_id_pattern = "m\\d+";

// The rows of the item detail table: the label in its header cell, and the item record
// field that takes the text of its data cell.
struct site_detail_row {
    std::string_view label;
    std::string_view field;
};
inline constexpr site_detail_row site_detail_rows[] = {
    {"出品者", "seller"},
    {"カテゴリー", "category"},
    {"ブランド", "brand"},
    {"商品のサイズ", "size"},
    {"商品の状態", "condition"},
    {"配送料の負担", "shipping_fee"},
    {"配送の方法", "shipping_way"},
    {"配送元地域", "shipping_from"},
    {"発送日の目安", "shipping_span"},
};

// Notices by which the marketplace refuses listings for now (an account restriction, the
// listing limit), on the sell page or on the page after submitting: an element where such
// notices show (listing_refusal_notice) whose text holds one of these. The same words in
// the page's other text (help, a description) are no notice.
inline constexpr std::string_view site_listing_refusal_texts[] = {"出品数上限", "出品できません"};

// One row of a table's name table: the name a settings file gives, the text it sets. The
// names are written out rather than derived from the members, so that renaming a member
// does not silently break the seller's settings files.
template <class Table> struct table_row {
    std::string_view name;
    std::string Table::*member;
};

// How many texts a table of texts is built from: the most texts it can be
// brace-initialized with.
template <class Table, class... Texts> constexpr size_t text_member_count() {
    if constexpr (requires { Table{std::declval<Texts>()..., std::string()}; })
        return text_member_count<Table, Texts..., std::string>();
    else
        return sizeof...(Texts);
}

// Whether rows name every member of Table, each once under a name of its own. Table holds
// texts alone (its size says so, which no other member keeps), so as many distinct
// members as it has are all of them.
template <class Table, size_t N>
constexpr bool rows_cover_every_member(const table_row<Table> (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (rows[i].member == rows[j].member || rows[i].name == rows[j].name)
                return false;
    return sizeof(Table) == N * sizeof(std::string) && text_member_count<Table>() == N;
}

// The page table by name, for the page settings file: the member's name.
inline constexpr table_row<site_table> site_rows[] = {
    {"mypage_path", &site_table::mypage_path},
    {"account_name", &site_table::account_name},
    {"logged_out_sign", &site_table::logged_out_sign},
    {"sell_path", &site_table::sell_path},
    {"submit_button", &site_table::submit_button},
    {"member_image_path", &site_table::member_image_path},
    {"tab_on_sale_path", &site_table::tab_on_sale_path},
    {"tab_in_progress_path", &site_table::tab_in_progress_path},
    {"tab_completed_path", &site_table::tab_completed_path},
    {"tab_head", &site_table::tab_head},
    {"tab_empty_sign", &site_table::tab_empty_sign},
    {"tab_item_link", &site_table::tab_item_link},
    {"tab_item_status", &site_table::tab_item_status},
    {"tab_item_title", &site_table::tab_item_title},
    {"tab_next_page", &site_table::tab_next_page},
    {"status_on_sale", &site_table::status_on_sale},
    {"item_page_prefix", &site_table::item_page_prefix},
    {"item_name", &site_table::item_name},
    {"item_description", &site_table::item_description},
    {"item_price", &site_table::item_price},
    {"item_photo", &site_table::item_photo},
    {"item_photo_attribute", &site_table::item_photo_attribute},
    {"item_detail_table_class", &site_table::item_detail_table_class},
    {"item_like_count", &site_table::item_like_count},
    {"item_comment_count", &site_table::item_comment_count},
    {"public_item_prefix", &site_table::public_item_prefix},
    {"edit_page_prefix", &site_table::edit_page_prefix},
    {"edit_price", &site_table::edit_price},
    {"edit_save", &site_table::edit_save},
    {"edit_result", &site_table::edit_result},
    {"edit_error", &site_table::edit_error},
    {"delete_button", &site_table::delete_button},
    {"delete_confirm", &site_table::delete_confirm},
    {"delete_done", &site_table::delete_done},
    {"sell_photos", &site_table::sell_photos},
    {"sell_title", &site_table::sell_title},
    {"sell_description", &site_table::sell_description},
    {"sell_category", &site_table::sell_category},
    {"sell_size", &site_table::sell_size},
    {"sell_brand", &site_table::sell_brand},
    {"sell_brand_candidate", &site_table::sell_brand_candidate},
    {"sell_condition", &site_table::sell_condition},
    {"sell_shipping_payer", &site_table::sell_shipping_payer},
    {"sell_shipping_method", &site_table::sell_shipping_method},
    {"sell_shipping_from", &site_table::sell_shipping_from},
    {"sell_shipping_days", &site_table::sell_shipping_days},
    {"sell_price", &site_table::sell_price},
    {"sell_submit", &site_table::sell_submit},
    {"sell_done_link", &site_table::sell_done_link},
    {"listing_refusal_past", &site_table::listing_refusal_past},
    {"listing_refusal_notice", &site_table::listing_refusal_notice},
};
// A text added to the table without its row would compile and could never be corrected.
static_assert(rows_cover_every_member(site_rows), "every text of site_table needs its row");

// The text of glb_site that name stands for; nullptr when no row has that name.
std::string* site_entry_named(std::string_view name);

// The entry member of glb_site as an element to look for: its name and its selector now.
page_element site_element(std::string site_table::*member);
// The same for an entry that holds a class name: its selector is the class's.
page_element site_class_element(std::string site_table::*member);

// The marketplace's page at path (a path of this table, with whatever follows it): the
// one place the marketplace's address and a page path are put together.
std::string market_page(std::string_view path);
