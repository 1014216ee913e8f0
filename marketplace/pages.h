#pragma once
// The seller's pages on the marketplace: the listing-tab collectors, the item detail
// reader, the photo download, the sell-form filler and the edit page's price change and
// delete. Each operation takes an optional
// browser session; given none, it starts its own with get_chrome and ends it before
// returning.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/session.h"

// Item record: field name -> text ("pid", "title", "explain", "price", "like",
// "comments", "image_urls", "brand", "size", and when their rows are there "seller",
// "category", "condition", "shipping_fee", "shipping_way", "shipping_from",
// "shipping_span").
using product_detail = std::map<std::string, std::string>;

// Which tabs mercari_trading_list reads: in progress and completed, or in progress only.
enum class trading_mode { all, trading };

// The product ID in a URL or link text: the first match of "m\d+"; empty when none.
std::string product_id_of(std::string_view text);

// What a collector read of the seller's tabs: what it found, and whether every page it
// walked read (its heading showed, or the tab's sign of no items did). A page that did not
// read (a maintenance page, a logged-out browser, a heading that never showed) is read all
// the same, so a purchase it shows is found; but it is no empty page: what a reading that
// did not read lacks may be on the marketplace all the same, and nothing may be decided on
// its absence.
template <class Found> struct collected {
    std::vector<Found> found;
    bool read = false;
};

// The links (absolute hrefs) of the items on sale, in the order found. A tab ends on a
// page without items, on a page without a next-page link, or where the next page is one
// already read; a link without a product ID is skipped with a trace. A page that did not
// read is named on the status line.
collected<std::string> mercari_list(chrome_session* driver = nullptr);

// The product IDs on the in-progress tab and, in mode all, then on the completed tab;
// read only when every tab walked read.
collected<std::string> mercari_trading_list(chrome_session* driver = nullptr,
                                            trading_mode mode = trading_mode::all);

// The seller's listing tabs.
enum class listing_tab { on_sale, in_progress, completed };

// One listing as its tab shows it: its product ID and its title text (empty when the
// tab shows none, for instance when the title's selector no longer matches).
struct tab_listing {
    std::string id;
    std::string title;
};

// How a tab reading speaks: quietly, since a tab may hold thousands of listings; or as
// mercari_trading_list does, for the purchases: its start, each listing found and their
// count.
enum class tab_words { quiet, trading_list };

// Every listing on the tab, whatever its status, in the order found. A link without a
// product ID is skipped with a trace.
collected<tab_listing> mercari_tab_listings(chrome_session& driver, listing_tab tab,
                                            tab_words words = tab_words::quiet);

// The item record of the seller's item pid; none when its page does not show its title
// within 60 seconds. "like" and "comments" hold the counts the page shows as digits ("0"
// when the page shows the element without a number); each is EMPTY when its element is
// missing, so that a page that cannot be read never looks like a listing nobody cares
// for: empty means unknown.
std::optional<product_detail> mercari_detail_get(const std::string& pid,
                                                 chrome_session* driver = nullptr);

// The number of photos of an item record (the URLs of its "image_urls").
std::size_t photo_count(const product_detail& item);

// Downloads one photo into the img folder as "{name or seconds}.jpg", its bytes
// unchanged; returns its absolute path, or none (after a trace) for a URL that
// http_url_allowed refuses (plain http off this machine), a failed or overlong request, a photo
// over the size cap, an answer that is no JPEG, PNG, GIF or WebP photo (a page served with 200) or
// a file that cannot be written. Names by seconds are never given twice in one run.
std::optional<std::string> download_img(const std::string& url, const std::string& name = "");

// The photos one sell-form run downloaded (absolute paths): they are the form's to upload
// and nobody's once the run is over, so they are removed when this goes, however the run
// ended; a caller keeps one by moving it elsewhere first.
struct downloaded_photos {
    std::vector<std::string> paths;
    downloaded_photos() = default;
    downloaded_photos(downloaded_photos&& other) noexcept;
    downloaded_photos& operator=(downloaded_photos&& other) noexcept;
    ~downloaded_photos();
};

// What became of one sell-form run.
enum class regist_outcome {
    listed,        // the link to the new listing showed: product_id holds its ID
    unconfirmed,   // submitted, but no link showed ("失敗"): it may or may not be listed
    not_submitted, // ended before submitting (a photo, a field, an element or an option
                   // was missing; the status line says which): certainly not listed
};

struct regist_result {
    regist_outcome outcome = regist_outcome::not_submitted;
    std::string product_id;    // the new listing's ID when listed
    std::string missing_field; // not_submitted because the record lacks this field
    downloaded_photos photos;  // in the order they were given to the form
    std::string why;           // not listed: what the status line said of it
};

// Lists item as a fresh listing through the sell form.
regist_result mercari_product_regist(const product_detail& item, chrome_session* driver = nullptr);

// A brand the sell form offers after the brand's first word is typed: its markup and the
// text it shows.
struct brand_candidate {
    std::string html;
    std::string shown;
};

// Which candidate the form takes for brand: the first whose name (its markup before the
// first "<br>") is the brand, spaces aside on both; else the first whose shown text holds
// the brand as it stands; none when no candidate does.
struct brand_pick {
    std::size_t index = 0;
    bool by_name = false;
};
std::optional<brand_pick> brand_match(const std::vector<brand_candidate>& candidates,
                                      const std::string& brand);

// What became of a change to one of the seller's listings on its edit page.
enum class listing_change {
    done,    // the page showed the change made (price saved; listing deleted)
    refused, // the page showed an error for it (a price below the lowest, ...): message holds
             // its text
    failed,  // the page did not load, an element was missing, or no result showed in time:
             // the change may or may not have been made; the caller looks again later
};

struct listing_change_result {
    listing_change outcome = listing_change::failed;
    std::string message; // the page's error text, or what was missing
};

// Sets the price of the seller's listing pid on its edit page and saves it.
listing_change_result mercari_price_change(chrome_session& driver, const std::string& pid,
                                           long long price);

// Deletes the seller's listing pid through its edit page's delete flow and its
// confirmation. It presses delete only on the edit page of pid itself (its address names
// pid), and confirms only the dialog that press opened: a confirmation already showing
// before is none of its own, and the flow stops there.
listing_change_result mercari_listing_delete(chrome_session& driver, const std::string& pid);
