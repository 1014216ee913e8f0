// The item detail reader: one item page of the seller into an item record. The page
// is read with one script once its title shows, and the record is built from that here.
#include "base/config.h"
#include "base/status.h"
#include "base/text.h"
#include "marketplace/own_session.h"
#include "marketplace/page_script.h"
#include "marketplace/pages.h"
#include "marketplace/site.h"

#include <algorithm>

namespace {

using nlohmann::json;

// Title, description, price, like and comment counts (null for a missing element), photo
// URLs and the detail table's rows as [label, value] (null for a missing cell; no rows
// without the table), every text as WebDriver reads it.
// The selectors come as arguments[0] (item_page_selectors), so the script text is fixed.
const std::string& item_page_script() {
    static const std::string script = script_with_shown_text(R"JS(
var selectors = arguments[0];
function textOf(selector) {
  var e = document.querySelector(selector);
  return e ? shownText(e) : null;
}
function cellText(row, tag) {
  var cell = row.getElementsByTagName(tag)[0];
  return cell ? shownText(cell) : null;
}
var table = document.getElementsByClassName(selectors.table)[0];
return {
  title: textOf(selectors.title),
  explain: textOf(selectors.explain),
  price: textOf(selectors.price),
  likes: textOf(selectors.likes),
  comments: textOf(selectors.comments),
  photos: Array.prototype.map.call(document.querySelectorAll(selectors.photo),
    function (img) { return img.getAttribute(selectors.photoAttribute); }),
  rows: table ? Array.prototype.map.call(table.getElementsByTagName('tr'),
    function (row) { return [cellText(row, 'th'), cellText(row, 'td')]; }) : null
};)JS");
    return script;
}

// The page table's entries as they stand now, for item_page_script.
json item_page_selectors() {
    return {{"table", glb_site.item_detail_table_class},
            {"title", glb_site.item_name},
            {"explain", glb_site.item_description},
            {"price", glb_site.item_price},
            {"likes", glb_site.item_like_count},
            {"comments", glb_site.item_comment_count},
            {"photo", glb_site.item_photo},
            {"photoAttribute", glb_site.item_photo_attribute}};
}

std::string text_or_empty(const json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
}

// A count the page shows: its digits, "0" for an element without any (nothing counted
// yet), empty when the element is missing, which says nothing of the count.
std::string count_of(const json& shown) {
    if (!shown.is_string())
        return "";
    const std::string digits = digits_of(shown.get<std::string>());
    return digits.empty() ? "0" : digits;
}

std::string joined(const json& photos) {
    std::string urls;
    for (const auto& url : photos) {
        if (!urls.empty())
            urls += '#';
        urls += text_or_empty(url);
    }
    return urls;
}

// The record field of a detail-table label; empty for a label the reader does not know.
std::string_view field_of(const std::string& label) {
    for (const auto& row : site_detail_rows)
        if (row.label == label)
            return row.field;
    return {};
}

void add_rows(product_detail& item, const json& rows) {
    if (!rows.is_array()) {
        trace("詳細テーブルがありません:" + item["pid"]);
        return;
    }
    for (const auto& row : rows) {
        const std::string_view field = row[0].is_string() && row[1].is_string()
                                           ? field_of(row[0].get<std::string>())
                                           : std::string_view();
        if (field.empty()) {
            trace("------error------");
            continue;
        }
        item[std::string(field)] = row[1].get<std::string>();
    }
}

product_detail record_of(const std::string& pid, const json& page) {
    product_detail item;
    item["pid"] = pid;
    item["title"] = text_or_empty(page["title"]);
    item["explain"] = text_or_empty(page["explain"]);
    item["price"] = digits_of(text_or_empty(page["price"]));
    item["like"] = count_of(page["likes"]);
    item["comments"] = count_of(page["comments"]);
    item["image_urls"] = joined(page["photos"]);
    item["brand"] = "";
    item["size"] = "";
    add_rows(item, page["rows"]);
    return item;
}

// Names each element the record needs that the page did not show; the like and comment
// counts are left out, since a page shows none of them for a listing nobody cared for.
void name_missing(chrome_session& s, const json& page) {
    auto missing = [&s](bool absent, page_element element) {
        if (absent)
            element_missing(s, element);
    };
    missing(!page["explain"].is_string(), site_element(&site_table::item_description));
    missing(!page["price"].is_string(), site_element(&site_table::item_price));
    missing(!page["photos"].is_array() || page["photos"].empty(),
            site_element(&site_table::item_photo));
    missing(!page["rows"].is_array(), site_class_element(&site_table::item_detail_table_class));
}

} // namespace

std::optional<product_detail> mercari_detail_get(const std::string& pid, chrome_session* driver) {
    const std::string url = market_page(glb_site.item_page_prefix + pid + "/");
    chrome own;
    chrome_session& s = session_or_own(driver, own, url);
    if (driver)
        wd_get(s, url);
    if (!elm_wait(s, site_element(&site_table::item_name), 60))
        return std::nullopt;
    const json page = wd_execute_with(s, item_page_script(), json::array({item_page_selectors()}));
    if (!page.is_object())
        return std::nullopt; // a selector the browser refused: the page does not read
    name_missing(s, page);
    return record_of(pid, page);
}

std::size_t photo_count(const product_detail& item) {
    const auto urls = item.find("image_urls");
    if (urls == item.end() || urls->second.empty())
        return 0;
    return static_cast<std::size_t>(std::count(urls->second.begin(), urls->second.end(), '#')) + 1;
}
