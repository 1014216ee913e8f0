#pragma once
// The proxy that Windows' own settings give a download, so that the tool's downloads go
// the way Chrome's requests go: libcurl by itself follows only the proxy variables.
#include <optional>
#include <string>

struct proxy_choice {
    std::string proxy;    // for libcurl: "host:port", "socks4a://host:port"
    std::string no_proxy; // hosts that go direct, comma-separated, for libcurl
};

// On Windows the user's settings (WinHTTP's current-user configuration): the proxy
// script or its automatic detection when set and answering, else the fixed proxy. None
// when they name no proxy for url, and on other systems (the proxy variables hold).
std::optional<proxy_choice> system_proxy_for(const std::string& url);

// The proxy a Windows proxy list ("host:port", or "http=a:80;https=b:443;socks=c:1080",
// entries parted by ';' or spaces) gives the scheme: its own entry, else an entry for
// every scheme, else the SOCKS one. Empty when none.
std::string proxy_for_scheme(const std::string& list, const std::string& scheme);

// A Windows bypass list ("*.example.com;<local>;10.0.0.1") as libcurl's no-proxy list:
// "*.example.com" becomes ".example.com"; "<local>" (hosts without a dot: no download
// host is one) and other patterns libcurl cannot match are left out.
std::string no_proxy_list(const std::string& bypass);
