#pragma once
// HTTP over libcurl for the browser session: one kept-alive connection to ChromeDriver
// per session, and whole-file downloads for the driver manager. Every request has a
// time limit; an abortable one ends with job_end{} soon after the program starts
// closing, so closing the window never waits on the browser.
#include <curl/curl.h>

#include <filesystem>
#include <string>
#include <vector>

struct http_connection {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    std::string base; // "http://127.0.0.1:{port}"

    http_connection();
    ~http_connection();
    http_connection(const http_connection&) = delete;
    http_connection& operator=(const http_connection&) = delete;
};

struct http_reply {
    bool answered = false;   // false: no HTTP answer came (error says why)
    bool tls_failed = false; // no secure connection: the certificate or the handshake failed
    long status = 0;
    std::string body;
    std::string error;
    long long retry_after_seconds = 0; // a 429 or 503 answer's Retry-After, when it gave one
};

// One request ("GET", "POST" or "DELETE") of a JSON body on the connection.
http_reply http_call(http_connection& connection, const std::string& method,
                     const std::string& path, const std::string& body, long timeout_ms,
                     bool abortable = true);

// True for https URLs and for http URLs on this machine (127.0.0.1, localhost, ::1): the
// one rule for every download, the driver's and the photos'. Plain http elsewhere could be
// read or changed on its way.
bool http_url_allowed(const std::string& url);

// Bounds of a download from the network.
struct http_download_limits {
    long timeout_ms = 0;      // the whole transfer
    curl_off_t max_bytes = 0; // a longer body is refused: at once by its declared length,
                              // else as soon as it passes the bound
    long stall_seconds = 30;  // a transfer slower than 1 KiB/s this long is cut off
};

// GET of a whole file at an allowed URL into memory. TLS certificates are verified; with
// Windows' own TLS (Schannel) a revocation server that cannot be reached (offline, or an
// antivirus that scans HTTPS in between) does not fail the download, as it does not fail
// the browser. Windows' proxy settings for the user are followed (system_proxy.h).
http_reply http_download(const std::string& url, const http_download_limits& limits);

// The same into file (created or replaced), never held in memory: reply.body stays
// empty. A failed download may leave part of the body in file.
http_reply http_download_file(const std::string& url, const std::filesystem::path& file,
                              const http_download_limits& limits);

// POST of body to an allowed URL with the given header lines ("Name: value"), within
// timeout_ms; TLS certificates are verified as for a download, and Windows' proxy is
// followed, but redirects are not (a message is posted where the seller said, or not at
// all). Aborted when the program closes.
http_reply http_post(const std::string& url, const std::vector<std::string>& headers,
                     const std::string& body, long timeout_ms);

// Tests only: the certificate file of a test's own server, trusted in place of the
// system's. Empty in the program, whose every TLS peer is checked against the system's.
extern std::string glb_http_test_ca;

// Sets glb_http_test_ca's trust on a handle: the one place that reads it.
void http_trust(CURL* curl);
