// The page check: each page opened, waited for until its own element shows (or a while),
// then every entry used there counted by one fixed script that takes the selectors as its
// argument, so a page costs a few WebDriver commands however many entries it has.
#include "marketplace/site_check.h"

#include "base/config.h"
#include "base/paths.h"
#include "base/status.h"
#include "marketplace/page_script.h"
#include "marketplace/pages.h"
#include "marketplace/seller_standing.h"
#include "marketplace/site.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

using nlohmann::json;

// How long a page may take to show its own element.
constexpr int page_wait_seconds = 20;
// Listings the on-sale tab's reading looks through for one on sale.
constexpr int sample_links = 20;

// How a page uses an entry.
enum class use {
    round,    // a relisting round needs it
    required, // the page always shows it; other work needs it
    optional, // the page may lack it
};

struct entry_rule {
    page_element element;
    use how = use::required;
    bool link_text = false;  // the entry is a link's text, not a selector
    bool with_items = false; // a tab shows it with its items: a tab that shows it has none
                             // may lack it
};

struct page_plan {
    std::string file; // the name its markup is saved under
    std::string path;
    std::vector<entry_rule> rules; // the first is the page's own element, waited for
};

entry_rule rule(std::string site_table::*member, use how) {
    return {site_element(member), how};
}

entry_rule item_rule(std::string site_table::*member, use how) {
    return {site_element(member), how, false, true};
}

// The my-page's member image, as the login test looks for it.
page_element member_image() {
    return {"member_image_path",
            "img[src*='" + glb_market.image_host + glb_site.member_image_path + "']"};
}

page_plan mypage_plan() {
    return {"mypage",
            glb_site.mypage_path,
            {rule(&site_table::account_name, use::round),
             {member_image(), use::required},
             rule(&site_table::logged_out_sign, use::optional)}};
}

page_plan tab_plan(std::string file, std::string path, bool with_status) {
    page_plan plan{std::move(file),
                   std::move(path),
                   {rule(&site_table::tab_head, use::round),
                    rule(&site_table::tab_empty_sign, use::optional),
                    item_rule(&site_table::tab_item_link, use::round),
                    item_rule(&site_table::tab_item_title, use::required),
                    rule(&site_table::tab_next_page, use::optional)}};
    if (with_status)
        plan.rules.push_back(item_rule(&site_table::tab_item_status, use::required));
    return plan;
}

page_plan item_plan(const std::string& pid) {
    return {"item",
            glb_site.item_page_prefix + pid + "/",
            {rule(&site_table::item_name, use::round),
             rule(&site_table::item_description, use::round),
             rule(&site_table::item_price, use::round),
             rule(&site_table::item_photo, use::round),
             {site_class_element(&site_table::item_detail_table_class), use::round},
             rule(&site_table::item_like_count, use::optional),
             rule(&site_table::item_comment_count, use::optional)}};
}

page_plan edit_plan(const std::string& pid) {
    return {"edit",
            glb_site.edit_page_prefix + pid + "/",
            {rule(&site_table::edit_price, use::required),
             rule(&site_table::edit_save, use::required),
             rule(&site_table::delete_button, use::required),
             rule(&site_table::edit_result, use::optional),
             rule(&site_table::edit_error, use::optional),
             rule(&site_table::delete_confirm, use::optional),
             rule(&site_table::delete_done, use::optional)}};
}

page_plan sell_plan() {
    page_plan plan{"sell", glb_site.sell_path, {}};
    for (auto member :
         {&site_table::sell_price, &site_table::sell_photos, &site_table::sell_title,
          &site_table::sell_description, &site_table::sell_category, &site_table::sell_condition,
          &site_table::sell_shipping_payer, &site_table::sell_shipping_method,
          &site_table::sell_shipping_from, &site_table::sell_shipping_days,
          &site_table::sell_submit, &site_table::submit_button})
        plan.rules.push_back(rule(member, use::round));
    for (auto member : {&site_table::sell_size, &site_table::sell_brand,
                        &site_table::sell_brand_candidate, &site_table::listing_refusal_notice})
        plan.rules.push_back(rule(member, use::optional));
    plan.rules.push_back({site_element(&site_table::sell_done_link), use::optional, true});
    return plan;
}

