#include "browser/system_proxy.h"

#include "base/paths.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <winhttp.h>
#endif

namespace {

std::vector<std::string> entries_of(const std::string& list) {
    std::vector<std::string> entries;
    std::string entry;
    for (const char c : list + ";") {
        if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!entry.empty())
                entries.push_back(entry);
            entry.clear();
        } else {
            entry += c;
        }
    }
    return entries;
}

// "http://host:port" of an entry's value: libcurl takes the scheme as the proxy's kind.
std::string without_scheme(const std::string& value) {
    const size_t at = value.find("://");
    return at == std::string::npos ? value : value.substr(at + 3);
}

} // namespace

std::string proxy_for_scheme(const std::string& list, const std::string& scheme) {
    std::string any;
    std::string socks;
    for (const std::string& entry : entries_of(list)) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (any.empty())
                any = without_scheme(entry);
            continue;
        }
        const std::string name = entry.substr(0, equals);
        const std::string value = without_scheme(entry.substr(equals + 1));
        if (value.empty())
            continue;
        if (name == scheme)
            return value;
        if (name == "socks" && socks.empty())
            socks = "socks4a://" + value;
    }
    return any.empty() ? socks : any;
}

std::string no_proxy_list(const std::string& bypass) {
    std::string hosts;
    for (std::string entry : entries_of(bypass)) {
        if (entry.starts_with("*."))
            entry.erase(0, 1);
        if (entry.empty() || entry.find_first_of("*<>") != std::string::npos)
            continue;
        hosts += (hosts.empty() ? "" : ",") + entry;
    }
    return hosts;
}

#ifdef _WIN32
namespace {

std::string text_of(const wchar_t* wide) {
    return wide ? path_text(std::filesystem::path(wide)) : std::string();
}

// Strings WinHTTP hands over, freed with GlobalFree.
struct global_texts {
    std::vector<wchar_t*> texts;
    ~global_texts() {
        for (wchar_t* text : texts)
            if (text)
                GlobalFree(text);
    }
};

struct winhttp_handle {
    HINTERNET handle;
    ~winhttp_handle() {
        if (handle)
            WinHttpCloseHandle(handle);
    }
};

struct proxy_list {
    std::string list; // empty: direct
    std::string bypass;
};

// What the proxy script (or its automatic detection) says for url; none when there is
// no script or it does not answer.
std::optional<proxy_list> scripted_proxy(const std::string& url,
                                         const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& config) {
    if (!config.fAutoDetect && !config.lpszAutoConfigUrl)
        return std::nullopt;
    const winhttp_handle session{WinHttpOpen(L"zanoki", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)};
    if (!session.handle)
        return std::nullopt;
    // The detection asks DHCP and DNS for a script, which may not exist: a bound wait.
    WinHttpSetTimeouts(session.handle, 10'000, 10'000, 10'000, 10'000);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (config.lpszAutoConfigUrl) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = config.lpszAutoConfigUrl;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    const std::wstring wide_url = fs_path(url).wstring();
    if (!WinHttpGetProxyForUrl(session.handle, wide_url.c_str(), &options, &info))
        return std::nullopt;
    const global_texts freed{{info.lpszProxy, info.lpszProxyBypass}};
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY)
        return proxy_list{};
    return proxy_list{text_of(info.lpszProxy), text_of(info.lpszProxyBypass)};
}

} // namespace

std::optional<proxy_choice> system_proxy_for(const std::string& url) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return std::nullopt;
    const global_texts freed{{config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass}};
    proxy_list chosen{text_of(config.lpszProxy), text_of(config.lpszProxyBypass)};
    if (auto scripted = scripted_proxy(url, config))
        chosen = *scripted;
    const std::string scheme = url.substr(0, url.find(':'));
    std::string proxy = proxy_for_scheme(chosen.list, scheme);
    if (proxy.empty())
        return std::nullopt;
    return proxy_choice{std::move(proxy), no_proxy_list(chosen.bypass)};
}
#else
std::optional<proxy_choice> system_proxy_for(const std::string&) {
    return std::nullopt;
}
#endif
