#include "relist/round.h"

#include "base/clock.h"
#include "base/job_end.h"
#include "base/notice.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/event_log.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "book/unsold_record.h"
#include "marketplace/pages.h"
#include "marketplace/seller_standing.h"
#include "relist/attempt.h"
#include "relist/relist_rules.h"
#include "relist/report.h"
#include "relist/setting_number.h"
#include "relist/unconfirmed.h"
#include "relist/unsold_rules.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {

// Names each row the round cannot read: a row that is never relisted must not be a
// silent one.
void name_skipped_rows(const std::vector<skipped_row>& skipped, round_watch& watch) {
    for (const skipped_row& row : skipped)
        name_once(skipped_row_text(row), watch);
}

// The candidates of the book on disk; none when there is no book, or when it cannot be
// read (unreadable then names why). The served record is pruned against the book read
// here, and only when it is read whole.
relist_candidates candidates_on_disk(round_watch& watch,
                                     std::optional<unreadable_file>& unreadable) {
    trace("出品CSVデータを読み込みます");
    std::error_code error;
    if (!std::filesystem::exists(fs_path(glb_shuppin_path), error))
        return relist_candidates_of({});
    const csv_read_result read = read_csv(glb_shuppin_path);
    if (!read.ok) {
        unreadable = unreadable_file{read.file_name, read_failure_text(read)};
        return relist_candidates_of({});
    }
    csv_records book = read.records;
    for (const std::string& text : relist_restore_saved_over(book))
        name_once(text, watch);
    served_prune(book, clock_now());
    std::vector<skipped_row> skipped;
    relist_candidates candidates = relist_candidates_of(book, &skipped);
    name_skipped_rows(skipped, watch);
    return candidates;
}

// The bought product IDs, in the order found: from the in-progress tab, and with tabs
// other than in_progress from the completed tab too, saying why; read only when every tab
// walked read. The readings are the round's, for the needs after the purchases.
collected<std::string> bought_ids(chrome_session& driver, round_tabs tabs, tab_readings& readings) {
    std::vector<listing_tab> walked = {listing_tab::in_progress};
    if (tabs == round_tabs::in_progress) {
        echo("取引中データをチェックします");
    } else {
        echo(tabs == round_tabs::first_round
                 ? "初回ループ処理のため取引中&売却済データ全てチェックします"
                 : "前回のループ処理が途中で止まったため取引中&売却済データ全てチェックします");
        walked.push_back(listing_tab::completed);
    }
    user_sleep();
    collected<std::string> ids;
    ids.read = true;
    for (const listing_tab tab : walked) {
        const tab_reading& reading = tab_read(driver, readings, tab, tab_words::trading_list);
        for (const tab_listing& listing : reading.listings)
            ids.found.push_back(listing.id);
        ids.read = reading.whole && ids.read;
    }
    trace((tabs == round_tabs::in_progress ? "取引中の商品が" : "取引中+売却済の商品が") +
          std::to_string(ids.found.size()) + "件あります");
    user_sleep();
    return ids;
}

// The bought listings served, each with its fresh listing.
using served_map = std::map<std::string, std::string>;

// Why the round lists nothing more now, tested before each attempt: today's fresh listings
// have reached the daily cap, read from its field now (the rest wait a day, as the round
// says); or the history, which counts them, no longer reads (the loop holds until it does,
// naming it). Otherwise none.
round_stop cap_stop(round_result& result) {
    const long long cap = setting_number(&settings::smax);
    const cap_count today = day_cap_count(clock_day_text(clock_now()));
    if (today.unreadable) {
        result.trouble = today.unreadable->why;
        result.trouble_file = today.unreadable->file_name;
        return round_stop::book_unreadable;
    }
    if (today.count < cap)
        return round_stop::none;
    echo("今日の出品数が上限(" + std::to_string(cap) +
         ")に達しました。\n残りの商品は日付が変わってから出品します");
    user_sleep();
    return round_stop::day_cap;
}

// What an attempt met that stops listing: a safety record that cannot be read or
// written; the first one met is kept.
using attempt_trouble = std::optional<std::string>;

// What the attempts of one round share.
struct round_state {
    served_map served;
    attempt_trouble trouble;
    // The loop's round's tabs: the bought ones the round collected and, read at its first
    // submit, those on sale, with what the round made of them.
    tab_readings& tabs;
    // Copies of earlier unconfirmed attempts found bought: each is its row's live listing
    // now, so its purchase is served in this round like the others.
    std::vector<std::string> copies_bought;
};

void note(attempt_trouble& trouble, attempt_trouble met) {
    if (!trouble)
        trouble = std::move(met);
}

