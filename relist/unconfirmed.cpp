#include "relist/unconfirmed.h"

#include "base/paths.h"
#include "base/status.h"
#include "book/listing_book.h"
#include "marketplace/pages.h"
#include "relist/relist_rules.h"

#include <algorithm>
#include <filesystem>

namespace {

// A record of the file: bought ID, seconds since the epoch, title.
std::optional<unconfirmed_attempt> attempt_of(const csv_record& record) {
    if (record.size() != 3 || record[0].empty() || record[1].empty() ||
        !std::all_of(record[1].begin(), record[1].end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return unconfirmed_attempt{record[0], wall_time(std::chrono::seconds(std::stoll(record[1]))),
                               record[2]};
}

csv_record record_of(const unconfirmed_attempt& a) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(a.time.time_since_epoch());
    return {a.bought_id, std::to_string(seconds.count()), a.title};
}

std::vector<unconfirmed_attempt> kept_attempts() {
    std::error_code error;
    if (!std::filesystem::exists(fs_path(unconfirmed_path()), error))
        return {};
    const csv_read_result kept = read_csv(unconfirmed_path(), text_encoding::utf8);
    if (!kept.ok)
        trace("確認できなかった出品の記録を読み込めませんでした");
    std::vector<unconfirmed_attempt> attempts;
    for (const csv_record& record : kept.records)
        if (const auto a = attempt_of(record))
            attempts.push_back(*a);
    return attempts;
}

// Replaces the file with attempts, or removes it when there are none.
bool keep_attempts(const std::vector<unconfirmed_attempt>& attempts) {
    if (attempts.empty()) {
        std::error_code error;
        std::filesystem::remove(fs_path(unconfirmed_path()), error);
        return !error;
    }
    csv_records records;
    for (const auto& a : attempts)
        records.push_back(record_of(a));
    return write_csv(unconfirmed_path(), records, text_encoding::utf8).ok;
}

std::vector<unconfirmed_attempt> kept_without(const std::string& bought_id) {
    std::vector<unconfirmed_attempt> attempts = kept_attempts();
    std::erase_if(attempts, [&](const unconfirmed_attempt& a) { return a.bought_id == bought_id; });
    return attempts;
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

std::string unconfirmed_path() {
    return glb_root_path + "/relist_unconfirmed.csv";
}

std::optional<unconfirmed_attempt> unconfirmed_of(const std::string& bought_id) {
    for (const unconfirmed_attempt& a : kept_attempts())
        if (a.bought_id == bought_id)
            return a;
    return std::nullopt;
}

std::vector<unconfirmed_attempt> unconfirmed_attempts() {
    return kept_attempts();
}

bool unconfirmed_keep(const unconfirmed_attempt& attempt) {
    std::vector<unconfirmed_attempt> attempts = kept_without(attempt.bought_id);
    attempts.push_back(attempt);
    return keep_attempts(attempts);
}

void unconfirmed_settle(const std::string& bought_id) {
    if (unconfirmed_of(bought_id) && !keep_attempts(kept_without(bought_id)))
        trace("確認できなかった出品の記録を消せませんでした:" + bought_id);
}

std::optional<std::set<std::string>> ids_on_record() {
    const csv_read_result book = read_csv(glb_shuppin_path);
    const csv_read_result history = read_csv(glb_history_path);
    if (!book.ok || !history.ok)
        return std::nullopt;
    std::set<std::string> ids;
    for (const csv_record& row : book.records)
        for (const std::size_t column : {col_id, col_current_id, col_id_history})
            if (row.size() > column)
                add_ids(ids, row[column]);
    for (const csv_record& line : history.records)
        if (line.size() > 2)
            add_ids(ids, line[2]);
    return ids;
}

std::optional<std::string> unconfirmed_copy(chrome_session& s, const unconfirmed_attempt& attempt,
                                            const std::set<std::string>& on_record) {
    for (const std::string& link : mercari_list(&s)) {
        const std::string id = product_id_of(link);
        if (on_record.contains(id))
            continue;
        const std::optional<product_detail> item = mercari_detail_get(id, &s);
        if (item && item->at("title") == attempt.title)
            return id;
    }
    return std::nullopt;
}
