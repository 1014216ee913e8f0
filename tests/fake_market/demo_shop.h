#pragma once
// The demo's side of the test marketplace: a small shop of sample items with photos, a
// buyer's page on which each item on sale is bought by one click, and the shop's state as
// JSON for the end-to-end test.
#include <string>

#include "tests/fake_market/fake_market.h"

// Adds, before the market listens:
// - "/demo/": the seller's items on sale with a "購入する" button each, then the items
//   bought; it reloads itself every few seconds, so fresh listings show up;
// - POST "/demo/buy/{id}": the item becomes in progress (bought), then back to "/demo/";
// - "/demo/api/shop": {"items": [{id, title, price, status, photos}], "listings": [every
//   listing made through the sell form, its fields and its photos' sizes], "deleted": [the
//   listings deleted through their edit pages, in order], "logins": how often the login
//   page has shown in a browser, which then holds the login}. An item's price is the one
//   its page shows, after any change on its edit page.
// With login_by_itself, the my-page that asks to log in goes to the login page by itself
// two seconds after it shows: the seller's click, in a browser that nobody can click in.
void demo_add_pages(fake_market& m, bool login_by_itself);

// Fills the shop with the sample items, their photos read from photo_dir; false when a
// photo cannot be read.
bool demo_stock_shop(fake_market& m, const std::string& photo_dir);

// The product IDs of the sample items, in shop order.
inline constexpr const char* demo_item_ids[] = {"m10000000001", "m10000000002", "m10000000003",
                                                "m10000000004", "m10000000005"};
