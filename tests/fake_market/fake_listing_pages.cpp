// The test marketplace's listing tabs, item pages and item photos, written as the
// marketplace writes them: relative links, nested and hidden status text, block-level
// category levels, lazy carousel photos with a clone, like and comment buttons.
#include "tests/fake_market/fake_pages.h"

#include <algorithm>
#include <optional>

namespace {

// Builds the seller's tabs, the item pages and the photo responses from the market's shared shop
// state, and holds the setters that change how they look or behave. A tab request passes a
// maintenance check and then a login check before its items are filtered, paged and written out.
// Item pages need the login too, while photos do not. Handlers run on the server's threads, so
// shop state is read and written under the shop's mutex; tabs and item pages copy what they need
// and build the HTML after releasing it.
const char* const page_style =
    ".item-description-inner{white-space:pre-wrap}"
    ".mypage-item-link{display:flex;padding:4px;color:#333;text-decoration:none}"
    ".mypage-item-figure{width:48px;height:48px;margin:0 8px 0 0}"
    ".owl-item{display:inline-block;width:120px}.owl-lazy{width:120px;height:120px}"
    ".item-detail-table th{text-align:left;font-weight:normal}"
    ".pager{display:flex;list-style:none;gap:8px}";

// The fixed facts of one tab. on_tab tells tabs apart by address, so the three constants below
// have to be passed by reference and never copied.
struct tab_kind {
    std::string path; // the built-in one, kept whatever the tool's table becomes
    // Shown in the page's heading after "出品した商品 - ".
    const char* heading;
    const char* link_prefix;  // relative path from the tab to the item's page
    const char* renamed_link; // the item link's class once the pages are renamed
};

// The browser resolves the link prefix against the tab's own path, so the number of "../" steps
// has to change if the path gets deeper or shallower. The renamed class equals the usual one here,
// so renaming the pages leaves this tab's links as they were.
const tab_kind tab_on_sale{std::string(fake_tab_on_sale_path), "出品中", "../../items/",
                           "mypage-item-link"};
const tab_kind tab_in_progress{std::string(fake_tab_in_progress_path), "取引中",
                               "../../../transaction/", "transaction-item-link"};
const tab_kind tab_completed{std::string(fake_tab_completed_path), "売却済み",
                             "../../../transaction/", "transaction-item-link"};

// Decides which items a tab lists. A stopped item stays on the on-sale tab, where its status text
// sets it apart. Any tab that is neither of the first two objects is treated as the completed one.
bool on_tab(const tab_kind& tab, fake_status s) {
    if (&tab == &tab_on_sale)
        return s == fake_status::on_sale || s == fake_status::stopped;
    if (&tab == &tab_in_progress)
        return s == fake_status::in_progress;
    return s == fake_status::completed;
}

// Each text must be non-empty and end in a three-byte UTF-8 letter, because status_element cuts
// off the last three bytes.
std::string status_text(fake_status s) {
    switch (s) {
    case fake_status::on_sale:
        return "出品中";
    case fake_status::stopped:
        return "公開停止中";
    case fake_status::in_progress:
        return "取引中";
    case fake_status::completed:
        return "売却済み";
    }
    return "";
}

// The status element: an icon, the text with its last letter in an inner span, and
// texts that never show (a tooltip and a screen-reader label).
std::string status_element(fake_status s) {
    const std::string text = status_text(s);
    // "出品中" is 9 bytes, so last is 6: "出品" stays outside the inner span and "中" goes into it. An
    // empty text would make the subtraction wrap round and substr throw.
    const size_t last = text.size() - 3; // every status ends in one three-byte letter
    return "<div class=\"mypage-item-status\">\n"
           "            <span class=\"mypage-item-status-label\">\n"
           "              <i class=\"icon-status\" aria-hidden=\"true\"></i>\n"
           "              " +
           text.substr(0, last) + "<span class=\"status-emphasis\">" + text.substr(last) +
           "</span>\n"
           "            </span>\n"
           "            <span class=\"status-tooltip\" "
           "style=\"display:none\">ステータスの説明</span>\n"
           "            <span class=\"visually-hidden\" hidden>商品の状態:</span>\n"
           "          </div>";
}

// Writes one list entry. With renamed set, only the link's class changes, to the tab's other one;
// the address and the inner structure stay the same.
std::string item_entry(const fake_market& m, const tab_kind& tab, const fake_item& item,
                       bool renamed) {
    const std::string figure =
        item.photos.empty() ? "" : "<img src=\"" + m.photo_url(item.id, 0) + "\" alt=\"\">";
    return std::string("\n      <li class=\"mypage-item\">\n"
                       "        <a class=\"") +
           (renamed ? tab.renamed_link : "mypage-item-link") + "\" href=\"" +
           std::string(tab.link_prefix) + html_escape(item.id) +
           "/\">\n"
           "          <figure class=\"mypage-item-figure\">" +
           figure +
           "</figure>\n"
           "          <div class=\"mypage-item-body\"><div class=\"mypage-item-text\">" +
           html_escape(item.title) + "</div>\n          <div class=\"mypage-item-price\">" +
           html_escape(item.price_text) + "</div>\n          " + status_element(item.status) +
           "</div>\n        </a>\n      </li>";
}

// The pager; next_href, when not empty, is the next-page link's target.
std::string pager(int pages, const std::string& next_href) {
    std::string out = "\n    <ul class=\"pager\">";
    // "?page=2" is a relative link that keeps the tab's path. A tab with a single page still gets
    // its link to page 1.
    for (int p = 1; p <= pages; ++p)
        out += "<li class=\"pager-num\"><a href=\"?page=" + std::to_string(p) + "\">" +
               std::to_string(p) + "</a></li>";
    // The next link sits in a list nested inside the pager's own list item. Its target is escaped
    // because a test can set any address, for example one with "&" in its query.
    if (!next_href.empty())
        out += "<li class=\"pager-next\"><ul><li class=\"pager-cell\"><a href=\"" +
               html_escape(next_href) +
               "\"><i class=\"icon-arrow-right\"></i>次へ</a></li></ul></li>";
    return out + "</ul>";
}

// Expects page to be at least 1, which add_tab sees to. A page past the last one draws no entries
// and shows the text for an empty tab.
std::string tab_page(fake_market& m, const tab_kind& tab, int page) {
    std::vector<fake_item> shown;
    int size = 0, loop_to = 0;
    std::string loop_to_url;
    bool renamed = false;
    {
        // The items and the settings are copied under one lock, so the entries and the page count
        // come from the same moment. The HTML is built after the block, with the mutex free again.
        std::lock_guard lock(m.shop.mutex);
        renamed = m.shop.pages_renamed;
        for (const auto& item : m.shop.items)
            if (on_tab(tab, item.status))
                shown.push_back(item);
        // A page size below 1 counts as 1, which keeps the division below from dividing by zero.
        size = std::max(1, m.shop.page_size);
        loop_to = m.shop.last_page_next;
        loop_to_url = m.shop.last_page_next_url;
        // Reversed after the filtering and before the paging, so that page 1 starts with the item
        // added last.
        if (m.shop.newest_first)
            std::reverse(shown.begin(), shown.end());
    }
    const int count = static_cast<int>(shown.size());
    // Rounds up: 5 items at 2 per page give (5 + 1) / 2 = 3 pages. An empty tab still counts as
    // one page.
    const int pages = std::max(1, (count + size - 1) / size);
    std::string list;
    // With 5 items at 2 per page, page 3 starts at index 4 and stops at min(5, 6) = 5, so it shows
    // one item.
    for (int i = (page - 1) * size; i >= 0 && i < std::min(count, page * size); ++i)
        list += item_entry(m, tab, shown[static_cast<size_t>(i)], renamed);
    int next = page < pages ? page + 1 : 0;
    // The last page has no next page of its own, so it takes the one the test has set. With 3
    // pages and a setting of 1, page 3 links back to "?page=1" and a reader that just follows
    // links goes round in a loop; 0 gives no link.
    if (page == pages && count > 0)
        next = loop_to;
    std::string next_href = next > 0 ? "?page=" + std::to_string(next) : "";
    // A full address set by the test wins over the page number and is used as it stands.
    if (page == pages && count > 0 && !loop_to_url.empty())
        next_href = loop_to_url;
    // When no entries were drawn, the pager is left out together with the list, so next_href plays
    // no part then.
    const std::string body =
        member_header(m) + "<nav class=\"mypage-tabs\"><ul><li><a href=\"" +
        std::string(fake_tab_on_sale_path) + "\">出品中</a></li><li><a href=\"" +
        std::string(fake_tab_in_progress_path) + "\">取引中</a></li><li><a href=\"" +
        std::string(fake_tab_completed_path) +
        "\">売却済み</a></li></ul></nav>\n  <h2 class=\"mypage-tab-head\">出品した商品 - " +
        tab.heading + "</h2>" +
        (list.empty() ? "\n  <p class=\"mypage-item-not-found\">該当する商品はありません</p>"
                      : "\n  <ul class=\"mypage-item-list\">" + list + "\n  </ul>" +
                            pager(pages, next_href));
    return html_page("出品した商品 - メルカリ", body, page_style);
}

bool tab_down(fake_market& m, const std::string& path) {
    // The lock ends on return, before the handler goes on to tab_page, which takes the same mutex.
    std::lock_guard lock(m.shop.mutex);
    return m.shop.tabs_down.contains(path);
}

// What the marketplace answers while it is down for maintenance: its own page, with none
// of a tab's structure.
std::string maintenance_page() {
    return html_page("メンテナンス中 - メルカリ",
                     "<div class=\"maintenance\"><h1>ただいまメンテナンス中です</h1>"
                     "<p>しばらくしてから再度アクセスしてください。</p></div>",
                     "");
}

// The handler keeps a reference to tab for as long as the server runs, so tab must be one of the
// file's constants and not a temporary.
void add_tab(fake_market& m, const tab_kind& tab) {
    m.server.Get(std::string(tab.path),
                 [&m, &tab](const httplib::Request& req, httplib::Response& res) {
                     // Checked before the login, so a browser without the cookie also gets the
                     // maintenance page and status 503.
                     if (tab_down(m, tab.path)) {
                         send_html(res, maintenance_page());
                         res.status = 503;
                         return;
                     }
                     // The prompt goes out with the normal success status, so a client has to
                     // recognise it by its content.
                     if (!logged_in(req))
                         return send_html(res, login_prompt_page());
                     // A missing page parameter means page 1. atoi gives 0 for text without a
                     // number, and the max below turns 0 and negative values into 1 as well.
                     int page = 1;
                     if (req.has_param("page"))
                         page = std::atoi(req.get_param_value("page").c_str());
                     send_html(res, tab_page(m, tab, std::max(page, 1)));
                 });
}

// Writes one slide more than there are photos: three photos give the slides 3, 1, 2, 3, the first
// being the clone. The clone has its address in src and the real slides have theirs in data-src,
// so a reader that takes every slide counts the last photo twice.
std::string photo_carousel(const fake_market& m, const fake_item& item) {
    std::string stage;
    if (!item.photos.empty()) // the carousel's clone of the last photo, already loaded
        stage += "<div class=\"owl-item cloned\"><div class=\"item-photo-item\"><img "
                 "class=\"owl-lazy\" src=\"" +
                 m.photo_url(item.id, item.photos.size() - 1) + "\" alt=\"" +
                 html_escape(item.title) + "\"></div></div>";
    // Without a src the browser does not fetch these images by itself; the address waits in
    // data-src.
    for (size_t i = 0; i < item.photos.size(); ++i)
        stage += "<div class=\"owl-item\"><div class=\"item-photo-item\"><img class=\"owl-lazy\" "
                 "data-src=\"" +
                 m.photo_url(item.id, i) + "\" alt=\"" + html_escape(item.title) +
                 "\"></div></div>";
    return "<div class=\"item-photo\"><div class=\"owl-carousel owl-loaded\"><div "
           "class=\"owl-stage-outer\"><div class=\"owl-stage\">" +
           stage + "</div></div></div></div>";
}

// The label is escaped here, but the cell is inserted as markup, so the caller has to escape any
// text inside it.
std::string row(const std::string& label, const std::string& cell) {
    return "\n        <tr>\n          <th>" + html_escape(label) + "</th>\n          <td>" + cell +
           "</td>\n        </tr>";
}

// The number in each link is just the level's position, counted from 1. For {"本・音楽・ゲーム", "本"} the
// first level is a plain block linking to category 1, and the second links to category 2 and
// carries the sub-category class and an arrow.
std::string category_cell(const std::vector<std::string>& levels) {
    std::string cell;
    for (size_t i = 0; i < levels.size(); ++i)
        cell += "<a href=\"/jp/category/" + std::to_string(i + 1) + "/\"><div" +
                (i ? " class=\"item-detail-table-sub-category\"><i class=\"icon-arrow-right\"></i> "
                   : ">") +
                html_escape(levels[i]) + "</div></a>";
    return cell;
}

// The seller's row is written for each item; the others appear only when their field has a value,
// so a reader must cope with missing rows.
std::string detail_table(const fake_market& m, const fake_item& item) {
    std::string rows = row("出品者", "<a href=\"/jp/u/123456789/\">" + html_escape(m.seller_name) +
                                         "</a><div class=\"item-user-ratings\"><i "
                                         "class=\"icon-good\"></i><span>25</span></div>");
    if (!item.category.empty())
        rows += row("カテゴリー", category_cell(item.category));
    if (!item.brand.empty())
        rows += row("ブランド",
                    "<a href=\"/jp/brand/1/\"><div>" + html_escape(item.brand) + "</div></a>");
    // For values that are plain text: it escapes them and skips empty ones. Rows that hold links
    // are built separately, since their markup must not be escaped.
    auto plain = [&rows](const char* label, const std::string& value) {
        if (!value.empty())
            rows += row(label, html_escape(value));
    };
    plain("商品のサイズ", item.size);
    plain("商品の状態", item.condition);
    plain("配送料の負担", item.shipping_fee);
    plain("配送の方法", item.shipping_way);
    if (!item.shipping_from.empty())
        rows += row("配送元地域",
                    "<a href=\"/jp/area/13/\">" + html_escape(item.shipping_from) + "</a>");
    plain("発送日の目安", item.shipping_span);
    // The test's own rows come last and pass through plain, so one with an empty value is dropped.
    // A label that was used above gives a second row with the same label.
    for (const auto& [label, value] : item.extra_rows)
        plain(label.c_str(), value);
    return "\n      <table class=\"item-detail-table\">\n        <tbody>" + rows +
           "\n        </tbody>\n      </table>";
}

// A button with its icon and label, then the count unless it is 0.
std::string count_button(const char* kind, const char* label, int count) {
    // kind names the button's class, its icon and the data-num attribute together. A reader has to
    // take a missing number as zero.
    return std::string("<button type=\"button\" class=\"item-button item-button-") + kind +
           "\"><i class=\"icon-" + kind + "\"></i><span>" + label + "</span>" +
           (count ? "<span data-num=\"" + std::string(kind) + "\">" + std::to_string(count) +
                        "</span>"
                  : "") +
           "</button>";
}

// Both buttons are written even when their counts are 0. That differs from item_page with
// counts_shown off, where the whole container is missing and the counts cannot be known.
std::string count_buttons(const fake_item& item) {
    return "\n    <div class=\"item-button-container\">" +
           count_button("like", "いいね!", item.likes) +
           count_button("comment", "コメント", item.comments) + "</div>";
}

std::string item_page(const fake_market& m, const fake_item& item, bool title_renamed,
                      bool counts_shown) {
    // The description keeps its line breaks as plain newlines; the pre-wrap rule in page_style
    // makes the browser show them.
    const std::string body =
        member_header(m) + "<section class=\"item-box-container\">\n    <h1 class=\"" +
        (title_renamed ? "item-title" : "item-name") + "\">" + html_escape(item.title) +
        "</h1>\n    <div class=\"item-main-content\">" + photo_carousel(m, item) +
        detail_table(m, item) +
        "\n    </div>\n    <div class=\"item-price-box\"><span class=\"item-price bold\">" +
        html_escape(item.price_text) +
        "</span> <span class=\"item-tax\">(税込)</span> <span "
        "class=\"item-shipping-fee\">送料込み</span></div>\n    <div class=\"item-description "
        "f14\"><p class=\"item-description-inner\">" +
        html_escape(item.description) + "</p></div>" + (counts_shown ? count_buttons(item) : "") +
        "\n  </section>";
    return html_page(item.title + " - メルカリ", body, page_style);
}

void add_item_pages(fake_market& m) {
    // One handler serves both item routes registered below, so an item looks the same whichever
    // address leads to it.
    auto handler = [&m](const httplib::Request& req, httplib::Response& res) {
        if (!logged_in(req))
            return send_html(res, login_prompt_page());
        const std::string id = req.matches[1];
        // Holds a copy of the item, so the page can be built after the lock is released. If
        // several items share an ID, the first one is shown.
        std::optional<fake_item> found;
        bool title_renamed = false, counts_shown = true;
        {
            std::lock_guard lock(m.shop.mutex);
            // Renaming the pages as a whole also renames the item's title class; the other switch
            // changes the title alone.
            title_renamed = m.shop.item_title_renamed || m.shop.pages_renamed;
            counts_shown = m.shop.item_counts_shown;
            for (const auto& item : m.shop.items)
                if (item.id == id && !found)
                    found = item;
        }
        // The login check comes first, so a browser without the cookie gets the prompt, not a 404,
        // even for an unknown ID.
        if (!found) {
            res.status = 404;
            return send_html(res, html_page("ページが見つかりません - メルカリ",
                                            "<p class=\"not-found\">ページが見つかりません</p>"));
        }
        send_html(res, item_page(m, *found, title_renamed, counts_shown));
    };
    m.server.Get(std::string(fake_item_page_prefix) + "([^/]+)/", handler);
    m.server.Get("/jp/items/([^/]+)/", handler);
}

void add_photos(fake_market& m) {
    // The first group takes as much as it can, so the photo number is what follows the last
    // underscore: "a_b_2.jpg" is photo 2 of item "a_b".
    m.server.Get("/static/item/detail/orig/photos/([^/]+)_([0-9]+)\\.jpg",
                 [&m](const httplib::Request& req, httplib::Response& res) {
                     const std::string id = req.matches[1];
                     const size_t n = std::stoul(req.matches[2]);
                     // Held until the handler returns, because bytes below refers to the photo
                     // inside the shop's list until set_content has copied it.
                     std::lock_guard lock(m.shop.mutex);
                     for (const auto& item : m.shop.items)
                         if (item.id == id && n >= 1 && n <= item.photos.size()) {
                             const std::string& bytes = item.photos[n - 1];
                             // Tests for the start of the PNG signature, at position 0 only. All
                             // other photos are sent as JPEG.
                             const bool png = bytes.rfind("\x89PNG", 0) == 0;
                             return res.set_content(bytes, png ? "image/png" : "image/jpeg");
                         }
                     // Reached for an unknown ID and for a number outside 1 to the photo count,
                     // such as 0.
                     res.status = 404;
                 });
}

} // namespace

