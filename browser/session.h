#pragma once
// The browser session: Chrome under ChromeDriver on the tool's own persistent profile,
// the login test that backs the profile up or puts its backup back, and the element wait.
#include <memory>
#include <string>

#include "browser/webdriver.h"

// Ending the object (its destructor) ends the WebDriver session, ChromeDriver and Chrome.
using chrome = std::unique_ptr<chrome_session>;

// Starts a browser session with the driver source glb_cdriver_type. With a URL, opens it
// and, on a marketplace page, tests the login: a logged-in profile without a backup is
// backed up, a logged-out one with a backup gets the backup back, and either way the
// browser starts once more on the page. Returns null after showing why a start failed.
chrome get_chrome(const std::string& url);

// Waits until the CSS selector cssq matches, testing once a second at most limit times;
// every failed test shows how many seconds are left.
bool elm_wait(chrome_session& driver, const std::string& cssq, int limit = 300);

// True when a backup of the profile exists.
bool profile_backup_exists();

// Replaces the profile backup with a full copy of the profile folder.
void profile_backup();

// Replaces the folder dirname of the data folder with the profile backup, when both exist.
void profile_replace(const std::string& dirname = "chrome_profile");
