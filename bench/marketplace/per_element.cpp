/*
 * Walks the on-sale tab and reads item pages with a separate WebDriver command for nearly every
 * value. The tab walk follows next-page links and keeps the links of items whose status is on
 * sale; the item reader fills a product_detail field by field. Both take their selectors from
 * glb_site, and the helpers turn a missing element into an empty value, so an absent part of a
 * page doesn't end the reading. The echo and trace calls count as results too, because the
 * benchmark compares the printed text of both readings.
 */
#include "bench/marketplace/per_element.h"

#include "base/config.h"
#include "base/status.h"
#include "base/text.h"
#include "marketplace/site.h"

#include <set>

namespace {

using nlohmann::json;

// The first element matching css inside e, found in the page by one script call (the
// client has no find-from-element by CSS): one command, as a find would be.
std::optional<wd_element> find_within(chrome_session& s, const wd_element& e,
                                      const std::string& css) {
    // Dumping the selector as JSON gives a quoted and escaped script string, so quotes inside the
    // selector can't end it early.
    const json found =
        wd_execute(s, "return arguments[0].querySelector(" + json(css).dump() + ");", {e});
    // querySelector returns null when nothing matches, which isn't an object. A match arrives as
    // an object whose single value is the element's id, so the value is taken without naming its
    // key.
    if (!found.is_object() || found.empty())
        return std::nullopt;
    return wd_element{found.begin().value().get<std::string>()};
}

std::string text_of_first(chrome_session& s, std::string_view css) {
    const std::optional<wd_element> e = wd_find(s, std::string(css));
    return e ? wd_text(s, *e) : "";
}

// A count the page shows, as the item reader takes it: its digits, "0" for an element
// without any, empty when there is no element. A find and a text: two commands.
std::string count_of_first(chrome_session& s, const std::string& css) {
    const std::optional<wd_element> e = wd_find(s, css);
    if (!e)
        return "";
    const std::string digits = digits_of(wd_text(s, *e));
    return digits.empty() ? "0" : digits;
}

// An empty result means the label isn't in site_detail_rows; the item reader then skips the row.
std::string_view field_of(const std::string& label) {
    for (const auto& row : site_detail_rows)
        if (row.label == label)
            return row.field;
    return {};
}

} // namespace

std::vector<std::string> mercari_list_per_element(chrome_session& s) {
    echo("出品中リスト取得開始");
    std::vector<std::string> links;
    // Two guards keep the walk from circling: urls_read catches a next link to an address already
    // opened, pages_read a new address that shows the same items in the same order.
    std::set<std::string> urls_read, pages_read;
    std::string url = glb_market.url + std::string(glb_site.tab_on_sale_path);
    while (true) {
        wd_get(s, url);
        elm_wait(s, site_element(&site_table::tab_head));
        urls_read.insert(url);
        const std::vector<wd_element> items = wd_find_all(s, std::string(glb_site.tab_item_link));
        if (items.empty())
            break;
        std::vector<std::string> hrefs;
        std::string key;
        for (const auto& item : items) {
            hrefs.push_back(wd_property(s, item, "href").value_or(""));
            key += hrefs.back() + "\n";
        }
        // This check comes before any link of the page is added, so a repeated page puts no
        // duplicates in the result.
        if (!pages_read.insert(key).second) {
            trace("既に読んだページです:" + url);
            break;
        }
        // items and hrefs share their index. A page of 100 items that all show a status costs 100
        // property reads, 100 finds and 100 texts, so 300 commands.
        for (size_t i = 0; i < items.size(); ++i) {
            const std::optional<wd_element> status =
                find_within(s, items[i], std::string(glb_site.tab_item_status));
            if (!status) {
                trace("状態の表示がない商品リンクを飛ばします:" + hrefs[i]);
                continue;
            }
            if (wd_text(s, *status) != glb_site.status_on_sale)
                continue;
            const std::string pid = product_id_of(hrefs[i]);
            if (pid.empty()) {
                trace("商品IDのないリンクを飛ばします:" + hrefs[i]);
                continue;
            }
            links.push_back(hrefs[i]);
            echo("[追加]取得" + std::to_string(links.size()) + "件目:" + pid);
        }
        const std::optional<wd_element> next = wd_find(s, std::string(glb_site.tab_next_page));
        if (!next) {
            trace("次のページへのリンクがありません:" + url);
            break;
        }
        const std::string next_url = wd_property(s, *next, "href").value_or("");
        // The current address is already in the set, so a last page that links to itself ends the
        // walk as well.
        if (urls_read.count(next_url)) {
            trace("次のページは既に読んだページです:" + next_url);
            break;
        }
        url = next_url;
    }
    echo("商品リスト取得完了(" + std::to_string(links.size()) + "件)");
    user_sleep();
    return links;
}

std::optional<product_detail> mercari_detail_get_per_element(const std::string& pid,
                                                             chrome_session& s) {
    wd_get(s, glb_market.url + std::string(glb_site.item_page_prefix) + pid + "/");
    if (!elm_wait(s, site_element(&site_table::item_name), 60))
        return std::nullopt;
    product_detail item;
    item["pid"] = pid;
    item["title"] = text_of_first(s, glb_site.item_name);
    item["explain"] = text_of_first(s, glb_site.item_description);
    item["price"] = digits_of(text_of_first(s, glb_site.item_price));
    item["like"] = count_of_first(s, glb_site.item_like_count);
    item["comments"] = count_of_first(s, glb_site.item_comment_count);
    std::string urls;
    // The separator goes in only once urls has text: photos a, b and c give "a#b#c".
    for (const auto& img : wd_find_all(s, std::string(glb_site.item_photo)))
        urls += (urls.empty() ? "" : "#") +
                wd_attribute(s, img, std::string(glb_site.item_photo_attribute)).value_or("");
    item["image_urls"] = urls;
    // Set before the table is read, so both keys exist even when no row fills them or the page has
    // no table.
    item["brand"] = "";
    item["size"] = "";
    const std::vector<wd_element> tables =
        wd_find_by_class(s, std::string(glb_site.item_detail_table_class));
    if (tables.empty()) {
        trace("詳細テーブルがありません:" + pid);
        return item;
    }
    for (const auto& row : wd_find_by_tag(s, tables.front(), "tr")) {
        const std::vector<wd_element> th = wd_find_by_tag(s, row, "th");
        const std::vector<wd_element> td = wd_find_by_tag(s, row, "td");
        // The label is read only when the row has both cells, since front() on an empty vector is
        // undefined. A row lacking a cell and one with an unknown label end in the same trace.
        const std::string_view field =
            th.empty() || td.empty() ? std::string_view() : field_of(wd_text(s, th.front()));
        if (field.empty()) {
            trace("------error------");
            continue;
        }
        item[std::string(field)] = wd_text(s, td.front());
    }
    return item;
}
