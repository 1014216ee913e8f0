#pragma once
// The browser session a page operation works on: the one its caller gave, or one of its
// own, started with get_chrome and ended by the operation.
#include <string>

#include "browser/session.h"

// given when there is one; otherwise starts own on url (empty: no page). A browser that
// does not start ends the job, after get_chrome has shown why.
chrome_session& session_or_own(chrome_session* given, chrome& own, const std::string& url);
