// The demo's shop, its buyer page and the shop's state as JSON.
#include "tests/fake_market/demo_shop.h"

#include "tests/fake_market/fake_pages.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace {

using nlohmann::json;

// Serves a one-page shop where a click buys an item, reports the market's state as JSON, and fills
// the market with sample goods. The page and the JSON are both built from copies of the market's
// shared shop state, taken under its mutex. A buy request only changes an item's status and sends
// the browser back, so the change is seen when the page is drawn again. The handlers keep a
// reference to the market, which therefore has to outlive its server. Stocking reads all the photo
// files before it adds the first item.
const char* status_name(fake_status s) {
    switch (s) {
    case fake_status::on_sale:
        return "on_sale";
    case fake_status::stopped:
        return "stopped";
    case fake_status::in_progress:
        return "in_progress";
    case fake_status::completed:
        return "completed";
    }
    return "";
}

// Returns a copy, so that callers can build HTML or JSON without holding the mutex while other
// requests buy or add items. It also lets shop_json call m.listings() and m.requests(), which take
// the same mutex themselves.
std::vector<fake_item> shop_items(fake_market& m) {
    std::lock_guard lock(m.shop.mutex);
    return m.shop.items;
}

std::string item_card(const fake_market& m, const fake_item& item, bool for_sale) {
    // Index 0 is the first photo; photo_url counts from 1 in the address, so this asks for the
    // file ending in "_1.jpg". An item without photos gets no image tag at all.
    const std::string photo =
        item.photos.empty() ? "" : "<img src=\"" + m.photo_url(item.id, 0) + "\" alt=\"\">";
    // The address needs its closing slash, because the buy route matches "/demo/buy/([^/]+)/" as a
    // whole.
    const std::string action = for_sale ? "<form method=\"post\" action=\"/demo/buy/" +
                                              html_escape(item.id) +
                                              "/\"><button type=\"submit\">購入する</button></form>"
                                        : "<span class=\"sold\">購入済み</span>";
    return "<li>" + photo + "<div><div class=\"title\">" + html_escape(item.title) +
           "</div><div class=\"price\">" + html_escape(item.price_text) +
           "</div><div class=\"id\">" + html_escape(item.id) + "</div></div>" + action + "</li>";
}

std::string buyer_page(fake_market& m) {
    std::string on_sale, bought;
    for (const fake_item& item : shop_items(m)) {
        // In progress and completed both count as bought. A stopped item is neither for sale nor
        // sold, so it appears in neither list.
        if (item.status == fake_status::on_sale)
            on_sale += item_card(m, item, true);
        else if (item.status != fake_status::stopped)
            bought += item_card(m, item, false);
    }
    // html_page inserts the body as it stands, so the seller's name is escaped here and the item
    // texts in item_card. Only the list of items on sale has a line for the empty case; with
    // nothing bought, the second list stays empty.
    const std::string body = "<h1>ザノキ デモ: テスト用マーケット</h1><p class=\"note\">127.0.0.1 "
                             "で動くテスト用のマーケットです。本物のメルカリではありません。"
                             "「購入する」を押すと、その商品が取引中になります。</p><h2>" +
                             html_escape(m.seller_name) + "さんの出品中の商品</h2><ul>" +
                             (on_sale.empty() ? "<li>出品中の商品はありません</li>" : on_sale) +
                             "</ul><h2>購入された商品</h2><ul>" + bought + "</ul>";
    return html_page("ザノキ デモ - テスト用マーケット", body,
                     "body{font-family:sans-serif;max-width:640px;margin:16px auto}"
                     ".note{color:#555}ul{list-style:none;padding:0}"
                     "li{display:flex;align-items:center;gap:12px;padding:8px;"
                     "border-bottom:1px solid #ddd}li img{width:72px;height:72px}"
                     "li>div{flex:1}.price{color:#e33;font-weight:bold}.id{color:#888;"
                     "font-size:12px}.sold{color:#888}button{background:#e33;color:#fff;"
                     "border:0;border-radius:4px;padding:8px 16px;font-size:15px}");
}

// The items and the listings are read under separate locks. A change made between the two reads
// can thus show in one and not yet in the other.
json shop_json(fake_market& m) {
    json items = json::array();
    for (const fake_item& item : shop_items(m))
        items.push_back({{"id", item.id},
                         {"title", item.title},
                         {"price", item.price_text},
                         {"status", status_name(item.status)},
                         {"photos", item.photos.size()}});
    json listings = json::array();
    for (const fake_listing& l : m.listings()) {
        // Photos are raw bytes, and a JSON string must be valid UTF-8 or dump() throws, so a
        // listing reports the size of each photo. Two photos of 1000 and 2500 bytes give [1000,
        // 2500], while an item above gives just the count.
        json photo_sizes = json::array();
        for (const std::string& photo : l.photos)
            photo_sizes.push_back(photo.size());
        listings.push_back({{"id", l.id},
                            {"title", l.title},
                            {"description", l.description},
                            {"price", l.price},
                            {"category", l.category},
                            {"size", l.size},
                            {"brand", l.brand},
                            {"condition", l.condition},
                            {"shipping_fee", l.shipping_fee},
                            {"shipping_way", l.shipping_way},
                            {"shipping_from", l.shipping_from},
                            {"shipping_span", l.shipping_span},
                            {"photos", photo_sizes}});
    }
    // The logins are counted by requests for the picture on the login page, not for the page
    // itself. A client that fetches the page without loading its picture adds nothing.
    return {{"items", items},
            {"listings", listings},
            {"deleted", m.deleted_ids()},
            {"logins", m.requests(fake_login_shown_path)}};
}

