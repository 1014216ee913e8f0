#pragma once
// The marketplace's pages and the CSS selectors the tool relies on: every page path and
// selector stands here, in one table. Paths are relative to glb_market_url.
#include <string_view>

// My-page; its header holds the seller's display name.
inline constexpr std::string_view site_mypage_path = "/jp/mypage/";
inline constexpr std::string_view site_account_name = "section.mypage-user-icon h2";

// Sell page and its submit button (present only while logged in).
inline constexpr std::string_view site_sell_path = "/jp/sell/";
inline constexpr std::string_view site_submit_button = "button[type='submit']";

// Member images: their source holds the image host followed by this path, and they show
// only while logged in. The login test looks for "img[src*='{image host}/thumb/members']".
inline constexpr std::string_view site_member_image_path = "/thumb/members";