// The request for relisting the bought listing id of candidate: recorded as a
// relisting is (the served line, the row's changed columns), and served in this round.
attempt_request purchase_request(const std::string& id, relist_candidate& candidate,
                                 round_state& state) {
    attempt_request request;
    request.reason = attempt_reason::purchase;
    request.listing_id = id;
    request.price = candidate.price;
    request.record = [&, id](const std::string& new_id, wall_time made_at) {
        state.served[id] = new_id;
        relist_candidate_change(candidate, new_id, clock_text("%m/%d %H:%M", made_at));
        return relist_record{history_record(made_at, new_id), candidate.row,
                             served_record(id, new_id, made_at)};
    };
    return request;
}

// One attempt for the bought listing id of candidate.
attempt_end relist_one(chrome_session& driver, const std::string& id, relist_candidate& candidate,
                       round_state& state) {
    const attempt_request request = purchase_request(id, candidate, state);
    std::optional<attempt_outcome> outcome = attempt_settle_earlier(driver, request, state.tabs);
    if (!outcome) {
        // A listing missing from the on-sale tab as read could later be taken for the
        // submit's copy: nothing is submitted while it does not read.
        if (!tab_read(driver, state.tabs, listing_tab::on_sale).whole) {
            const std::string why =
                "出品中のページを読み込めないため出品せず次のループで出品します";
            echo(why + ":" + id);
            event_listing(event_kind::attempt_failed, id, "", candidate.price, why);
            user_sleep();
            return attempt_end::undecided;
        }
        outcome = attempt_listing(driver, request, state.tabs);
    }
    note(state.trouble, outcome->trouble);
    if (outcome->end == attempt_end::found && outcome->copy_bought)
        state.copies_bought.push_back(outcome->new_id);
    return outcome->end;
}

// A copy found bought is its row's live listing: its purchase joins the round's bought
// listings (unless still to come among them), and the row's counts decide, as for any
// purchase, whether it is relisted.
void serve_copies_bought(round_state& state, const relist_candidate& candidate,
                         std::vector<std::string>& ids, std::size_t at,
                         relist_candidates& candidates) {
    for (const std::string& copy : state.copies_bought) {
        if (std::find(ids.begin() + static_cast<std::ptrdiff_t>(at) + 1, ids.end(), copy) ==
            ids.end())
            ids.push_back(copy);
        candidates.merge(relist_candidates_of({candidate.row}));
    }
    state.copies_bought.clear();
}

// After a failed attempt: what the marketplace shows decides whether the round goes on.
// A refusal notice on the sell form's page comes first, then a lost login; a failure of
// the form itself counts towards the failures in a row.
round_stop stop_after(chrome_session& driver, attempt_end end, round_watch& watch) {
    const bool form = end == attempt_end::form_failed || end == attempt_end::unconfirmed;
    if (form && listing_refusal_shown(driver))
        return round_stop::listing_refused;
    if (!mypage_login_holds(driver))
        return round_stop::login_lost;
    if (form && ++watch.failures_in_row >= relist_failures_to_hold)
        return round_stop::failures_in_row;
    return round_stop::none;
}

// Counts the attempt's success, or finds why it failed.
round_stop after_attempt(chrome_session& driver, attempt_end end, round_result& result,
                         round_watch& watch) {
    switch (end) {
    case attempt_end::listed:
        ++result.successes;
        watch.failures_in_row = 0;
        notice_clear(notice_cause::failures_in_row);
        return round_stop::none;
    case attempt_end::found:
        ++result.successes;
        return round_stop::none;
    case attempt_end::skipped:
    case attempt_end::undecided:
    case attempt_end::kept_apart:
    case attempt_end::unsafe:
        return round_stop::none;
    case attempt_end::unread:
    case attempt_end::form_failed:
    case attempt_end::unconfirmed:
        return stop_after(driver, end, watch);
    }
    return round_stop::none;
}

// The purchases of the round: each bought listing of ids that is a candidate's and not
// served already is attempted in turn, the listing interval between two attempts, until
// the daily cap, what the marketplace shows after a failure or a safety record stops the
// round (result.stop). A copy found bought meanwhile joins ids.
void attempt_bought(chrome_session& driver, std::vector<std::string>& ids,
                    relist_candidates& candidates, round_state& state, round_watch& watch,
                    round_result& result) {
    int attempts = 0;
    for (std::size_t at = 0; at < ids.size(); ++at) {
        const std::string id = ids[at];
        const auto found = candidates.find(id);
        if (found == candidates.end()) {
            trace("自動出品設定のない取引中商品:" + id);
            continue;
        }
        if (const auto copy = state.served.find(id); copy != state.served.end()) {
            name_once("購入された" + id +
                          "は再出品済みのため、もう出品しません(再出品:" + copy->second + ")",
                      watch);
            continue;
        }
        if (const round_stop stop = cap_stop(result); stop != round_stop::none) {
            result.stop = stop;
            return;
        }
        relist_candidate& candidate = found->second;
        trace("trading_data=>" + candidate.price);
        ++attempts;
        trace("[自動出品" + std::to_string(attempts) + "個目]出品します:" + id + "=>" +
              std::to_string(candidate.made) + "/" + candidate.price);
        if (attempts > 1)
            user_sleep_shuppin();
        const attempt_end end = relist_one(driver, id, candidate, state);
        serve_copies_bought(state, candidate, ids, at, candidates);
        result.stop = after_attempt(driver, end, result, watch);
        if (result.stop == round_stop::none && state.trouble) {
            result.stop = round_stop::safety_records;
            result.trouble = *state.trouble;
        }
        if (result.stop != round_stop::none)
            return;
    }
}

