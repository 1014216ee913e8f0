// The test marketplace's sell form: selects that appear as choices are made, brand
// candidates after typing, and a submit that makes the listing at once but confirms it
// only after the delay the test set, on the tool's clock.
#include "tests/fake_market/fake_pages.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Serves the sell page and turns its posted form into a listing. The page's script builds its
// category, size and brand choices from the same JSON tables that later turn the posted ids back
// into names. A submit records the listing and an on-sale item under the shop's mutex and answers
// with the id and whether the link is due. If it is not, the page keeps asking the confirm route,
// which holds each request for up to a second; once told "ready" it shows the link and reports to
// the shown route, the signal fake_market::clock_moved() waits for.
json category(int id, const char* name, json children, json sizes = json::array()) {
    return {{"id", id}, {"name", name}, {"children", std::move(children)}, {"sizes", sizes}};
}

// Built once, on the first call, and shared by every page and submit after that. Ids must be
// unique over the whole tree, not just among siblings, because name_of and the script's findNode
// search all levels. Sizes belong on entries without children: the script offers a size select
// only there.
const json& category_tree() {
    static const json clothes = {"XS(SS)", "S", "M", "L", "XL(LL)"};
    static const json shoes = {"25cm", "25.5cm", "26cm", "26.5cm", "27cm"};
    static const json tree = json::array({
        category(
            1, "レディース",
            {category(11, "トップス",
                      {category(111, "Tシャツ/カットソー(半袖/袖なし)", json::array(), clothes),
                       category(112, "ニット/セーター", json::array(), clothes)}),
             category(12, "バッグ", {category(121, "ハンドバッグ", json::array())})}),
        category(2, "メンズ",
                 {category(21, "靴", {category(211, "スニーカー", json::array(), shoes)})}),
        category(3, "本・音楽・ゲーム",
                 {category(31, "本", json::array()), category(32, "漫画", json::array())}),
        category(4, "おもちゃ・ホビー・グッズ",
                 {category(41, "トレーディングカード",
                           {category(411, "ポケモンカードゲーム",
                                     {category(4111, "シングルカード", json::array())})})}),
    });
    return tree;
}

const json& brand_list() {
    static const json brands = json::array({
        {{"id", 101}, {"name", "ザラ"}, {"reading", "ZARA"}},
        {{"id", 102}, {"name", "ザノースフェイス"}, {"reading", "THE NORTH FACE"}},
        {{"id", 103}, {"name", "ナイキ"}, {"reading", "NIKE"}},
        {{"id", 104}, {"name", "アディダス"}, {"reading", "adidas"}},
        {{"id", 105}, {"name", "ユニクロ"}, {"reading", "UNIQLO"}},
        {{"id", 106}, {"name", "シャネル"}, {"reading", "CHANEL"}},
    });
    return brands;
}

// Searches depth first: "111" is reached through 1 and 11. Ids are compared as text, so a posted
// value that is no number matches nothing instead of throwing. Each node needs a children array,
// which the brands do not have.
std::string name_of(const json& nodes, const std::string& id) {
    for (const auto& n : nodes) {
        if (std::to_string(n["id"].get<int>()) == id)
            return n["name"];
        // An empty result stands for "not found below this node", so a category must not have an
        // empty name.
        if (std::string found = name_of(n["children"], id); !found.empty())
            return found;
    }
    return "";
}

// These texts, like those of the four lists below, are also the option values the form posts, so a
// listing takes them over without a lookup by id.
const std::vector<std::string> conditions = {"新品、未使用",         "未使用に近い",
                                             "目立った傷や汚れなし", "やや傷や汚れあり",
                                             "傷や汚れあり",         "全体的に状態が悪い"};
const std::vector<std::string> payers = {"送料込み(出品者負担)", "着払い(購入者負担)"};
const std::vector<std::string> methods = {
    "未定",           "らくらくメルカリ便", "ゆうゆうメルカリ便",
    "ゆうメール",     "レターパック",       "普通郵便(定形、定形外)",
    "クロネコヤマト", "ゆうパック",         "クリックポスト",
    "ゆうパケット"};
const std::vector<std::string> areas = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県",   "福島県", "茨城県",
    "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
    "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県",   "愛知県", "三重県",
    "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県",
    "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県",   "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県", "未定"};
const std::vector<std::string> durations = {"1~2日で発送", "2~3日で発送", "4~7日で発送"};

