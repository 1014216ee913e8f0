#include "tests/fake_market/fake_market.h"

#include "base/config.h"
#include "marketplace/site.h"

#include <chrono>

namespace {

const char* const login_cookie = "fake_login=seller";

bool logged_in(const httplib::Request& req) {
    return req.get_header_value("Cookie").find(login_cookie) != std::string::npos;
}

std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body><main>" + body + "</main></body></html>";
}

std::string login_prompt() {
    return "<p>ログインしてください</p><a href=\"" + std::string(fake_login_path) +
           "\">ログイン</a>";
}

void html(httplib::Response& res, const std::string& text) {
    res.set_content(text, "text/html; charset=utf-8");
}

// A 1x1 PNG for the member images.
const std::string
    tiny_png("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01"
             "\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0b\x49\x44\x41"
             "\x54\x78\x9c\x63\xf8\x0f\x04\x00\x09\xfb\x03\xfd\xfb\x5e\x6b\x2b\x00\x00\x00\x00"
             "\x49\x45\x4e\x44\xae\x42\x60\x82",
             68);

void add_pages(fake_market& m) {
    m.server.Get(std::string(site_mypage_path),
                 [&m](const httplib::Request& req, httplib::Response& res) {
                     if (!logged_in(req))
                         return html(res, page("メルカリ", login_prompt()));
                     html(res, page("マイページ - メルカリ",
                                    "<section class=\"mypage-user-icon\"><img src=\"http://" +
                                        m.image_host() + std::string(site_member_image_path) +
                                        "/1234567890.png\" alt=\"プロフィール画像\"><h2>" +
                                        m.seller_name + "</h2></section>"));
                 });
    m.server.Get(std::string(site_sell_path),
                 [](const httplib::Request& req, httplib::Response& res) {
                     if (!logged_in(req))
                         return html(res, page("メルカリ", login_prompt()));
                     html(res, page("商品の出品 - メルカリ",
                                    "<form><h1>商品の情報を入力</h1>"
                                    "<button type=\"submit\">出品する</button></form>"));
                 });
    m.server.Get(std::string(fake_login_path), [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", std::string(login_cookie) + "; Max-Age=31536000; Path=/");
        html(res, page("ログイン - メルカリ", "<p>ログインしました</p>"));
    });
    m.server.Get(std::string(fake_logout_path),
                 [](const httplib::Request&, httplib::Response& res) {
                     res.set_header("Set-Cookie", "fake_login=; Max-Age=0; Path=/");
                     html(res, page("ログアウト - メルカリ", "<p>ログアウトしました</p>"));
                 });
    m.server.Get("/static" + std::string(site_member_image_path) + "/.*",
                 [](const httplib::Request&, httplib::Response& res) {
                     res.set_content(tiny_png, "image/png");
                 });
}

} // namespace

fake_market::fake_market() {
    add_pages(*this);
    server.set_keep_alive_timeout(1);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

fake_market::~fake_market() {
    server.stop();
    thread.join();
}

std::string fake_market::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

std::string fake_market::image_host() const {
    return "127.0.0.1:" + std::to_string(port) + "/static";
}

void fake_market_point_config(const fake_market& market) {
    glb_market_url = market.url();
    glb_market_domain = "127.0.0.1:" + std::to_string(market.port);
    glb_image_host = market.image_host();
}