void add_listing_pages(fake_market& m) {
    add_tab(m, tab_on_sale);
    add_tab(m, tab_in_progress);
    add_tab(m, tab_completed);
    add_item_pages(m);
    add_photos(m);
}

// Tabs list items in the order they were added unless this is set. Each tab request reads the
// setting afresh, so it applies from the next page fetched.
void fake_market::set_newest_first(bool newest) {
    std::lock_guard lock(shop.mutex);
    shop.newest_first = newest;
}

// Affects two kinds of page: the link class on the in-progress and completed tabs, and the title
// class on item pages.
void fake_market::set_pages_renamed(bool renamed) {
    std::lock_guard lock(shop.mutex);
    shop.pages_renamed = renamed;
}

void fake_market::set_item_title_renamed(bool renamed) {
    std::lock_guard lock(shop.mutex);
    shop.item_title_renamed = renamed;
}

// Changes the item itself, so its page shows the new number when next fetched. An unknown ID
// changes nothing.
void fake_market::set_likes(const std::string& id, int likes) {
    std::lock_guard lock(shop.mutex);
    for (auto& item : shop.items)
        if (item.id == id)
            item.likes = likes;
}

// Only records the number under the ID and leaves the item's own likes alone. A second call for
// the same ID replaces the first number.
void fake_market::set_likes_at_next_submit(const std::string& id, int likes) {
    std::lock_guard lock(shop.mutex);
    shop.likes_at_submit[id] = likes;
}

// Keeps a single function, so a later call replaces the earlier one. Whatever what refers to has
// to live as long as it is stored here.
void fake_market::set_at_next_submit(std::function<void()> what) {
    std::lock_guard lock(shop.mutex);
    shop.at_submit = std::move(what);
}

void fake_market::set_comments(const std::string& id, int comments) {
    std::lock_guard lock(shop.mutex);
    for (auto& item : shop.items)
        if (item.id == id)
            item.comments = comments;
}

void fake_market::set_item_counts_shown(bool shown) {
    std::lock_guard lock(shop.mutex);
    shop.item_counts_shown = shown;
}

// Adds up the counts of all paths that start with the item page prefix, so opening one item three
// times gives 3. Requests are counted before their handler runs, which means login prompts and 404
// answers are included.
int fake_market::item_pages_opened() {
    std::lock_guard lock(shop.mutex);
    int opened = 0;
    for (const auto& [path, count] : shop.requests)
        if (path.starts_with(fake_item_page_prefix))
            opened += count;
    return opened;
}