std::string select_html(const char* label, const char* name,
                        const std::vector<std::string>& texts) {
    // The first option has an empty value, so a select left untouched posts an empty text. Label
    // and name go in unescaped and must be plain text; the option texts are escaped.
    std::string out = "\n  <div class=\"sell-form-box\"><label>" + std::string(label) +
                      "<span class=\"form-require\">必須</span></label><div class=\"select-wrap\">"
                      "<select name=\"" +
                      name + "\" class=\"select-default\"><option value=\"\">---</option>";
    for (const auto& t : texts)
        out += "<option value=\"" + html_escape(t) + "\">" + html_escape(t) + "</option>";
    return out + "</select></div></div>";
}

// What the page does: category and size selects as choices are made, brand candidates
// as the brand is typed, the submit by a blocking request (so the listing exists once
// the click returns) and the wait for the listing's confirmation.
const char* const form_script = R"JS(
(function () {
  var form = document.getElementById('sell-form');
  var categoryBox = document.getElementById('category-box');
  var sizeBox = document.getElementById('size-box');
  function addSelect(box, name, options) {
    var wrap = document.createElement('div');
    wrap.className = 'select-wrap';
    var select = document.createElement('select');
    select.name = name;
    select.className = 'select-default';
    select.add(new Option('---', ''));
    options.forEach(function (o) { select.add(new Option(o[0], o[1])); });
    wrap.appendChild(select);
    box.appendChild(wrap);
    return select;
  }
  function findNode(nodes, id) {
    for (var i = 0; i < nodes.length; i++) {
      if (String(nodes[i].id) === id) return nodes[i];
      var found = findNode(nodes[i].children, id);
      if (found) return found;
    }
    return null;
  }
  function addCategory(nodes) {
    var select = addSelect(categoryBox, 'categoryId',
                           nodes.map(function (n) { return [n.name, String(n.id)]; }));
    select.addEventListener('change', function () {
      var wrap = select.parentNode;
      while (wrap.nextSibling) categoryBox.removeChild(wrap.nextSibling);
      sizeBox.innerHTML = '';
      var node = findNode(categoryTree, select.value);
      if (!node) return;
      if (node.children.length) addCategory(node.children);
      else if (node.sizes.length)
        addSelect(sizeBox, 'size', node.sizes.map(function (t) { return [t, t]; }));
    });
  }
  addCategory(categoryTree);

  var brandInput = form.elements['brandName'];
  var brandId = form.elements['brandId'];
  var candidates = document.getElementById('brand-candidates');
  brandInput.addEventListener('input', function () {
    brandId.value = '';
    candidates.innerHTML = '';
    var typed = brandInput.value.trim().toLowerCase();
    if (!typed) return;
    brands.forEach(function (b) {
      if (b.name.toLowerCase().indexOf(typed) < 0 &&
          b.reading.toLowerCase().indexOf(typed) < 0) return;
      var li = document.createElement('li');
      li.id = 'brand-' + b.id;
      li.className = 'brand-candidate';
      li.appendChild(document.createTextNode(b.name));
      li.appendChild(document.createElement('br'));
      var reading = document.createElement('span');
      reading.className = 'brand-reading';
      reading.textContent = b.reading;
      li.appendChild(reading);
      li.addEventListener('click', function () {
        brandInput.value = b.name;
        brandId.value = b.id;
        candidates.innerHTML = '';
      });
      candidates.appendChild(li);
    });
  });

  var result = document.getElementById('sell-result');
  function showLink(id) {
    result.innerHTML = '<p>出品が完了しました</p><a class="btn-default" href="/jp/items/' +
                       id + '/">出品した商品をみる</a>';
    fetch('/jp/sell/shown/' + id);
  }
  function waitFor(id) {
    fetch('/jp/sell/confirm/' + id).then(function (r) { return r.text(); }).then(function (t) {
      if (t === 'ready') showLink(id); else waitFor(id);
    });
  }
  form.addEventListener('submit', function (event) {
    event.preventDefault();
    var request = new XMLHttpRequest();
    request.open('POST', form.getAttribute('action'), false);
    request.send(new FormData(form));
    if (request.status !== 200) {
      result.textContent = '出品できませんでした。時間をおいてお試しください';
      return;
    }
    var made = JSON.parse(request.responseText);
    result.textContent = '出品しています…';
    if (made.ready) showLink(made.id); else waitFor(made.id);
  });
})();
)JS";

