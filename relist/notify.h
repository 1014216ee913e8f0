#pragma once
// Messages to the seller's phone: every cause of a desktop notice (base/notice.h) once
// as it begins and once as it ends, with what to do, and one summary a day at the hour
// the seller chose. They go out on a thread of their own, so that a slow or failing
// channel never delays or stops relisting: a message that cannot be sent is tried again
// after a growing pause (a 429's Retry-After obeyed), and at most glb_notify_per_hour
// messages go out in an hour, the rest folded into the next.
#include "base/clock.h"
#include "base/notice.h"
#include "base/notify_settings.h"
#include "browser/notify_send.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

inline constexpr int glb_notify_per_hour = 4;
// Tries of one message on one channel before it is given up.
inline constexpr int glb_notify_tries = 6;

// The message for a notice's begin or end, in the status line's words: what happened,
// and for a begin, what the seller should do.
std::string notify_text_of(const notice_change& change, wall_time at);

// The daily summary's text: today's relistings, cuts and fresh copies from the event
// record, the day's count against the cap as the loop counts it, what did not work, and
// what needs the seller now (raised: the begin texts of the causes not yet cleared).
std::string notify_summary_text(wall_time now, const std::vector<std::string>& raised);

// What waits to go out and what is on its way: the sending's whole state, stepped by
// notify_pump on one thread (the sending thread, or a test on the virtual clock).
struct notify_outbox {
    notify_settings settings;
    std::vector<std::string> waiting;    // texts not yet in a message
    std::string message;                 // the message on its way, empty when none
    std::map<notify_channel, int> tries; // channels it has still to reach, tries made
    wall_time next_try{};
    std::deque<wall_time> sent;                 // when the messages of the last hour went out
    std::map<notice_cause, std::string> raised; // causes begun and not yet ended
    std::string summary_day;                    // "%Y%m%d" of the last summary
};

// A notice's begin or end, taken into the outbox.
void notify_take(notify_outbox& box, const notice_change& change, wall_time at);

// Does what is due at now: starts the daily summary at its hour, folds what waits into a
// message when the hour's count allows, and tries it on the channels it has not reached.
// send is the channel's request (notify_send in the program). Returns when it has
// something to do next, none when only a new text can give it work.
using notify_sender = std::function<notify_reply(
    notify_channel, const notify_settings&, const std::string& subject, const std::string& text)>;
std::optional<wall_time> notify_pump(notify_outbox& box, wall_time now, const notify_sender& send);

// The program's sending: reads notify.txt (saying on the status line what in it cannot be
// used, naming no secret), listens to the notices and starts the sending thread.
void notify_start();
// Program end: the thread stops; a request under way is cut off.
void notify_stop();
// notify.txt was written anew: its settings are taken.
void notify_reload();
// The dialog's "テスト送信": one message on every channel of s, once, at once; done gets
// the outcome in words (no secret), on the sending thread.
void notify_test(const notify_settings& s, std::function<void(const std::string&)> done);
