#pragma once
// What the marketplace says of the seller's standing while the relisting loop runs: the
// login still holds, or listings are refused for now (an account restriction or the
// listing limit); and the login test's restore of the profile backup, for a browser
// that is already running.
#include <string_view>

#include "browser/session.h"

// What the my-page shows of the login.
enum class login_state {
    logged_in,  // the header with the seller's name
    logged_out, // a link to the login page, or the login page itself (glb_site.logged_out_sign)
    unknown,    // neither: the page is slow or did not load, a connection problem
};

// Opens the my-page and waits a while for either sign of the login.
login_state mypage_login_state(chrome_session& s);

// The login as the my-page shows it: a page that shows neither sign is opened again
// after a pause that grows each time (saying so), never taken for a lost login.
bool mypage_login_holds(chrome_session& s);

// The page now shown carries a notice that listings are refused: an element matching
// glb_site.listing_refusal_notice whose text holds one of site_listing_refusal_texts.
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
