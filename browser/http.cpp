/*
 * Runs HTTP requests through libcurl and turns each outcome into an http_reply. Calls to
 * ChromeDriver reuse the handle of an http_connection and bypass proxies; downloads and posts to
 * other hosts check the URL first, then set up a fresh handle with the system proxy and TLS
 * options. Both routes end in http_perform, which gathers the body through a body_sink, sorts out
 * the result code and throws job_end when closing the program aborted the transfer. Options stay
 * on a reused handle, so each call must set or clear whatever the one before it may have changed.
 */
#include "browser/http.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "browser/system_proxy.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>

namespace {

void http_global_init() {
    static std::once_flag once;
    // call_once makes other threads wait until the first has finished the setup, so no handle is
    // created before it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where a transfer's body goes: into body or into file, at most max_bytes of it.
struct body_sink {
    // One of body and file must be set before the transfer starts; http_perform supplies body when
    // file is null.
    std::string* body = nullptr;
    std::ofstream* file = nullptr;
    curl_off_t max_bytes = std::numeric_limits<curl_off_t>::max();
    curl_off_t received = 0;
    bool too_large = false;
    bool unwritten = false;
};

// Taking less than it is given ends the transfer (CURLE_WRITE_ERROR).
size_t body_write(char* data, size_t size, size_t count, void* sink_place) {
    auto& sink = *static_cast<body_sink*>(sink_place);
    const size_t n = size * count;
    // Subtracting on the right avoids an overflow, as received never exceeds max_bytes. With a
    // limit of 65536 and 60000 received, a piece of 6000 is more than the 5536 left and is refused
    // whole.
    if (static_cast<curl_off_t>(n) > sink.max_bytes - sink.received) {
        sink.too_large = true;
        return 0;
    }
    sink.received += static_cast<curl_off_t>(n);
    if (sink.body)
        sink.body->append(data, n);
    else if (!sink.file->write(data, static_cast<std::streamsize>(n))) {
        // libcurl reports only a write error, so this flag and too_large tell http_perform which
        // of the two it was.
        sink.unwritten = true;
        return 0;
    }
    return n;
}

// libcurl calls this about once a second even while it waits for an answer.
int abort_when_closing(void* abortable, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A result other than 0 makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK. With
    // abortable false the clock is not asked, and the transfer runs to its end or its timeout.
    return *static_cast<bool*>(abortable) && clock_stopping() ? 1 : 0;
}

// A part of url (CURLUPART_SCHEME, CURLUPART_HOST); empty when url does not parse.
std::string url_part(const std::string& url, CURLUPart part) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    // libcurl allocates this text, so it is copied into value and then freed with curl_free.
    char* text = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), part, &text, 0) != CURLUE_OK)
        return "";
    const std::string value = text;
    curl_free(text);
    return value;
}

bool is_loopback(const std::string& url) {
    const std::string host = url_part(url, CURLUPART_HOST);
    // The parsed host is compared as a whole, so a name such as localhost.example does not pass.
    // An IPv6 host comes with its brackets.
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// No secure connection: the handshake, the certificate or its checks failed.
bool is_tls_failure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

// Runs the prepared transfer on curl, its body going to sink (reply.body when sink holds
// no place), ending the job if it was aborted for closing.
http_reply http_perform(CURL* curl, bool abortable, body_sink sink = {}) {
    http_reply reply;
    if (!sink.file)
        sink.body = &reply.body;
    // The buffer lives only in this call, while the handle of an http_connection lives on; that is
    // why the option is set back to nullptr right after the transfer.
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, body_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Without this, libcurl never calls abort_when_closing and closing the program would have to
    // wait for the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abort_when_closing);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &abortable);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // Closing is no failed request, so it leaves as an exception instead of a reply; callers clean
    // up through destructors.
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw job_end{};
    // The sink's flags are read before the general error branch, which would report only a write
    // error. CURLE_FILESIZE_EXCEEDED is the other way to get here: the declared length was already
    // over the limit.
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        reply.error = "ファイルが大きすぎます(上限" + std::to_string(sink.max_bytes) + "バイト)";
        return reply;
    }
    if (sink.unwritten) {
        reply.error = "ダウンロードしたファイルを書き込めません";
        return reply;
    }
    if (code != CURLE_OK) {
        // libcurl may leave the buffer empty; its general text for the code is used then.
        reply.error = error[0] ? error : curl_easy_strerror(code);
        if (is_tls_failure(code)) {
            // The host that refused: after a redirect, not the one first asked.
            const char* url = nullptr;
            curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
            reply.tls_failed = true;
            reply.error = url_part(url ? url : "", CURLUPART_HOST) +
                          "との安全な接続(TLS)を確立できません(証明書を確認できないか、"
                          "ウイルス対策ソフトや社内の通信検査が間に入っています): " +
                          reply.error;
        }
        return reply;
    }
    // Any HTTP status counts as answered, 404 and 500 included, unless the handle has
    // CURLOPT_FAILONERROR, which turns those into an error code above.
    reply.answered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_off_t retry_after = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK)
        reply.retry_after_seconds = retry_after;
    return reply;
}

} // namespace

std::string glb_http_test_ca;

void http_trust(CURL* curl) {
    if (!glb_http_test_ca.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, glb_http_test_ca.c_str());
}

