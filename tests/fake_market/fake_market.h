#pragma once
// Our test marketplace: a small HTTP server on 127.0.0.1, on a free port, that serves
// the marketplace's pages in their own structure and with their own selectors. Tests
// start it, point the marketplace settings at it and stop it by destroying it.
//
// Pages: the my-page ("section.mypage-user-icon h2" with the seller's name and a member
// image under the image host's "/thumb/members") and the sell page (its submit button)
// while the login cookie is set, their logged-out forms otherwise; "/jp/login/" sets the
// login cookie (persistent, so it lives on in the browser profile), "/jp/logout/" clears it.
#include <httplib.h>

#include <string>
#include <string_view>
#include <thread>

struct fake_market {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string seller_name = "テスト出品者";

    fake_market();  // listening when constructed
    ~fake_market(); // stops and joins
    fake_market(const fake_market&) = delete;
    fake_market& operator=(const fake_market&) = delete;

    // "http://127.0.0.1:{port}" followed by path.
    std::string url(std::string_view path = "") const;
    // The image host as the tool sees it: "127.0.0.1:{port}/static".
    std::string image_host() const;
};

// Points glb_market_url, glb_market_domain and glb_image_host at the market.
void fake_market_point_config(const fake_market& market);

// Paths of the test-only pages.
inline constexpr std::string_view fake_login_path = "/jp/login/";
inline constexpr std::string_view fake_logout_path = "/jp/logout/";
