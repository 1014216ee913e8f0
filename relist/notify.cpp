/*
 * Turns the begins and ends of notices into phone messages and carries them to the channels that
 * are set. Other threads only queue changes, settings and tests in notify_runtime under its mutex;
 * the sending thread moves them over with take_handed, then steps the outbox with notify_pump
 * while the mutex is free. One message is on its way at a time: texts that arrive meanwhile wait
 * and are folded into the next one, once the current one is sent or given up on each channel and
 * the hour's count allows. notify_stop must join the thread before the program ends.
 */
#include "relist/notify.h"

#include "base/job_end.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/text.h"
#include "base/ui.h"
#include "book/event_log.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "book/unsold_record.h"
#include "relist/unsold_rules.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// What the seller should do for a cause, in a line of its own under its words.
std::string what_to_do(notice_cause cause) {
    switch (cause) {
    case notice_cause::listing_refused:
        return "メルカリの出品ページのお知らせを確認して下さい。消えれば自動で再開します";
    case notice_cause::login_lost:
        return "PCのザノキのブラウザでメルカリにログインして下さい";
    case notice_cause::failures_in_row:
        return "出品ページが変わった可能性があります。PCでステータス表示を確認して下さい";
    case notice_cause::file_held:
        return "PCで出品CSVや記録ファイルを開いているプログラムを閉じて下さい";
    case notice_cause::safety_records:
        return "PCでステータス表示の記録ファイルを直すか、開いているプログラムを閉じて下さい";
    case notice_cause::book_unreadable:
        return "PCで出品CSV(または出品履歴)の読めない文字を表計算ソフトで直して保存して下さい";
    case notice_cause::delete_failed:
        return "メルカリで同じ商品が2つ出品されていないか確認して下さい";
    case notice_cause::job_ended:
        return "PCでザノキの画面を確認し、処理を開始し直して下さい";
    default: // a cause without words of its own
        return "PCでザノキのステータス表示を確認して下さい";
    }
}

// Cuts the text to what every channel takes, at a character's start.
std::string fitted(std::string text) {
    if (text.size() <= notify_longest_text)
        return text;
    // Sizes are in bytes of UTF-8, where a byte of the form 10xxxxxx continues a character. If the
    // limit falls on the third byte of a three-byte character, at steps back two, so that the
    // character is dropped whole instead of leaving a broken one.
    size_t at = notify_longest_text;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return text.substr(0, at) + "…";
}

// The texts that waited, in one message: each with its own time, oldest first.
std::string folded(const std::vector<std::string>& texts) {
    std::string message;
    if (texts.size() > 1)
        message = "【ザノキ】お知らせ" + std::to_string(texts.size()) + "件\n\n";
    // A single text goes out unchanged, so its own first line becomes the subject. With several,
    // the heading already ends in a blank line and the first text adds none.
    for (const std::string& text : texts)
        message += (message.empty() || message.ends_with("\n\n") ? "" : "\n\n") + text;
    return fitted(message);
}

// The first line, or the whole message when it has no line break (find gives npos, which substr
// takes as "to the end").
std::string subject_of(const std::string& message) {
    return std::string(message.substr(0, message.find('\n')));
}

// The hour's count: the messages sent within an hour of now.
bool hour_allows(notify_outbox& box, wall_time now) {
    // Times are appended in sending order, so the oldest is at the front. With four sent at 10:00,
    // 10:10, 10:20 and 10:30, a fifth is refused at 10:59; at 11:00 the first is dropped and three
    // remain, so it may go.
    while (!box.sent.empty() && now - box.sent.front() >= std::chrono::hours(1))
        box.sent.pop_front();
    return box.sent.size() < static_cast<size_t>(glb_notify_per_hour);
}

