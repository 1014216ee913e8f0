#include "relist/attempt.h"

#include "base/notice.h"
#include "base/paths.h"
#include "base/status.h"
#include "book/event_log.h"
#include "book/safety_records.h"
#include "book/write_trouble.h"
#include "relist/listing_photos.h"
#include "relist/safety_trouble.h"
#include "relist/unconfirmed.h"

namespace {

bool is_refresh(const attempt_request& request) {
    return request.reason == attempt_reason::refresh;
}

attempt_outcome ended(attempt_end end, std::optional<std::string> trouble = std::nullopt) {
    attempt_outcome outcome;
    outcome.end = end;
    outcome.trouble = std::move(trouble);
    return outcome;
}

// Names the listings that each may be the copy of the earlier attempt: none is taken,
// and the item is not listed again, until the seller has removed the one too many.
void name_copies(const std::string& id, const std::vector<std::string>& matches) {
    std::string names;
    for (const std::string& match : matches)
        names += (names.empty() ? "" : "、") + match;
    echo("前回確認できなかった出品と同じ内容の商品が" + std::to_string(matches.size()) +
         "件あるため、どれも記録せず再出品もしません:" + id + "(" + names +
         ")\nメルカリで確認し、二重出品なら不要な方を削除して下さい");
    user_sleep();
}

// One listing matches the earlier fresh copy of id, and id is still on sale beside it.
// The lookup cannot tell the copy from a unit the seller listed by hand with the same
// fields, and taking it would delete the seller's own listing: nothing is recorded or
// deleted, the attempt stays kept (so no second copy is made), and the seller is told both
// IDs until one of them leaves the on-sale tab or the book names the other.
void name_copy_in_doubt(const std::string& id, const std::string& match) {
    const std::string why = "前回確認できなかった再出品と同じ内容の出品がありますが、手で出品した"
                            "ものかもしれないため記録も削除もしません";
    notice_raise(notice_cause::copy_in_doubt,
                 why + ":" + id + "(見つかった出品:" + match +
                     ")\nメルカリで確認し、二重出品なら不要な方を削除して下さい。"
                     "両方残すなら見つかった出品を出品CSVの行に書いて下さい");
    event_listing(event_kind::delete_failed, id, match, "", why);
    user_sleep();
}

std::string found_message(const attempt_request& request, const std::string& copy) {
    return (is_refresh(request) ? "前回確認できなかった再出品が後から見つかりました:"
                                : "前回確認できなかった出品が後から見つかりました:") +
           copy;
}

std::string listed_message(const attempt_request& request, const std::string& new_id) {
    return is_refresh(request)
               ? "売れていない商品を新しく出品し直しました:" + request.listing_id + "→" + new_id
               : "自動出品が成功しました:" + new_id;
}

// Records the fresh listing new_id of the request's attempt, made at made_at, showing
// message: the attempt is settled once the record is safe (relist_record_fresh).
attempt_outcome record_fresh(const attempt_request& request, attempt_end end,
                             const std::string& new_id, wall_time made_at,
                             const std::string& message, const std::string& price) {
    attempt_outcome outcome = ended(end);
    outcome.new_id = new_id;
    outcome.made_at = made_at;
    outcome.trouble =
        relist_record_fresh(request.record(new_id, made_at), request.listing_id, message);
    const bool found = end == attempt_end::found;
    event_listing(is_refresh(request) ? (found ? event_kind::refresh_found : event_kind::refreshed)
                                      : (found ? event_kind::copy_found : event_kind::relisted),
                  request.listing_id, new_id, price);
    return outcome;
}

// The attempt is given up (nothing was listed, or no copy is anywhere): its record and
// its photo go.
std::optional<std::string> give_up(const std::string& id) {
    std::optional<std::string> trouble = unconfirmed_settle(id);
    attempt_photo_settle(id);
    return trouble;
}

// An attempt that listed nothing, in the event record: why, in the status line's words.
void record_failure(const attempt_request& request, const std::string& price,
                    const std::string& why) {
    event_listing(is_refresh(request) ? event_kind::refresh_failed : event_kind::attempt_failed,
                  request.listing_id, "", price, why);
}

// After a form that did not confirm its listing: says so as the reason needs.
void name_failure(const attempt_request& request, attempt_end end, const std::string& price,
                  const std::string& why) {
    if (!is_refresh(request)) {
        echo("自動出品に失敗しました");
        record_failure(request, price, why);
        user_sleep();
    } else if (end == attempt_end::unconfirmed) {
        const std::string text =
            "新しい出品を確認できませんでした。古い出品は削除せず次のループで探します";
        echo(text + ":" + request.listing_id);
        record_failure(request, price, text);
    } else {
        echo("再出品に失敗しました:" + request.listing_id);
        record_failure(request, price, why);
    }
}

// Whether the earlier attempt made a copy cannot be told now, for why: said with the
// listing and kept in the event record; nothing is done.
attempt_outcome undecided(const attempt_request& request, const std::string& why) {
    echo(why + ":" + request.listing_id);
    record_failure(request, request.price, why);
    user_sleep();
    return ended(attempt_end::undecided);
}

std::optional<std::string> unwritable_now(const std::string& path) {
    const write_trouble trouble = write_trouble_of(path);
    if (trouble == write_trouble::none)
        return std::nullopt;
    return record_unwritable(path, write_trouble_text(path, trouble));
}

} // namespace

