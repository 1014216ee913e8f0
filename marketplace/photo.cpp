// The photo download: one item photo from the image host into the img folder, over
// libcurl, with time limits and a size cap, unchanged whatever format of photo it is;
// an answer that is no photo is not used.
#include "base/clock.h"
#include "base/job_end.h"
#include "base/paths.h"
#include "base/status.h"
#include "marketplace/pages.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace {

constexpr long connect_limit_ms = 15'000;
constexpr long total_limit_ms = 120'000;
constexpr size_t photo_size_cap = 20 * 1024 * 1024;

// The last "{seconds}" name given, so that no two photos of one run share a name even
// if the clock is set back.
std::mutex glb_photo_name_mutex;
long long glb_photo_last_seconds = 0;

struct photo_body {
    std::string bytes;
    bool too_large = false;
};

size_t append_capped(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<photo_body*>(target);
    if (body->bytes.size() + size * count > photo_size_cap) {
        body->too_large = true;
        return 0;
    }
    body->bytes.append(data, size * count);
    return size * count;
}

int abort_when_closing(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return clock_stopping() ? 1 : 0;
}

bool web_url(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* scheme = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return false;
    const std::string s = scheme;
    curl_free(scheme);
    return s == "http" || s == "https";
}

// The whole body of the photo at url; none after a trace when the request fails.
std::optional<std::string> fetch(const std::string& url) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    photo_body body;
    char error[CURL_ERROR_SIZE] = "";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_limit_ms);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, total_limit_ms);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(photo_size_cap));
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_capped);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abort_when_closing);
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw job_end{};
    if (code != CURLE_OK || body.too_large) {
        trace("画像のダウンロードに失敗しました:" + url + " " +
              (body.too_large ? "too large"
               : error[0]     ? error
                              : curl_easy_strerror(code)));
        return std::nullopt;
    }
    return std::move(body.bytes);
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
    if (!web_url(url)) {
        trace("画像のURLではありません:" + url);
        return std::nullopt;
    }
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
