#include "browser/notify_send.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "browser/http.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <memory>

std::string glb_line_push_url = "https://api.line.me/v2/bot/message/push";

namespace {

constexpr long send_timeout_ms = 20000;

// The answer of a webhook-style POST as a result: 2xx is sent; 429 and 5xx may pass.
notify_reply reply_of(const http_reply& reply) {
    notify_reply r;
    if (!reply.answered) {
        r.retry = true;
        r.error = reply.error;
        return r;
    }
    if (reply.status >= 200 && reply.status < 300) {
        r.sent = true;
        return r;
    }
    r.retry = reply.status == 429 || reply.status == 408 || reply.status >= 500;
    r.retry_after_seconds = reply.retry_after_seconds;
    r.error = "HTTP " + std::to_string(reply.status);
    return r;
}

// A POST of body; a URL that is neither https nor this machine's is never tried.
notify_reply post(const std::string& url, const std::vector<std::string>& headers,
                  const std::string& body) {
    if (!http_url_allowed(url))
        return {.error = "https以外のURLには送りません"};
    return reply_of(http_post(url, headers, body, send_timeout_ms));
}

notify_reply post_json(const std::string& url, const nlohmann::json& body,
                       std::vector<std::string> headers = {}) {
    headers.push_back("Content-Type: application/json; charset=utf-8");
    return post(url, headers, body.dump());
}

// A header value of any text, as RFC 2047 gives it: UTF-8 in base64.
std::string base64(const std::string& bytes) {
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                           (unsigned char)bytes[i + 2];
        out += {letters[v >> 18], letters[v >> 12 & 63], letters[v >> 6 & 63], letters[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += {letters[v >> 18], letters[v >> 12 & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {letters[v >> 18], letters[v >> 12 & 63], letters[v >> 6 & 63], '='};
    }
    return out;
}

// The mail as SMTP carries it: headers, then the text in base64 lines of 76.
std::string mail_message(const notify_settings& s, const std::string& subject,
                         const std::string& text) {
    char date[64];
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    std::string body = base64(text);
    std::string lines;
    for (size_t at = 0; at < body.size(); at += 76)
        lines += body.substr(at, 76) + "\r\n";
    return "Date: " + std::string(date) + "\r\nFrom: <" + s.mail_from + ">\r\nTo: <" + s.mail_to +
           ">\r\nSubject: =?UTF-8?B?" + base64(subject) +
           "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           lines;
}

struct upload {
    std::string bytes;
    size_t at = 0;
};

size_t read_upload(char* buffer, size_t size, size_t count, void* place) {
    auto& u = *static_cast<upload*>(place);
    const size_t n = std::min(size * count, u.bytes.size() - u.at);
    u.bytes.copy(buffer, n, u.at);
    u.at += n;
    return n;
}

// libcurl calls this about once a second: a session is cut off when the program closes.
int abort_when_closing(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return clock_stopping() ? 1 : 0;
}

bool mail_url_allowed(const std::string& url) {
    return url.starts_with("smtps://") || url.starts_with("smtp://");
}

// One SMTP session: TLS from the start (smtps://) or by STARTTLS, never without.
notify_reply send_mail(const notify_settings& s, const std::string& subject,
                       const std::string& text) {
    notify_reply r;
    if (!mail_url_allowed(s.smtp_url) || s.mail_from.empty() || s.mail_to.empty()) {
        r.error = "smtp_url(smtps://またはsmtp://)、mail_from、mail_toを設定して下さい";
        return r;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> to(
        curl_slist_append(nullptr, ("<" + s.mail_to + ">").c_str()), curl_slist_free_all);
    upload message{mail_message(s, subject, text)};
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl.get(), CURLOPT_URL, s.smtp_url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl.get(), CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, send_timeout_ms);
    if (!s.smtp_user.empty()) {
        curl_easy_setopt(curl.get(), CURLOPT_USERNAME, s.smtp_user.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, s.smtp_password.c_str());
    }
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, ("<" + s.mail_from + ">").c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, to.get());
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &message);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, abort_when_closing);
    http_trust(curl.get());
    const CURLcode code = curl_easy_perform(curl.get());
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw job_end{};
    if (code == CURLE_OK) {
        r.sent = true;
        return r;
    }
    // A refused login or address stays refused; the rest (no connection, a busy server)
    // may pass.
    r.retry = code != CURLE_LOGIN_DENIED && code != CURLE_USE_SSL_FAILED &&
              code != CURLE_PEER_FAILED_VERIFICATION;
    r.error = error[0] ? error : curl_easy_strerror(code);
    return r;
}

} // namespace

std::vector<notify_channel> notify_channels_set(const notify_settings& s) {
    std::vector<notify_channel> set;
    if (!s.discord_webhook.empty())
        set.push_back(notify_channel::discord);
    if (!s.slack_webhook.empty())
        set.push_back(notify_channel::slack);
    if (!s.ntfy_url.empty())
        set.push_back(notify_channel::ntfy);
    if (!s.line_channel_token.empty() || !s.line_user_id.empty())
        set.push_back(notify_channel::line);
    if (!s.smtp_url.empty() || !s.mail_to.empty())
        set.push_back(notify_channel::mail);
    return set;
}

std::string notify_channel_name(notify_channel channel) {
    switch (channel) {
    case notify_channel::discord:
        return "Discord";
    case notify_channel::slack:
        return "Slack";
    case notify_channel::ntfy:
        return "ntfy";
    case notify_channel::line:
        return "LINE";
    case notify_channel::mail:
        return "メール";
    }
    return {};
}

notify_reply notify_send(notify_channel channel, const notify_settings& s,
                         const std::string& subject, const std::string& text) {
    switch (channel) {
    case notify_channel::discord:
        return post_json(s.discord_webhook, {{"content", text}});
    case notify_channel::slack:
        return post_json(s.slack_webhook, {{"text", text}});
    case notify_channel::ntfy:
        return post(s.ntfy_url, {"Content-Type: text/plain; charset=utf-8", "Tags: warning"}, text);
    case notify_channel::line:
        if (s.line_channel_token.empty() || s.line_user_id.empty())
            return {.error = "line_channel_tokenとline_user_idの両方を設定して下さい"};
        return post_json(
            glb_line_push_url,
            {{"to", s.line_user_id},
             {"messages", nlohmann::json::array({{{"type", "text"}, {"text", text}}})}},
            {"Authorization: Bearer " + s.line_channel_token});
    case notify_channel::mail:
        return send_mail(s, subject, text);
    }
    return {};
}
