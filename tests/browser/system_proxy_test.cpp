// Windows' proxy settings in libcurl's terms: the proxy for a scheme out of a proxy list,
// and the bypass list as libcurl's no-proxy list.
#include <gtest/gtest.h>

#include "browser/system_proxy.h"

TEST(SystemProxy, TheListGivesEachSchemeItsProxy) {
    const struct {
        const char* list;
        const char* scheme;
        const char* proxy;
    } cases[] = {
        {"proxy.example:8080", "https", "proxy.example:8080"},
        {"http://proxy.example:8080", "https", "proxy.example:8080"},
        {"http=a:80;https=b:443", "https", "b:443"},
        {"http=a:80;https=b:443", "http", "a:80"},
        {"http=a:80 https=b:443", "https", "b:443"},
        {"http=a:80;ftp=c:21", "https", ""},
        {"http=a:80;socks=s:1080", "https", "socks4a://s:1080"},
        {"https=b:443;all:3128", "http", "all:3128"},
        {"https=;http=a:80", "https", ""},
        {"", "https", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy_for_scheme(c.list, c.scheme), c.proxy) << c.list << " " << c.scheme;
}

TEST(SystemProxy, TheBypassListBecomesLibcurlsNoProxyList) {
    EXPECT_EQ(no_proxy_list("*.example.com;<local>;10.0.0.1 intra.example"),
              ".example.com,10.0.0.1,intra.example");
    EXPECT_EQ(no_proxy_list("10.*;192.168.*.*;<local>"), "");
    EXPECT_EQ(no_proxy_list(""), "");
}
