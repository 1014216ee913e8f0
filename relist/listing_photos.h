#pragma once
// What stays of the photos a relisting attempt downloads. Months of relistings would fill
// the disk, so an attempt's photos go once its listing is recorded or the attempt is given
// up; only the first photo of each recorded fresh listing stays, under the listing's own
// product ID, for the report to show. An attempt whose listing was not confirmed keeps its
// first photo under the bought ID until it is settled: its copy may still be found.
#include <string>

#include "marketplace/pages.h"

// The photo kept for the fresh listing listing_id, relative to the data folder
// ("img/{listing_id}.jpg"), as the report links it.
std::string listing_photo(const std::string& listing_id);

// The first of photos becomes the photo of the fresh listing new_id; the rest go with
// photos.
void photos_keep_for_listing(downloaded_photos& photos, const std::string& new_id);

// The first of photos is kept for the unconfirmed attempt that relisted bought_id.
void photos_keep_for_attempt(downloaded_photos& photos, const std::string& bought_id);

// The unconfirmed attempt of bought_id is settled: its photo becomes that of found_id
// when the attempt's copy was found, and is removed otherwise (found_id empty).
void attempt_photo_settle(const std::string& bought_id, const std::string& found_id = "");

// Photos of attempts that a forced end cut short, still under their download names
// ("{seconds}.jpg"): removed before the loop lists anything.
void photos_clear_leftovers();
