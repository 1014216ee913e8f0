#pragma once
// The page check as the relisting loop and the window use it: the page settings file read
// again when it changed, the check made in the loop's own browser, its result in the report,
// and the hold while a page a round needs cannot be read.
#include "browser/session.h"
#include "marketplace/site_check.h"

struct loop_browser;

// Reads the page settings file again when it changed, makes the check on the session and
// puts its result in the report. The names of the entries a round needs that matched
// nothing are in site_check_round_blockers of the result.
site_check_result page_check_run(chrome_session& driver);

// The window asks for a check: the loop makes it at its next chance (between two waits of
// a second); page_check_take says whether one was asked for since, and forgets it.
void page_check_request();
bool page_check_take();

// Runs a check when one was asked for, and holds while it finds a page a round needs
// unreadable.
void page_check_if_asked(loop_browser& browser);
