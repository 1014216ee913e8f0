#pragma once
// The browser session: Chrome under ChromeDriver on the tool's own persistent profile,
// started with the build's driver source, the profile's backup and its restore, and the
// element wait.
#include <filesystem>
#include <memory>
#include <string>

#include "browser/wd_start.h"
#include "browser/webdriver.h"

// Ending the object (its destructor) ends the WebDriver session, ChromeDriver and Chrome.
using chrome = std::unique_ptr<chrome_session>;

// Pauses, then starts a browser with the driver source glb_cdriver_type and options,
// showing no page. Returns null after showing why the start failed; driver is set to the
// ChromeDriver used, for a later chrome_start_again.
chrome chrome_start(const chrome_options& options, std::filesystem::path& driver);

// Starts the browser once more after the profile changed; a failure ends the calling
// operation.
chrome chrome_start_again(const std::filesystem::path& driver, const chrome_options& options);

// Ends the session, puts the profile backup in place of the profile and starts the
// browser again on it with driver (taken by value: it may be the session's own) and
// options; a failed start ends the calling operation. The one way both the login test and
// the relisting loop bring a lost login back.
chrome chrome_restart_restored(chrome_session& session, std::filesystem::path driver,
                               const chrome_options& options);

// Closes the window and ends the session, ChromeDriver and Chrome, so that the profile
// folder is free to copy; a window that cannot be closed does not stop the ending.
void chrome_end(chrome& session);
// The same for a session owned elsewhere: it stays, ended, for its owner to destroy.
void chrome_end(chrome_session& session);

// An element a page operation looks for: the name of its entry in the page table, so
// that a failure can say which entry to correct, and its CSS selector.
struct page_element {
    std::string name;
    std::string css;
};

// The path (with its query) of the page the browser shows; empty when it cannot tell.
std::string current_page_path(chrome_session& driver);

// The message that names an element a page did not show: its entry, its selector and the
// page's path ("見つからない要素:item_name(.item-name) ページ:/jp/mypage/items/m1/").
std::string element_missing_text(const page_element& element, const std::string& page_path);

// Shows that message for the page the browser shows now.
void element_missing(chrome_session& driver, const page_element& element);

// Waits until the element's selector matches, testing once a second at most limit times;
// every failed test shows how many seconds are left, and a wait that ends unmatched
// names the element and the page.
bool elm_wait(chrome_session& driver, const page_element& element, int limit = 300);

// True when a backup of the profile exists.
bool profile_backup_exists();

// Replaces the profile backup with a full copy of the profile folder.
void profile_backup();

// Replaces the profile folder with its backup, when both exist.
void profile_replace();
