#pragma once
// Values fixed at build time. They are plain globals so that tests can point the
// marketplace at the test marketplace on 127.0.0.1.
#include <string>

extern std::string glb_market_url;    // scheme and web host of the marketplace
extern std::string glb_market_domain; // a URL holding it counts as a marketplace page
extern std::string glb_image_host;    // host of the marketplace's member images
extern std::string glb_cdriver_type;  // "s": driver manager, "z": bundled chromedriver
extern std::string glb_version_text;
extern std::string glb_product_url; // opened by the window's link
extern std::string glb_cft_url;     // Chrome for Testing JSON endpoints