// The round ends before it lists anything, for stop and the message naming its trouble
// (and the file that does not read).
round_result stopped_before_listing(round_stop stop, const std::string& trouble,
                                    const std::string& trouble_file = {}) {
    echo("自動出品処理を中断しました");
    user_sleep();
    return {.successes = 0,
            .stop = stop,
            .trouble = trouble,
            .trouble_file = trouble_file,
            .tabs_unread = false};
}

} // namespace

void name_once(const std::string& text, round_watch& watch) {
    if (watch.named_once.insert(text).second) {
        echo(text);
        event_note(event_kind::named_once, text);
        user_sleep();
    }
}

void user_sleep_shuppin() {
    const long long interval = setting_number(&settings::sspan);
    if (interval <= 0) {
        echo("次の出品までの待機無し:" + std::to_string(interval) + "秒");
        return;
    }
    echo("次の出品まで" + std::to_string(interval) + "秒待機します");
    report_loop_state(
        {.phase = loop_phase::running,
         .words = "次の出品まで" + std::to_string(interval) + "秒待機します",
         .until = std::nullopt,
         .failed = false,
         .next_write = clock_now() + std::chrono::seconds(interval) + report_attempt_bound});
    user_sleep();
    for (long long s = 0; s < interval; ++s) {
        echo("次の出品まで" + std::to_string(interval - s) + "秒", 0);
        clock_sleep_seconds(1);
    }
}

cap_count day_cap_count(const std::string& day_text) {
    // No history at all holds no listing of the day (and the hold, which rechecks the
    // seller's files, would not wait for one).
    std::error_code error;
    const bool there = std::filesystem::exists(fs_path(glb_history_path), error);
    const csv_read_result history = there ? read_csv(glb_history_path) : csv_read_result{};
    if (there && !history.ok)
        return {.count = 0,
                .unreadable = unreadable_file{history.file_name, read_failure_text(history)}};
    return {.count = history_day_count(history.records, day_text) +
                     cuts_counted_on(unsold_record_read(), day_text),
            .unreadable = std::nullopt};
}

round_result relist_round(chrome_session& driver, round_tabs tabs, round_watch& watch,
                          tab_readings& readings) {
    round_result result;
    // Nothing is listed while a safety record cannot be read or written.
    attempt_trouble trouble = relist_pending_apply();
    if (!trouble)
        trouble = safety_records_trouble();
    if (trouble)
        return stopped_before_listing(round_stop::safety_records, *trouble);
    echo("自動出品処理を開始します");
    std::optional<unreadable_file> unreadable;
    relist_candidates candidates = candidates_on_disk(watch, unreadable);
    if (unreadable)
        return stopped_before_listing(round_stop::book_unreadable, unreadable->why,
                                      unreadable->file_name);
    // Which purchases are served already: without it, a purchase could be served twice,
    // so nothing is listed while the file cannot be read.
    std::optional<served_map> read_served = served_listings();
    if (!read_served) {
        notice_raise(notice_cause::file_held,
                     "relist_served.csv(再出品済みの購入の記録)を読み込めないため出品を"
                     "止めています。開いているプログラムがあれば閉じて下さい");
        candidates.clear();
    }
    round_state state{.served = read_served ? std::move(*read_served) : served_map{},
                      .trouble = std::nullopt,
                      .tabs = readings,
                      .copies_bought = {}};
    if (!candidates.empty()) {
        echo("自動出品が有効な商品が" + std::to_string(candidates.size()) + "件あります");
        user_sleep();
        if (!mypage_login_holds(driver))
            result.stop = round_stop::login_lost;
    }
    if (!candidates.empty() && result.stop == round_stop::none) {
        collected<std::string> bought = bought_ids(driver, tabs, readings);
        // A tab that did not read is no tab without purchases: the next round reads
        // every tab again, so that one completed meanwhile is still found.
        result.tabs_unread = !bought.read;
        std::vector<std::string>& ids = bought.found;
        if (bought.read && ids.empty()) {
            echo("取引中の商品データがありません");
            user_sleep();
        }
        attempt_bought(driver, ids, candidates, state, watch, result);
    }
    echo(result.stop == round_stop::none ? "自動出品処理が完了しました"
                                         : "自動出品処理を中断しました");
    user_sleep();
    return result;
}

int mercari_auto_shuppin(chrome_session& driver, int shuppin_roop_cnt) {
    round_watch watch;
    tab_readings readings;
    const round_tabs tabs =
        shuppin_roop_cnt == 1 ? round_tabs::first_round : round_tabs::in_progress;
    return relist_round(driver, tabs, watch, readings).successes;
}