std::string sell_page(const fake_market& m, bool renamed) {
    const std::string body =
        member_header(m) + "<form id=\"sell-form\" class=\"sell-form\" action=\"" +
        std::string(fake_sell_path) +
        "\" novalidate>\n  <h2>商品の情報を入力</h2>"
        "\n  <div class=\"sell-upload-box\"><label>出品画像<span class=\"form-require\">必須</span>"
        "</label><input type=\"file\" name=\"photos\" multiple accept=\"image/*\"></div>"
        "\n  <div class=\"sell-form-box\"><label>商品名<span class=\"form-require\">必須</span>"
        "</label><input class=\"input-default\" type=\"text\" name=\"name\" maxlength=\"40\" "
        "placeholder=\"商品名（必須 40文字まで)\"></div>"
        "\n  <div class=\"sell-form-box\"><label>商品の説明<span class=\"form-require\">必須"
        "</span></label><textarea name=\"description\" rows=\"5\" maxlength=\"1000\" "
        "placeholder=\"商品の説明（必須 1,000文字以内）\"></textarea></div>"
        "\n  <div class=\"sell-form-box\"><label>カテゴリー<span class=\"form-require\">必須"
        "</span></label><div id=\"category-box\"></div></div>"
        "\n  <div class=\"sell-form-box\" id=\"size-box\"></div>"
        "\n  <div class=\"sell-form-box\"><label>ブランド<span class=\"form-arbitrary\">任意"
        "</span></label><input class=\"input-default\" type=\"text\" name=\"brandName\" "
        "autocomplete=\"off\" placeholder=\"例）シャネル\"><input type=\"hidden\" "
        "name=\"brandId\"><ul id=\"brand-candidates\" class=\"brand-candidates\"></ul></div>" +
        select_html("商品の状態", "itemCondition", conditions) +
        select_html("配送料の負担", "shippingPayer", payers) +
        select_html("配送の方法", "shippingMethod", methods) +
        select_html("発送元の地域", "shippingFromArea", areas) +
        select_html("発送までの日数", "shippingDuration", durations) +
        "\n  <div class=\"sell-form-box\"><label>販売価格(300〜9,999,999)</label>¥ <input "
        "class=\"input-default\" type=\"text\" name=\"" +
        (renamed ? "sellingPrice" : "price") +
        "\" placeholder=\"例）300\"></div>"
        "\n  <p class=\"sell-help\">偽ブランド品や盗品は出品できません。出品数上限に"
        "ついてはヘルプセンターをご覧ください。</p>"
        "\n  <button type=\"submit\" class=\"btn-default btn-red\">出品する</button>"
        "\n</form>\n<div id=\"sell-result\" class=\"modal\"></div>\n<script>var categoryTree = " +
        category_tree().dump() + ";\nvar brands = " + brand_list().dump() + ";" + form_script +
        "</script>";
    return html_page("商品の出品 - メルカリ", body,
                     ".sell-form-box{margin:8px 0}.brand-candidates li{cursor:pointer}");
}

// The sell page while the seller has reached the listing limit: the notice, no form.
std::string sell_page_or_limit_notice(fake_market& m) {
    bool renamed = false;
    {
        std::lock_guard lock(m.shop.mutex);
        renamed = m.shop.pages_renamed;
        if (!m.shop.listing_limit)
            return sell_page(m, renamed);
    }
    return html_page("商品の出品 - メルカリ",
                     member_header(m) + "<div class=\"sell-notice\"><h2>出品数上限に達しました"
                                        "</h2><p>現在出品できません。しばらく時間をおいてから"
                                        "お試しください。</p></div>");
}

// The first value of the form part name, its line breaks (CR LF in form data) as LF;
// empty when none.
std::string part(const httplib::Request& req, const std::string& name) {
    // Text fields of a multipart form arrive in req.files beside the uploads. Every CR is dropped,
    // so "a\r\nb" becomes "a\nb"; photos must not go through here, as a byte 0x0D in an image
    // would be lost.
    const auto found = req.files.find(name);
    std::string text;
    if (found != req.files.end())
        for (char c : found->second.content)
            if (c != '\r')
                text += c;
    return text;
}

fake_listing listing_of(const httplib::Request& req) {
    fake_listing l;
    l.title = part(req, "name");
    l.description = part(req, "description");
    l.price = req.files.count("sellingPrice") ? part(req, "sellingPrice") : part(req, "price");
    for (auto [at, end] = req.files.equal_range("categoryId"); at != end; ++at)
        if (!at->second.content.empty())
            l.category.push_back(name_of(category_tree(), at->second.content));
    l.size = part(req, "size");
    for (const auto& b : brand_list())
        if (std::to_string(b["id"].get<int>()) == part(req, "brandId"))
            l.brand = b["name"];
    l.condition = part(req, "itemCondition");
    l.shipping_fee = part(req, "shippingPayer");
    l.shipping_way = part(req, "shippingMethod");
    l.shipping_from = part(req, "shippingFromArea");
    l.shipping_span = part(req, "shippingDuration");
    for (auto [at, end] = req.files.equal_range("photos"); at != end; ++at)
        if (!at->second.filename.empty())
            l.photos.push_back(at->second.content);
    return l;
}

