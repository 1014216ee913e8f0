// The test marketplace's edit pages: the price of a listing on sale changed in place
// within the marketplace's limits, and its delete behind a confirmation dialog in the
// page. Every post is logged, so that tests can say which listings were ever touched.
#include "tests/fake_market/fake_pages.h"

#include "base/text.h"

namespace {

// Both limits are allowed prices. The form label in edit_page and the text in price_refusal repeat
// these figures as plain text, so a change here has to be made there too.
constexpr long long lowest_price = 300;
constexpr long long highest_price = 9'999'999;

const char* const edit_style =
    ".modal{position:fixed;inset:0;background:rgba(0,0,0,.4)}"
    ".modal-inner{background:#fff;margin:80px auto;padding:16px;width:280px}"
    ".form-error{color:#ea352d}.edit-result{color:#3ccace}";

// What the page does: the delete button opens the dialog, cancel closes it, confirm
// posts the delete form.
const char* const edit_script = R"JS(
(function () {
  var dialog = document.getElementById('delete-dialog');
  document.querySelector('.item-delete-button').addEventListener('click', function () {
    dialog.hidden = false;
  });
  dialog.querySelector('.modal-cancel').addEventListener('click', function () {
    dialog.hidden = true;
  });
  dialog.querySelector('.modal-confirm').addEventListener('click', function () {
    document.getElementById('delete-form').submit();
  });
})();
)JS";

// The listing id when it is on sale, under the lock; none otherwise.
fake_item* on_sale(fake_shop& shop, const std::string& id) {
    // The pointer leads into shop.items, so it holds only while the lock is kept and no item is
    // added or removed. The first item with the id decides: if it is stopped or sold, the result
    // is null.
    for (auto& item : shop.items)
        if (item.id == id)
            return item.status == fake_status::on_sale ? &item : nullptr;
    return nullptr;
}

// Empty text gives no element at all, which lets edit_page place both its result and its error
// without checking them. The text is escaped here, the class name is not.
std::string notice(const char* cls, const std::string& text) {
    return text.empty() ? ""
                        : "\n  <p class=\"" + std::string(cls) + "\">" + html_escape(text) + "</p>";
}

// The price is text, not a number, so that a refused entry goes back into the field just as it was
// typed. Result and error may both be empty, as on the first showing.
std::string edit_page(const fake_market& m, const std::string& id, const std::string& price,
                      const std::string& result, const std::string& error) {
    // The form posts to the page's own address; add_edit_pages tells showing from saving by the
    // request method alone. The closing slash is part of the route's pattern.
    const std::string path = std::string(fake_edit_page_prefix) + html_escape(id) + "/";
    const std::string body =
        member_header(m) + "<section class=\"sell-container\">\n  <h2 class=\"sell-title\">" +
        "商品の情報を編集</h2>" + notice("edit-result", result) + notice("form-error", error) +
        "\n  <form id=\"edit-form\" method=\"post\" action=\"" + path +
        "\">\n    <div class=\"sell-form-box\"><label>販売価格(300〜9,999,999)</label>"
        "<input type=\"text\" inputmode=\"numeric\" name=\"price\" value=\"" +
        html_escape(price) +
        "\"></div>\n    <button type=\"submit\" class=\"btn-default btn-red\">変更する</button>"
        "\n  </form>\n  <form id=\"delete-form\" method=\"post\" action=\"" +
        std::string(fake_delete_prefix) + html_escape(id) +
        "/\"></form>\n  <button type=\"button\" class=\"item-delete-button btn-default "
        "btn-gray\">この商品を削除する</button>\n  <div id=\"delete-dialog\" role=\"dialog\" "
        "class=\"modal\" hidden><div class=\"modal-inner\"><p>本当に削除しますか?</p>"
        "<button type=\"button\" class=\"modal-cancel\">キャンセル</button><button "
        "type=\"button\" class=\"modal-confirm\">削除する</button></div></div>\n</section>"
        "<script>" +
        edit_script + "</script>";
    return html_page("商品の情報を編集 - メルカリ", body, edit_style);
}