// Sends the message on its way to every channel it has not reached; says once per try
// what failed, naming no secret.
void try_channels(notify_outbox& box, wall_time now, const notify_sender& send) {
    long long pause = 0;
    // A channel leaves box.tries when it took the message or was given up, so a later call tries
    // just those left. erase returns the following entry, which keeps the loop valid.
    for (auto it = box.tries.begin(); it != box.tries.end();) {
        const auto [channel, tries] = *it;
        const notify_reply reply =
            send(channel, box.settings, subject_of(box.message), box.message);
        if (reply.sent) {
            it = box.tries.erase(it);
            continue;
        }
        const std::string why = notify_masked(reply.error, box.settings);
        const std::string name =
            "スマホへの通知(" + notify_channel_name(channel) + ")を送れませんでした";
        // A failure the channel marks as not worth repeating ends it at once; otherwise the sixth
        // failed try does, as tries counts the failures before this one.
        if (!reply.retry || tries + 1 >= glb_notify_tries) {
            echo(name + ":" + why + "(この通知は諦めます。通知設定を確認して下さい)");
            it = box.tries.erase(it);
            continue;
        }
        // The channel's own wait wins when it is longer than the growing pause, never when it is
        // shorter.
        const long long wait = std::max(growing_wait_seconds(tries + 1), reply.retry_after_seconds);
        echo(name + ":" + why + "(" + hold_interval_text(wait) + "後にもう一度送ります)");
        // All channels share one next_try, so the longest wait counts: if one asks for 30 seconds
        // and another for 300, both are tried again after 300.
        pause = std::max(pause, wait);
        it->second = tries + 1;
        ++it;
    }
    // An empty message is the sign that the next one may be made.
    if (box.tries.empty()) {
        box.message.clear();
        return;
    }
    box.next_try = now + std::chrono::seconds(pause);
}

// The summary's time of today has come and it has not gone out today.
bool summary_due(const notify_outbox& box, wall_time now) {
    const std::optional<int> hour = notify_summary_hour(box.settings);
    return hour && clock_local(now).tm_hour == *hour && box.summary_day != clock_day_text(now);
}

std::vector<std::string> raised_texts(const notify_outbox& box) {
    std::vector<std::string> texts;
    for (const auto& [cause, text] : box.raised)
        texts.push_back(text);
    return texts;
}

// The next time the summary may be due: the next full hour.
wall_time next_hour(wall_time now) {
    const std::tm local = clock_local(now);
    return now + std::chrono::seconds(3600 - local.tm_min * 60 - local.tm_sec);
}

} // namespace

// The state and time stand alone on the first line because subject_of uses that line as the
// subject.
std::string notify_text_of(const notice_change& change, wall_time at) {
    const std::string when = clock_text("%m/%d %H:%M", at);
    if (!change.begins)
        return "【ザノキ】解消しました " + when + "\n" + change.text;
    return "【ザノキ】対応が必要です " + when + "\n" + change.text + "\n→ " +
           what_to_do(change.cause);
}

std::string notify_summary_text(wall_time now, const std::vector<std::string>& raised) {
    const std::string day = clock_day_text(now);
    // Kinds without an event today are created as 0 by the lookups below, so they need no check.
    std::map<event_kind, int> today;
    for (const tool_event& event : event_log_read())
        if (clock_day_text(event.time) == day)
            ++today[event.kind];
    std::string text = "【ザノキ】今日のまとめ " + clock_text("%m/%d %H:%M", now) + "\n";
    text +=
        "再出品:" + std::to_string(today[event_kind::relisted] + today[event_kind::copy_found]) +
        "件、値下げ:" + std::to_string(today[event_kind::price_cut]) + "件、出品し直し:" +
        std::to_string(today[event_kind::refreshed] + today[event_kind::refresh_found]) + "件\n";
    // Against the cap as the loop counts it: the history's fresh listings and the cuts.
    std::string cap = ui_closed() ? "" : trimmed(ui_field_text(&settings::smax));
    if (cap.empty())
        cap = settings_read().smax;
    const csv_read_result history = read_csv(glb_history_path);
    const long long counted =
        history_day_count(history.records, day) + cuts_counted_on(unsold_record_read(), day);
    // An unreadable history would make the count too low, so the line says that it cannot be read
    // instead of showing a number.
    text += history.ok ? "1日の上限" + cap + "件のうち" + std::to_string(counted) + "件\n"
                       : "1日の上限:history.csvを読み込めません\n";
    const int failed = today[event_kind::attempt_failed] + today[event_kind::cut_failed] +
                       today[event_kind::refresh_failed] + today[event_kind::delete_failed];
    if (failed > 0)
        text += "うまくいかなかった処理:" + std::to_string(failed) + "件(レポートで確認できます)\n";
    if (raised.empty())
        return text + "対応が必要なことはありません";
    text += "対応が必要なこと:";
    for (const std::string& each : raised)
        text += "\n・" + std::string(each.substr(0, each.find('\n')));
    return text;
}

