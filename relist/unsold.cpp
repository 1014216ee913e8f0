#include "relist/unsold.h"

#include "base/clock.h"
#include "base/notice.h"
#include "base/numbers.h"
#include "base/paths.h"
#include "base/status.h"
#include "base/text.h"
#include "base/ui.h"
#include "book/event_log.h"
#include "book/history.h"
#include "book/listing_book.h"
#include "book/safety_records.h"
#include "book/unsold_record.h"
#include "marketplace/pages.h"
#include "marketplace/seller_standing.h"
#include "relist/attempt.h"
#include "relist/relist_record.h"
#include "relist/relist_rules.h"
#include "relist/setting_number.h"
#include "relist/unconfirmed.h"
#include "relist/unsold_rules.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

namespace {

// A row of the book whose seller asked for cuts or fresh copies.
struct care_row {
    std::string row_id;
    csv_record row;
    unsold_settings settings;
};

// What the pass over the rows shares.
struct unsold_state {
    unsold_record record;
    // record.listings by row, once they follow the book (one entry per row): a large
    // shop's rows would otherwise each search them all.
    std::unordered_map<std::string, std::size_t> listing_at;
    // The listings with an earlier unconfirmed copy, read once for the pass, which adds
    // one only for the row it is at; none when that record cannot be read, and each row
    // then asks unconfirmed_of, which names it.
    std::optional<std::set<std::string>> with_attempt;
    // The loop's round's tabs, shared with its purchases; the on-sale and in-progress tabs
    // are read whole for the pass (tabs_read) only when something needs them, and nothing
    // is decided on what they lack otherwise.
    tab_readings& tabs;
    bool tabs_read = false;
    int cuts = 0;
    int refreshes = 0;
    bool stop = false; // the cap, the quiet hours or a record: nothing more this round
};

void index_listings(unsold_state& st) {
    st.listing_at.clear();
    for (std::size_t i = 0; i < st.record.listings.size(); ++i)
        st.listing_at.emplace(st.record.listings[i].row_id, i);
}

// The row's live listing in the record, or null.
unsold_listing* listing_of(unsold_state& st, const std::string& row_id) {
    const auto found = st.listing_at.find(row_id);
    return found == st.listing_at.end() ? nullptr : &st.record.listings[found->second];
}

// The row's live listing in the record becomes l.
void set_listing(unsold_state& st, const unsold_listing& l) {
    if (unsold_listing* kept = listing_of(st, l.row_id)) {
        *kept = l;
    } else {
        st.listing_at.emplace(l.row_id, st.record.listings.size());
        st.record.listings.push_back(l);
    }
}

std::optional<std::set<std::string>> listings_with_attempt() {
    const unconfirmed_read read = unconfirmed_attempts_read();
    if (read.state == record_state::unreadable)
        return std::nullopt;
    std::set<std::string> ids;
    for (const unconfirmed_attempt& a : read.attempts)
        ids.insert(a.bought_id);
    return ids;
}

unsold_setting_texts setting_texts_of(const csv_record& row) {
    return {std::string(row[col_cut_step]), std::string(row[col_cut_floor]),
            std::string(row[col_cut_interval]), std::string(row[col_refresh_days])};
}

// The rows with usable care settings; each row's unusable settings are named once.
std::vector<care_row> care_rows_of(const csv_records& book, round_watch& watch) {
    std::vector<care_row> rows;
    for (std::size_t n = 0; n < book.size(); ++n) {
        const std::optional<csv_record> row = book_row_of(book[n]);
        if (!row || is_book_header(*row))
            continue;
        unsold_settings settings = unsold_settings_of(setting_texts_of(*row));
        const std::string row_id = trimmed((*row)[col_id]);
        if (!settings.problems.empty())
            name_once(unsold_problem_text(n + 1, row_id, settings.problems), watch);
        if (!settings.cut && !settings.refresh_days)
            continue;
        // The record could not hold the row: it would be written in lines its reader
        // refuses, and all care would stop.
        const std::string current = trimmed((*row)[col_current_id]);
        if (!unsold_id_usable(row_id) || !unsold_id_usable(current)) {
            name_once("出品CSVの" + std::to_string(n + 1) +
                          "行目は商品IDか現在の商品IDが空か空白・カンマを含むため、値下げと"
                          "再出品をしません:" +
                          row_id + " / " + current,
                      watch);
            continue;
        }
        rows.push_back({row_id, *row, std::move(settings)});
    }
    return rows;
}

// Keeps the record; one that cannot be written stops cuts and copies for this round, since
// a cut not kept would be made again.
bool save_record(unsold_state& st, round_watch& watch) {
    cut_days_prune(st.record.cuts_by_day, clock_day_text(clock_now()));
    const std::optional<std::string> why = unsold_record_write(st.record);
    watch.deletes_unsaved.clear();
    if (!why)
        return true;
    watch.deletes_unsaved = st.record.deletes;
    name_once(*why + "。値下げと再出品を止めています(出品は続けます)", watch);
    st.stop = true;
    return false;
}

long long cuts_today(const unsold_state& st) {
    return cuts_counted_on(st.record.cuts_by_day, clock_day_text(clock_now()));
}

// A cut or a fresh copy may be made now: under the daily cap that relistings share, and
// outside the quiet hours. Paced as listings are.
bool may_act(unsold_state& st, round_watch& watch) {
    if (st.stop)
        return false;
    // The history counts today's fresh listings toward the cap; while it does not read,
    // the care waits (the loop holds for it before its next round) rather than end the job.
    const csv_read_result history = read_csv(glb_history_path);
    if (!history.ok) {
        name_once(clock_day_text(clock_now()) + ":" + read_failure_text(history) +
                      "\n読み込めるようになるまで値下げと再出品を止めます",
                  watch);
        st.stop = true;
        return false;
    }
    const long long cap = setting_number(&settings::smax);
    if (unsold_cap_reached(cap, history_day_count(history.records, clock_day_text(clock_now())),
                           cuts_today(st))) {
        name_once(clock_day_text(clock_now()) + ":今日の出品数が上限(" + std::to_string(cap) +
                      ")に達したため、値下げと再出品は日付が変わってから行います",
                  watch);
        st.stop = true;
        return false;
    }
    if (unsold_quiet_now(ui_field_text(&settings::roop_stoph), clock_now())) {
        st.stop = true;
        return false;
    }
    user_sleep_shuppin();
    return true;
}

// The on-sale tab read whole, then the in-progress tab (tabs_whole): a listing bought
// between the two shows as bought. The readings may be minutes old when a delete comes:
// a listing bought since has no delete button on its edit page, so its delete fails and
// waits for the next round, which finds it bought.
bool bought_now(const unsold_state& st, const std::string& id) {
    return tab_shows(st.tabs, listing_tab::in_progress, id);
}

// Writes rec into the history and the book as a relisting's record is written
// (relist_record_fresh). A safety record that cannot be kept is named and stops the pass;
// the record is written all the same, since the listing exists.
void record_in_book(const relist_record& rec, const std::string& old_id, unsold_state& st,
                    round_watch& watch) {
    if (const auto trouble = relist_record_fresh(rec, old_id, "")) {
        name_once(*trouble, watch);
        st.stop = true;
    }
}

// The old listing of a fresh copy was bought before its delete: the copy is that
// purchase's relisting, counted in the row and served once.
void serve_bought_old(csv_record row, const unsold_delete& d, unsold_state& st,
                      round_watch& watch) {
    const wall_time now = clock_now();
    row.set(col_made, std::to_string(whole_number(row[col_made]).value_or(0) + 1));
    record_in_book({history_record(now, d.new_id), row, served_record(d.old_id, d.new_id, now)},
                   d.old_id, st, watch);
    echo("再出品の途中で購入されたため、新しい出品をこの購入の再出品として記録しました:" +
         d.old_id + "→" + d.new_id);
    event_listing(event_kind::relisted, d.old_id, d.new_id, "",
                  "再出品の途中で購入されたため、この購入の再出品として記録しました");
    user_sleep();
}

// The old listing and its fresh copy, as the seller is told of them.
std::string both_ids(const unsold_delete& d) {
    return d.old_id + "(新しい出品:" + d.new_id + ")";
}

// The old listing of d is not deleted now, for why: said on the status line with both IDs,
// and kept in the event record in the same words.
void delete_not_made(const unsold_delete& d, const std::string& why) {
    echo(why + ":" + both_ids(d));
    event_listing(event_kind::delete_failed, d.old_id, d.new_id, "", why);
}

// What the old listing's page shows of the buyers' interest, read just before its delete:
// a like or a comment may have come since the copy was decided on, even while its form was
// filled.
enum class interest_shown { none, some, unknown };

interest_shown interest_now(chrome_session& driver, const std::string& id) {
    const std::optional<product_detail> item = mercari_detail_get(id, &driver);
    if (!item)
        return interest_shown::unknown;
    const auto count = [&](const char* field) -> std::optional<long long> {
        const auto found = item->find(field);
        return found == item->end() ? std::nullopt : whole_number(found->second);
    };
    const auto likes = count("like"), comments = count("comments");
    if (!likes || !comments)
        return interest_shown::unknown;
    return *likes > 0 || *comments > 0 ? interest_shown::some : interest_shown::none;
}

// A listing with a like or a comment is never deleted: those who showed interest would
// lose it. The fresh copy is taken down in its place, so the item stays on sale once, and
// the row names the old listing again; the seller is told. While the page does not show
// its counts, the delete waits. True while the delete still waits.
bool keep_liked_old(chrome_session& driver, csv_record row, const unsold_delete& d,
                    interest_shown interest, unsold_state& st, round_watch& watch) {
    const std::string both = both_ids(d);
    if (interest == interest_shown::unknown) {
        delete_not_made(d,
                        "古い出品のいいね・コメント数を読み込めないため削除を次のループに回します");
        return true;
    }
    const listing_change_result taken_down = mercari_listing_delete(driver, d.new_id);
    if (taken_down.outcome != listing_change::done) {
        notice_raise(notice_cause::delete_failed,
                     "古い出品にいいね・コメントがあるため新しい出品を削除しようとしましたが"
                     "できませんでした。次のループで再試行します:" +
                         both);
        event_listing(event_kind::delete_failed, d.new_id, d.old_id, "",
                      "古い出品にいいね・コメントがあるため新しい出品を削除できませんでした");
        return true;
    }
    st.tabs.deleted.insert(d.new_id);
    const wall_time now = clock_now();
    row.set(col_current_id, d.old_id);
    row.append(col_id_history, "," + d.old_id);
    record_in_book({history_record(now, d.new_id), row, {}}, d.new_id, st, watch);
    set_listing(st, {d.row_id, d.old_id, now, now});
    event_listing(event_kind::old_deleted, d.new_id, d.old_id, "",
                  "古い出品にいいね・コメントが付いたため古い出品を残し、新しい出品を削除しました");
    notice_clear(notice_cause::delete_failed); // what is told now is no failure
    notice_raise(notice_cause::delete_failed,
                 "古い出品にいいね・コメントが付いたため古い出品を残し、新しい出品を削除しました:" +
                     both);
    return false;
}

// The book as read now, for a waiting delete: the row of its row_id, or when there is none,
// the 商品ID of a row that names its copy as its live listing (the row's 商品ID changed).
struct book_now {
    bool read = false;
    std::optional<csv_record> row;
    std::string copy_row_id;
};

book_now book_row_now(const unsold_delete& d) {
    const csv_read_result book = read_csv(glb_shuppin_path);
    book_now now;
    now.read = book.ok;
    for (const csv_record& record : book.records) {
        const auto row = book_row_of(record);
        if (!row)
            continue;
        if (trimmed((*row)[col_id]) == d.row_id)
            now.row = row;
        else if (trimmed((*row)[col_current_id]) == d.new_id && now.copy_row_id.empty())
            now.copy_row_id = trimmed((*row)[col_id]);
    }
    return now;
}

// One old listing beside its fresh copy: deleted when the book vouches for it and the
// marketplace shows it on sale and not bought. True while it still awaits its delete.
bool settle_delete(chrome_session& driver, const unsold_delete& d, unsold_state& st,
                   round_watch& watch) {
    const std::string both = both_ids(d);
    const book_now book = book_row_now(d);
    if (!book.read) {
        delete_not_made(d, "出品CSVを読み込めないため古い出品の削除を次のループに回します");
        return true;
    }
    if (!book.row) {
        // The row was removed, or its 商品ID changed: nothing vouches for the delete.
        notice_raise(notice_cause::delete_failed,
                     "出品CSVに商品ID" + d.row_id + "の行がないため古い出品は削除しません" +
                         (book.copy_row_id.empty() ? std::string("(行が削除されました)")
                                                   : "(新しい出品の行の商品IDが" +
                                                         book.copy_row_id + "に変わりました)") +
                         "。メルカリで確認して下さい:" + both);
        event_listing(event_kind::delete_failed, d.old_id, d.new_id, "",
                      "出品CSVに商品ID" + d.row_id + "の行がないため削除しません");
        return false;
    }
    const std::optional<csv_record>& row = book.row;
    if (!delete_vouched(*row, d.old_id, d.new_id)) {
        notice_raise(
            notice_cause::delete_failed,
            "出品CSVの記録が変わったため古い出品は削除しません。メルカリで確認して下さい:" + both);
        event_listing(event_kind::delete_failed, d.old_id, d.new_id, "",
                      "出品CSVの記録が変わったため削除しません。メルカリで確認して下さい");
        return false;
    }
    if (!st.tabs_read) {
        delete_not_made(
            d, "出品中・取引中のページを読み込めないため古い出品の削除を次のループに回します");
        return true;
    }
    if (bought_now(st, d.old_id)) {
        serve_bought_old(*row, d, st, watch);
        return false;
    }
    if (!on_sale_now(st.tabs, d.old_id)) {
        delete_not_made(d, "古い出品は出品中にないため削除しません");
        return false;
    }
    // The old listing goes only once its copy shows on a tab that read (the sell form's
    // link is not enough): the item stays on sale once, never none.
    if (!tab_shows(st.tabs, listing_tab::on_sale, d.new_id) && !bought_now(st, d.new_id)) {
        delete_not_made(d, "新しい出品が出品中にないため古い出品の削除を次のループに回します");
        return true;
    }
    user_sleep_shuppin();
    if (const auto interest = interest_now(driver, d.old_id); interest != interest_shown::none)
        return keep_liked_old(driver, *row, d, interest, st, watch);
    const listing_change_result deleted = mercari_listing_delete(driver, d.old_id);
    if (deleted.outcome == listing_change::done) {
        const std::string deleted_words = "古い出品を削除しました:" + both;
        echo(deleted_words);
        event_listing(event_kind::old_deleted, d.old_id, d.new_id, "");
        notice_clear(notice_cause::delete_failed, deleted_words);
        st.tabs.deleted.insert(d.old_id);
        return false;
    }
    const std::string why = deleted.message.empty() ? "" : " " + deleted.message;
    // The retry is promised only as far as it is true: a delete the record could not take
    // is retried while the program runs, and forgotten once it is closed.
    if (std::ranges::any_of(watch.deletes_unsaved,
                            [&](const unsold_delete& u) { return u.old_id == d.old_id; }))
        notice_raise(notice_cause::delete_failed,
                     "古い出品を削除できませんでした。relist_unsold.csvに書き込めないため、この"
                     "削除待ちは記録されていません。プログラムを閉じると再試行しません。ファイルを"
                     "書き込めるようにするか、メルカリで古い出品を削除して下さい:" +
                         both + why);
    else
        notice_raise(notice_cause::delete_failed,
                     "古い出品を削除できませんでした。次のループで再試行します:" + both + why);
    event_listing(event_kind::delete_failed, d.old_id, d.new_id, "",
                  "削除できませんでした。次のループで再試行します" + why);
    return true;
}

void settle_deletes(chrome_session& driver, unsold_state& st, round_watch& watch) {
    std::vector<unsold_delete> still;
    for (const unsold_delete& d : st.record.deletes)
        if (settle_delete(driver, d, st, watch))
            still.push_back(d);
    st.record.deletes = std::move(still);
    save_record(st, watch);
}

bool awaits_delete(const unsold_state& st, const std::string& row_id) {
    return std::ranges::any_of(st.record.deletes,
                               [&](const unsold_delete& d) { return d.row_id == row_id; });
}

// The request for a fresh copy of the row's live listing old_id, of item (none: its page
// is read). Once the copy is certain, the old listing awaits its delete in the record
// first, then the row names the copy, so that neither is ever unknown. old_id is taken by
// value: the caller's may be the ID of a listing in the record, whose entry this replaces.
attempt_request refresh_request(care_row& r, std::string old_id, std::optional<product_detail> item,
                                unsold_state& st, round_watch& watch) {
    attempt_request request;
    request.reason = attempt_reason::refresh;
    request.listing_id = old_id;
    request.item = std::move(item);
    request.record = [&r, &st, &watch, old_id](const std::string& new_id, wall_time made_at) {
        st.record.deletes.push_back({r.row_id, old_id, new_id});
        set_listing(st, {r.row_id, new_id, made_at, made_at});
        save_record(st, watch);
        refresh_row_change(r.row, new_id, clock_text("%m/%d %H:%M", made_at));
        return relist_record{history_record(made_at, new_id), r.row, {}};
    };
    return request;
}

// The marketplace refused a listing: fresh copies wait for a free slot; cuts and
// purchases go on.
void hold_refreshes_if_refused(chrome_session& driver, round_watch& watch) {
    if (!listing_refusal_shown(driver))
        return;
    watch.refreshes_held = true;
    echo("出品数の上限などで出品できないため、空きができるまで再出品を止めます");
    event_hold(event_kind::hold_began, notice_cause::listing_refused,
               "出品数の上限などで出品できないため、空きができるまで再出品を止めます");
    user_sleep();
}

// The delete that the copy new_id, found on the round's tabs, awaits: settled now.
void settle_delete_of_found(chrome_session& driver, const std::string& new_id, unsold_state& st,
                            round_watch& watch) {
    const auto d = std::ranges::find(st.record.deletes, new_id, &unsold_delete::new_id);
    if (d == st.record.deletes.end())
        return;
    const unsold_delete waiting = *d;
    if (!settle_delete(driver, waiting, st, watch))
        std::erase_if(st.record.deletes,
                      [&](const unsold_delete& k) { return k.new_id == waiting.new_id; });
    save_record(st, watch);
}

// After a fresh copy's attempt for old_id: a safety record that cannot be kept stops the
// pass; a copy recorded is counted. A copy found on the round's tabs settles its old
// listing's delete at once; one just listed shows on none of them, all read before it, and
// its old listing awaits the next round's tabs.
void after_refresh(chrome_session& driver, const std::string& old_id,
                   const attempt_outcome& outcome, unsold_state& st, round_watch& watch) {
    if (outcome.trouble) {
        name_once(*outcome.trouble, watch);
        st.stop = true;
    }
    if (outcome.end == attempt_end::form_failed || outcome.end == attempt_end::unconfirmed)
        hold_refreshes_if_refused(driver, watch);
    if (outcome.end != attempt_end::listed && outcome.end != attempt_end::found)
        return;
    ++st.refreshes;
    user_sleep();
    if (outcome.end == attempt_end::found) {
        settle_delete_of_found(driver, outcome.new_id, st, watch);
        return;
    }
    echo("古い出品は次のループで新しい出品が出品中に表示されてから削除します:" + old_id +
         "(新しい出品:" + outcome.new_id + ")");
    user_sleep();
}

// A fresh copy of the row's live listing, at the price the page shows (where the cuts
// have brought it).
void refresh(chrome_session& driver, care_row& r, const unsold_listing& l, product_detail item,
             unsold_state& st, round_watch& watch) {
    // The copy's old listing awaits its delete in the record: no copy is made while the
    // record cannot be written, or a delete that fails would be forgotten.
    if (!save_record(st, watch) || !st.tabs_read)
        return;
    echo("売れていない商品を新しく出品し直します:" + l.listing_id);
    if (st.with_attempt)
        st.with_attempt->insert(l.listing_id);
    const std::string old_id = l.listing_id;
    const attempt_request request = refresh_request(r, old_id, std::move(item), st, watch);
    after_refresh(driver, old_id, attempt_listing(driver, request, st.tabs), st, watch);
}

// An earlier fresh copy of the live listing that was not confirmed: looked for first, as
// an unconfirmed relisting is, and recorded when found. True when the row is done for this
// round (found, or it cannot be told).
bool settle_earlier_refresh(chrome_session& driver, care_row& r, const unsold_listing& l,
                            unsold_state& st, round_watch& watch) {
    if (st.with_attempt && !st.with_attempt->contains(l.listing_id))
        return false;
    const std::string old_id = l.listing_id;
    const std::optional<attempt_outcome> outcome = attempt_settle_earlier(
        driver, refresh_request(r, old_id, std::nullopt, st, watch), st.tabs);
    if (!outcome)
        return false;
    after_refresh(driver, old_id, *outcome, st, watch);
    return true;
}

// The count the page shows; none when it did not show it.
std::optional<long long> count_shown(const product_detail& item, const char* field) {
    const auto found = item.find(field);
    return found == item.end() ? std::nullopt : whole_number(found->second);
}

// A fresh copy when due, and while no listing-limit refusal holds them. True when made.
bool refresh_if_due(chrome_session& driver, care_row& r, const unsold_listing& l,
                    const product_detail& item, unsold_state& st, round_watch& watch) {
    const auto likes = count_shown(item, "like");
    const auto comments = count_shown(item, "comments");
    if (!r.settings.refresh_days || !likes || !comments ||
        !refresh_due(*r.settings.refresh_days, l.on_sale, clock_now(), *likes, *comments))
        return false;
    if (watch.refreshes_held) {
        if (sell_page_refuses(driver))
            return false;
        watch.refreshes_held = false;
        echo("出品できるようになったため再出品を再開します");
        event_hold(event_kind::hold_ended, notice_cause::listing_refused,
                   "出品できるようになったため再出品を再開します");
    }
    if (!may_act(st, watch))
        return false;
    const int before = st.refreshes;
    refresh(driver, r, l, item, st, watch);
    return st.refreshes > before;
}

// The price as the page shows it again, after a change whose outcome did not show.
std::optional<long long> price_now(chrome_session& driver, const std::string& id) {
    const std::optional<product_detail> item = mercari_detail_get(id, &driver);
    return item ? count_shown(*item, "price") : std::nullopt;
}

// A cut in place when due. Its time is kept in the record before the save, and put back
// only when the page showed it not made: a cut made while the record could not take it,
// or whose outcome did not show, would otherwise be made again from the price it left.
// No cut is made while the record cannot be written. A cut counts once the page showed it
// made (or the price now shows it); one whose outcome cannot be seen holds the next cut
// for an interval; a refusal is named and not tried again that day.
void cut_if_due(chrome_session& driver, const care_row& r, unsold_listing& l,
                const product_detail& item, unsold_state& st, round_watch& watch) {
    const auto price = count_shown(item, "price");
    if (!r.settings.cut || !price)
        return;
    const auto cut_to = due_cut_price(*r.settings.cut, *price, l.last_change, clock_now());
    const std::string refused_key = clock_day_text(clock_now()) + " " + l.listing_id;
    if (!cut_to || watch.cuts_refused.contains(refused_key) || !may_act(st, watch))
        return;
    const std::string what =
        l.listing_id + " " + std::to_string(*price) + "円→" + std::to_string(*cut_to) + "円";
    const wall_time before = l.last_change;
    l.last_change = clock_now();
    if (!save_record(st, watch)) {
        l.last_change = before;
        return;
    }
    const auto not_made = [&] {
        l.last_change = before;
        save_record(st, watch);
    };
    listing_change_result changed = mercari_price_change(driver, l.listing_id, *cut_to);
    std::optional<long long> shown;
    if (changed.outcome == listing_change::failed) {
        shown = price_now(driver, l.listing_id);
        if (shown == cut_to)
            changed.outcome = listing_change::done;
    }
    if (changed.outcome == listing_change::refused) {
        not_made();
        watch.cuts_refused.insert(refused_key);
        name_once("値下げできませんでした:" + what + " " + changed.message, watch);
        event_price(event_kind::cut_failed, l.listing_id, *price, *cut_to,
                    "メルカリが受け付けませんでした。今日はもう試しません " + changed.message);
        return;
    }
    if (changed.outcome == listing_change::failed && shown == price) {
        not_made();
        echo("値下げできませんでした。次のループで再試行します:" + what);
        event_price(event_kind::cut_failed, l.listing_id, *price, *cut_to,
                    "値下げできませんでした。次のループで再試行します");
        return;
    }
    if (changed.outcome == listing_change::failed) {
        echo("値下げを確認できませんでした。二重の値下げを防ぐため次は間隔をあけます:" + what);
        event_price(event_kind::cut_failed, l.listing_id, *price, *cut_to,
                    "値下げを確認できませんでした。二重の値下げを防ぐため次は間隔をあけます");
        return;
    }
    ++st.record.cuts_by_day[clock_day_text(clock_now())];
    ++st.cuts;
    save_record(st, watch);
    echo("値下げしました:" + what);
    event_price(event_kind::price_cut, l.listing_id, *price, *cut_to);
}

// By the dates alone a cut or a fresh copy may be due: only then is the item page read for
// its price and counts, so that a round with nothing due opens no item page.
bool dates_may_be_due(const unsold_settings& settings, const unsold_listing& l) {
    const wall_time now = clock_now();
    return (settings.cut &&
            calendar_days_between(l.last_change, now) >= settings.cut->interval_days) ||
           (settings.refresh_days &&
            calendar_days_between(l.on_sale, now) >= *settings.refresh_days);
}

// One row's live listing: an earlier copy looked for, then, when on sale and not bought, a
// fresh copy when due, else a cut when due.
void care_for(chrome_session& driver, care_row& r, unsold_state& st, round_watch& watch) {
    unsold_listing* l = listing_of(st, r.row_id);
    if (!l || awaits_delete(st, r.row_id))
        return;
    if (const wall_time now = clock_now(); l->on_sale > now || l->last_change > now) {
        name_once(r.row_id + ":relist_unsold.csvの時刻(" +
                      clock_text("%m/%d %H:%M", std::max(l->on_sale, l->last_change)) +
                      ")が今より後です。時計が戻ったため、その時刻を過ぎるまでこの商品の値下げと"
                      "再出品をしません",
                  watch);
        return;
    }
    // Looked for even when the old listing was bought since: its copy is then that
    // purchase's relisting, and must not stay on sale unknown beside a sold item.
    if (settle_earlier_refresh(driver, r, *l, st, watch))
        return;
    if (!st.tabs_read || bought_now(st, l->listing_id) || !on_sale_now(st.tabs, l->listing_id) ||
        !dates_may_be_due(r.settings, *l))
        return;
    const std::optional<product_detail> item = mercari_detail_get(l->listing_id, &driver);
    if (!item)
        return;
    const unsold_listing now = *l;
    if (!refresh_if_due(driver, r, now, *item, st, watch) && !st.stop)
        if (unsold_listing* still = listing_of(st, r.row_id))
            cut_if_due(driver, r, *still, *item, st, watch);
}

// The rows' live listings, the first row of each listing alone: a copy taken into the
// book as a row of its own names the same listing and is cared for once.
std::vector<std::pair<std::string, std::string>> live_listings(const std::vector<care_row>& rows) {
    std::vector<std::pair<std::string, std::string>> live;
    std::set<std::string> listings;
    for (const care_row& r : rows)
        if (listings.insert(trimmed(r.row[col_current_id])).second)
            live.emplace_back(r.row_id, trimmed(r.row[col_current_id]));
    return live;
}

// Something in the pass needs the tabs: a delete waiting, an earlier unconfirmed copy to
// look for (or a record of them that does not read), or a listing whose dates make a cut
// or a fresh copy possible. Otherwise they are not read: a round with nothing due costs
// no page of a large shop, and every need that is there sees the whole tab.
bool tabs_needed(unsold_state& st, const std::vector<care_row>& rows) {
    if (!st.record.deletes.empty() || !st.with_attempt)
        return true;
    for (const care_row& r : rows)
        if (const unsold_listing* l = listing_of(st, r.row_id);
            l && (st.with_attempt->contains(l->listing_id) || dates_may_be_due(r.settings, *l)))
            return true;
    return false;
}

} // namespace

