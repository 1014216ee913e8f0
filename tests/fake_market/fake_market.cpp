// The test marketplace's server, its login pages and the data the tests drive.
#include "tests/fake_market/fake_market.h"

#include "base/config.h"
#include "tests/fake_market/fake_pages.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Runs a local HTTP server that plays the marketplace, and gives tests the means to change and
// inspect its shop. The constructor registers the routes, binds the port and starts the serving
// thread; the destructor stops that thread. Handlers and test calls meet in one shop state,
// guarded by its mutex, and a hook counts requests before they reach their pages. Login is nothing
// more than a cookie, set by visiting one page and cleared by another. When virtual time moves,
// clock_moved wakes waiting handlers and holds the caller until links that have come due are
// shown.
const char* const login_cookie = "fake_login=seller";

// A 1x1 PNG for the member images.
const std::string
    tiny_png("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01"
             "\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0b\x49\x44\x41"
             "\x54\x78\x9c\x63\xf8\x0f\x04\x00\x09\xfb\x03\xfd\xfb\x5e\x6b\x2b\x00\x00\x00\x00"
             "\x49\x45\x4e\x44\xae\x42\x60\x82",
             68);

void add_login_pages(fake_market& m) {
    m.server.Get(
        std::string(fake_mypage_path), [&m](const httplib::Request& req, httplib::Response& res) {
            // The stalled page comes before the login check, so it appears with and without the
            // cookie. The lock lasts for this if statement only.
            if (std::lock_guard lock(m.shop.mutex); m.shop.mypage_stalls)
                return send_html(res, html_page("メルカリ", "<div class=\"page-loading\">"
                                                            "読み込み中…</div>"));
            if (!logged_in(req))
                return send_html(res, login_prompt_page());
            send_html(res, html_page("マイページ - メルカリ",
                                     "<section class=\"mypage-user-icon\"><img src=\"http://" +
                                         m.image_host() + std::string(fake_member_image_path) +
                                         "/1234567890.png\" alt=\"プロフィール画像\"><h2>" +
                                         html_escape(m.seller_name) + "</h2></section>"));
        });
    // The page shows a picture of its own: asked for only once the page, and with it the
    // login cookie, has reached the browser.
    m.server.Get(std::string(fake_login_path), [](const httplib::Request&, httplib::Response& res) {
        // Visiting the page is the whole login; there is no form. Max-Age is 365 days in seconds,
        // so the cookie outlives the browser session, and Path=/ has it sent with requests for
        // every page.
        res.set_header("Set-Cookie", std::string(login_cookie) + "; Max-Age=31536000; Path=/");
        send_html(res, html_page("ログイン - メルカリ", "<p>ログインしました</p><img src=\"" +
                                                            std::string(fake_login_shown_path) +
                                                            "\" alt=\"\">"));
    });
    m.server.Get(std::string(fake_login_shown_path),
                 [](const httplib::Request&, httplib::Response& res) {
                     res.set_content(tiny_png, "image/png");
                 });
    m.server.Get(
        std::string(fake_logout_path), [](const httplib::Request&, httplib::Response& res) {
            // Max-Age=0 tells the browser to drop the cookie. The name and the path must equal
            // those set at login, or the browser would treat it as a different cookie.
            res.set_header("Set-Cookie", "fake_login=; Max-Age=0; Path=/");
            send_html(res, html_page("ログアウト - メルカリ", "<p>ログアウトしました</p>"));
        });
    // Any file name below the member image path gets the same picture. The "/static" start matches
    // what image_host() puts in front of such paths.
    m.server.Get("/static" + std::string(fake_member_image_path) + "/.*",
                 [](const httplib::Request&, httplib::Response& res) {
                     res.set_content(tiny_png, "image/png");
                 });
}