void notify_take(notify_outbox& box, const notice_change& change, wall_time at) {
    // raised is kept up even with no channel set, so a summary after a channel is added still
    // lists the open causes. A second begin of the same cause replaces its text.
    if (change.begins)
        box.raised[change.cause] = change.text;
    else
        box.raised.erase(change.cause);
    // Without a channel nothing is queued, or waiting would grow with texts that have nowhere to
    // go.
    if (!notify_channels_set(box.settings).empty())
        box.waiting.push_back(notify_text_of(change, at));
}

std::optional<wall_time> notify_pump(notify_outbox& box, wall_time now, const notify_sender& send) {
    const bool has_channels = !notify_channels_set(box.settings).empty();
    // The summary is queued before the folding below, so it can share a message with the texts
    // already waiting. The day is marked when it is queued, not when it arrives, so a failing
    // channel does not cause a second one.
    if (has_channels && summary_due(box, now)) {
        box.summary_day = clock_day_text(now);
        box.waiting.push_back(notify_summary_text(now, raised_texts(box)));
    }
    if (box.message.empty() && !box.waiting.empty() && hour_allows(box, now)) {
        // The exchange empties waiting, and the channels are fixed here for this message. If none
        // is set any more, tries stays empty and try_channels drops the message.
        box.message = folded(std::exchange(box.waiting, {}));
        box.tries.clear();
        for (notify_channel channel : notify_channels_set(box.settings))
            box.tries[channel] = 0;
        box.next_try = now;
        // Counted once as it starts: neither the number of channels nor repeated tries use up more
        // of the hour's count.
        box.sent.push_back(now);
    }
    if (!box.message.empty() && now >= box.next_try)
        try_channels(box, now, send);
    // The earliest of the times below; it stays none when there is nothing to send and no summary
    // hour.
    std::optional<wall_time> next;
    auto sooner = [&next](wall_time t) { next = next ? std::min(*next, t) : t; };
    // In the second branch sent is not empty: either the hour's count has just refused a message,
    // or one finished in this call, whose time was added at its start and has not been dropped
    // since.
    if (!box.message.empty())
        sooner(box.next_try);
    else if (!box.waiting.empty())
        sooner(box.sent.front() + std::chrono::hours(1));
    if (has_channels && notify_summary_hour(box.settings))
        sooner(next_hour(now));
    return next;
}

