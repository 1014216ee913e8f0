#include "relist/unconfirmed.h"

#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"
#include "marketplace/pages.h"
#include "relist/relist_rules.h"
#include "relist/safety_trouble.h"

#include <algorithm>
#include <filesystem>

namespace {

// The kept attempts, or the message when they cannot be read.
struct kept {
    std::vector<unconfirmed_attempt> attempts;
    std::optional<std::string> trouble;
};

kept kept_attempts() {
    unconfirmed_read read = unconfirmed_attempts_read();
    if (read.state == record_state::unreadable)
        return {{}, record_unreadable(unconfirmed_path(), read.why)};
    return {std::move(read.attempts), std::nullopt};
}

std::optional<std::string> keep_attempts(const std::vector<unconfirmed_attempt>& attempts) {
    if (auto why = unconfirmed_attempts_write(attempts))
        return record_unwritable(unconfirmed_path(), *why);
    return std::nullopt;
}

void add_ids(std::set<std::string>& ids, const std::string& field) {
    for (std::size_t start = 0;;) {
        const std::size_t comma = field.find(',', start);
        const std::string id = product_id_of(field.substr(start, comma - start));
        if (!id.empty())
            ids.insert(id);
        if (comma == std::string::npos)
            return;
        start = comma + 1;
    }
}

} // namespace

attempt_lookup unconfirmed_of(const std::string& bought_id) {
    const kept k = kept_attempts();
    for (const unconfirmed_attempt& a : k.attempts)
        if (a.bought_id == bought_id)
            return {a, std::nullopt};
    return {std::nullopt, k.trouble};
}

std::optional<std::string> unconfirmed_keep(const unconfirmed_attempt& attempt) {
    kept k = kept_attempts();
    if (k.trouble)
        return k.trouble; // never overwritten while unreadable
    std::erase_if(k.attempts,
                  [&](const unconfirmed_attempt& a) { return a.bought_id == attempt.bought_id; });
    k.attempts.push_back(attempt);
    return keep_attempts(k.attempts);
}

std::optional<std::string> unconfirmed_settle(const std::string& bought_id) {
    kept k = kept_attempts();
    if (k.trouble)
        return k.trouble;
    const auto removed = std::erase_if(
        k.attempts, [&](const unconfirmed_attempt& a) { return a.bought_id == bought_id; });
    return removed == 0 ? std::nullopt : keep_attempts(k.attempts);
}

std::optional<std::set<std::string>> ids_in_book() {
    // The history is not asked: a fresh listing that reached the history but not the book
    // is just what an attempt kept until its record is written may have left.
    const csv_read_result book = read_csv(glb_shuppin_path);
    if (!book.ok)
        return std::nullopt;
    std::set<std::string> ids;
    for (const csv_record& row : book.records)
        for (const std::size_t column : {col_id, col_current_id, col_id_history})
            if (row.size() > column)
                add_ids(ids, row[column]);
    return ids;
}

std::optional<std::string> unconfirmed_copy(chrome_session& s, const unconfirmed_attempt& attempt,
                                            const std::set<std::string>& in_book) {
    for (const std::string& link : mercari_list(&s)) {
        const std::string id = product_id_of(link);
        if (in_book.contains(id))
            continue;
        const std::optional<product_detail> item = mercari_detail_get(id, &s);
        if (item && item->at("title") == attempt.title)
            return id;
    }
    return std::nullopt;
}
