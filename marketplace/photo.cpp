// The photo download: one item photo from the image host into the img folder, through
// the browser layer's download with its time limits, its size cap and its URL rule, unchanged
// whatever format of photo it is; an answer that is no photo is not used.
#include "base/clock.h"
#include "base/paths.h"
#include "base/status.h"
#include "browser/http.h"
#include "marketplace/pages.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <utility>

namespace {

constexpr long total_limit_ms = 120'000;
constexpr curl_off_t photo_size_cap = 20 * 1024 * 1024;

// The last "{seconds}" name given, so that no two photos of one run share a name even
// if the clock is set back.
std::mutex glb_photo_name_mutex;
long long glb_photo_last_seconds = 0;

// The whole body of the photo at url, through the browser layer's download and its URL
// rule; none after a trace when the request fails or is refused.
std::optional<std::string> fetch(const std::string& url) {
    http_reply reply = http_download(
        url, {.timeout_ms = total_limit_ms, .max_bytes = photo_size_cap, .stall_seconds = 30});
    if (!reply.answered) {
        // A connection the PC's TLS refuses is the seller's to mend (the antivirus, the
        // network), not the marketplace's: said where the seller sees it.
        const std::string failure = "画像のダウンロードに失敗しました:" + url + " " + reply.error;
        if (reply.tls_failed)
            echo("[エラー]" + failure);
        else
            trace(failure);
        return std::nullopt;
    }
    return std::move(reply.body);
}

// The bytes begin as a photo the sell form takes: JPEG, PNG, GIF or WebP. An image host
// can answer 200 with a page (a notice, a login, a maintenance page); uploaded, that
// would become the copy's photo.
bool is_photo(std::string_view bytes) {
    return bytes.starts_with("\xFF\xD8\xFF") || bytes.starts_with("\x89PNG\r\n\x1A\n") ||
           bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a") ||
           (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP");
}

// "{seconds}" of now, later than every name given before in this run.
std::string seconds_name() {
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(clock_now().time_since_epoch()).count();
    std::lock_guard lock(glb_photo_name_mutex);
    glb_photo_last_seconds = std::max(now, glb_photo_last_seconds + 1);
    return std::to_string(glb_photo_last_seconds);
}

std::string img_folder() {
    std::string folder = glb_img_dir_path;
    if (folder.rfind("./", 0) == 0)
        folder.erase(0, 2);
    return path_text(std::filesystem::current_path()) + "/" + folder;
}

} // namespace

downloaded_photos::downloaded_photos(downloaded_photos&& other) noexcept
    : paths(std::exchange(other.paths, {})) {}

downloaded_photos& downloaded_photos::operator=(downloaded_photos&& other) noexcept {
    if (this != &other) {
        downloaded_photos gone(std::move(*this));
        paths = std::exchange(other.paths, {});
    }
    return *this;
}

downloaded_photos::~downloaded_photos() {
    for (const std::string& path : paths) {
        std::error_code error;
        std::filesystem::remove(fs_path(path), error);
    }
}

std::optional<std::string> download_img(const std::string& url, const std::string& name) {
    const std::optional<std::string> body = fetch(url);
    if (!body)
        return std::nullopt;
    if (!is_photo(*body)) {
        trace("画像ではない応答のため使いません:" + url);
        return std::nullopt;
    }
    const std::string path = img_folder() + "/" + (name.empty() ? seconds_name() : name) + ".jpg";
    clock_sleep_seconds(1);
    std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
    out.write(body->data(), static_cast<std::streamsize>(body->size()));
    out.close();
    if (!out) {
        trace("画像を保存できませんでした:" + path);
        return std::nullopt;
    }
    trace(path);
    return path;
}
