// The edit page of one of the seller's listings: its price changed in place, or the
// listing deleted through the page's delete button and the confirmation it opens. Both
// act only on the edit page of the listing asked for, and tell what the page showed
// afterwards: the change made, the page's refusal, or nothing in time (then the change
// may or may not have been made, and only a later look at the listing can say).
#include "base/status.h"
#include "marketplace/page_script.h"
#include "marketplace/pages.h"
#include "marketplace/site.h"

namespace {

using nlohmann::json;

// How long the page may take to show the outcome of a save or a delete.
constexpr int outcome_wait_seconds = 30;
// How long the edit page may take to show its form.
constexpr int form_wait_seconds = 30;

// For each name of arguments[0] (name -> selector), the shown text of the first element
// matching it that shows any text, or null; and the page's address as "href".
const std::string& shown_texts_script() {
    static const std::string script = script_with_shown_text(R"JS(
var selectors = arguments[0];
var out = {href: location.href};
Object.keys(selectors).forEach(function (name) {
  out[name] = null;
  var all = document.querySelectorAll(selectors[name]);
  for (var i = 0; i < all.length; i++) {
    var text = shownText(all[i]);
    if (text) { out[name] = text; break; }
  }
});
return out;)JS");
    return script;
}

// Clicks the first element matching arguments[0] that shows any text: a button the
// seller could see and press. True when there was one.
const std::string& click_shown_script() {
    static const std::string script = script_with_shown_text(R"JS(
var all = document.querySelectorAll(arguments[0]);
for (var i = 0; i < all.length; i++) {
  if (shownText(all[i])) { all[i].click(); return true; }
}
return false;)JS");
    return script;
}

// The page read with shown_texts_script; an empty object when it does not read (a
// selector the browser refused).
json shown_texts(chrome_session& s, const json& selectors) {
    json page = wd_execute_with(s, shown_texts_script(), json::array({selectors}));
    return page.is_object() ? page : json::object();
}

bool shows(const json& page, const char* name) {
    return page.contains(name) && page[name].is_string();
}

bool click_shown(chrome_session& s, const std::string& selector) {
    const json clicked = wd_execute_with(s, click_shown_script(), json::array({selector}));
    return clicked.is_boolean() && clicked.get<bool>();
}

// The edit page of pid, opened; whether it is pid's own, by the listing its address names
// (a marketplace that sends the browser elsewhere must not have the change made there).
bool edit_page_is_own(chrome_session& s, const std::string& pid) {
    const json page = shown_texts(s, json::object());
    return shows(page, "href") && product_id_of(page["href"].get<std::string>()) == pid;
}

// Waits, a second at a time up to seconds, until the page shows one of selectors (name ->
// selector); the page as last read.
json wait_shown(chrome_session& s, const json& selectors, int seconds) {
    for (int second = 0;; ++second) {
        const json page = shown_texts(s, selectors);
        for (const auto& [name, selector] : selectors.items())
            if (shows(page, name.c_str()))
                return page;
        if (second == seconds)
            return page;
        clock_sleep_seconds(1);
    }
}

// The page once it shows the change made (done_selector) or its refusal.
json wait_for_outcome(chrome_session& s, const std::string& done_selector) {
    return wait_shown(s, {{"done", done_selector}, {"error", glb_site.edit_error}},
                      outcome_wait_seconds);
}

// The outcome the page showed, with its status line; what names the change in them
// ("価格の変更", "出品の削除").
listing_change_result outcome_of(const json& page, const std::string& pid, const std::string& what,
                                 const std::string& done_text) {
    if (shows(page, "error")) {
        const std::string message = page["error"].get<std::string>();
        echo("[エラー]" + what + "ができませんでした:" + pid + " " + message);
        return {listing_change::refused, message};
    }
    if (shows(page, "done")) {
        echo(done_text);
        return {listing_change::done, ""};
    }
    echo("[エラー]" + what + "を確かめられませんでした:" + pid);
    return {listing_change::failed, "結果が表示されない"};
}

// A change stopped before it was asked of the marketplace: why, as the status line ends it.
listing_change_result stopped(const std::string& why, const std::string& what,
                              const std::string& pid) {
    echo("[エラー]" + why + "ため" + what + "を中止しました:" + pid);
    return {listing_change::failed, why};
}

std::string edit_page_url(const std::string& pid) {
    return market_page(glb_site.edit_page_prefix + pid + "/");
}

} // namespace

listing_change_result mercari_price_change(chrome_session& driver, const std::string& pid,
                                           long long price) {
    const std::string what = "価格の変更";
    const std::string digits = std::to_string(price);
    wd_get(driver, edit_page_url(pid));
    const bool form = elm_wait(driver, site_element(&site_table::edit_price), form_wait_seconds);
    const std::optional<wd_element> field =
        form ? wd_find(driver, glb_site.edit_price) : std::nullopt;
    const std::string old = field ? wd_property(driver, *field, "value").value_or("") : "";
    echo("価格を変更します:" + pid + " " + old + "→" + digits + "円");
    if (!field)
        return stopped("編集ページに価格の入力欄がない", what, pid);
    if (!edit_page_is_own(driver, pid))
        return stopped("編集ページが" + pid + "のものではない", what, pid);
    user_sleep();
    // The old price goes first, as the page sees a seller clear the field; the field is
    // read back before saving, since a price typed after one left standing would be
    // another price altogether.
    wd_execute(driver,
               "arguments[0].value = '';"
               "arguments[0].dispatchEvent(new Event('input', {bubbles: true}));",
               {*field});
    wd_type_text(driver, *field, digits);
    if (wd_property(driver, *field, "value").value_or("") != digits)
        return stopped("価格欄に" + digits + "と入力できない", what, pid);
    user_sleep();
    if (!click_shown(driver, glb_site.edit_save))
        return stopped("編集ページに保存ボタンがない", what, pid);
    return outcome_of(wait_for_outcome(driver, glb_site.edit_result), pid, what,
                      "価格を変更しました:" + pid + " " + digits + "円");
}

listing_change_result mercari_listing_delete(chrome_session& driver, const std::string& pid) {
    const std::string what = "出品の削除";
    echo("出品を削除します:" + pid);
    wd_get(driver, edit_page_url(pid));
    if (!elm_wait(driver, site_element(&site_table::delete_button), form_wait_seconds))
        return stopped("編集ページに削除ボタンがない", what, pid);
    if (!edit_page_is_own(driver, pid))
        return stopped("編集ページが" + pid + "のものではない", what, pid);
    // A confirmation showing before the press is not the one the press opens: confirming
    // it could delete whatever it was opened for.
    if (shows(shown_texts(driver, {{"confirm", glb_site.delete_confirm}}), "confirm"))
        return stopped("削除ボタンを押す前から確認画面が出ている", what, pid);
    user_sleep();
    if (!click_shown(driver, glb_site.delete_button))
        return stopped("編集ページに削除ボタンがない", what, pid);
    if (!shows(wait_shown(driver, {{"confirm", glb_site.delete_confirm}}, 10), "confirm"))
        return stopped("削除の確認画面が出ない", what, pid);
    user_sleep();
    if (!click_shown(driver, glb_site.delete_confirm))
        return stopped("削除の確認画面に確認ボタンがない", what, pid);
    return outcome_of(wait_for_outcome(driver, glb_site.delete_done), pid, what,
                      "出品を削除しました:" + pid);
}