// The new listing also shows on the on-sale tab, with its own page.
fake_item item_of(const fake_listing& l) {
    fake_item item;
    item.id = l.id;
    item.title = l.title;
    item.description = l.description;
    item.price_text = yen_text(l.price);
    item.category = l.category;
    // Copied even when empty: a handbag has no size select, and its empty size must replace
    // fake_item's default "M" to leave the row out.
    item.size = l.size;
    item.brand = l.brand;
    item.condition = l.condition;
    item.shipping_fee = l.shipping_fee;
    item.shipping_way = l.shipping_way;
    item.shipping_from = l.shipping_from;
    item.shipping_span = l.shipping_span;
    item.photos = l.photos;
    return item;
}

// The caller holds the shop's mutex. An unknown id gets a false entry in waiting and is never due,
// like a listing made under never_confirm. Whether the link was shown is not looked at, so a page
// that asks again is still told "ready".
bool due(fake_shop& shop, const std::string& id) {
    if (!shop.waiting[id])
        return false;
    for (const auto& l : shop.listings)
        if (l.id == id)
            return clock_now() >= l.submitted + std::chrono::seconds(shop.confirm_delay);
    return false;
}

void submit(fake_market& m, const httplib::Request& req, httplib::Response& res) {
    if (!logged_in(req)) {
        res.status = 403;
        return;
    }
    fake_shop& shop = m.shop;
    std::lock_guard lock(shop.mutex);
    if (shop.submit_creates_nothing) {
        res.status = 500;
        return;
    }
    for (const auto& [id, likes] : shop.likes_at_submit)
        for (auto& item : shop.items)
            if (item.id == id)
                item.likes = likes;
    shop.likes_at_submit.clear();
    if (shop.at_submit)
        std::exchange(shop.at_submit, {})();
    fake_listing l = listing_of(req);
    l.id = "m9" + std::to_string(1000000000 + shop.listings.size() + 1);
    l.submitted = clock_now();
    shop.waiting[l.id] = !shop.never_confirm;
    shop.polled[l.id] = std::chrono::steady_clock::now();
    shop.listings.push_back(l);
    shop.items.push_back(item_of(l));
    res.set_content(json{{"id", l.id}, {"ready", due(shop, l.id)}}.dump(), "application/json");
}

} // namespace

void add_sell_pages(fake_market& m) {
    m.server.Get(
        std::string(fake_sell_path), [&m](const httplib::Request& req, httplib::Response& res) {
            send_html(res, logged_in(req) ? sell_page_or_limit_notice(m) : login_prompt_page());
        });
    m.server.Post(
        std::string(fake_sell_path),
        [&m](const httplib::Request& req, httplib::Response& res) { submit(m, req, res); });
    m.server.Get(
        "/jp/sell/confirm/([^/]+)", [&m](const httplib::Request& req, httplib::Response& res) {
            const std::string id = req.matches[1];
            std::unique_lock lock(m.shop.mutex);
            // Stamped on arrival and again after the wait, so the page counts as asking
            // throughout. A request held from 0 to 1 s keeps it counted until 2.5 s, time enough
            // for the next one.
            m.shop.polled[id] = std::chrono::steady_clock::now();
            // The wait releases the mutex, so other requests go on. clock_moved() wakes it on a
            // virtual clock; on a real clock nothing signals the due time, so the check at the 1 s
            // timeout finds it, up to a second late.
            const bool ready = m.shop.changed.wait_for(lock, 1s, [&] { return due(m.shop, id); });
            m.shop.polled[id] = std::chrono::steady_clock::now();
            // The script compares the answer with "ready" exactly and asks again on any other
            // text.
            res.set_content(ready ? "ready" : "wait", "text/plain");
        });
    m.server.Get("/jp/sell/shown/([^/]+)", [&m](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(m.shop.mutex);
        // The script sends this after putting the link into the page, so once clock_moved() sees
        // the entry, the tool can find the link.
        m.shop.shown[req.matches[1]] = true;
        // Wakes clock_moved() at once instead of at its next 50 ms check.
        m.shop.changed.notify_all();
    });
}