// The my-page, where the login check's browser lands, served to a browser without the
// login cookie: the market's page that asks to log in.
bool asks_to_log_in(const httplib::Request& req) {
    // Decided from the request, by the same cookie test as the my-page handler uses, because the
    // response does not say which page was sent.
    return !logged_in(req) && req.path == fake_mypage_path;
}

// Gives nullopt when the file cannot be opened; an empty file gives an empty string, which counts
// as read. Binary mode keeps the photo bytes unchanged on platforms that translate line ends.
std::optional<std::string> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fields without a parameter, such as the shipping fee and the status, keep the defaults of
// fake_item. The photos are put in later by demo_stock_shop.
fake_item sample(const char* id, const char* title, const char* description, const char* price,
                 std::vector<std::string> category, const char* size, const char* brand,
                 const char* condition, const char* way, const char* from) {
    fake_item item;
    item.id = id;
    item.title = title;
    item.description = description;
    item.price_text = price;
    item.category = std::move(category);
    item.size = size;
    item.brand = brand;
    item.condition = condition;
    item.shipping_way = way;
    item.shipping_from = from;
    return item;
}

} // namespace

void demo_add_pages(fake_market& m, bool login_by_itself) {
    // Written without the mutex, and read without it when a page is drawn, so this has to happen
    // before requests can arrive.
    m.seller_name = "ザノキデモ商店";
    m.server.Get("/demo/", [&m](const httplib::Request&, httplib::Response& res) {
        send_html(res, buyer_page(m));
        res.set_header("Refresh", "5"); // fresh listings show up by themselves
    });
    m.server.Post("/demo/buy/([^/]+)/", [&m](const httplib::Request& req, httplib::Response& res) {
        // matches[1] is the ID from the address. An unknown ID changes nothing in buy, and the
        // browser is sent back to the shop all the same.
        m.buy(req.matches[1]);
        // 303 makes the browser fetch the shop page with GET, so a later reload of that page does
        // not send the purchase again.
        res.status = 303;
        res.set_header("Location", "/demo/");
    });
    // The marketplace shows, or takes away, its listing-limit notice on the sell page.
    m.server.Post("/demo/listing_limit/(on|off)",
                  [&m](const httplib::Request& req, httplib::Response& res) {
                      // The route's pattern lets through just "on" and "off", so anything that is
                      // not "on" here means off.
                      m.set_listing_limit(req.matches[1] == "on");
                      res.set_content("ok", "text/plain");
                  });
    m.server.Get("/demo/api/shop", [&m](const httplib::Request&, httplib::Response& res) {
        res.set_content(shop_json(m).dump(), "application/json");
    });
    // The page may be compressed by now; a refresh header leaves it as it is.
    if (login_by_itself)
        m.server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            // This hook runs after the page's own handler and for other paths too, hence the
            // check. Headers can still be added at this point.
            if (asks_to_log_in(req))
                res.set_header("Refresh", "2; url=" + std::string(fake_login_path));
        });
}

bool demo_stock_shop(fake_market& m, const std::string& photo_dir) {
    struct photo_file {
        const char* name;
        std::string bytes;
    };
    // The order must follow that of items below: photos[i] becomes the picture of items[i], and
    // nothing else ties the two together.
    photo_file photos[] = {{"tshirt.jpg", {}},
                           {"sweater.jpg", {}},
                           {"handbag.jpg", {}},
                           {"sneaker.jpg", {}},
                           {"books.jpg", {}}};
    // No item is added until every photo has been read, so a return of false leaves the shop as it
    // was.
    for (photo_file& p : photos) {
        auto bytes = file_bytes(photo_dir + "/" + p.name);
        if (!bytes)
            return false;
        p.bytes = std::move(*bytes);
    }
    const std::vector<std::string> tshirts = {"レディース", "トップス",
                                              "Tシャツ/カットソー(半袖/袖なし)"};
    // The IDs follow demo_item_ids. An empty size or brand, as for the handbag and the books,
    // makes detail_table leave out that row.
    const fake_item items[] = {
        sample(demo_item_ids[0], "ボーダー柄 半袖Tシャツ ネイビー",
               "春夏に活躍するボーダーTシャツです。\n数回着用しました。", "¥1,200", tshirts, "M",
               "ユニクロ", "目立った傷や汚れなし", "らくらくメルカリ便", "東京都"),
        sample(demo_item_ids[1], "ケーブル編み ニットセーター 赤",
               "あたたかいウールのセーターです。\n毛玉はありません。", "¥2,800",
               {"レディース", "トップス", "ニット/セーター"}, "L", "ザラ", "未使用に近い",
               "ゆうゆうメルカリ便", "大阪府"),
        sample(demo_item_ids[2], "レザー ハンドバッグ ブラウン",
               "本革のハンドバッグです。\n内側に小さなポケットがあります。", "¥8,900",
               {"レディース", "バッグ", "ハンドバッグ"}, "", "", "やや傷や汚れあり",
               "らくらくメルカリ便", "神奈川県"),
        sample(demo_item_ids[3], "ランニングシューズ 26.5cm ブルー",
               "軽くて走りやすいスニーカーです。", "¥4,500", {"メンズ", "靴", "スニーカー"},
               "26.5cm", "ナイキ", "目立った傷や汚れなし", "らくらくメルカリ便", "愛知県"),
        sample(demo_item_ids[4], "文庫本 小説 5冊セット", "人気作家の文庫本5冊です。", "¥900",
               {"本・音楽・ゲーム", "本"}, "", "", "目立った傷や汚れなし", "ゆうメール", "福岡県"),
    };
    // The samples are const, so each one is copied, given its single photo and then moved into the
    // market. The shop keeps this order.
    for (size_t i = 0; i < std::size(items); ++i) {
        fake_item item = items[i];
        item.photos = {photos[i].bytes};
        m.add_item(std::move(item));
    }
    return true;
}
