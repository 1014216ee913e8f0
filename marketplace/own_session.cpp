/*
 * Resolves an optional browser session to one usable reference.
 */
#include "marketplace/own_session.h"

#include "base/job_end.h"
#include "marketplace/login.h"

chrome_session& session_or_own(chrome_session* given, chrome& own, const std::string& url) {
    if (given)
        return *given;
    own = get_chrome(url);
    if (!own)
        job_fail("[エラー]Chromeを起動できないため処理を中止しました");
    // The reference is valid only while the caller keeps own alive.
    return *own;
}
