#pragma once
// What the marketplace says of the seller's standing while the relisting loop runs: the
// login still holds, or listings are refused for now (an account restriction or the
// listing limit); and the login test's restore of the profile backup, for a browser
// that is already running.
#include <string_view>

#include "browser/session.h"

// Opens the my-page: the login holds when its header with the seller's name shows
// (a login page, or any page of a logged-out browser, has none).
bool mypage_login_holds(chrome_session& s);

// The page now shown carries a notice that listings are refused (site_listing_refusal_texts).
bool listing_refusal_shown(chrome_session& s);

// Opens the sell page: it carries such a notice.
bool sell_page_refuses(chrome_session& s);

// The page text holds one of the notice texts, not followed by the text that makes it
// tell of one past attempt.
bool listing_refusal_in(std::string_view text);

// The login test's restore for a running browser: ends s, puts the profile backup in
// the profile's place and starts the browser again (showing no page). A browser that
// does not start again ends the job.
chrome login_restore(chrome_session& s);
