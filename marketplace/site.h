#pragma once
// The marketplace's pages and the CSS selectors the tool relies on: every page path,
// selector and page label stands here, in one table. Paths are relative to glb_market_url.
// The texts are module-wide values that the code reads at the moment of use, so that the
// page settings file (site_override.h) can correct them by name at start-up; the fixed
// ones (constexpr) are not the page's structure or are lists.
#include <span>
#include <string>
#include <string_view>

// My-page; its header holds the seller's display name.
inline std::string site_mypage_path = "/jp/mypage/";
inline std::string site_account_name = "section.mypage-user-icon h2";

// What only a logged-out browser shows: a link to the login page, or the login page's
// own form. A my-page with neither this nor the header has not loaded (a connection
// problem), whatever the login.
inline std::string site_logged_out_sign = "a[href*='login'], input[type='password']";

// Sell page and its submit button (present only while logged in).
inline std::string site_sell_path = "/jp/sell/";
inline std::string site_submit_button = "button[type='submit']";

// Member images: their source holds the image host followed by this path, and they show
// only while logged in. The login test looks for "img[src*='{image host}/thumb/members']".
inline std::string site_member_image_path = "/thumb/members";

// The product ID in a URL or a link.
inline constexpr std::string_view site_product_id_pattern = "m\\d+";

// The listing tabs of the my-page, one page of items at a time.
inline std::string site_tab_on_sale_path = "/jp/mypage/listings/listing/";
inline std::string site_tab_in_progress_path = "/jp/mypage/listings/in_progress/";
inline std::string site_tab_completed_path = "/jp/mypage/listings/completed/";
inline std::string site_tab_head = "h2.mypage-tab-head";
inline std::string site_tab_item_link = "a.mypage-item-link";
inline std::string site_tab_item_status = ".mypage-item-status";
// Inside an item link: the item's title as the tab shows it.
inline std::string site_tab_item_title = ".mypage-item-text";
inline std::string site_tab_next_page = "li.pager-next a";
inline std::string site_status_on_sale = "出品中";

// An item page of the seller: "{prefix}{product ID}/".
inline std::string site_item_page_prefix = "/jp/mypage/items/";
inline std::string site_item_name = ".item-name";
inline std::string site_item_description = "p.item-description-inner";
inline std::string site_item_price = "span.item-price";
inline std::string site_item_photo = "img.owl-lazy[data-src]";
inline std::string site_item_photo_attribute = "data-src";
inline std::string site_item_detail_table_class = "item-detail-table";
// The public page of a listing, "{prefix}{product ID}/", as the history records it.
inline std::string site_public_item_prefix = "/jp/items/";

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

// The sell form's fields.
inline std::string site_sell_photos = "input[type=file]";
inline std::string site_sell_title = "input[placeholder*='40文字まで']";
inline std::string site_sell_description = "textarea[name='description']";
inline std::string site_sell_category = "select[name='categoryId']";
inline std::string site_sell_size = "select[name='size']";
inline std::string site_sell_brand = "input[name=brandName]";
inline std::string site_sell_brand_candidate = "li[id*=brand-]";
inline std::string site_sell_condition = "select[name='itemCondition']";
inline std::string site_sell_shipping_payer = "select[name='shippingPayer']";
inline std::string site_sell_shipping_method = "select[name='shippingMethod']";
inline std::string site_sell_shipping_from = "select[name='shippingFromArea']";
inline std::string site_sell_shipping_days = "select[name='shippingDuration']";
inline std::string site_sell_price = "input[name='price']";
inline std::string site_sell_submit = "button[type=submit]";
// The link to the new listing that shows once the listing is made.
inline std::string site_sell_done_link = "出品した商品をみる";

// Notices by which the marketplace refuses listings for now (an account restriction, the
// listing limit), on the sell page or on the page after submitting: an element where
// such notices show (site_listing_refusal_notice) whose text holds one of these. The
// same words in the page's other text (help, a description) are no notice. A match followed by
// site_listing_refusal_past ("出品できません" then "でした") tells of one attempt that did not go
// through, not of a standing notice.
inline constexpr std::string_view site_listing_refusal_texts[] = {"出品数上限", "出品できません"};
inline std::string site_listing_refusal_past = "でした";
inline std::string site_listing_refusal_notice = ".sell-notice, [role='alert']";

// One entry of the page table by name: the variable's name without "site_".
struct site_entry {
    std::string_view name;
    std::string* value;
};
// Every entry that is not fixed, each once.
std::span<const site_entry> site_entries();
// The entry of that name; nullptr when there is none.
std::string* site_entry_named(std::string_view name);