int unsold_round(chrome_session& driver, round_watch& watch, tab_readings& tabs) {
    unsold_state st{.record = {}, .listing_at = {}, .with_attempt = std::nullopt, .tabs = tabs};
    const unsold_read read = unsold_record_read();
    if (read.state == record_state::unreadable) {
        const std::optional<std::string> copy = keep_unreadable_copy(glb_data.relist_unsold);
        name_once(read.why + "。値下げと再出品を止めています(出品は続けます)\n" +
                      "ファイルを元に戻すか削除して下さい" +
                      (copy ? "(写し:" + *copy + ")" : "(写しを作れませんでした)") +
                      "\n削除すると削除待ちの古い出品を忘れます。"
                      "出品中に同じ商品が2つないか確認して下さい",
                  watch);
        return 0;
    }
    st.record = read.record;
    for (const unsold_delete& d : watch.deletes_unsaved)
        if (std::ranges::none_of(st.record.deletes,
                                 [&](const unsold_delete& k) { return k.old_id == d.old_id; }))
            st.record.deletes.push_back(d);
    st.with_attempt = listings_with_attempt();
    const csv_read_result book = read_csv(glb_shuppin_path);
    if (!book.ok)
        return 0;
    std::vector<care_row> rows = care_rows_of(book.records, watch);
    if (rows.empty() && st.record.deletes.empty())
        return 0;
    echo("売れていない商品の値下げと再出品を確認します");
    user_sleep();
    unsold_track(st.record, live_listings(rows), clock_now());
    index_listings(st);
    if (tabs_needed(st, rows)) {
        // A logged-out browser shows no tab: nothing could be read or decided.
        if (!mypage_login_holds(driver)) {
            echo("ログインが切れているため値下げと再出品を行いません");
            user_sleep();
            return 0;
        }
        st.tabs_read = tabs_whole(driver, tabs, {listing_tab::on_sale, listing_tab::in_progress});
    }
    settle_deletes(driver, st, watch);
    std::set<std::string> cared;
    for (care_row& r : rows) {
        if (st.stop)
            break;
        if (cared.insert(trimmed(r.row[col_current_id])).second)
            care_for(driver, r, st, watch);
    }
    echo("値下げ" + std::to_string(st.cuts) + "件、再出品" + std::to_string(st.refreshes) +
         "件を実行しました");
    user_sleep();
    return st.cuts + st.refreshes;
}
