// The sell-form filler: lists an item record as a fresh listing, field by field with a
// pause after each, as a seller would, then looks for the link to the new listing. An
// attempt that cannot be completed (a photo, a field of the record, a form element or
// an option is missing) stops before submitting and says which on the status line.
#include "base/config.h"
#include "base/status.h"
#include "base/text.h"
#include "marketplace/own_session.h"
#include "marketplace/page_script.h"
#include "marketplace/pages.h"
#include "marketplace/site.h"

#include <utility>

namespace {

using nlohmann::json;

// One run of the form: its session, the record and, once a step stops it, the result.
struct sell_run {
    chrome_session& s;
    const product_detail& item;
    std::string pid;
    regist_result stopped;
    downloaded_photos photos;
};

// A form element with the name the status line gives it.
struct form_field {
    page_element element;
    std::string label;
};

bool stop(sell_run& run, const std::string& why, const std::string& missing_field = "") {
    echo("[エラー]" + why + "ため出品を中止しました:" + run.pid);
    run.stopped = {
        regist_outcome::not_submitted, "", missing_field, {}, why + "ため出品を中止しました"};
    return false;
}

// The record's field name; none after stopping the run when the record lacks it.
const std::string* record_field(sell_run& run, const std::string& name, const std::string& label) {
    const auto found = run.item.find(name);
    if (found != run.item.end())
        return &found->second;
    stop(run, label + "の情報がない", name);
    return nullptr;
}

// A field that the record may leave out, meaning empty.
std::string optional_field(const sell_run& run, const std::string& name) {
    const auto found = run.item.find(name);
    return found == run.item.end() ? "" : found->second;
}

// The first element of the field; none after stopping the run when the form lacks it.
std::optional<wd_element> form_element(sell_run& run, const form_field& f) {
    std::optional<wd_element> e = wd_find(run.s, f.element.css);
    if (!e) {
        element_missing(run.s, f.element);
        stop(run, "出品フォームに" + f.label + "の入力欄がない");
    }
    return e;
}

bool type_into(sell_run& run, const form_field& f, const std::string& text) {
    const std::optional<wd_element> e = form_element(run, f);
    if (!e)
        return false;
    wd_type_text(run.s, *e, text);
    return true;
}

// The select offers an option whose text, its white space normalised as the option
// choice compares it, is text.
bool offers(sell_run& run, const wd_element& select, const std::string& text) {
    const json found = wd_execute(
        run.s,
        "return Array.prototype.some.call(arguments[0].options, function (o) {\n"
        "  return o.textContent.replace(/[ \\t\\r\\n]+/g, ' ').replace(/^ | $/g, '') === " +
            js_literal(text) + ";\n});",
        {select});
    return found.is_boolean() && found.get<bool>();
}

bool choose_in(sell_run& run, const wd_element& select, const std::string& label,
               const std::string& text) {
    if (!offers(run, select, text))
        return stop(run, label + "に「" + text + "」の選択肢がない");
    wd_select_by_text(run.s, select, text);
    return true;
}

bool choose(sell_run& run, const form_field& f, const std::string& text) {
    const std::optional<wd_element> select = form_element(run, f);
    return select && choose_in(run, *select, f.label, text);
}

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Step 3: every photo downloaded before anything is typed; a copy never goes without them.
bool fill_photos(sell_run& run) {
    echo("画像を入力します");
    const std::string* urls = record_field(run, "image_urls", "画像");
    if (!urls)
        return false;
    if (urls->empty())
        return stop(run, "画像のURLがない");
    std::string paths;
    for (const auto& url : split(*urls, '#')) {
        const std::optional<std::string> path = download_img(url);
        if (!path)
            return stop(run, "画像をダウンロードできない");
        run.photos.paths.push_back(*path);
        paths += (paths.empty() ? "" : "\n") + *path;
    }
    trace(paths);
    // The paths as key input: the way a file input takes files.
    const std::optional<wd_element> input =
        form_element(run, {site_element(&site_table::sell_photos), "画像"});
    if (!input)
        return false;
    wd_send_keys(run.s, *input, paths);
    user_sleep();
    return true;
}

bool fill_text(sell_run& run, const char* message, const form_field& f, const std::string& name) {
    echo(message);
    const std::string* text = record_field(run, name, f.label);
    if (!text || !type_into(run, f, *text))
        return false;
    user_sleep();
    return true;
}

// Level n (from 1) of the category in the n-th category select, as the page shows it now.
bool choose_level(sell_run& run, const std::vector<std::string>& levels, size_t n) {
    const std::string label = "カテゴリ[" + std::to_string(n) + "]";
    echo(label + "を選択します");
    if (levels.size() < n)
        return stop(run, label + "の情報がない");
    const std::vector<wd_element> selects = wd_find_all(run.s, glb_site.sell_category);
    if (selects.size() < n) {
        element_missing(run.s, site_element(&site_table::sell_category));
        return stop(run, "出品フォームに" + label + "の入力欄がない");
    }
    if (!choose_in(run, selects[n - 1], label, levels[n - 1]))
        return false;
    user_sleep();
    return true;
}

bool fill_category(sell_run& run) {
    const std::string* category = record_field(run, "category", "カテゴリ");
    if (!category)
        return false;
    const std::vector<std::string> levels = split(*category, '\n');
    if (!choose_level(run, levels, 1) || !choose_level(run, levels, 2))
        return false;
    const size_t count = wd_find_all(run.s, glb_site.sell_category).size();
    trace("cate_cnt:" + std::to_string(count));
    return count < 3 || choose_level(run, levels, 3);
}

bool fill_size(sell_run& run) {
    const std::vector<wd_element> selects = wd_find_all(run.s, glb_site.sell_size);
    if (selects.empty())
        return true;
    const std::string size = optional_field(run, "size");
    if (!size.empty()) {
        echo("サイズを選択します");
        if (!choose_in(run, selects.front(), "サイズ", size))
            return false;
        echo("「" + size + "」を選択しました");
    } else {
        echo("サイズを選択します(自動)");
        const json options =
            wd_execute(run.s, "return arguments[0].options.length;", {selects.front()});
        if (!options.is_number() || options.get<int>() < 2)
            return stop(run, "サイズの選択肢がない");
        wd_select_by_index(run.s, selects.front(), 1);
    }
    user_sleep();
    return true;
}

std::string without_spaces(std::string_view text) {
    std::string out;
    for (char c : trim_space(text))
        if (c != ' ')
            out += c;
    return out;
}

std::string without_line_feeds(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\n')
            out += c;
    return out;
}

void pick_candidate(sell_run& run, const wd_element& candidate, const std::string& text) {
    echo("「" + without_line_feeds(text) + "」を選択しました");
    wd_execute(run.s, "arguments[0].click();", {candidate});
    user_sleep();
}

// The brand's candidates: the name before the first line break of each, spaces aside,
// against the brand; then any candidate whose text holds the brand as it stands.
void fill_brand(sell_run& run) {
    const std::string brand = optional_field(run, "brand");
    if (brand.empty())
        return;
    const std::vector<wd_element> inputs = wd_find_all(run.s, glb_site.sell_brand);
    if (inputs.empty())
        return;
    echo("ブランドを選択します");
    const std::string first_word = brand.substr(0, brand.find(' '));
    wd_type_text(run.s, inputs.front(), first_word);
    user_sleep();
    const std::vector<wd_element> candidates = wd_find_all(run.s, glb_site.sell_brand_candidate);
    if (candidates.empty())
        return;
    const json read = wd_execute(
        run.s,
        script_with_shown_text("return Array.prototype.map.call(arguments, function (e) {\n"
                               "  return [e.innerHTML, shownText(e)];\n});"),
        candidates);
    std::vector<brand_candidate> offered;
    for (size_t i = 0; i < candidates.size(); ++i)
        offered.push_back({read[i][0].get<std::string>(), read[i][1].get<std::string>()});
    const std::optional<brand_pick> pick = brand_match(offered, brand);
    if (!pick)
        return;
    if (pick->by_name) {
        trace(brand);
        trace(first_word);
        trace("brand_match");
    }
    pick_candidate(run, candidates[pick->index], offered[pick->index].shown);
}

bool fill_selects(sell_run& run) {
    echo("プルダウンを選択します");
    const std::pair<form_field, std::string> selects[] = {
        {{site_element(&site_table::sell_condition), "商品の状態"}, "condition"},
        {{site_element(&site_table::sell_shipping_payer), "配送料の負担"}, "shipping_fee"},
        {{site_element(&site_table::sell_shipping_method), "配送の方法"}, "shipping_way"},
        {{site_element(&site_table::sell_shipping_from), "配送元地域"}, "shipping_from"},
        {{site_element(&site_table::sell_shipping_days), "発送日の目安"}, "shipping_span"},
    };
    for (const auto& [f, name] : selects) {
        const std::string* text = record_field(run, name, f.label);
        if (!text || !choose(run, f, *text))
            return false;
    }
    user_sleep();
    return true;
}

bool submit(sell_run& run) {
    echo("決定ボタンをクリックします");
    const std::optional<wd_element> button =
        form_element(run, {site_element(&site_table::sell_submit), "出品ボタン"});
    if (!button)
        return false;
    wd_execute(run.s, "arguments[0].click();", {*button});
    clock_sleep_seconds(5);
    return true;
}

// Step 12: the link to the new listing, tested up to 9 times with waits of 1 to 9 s.
regist_result confirm(sell_run& run) {
    echo("要素チェックの開始");
    for (int counter = 1;; ++counter) {
        if (counter == 10) {
            echo("出品処理に失敗した可能性があります");
            user_sleep();
            return {regist_outcome::unconfirmed, "", "", {}, "出品処理に失敗した可能性があります"};
        }
        const std::vector<wd_element> links =
            wd_find_by_partial_link(run.s, glb_site.sell_done_link);
        const std::string href =
            links.empty() ? "" : wd_property(run.s, links.front(), "href").value_or("");
        const std::string id = product_id_of(href);
        if (!id.empty()) {
            echo("出品処理が成功しました:" + id);
            user_sleep();
            return {regist_outcome::listed, id, "", {}, ""};
        }
        if (!links.empty())
            trace("出品した商品のリンクに商品IDがありません:" + href);
        echo("要素が見つかりません(" + std::to_string(counter) + "秒待機)");
        clock_sleep_seconds(counter);
    }
}

regist_result fill_and_submit(sell_run& run) {
    if (!fill_photos(run) ||
        !fill_text(run, "タイトルを入力します", {site_element(&site_table::sell_title), "タイトル"},
                   "title") ||
        !fill_text(run, "説明を入力します", {site_element(&site_table::sell_description), "説明"},
                   "explain") ||
        !fill_category(run) || !fill_size(run))
        return std::move(run.stopped);
    fill_brand(run);
    if (!fill_selects(run) ||
        !fill_text(run, "価格を入力します", {site_element(&site_table::sell_price), "価格"},
                   "price") ||
        !submit(run))
        return std::move(run.stopped);
    return confirm(run);
}

} // namespace

std::optional<brand_pick> brand_match(const std::vector<brand_candidate>& candidates,
                                      const std::string& brand) {
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string& html = candidates[i].html;
        if (without_spaces(html.substr(0, html.find("<br>"))) == without_spaces(brand))
            return brand_pick{i, true};
    }
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].shown.find(brand) != std::string::npos)
            return brand_pick{i, false};
    return std::nullopt;
}

regist_result mercari_product_regist(const product_detail& item, chrome_session* driver) {
    const auto found = item.find("pid");
    const std::string pid = found == item.end() ? "" : found->second;
    echo("出品処理を開始します:" + pid);
    user_sleep();
    const std::string url = market_page(glb_site.sell_path);
    chrome own;
    chrome_session& s = session_or_own(driver, own, url);
    wd_get(s, url);
    elm_wait(s, site_element(&site_table::sell_price));
    user_sleep();
    sell_run run{s, item, pid, {}, {}};
    regist_result result = fill_and_submit(run);
    result.photos = std::move(run.photos);
    return result;
}