std::optional<attempt_outcome>
attempt_settle_earlier(chrome_session& driver, const attempt_request& request, tab_readings& tabs) {
    const std::string& id = request.listing_id;
    const attempt_lookup earlier = unconfirmed_of(id);
    if (earlier.trouble)
        return ended(attempt_end::unsafe, earlier.trouble);
    if (!earlier.attempt)
        return std::nullopt;
    if (tabs.submitted.contains(id))
        return undecided(request, "確認できなかった出品は次のループで出品中・取引中・売却済みを"
                                  "確認してから出品します");
    echo("前回確認できなかった出品が出品中・取引中・売却済みにあるか確認します:" + id);
    user_sleep();
    const auto in_book = ids_in_book();
    if (!in_book)
        return undecided(request,
                         "出品CSVを読み込めないため、前回確認できなかった出品を確認できません");
    const copy_search copies = unconfirmed_copies(driver, *earlier.attempt, *in_book, tabs);
    // A tab that did not read may hold the copy: finding none there proves nothing.
    if (!copies.read)
        return undecided(request, "出品中・取引中・売却済みのページを読み込めないため、前回確認でき"
                                  "なかった出品を確認できません。確認できるまで出品しません");
    if (copies.matches.empty()) {
        trace("前回確認できなかった出品は出品中・取引中・売却済みにありません:" + id);
        if (auto trouble = give_up(id))
            return ended(attempt_end::unsafe, trouble);
        return std::nullopt;
    }
    if (copies.matches.size() > 1) {
        name_copies(id, copies.matches);
        return ended(attempt_end::undecided);
    }
    const std::string& copy = copies.matches.front();
    if (is_refresh(request) && on_sale_now(tabs, id)) {
        name_copy_in_doubt(id, copy);
        attempt_outcome outcome = ended(attempt_end::kept_apart);
        outcome.new_id = copy;
        return outcome;
    }
    notice_clear(notice_cause::copy_in_doubt);
    attempt_photo_settle(id, copy);
    attempt_outcome outcome = record_fresh(
        request, attempt_end::found, copy, earlier.attempt->time, found_message(request, copy),
        earlier.attempt->price.empty() ? request.price : earlier.attempt->price);
    outcome.copy_bought = copies.bought.contains(copy);
    return outcome;
}

attempt_outcome attempt_listing(chrome_session& driver, const attempt_request& request,
                                tab_readings& tabs) {
    const std::string& id = request.listing_id;
    std::optional<product_detail> item =
        request.item ? request.item : mercari_detail_get(id, &driver);
    if (!item) {
        echo("商品ページを読み込めなかったため自動出品に失敗しました:" + id);
        record_failure(request, request.price, "商品ページを読み込めませんでした");
        user_sleep();
        return ended(attempt_end::unread);
    }
    if (!request.price.empty())
        (*item)["price"] = request.price;
    const std::string price = (*item)["price"];
    // Kept before the form is submitted, so that a listing made without its link showing,
    // or while the program was closing, is looked for before the item is listed again; an
    // attempt that cannot be kept is not made.
    if (auto unkept = unconfirmed_keep(unconfirmed_attempt_for(id, *item, listings_known(tabs))))
        return ended(attempt_end::unsafe, unkept);
    regist_result listed = mercari_product_regist(*item, &driver);
    if (listed.outcome == regist_outcome::not_submitted) {
        const attempt_end end =
            listed.missing_field.empty() ? attempt_end::form_failed : attempt_end::skipped;
        attempt_outcome outcome = ended(end, give_up(id));
        if (end == attempt_end::skipped) {
            trace("自動出品設定のない取引中商品:" + id);
            record_failure(request, price, listed.why);
        } else {
            name_failure(request, end, price, listed.why);
        }
        return outcome;
    }
    if (listed.outcome == regist_outcome::unconfirmed) {
        // The attempt stays kept: the next attempt for the listing looks for its copy.
        tabs.submitted.insert(id);
        photos_keep_for_attempt(listed.photos, id);
        name_failure(request, attempt_end::unconfirmed, price, listed.why);
        return ended(attempt_end::unconfirmed);
    }
    attempt_photo_settle(id);
    photos_keep_for_listing(listed.photos, listed.product_id);
    tabs.listed.insert(listed.product_id);
    return record_fresh(request, attempt_end::listed, listed.product_id, clock_now(),
                        listed_message(request, listed.product_id), price);
}

std::optional<std::string> safety_records_trouble() {
    if (auto trouble = relist_pending_load().trouble)
        return trouble;
    const unconfirmed_read unconfirmed = unconfirmed_attempts_read();
    if (unconfirmed.state == record_state::unreadable)
        return record_unreadable(glb_data.relist_unconfirmed, unconfirmed.why);
    if (auto trouble = unwritable_now(glb_data.relist_pending))
        return trouble;
    return unwritable_now(glb_data.relist_unconfirmed);
}
