#pragma once
// Values fixed at build time.
#include <string>

// Where the ChromeDriver executable comes from: the build value "s" is the driver
// manager, "z" the chromedriver shipped with the program.
enum class driver_source { manager, bundled };

// What a test points elsewhere, at the test marketplace on 127.0.0.1 and a driver of its
// own: one value, so that a test keeps and puts back all of it at once.
struct market_target {
    std::string url;        // scheme and web host of the marketplace
    std::string domain;     // a URL holding it counts as a marketplace page
    std::string image_host; // host of the marketplace's member images
    driver_source driver;   // where ChromeDriver comes from
};
extern market_target glb_market;
inline driver_source& glb_cdriver_type = glb_market.driver;

extern std::string glb_version_text;
extern std::string glb_product_url; // opened by the window's link
extern std::string glb_cft_url;     // Chrome for Testing JSON endpoints
// Real waits last 1/glb_clock_speed of their length: 1 in the tool; the demo build
// shortens them so that a relisting round takes seconds.
extern const long long glb_clock_speed;
// Seconds between the relisting loop's checks while it holds (a listing refusal, a lost
// login) and the length of its hold after the sell form failed several times in a row.
extern const long long glb_hold_recheck_seconds;
