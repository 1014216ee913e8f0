#pragma once
// Starting the browser on a marketplace page: what proves the seller is logged in, and
// the profile keeping that follows from it.
#include <string>

#include "browser/session.h"

// Starts a browser session with the driver source glb_cdriver_type. With a URL, opens it
// and, on a marketplace page, tests the login: a logged-in profile without a backup is
// backed up, a logged-out one with a backup gets the backup back, and either way the
// browser starts once more on the page; a page that shows neither the login nor a sign
// of being logged out (glb_site.logged_out_sign) has not loaded and changes nothing.
// Returns null after showing why a start failed.
chrome get_chrome(const std::string& url);

// The page at url shows the seller logged in: the sell page its submit button, any other
// page a member image from the image host.
bool login_holds(chrome_session& s, const std::string& url);