// Counts of each asked entry (-1 for a selector the browser refuses); with a link
// selector and a status selector in asked.sample, also the first links with their status
// texts. Everything outside comes as arguments[0], so the script text is fixed.
const std::string& count_script() {
    static const std::string script = script_with_shown_text(R"JS(
var asked = arguments[0];
function count(entry) {
  if (entry.linkText)
    return Array.prototype.filter.call(document.querySelectorAll('a'), function (a) {
      return a.textContent.indexOf(entry.linkText) >= 0;
    }).length;
  try {
    return document.querySelectorAll(entry.css).length;
  } catch (e) {
    return -1;
  }
}
var read = {counts: asked.entries.map(count), links: []};
if (asked.sample) {
  try {
    var links = document.querySelectorAll(asked.sample.link);
    for (var i = 0; i < links.length && i < asked.sample.most; ++i) {
      var status = links[i].querySelector(asked.sample.status);
      read.links.push([links[i].href, status ? shownText(status) : null]);
    }
  } catch (e) {
  }
}
return read;)JS");
    return script;
}

struct page_reading {
    std::vector<long long> counts;
    json links = json::array();
};

page_reading count_entries(chrome_session& s, const page_plan& plan, bool sample) {
    json entries = json::array();
    for (const entry_rule& r : plan.rules)
        entries.push_back(r.link_text ? json{{"linkText", r.element.css}}
                                      : json{{"css", r.element.css}});
    json asked = {{"entries", entries}};
    if (sample)
        asked["sample"] = {{"link", glb_site.tab_item_link},
                           {"status", glb_site.tab_item_status},
                           {"most", sample_links}};
    const json read = wd_execute_with(s, count_script(), json::array({asked}));
    page_reading reading;
    const json counts = read.is_object() ? read.value("counts", json::array()) : json::array();
    for (size_t i = 0; i < plan.rules.size(); ++i)
        reading.counts.push_back(
            i < counts.size() && counts[i].is_number_integer() ? counts[i].get<long long>() : -1);
    if (read.is_object() && read.contains("links") && read["links"].is_array())
        reading.links = read["links"];
    return reading;
}

size_t index_of(const page_plan& plan, std::string site_table::*member) {
    const std::string name = site_element(member).name;
    for (size_t i = 0; i < plan.rules.size(); ++i)
        if (plan.rules[i].element.name == name)
            return i;
    return plan.rules.size();
}

bool matched(const page_plan& plan, const page_reading& reading, std::string site_table::*member) {
    const size_t i = index_of(plan, member);
    return i < reading.counts.size() && reading.counts[i] > 0;
}

// The marks of a reading. A tab that shows it has no items may lack what items show; a sell
// page that refuses listings for now may lack its form.
std::vector<check_mark> marks_of(const page_plan& plan, const page_reading& reading,
                                 bool form_refused) {
    const bool tab_empty = matched(plan, reading, &site_table::tab_empty_sign);
    std::vector<check_mark> marks;
    for (size_t i = 0; i < plan.rules.size(); ++i) {
        const entry_rule& r = plan.rules[i];
        const bool lacking_allowed = r.how == use::optional || (tab_empty && r.with_items) ||
                                     (form_refused && r.how == use::round);
        marks.push_back(reading.counts[i] > 0 ? check_mark::ok
                        : lacking_allowed     ? check_mark::absent
                                              : check_mark::ng);
    }
    return marks;
}

bool any_ng(const std::vector<check_mark>& marks) {
    for (check_mark mark : marks)
        if (mark == check_mark::ng)
            return true;
    return false;
}

// The page as the browser shows it now, its markup as it stands in the document.
void save_page(chrome_session& s, const page_plan& plan, site_check_result& result) {
    const json html = wd_execute_with(
        s, "return '<!DOCTYPE html>\\n' + document.documentElement.outerHTML;", json::array());
    const std::string file = glb_data.site_check_pages + "/" + plan.file + ".html";
    if (html.is_string() && write_whole_file(file, html.get<std::string>()))
        result.pages_saved.push_back(path_text(std::filesystem::absolute(fs_path(file))));
    else
        trace("ページ構成チェックのページを保存できませんでした:" + file);
}

// Opens the page (unless it is the one shown) and checks its entries; the reading, for
// what it found besides.
page_reading check_page(chrome_session& s, const page_plan& plan, site_check_result& result,
                        bool sample = false, bool opened = false) {
    if (!opened) {
        wd_get(s, market_page(plan.path));
        ++result.page_visits;
    }
    echo("ページ構成チェック:" + plan.path, 0);
    page_reading reading = count_entries(s, plan, sample);
    for (int second = 0; reading.counts.front() <= 0 && second < page_wait_seconds; ++second) {
        clock_sleep_seconds(1);
        reading = count_entries(s, plan, sample);
    }
    // A page that builds itself may show its own element before the rest: one more look
    // before an element is called missing.
    const bool refused = plan.file == "sell" && listing_refusal_shown(s);
    std::vector<check_mark> marks = marks_of(plan, reading, refused);
    if (any_ng(marks) && reading.counts.front() > 0) {
        clock_sleep_seconds(2);
        reading = count_entries(s, plan, sample);
        marks = marks_of(plan, reading, refused);
    }
    for (size_t i = 0; i < plan.rules.size(); ++i)
        result.entries.push_back(
            {marks[i], plan.rules[i].element, plan.path, plan.rules[i].how == use::round});
    if (any_ng(marks))
        save_page(s, plan, result);
    return reading;
}