http_connection::http_connection() {
    http_global_init();
    curl = curl_easy_init();
    headers = curl_slist_append(headers, "Content-Type: application/json;charset=UTF-8");
    headers = curl_slist_append(headers, "Accept: application/json");
    // A header name with nothing after the colon removes that header: libcurl then sends a larger
    // body at once instead of first waiting for a "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    // ChromeDriver listens on this machine: never through a proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Sends small requests at once instead of holding them back to fill a packet.
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // libcurl keeps the pointer and does not copy the list, so headers must live as long as the
    // handle; the destructor frees it after the handle.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
}

http_connection::~http_connection() {
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
}

http_reply http_call(http_connection& connection, const std::string& method,
                     const std::string& path, const std::string& body, long timeout_ms,
                     bool abortable) {
    CURL* curl = connection.curl;
    const std::string url = connection.base + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    if (method == "POST") {
        // Clears the method name a previous DELETE left on the handle; otherwise this POST would
        // go out as DELETE.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        // This also makes the request a POST. The text is not copied, so body must stay unchanged
        // until http_perform returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    } else {
        // Takes the handle back from a previous POST, so no old body is sent. DELETE is then a GET
        // under another method name; body is not used for either.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method == "GET" ? nullptr : method.c_str());
    }
    return http_perform(curl, abortable);
}

bool http_url_allowed(const std::string& url) {
    // A URL that does not parse gives an empty scheme and is refused.
    const std::string scheme = url_part(url, CURLUPART_SCHEME);
    return scheme == "https" || (scheme == "http" && is_loopback(url));
}

namespace {

// Windows' proxy for url, when its settings name one; this machine is always reached
// directly.
void use_system_proxy(CURL* curl, const std::string& url) {
    const std::string local = "127.0.0.1,localhost,::1";
    curl_easy_setopt(curl, CURLOPT_NOPROXY, local.c_str());
    if (is_loopback(url))
        return;
    const auto chosen = system_proxy_for(url);
    if (!chosen)
        return;
    // Setting CURLOPT_NOPROXY replaces the earlier list, so the local names are put in front
    // again. With "intranet" in the settings, the list becomes the three local names followed by
    // ",intranet".
    const std::string no_proxy = local + (chosen->no_proxy.empty() ? "" : "," + chosen->no_proxy);
    curl_easy_setopt(curl, CURLOPT_PROXY, chosen->proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy.c_str());
}

// A GET of url from the network within limits, its body going to sink.
http_reply http_fetch(const std::string& url, const http_download_limits& limits, body_sink sink) {
    http_reply refused;
    if (!http_url_allowed(url)) {
        refused.error = "https以外のURLです: " + url;
        return refused;
    }
    http_global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects may lead to https only. Even a download that starts on this machine over http
    // cannot be sent on to a plain http address.
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    use_system_proxy(curl.get(), url);
    // Schannel's own check of revocation fails where no revocation server answers; the
    // certificate itself is still checked. Other TLS libraries pass the flag by.
    curl_easy_setopt(curl.get(), CURLOPT_SSL_OPTIONS,
                     static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, limits.timeout_ms);
    // Refuses a body by its declared length before any of it arrives. A body without a declared
    // length is counted in body_write against the same limit.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, limits.max_bytes);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
    // A status of 400 or more becomes a failed transfer, so a server's error page is never taken
    // for the file.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    http_trust(curl.get());
    sink.max_bytes = limits.max_bytes;
    return http_perform(curl.get(), true, sink);
}

} // namespace

http_reply http_download(const std::string& url, const http_download_limits& limits) {
    return http_fetch(url, limits, {});
}

http_reply http_download_file(const std::string& url, const std::filesystem::path& file,
                              const http_download_limits& limits) {
    // The file is emptied before the request starts, so its earlier content is gone even when the
    // download then fails.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        http_reply refused;
        refused.error = "ダウンロード先のファイルを作れません";
        return refused;
    }
    body_sink sink;
    sink.file = &out;
    http_reply reply = http_fetch(url, limits, sink);
    // The stream buffers its writes, so a full disk may show only at this flush. The reply is then
    // turned into a failure, although the transfer itself went well.
    if (reply.answered && !out.flush()) {
        reply.answered = false;
        reply.error = "ダウンロードしたファイルを書き込めません";
    }
    return reply;
}

http_reply http_post(const std::string& url, const std::vector<std::string>& headers,
                     const std::string& body, long timeout_ms) {
    if (!http_url_allowed(url)) {
        http_reply refused;
        refused.error = "https以外のURLには送りません";
        return refused;
    }
    http_global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> lines(nullptr, curl_slist_free_all);
    // curl_slist_append returns the head of the list. release() gives up the old pointer first, so
    // that reset does not free the list just extended.
    for (const std::string& header : headers)
        lines.reset(curl_slist_append(lines.release(), header.c_str()));
    lines.reset(curl_slist_append(lines.release(), "Expect:"));
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // CURLOPT_FOLLOWLOCATION stays off, libcurl's default, so a redirect comes back as an answer
    // with its 3xx status. CURLOPT_FAILONERROR is off too: the caller gets the status and body of
    // a refusal and must check the status.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    use_system_proxy(curl.get(), url);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_OPTIONS,
                     static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // Connecting gets at most 15 seconds and never more than the whole: a timeout_ms of 5000 gives
    // 5000, one of 60000 gives 15000.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, std::min(timeout_ms, 15000L));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, lines.get());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    http_trust(curl.get());
    body_sink sink;
    sink.max_bytes = 64 * 1024; // an answer is a few words; a longer one is cut off
    // An answer over the 65536 bytes comes back with answered false and the "too large" text, as
    // for a download.
    return http_perform(curl.get(), true, sink);
}