// The edit page of a listing that cannot be changed: a notice, no form.
std::string closed_page(const fake_market& m, const std::string& error) {
    return html_page("商品の情報を編集 - メルカリ",
                     member_header(m) + "<section class=\"sell-container\">" +
                         notice("form-error", error) + "</section>",
                     edit_style);
}

const char* const not_editable = "この商品は編集できません";

void show_edit_page(fake_market& m, const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    std::string price;
    {
        // The lock covers only the lookup and the copy of the price. The item pointer must not be
        // used after this block, so the page is built from the copies.
        std::lock_guard lock(m.shop.mutex);
        const fake_item* item = on_sale(m.shop, id);
        if (!item)
            return send_html(res, closed_page(m, not_editable));
        price = digits_of(item->price_text);
    }
    send_html(res, edit_page(m, id, price, "", ""));
}

// A price within the marketplace's limits, or why not.
std::string price_refusal(const std::string& posted) {
    // Nine characters at most keep std::stoll within range, and the comparison rejects text that
    // digits_of would alter. Text that fails either test counts as 0, which is below the lower
    // limit: "" is refused this way, "299" by its value, while "300" passes.
    const bool digits = !posted.empty() && posted.size() <= 9 && digits_of(posted) == posted;
    const long long price = digits ? std::stoll(posted) : 0;
    return price >= lowest_price && price <= highest_price
               ? ""
               : "300以上9,999,999以下で入力してください";
}

// The page of a request the marketplace never answers in full.
std::string stalled_page() {
    // The page says nothing of the outcome. save_price and delete_listing send it both when
    // nothing was changed and when the change was made, so a client has to look at the listing
    // again to find out.
    return html_page("メルカリ", "<div class=\"page-loading\">処理中…</div>");
}

// The checks run in a fixed order: the listing must be on sale, the price must be valid, and only
// then may a planned failure strike. The lock is held throughout, so the check, the change and the
// log entry belong together.
void save_price(fake_market& m, const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const std::string posted = req.get_param_value("price");
    std::lock_guard lock(m.shop.mutex);
    fake_edit_request logged{fake_edit_kind::price, id, posted, false};
    fake_item* item = on_sale(m.shop, id);
    std::string refusal = !item ? not_editable : price_refusal(posted);
    std::optional<fake_edit_failure> failure;
    // A request refused for its own reasons does not use up a planned failure. With failing_saves
    // at 2, two valid saves fail and the third goes through.
    if (refusal.empty() && m.shop.failing_saves > 0) {
        --m.shop.failing_saves;
        failure = m.shop.save_failure;
        if (failure == fake_edit_failure::error_shown)
            refusal = "変更できませんでした。時間をおいてもう一度お試しください";
    }
    // An empty optional is unequal to no_answer, so an ordinary save gets in here, and so does
    // done_unseen, whose price really changes. An error_shown failure is kept out by its refusal
    // text.
    if (refusal.empty() && failure != fake_edit_failure::no_answer) {
        for (auto& shown : m.shop.items)
            if (shown.id == id)
                shown.price_text = yen_text(posted);
        logged.accepted = true;
    }
    // Logged once the outcome is known, since push_back stores a copy and a later change to logged
    // would be lost. Refused requests are logged as well, with accepted false.
    m.shop.edit_requests.push_back(logged);
    if (!item)
        return send_html(res, closed_page(m, refusal));
    // Both failures look alike to the browser; the accepted flag in the log and the stored price
    // tell them apart.
    if (failure == fake_edit_failure::no_answer || failure == fake_edit_failure::done_unseen)
        return send_html(res, stalled_page());
    send_html(res, refusal.empty() ? edit_page(m, id, posted, "変更しました", "")
                                   : edit_page(m, id, posted, "", refusal));
}

// Needs the lock held. It ends the validity of pointers from on_sale, and id must not refer to a
// string inside the list, because it is still read after the items are gone.
void erase(fake_shop& shop, const std::string& id) {
    std::erase_if(shop.items, [&](const fake_item& item) { return item.id == id; });
    shop.deleted.push_back(id);
}

