#pragma once
// Notices for the seller when the relisting loop needs them: it holds for something only
// the seller can fix, waits for a file to be closed, or the job has ended by a failure.
// The text always goes to the status line and the day log (echo); the desktop
// notification that the window installs (or a test's stand-in) gets it at most once
// per cause, until the cause clears. Any thread may call these; the delivery hands its
// call on to the GUI thread and never waits for it.
#include <functional>
#include <string>

enum class notice_cause {
    listing_refused, // the marketplace shows a restriction or listing-limit notice
    login_lost,      // the login is lost and no backup brings it back
    failures_in_row, // the sell form failed several times in a row
    page_changed,    // the page check finds a page a round needs unreadable
    file_held,       // a file must be closed before the record can be written
    safety_records,  // a safety record cannot be read or written: listing stops
    book_unreadable, // the listing book or the history does not read: listing stops
    delete_failed,   // an old listing beside its fresh copy could not be deleted
    copy_in_doubt,   // a listing beside an old one may be its fresh copy or the seller's own
    job_ended,       // the job ended by a failure
};

// Shows text; delivers it as a desktop notification unless this cause is raised already.
void notice_raise(notice_cause cause, const std::string& text);
// The cause is gone: its next raise is delivered again. words, when given, are the status
// line's words for its end, which the phone messages send (else notice_end_words).
void notice_clear(notice_cause cause, const std::string& words = "");

// What the phone messages hear of a cause: its text when it begins (the status line's
// words), and its end words when it is cleared after a raise.
struct notice_change {
    notice_cause cause;
    bool begins;
    std::string text;
};

// Installs the listener of every begin and end (none: nobody hears). It runs on the
// thread that raised or cleared, under the notices' lock: it must only take the change
// and return.
void notice_listen(std::function<void(const notice_change&)> listen);

// What the seller reads when the cause is gone.
std::string notice_end_words(notice_cause cause);

// Installs the desktop delivery (none: the status line alone). Once this returns, no
// thread is still in the delivery it replaced. Every cause starts cleared.
void notice_install(std::function<void(const std::string& text)> deliver);