// A listing on sale that the on-sale tab shows: its product ID, none when it shows none.
std::optional<std::string> listing_on_sale(const page_reading& reading) {
    for (const json& link : reading.links) {
        if (!link.is_array() || link.size() < 2 || !link[0].is_string())
            continue;
        const std::string pid = product_id_of(link[0].get<std::string>());
        if (!pid.empty() && link[1].is_string() &&
            link[1].get<std::string>() == glb_site.status_on_sale)
            return pid;
    }
    return std::nullopt;
}

// Only the last check's pages are kept.
void clear_saved_pages() {
    std::error_code ignored;
    std::filesystem::remove_all(fs_path(glb_data.site_check_pages), ignored);
    std::filesystem::create_directories(fs_path(glb_data.site_check_pages), ignored);
}

const char* mark_text(check_mark mark) {
    switch (mark) {
    case check_mark::ok:
        return "OK";
    case check_mark::ng:
        return "NG";
    case check_mark::absent:
        return "なし";
    }
    return "";
}

std::string listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

} // namespace

site_check_result mercari_site_check(chrome_session& s) {
    site_check_result result;
    result.at = clock_now();
    const long commands_before = wd_commands_sent();
    echo("ページ構成チェックを開始します");
    clear_saved_pages();
    const login_state login = mypage_login_state(s);
    ++result.page_visits;
    result.logged_in = login != login_state::logged_out;
    if (result.logged_in) {
        check_page(s, mypage_plan(), result, false, true);
        const page_reading on_sale =
            check_page(s, tab_plan("tab_on_sale", glb_site.tab_on_sale_path, true), result, true);
        check_page(s, tab_plan("tab_in_progress", glb_site.tab_in_progress_path, false), result);
        check_page(s, tab_plan("tab_completed", glb_site.tab_completed_path, false), result);
        if (const std::optional<std::string> pid = listing_on_sale(on_sale)) {
            check_page(s, item_plan(*pid), result);
            check_page(s, edit_plan(*pid), result);
        } else {
            echo("ページ構成チェック:出品中の商品がないため商品ページと編集ページは確認しません");
        }
        check_page(s, sell_plan(), result);
    }
    result.commands = wd_commands_sent() - commands_before;
    if (!write_whole_file(glb_data.site_check, site_check_text(result)))
        echo("ページ構成チェックの結果を書き込めませんでした:" + file_name_of(glb_data.site_check));
    echo(site_check_summary(result));
    trace("ページ構成チェック:ページ" + std::to_string(result.page_visits) +
          "件、WebDriverコマンド" + std::to_string(result.commands) + "件");
    return result;
}

std::vector<std::string> site_check_unmatched(const site_check_result& result) {
    std::vector<std::string> names;
    for (const checked_entry& entry : result.entries)
        if (entry.mark == check_mark::ng &&
            std::find(names.begin(), names.end(), entry.element.name) == names.end())
            names.push_back(entry.element.name);
    return names;
}

std::vector<std::string> site_check_round_blockers(const site_check_result& result) {
    std::vector<std::string> names;
    for (const checked_entry& entry : result.entries)
        if (entry.mark == check_mark::ng && entry.round_needs &&
            std::find(names.begin(), names.end(), entry.element.name) == names.end())
            names.push_back(entry.element.name);
    return names;
}

std::string site_check_text(const site_check_result& result) {
    std::string text = clock_text("%Y/%m/%d %H:%M:%S", result.at) + "\n";
    if (!result.logged_in)
        text += "ログインしていないため確認できませんでした\n";
    for (const checked_entry& entry : result.entries)
        text += std::string(mark_text(entry.mark)) + "\t" + entry.element.name + "\t" +
                entry.element.css + "\t" + entry.page + "\n";
    return text;
}

std::string site_check_summary(const site_check_result& result) {
    if (!result.logged_in)
        return "ページ構成チェック:メルカリにログインしていないため確認できませんでした";
    const std::vector<std::string> unmatched = site_check_unmatched(result);
    if (unmatched.empty())
        return "ページ構成チェック:すべての要素が見つかりました(" +
               std::to_string(result.entries.size()) + "件)";
    return "ページ構成チェック:" + std::to_string(unmatched.size()) + "件の要素が見つかりません(" +
           listed(unmatched) + ")";
}

std::string site_check_override_line(const checked_entry& entry) {
    return entry.element.name + " = " + entry.element.css;
}