std::string done_page(const fake_market& m) {
    return html_page("商品を削除しました - メルカリ",
                     member_header(m) +
                         "<section class=\"sell-container\"><p class=\"delete-complete\">"
                         "商品を削除しました</p></section>");
}

// Every way out logs the request exactly once, and accepted is true only where the listing was
// erased.
void delete_listing(fake_market& m, const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    std::lock_guard lock(m.shop.mutex);
    fake_edit_request logged{fake_edit_kind::remove, id, "", false};
    const fake_item* item = on_sale(m.shop, id);
    if (!item) {
        m.shop.edit_requests.push_back(logged);
        return send_html(res, closed_page(m, "この商品は削除できません"));
    }
    // Only a delete of a listing on sale counts against the planned failures.
    if (m.shop.failing_deletes > 0) {
        --m.shop.failing_deletes;
        // Each case returns, because leaving the switch would lead on to the ordinary delete
        // below.
        switch (m.shop.delete_failure) {
        case fake_edit_failure::error_shown: {
            const std::string price = digits_of(item->price_text);
            m.shop.edit_requests.push_back(logged);
            return send_html(res,
                             edit_page(m, id, price, "",
                                       "削除できませんでした。時間をおいてもう一度お試しください"));
        }
        case fake_edit_failure::no_answer:
            m.shop.edit_requests.push_back(logged);
            return send_html(res, stalled_page());
        // The listing is gone and counted as deleted, yet the browser sees the same page as for
        // no_answer.
        case fake_edit_failure::done_unseen:
            erase(m.shop, id);
            logged.accepted = true;
            m.shop.edit_requests.push_back(logged);
            return send_html(res, stalled_page());
        }
    }
    erase(m.shop, id);
    logged.accepted = true;
    m.shop.edit_requests.push_back(logged);
    send_html(res, done_page(m));
}

} // namespace

// The login check comes first in each handler, so a request without a login is neither logged nor
// counted against the planned failures.
void add_edit_pages(fake_market& m) {
    const std::string edit_path = std::string(fake_edit_page_prefix) + "([^/]+)/";
    m.server.Get(edit_path, [&m](const httplib::Request& req, httplib::Response& res) {
        if (!logged_in(req))
            return send_html(res, login_prompt_page());
        show_edit_page(m, req, res);
    });
    m.server.Post(edit_path, [&m](const httplib::Request& req, httplib::Response& res) {
        if (!logged_in(req))
            return send_html(res, login_prompt_page());
        save_price(m, req, res);
    });
    m.server.Post(std::string(fake_delete_prefix) + "([^/]+)/",
                  [&m](const httplib::Request& req, httplib::Response& res) {
                      if (!logged_in(req))
                          return send_html(res, login_prompt_page());
                      delete_listing(m, req, res);
                  });
}

// Sets the number of failures left instead of adding to it, so 0 calls off those still pending.
void fake_market::fail_next_save(int n, fake_edit_failure how) {
    std::lock_guard lock(shop.mutex);
    shop.failing_saves = n;
    shop.save_failure = how;
}

void fake_market::fail_next_delete(int n, fake_edit_failure how) {
    std::lock_guard lock(shop.mutex);
    shop.failing_deletes = n;
    shop.delete_failure = how;
}

std::vector<std::string> fake_market::deleted_ids() {
    std::lock_guard lock(shop.mutex);
    return shop.deleted;
}

std::optional<long long> fake_market::price_of(const std::string& id) {
    std::lock_guard lock(shop.mutex);
    for (const auto& item : shop.items)
        if (item.id == id) {
            const std::string digits = digits_of(item.price_text);
            // Eighteen digits always fit a long long, while nineteen may not, and std::stoll would
            // then throw.
            if (digits.empty() || digits.size() > 18)
                return std::nullopt;
            return std::stoll(digits);
        }
    return std::nullopt;
}

// Returns a copy in order of arrival, refused and failed requests included.
std::vector<fake_edit_request> fake_market::edit_requests() {
    std::lock_guard lock(shop.mutex);
    return shop.edit_requests;
}
