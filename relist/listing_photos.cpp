/*
 * Tells the stages of a photo apart by file name alone: digits for a download, "attempt_" and the
 * bought ID while unconfirmed, the bare listing ID once kept. A photo passes from one stage to the
 * next by a rename, and file system errors are taken as codes, so that a failed move or removal
 * does not end the relisting.
 */
#include "relist/listing_photos.h"

#include "base/paths.h"
#include "base/status.h"

#include <algorithm>
#include <filesystem>

namespace {

std::filesystem::path img_file(const std::string& name) {
    return fs_path(glb_img_dir_path) / fs_path(name);
}

std::filesystem::path attempt_file(const std::string& bought_id) {
    return img_file("attempt_" + bought_id + ".jpg");
}

std::filesystem::path listing_file(const std::string& listing_id) {
    return img_file(listing_id + ".jpg");
}

// Moves the first of photos to to; the photo stays where it was when the move fails, and
// goes with the others.
void keep_first(downloaded_photos& photos, const std::filesystem::path& to) {
    if (photos.paths.empty())
        return;
    std::error_code error;
    std::filesystem::rename(fs_path(photos.paths.front()), to, error);
    if (error) {
        trace("画像を残せませんでした:" + path_text(to) + "(" + error.message() + ")");
        return;
    }
    // Dropped from the list only after the move, so the list no longer names the kept photo.
    photos.paths.erase(photos.paths.begin());
}

bool download_name(const std::string& name) {
    // The size test keeps out a bare ".jpg", whose empty stem would pass all_of; "123.jpg" passes,
    // "attempt_123.jpg" does not.
    return name.size() > 4 && name.ends_with(".jpg") &&
           std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string listing_photo(const std::string& listing_id) {
    return "img/" + listing_id + ".jpg";
}

void photos_keep_for_listing(downloaded_photos& photos, const std::string& new_id) {
    keep_first(photos, listing_file(new_id));
}

void photos_keep_for_attempt(downloaded_photos& photos, const std::string& bought_id) {
    keep_first(photos, attempt_file(bought_id));
}

void attempt_photo_settle(const std::string& bought_id, const std::string& found_id) {
    std::error_code error;
    if (!std::filesystem::exists(attempt_file(bought_id), error))
        return;
    if (!found_id.empty())
        std::filesystem::rename(attempt_file(bought_id), listing_file(found_id), error);
    // A failed rename ends here too, so the attempt's photo does not outlive its settling.
    if (found_id.empty() || error)
        std::filesystem::remove(attempt_file(bought_id), error);
}

void photos_clear_leftovers() {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(fs_path(glb_img_dir_path), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // Kept apart from error, which ends the loop: one file that cannot be removed does not
        // spare the rest.
        std::error_code ignored;
        if (download_name(path_text(it->path().filename())) && it->is_regular_file(ignored))
            std::filesystem::remove(it->path(), ignored);
    }
}