namespace {

// The sending thread's state: the outbox and what the other threads hand it.
struct notify_runtime {
    std::mutex mutex;
    notify_outbox box; // the thread's own; taken under the mutex only to hand it changes
    std::vector<std::pair<notice_change, wall_time>> changes;
    // Holds one value only: a second reload before the thread looks replaces the first.
    std::optional<notify_settings> new_settings;
    std::vector<std::pair<notify_settings, std::function<void(const std::string&)>>> tests;
    bool stopping = false;
    std::thread thread;
};

// Made at the first call and shared by all threads. A std::thread destroyed while still joinable
// terminates the program, so notify_stop must come before this object is destroyed.
notify_runtime& runtime() {
    static notify_runtime r;
    return r;
}

// The settings of notify.txt, saying what cannot be used in it.
notify_settings settings_told() {
    std::string problem;
    notify_settings s = notify_settings_read(&problem);
    if (!problem.empty())
        echo("通知設定ファイル(notify.txt)の一部を使えません:" + problem);
    return s;
}

// Sends directly, outside the outbox: a test is not counted in the hour, is not repeated and does
// not wait behind a message on its way. One failing channel does not keep the others from being
// tried.
std::string test_outcome(const notify_settings& s) {
    const std::vector<notify_channel> channels = notify_channels_set(s);
    if (channels.empty())
        return "送信先が設定されていません";
    const std::string text = "【ザノキ】テスト送信 " + clock_text("%m/%d %H:%M", clock_now()) +
                             "\nこの通知が届けば、ザノキからの通知を受け取れます";
    std::string sent, failed;
    for (notify_channel channel : channels) {
        const notify_reply reply = notify_send(channel, s, "【ザノキ】テスト送信", text);
        if (reply.sent)
            sent += (sent.empty() ? "" : "、") + notify_channel_name(channel);
        else
            failed += "\n" + notify_channel_name(channel) + ":" + notify_masked(reply.error, s);
    }
    return (sent.empty() ? std::string("テスト送信できませんでした")
                         : "テスト送信しました:" + sent) +
           (failed.empty() ? "" : "\n送れなかった通知:" + failed);
}

// Takes what the other threads handed over; true when the thread is to end.
bool take_handed(notify_runtime& r, std::unique_lock<std::mutex>& lock) {
    if (r.new_settings)
        r.box.settings = *std::exchange(r.new_settings, std::nullopt);
    for (const auto& [change, at] : std::exchange(r.changes, {}))
        notify_take(r.box, change, at);
    auto tests = std::exchange(r.tests, {});
    if (!tests.empty()) {
        // Sending can take long, and done may call back into functions that take this mutex, so
        // tests run unlocked on a list moved out beforehand. stopping is read after locking again,
        // which also catches a stop asked for meanwhile.
        lock.unlock();
        for (const auto& [s, done] : tests) {
            const std::string outcome = test_outcome(s);
            echo(outcome);
            if (done)
                done(outcome);
        }
        lock.lock();
    }
    return r.stopping;
}

// The thread: pumps the outbox whenever it has work, waiting between on the clock, in
// steps of a second so that a new text is taken within one.
void notify_thread() {
    notify_runtime& r = runtime();
    // An exception leaving a thread's function terminates the program, so job_end has to be caught
    // here.
    try {
        for (;;) {
            std::unique_lock lock(r.mutex);
            if (take_handed(r, lock))
                return;
            lock.unlock();
            const wall_time now = clock_now();
            // Runs unlocked, so that a slow request does not block a thread that raises a notice;
            // this is possible because only this thread touches the outbox once it runs.
            const std::optional<wall_time> next = notify_pump(r.box, now, notify_send);
            lock.lock();
            // Whatever was handed over during the pump is taken at once instead of after a sleep.
            if (!r.changes.empty() || !r.tests.empty() || r.new_settings || r.stopping)
                continue;
            lock.unlock();
            // A next step 40 seconds away still sleeps one second, one already past sleeps zero,
            // and none sleeps one.
            const auto wait =
                next ? std::clamp<std::chrono::microseconds>(
                           *next - now, std::chrono::microseconds::zero(), std::chrono::seconds(1))
                     : std::chrono::seconds(1);
            clock_sleep(wait);
        }
    } catch (const job_end&) {
        // The program is closing, or its window has gone.
    }
}

} // namespace

void notify_start() {
    notify_runtime& r = runtime();
    {
        std::lock_guard lock(r.mutex);
        r.box.settings = settings_told();
        r.stopping = false;
    }
    // The listener only queues, with the time of the notice itself, so a message held back for an
    // hour still shows when the trouble began. The settings are in place before it can be called.
    notice_listen([](const notice_change& change) {
        notify_runtime& rt = runtime();
        std::lock_guard lock(rt.mutex);
        rt.changes.emplace_back(change, clock_now());
    });
    r.thread = std::thread(notify_thread);
}

void notify_stop() {
    notify_runtime& r = runtime();
    // Listening ends first, so no more changes are queued. The lock is released before the join,
    // since the thread needs the mutex to see stopping; holding it would block both for good.
    notice_listen({});
    {
        std::lock_guard lock(r.mutex);
        r.stopping = true;
    }
    if (r.thread.joinable())
        r.thread.join();
}

void notify_reload() {
    notify_runtime& r = runtime();
    // The file is read before locking, which keeps the disk out of the time the mutex is held.
    notify_settings s = settings_told();
    std::lock_guard lock(r.mutex);
    r.new_settings = std::move(s);
}

void notify_test(const notify_settings& s, std::function<void(const std::string&)> done) {
    notify_runtime& r = runtime();
    std::lock_guard lock(r.mutex);
    // The settings are copied into the queue, so the caller's object may change or go, and values
    // not yet saved can be tested without touching the outbox's own.
    r.tests.emplace_back(s, std::move(done));
}