void count_requests(fake_market& m) {
    // Runs for each request before a route is chosen, so paths that end in a 404 are counted too.
    // Unhandled lets the request go on to its page.
    m.server.set_pre_routing_handler([&m](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(m.shop.mutex);
        ++m.shop.requests[req.path];
        // A walk is counted at a request without a page number. Reading a tab as its plain
        // address, "?page=2" and "?page=3" adds 3 requests but 1 walk.
        if (!req.has_param("page"))
            ++m.shop.walks[req.path];
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

// A listing whose link is due but not yet on its page, while the page still asks.
bool link_pending(fake_shop& shop, const fake_listing& l, wall_time now) {
    // Looking up with [] adds an entry for an ID not seen before, so shop cannot be const here and
    // the caller must hold its mutex.
    const auto polled = shop.polled[l.id];
    // Two clocks are at work. Whether the link is due follows the wall clock, which can be
    // virtual: with a delay of 30, a listing submitted at 12:00:00 is due at 12:00:30. Whether the
    // page still asks is measured in real time, as a poll within the last 1.5 seconds.
    return shop.waiting[l.id] && !shop.shown[l.id] &&
           now >= l.submitted + std::chrono::seconds(shop.confirm_delay) &&
           std::chrono::steady_clock::now() - polled < 1500ms;
}

} // namespace

// Escapes both kinds of quotes too, so the result fits inside attributes as well as in text. Apply
// it once only: a second pass would turn "&amp;" into "&amp;amp;". Japanese text passes unchanged,
// since no byte of a multi-byte UTF-8 letter equals one of these characters.
std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The body and the style are inserted as they are, so callers escape any plain text they put into
// the body.
std::string html_page(const std::string& title, const std::string& body, const std::string& style) {
    return "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
           title + "</title><style>" + style + "</style></head><body>\n<main>" + body +
           "</main>\n</body></html>";
}

std::string member_header(const fake_market& m) {
    return "<header class=\"pc-header\"><a href=\"" + std::string(fake_mypage_path) +
           "\"><img class=\"header-user-icon\" src=\"http://" + m.image_host() +
           std::string(fake_member_image_path) + "/1234567890.png\" alt=\"\"></a></header>\n";
}

std::string login_prompt_page() {
    return html_page("メルカリ", "<p>ログインしてください</p><a href=\"" +
                                     std::string(fake_login_path) + "\">ログイン</a>");
}

// Searches the whole header, so other cookies before or after this one do not matter. Without a
// Cookie header the text is empty and the answer is false.
bool logged_in(const httplib::Request& req) {
    return req.get_header_value("Cookie").find(login_cookie) != std::string::npos;
}

void send_html(httplib::Response& res, const std::string& text) {
    res.set_content(text, "text/html; charset=utf-8");
}

// Puts a comma wherever the number of digits left is a multiple of three: in "1200" that is at
// index 1, with 3 left, giving "¥1,200". The i > 0 test keeps "900" from starting with a comma.
// The input is not checked to be digits.
std::string yen_text(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return "¥" + out;
}

fake_market::fake_market(fake_market_start start) {
    // All routes are added before the server listens. The caller's extra pages come last, and the
    // server takes the first route that matches, so they cannot replace a built-in one. The port
    // is not bound until after this, so more_pages must not build addresses while it runs, only
    // inside its handlers.
    count_requests(*this);
    add_login_pages(*this);
    add_listing_pages(*this);
    add_sell_pages(*this);
    add_edit_pages(*this);
    if (start.more_pages)
        start.more_pages(*this);
    // An idle connection is let go after one second, so that it does not tie up a worker for long.
    server.set_keep_alive_timeout(1);
    // Port 0 takes any free port and returns its number. A fixed port is either bound or turned
    // into -1, so both cases report failure as a negative number.
    port = start.port == 0                                ? server.bind_to_any_port("127.0.0.1")
           : server.bind_to_port("127.0.0.1", start.port) ? start.port
                                                          : -1;
    // Thrown before the thread is started, so no running thread is left behind when construction
    // fails.
    if (port < 0)
        throw std::runtime_error("127.0.0.1:" + std::to_string(start.port) + " is taken");
    // The port is bound already; listening blocks until stop(), so it gets its own thread.
    thread = std::thread([this] { server.listen_after_bind(); });
    // Waits until the server really runs. A finished constructor thus means that requests are
    // answered and that stop() in the destructor takes effect.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

fake_market::~fake_market() {
    // Must come before the join, since the thread ends only once the server has been stopped.
    server.stop();
    thread.join();
}

// The path is appended directly after the port, so it has to start with a slash.
std::string fake_market::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

std::string fake_market::image_host() const {
    return "127.0.0.1:" + std::to_string(port) + "/static";
}

// n counts from 0 and the file name from 1, so n = 0 gives "_1.jpg". The photo route takes the 1
// off again.
std::string fake_market::photo_url(const std::string& id, size_t n) const {
    return "http://" + image_host() + "/item/detail/orig/photos/" + id + "_" +
           std::to_string(n + 1) + ".jpg";
}

std::string fake_market::item_url(const std::string& id) const {
    return url(std::string(fake_item_page_prefix) + id + "/");
}

void fake_market::add_item(fake_item item) {
    std::lock_guard lock(shop.mutex);
    shop.items.push_back(std::move(item));
}

// Puts the item in progress whatever its status was, a completed one included. An unknown ID
// changes nothing.
void fake_market::buy(const std::string& id) {
    std::lock_guard lock(shop.mutex);
    for (auto& item : shop.items)
        if (item.id == id)
            item.status = fake_status::in_progress;
}

// Does not require that the item was bought first; a test can complete one straight from sale.
void fake_market::complete(const std::string& id) {
    std::lock_guard lock(shop.mutex);
    for (auto& item : shop.items)
        if (item.id == id)
            item.status = fake_status::completed;
}

void fake_market::set_page_size(int items_per_page) {
    std::lock_guard lock(shop.mutex);
    shop.page_size = items_per_page;
}

void fake_market::set_last_page_next(int page) {
    std::lock_guard lock(shop.mutex);
    shop.last_page_next = page;
}

void fake_market::set_last_page_next_url(const std::string& url) {
    std::lock_guard lock(shop.mutex);
    shop.last_page_next_url = url;
}

// Counted on the wall clock, so with the virtual clock the delay can pass without real waiting.
void fake_market::set_confirm_delay(int seconds) {
    std::lock_guard lock(shop.mutex);
    shop.confirm_delay = seconds;
}

void fake_market::set_never_confirm(bool never) {
    std::lock_guard lock(shop.mutex);
    shop.never_confirm = never;
}

void fake_market::set_submit_creates_nothing(bool nothing) {
    std::lock_guard lock(shop.mutex);
    shop.submit_creates_nothing = nothing;
}

void fake_market::set_mypage_stalls(bool stalls) {
    std::lock_guard lock(shop.mutex);
    shop.mypage_stalls = stalls;
}

// The path must equal the tab's path exactly, slashes included, because tab_down looks up the
// whole string. Bringing back a tab that was not down does nothing.
void fake_market::set_tab_down(std::string_view path, bool down) {
    std::lock_guard lock(shop.mutex);
    if (down)
        shop.tabs_down.insert(std::string(path));
    else
        shop.tabs_down.erase(std::string(path));
}

void fake_market::set_listing_limit(bool shown) {
    std::lock_guard lock(shop.mutex);
    shop.listing_limit = shown;
}

// Returns a copy, so a test can go through the listings while the market takes new ones.
std::vector<fake_listing> fake_market::listings() {
    std::lock_guard lock(shop.mutex);
    return shop.listings;
}

// Uses find, so asking about a path never requested gives 0 without adding it to the counts. The
// path is given without its query, as it was counted.
int fake_market::requests(std::string_view path) {
    std::lock_guard lock(shop.mutex);
    const auto found = shop.requests.find(std::string(path));
    return found == shop.requests.end() ? 0 : found->second;
}

int fake_market::walks(std::string_view path) {
    std::lock_guard lock(shop.mutex);
    const auto found = shop.walks.find(std::string(path));
    return found == shop.walks.end() ? 0 : found->second;
}

void fake_market::clock_moved() {
    // Read once, so that the links waited for are those due at this move of the clock.
    const wall_time now = clock_now();
    std::unique_lock lock(shop.mutex);
    shop.changed.notify_all();
    // A limit in real time, so that a page that never shows its link holds up the caller for about
    // ten seconds and no longer.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    auto pending = [&] {
        for (const auto& l : shop.listings)
            if (link_pending(shop, l, now))
                return true;
        return false;
    };
    // The wait releases the mutex, which lets handlers run meanwhile. It wakes every 50 ms even
    // without a signal, because a page that has stopped asking gives none and is only noticed as
    // its last poll grows older than 1.5 seconds.
    while (pending() && std::chrono::steady_clock::now() < limit)
        shop.changed.wait_for(lock, 50ms);
}

void fake_market_point_config(const fake_market& market) {
    fake_market_point_config(market.port);
}

// Changes settings shared by the whole process. The url has the scheme and the other two do not;
// the image host has the same form as fake_market::image_host().
void fake_market_point_config(int port) {
    glb_market.url = "http://127.0.0.1:" + std::to_string(port);
    glb_market.domain = "127.0.0.1:" + std::to_string(port);
    glb_market.image_host = glb_market.domain + "/static";
}

void fake_market_use_virtual_clock(fake_market& market, wall_time start) {
    // The clock keeps a reference to the market, so the clock must not be moved by virtual time
    // once the market is gone.
    clock_use_virtual(start, [&market](wall_time) { market.clock_moved(); });
}

// The short form, for tests that care about the ID and the status: the title is made from the ID,
// and no price or photo is set.
fake_item item_of(const std::string& id, fake_status status) {
    fake_item item;
    item.id = id;
    item.title = "商品 " + id;
    item.status = status;
    return item;
}

fake_item item_of(const std::string& id, const std::string& title, const std::string& price,
                  fake_status status) {
    fake_item item;
    item.id = id;
    item.title = title;
    item.price_text = price;
    // The photo is made from a text with the ID in it, which ties its content to the item.
    item.photos = {fake_photo("photo of " + id)};
    item.status = status;
    return item;
}

namespace {

// Photo bytes, binary, by their size and hash: text that JSON can hold.
nlohmann::json photos_json(const std::vector<std::string>& photos) {
    // Keeps the order of the photos, so swapping two different ones changes the result. The hash
    // values depend on the standard library, so compare them only within one program.
    nlohmann::json out = nlohmann::json::array();
    for (const std::string& photo : photos)
        out.push_back(std::to_string(photo.size()) + ":" +
                      std::to_string(std::hash<std::string>{}(photo)));
    return out;
}

} // namespace

std::string fake_market::state_text() {
    using nlohmann::json;
    // Held to the end, so the text describes a single moment. Methods such as listings() lock the
    // same mutex and must not be called from here.
    std::lock_guard lock(shop.mutex);
    json items = json::array();
    // Each item is an array without field names, so the position tells what a value is. The status
    // goes in as its number.
    for (const fake_item& i : shop.items)
        items.push_back({i.id, i.title, i.description, i.price_text, i.category, i.size, i.brand,
                         i.condition, i.shipping_fee, i.shipping_way, i.shipping_from,
                         i.shipping_span, photos_json(i.photos), i.extra_rows,
                         static_cast<int>(i.status), i.likes, i.comments});
    json listings = json::array();
    for (const fake_listing& l : shop.listings)
        listings.push_back({l.id, l.title, l.description, l.price, l.category, l.size, l.brand,
                            l.condition, l.shipping_fee, l.shipping_way, l.shipping_from,
                            l.shipping_span, photos_json(l.photos),
                            l.submitted.time_since_epoch().count()});
    json edits = json::array();
    for (const fake_edit_request& e : shop.edit_requests)
        edits.push_back({static_cast<int>(e.kind), e.id, e.price, e.accepted});
    // The request and walk counts are left out, so reading the tabs does not alter the text. The
    // settings are listed by position, and a new one shows up only once it is added here.
    const json state = {
        {"items", items},
        {"listings", listings},
        {"shown", shop.shown},
        {"waiting", shop.waiting},
        {"deleted", shop.deleted},
        {"edit_requests", edits},
        {"settings",
         {shop.page_size, shop.last_page_next, shop.last_page_next_url, shop.item_title_renamed,
          shop.pages_renamed, shop.newest_first, shop.confirm_delay, shop.never_confirm,
          shop.submit_creates_nothing, shop.listing_limit, shop.mypage_stalls,
          shop.item_counts_shown, shop.failing_saves, static_cast<int>(shop.save_failure),
          shop.failing_deletes, static_cast<int>(shop.delete_failure)}}};
    // Indenting by 1 puts values on lines of their own, so comparing two texts points to the value
    // that changed.
    return state.dump(1);
}
