#pragma once
// The test marketplace's page builders and routes, shared by its source files.
#include <string>
#include <vector>

#include "tests/fake_market/fake_market.h"

// Text as HTML character data or attribute value.
std::string html_escape(const std::string& text);
// A whole page with its title, style rules and body.
std::string html_page(const std::string& title, const std::string& body,
                      const std::string& style = "");
// The header of every page shown to the logged-in seller: the member image from the
// image host, as the login test looks for it.
std::string member_header(const fake_market& m);
// The page shown to a browser without the login cookie.
std::string login_prompt_page();
bool logged_in(const httplib::Request& req);
void send_html(httplib::Response& res, const std::string& text);

// "¥12,000" for the digits "12000".
std::string yen_text(const std::string& digits);

// The listing tabs and the item pages.
void add_listing_pages(fake_market& m);
// The sell page, its submit and the confirmation of the new listing.
void add_sell_pages(fake_market& m);
// The edit pages of the listings, their price change and their delete.
void add_edit_pages(fake_market& m);
